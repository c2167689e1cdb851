#include "filters/SuccessorFilter.h"

#include "base/PropertyKeys.h"
#include "filters/StateCondition.h"
#include "runtime/Edge.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

void SuccessorFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::SPACEOPT) {
        mode = *static_cast<int*>(value);
    } else if (key == &base::keys::RECORD_SOURCE) {
        recordSource = static_cast<SymbolicState*>(value);
    }
}

bool SuccessorFilter::applyGuards(Successor& successor)
{
    SymbolicState* state = successor.state;
    try {
        for (Edge* const* e = successor.edges.get(); *e != nullptr; ++e) {
            if (!(*e)->applyGuard(state)) {
                state->recycle();
                return false;
            }
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    return true;
}

bool SuccessorFilter::applyTransition(Successor& successor)
{
    SymbolicState* state = successor.state;
    try {
        if (recordSource != nullptr) {
            SymbolicState::copyDiscretePart(*state, *recordSource);
            recordSource->zone = state->zone;
        }
        for (Edge* const* e = successor.edges.get(); *e != nullptr; ++e) {
            state->setLocation((*e)->process->index, (*e)->target);
        }
        state->getSystem()->executeUpdates(*state, successor.edges);

        // Mode 3 stores nothing but loop entries: storing nothing at all
        // would let a search around a cycle run forever.
        const bool loopEntry = !state->noLoopEntry(successor.edges);
        switch (mode) {
        case 0:
            state->store = 1;
            break;
        case 1:
            state->store = (!state->hasCommittedLocation(-1) || loopEntry) ? 1 : 0;
            break;
        default:
            state->store = loopEntry ? 1 : 0;
            break;
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    return sink->tryPut(&successor);
}

bool SuccessorFilter::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        return true;
    }
    return applyGuards(*successor) && applyTransition(*successor);
}

bool BlockingSuccessorFilter::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        return true;
    }
    if (successor->extra && !holdsOrRecycle(*successor->extra, successor->state)) {
        return false;
    }
    return SuccessorFilter::tryPut(successor);
}

bool FilterSuccessorByTransition::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        return false;
    }
    if (!successor->edges.equals(wanted)) {
        successor->state->recycle();
        return false;
    }
    return sink->tryPut(successor);
}
