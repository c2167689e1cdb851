/*
 * Finds which transitions of a state can be taken, without handing out the computed successors. A
 * CopySource keeps the source state and sends a clone through the registry's transition stage,
 * then the priority or lazy-copy stage, then, when asked for, the broadcast successor stage. At
 * the end, the RestoreSource swaps each successor's computed state for the kept source before
 * passing it to this stage's sink. The constructor only creates the members; prepare must link
 * them before any tryPut.
 */
#include "filters/SpecialLivenessTransitionFilter.h"

#include "base/Exceptions.h"
#include "filters/FilterConfiguration.h"
#include "filters/LazyCopyFilter.h"
#include "filters/PriorityFilter.h"
#include "filters/SuccessorFilter.h"
#include "runtime/SymbolicState.h"

bool CopySource::tryPut(SymbolicState* state)
{
    kept = state;
    // kept is overwritten on every call. The RestoreSource reads it back while this same call is
    // still running, so it is only meaningful for the duration of one call.
    return sink->tryPut(state->clone());
}

bool RestoreSource::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        return true;
    }
    successor->state->recycle();
    successor->state = source->getKept();
    return sink->tryPut(successor);
}

pipeline::Connectable* SpecialLivenessTransitionFilter::newBroadcastInstance(const FilterConfiguration* registry)
{
    return new SpecialLivenessTransitionFilter(false, true, registry);
}

pipeline::Connectable* SpecialLivenessTransitionFilter::newPriorityInstance(const FilterConfiguration* registry)
{
    return new SpecialLivenessTransitionFilter(true, false, registry);
}

pipeline::Connectable* SpecialLivenessTransitionFilter::newPriorityBroadcastInstance(
    const FilterConfiguration* registry)
{
    return new SpecialLivenessTransitionFilter(true, true, registry);
}

SpecialLivenessTransitionFilter::SpecialLivenessTransitionFilter(bool priorities, bool withBroadcast,
                                                                 const FilterConfiguration* registry)
{
    keeper = new CopySource();
    members.add(keeper);
    // transition is expected to be set here; if the registry gives no stage it stays null and
    // prepare throws.
    members.add(registry->createObject(transition, "transition-filter"));
    if (priorities) {
        copy = PriorityFilter::newInstance();
    } else {
        copy = LazyCopyFilter::newInstance();
    }
    members.add(copy);
    if (withBroadcast) {
        broadcast = SuccessorFilterBroadcast::newInstance();
        members.add(broadcast);
    }
    restorer = new RestoreSource(keeper);
    members.add(restorer);
}

void SpecialLivenessTransitionFilter::prepare()
{
    if (transition == nullptr) {
        throw Bug("The liveness transition stage needs a transition stage");
    }
    keeper->setSink(transition);
    transition->setSink(copy);
    if (broadcast != nullptr) {
        copy->setSink(broadcast);
        broadcast->setSink(restorer);
    } else {
        copy->setSink(restorer);
    }
    restorer->setSink(sink);
    CompoundFilter::prepare();
}

bool SpecialLivenessTransitionFilter::tryPut(SymbolicState* state)
{
    // The inner stages work on a clone and return it, and every state they
    // make from it, to the pool themselves; the source is never handed on.
    try {
        return keeper->tryPut(state);
    } catch (...) {
        state->recycle();
        throw;
    }
}
