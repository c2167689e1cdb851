#ifndef KORVAL_CHECKER_ROBUSTDFSSTACK_H
#define KORVAL_CHECKER_ROBUSTDFSSTACK_H

#include "base/Object.h"
#include "checker/KeptSteps.h"
#include "checker/PathStack.h"
#include "dbm/Federation.h"
#include "filters/TraceStore.h"
#include "pipeline/CompoundFilter.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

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
 * whole loop. That is the price of a decided answer, so the analysis only
 * has guards against runaway searches, far above what protocols of a few
 * processes need. Once the work bound (zone steps of the analyses, loop
 * steps they visit) is spent, a successor included in a path state is cut
 * without analysis and the search goes on over what the path does not
 * cover; a loop whose refinement does not settle within its pass bound is
 * left unenlarged, and after UNSETTLED_GUARD such loops the analysis stops
 * as at the work bound. Once the search's memory (stored states, path, waiting
 * transitions, kept steps, trace records) passes its bound, the search ends:
 * a zone graph that is infinite (no extrapolation) would otherwise be
 * followed for ever.
 * Either way the stack reports the search incomplete, so that only a
 * reached goal is taken as exact.
 */
class RobustDFSStack : public pipeline::CompoundFilter<Successor, Successor>, public PathStack
{
public:
    /** Passes of either refinement of the loop analysis before that loop is left unenlarged. */
    static constexpr unsigned MAX_REFINEMENT_PASSES = 10000;
    /**
     * Work units the analyses may spend: the runaway guard. A step of the
     * forward refinement that follows a kept step is a unit; the other work
     * is weighed by its time against it: a step the chain of a successor's
     * loop follows is CHAIN_STEP_WORK units, a step computed on zones
     * ZONE_STEP_WORK units.
     */
    static constexpr uint64_t WORK_GUARD = uint64_t(1) << 33;
    /**
     * Loops whose refinement did not settle within its pass bound after
     * which the analysis stops as at the work bound. Each such loop costs
     * all the passes; where clocks left unextrapolated grow round every loop,
     * no loop settles, and the analyses alone would hold the search back.
     */
    static constexpr uint64_t UNSETTLED_GUARD = 64;
    static constexpr uint64_t CHAIN_STEP_WORK = 3;
    static constexpr uint64_t ZONE_STEP_WORK = 16;
    /** Bytes of steps each kind of kept step may hold before they are all forgotten. */
    static constexpr uint64_t KEPT_STEP_BYTES = uint64_t(32) << 20;
    /** Bytes the search may hold (see searchBytes) before it ends: the memory guard. */
    static constexpr uint64_t MEMORY_GUARD = uint64_t(1) << 30;

    /** Creates its own successor, delay and extrapolation stages from the registry. */
    explicit RobustDFSStack(const FilterConfiguration* registry);

