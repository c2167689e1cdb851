#ifndef KORVAL_CHECKER_RESULTSINKS_H
#define KORVAL_CHECKER_RESULTSINKS_H

#include "pipeline/Sink.h"
#include "runtime/Successor.h"

#include <cstdint>

class PublicState;

/**
 * The end of a reachability search: holds the first goal state and stops
 * the checker pipeline ("verifier:STOP", "verifier:REACHEDSTATE"). A null
 * item drops the held state.
 */
class StopSink : public pipeline::Sink<Successor>
{
public:
    typedef int32_t (*CostFunction)(PublicState* state);

    StopSink(pipeline::Connectable* pipeline, CostFunction cost) : pipeline(pipeline), costFunction(cost) {}
    StopSink(const StopSink&) = delete;
    StopSink& operator=(const StopSink&) = delete;
    ~StopSink() override;

    bool tryPut(Successor* successor) override;

    /** The held state (owned by the sink), or null. */
    SymbolicState* getState() const noexcept { return held; }
    int32_t getCost() const noexcept { return cost; }

protected:
    /** Holds the state, returning the previous one to its pool. */
    void hold(SymbolicState* state);

    SymbolicState* held = nullptr;
    int32_t cost = 0;
    pipeline::Connectable* pipeline;
    CostFunction costFunction;
};

/** Holds the goal of least cost, tightens the search's cost bound ("verifier:MINCOST") and lets it go on. */
class MinCostSink : public StopSink
{
public:
    MinCostSink(pipeline::Connectable* pipeline, CostFunction cost);

    bool tryPut(Successor* successor) override;
};

/** The end of a statistical checker: keeps the last outcome it was given (false until then). */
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
