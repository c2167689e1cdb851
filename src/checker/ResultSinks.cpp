/*
 * Implements the sinks at the end of a search, which report only through properties set on the
 * pipeline they were given. StopSink keeps the last goal put, recycling any goal it replaces, and
 * sets STOP and REACHEDSTATE. MinCostSink keeps the cheapest goal and republishes its member cost
 * as the MINCOST bound whenever that drops. TraceStopSink records an index pair and stops.
 */
#include "checker/ResultSinks.h"

#include "base/Exceptions.h"
#include "runtime/SymbolicState.h"

namespace
{
    /** The largest cost bound: nothing found yet. */
    constexpr int32_t noCost = 1073741823;

    void stop(pipeline::Connectable* pipeline)
    {
        bool yes = true;
        pipeline->setProperty(&base::keys::STOP, &yes);
    }
}

StopSink::StopSink(pipeline::Connectable* pipeline, StateCost cost) : pipeline(pipeline), costOf(cost) {}

StopSink::~StopSink()
{
    release();
}

int32_t StopSink::getTraceIndex() const noexcept
{
    return state == nullptr ? -1 : state->traceIndex;
}

void StopSink::release()
{
    if (state != nullptr) {
        // The field is cleared before recycling, so the sink never points at a state already back
        // in its pool.
        SymbolicState* old = state;
        state = nullptr;
        old->recycle();
    }
}

void StopSink::hold(SymbolicState* successor)
{
    // Holding the held state again must not release it, or it would be recycled while still held.
    if (successor != state) {
        release();
        state = successor;
    }
}

bool StopSink::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        release();
        return false;
    }
    hold(successor->state);
    if (costOf != nullptr) {
        cost = costOf(state);
    }
    stop(pipeline);
    pipeline->setProperty(&base::keys::REACHEDSTATE, state);
    return true;
}

MinCostSink::MinCostSink(pipeline::Connectable* pipeline, StateCost cost) : StopSink(pipeline, cost)
{
    if (cost == nullptr) {
        throw Bug("MinCostSink needs a cost callback");
    }
    this->cost = noCost;
    pipeline->setProperty(&base::keys::MINCOST, &this->cost);
}

bool MinCostSink::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        // The goal proved spurious: the bound it set would prune real goals
        // that cost more, so the search goes on without one.
        release();
        cost = noCost;
        pipeline->setProperty(&base::keys::MINCOST, &cost);
        return false;
    }
    const int32_t c = costOf(successor->state);
    // Only a strictly cheaper goal replaces the held one: with cost 5 held, a new goal of cost 5
    // is recycled.
    if (c < cost) {
        cost = c;
        pipeline->setProperty(&base::keys::MINCOST, &cost);
        hold(successor->state);
    } else if (successor->state != state) {
        successor->state->recycle();
    }
    return true;
}

bool TraceStopSink::tryPut(IndexPair* pair)
{
    first = pair->first;
    second = pair->second;
    found = true;
    stop(pipeline);
    return true;
}
