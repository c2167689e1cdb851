/*
 * Computes, for one symbolic state, the valuations from which each of its transitions can be
 * taken, and passes them to its sink one by one. tryPut first feeds a copy of the state to the
 * transition stage, whose sink only records each transition. The recorded transitions then run one
 * at a time through the copy and successor stages. Their sink backs each successor up to the
 * source, cuts it by any extra condition and, when delay is allowed, takes its past. allowed and
 * conditions memoise condition zones for the current source and are emptied when tryPut ends.
 */
#include "filters/DeadlockHelper.h"

#include "base/Exceptions.h"
#include "pipeline/FunctionToSinkAdapter.h"
#include "runtime/Edge.h"
#include "runtime/SymbolicState.h"

namespace
{
    // An edge list with no edges, used as the end marker that hands the probe to the copy stage.
    Edge* const noEdges[1] = {nullptr};

    // Walks the null-terminated edge list; an empty list counts as clock-free.
    bool guardsAreClockFree(ConstEdgeArray transition)
    {
        for (Edge* const* e = transition.get(); *e != nullptr; ++e) {
            if (!(*e)->guard->isTrivial) {
                return false;
            }
        }
        return true;
    }
}

DeadlockHelper::DeadlockHelper(const FilterConfiguration* registry) : registry(registry)
{
    using Adapter = pipeline::FunctionToSinkAdapter<Call, Successor>;
    registry->createObject(transition, "transition-filter");
    members.add(transition);
    registry->createObject(successorStage, "successor-filter");
    members.add(successorStage);
    registry->createObject(copy, "copy-filter");
    members.add(copy);

    auto* zones = new Adapter(Call{this, &DeadlockHelper::emitEnablingZone});
    members.add(zones);
    auto* collector = new Adapter(Call{this, &DeadlockHelper::collectTransition});
    members.add(collector);

    // The transition stage only feeds the collector, and only copy leads on to the successor
    // stage, so transitions enter it one by one from tryPut.
    if (transition != nullptr) {
        transition->setSink(collector);
    }
    if (copy != nullptr && successorStage != nullptr) {
        copy->setSink(successorStage);
    }
    if (successorStage != nullptr) {
        successorStage->setSink(zones);
    }
}

void DeadlockHelper::setProperty(const base::PropertyKey* key, void* value)
{
    CompoundFilter::setProperty(key, value);
    if (key == &base::keys::SYSTEM) {
        system = static_cast<System*>(value);
    }
}

bool DeadlockHelper::tryPut(SymbolicState* state)
{
    if (transition == nullptr || copy == nullptr || successorStage == nullptr || !system) {
        throw Bug("DeadlockHelper is missing a stage or its system");
    }
    clockFree.clear();
    clocked.clear();
    // The transition stage returns its input to the pool when it throws, so
    // it gets a copy; the copy later releases the last held transition.
    SymbolicState* probe = state->clone();
    transition->tryPut(probe);

    stop = false;
    // With no transition, nothing is emitted and the caller's whole zone stays uncovered.
    if (clockFree.empty() && clocked.empty()) {
        probe->recycle();
        return true;
    }
    source = state;
    try {
        // The same for every transition: whether the source lets time pass.
        mayDelay = !state->hasUrgentLocation(-1) && !state->hasUrgentSync(-1, nullptr);
        // A refusal by the sink sets stop, and both loops then start no further transition.
        for (auto t = clockFree.rbegin(); t != clockFree.rend() && !stop; ++t) {
            Successor item(state, *t);
            copy->tryPut(&item);
        }
        for (auto t = clocked.begin(); t != clocked.end() && !stop; ++t) {
            Successor item(state, *t);
            copy->tryPut(&item);
        }
        Successor end(probe, ConstEdgeArray(noEdges));
        probe = nullptr; // the copy stage owns it now
        copy->tryPut(&end);
    } catch (...) {
        if (probe != nullptr) {
            probe->recycle();
        }
        // The copy stage may still hold a transition of this state, which
        // must not be taken from the next one.
        copy->prepare();
        // Cleared on failure too, since their zones and cuts belong to this source.
        allowed.clear();
        conditions.clear();
        source = nullptr;
        throw;
    }
    allowed.clear();
    conditions.clear();
    source = nullptr;
    return !stop;
}

bool DeadlockHelper::collectTransition(Successor* successor)
{
    // The end marker has no edges and is not a transition.
    if (successor->edges[0] == nullptr) {
        return true;
    }
    const ConstEdgeArray transition = successor->edges.intern();
    (guardsAreClockFree(transition) ? clockFree : clocked).push_back(transition);
    return true;
}

bool DeadlockHelper::emitEnablingZone(Successor* successor)
{
    if (successor == nullptr) {
        return true;
    }
    SymbolicState* target = successor->state;
    try {
        // A successor that violates the invariants contributes no zone and is recycled.
        if (!target->getSystem()->checkInvariants(*target, nullptr)) {
            target->recycle();
            return true;
        }
        system->stepBack(*source, successor->edges, target->zone, nullptr, -1, nullptr);
        if (successor->extra) {
            target->zone.intersectWith(allowedBy(successor->extra.get()));
        }
        // The past is taken only when the source may delay; otherwise the zone keeps only
        // valuations that enable the transition now.
        if (mayDelay) {
            past(target->zone);
        }
        if (!sink->tryPut(&target->zone)) {
            stop = true;
        }
    } catch (...) {
        target->recycle();
        throw;
    }
    target->recycle();
    return true;
}

const dbm::fed_t& DeadlockHelper::allowedBy(Expression* condition)
{
    const auto known = allowed.find(condition);
    if (known != allowed.end()) {
        return known->second.second;
    }
    // Where the condition holds among the valuations the source reaches by
    // delay: an enabling zone cut by it meets the source, after the past,
    // exactly where one cut by the condition everywhere would.
    SymbolicState* scratch = source->cloneDiscrete();
    try {
        scratch->zone = source->zone;
        if (mayDelay) {
            future(scratch->zone);
        }
        if (!conditions.holds(*condition, *scratch)) {
            scratch->zone.setEmpty();
        }
    } catch (...) {
        scratch->recycle();
        throw;
    }
    // The held pointer keeps the condition alive, so its address stays a valid key until tryPut
    // clears the map.
    auto& entry = allowed[condition];
    entry.first = condition;
    entry.second.swap(scratch->zone);
    scratch->recycle();
    return entry.second;
}

bool DeadlockHelper::stoppedInSource()
{
    if (!system->usesClockRates) {
        return false;
    }
    // Two halves of one bit per clock: 40 clocks give 2 words per half, 4 words in all.
    const size_t words = (system->clocks.size() + 31) / 32;
    stoppedClocks.assign(2 * words, 0);
    return system->getStoppedClocks(*source, stoppedClocks.data());
}

void DeadlockHelper::past(dbm::fed_t& zone)
{
    if (stoppedInSource()) {
        zone.downStopped(stoppedClocks.data());
    } else {
        zone.down();
    }
}

void DeadlockHelper::future(dbm::fed_t& zone)
{
    if (stoppedInSource()) {
        zone.upStopped(stoppedClocks.data());
    } else {
        zone.up();
    }
}
