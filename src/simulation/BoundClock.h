#ifndef KORVAL_SIMULATION_BOUNDCLOCK_H
#define KORVAL_SIMULATION_BOUNDCLOCK_H

#include "base/Object.h"
#include "runtime/ConcreteState.h"
#include "runtime/Expression.h"

/**
 * The clock that bounds a statistical run. Its expression yields a clock
 * index; without one the bound is global time, the last clock of every
 * state during a statistical check.
 */
class BoundClock
{
protected:
    /** The current value of the bound clock in the state. */
    double boundClockValue(ConcreteState& state) const;

    base::Pointer<Expression> boundClock;
};

#endif
