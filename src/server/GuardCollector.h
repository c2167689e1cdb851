#ifndef KORVAL_SERVER_GUARDCOLLECTOR_H
#define KORVAL_SERVER_GUARDCOLLECTOR_H

#include "runtime/ConcreteState.h"
#include "runtime/StateDecorator.h"

#include <limits>

/**
 * Learns, from the clock constraints of an expression evaluated on a
 * concrete state, the window of delays from now during which they hold:
 * each constraint that holds now and bounds a clock from above narrows the
 * upper end, each lower bound on a clock raises the lower end. Clock
 * changes are ignored and symbolic tests always pass; variables and
 * locations are read from the state. Clock rates are not considered: all
 * clocks are taken to advance together.
 *
 * Comparisons are exact: a non-strict bound exceeded by any amount fails.
 */
class GuardCollector : public StateDecorator
{
public:
    explicit GuardCollector(ConcreteState& state) noexcept
        : StateDecorator(state), valuation(state.readValuation())
    {}

    /** False at once when a constraint fails now; else whether the window is still non-empty. */
    bool tighten(const constraint_t* constraints, unsigned long count) override;
    bool satisfies(uint32_t, uint32_t, int32_t) override { return true; }
    void reset(uint32_t, int32_t) override {}
    void copyClock(uint32_t, uint32_t) override {}
    void setClockValue(int32_t, double) override {}
    SymbolicState* getSymbolicState() override { return nullptr; }
    ConcreteState* getConcreteState() override { return nullptr; }

    double lower = 0.0;
    /** The largest finite double stands for no upper end. */
    double upper = std::numeric_limits<double>::max();
    bool lowerStrict = false;
    bool upperStrict = true;

private:
    const double* valuation;
};

#endif
