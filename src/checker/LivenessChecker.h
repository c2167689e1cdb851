#ifndef KORVAL_CHECKER_LIVENESSCHECKER_H
#define KORVAL_CHECKER_LIVENESSCHECKER_H

#include "filters/TraceStore.h"
#include "filters/FilterConfiguration.h"
#include "pipeline/CompoundFilter.h"
#include "pipeline/While.h"
#include "runtime/Successor.h"

class ConvexDelayFilter;
class DeadlockDetector;
class DFSStack;
class PassedList;
class RestrictedDelayFilter;
class SymbolicState;
class UnboundednessDetector;
class WaitingStack;

/**
 * The checker of E[] (and of A<> as E[] of the negation): a depth-first
 * search for a maximal path from the given state along which the
 * expression ("verifier:EXPRESSION") holds in every state. Such a path
 * loops back (a lasso), ends where some valuation can neither delay out
 * of the expression nor take a transition, or reaches a zone where time
 * diverges; what it finds goes to the sink as an index pair, and the sink
 * is expected to stop the search ("verifier:STOP").
 *
 * The successor of a path state is computed only when its transition is
 * taken from the waiting stack: successor stage, trace store, delay within
 * the expression, extrapolation, then the fan-out to the passed list (and
 * behind it the path stack), the two detectors and the expansion of the
 * state's transitions. A subtree found free of such paths goes to the
 * passed list, which keeps it across the calls of one check.
 */
class LivenessChecker : public pipeline::CompoundFilter<Successor, IndexPair>
{
public:
    /** Members from the registry; "passed-list", "transition-filter-liveness" and "successor-filter-liveness" must exist. */
    static LivenessChecker* newInstance(const FilterConfiguration* registry);
    LivenessChecker(const LivenessChecker&) = delete;
    LivenessChecker& operator=(const LivenessChecker&) = delete;

    /**
     * Every key to the members first; then "verifier:STOP" stops the search,
     * "verifier:EXPRESSION" chooses the delay stage by the expression's
     * convexity, "verifier:TRACESTORE" says whether successors are recorded.
     */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Links the chain and prepares the members. */
    void prepare() override;
    /** Empties both stacks and the passed list; the members stay prepared. */
    void unprepare() override;
    /** Searches from the successor's state (already registered in the trace store). Always true. */
    bool tryPut(Successor* successor) override;

    DFSStack& getPathStack() noexcept { return *stack; }
    WaitingStack& getWaitingStack() noexcept { return *waiting; }
    PassedList* getPassedList() noexcept { return passed; }
    pipeline::While<Successor>& getFanOut() noexcept { return *fanOut; }

private:
    explicit LivenessChecker(const FilterConfiguration* registry);
    /** Drops the path and the untried transitions. */
    void abandon() noexcept;

    bool stop = false;
    bool trace = false;
    WaitingStack* waiting;
    DFSStack* stack;
    PassedList* passed = nullptr;
    pipeline::Filter<SymbolicState, Successor>* transition = nullptr;
    pipeline::Filter<Successor, SymbolicState>* stateFilter;
    pipeline::Filter<Successor, Successor>* successorStage = nullptr;
    pipeline::Filter<Successor, Successor>* traceStage = nullptr;
    pipeline::Filter<Successor, Successor>* extrapolation = nullptr;
    DeadlockDetector* deadlock;
    UnboundednessDetector* unbounded;
    pipeline::While<Successor>* fanOut;
    pipeline::Filter<Successor, Successor>* active = nullptr;
    RestrictedDelayFilter* restricted;
    ConvexDelayFilter* convex;
};

#endif
