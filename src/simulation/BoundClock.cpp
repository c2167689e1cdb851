/*
 * Reads the bound clock's value from a state: the clock the expression names, else the last clock;
 * other indices throw.
 */
#include "simulation/BoundClock.h"

#include "base/Exceptions.h"

#include <limits>

double BoundClock::boundClockValue(ConcreteState& state) const
{
    const int32_t count = state.getClockCount();
    const int32_t k = boundClock ? boundClock->evaluate(&state) : count - 1;
    if (k < 0 || k >= count) {
        throw CannotEvaluateExpression("Index out of range", 0, std::numeric_limits<int32_t>::max());
    }
    return state.readValuation()[k];
}
