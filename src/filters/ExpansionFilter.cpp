/*
 * Explores again, from a given state, the states that a state-space reduction left unstored, and
 * only then passes the given state itself on. setMembers installs the stages. prepare chains them
 * so that the transition stage's output reaches passUnstored through the adapter, and the
 * successors it keeps flow on to the inner list and from there to this filter's sink. tryPut
 * drives the loop by feeding every state that the inner list yields back into the transition
 * stage. Settings must arrive before prepare.
 */
#include "filters/ExpansionFilter.h"

#include "base/Exceptions.h"
#include "filters/FilterConfiguration.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

ExpansionFilter::~ExpansionFilter()
{
    // The members may still point at the adapter; they go first.
    members.clear();
}

void ExpansionFilter::setMembers(HeadStage* transitionStage, Stage* copyStage, Stage* successorStage,
                                 Stage* delayStage, Stage* traceStoreStage, PassedWaitingList* passedWaiting)
{
    // Members are cleared before the adapter is reset, in the same order as the destructor,
    // because a member may still hold the adapter as its sink.
    members.clear();
    adapter.reset();
    transition = transitionStage;
    copy = copyStage;
    successor = successorStage;
    delay = delayStage;
    traceStore = traceStoreStage;
    list = passedWaiting;
    for (pipeline::Connectable* member : std::initializer_list<pipeline::Connectable*>{
             transition, copy, successor, delay, traceStore, list}) {
        members.add(member);
    }
}

void ExpansionFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::STATISTICS) {
        return;
    }
    members.setProperty(key, value);
    if (key == &base::keys::SYSTEM) {
        system = static_cast<System*>(value);
    } else if (key == &base::keys::TRACESTORE) {
        hasTraceStore = value != nullptr;
    } else if (key == &base::keys::SPACEOPT) {
        // The level is read through an int32_t pointer. A non-zero level enables the
        // re-exploration in tryPut and selects the test that passUnstored applies.
        reductionLevel = *static_cast<int32_t*>(value);
    }
}

void ExpansionFilter::prepare()
{
    members.prepare();
    if (transition != nullptr && copy != nullptr) {
        transition->setSink(copy);
    }
    // The adapter is rebuilt on each prepare, and its lambda captures this, so it is only valid
    // while the filter lives.
    adapter = std::make_unique<Adapter>([this](Successor* s) { return passUnstored(s); });
    if (copy != nullptr) {
        copy->setSink(adapter.get());
    } else if (transition != nullptr) {
        transition->setSink(adapter.get());
    }
    // successor -> [trace store] -> [delay] -> list -> own sink
    pipeline::Sink<Successor>* next = sink;
    if (list != nullptr) {
        list->setSink(sink);
        next = list;
    }
    if (delay != nullptr) {
        delay->setSink(next);
        next = delay;
    }
    // The trace store is chained in only when the TRACESTORE setting was non-null.
    if (hasTraceStore && traceStore != nullptr) {
        traceStore->setSink(next);
        next = traceStore;
    }
    if (successor != nullptr) {
        successor->setSink(next);
    }
}

namespace
{
    /** Whether a process is in a committed location once the transition has moved its processes. */
    bool committedAfter(const DiscreteState& state, ConstEdgeArray edges)
    {
        // First, any edge that enters a committed location makes this true. Then any process
        // already in a committed location that no edge moves does. For example, process 2
        // committed with edges moving only processes 0 and 1 gives true.
        for (Edge* const* e = edges.get(); *e != nullptr; ++e) {
            if ((*e)->target->committed) {
                return true;
            }
        }
        for (int32_t p = 0; p < state.getProcessCount(); ++p) {
            if (!state.getLocationOf(p)->committed) {
                continue;
            }
            bool moved = false;
            for (Edge* const* e = edges.get(); *e != nullptr && !moved; ++e) {
                moved = (*e)->process->index == p;
            }
            if (!moved) {
                return true;
            }
        }
        return false;
    }

    /** The transition has edges and none enters a loop-entry location. */
    bool entersNoLoopEntry(ConstEdgeArray edges)
    {
        if (edges.isNull() || edges[0] == nullptr) {
            return false;
        }
        for (Edge* const* e = edges.get(); *e != nullptr; ++e) {
            if ((*e)->target->loopEntry) {
                return false;
            }
        }
        return true;
    }
}

bool ExpansionFilter::passUnstored(Successor* item)
{
    if (item == nullptr) {
        return false;
    }
    SymbolicState* state = item->state;
    // The successor stage leaves a state unstored at level 1 when it is
    // committed and enters no loop entry, at levels 2 and 3 whenever it
    // enters no loop entry: the same test re-explores exactly those states.
    const bool unstored = entersNoLoopEntry(item->edges) &&
                          (reductionLevel >= 2 || committedAfter(*state, item->edges));
    // States that need no re-exploration, and every state when there is no successor stage, are
    // recycled here because no stage will take them.
    if (!unstored || successor == nullptr) {
        state->recycle();
        return false;
    }
    return successor->tryPut(item);
}

bool ExpansionFilter::tryPut(SymbolicState* state)
{
    if (reductionLevel != 0 && transition != nullptr && list != nullptr) {
        // A clone goes into the transition stage, so the caller's state is still intact when it is
        // passed on below.
        transition->tryPut(state->clone());
        SymbolicStateReference* reference;
        // Each state the inner list yields is copied into a freshly allocated state and fed back
        // in, until the list yields nothing more.
        while (list->tryGet(reference)) {
            SymbolicState* next = system->allocateState();
            reference->getState(next);
            reference->release(true);
            transition->tryPut(next);
        }
    }
    // item lives only in this frame, and its edge array is null.
    Successor item(state, ConstEdgeArray());
    return sink->tryPut(&item);
}

pipeline::Connectable* ExpansionFilter::newInstance(const FilterConfiguration* configuration)
{
    auto* filter = new ExpansionFilter();
    HeadStage* transition = nullptr;
    Stage* copy = nullptr;
    Stage* successor = nullptr;
    Stage* delay = nullptr;
    Stage* traceStore = nullptr;
    PassedWaitingList* list = nullptr;
    // Each pointer starts out null, so a stage that createObject does not set stays null, which
    // setMembers and prepare accept.
    configuration->createObject(transition, "transition-filter");
    configuration->createObject(copy, "copy-filter");
    configuration->createObject(successor, "successor-filter");
    configuration->createObject(delay, "delay-filter");
    configuration->createObject(traceStore, "tracestore-filter");
    configuration->createObject(list, "passed-waiting-list");
    filter->setMembers(transition, copy, successor, delay, traceStore, list);
    return filter;
}
