/*
 * Runs a symbolic reachability search; for sup and inf queries it tracks extreme values instead of
 * stopping at the first goal. The constructor creates each stage by name from the configuration.
 * prepare links a head from the observer or progress stage to the transition. It also links a
 * chain from the transition through the optional stages, the entry stages, the passed-waiting list
 * and the result stage, skipping absent stages. tryPut replays stored states, feeds the initial
 * state in at the entry, then pulls waiting states through the head until stopped. With trace
 * checking on, a spurious stop refines the list and resumes.
 */
#include "checker/ReachabilityFilter.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/AbstractJob.h"
#include "filters/FilterConfiguration.h"
#include "filters/Path.h"
#include "filters/StateCondition.h"
#include "filters/TraceStore.h"
#include "runtime/ClockExpression.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/SystemClockAccessor.h"
#include "storage/PassedWaitingList.h"

#include <cstdlib>
#include <iostream>
#include <list>
#include <memory>

namespace
{
    /** The observer of the head stage when no sorting stage watches it: lets everything through. */
    pipeline::ObservableFilter<SymbolicState>::Observer passEverything;

    bool dumpRequested()
    {
        // Only the variable's presence matters, not its value.
        return std::getenv("KORVAL_DUMP_STATE") != nullptr;
    }
}

// ---- sup and inf ------------------------------------------------------------------

void ReachabilitySup::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::SUP_FEEDBACK) {
        // entries must hold one entry per job expression after the first, since recordAndPass
        // indexes it with i - 1.
        entries = static_cast<SupFeedbackEntry*>(value);
    } else if (key == &base::keys::JOB) {
        job = static_cast<AbstractJob*>(value);
    }
}

void ReachabilitySup::prepare()
{
    // Cleared first, so preparing again does not append to an earlier job's expressions.
    expressions.clear();
    infimumOrder.clear();
    if (job != nullptr) {
        for (unsigned i = 0; i < job->getExpressionCount(); ++i) {
            expressions.push_back(job->getExpression(i));
            // Clock values of sup and inf queries are compiled to these alone.
            const bool clockBound = i > 0 && dynamic_cast<const ClockSupExpr*>(expressions.back().get()) != nullptr;
            // The flip is 1 only for clock sup expressions past index 0; index 0 is the predicate
            // and is never compared.
            infimumOrder.push_back(clockBound ? 1 : 0);
        }
    }
}

bool ReachabilitySup::recordAndPass(Successor* successor, bool supremum)
{
    SymbolicState* state = successor->state;
    // Expression 0 gates the state: if it does not hold, the successor goes no further.
    if (!expressions.empty() && !holdsOrRecycle(*expressions[0], state)) {
        return false;
    }
    bool atLimit = true;
    try {
        for (size_t i = 1; i < expressions.size(); ++i) {
            SupFeedbackEntry& entry = entries[i - 1];
            const int32_t v = expressions[i]->evaluate(state);
            // sup raises entry.low toward the largest value seen, inf lowers entry.high; an equal
            // value also counts as an update.
            int32_t& extreme = supremum ? entry.low : entry.high;
            const int32_t flip = infimumOrder[i];
            // For inf, xor with the flip toggles the lowest bit of both sides: with flip 1, 5 ^ 1
            // = 4 and 4 ^ 1 = 5, so 5 counts as no greater than 4, while pairs differing in higher
            // bits compare as usual.
            if (supremum ? v >= extreme : (v ^ flip) <= (extreme ^ flip)) {
                extreme = v;
                entry.updated = true;
            }
            // The successor can only pass once every entry's low meets its high; with no
            // expressions beyond the predicate, atLimit stays true.
            atLimit = atLimit && entry.low == entry.high;
        }
    } catch (...) {
        // The state is recycled before the exception leaves, so a failing evaluation does not leak
        // it.
        state->recycle();
        throw;
    }
    if (!atLimit) {
        // The search goes on: some value may still grow (shrink).
        state->recycle();
        return false;
    }
    // Only at the limit does the successor reach the sink.
    return sink->tryPut(successor);
}