    /** Every key to the members; keeps "verifier:SYSTEM" and "verifier:TRACESTORE". */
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
    /** Work units the analyses spent since prepare (see WORK_GUARD). */
    uint64_t getWork() const noexcept { return work; }
    /** The work guard tripped since prepare (work or unsettled loops): later loops were cut unanalysed. */
    bool isGuardTripped() const noexcept { return guardTripped; }
    /** Loops left unenlarged since prepare because a refinement did not settle within its pass bound. */
    uint64_t getUnsettledLoops() const noexcept { return unsettled; }
    /** The memory guard tripped since prepare: the search was ended there. */
    bool isMemoryExhausted() const noexcept { return memoryTripped; }
    /** States pushed on the path since prepare. */
    uint64_t getPushes() const noexcept { return pushes; }
    /**
     * What the search holds: the passed list's store, the path's states and
     * per-state facts, the waiting transitions, the kept steps and, when a
     * trace is asked for, the trace store's records, one per transition the
     * search kept.
     */
    uint64_t searchBytes() const noexcept;
    /** The most searchBytes reached at a push since prepare. */
    uint64_t getPeakBytes() const noexcept { return peakBytes; }
    /** Drift on some loop was not analysed or the search was ended: a goal it did not reach may be reachable. */
    bool isIncomplete() const noexcept { return guardTripped || unsettled != 0 || memoryTripped; }
    /** What left the search incomplete, a sentence a line; empty when it is complete. */
    std::string incompletenessNote() const;
    /** Sets the work guard (for tests; WORK_GUARD otherwise). */
    void setWorkGuard(uint64_t units) noexcept { workGuard = units; }
    /** Sets the number of unsettled loops that stops the analysis (for tests; UNSETTLED_GUARD otherwise). */
    void setUnsettledGuard(uint64_t loops) noexcept { unsettledGuard = loops; }
    /** Sets the memory guard in bytes (for tests; MEMORY_GUARD otherwise). */
    void setMemoryGuard(uint64_t bytes) noexcept { memoryGuard = bytes; }
    /** Sets the budget of each kind of kept step (for tests; KEPT_STEP_BYTES otherwise). */
    void setKeptStepBudget(uint64_t bytes) noexcept
    {
        backSteps.setBudget(bytes);
        driftSteps.setBudget(bytes);
    }
    /** The bytes of the kept steps of both kinds. */
    uint64_t getKeptStepBytes() const noexcept { return backSteps.getBytes() + driftSteps.getBytes(); }

private:
    enum class Refinement
    {
        empty,     // nothing of the loop is left: no enlargement
        settled,   // a pass found the loop stable
        unsettled  // the pass bound was reached first
    };

    /** False, and the search incomplete from now on, once the analyses have spent the guard's work. */
    bool mayAnalyse() noexcept;
    /** Enlarges the successor's zone when the loop from the head, recomputed under drift, adds to it. */
    bool findCycle(const Entry& head, Successor& successor);
    /** Learns what the successor about to be pushed and its step give its loops. */
    void learnPosition(const Successor& successor);
    /** What the path states above the head up to the end give a loop, into loopFacts. */
    void collectLoop(size_t head, size_t end);
    /** Steps back from the successor through the path states until the chain has the given length. */
    void extendChain(const Successor& successor, size_t length);
    struct BackStep;
    /** The step back into the path state from the loop's element after it, taken once per zone. */
    BackStep& backStep(const Entry& source, const Element& after, uint64_t sourceStamp, uint64_t afterStamp,
                       bool& kept);
    /** The stamp of the state of the loop's element k: the successor's, or the path state's. */
    uint64_t elementStamp(size_t k) const noexcept
    {
        return k == 0 ? successorStamp : positionStamps[top->position + 1 - k];
    }
    /** Drops the steps kept for reuse. */
    void forgetSteps() noexcept;
    /** Element k of the loop being refined. */
    const Element& elementAt(size_t k) const noexcept { return k < path.size() ? path[k] : chain[k]; }
    /** Narrows the loop of the given length to what can go on around it. */
    Refinement refineBackward(size_t length);
    /**
     * Narrows the loop of the given length (its first elements in path, as
     * the backward refinement changed them, the rest in chain) to what drift
     * reaches around it, into view; empty also when the drift chain refuses
     * a step.
     */
    Refinement refineForward(size_t length);
    struct DriftStep;
    /** The drift chain's step from path[current] by path[target]'s transition, taken once per zone. */
    DriftStep& driftStep(size_t current, size_t target, uint64_t sourceStamp, uint64_t targetStamp, bool transient,
                         bool& kept);
    void requirePrepared() const;

    pipeline::Filter<Successor, Successor>* successorStage = nullptr;
    pipeline::Filter<Successor, Successor>* delay = nullptr;
    pipeline::Filter<Successor, Successor>* extrapolation = nullptr;
    pipeline::Sink<Successor>* discard;

