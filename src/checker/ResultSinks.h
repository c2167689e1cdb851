#ifndef KORVAL_CHECKER_RESULTSINKS_H
#define KORVAL_CHECKER_RESULTSINKS_H

#include "filters/TraceStore.h"
#include "pipeline/Sink.h"
#include "runtime/Successor.h"

#include <cstdint>

class PublicState;
class SymbolicState;

/** The cost of a state, for the sinks that keep the cheapest goal. */
typedef int32_t (*StateCost)(PublicState* state);

/**
 * The end of a reachability search: holds the first goal state, announces
 * it on the checker ("verifier:REACHEDSTATE") and stops the search
 * ("verifier:STOP"). A later goal replaces the held one; a null item
 * clears it, so a checker that rejects a spurious goal can go on.
 */
class StopSink : public pipeline::Sink<Successor>
{
public:
    /** The pipeline is not owned; without a cost callback the cost stays 0. */
    StopSink(pipeline::Connectable* pipeline, StateCost cost);
    StopSink(const StopSink&) = delete;
    StopSink& operator=(const StopSink&) = delete;
    /** Returns the held state to its pool. */
    ~StopSink() override;

    bool tryPut(Successor* successor) override;

    /** The goal found, owned by the sink; null when none. */
    SymbolicState* getState() const noexcept { return state; }
    /** The trace-store index of the held state; -1 when none. */
    int32_t getTraceIndex() const noexcept;
    int32_t getCost() const noexcept { return cost; }

protected:
    /** Returns the held state, if any, to its pool. */
    void release();
    /** Holds the state instead of the one held before. */
    void hold(SymbolicState* successor);

    SymbolicState* state = nullptr;
    int32_t cost = 0;
    pipeline::Connectable* pipeline;
    StateCost costOf;
};

/**
 * The end of a search for an optimal trace: holds the cheapest goal found
 * so far and lets the search go on, pruned by the bound it publishes once
 * as "verifier:MINCOST" (a pointer the pipeline reads from) and again at
 * every improvement.
 */
class MinCostSink : public StopSink
{
public:
    /** The cost callback is required. Publishes the initial bound 1073741823. */
    MinCostSink(pipeline::Connectable* pipeline, StateCost cost);

    bool tryPut(Successor* successor) override;
};

/**
 * The end of the liveness and leads-to searches: records the pair of
 * trace-store indices reported last and stops the search.
 */
class TraceStopSink : public pipeline::Sink<IndexPair>
{
public:
    explicit TraceStopSink(pipeline::Connectable* pipeline) : pipeline(pipeline) {}

    bool tryPut(IndexPair* pair) override;

    int32_t getFirst() const noexcept { return first; }
    int32_t getSecond() const noexcept { return second; }
    bool isFound() const noexcept { return found; }

private:
    int32_t first = -1;
    int32_t second = -1;
    pipeline::Connectable* pipeline;
    bool found = false;
};

/** The outcome of a statistical check; a false outcome tells the producer to stop. */
class SimpleStop : public pipeline::Sink<bool>
{
public:
    bool tryPut(bool* outcome) override
    {
        value = *outcome;
        return value;
    }

    bool getValue() const noexcept { return value; }

private:
    bool value = false;
};

#endif
