#include "filters/QueryFilter.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "runtime/SymbolicState.h"

void QueryFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::EXPRESSION) {
        predicate = static_cast<Expression*>(value);
    }
}

bool QueryFilter::tryPut(Successor* successor)
{
    SymbolicState* state = successor->state;
    bool holds;
    try {
        if (!predicate) {
            throw Bug("The query filter has no predicate");
        }
        holds = predicate->evaluate(state) != 0;
    } catch (...) {
        state->recycle();
        throw;
    }
    if (!holds) {
        state->recycle();
        return false;
    }
    return sink->tryPut(successor);
}
