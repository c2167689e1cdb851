#ifndef KORVAL_CHECKER_ROBUSTREACHABILITYCHECKER_H
#define KORVAL_CHECKER_ROBUSTREACHABILITYCHECKER_H

#include "filters/FilterConfiguration.h"
#include "pipeline/CompoundFilter.h"
#include "pipeline/While.h"
#include "runtime/Successor.h"

class PassedList;
class RobustDFSStack;
class RWaitingStack;
class SymbolicState;

/** Passes on a copy of each successor's state; the successor itself stays with its owner. */
class StateDuplicator : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    bool tryPut(Successor* successor) override;
};

/**
 * The checker of E<>* (and of A[]* as E<>* of the negation): a depth-first
 * search for a state where the expression ("verifier:EXPRESSION") holds,
 * when clocks may drift by an arbitrarily small amount. Loops that let time
 * pass and reset every clock they bound from above are recomputed under
 * drift by the path stack; a successor they enlarge waits on the second
 * waiting stack and re-enters through the passed list once the first is
 * exhausted, so that only its new part is explored.
 *
 * Successor stage, trace store, delay and extrapolation (with the drift
 * step) lead to the passed list and the path stack; the fan-out hands each
 * pushed state to the transition stage, whose transitions fill the first
 * waiting stack, and a copy of it to the query stage and the sink, which is
 * expected to stop the search ("verifier:STOP").
 */
class RobustReachabilityChecker : public pipeline::CompoundFilter<Successor, Successor>
{
public:
    /** Members from the registry; "passed-list", "transition-filter" and "successor-filter" must exist. */
    static RobustReachabilityChecker* newInstance(const FilterConfiguration* registry);
    RobustReachabilityChecker(const RobustReachabilityChecker&) = delete;
    RobustReachabilityChecker& operator=(const RobustReachabilityChecker&) = delete;
    ~RobustReachabilityChecker() override;

    /** "verifier:STOP" stops the search, "verifier:TRACESTORE" says whether successors are recorded; every key to the members. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Links the chain, turns the drift step on and prepares the members. */
    void prepare() override;
    /** Empties both stacks and the passed list. */
    void unprepare() override;
    /** Searches from the successor's state (already registered in the trace store). Always true. */
    bool tryPut(Successor* successor) override;

    RobustDFSStack& getPathStack() noexcept { return *stack; }
    RWaitingStack& getFirstWaitingStack() noexcept { return *first; }
    RWaitingStack& getSecondWaitingStack() noexcept { return *second; }

private:
    explicit RobustReachabilityChecker(const FilterConfiguration* registry);
    /** Drops the path and both waiting stacks; enlarged states waiting to re-enter go back to their pool. */
    void abandon() noexcept;

    bool stop = false;
    bool trace = false;
    RWaitingStack* first;
    RWaitingStack* second;
    RobustDFSStack* stack;
    PassedList* passed = nullptr;
    pipeline::Filter<SymbolicState, Successor>* transition = nullptr;
    pipeline::Filter<Successor, SymbolicState>* stateFilter;
    pipeline::Filter<Successor, Successor>* successorStage = nullptr;
    pipeline::Filter<Successor, Successor>* extrapolation = nullptr;
    pipeline::Filter<Successor, Successor>* traceStage = nullptr;
    pipeline::Filter<Successor, Successor>* delay = nullptr;
    StateDuplicator* duplicator;
    pipeline::Filter<Successor, Successor>* query = nullptr;
    pipeline::While<Successor>* fanOut;
};

#endif
