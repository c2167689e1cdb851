/*
 * Implements the two detectors of the liveness search, each reporting a state as the pair (i, i)
 * of its trace-store index and always accepting the successor. The deadlock check works on a
 * delayed clone of the state: the helper is given the clone and passes each enabling zone it finds
 * through the function adapter to subtractEnabled. That subtraction shrinks the shared field
 * remaining, which isDeadlocked must set to the state's zone before it calls the helper. Whatever
 * is left after the valuations that can delay out of the zone are also removed is the deadlock.
 */
#include "checker/LivenessDetectors.h"

#include "checker/LivenessTime.h"
#include "filters/DeadlockHelper.h"
#include "pipeline/FunctionToSinkAdapter.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

namespace
{
    struct SubtractEnabled
    {
        DeadlockDetector* detector;
        bool operator()(dbm::fed_t* zone) const { return detector->subtractEnabled(zone); }
    };
}

// The helper and the adapter are added to members, which owns them, so the raw helper pointer
// stays valid while the detector lives.
DeadlockDetector::DeadlockDetector(const FilterConfiguration* registry) : helper(new DeadlockHelper(registry))
{
    members.add(helper);
    auto* adapter = new pipeline::FunctionToSinkAdapter<SubtractEnabled, dbm::fed_t>(SubtractEnabled{this});
    members.add(adapter);
    helper->setSink(adapter);
}

bool DeadlockDetector::subtractEnabled(dbm::fed_t* zone)
{
    remaining.subtract(*zone);
    // The false answer tells the caller that every valuation already has an enabled transition.
    return !remaining.isEmpty();
}

bool DeadlockDetector::isDeadlocked(SymbolicState* state)
{
    SymbolicState* delayed = state->clone();
    bool deadlocked;
    try {
        const bool urgent = isUrgentState(*delayed);
        if (!urgent) {
            // Time is not allowed to pass in an urgent state, so its zone stays undelayed.
            delayed->delay();
            delayed->getSystem()->checkInvariants(*delayed, nullptr);
        }
        remaining = state->zone;
        helper->tryPut(delayed);
        if (remaining.isEmpty()) {
            deadlocked = false;
        } else {
            // Valuations that can delay out of the zone do not end the path here.
            delayed->zone.subtract(state->zone);
            if (!urgent) {
                pastInState(*delayed, delayed->zone);
            }
            remaining.subtract(delayed->zone);
            deadlocked = !remaining.isEmpty();
        }
    } catch (...) {
        // The clone is recycled on every path, including when delay, the invariant check or the
        // helper throws.
        delayed->recycle();
        throw;
    }
    delayed->recycle();
    return deadlocked;
}

bool DeadlockDetector::tryPut(Successor* successor)
{
    SymbolicState* state = successor->state;
    if (isDeadlocked(state)) {
        IndexPair pair{state->traceIndex, state->traceIndex};
        sink->tryPut(&pair);
    }
    return true;
}

bool UnboundednessDetector::tryPut(Successor* successor)
{
    SymbolicState* state = successor->state;
    if (!isUrgentState(*state) && state->zone.isUnbounded()) {
        IndexPair pair{state->traceIndex, state->traceIndex};
        sink->tryPut(&pair);
    }
    return true;
}
