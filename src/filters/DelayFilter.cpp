/*
 * Delays each successor's state when urgency allows, then keeps it only inside the invariants; a
 * state not handed to the sink is recycled here, even when delaying or checking throws.
 */
#include "filters/DelayFilter.h"

#include "runtime/SymbolicState.h"
#include "runtime/System.h"

bool DelayFilter::tryPut(Successor* successor)
{
    SymbolicState* state = successor->state;
    bool inside;
    try {
        if (!state->hasUrgentLocationMasked(nullptr) && !state->hasUrgentSync(-1, nullptr)) {
            state->delay();
        }
        inside = state->getSystem()->checkInvariants(*state, nullptr);
    } catch (...) {
        state->recycle();
        throw;
    }
    if (!inside) {
        state->recycle();
        return false;
    }
    return sink->tryPut(successor);
}