bool ReachabilitySup::tryPut(Successor* successor)
{
    return recordAndPass(successor, true);
}

bool ReachabilityInf::tryPut(Successor* successor)
{
    return recordAndPass(successor, false);
}

// ---- the checker --------------------------------------------------------------------

pipeline::Connectable* ReachabilityFilter::newInstance(const FilterConfiguration* configuration)
{
    return new ReachabilityFilter(configuration);
}

template <class T>
T* ReachabilityFilter::member(const char* name)
{
    T* stage = nullptr;
    // createObject fills stage from the configured name; prepare treats each null stage as absent.
    configuration->createObject(stage, name);
    members.add(stage);
    return stage;
}

ReachabilityFilter::ReachabilityFilter(const FilterConfiguration* configuration) : configuration(configuration)
{
    canonize = member<Stage>("canonize-filter");
    extrapolation = member<Stage>("extrapolation-filter");
    expansion = member<pipeline::Filter<SymbolicState, Successor>>("expansion-filter");
    delay = member<Stage>("delay-filter");
    query = member<Stage>("query-filter");
    successor = member<Stage>("successor-filter");
    transition = member<pipeline::Filter<SymbolicState, Successor>>("transition-filter");
    progress = member<pipeline::Filter<SymbolicState, SymbolicState>>("progress-filter");
    traceStoreStage = member<Stage>("tracestore-filter");
    sorting = member<Stage>("sorting-filter");
    copy = member<Stage>("copy-filter");
    symmetry = member<Stage>("symmetry-filter");
    list = member<PassedWaitingList>("passed-waiting-list");
    distance = member<Stage>("distance-filter");
    supStage = new ReachabilitySup();
    members.add(supStage);
    infStage = new ReachabilityInf();
    members.add(infStage);
    // A sorting stage that is also an observer watches the head; otherwise passEverything does.
    auto* sortingObserver = dynamic_cast<pipeline::ObservableFilter<SymbolicState>::Observer*>(sorting);
    observer = new pipeline::ObservableFilter<SymbolicState>(sortingObserver != nullptr ? sortingObserver
                                                                                         : &passEverything);
    members.add(observer);
}

ReachabilityFilter::~ReachabilityFilter() = default;

void ReachabilityFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::STOP) {
        // STOP only sets the flag here; like every key it then goes on to the members.
        stopped = true;
    } else if (key == &base::keys::EXPRESSION) {
        predicate = static_cast<Expression*>(value);
    } else if (key == &base::keys::REACHEDSTATE) {
        reachedState = static_cast<SymbolicState*>(value);
        // With KORVAL_DUMP_STATE set, the reached state and its zone are written to standard
        // error.
        if (reachedState != nullptr && dumpRequested()) {
            std::cerr << "Reached:" << std::endl;
            reachedState->DiscreteState::print(std::cerr);
            SystemClockAccessor clocks(*reachedState->getSystem(), *reachedState);
            std::cerr << reachedState->zone.toString(clocks, true) << std::endl;
        }
    } else if (key == &base::keys::MINCOST) {
        if (dumpRequested()) {
            std::cerr << "cost=" << *static_cast<int32_t*>(value) << std::endl;
        }
    } else if (key == &base::keys::SILENT) {
        silent = *static_cast<bool*>(value);
    } else if (key == &base::keys::SYSTEM) {
        system = static_cast<System*>(value);
    } else if (key == &base::keys::CHECKTRACE) {
        // Set anew for every run: a flag left from an earlier check would
        // replay a stale reached state.
        checkTraceFlag = value != nullptr;
    } else if (key == &base::keys::TRACESTORE) {
        traceStore = static_cast<TraceStore*>(value);
        hasTraceStore = traceStore != nullptr;
    } else if (key == &base::keys::TARGET_ORDER) {
        // Any TARGET_ORDER value turns target ordering on.
        targetOrder = true;
    } else if (key == &base::keys::JOB) {
        job = static_cast<AbstractJob*>(value);
        // Without a job the type is -1, so neither sup nor inf is set.
        const int32_t type = job != nullptr ? job->getType() : -1;
        sup = type == PT_SUP;
        inf = type == PT_INF;
    }
    // Every key reaches all members after the checker's own handling.
    members.setProperty(key, value);
}

