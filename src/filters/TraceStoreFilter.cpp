#include "filters/TraceStoreFilter.h"

#include "runtime/SymbolicState.h"

void TraceStoreFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::TRACESTORE) {
        store = static_cast<TraceStore*>(value);
    }
}

bool TraceStoreFilter::tryPut(Successor* successor)
{
    if (!store) {
        return sink->tryPut(successor);
    }
    // The state is a copy of its source, so its index still names the
    // source's entry: that entry becomes the parent.
    SymbolicState* state = successor->state;
    state->traceIndex = store->add(successor->edges, state->traceIndex);
    // The state may be back in its pool once passed on: only the store is
    // touched afterwards.
    const bool passed = sink->tryPut(successor);
    if (!passed) {
        store->removeLast();
    }
    return passed;
}
