#ifndef KORVAL_SERVER_GUARDCOLLECTOR_H
#define KORVAL_SERVER_GUARDCOLLECTOR_H

#include "runtime/ConcreteState.h"
#include "runtime/StateDecorator.h"

#include <limits>

/**
 * Learns, from the clock constraints of an expression evaluated on a
 * concrete state, the window of delays from now during which they hold.
 * A delay advances the running clocks and leaves clock 0 and the stopped
 * clocks (bits set in the stopped-clock vector; none when it is null)
 * where they are, so a constraint x_i - x_j ~ c bounds the delay from
 * above when only x_i moves, from below when only x_j moves, and not at
 * all when both or neither move. Clock changes are ignored and symbolic
 * tests always pass; variables and locations are read from the state.
 *
 * Comparisons are exact: a non-strict bound exceeded by any amount fails.
 */
class GuardCollector : public StateDecorator
{
public:
    /** stopped: one bit per clock, set for a clock that does not advance; may be null. */
    explicit GuardCollector(ConcreteState& state, const uint32_t* stopped = nullptr) noexcept
        : StateDecorator(state), valuation(state.readValuation()), stopped(stopped)
    {}

    /**
     * False at once when a constraint fails now and no delay can mend it;
     * else whether the window is still non-empty.
     */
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
    /** 1 for a clock that advances with the delay, 0 for clock 0 and the stopped clocks. */
    int rate(uint32_t clock) const noexcept
    {
        return clock == 0 || (stopped != nullptr && ((stopped[clock >> 5] >> (clock & 31)) & 1u) != 0) ? 0 : 1;
    }

    const double* valuation;
    const uint32_t* stopped;
};

#endif