void ReachabilityFilter::prepare()
{
    // The head: observer, progress or transition stage.
    const bool withProgress = !silent && progress != nullptr;
    // The progress stage is skipped when silent or absent.
    pipeline::Sink<SymbolicState>* afterObserver = withProgress ? static_cast<pipeline::Sink<SymbolicState>*>(progress)
                                                                : transition;
    if (sorting != nullptr) {
        head = observer;
        observer->setSink(afterObserver);
    } else {
        head = afterObserver;
    }
    if (withProgress) {
        progress->setSink(transition);
    }

    // The result stage, then the chain backwards from the list.
    Stage* result = sup ? supStage : inf ? static_cast<Stage*>(infStage) : query;
    pipeline::Sink<Successor>* next = sink;
    if (result != nullptr) {
        result->setSink(sink);
        next = result;
        if (expansion != nullptr) {
            // Expansion feeds stored states straight to the result stage, bypassing the list.
            expansion->setSink(result);
        }
    }
    if (list != nullptr) {
        list->setSink(next);
        next = list;
    }
    // Each stage points at the one set before it, so the forward order is delay, canonize,
    // symmetry, extrapolation, then the list.
    for (Stage* stage : {extrapolation, symmetry, canonize, delay}) {
        if (stage != nullptr) {
            stage->setSink(next);
            next = stage;
        }
    }
    // entry is where the initial state goes in: the first present stage of that chain, else the
    // list, the result stage or the sink.
    entry = next;
    // The trace-store stage is used only with a trace store, distance only with target ordering;
    // forward order is copy, successor, distance, sorting, trace store.
    Stage* optional[] = {hasTraceStore ? traceStoreStage : nullptr, sorting, targetOrder ? distance : nullptr,
                         successor, copy};
    for (Stage* stage : optional) {
        if (stage != nullptr) {
            stage->setSink(next);
            next = stage;
        }
    }
    if (transition != nullptr) {
        transition->setSink(next);
    }
    // Members are prepared only after all links are set.
    members.prepare();
}

bool ReachabilityFilter::tryPut(Successor* initial)
{
    // Each check starts unstopped, with no refinements counted.
    stopped = false;
    refinements = 0;
    unconfirmed = false;
    if (list != nullptr) {
        // States already in the list are offered to the expansion stage first; if the check is
        // stopped during this pass and not resumed, the initial state is never searched.
        std::unique_ptr<pipeline::Source<SymbolicStateReference*>> stored(list->enumerate());
        if (stored) {
            SymbolicStateReference* reference;
            while (stored->tryGet(reference)) {
                SymbolicState* state = system->allocateState();
                reference->getState(state);
                reference->release(false);
                if (expansion != nullptr) {
                    expansion->tryPut(state);
                } else {
                    state->recycle();
                }
                if (stopped) {
                    if (checkTraceFlag) {
                        // A spurious trace clears stopped, so the enumeration goes on.
                        checkTrace();
                    }
                    if (stopped) {
                        break;
                    }
                }
            }
            if (stopped) {
                // The initial state is recycled because it never enters the search.
                initial->state->recycle();
                return true;
            }
        }
    }

    // store is set to 1 on the initial state before it enters at entry; searchOn releases each
    // reference according to whether store is 0.
    initial->state->store = 1;
    entry->tryPut(initial);
    searchOn();
    // Always returns true; results are reported through the stages and flags.
    return true;
}

