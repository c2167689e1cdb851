#ifndef KORVAL_CHECKER_ROBUSTDFSSTACK_H
#define KORVAL_CHECKER_ROBUSTDFSSTACK_H

#include "base/Object.h"
#include "checker/PathStack.h"
#include "dbm/Federation.h"
#include "pipeline/CompoundFilter.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <vector>

class AbstractJob;
class FilterConfiguration;
class PassedList;
class RWaitingStack;
class SymbolicState;
class System;
struct RSuccessor;

/**
 * The states of the current path of the robust search, with the loop
 * analysis under clock drift. A successor included in a path state with
 * its discrete part closes a loop. When time can pass on that loop and the
 * loop resets every clock it bounds from above, the loop is recomputed with
 * drift; if that enlarges the successor's zone, the successor leaves the
 * path and waits on the second waiting stack to re-enter with its new part.
 * Otherwise the successor is cut when it repeats the transition of a path
 * state including it as often as its unfolding bound allows; else it is
 * pushed and passed on to the fan-out.
 *
 * The forward recomputation runs the successor, delay and extrapolation
 * stages of its own chain (the extrapolation with the drift step) into a
 * sink that keeps nothing.
 *
 * The unfolding bound grows along the path with every branching state that
 * matches nothing, so the path can unfold loops far deeper than the zone
 * graph is large, and every inclusion in a path state is analysed around the
 * whole loop: the work grows with the square of the depth. The analysis
 * therefore has a work allowance (loop steps visited), a base plus a share
 * per pushed state. Once it is spent, a successor included in a path state
 * is cut without analysis: the states the path covers are still explored,
 * but drift on loops found from then on is not, and the stack reports the
 * search incomplete, so that only a reached goal is taken as exact.
 */
class RobustDFSStack : public pipeline::CompoundFilter<Successor, Successor>, public PathStack
{
public:
    /** Passes of either refinement of the loop analysis before the check gives up. */
    static constexpr unsigned MAX_REFINEMENT_PASSES = 10000;
    /** Loop steps the analyses may visit before any state is pushed. */
    static constexpr uint64_t ANALYSIS_WORK_BASE = uint64_t(1) << 13;
    /** Loop steps every pushed state adds to the allowance. */
    static constexpr uint64_t ANALYSIS_WORK_PER_STATE = 64;

    /** Creates its own successor, delay and extrapolation stages from the registry. */
    explicit RobustDFSStack(const FilterConfiguration* registry);

    /** Every key to the members; keeps "verifier:SYSTEM" and "verifier:JOB". */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Links its chain (drift on) and sizes the buffers of the step recording for the System. */
    void prepare() override;
    /** The successor closes a loop, repeats a transition too often, or is pushed. Always true. */
    bool tryPut(Successor* successor) override;

    /** The lists the stack works with (not owned). */
    void setLists(PassedList* passed, RWaitingStack* first, RWaitingStack* second) noexcept;
    /**
     * The record the checker is feeding: only a successor that is this
     * record carries siblings, bound and matched flag; any other counts as
     * a fresh record (1, 1, not matched).
     */
    void setCurrentRecord(const RSuccessor* record) noexcept { current = record; }

    /** Successors enlarged by the loop analysis since construction. */
    uint64_t getEnlargements() const noexcept { return enlargements; }
    /** Loop analyses run since prepare. */
    uint64_t getAnalyses() const noexcept { return analyses; }
    /** The work allowance ran out since prepare: later loops were cut unanalysed. */
    bool isIncomplete() const noexcept { return incomplete; }

private:
    /** Enlarges the successor's zone when the loop from the head, recomputed under drift, adds to it. */
    bool findCycle(const Entry& head, Successor& successor);
    /** Time can pass on the loop and it resets every clock it bounds from above. */
    bool loopMayDrift(const Entry& head, const Successor& successor);
    /** False, and the search incomplete from now on, once the analyses have spent their allowance. */
    bool mayAnalyse() noexcept;
    bool refineBackward();
    bool refineForward();
    void requirePrepared() const;

    pipeline::Filter<Successor, Successor>* successorStage = nullptr;
    pipeline::Filter<Successor, Successor>* delay = nullptr;
    pipeline::Filter<Successor, Successor>* extrapolation = nullptr;
    pipeline::Sink<Successor>* discard;

    base::Pointer<System> system;
    AbstractJob* job = nullptr;
    RWaitingStack* first = nullptr;
    RWaitingStack* second = nullptr;
    const RSuccessor* current = nullptr;
    uint64_t enlargements = 0;
    uint64_t analyses = 0;
    uint64_t work = 0;   // loop steps visited by the analyses
    uint64_t pushed = 0; // states pushed, each adding to the allowance
    bool incomplete = false;

    // Sized by prepare for the System: no allocation per loop analysis.
    std::vector<int32_t> variables;
    std::vector<int32_t> metaVariables;
    std::vector<uint32_t> resetClocks;
    std::vector<uint32_t> upperBounded;
    size_t clockWords = 0;
    std::vector<Element> path;
};

#endif
