/*
 * Two end-of-pipeline sinks. ConcreteQuery raises the stop and satisfied flags when its predicate
 * holds. ConcreteValue writes a sample of its expression, or of the clock that expression indexes,
 * to a target.
 */
#include "simulation/ConcreteQuerySinks.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"

#include <limits>

void ConcreteQuery::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::EXPRESSION) {
        predicate = static_cast<Expression*>(value);
    }
}

bool ConcreteQuery::tryPut(ConcreteState* state)
{
    // Without a predicate, every state is rejected.
    if (!predicate || predicate->evaluate(state) == 0) {
        return false;
    }
    if (stopFlag != nullptr) {
        *stopFlag = true;
    }
    if (satisfiedFlag != nullptr) {
        *satisfiedFlag = true;
    }
    return true;
}

void ConcreteValue::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::EXPRESSION) {
        expression = static_cast<Expression*>(value);
    }
}

bool ConcreteValue::tryPut(ConcreteState* state)
{
    // With no expression or target, nothing is sampled and the run continues.
    if (!expression || target == nullptr) {
        return true;
    }
    const int32_t value = expression->evaluate(state);
    if (!clockMode) {
        *target = static_cast<double>(value);
        return true;
    }
    // Out-of-range indices throw instead of reading past the valuation.
    if (value < 0 || value >= state->getClockCount()) {
        throw CannotEvaluateExpression("Index out of range", 0, std::numeric_limits<int32_t>::max());
    }
    *target = state->readValuation()[value];
    return true;
}