void ReachabilityFilter::searchOn()
{
    SymbolicStateReference* reference;
    // Ends when stopped, when there is no list, or when the list has no waiting state.
    while (!stopped && list != nullptr && list->tryGet(reference)) {
        SymbolicState* state = system->allocateState();
        reference->getState(state);
        reference->release(state->store == 0);
        head->tryPut(state);
        if (stopped && checkTraceFlag) {
            // checkTrace may clear stopped after a spurious trace, letting the loop go on from the
            // refined list.
            checkTrace();
        }
    }
}

void ReachabilityFilter::nameEntries(PathList& nodes, int32_t length) const
{
    // The entries on the reached state's trace, by depth: entries[d] is the
    // state after the first d steps.
    std::vector<int32_t> entries(static_cast<size_t>(length) + 1);
    int32_t index = reachedState->traceIndex;
    // Walks the trace back from the reached state: with length 2, reached index 9 and parents 9 to
    // 4 to 1, entries becomes [1, 4, 9].
    for (int32_t depth = length; depth >= 0; --depth) {
        entries[static_cast<size_t>(depth)] = index;
        index = depth > 0 ? traceStore->parent(index) : index;
    }
    for (const base::Pointer<Path>& node : nodes) {
        size_t depth = 0;
        // A node's depth is the number of its ancestors in the replayed path.
        for (const Path* parent = node->getParent(); parent != nullptr; parent = parent->getParent()) {
            ++depth;
        }
        if (depth >= entries.size()) {
            throw Bug("A replayed state lies deeper than its trace");
        }
        // Each failing node takes the trace index of the stored state at its depth.
        node->getState()->traceIndex = entries[depth];
    }
}

bool ReachabilityFilter::checkTrace()
{
    // Without a reached state or a trace store nothing is replayed, and the stop stands.
    if (reachedState == nullptr || traceStore == nullptr) {
        return false;
    }
    SymbolicState* start = system->getInitialState(nullptr);
    PathList failing;
    PathList relaxed;
    base::Pointer<Path> found;
    try {
        base::Pointer<Trace> trace = traceStore->createTrace(reachedState->traceIndex);
        // When no goal is reached, failing and relaxed hold the nodes that the refinement below
        // puts back or removes.
        found = buildSymbolicTrace(configuration, start, trace, predicate, &failing, &relaxed);
        if (!found) {
            nameEntries(failing, trace->length());
        }
    } catch (...) {
        // The start state is recycled before any exception leaves.
        start->recycle();
        throw;
    }
    // Only a replay that reaches the goal is a run: a trace that leads
    // nowhere, or to no goal, proves nothing, whether or not it left a
    // frontier to put back.
    const bool spurious = !found;
    // Once refinements equals refinementBound, stopped stays set and the check ends with
    // unconfirmed set, returning false.
    if (spurious && refinements == refinementBound) {
        // Refining on might never end: the search stops at this goal, which
        // the hull reaches and no confirmed trace does.
        unconfirmed = true;
        reachedState = nullptr;
        start->recycle();
        return false;
    }
    if (spurious) {
        ++refinements;
        // Spurious: the hull of the reached state held valuations no real
        // run reaches, or its trace is no run. Drop it, search on from
        // where the replay failed.
        // The dropped hulls may hold real states too: from here on a goal
        // the search misses is not proved unreachable.
        refined = true;
        // The reached state is removed, failing nodes are put back and relaxed ones removed, then
        // stopped is cleared so the search resumes.
        list->removeState(reachedState);
        for (const base::Pointer<Path>& path : failing) {
            list->putBack(path->getState());
        }
        for (const base::Pointer<Path>& path : relaxed) {
            list->removeState(path->getState());
        }
        stopped = false;
        sink->tryPut(nullptr);
    }
    // A confirmed trace leaves stopped set and returns false.
    reachedState = nullptr;
    start->recycle();
    return spurious;
}
