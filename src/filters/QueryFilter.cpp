/*
 * Passes a successor to the sink only when its state satisfies the predicate set through the
 * expression property; a missing predicate is reported as a bug.
 */
#include "filters/QueryFilter.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "filters/StateCondition.h"

void QueryFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::EXPRESSION) {
        predicate = static_cast<Expression*>(value);
    }
}

bool QueryFilter::tryPut(Successor* successor)
{
    if (!predicate) {
        // The state goes back to its pool before the throw, so it is not lost.
        successor->state->recycle();
        throw Bug("The query filter has no predicate");
    }
    return holdsOrRecycle(*predicate, successor->state) && sink->tryPut(successor);
}
