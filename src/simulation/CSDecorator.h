#ifndef KORVAL_SIMULATION_CSDECORATOR_H
#define KORVAL_SIMULATION_CSDECORATOR_H

#include "runtime/ConcreteState.h"
#include "runtime/StateDecorator.h"

#include <limits>

/**
 * Timing of clock constraints on a concrete state whose clocks run at given
 * rates. Expressions evaluated through it hand their clock constraints to
 * tighten(), which changes nothing but learns, from the valuation and the
 * rates, whether the constraints hold now, the earliest time from now at
 * which they all hold (lower), the latest time up to which they keep
 * holding (upper), and whether one of them sits exactly at its limit and is
 * about to be left (boundary). Everything else is forwarded to the state,
 * so data parts of guards and invariants read the real variables.
 *
 * Built on the stack around one evaluation; the rates (one per clock of the
 * state) belong to the caller.
 */
class CSDecorator : public StateDecorator
{
public:
    /** The tolerance of clock comparisons on concrete states. */
    static constexpr double EPSILON = ConcreteState::TOLERANCE;
    /** The shift that keeps a strict bound strictly inside. */
    static constexpr double DELTA = 1e-9;

    CSDecorator(ConcreteState& state, const double* rates) noexcept
        : StateDecorator(state), valuation(state.readValuation()), rates(rates)
    {}

    /** Applies the timing rules to every constraint; true when all hold now. Never changes the state. */
    bool tighten(const constraint_t* constraints, unsigned long count) override;
    /** Always true: evaluation through the decorator never prunes on its own. */
    bool satisfies(uint32_t, uint32_t, int32_t) override { return true; }

    /** Back to no knowledge: lower -1, upper +infinity, no boundary. */
    void resetBounds() noexcept
    {
        boundary = false;
        lower = -1.0;
        upper = std::numeric_limits<double>::infinity();
    }

    bool isBoundary() const noexcept { return boundary; }
    double getLower() const noexcept { return lower; }
    double getUpper() const noexcept { return upper; }

private:
    bool difference(uint32_t i, uint32_t j, double c, bool strict);
    bool upperBound(uint32_t i, double c, bool strict);
    bool lowerBound(uint32_t j, double c, bool strict);

    const double* valuation;
    const double* rates;
    bool boundary = false;
    double lower = -1.0;
    double upper = std::numeric_limits<double>::infinity();
};

#endif
