#ifndef KORVAL_FILTERS_CSPTRANSITIONFILTER_H
#define KORVAL_FILTERS_CSPTRANSITIONFILTER_H

#include "filters/TransitionFilter.h"

#include <cstdint>
#include <vector>

/**
 * The transition filter of models with multi-way synchronisation: a
 * channel that two or more processes have in their multi-way sets is taken
 * by every process that has an enabled edge on it, one edge each, and only
 * when every process with the channel in its set has one. Any other edge,
 * receiving labels included, is a step of its process alone.
 *
 * A synchronisation lists its edges in increasing process index; of the
 * combinations the lowest participant varies fastest. As in the base, all
 * tables are sized by prepare and tryPut allocates nothing.
 */
class CSPTransitionFilter : public TransitionFilter
{
public:
    static CSPTransitionFilter* newInstance() { return new CSPTransitionFilter(); }

    /** One list per channel, the shared channels and who must take part in each. */
    void prepare() override;

protected:
    void emitTransitions(SymbolicState* state, bool committed) override;

private:
    bool isShared(uint32_t channel) const noexcept
    {
        return (shared[channel >> 5] >> (channel & 31)) & 1u;
    }
    void synchronise(SymbolicState* state, uint32_t channel, bool committed);

    // Bit c: at least two processes have channel c in their multi-way sets.
    std::vector<uint32_t> shared;
    // The processes that have channel c in their sets, increasing: entries
    // memberStarts[c - 1] up to memberStarts[c] of members.
    std::vector<uint32_t> memberStarts;
    std::vector<uint32_t> members;
    // Scratch of one channel: each participant's first edge in the list;
    // its process and edge count are receivingProcesses and receiverCounts
    // at the same position.
    std::vector<Edge**> participantEdges;
};

#endif
