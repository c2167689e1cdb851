#ifndef KORVAL_FILTERS_PRIORITYFILTER_H
#define KORVAL_FILTERS_PRIORITYFILTER_H

#include "pipeline/Filter.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <deque>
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
    void resolvePairwise(SymbolicState* source, bool clocks);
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
    std::vector<uint32_t> channelLevels; // per matrix index, from the system
    uint32_t channelIndices = 0;
};

#endif