    base::Pointer<System> system;
    base::Pointer<TraceStore> traceStore;
    RWaitingStack* first = nullptr;
    RWaitingStack* second = nullptr;
    const RSuccessor* current = nullptr;
    uint64_t enlargements = 0;
    uint64_t analyses = 0;
    uint64_t work = 0;
    uint64_t workGuard = WORK_GUARD;
    uint64_t unsettled = 0;
    bool guardTripped = false;
    uint64_t unsettledGuard = UNSETTLED_GUARD;
    uint64_t memoryGuard = MEMORY_GUARD;
    uint64_t pushes = 0;
    uint64_t peakBytes = 0;
    bool memoryTripped = false;

    // Sized by prepare for the System: no allocation per loop analysis.
    std::vector<int32_t> variables;
    std::vector<int32_t> metaVariables;
    size_t clockWords = 0;

    // For each path state, in spans of 2^j states (all j up to the number
    // of trailing zeros of its position + 1) ending at it: the clocks their
    // steps reset and bound (clockWords each), then a word, 1 when time
    // passes in one of them; so a loop's facts take a few spans, however
    // long it is. Position p's spans start at span 2p - (one bits of p).
    std::vector<uint32_t> spans;
    size_t spanWords = 1;
    std::vector<char> urgent;     // per position: no time passes in the state
    std::vector<uint32_t> loopFacts;
    // A new number for every state pushed on the path (per position) and for
    // every successor put: a step between two states is known by theirs.
    std::vector<uint64_t> positionStamps;
    uint64_t successorStamp = 0;
    uint64_t stamps = 0;
    // Per position: the bytes of the path's states up to it and their facts,
    // so that the path's weight is read at its top.
    std::vector<uint64_t> pathBytes;
    uint64_t discreteBytes = 0;  // a state's bytes beside its zones

    // Steps back into a state of a loop from a zone of the state after it,
    // known by the two states' stamps: the zone, what stepping back gave,
    // and the step taken next from there. Forgotten wholesale past
    // KEPT_STEP_BYTES.
    struct BackStep
    {
        uint64_t sourceStamp;
        uint64_t afterStamp;
        dbm::fed_t from;
        dbm::fed_t before;
        BackStep* next = nullptr;
    };
    KeptSteps<BackStep> backSteps{KEPT_STEP_BYTES};

    // The successor being put is analysed against every path state that
    // includes it: its own step is recorded once.
    std::vector<uint32_t> successorClocks;
    bool successorKnown = false;
    // The loop's clocks: those it resets and those it bounds from above.
    std::vector<uint32_t> resetClocks;
    std::vector<uint32_t> upperBounded;
    // The successor's loop stepped back through the path (unrefined), for
    // the clocks chainResets frees at its end; the path state to step back
    // into next.
    std::vector<Element> chain;
    std::vector<uint32_t> chainResets;
    const Entry* chainNext = nullptr;
    BackStep* chainStep = nullptr;  // the step that made the chain's last element, if kept
    // Steps of the drift chain between two states of a loop, known by their
    // stamps: the zone stepped from and its image (none when the chain
    // refused). In a first forward pass, for the target zone it last met
    // untouched by the backward refinement: what the step made of it,
    // whether that changed it, and the step taken next from there.
    struct DriftStep
    {
        uint64_t sourceStamp;
        uint64_t targetStamp;
        dbm::fed_t from;
        dbm::fed_t image;
        bool refused;
        dbm::fed_t target;
        dbm::fed_t result;
        bool changed = false;
        DriftStep* next = nullptr;
    };
    KeptSteps<DriftStep> driftSteps{KEPT_STEP_BYTES};
    DriftStep driftScratch{0, 0, {}, {}, false, {}, {}};
    // The elements the backward refinement changed, a prefix of the loop.
    std::vector<Element> path;
    // The loop's zones as the forward refinement leaves them, and those it
    // changed itself (null where it did not).
    std::vector<const dbm::fed_t*> view;
    std::vector<dbm::fed_t*> owned;
    std::deque<dbm::fed_t> ownedZones;
};

#endif
