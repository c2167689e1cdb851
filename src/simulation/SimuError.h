#ifndef KORVAL_SIMULATION_SIMUERROR_H
#define KORVAL_SIMULATION_SIMUERROR_H

#include "runtime/ConstEdgeArray.h"

#include <string>

class ConcreteState;
class System;

/**
 * Faults of a simulated run are data, not exceptions: a stage that meets
 * one sets its checker's error flag, writes the offending state into the
 * checker's feedback text (replacing what was there) and refuses the step.
 * The base of the concrete delay and transition stages.
 */
class SimuError
{
public:
    /** Set by the owning checker; every report sets it true. */
    bool* errorFlag = nullptr;

protected:
    /** Time may not pass and no process can move. */
    void reportTimeLock(ConcreteState& state);
    /** A process offers two receiving edges for one send. */
    void reportInputNondeterminism(ConcreteState& state);
    /** The invariants do not hold after the transition (empty: after a delay). */
    void reportSanityViolation(ConcreteState& state, ConstEdgeArray transition);

    /** "verifier:SYSTEM" of the stage. */
    System* system = nullptr;
    /** "verifier:FEEDBACK" of the stage; may be null. */
    std::string* feedback = nullptr;

private:
    /** Sets the flag; the state's text and the reason become the feedback. */
    void report(ConcreteState& state, const char* reason, ConstEdgeArray transition);
};

#endif
