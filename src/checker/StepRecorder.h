#ifndef KORVAL_CHECKER_STEPRECORDER_H
#define KORVAL_CHECKER_STEPRECORDER_H

#include "runtime/StateDecorator.h"

#include <cstdint>

/**
 * Learns what one transition does to the clocks without doing it: every
 * upper bound a guard or invariant asks for and every clock reset set a bit
 * (one bit per clock, 32 to a word) in the caller's vectors. Updates run on
 * the caller's copies of the variables; the state never changes.
 */
class StepRecorder : public SimulatingStateDecorator
{
public:
    /** Copies the state's variables into the buffers; the bit vectors are not cleared. */
    StepRecorder(PublicState& state, int32_t* variables, int32_t* metaVariables, uint32_t* resetClocks,
                 uint32_t* upperBounded) noexcept
        : SimulatingStateDecorator(state, variables, metaVariables), resetClocks(resetClocks),
          upperBounded(upperBounded)
    {}

    /** Marks the clocks the constraints bound from above; changes nothing and answers true. */
    bool tighten(const constraint_t* constraints, unsigned long count) override;
    void reset(uint32_t clock, int32_t value) override;
    /** A copy from the reference clock is a reset to 0; a copy of another clock is none. */
    void copyClock(uint32_t i, uint32_t j) override;

    /**
     * One step of a loop: the invariants of the source's current locations,
     * the guards of the edges and the updates of the transition, recorded
     * into the vectors. The buffers hold the system's integer and meta
     * variables.
     */
    static void recordStep(PublicState& source, ConstEdgeArray edges, int32_t* variables, int32_t* metaVariables,
                           uint32_t* resetClocks, uint32_t* upperBounded);

private:
    static void mark(uint32_t* words, uint32_t clock) noexcept { words[clock >> 5] |= 1u << (clock & 31); }

    uint32_t* resetClocks;
    uint32_t* upperBounded;
};

#endif
