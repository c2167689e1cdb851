#ifndef KORVAL_CHECKER_REACHABILITYFILTER_H
#define KORVAL_CHECKER_REACHABILITYFILTER_H

#include "base/Object.h"
#include "filters/Path.h"
#include "pipeline/CompoundFilter.h"
#include "pipeline/ObservableFilter.h"
#include "runtime/Expression.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <vector>

class AbstractJob;
class FilterConfiguration;
class PassedWaitingList;
class SymbolicState;
class System;
class TraceStore;

/**
 * The extreme value of one expression of a sup or inf query. For sup, low
 * is the largest value seen and high the limit; for inf, high the smallest
 * value seen and low the limit. Clock expressions hold encoded bounds.
 */
struct SupFeedbackEntry
{
    int32_t low = 0;
    int32_t high = 0;
    bool updated = false;
};

/**
 * The result stage of a sup query: records the largest value of every
 * query expression over the states that satisfy the predicate (the job's
 * expression 0) and passes a state on only once every value has reached
 * its limit, which ends the search.
 */
class ReachabilitySup : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    /** "verifier:SUP_FEEDBACK" (SupFeedbackEntry*, the first of n - 1) and "verifier:JOB". */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Takes the job's expressions, so that no state pays for looking them up. */
    void prepare() override;
    bool tryPut(Successor* successor) override;

protected:
    /**
     * For a state that satisfies the predicate, raises (supremum) or lowers
     * each entry's extreme to the expression's value; passes the successor
     * on once every extreme has reached its limit, else recycles the state.
     */
    bool recordAndPass(Successor* successor, bool supremum);

    SupFeedbackEntry* entries = nullptr;
    AbstractJob* job = nullptr;
    std::vector<base::Pointer<Expression>> expressions;
    /**
     * Per expression (index 0 unused): 1 for a clock's encoded infimum, else
     * 0. An infimum keeps its strictness in bit 0 (> c is 2c, >= c is
     * 2c + 1), so among equal constants the plain order would let the
     * strict bound win although the other is attained; XOR with this makes
     * >= c the smaller. Fixed in prepare, so that no state pays for it.
     */
    std::vector<int32_t> infimumOrder;
};

/** The same for an inf query: the smallest values. */
class ReachabilityInf : public ReachabilitySup
{
public:
    bool tryPut(Successor* successor) override;
};

/**
 * The checker of E<>, A[] (its negation), sup and inf: a compound stage
 * built from the registry's names whose tryPut, given the initial state,
 * runs the whole breadth- or depth-first search of the passed/waiting list
 * through the chain
 *   [observer] -> [progress] -> transition -> [copy] -> [successor] ->
 *   [distance] -> [sorting] -> [trace store] -> [delay] -> [canonize] ->
 *   [symmetry] -> [extrapolation] -> list -> [sup | inf | query] -> sink.
 * Whatever reaches the sink (a result sink) ends the search by setting
 * "verifier:STOP" on the checker. A state space kept from an earlier query
 * is first checked through the expansion stage.
 */
class ReachabilityFilter : public pipeline::CompoundFilter<Successor, Successor>
{
public:
    typedef pipeline::Filter<Successor, Successor> Stage;

    static pipeline::Connectable* newInstance(const FilterConfiguration* configuration);

    explicit ReachabilityFilter(const FilterConfiguration* configuration);
    ReachabilityFilter(const ReachabilityFilter&) = delete;
    ReachabilityFilter& operator=(const ReachabilityFilter&) = delete;
    ~ReachabilityFilter() override;

    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Links the chain (the sink must be set), then prepares every member. */
    void prepare() override;
    /** Runs the search from the initial state the successor carries; always true. */
    bool tryPut(Successor* initial) override;

    /**
     * Rebuilds the trace of the reached state; when it proves spurious,
     * refines the list, clears the stop flag and empties the result sink.
     * True when the state was spurious and refined away; past the
     * refinement bound a spurious state stays, unconfirmed, and the search
     * stays stopped.
     */
    bool checkTrace();

    /**
     * Explores the waiting states until the list is empty or the search
     * stops; the search of tryPut after its initial state. A sink that
     * never stops the search has its goal checked by the caller, who
     * calls this again after a spurious one.
     */
    void searchOn();

    bool isStopped() const noexcept { return stopped; }
    /**
     * A spurious goal was taken out of the stored state space. Its hull,
     * and the hulls of the relaxed replay, may have held real states, so
     * the state space kept from then on is no longer an over-approximation:
     * a goal missing from it may still be reachable.
     */
    bool isRefined() const noexcept { return refined; }
    /**
     * The search stopped at a goal whose trace proved spurious after it had
     * refined away as many spurious goals as one search may: the goal was
     * found in a hull only, its trace may not be real.
     */
    bool isUnconfirmed() const noexcept { return unconfirmed; }

    /**
     * Spurious goals one search refines away. Refining does not always
     * progress: the states put back may rebuild the hull that was dropped,
     * and with it the same spurious goal, for ever.
     */
    static constexpr uint32_t refinementBound = 64;
    PassedWaitingList* getPassedWaitingList() const noexcept { return list; }

private:
    template <class T>
    T* member(const char* name);
    /** Links from to the next present stage of the sequence; returns the last linked. */
    void link();
    /**
     * Gives the state of every node of a replay of the reached state's
     * trace (length steps) the index of the entry on that trace it stands
     * for, the one at its depth: put back into the list, the state then
     * leads its successors' traces along the steps that really reach it.
     */
    void nameEntries(PathList& nodes, int32_t length) const;

    PassedWaitingList* list = nullptr;
    base::Pointer<System> system;
    bool silent = true;
    bool sup = false;
    bool inf = false;
    pipeline::Sink<SymbolicState>* head = nullptr;
    pipeline::Sink<Successor>* entry = nullptr;
    bool stopped = false;
    pipeline::Filter<SymbolicState, SymbolicState>* progress = nullptr;
    Stage* successor = nullptr;
    Stage* traceStoreStage = nullptr;
    Stage* delay = nullptr;
    Stage* query = nullptr;
    Stage* extrapolation = nullptr;
    Stage* copy = nullptr;
    Stage* canonize = nullptr;
    ReachabilitySup* supStage = nullptr;
    ReachabilityInf* infStage = nullptr;
    pipeline::Filter<SymbolicState, Successor>* expansion = nullptr;
    pipeline::Filter<SymbolicState, Successor>* transition = nullptr;
    pipeline::ObservableFilter<SymbolicState>* observer = nullptr;
    Stage* symmetry = nullptr;
    Stage* distance = nullptr;
    bool hasTraceStore = false;
    bool targetOrder = false;
    AbstractJob* job = nullptr;
    Stage* sorting = nullptr;
    bool checkTraceFlag = false;
    SymbolicState* reachedState = nullptr;
    bool refined = false;
    uint32_t refinements = 0;
    bool unconfirmed = false;
    TraceStore* traceStore = nullptr;
    const FilterConfiguration* configuration;
    base::Pointer<Expression> predicate;
};

#endif
