/*
 * Holds back one transition of each source, so every successor but the last runs on a clone and
 * the last runs on the source itself. The pending array is the only state kept between calls, and
 * the null end marker flushes it.
 */
#include "filters/LazyCopyFilter.h"

#include "runtime/SymbolicState.h"

namespace
{
    Edge* const noEdges[1] = {nullptr};
}

LazyCopyFilter::LazyCopyFilter() : pending(noEdges) {}

void LazyCopyFilter::prepare()
{
    pending = ConstEdgeArray(noEdges);
}

bool LazyCopyFilter::tryPut(Successor* successor)
{
    SymbolicState* state = successor->state;
    if (successor->edges[0] != nullptr) {
        if (pending[0] != nullptr) {
            Successor copy(state->clone(), pending);
            sink->tryPut(&copy);
        }
        pending = successor->edges.intern();
        return true;
    }
    if (pending[0] == nullptr) {
        // No transition was offered, so the source goes back to its pool and nothing reaches the
        // sink.
        state->recycle();
        return true;
    }
    Successor last(state, pending);
    pending = ConstEdgeArray(noEdges);
    sink->tryPut(&last);
    sink->tryPut(nullptr);
    return true;
}
