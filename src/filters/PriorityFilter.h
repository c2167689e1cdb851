#ifndef KORVAL_FILTERS_PRIORITYFILTER_H
#define KORVAL_FILTERS_PRIORITYFILTER_H

#include "pipeline/Filter.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

class Expression;
class SymbolicState;
class System;

/**
 * Takes the copy stage's place on models with channel or process
 * priorities: collects the transitions of one source state, drops those a
 * transition of strictly higher priority dominates and, with clocks,
 * restricts a dominated transition to the valuations where no dominating
 * one is enabled, carrying that restriction as its extra condition. Every
 * emitted transition gets a state of its own; the flush marker follows.
 */
class PriorityFilter : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    static PriorityFilter* newInstance() { return new PriorityFilter(); }

    /** "verifier:SYSTEM" (System*): whether the priority order is total. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Forgets transitions left pending by a stream an exception cut short. */
    void prepare() override;
    /** Always true. */
    bool tryPut(Successor* successor) override;

    /** Whether transition a has strictly higher priority than b in state s. */
    static bool dominates(ConstEdgeArray a, ConstEdgeArray b, SymbolicState* s);
    /** Where transition t is not enabled: the disjunction of its negated guards (the sender's alone for a broadcast). */
    static base::Pointer<Expression> notEnabled(ConstEdgeArray t, SymbolicState* s);

private:
    /**
     * A transition's priority over another depends only on the channel
     * index and process level of each, so the pairwise path resolves
     * classes of transitions: every transition of a class is dominated by
     * the same transitions and, with clocks, shares one condition.
     */
    struct PriorityClass
    {
        uint32_t channel = 0;
        uint32_t level = 0;
        uint32_t remaining = 0;  // transitions of the class not yet passed in arrival order
        bool dominated = false;  // a transition of another class has priority over its transitions
        bool decided = false;    // the condition has been evaluated on a copy of the source
        std::vector<uint32_t> dominates;                 // the classes it has priority over
        std::vector<base::Pointer<Expression>> blockers; // not-enabled conditions of its dominators, in arrival order
        base::Pointer<Expression> condition;
        SymbolicState* restricted = nullptr; // the source cut by the condition, while transitions of the class remain
    };

    void classify(SymbolicState* source, bool clocks);
    void releaseClasses();
    void resolvePairwise(SymbolicState* source, bool clocks);
    void emitUndominated(SymbolicState* source);
    void emitRestricted(SymbolicState* source);
    void resolveTotal(SymbolicState* source, bool clocks);
    void emit(SymbolicState* state, ConstEdgeArray transition, const base::Pointer<Expression>& extra);

    std::deque<ConstEdgeArray> pending; // interned
    bool pairwise = false;
    // Sort keys of the total order, reused between source states.
    struct Keyed
    {
        uint32_t channelLevel;
        uint32_t processLevel;
        ConstEdgeArray transition;
    };
    std::vector<Keyed> sorted;
    std::vector<base::Pointer<Expression>> groupBlockers; // not-enabled conditions of the current group
    std::vector<uint32_t> channelLevels; // per matrix index, from the system
    uint32_t channelIndices = 0;         // the side of the system's priority matrix
    // The pairwise path's classes; only the first classCount are in use, the
    // rest keep their capacity for later states.
    std::vector<PriorityClass> classes;
    uint32_t classCount = 0;
    std::vector<uint32_t> classOf; // per pending transition
    std::unordered_map<uint64_t, uint32_t> classIndex; // (channel, level) to class
};

#endif
