#ifndef KORVAL_FILTERS_TRANSITIONFILTER_H
#define KORVAL_FILTERS_TRANSITIONFILTER_H

#include "base/Object.h"
#include "pipeline/Filter.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <vector>

class Edge;
class Location;
class SymbolicState;
class System;

/**
 * The head of every symbolic successor computation: turns one state into
 * one Successor per transition its discrete part enables (local steps,
 * handshakes, broadcasts), decided on data guards only, and then the end
 * marker (an empty edge array) that hands the state on.
 *
 * Every emission carries the source state itself and the filter's own edge
 * buffer, valid only during the next stage's tryPut. All lists are sized by
 * prepare, so tryPut never allocates.
 */
class TransitionFilter : public pipeline::AbstractFilter<SymbolicState, Successor>
{
public:
    static TransitionFilter* newInstance() { return new TransitionFilter(); }

    TransitionFilter() = default;
    TransitionFilter(const TransitionFilter&) = delete;
    TransitionFilter& operator=(const TransitionFilter&) = delete;
    ~TransitionFilter() override;

    /** Builds the per-channel lists; needs the system, may run again. */
    void prepare() override;
    /** "verifier:SYSTEM" (System*): the system whose states come in. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** The successors and the end marker; the answer to the end marker. */
    bool tryPut(SymbolicState* state) override;

    /** Whether an edge with this evaluated synchronisation may take part; every one may here. */
    virtual bool isSyncEnabled(int32_t sync);

protected:
    /**
     * Emits every transition of the state but the end marker; committed
     * tells whether some process is in a committed location. tryPut
     * returns the state to its pool when this throws.
     */
    virtual void emitTransitions(SymbolicState* state, bool committed);
    /** Passes the buffer's transition over the state on; the answer is ignored. */
    void emit(SymbolicState* state);
    /** Emits the edge as a step of its process alone, unless another process is committed and its is not. */
    void emitStep(SymbolicState* state, Edge* edge, const Location* location, bool committed);
    /** Takes the process and channel counts of the system, which must be set. */
    void countProcessesAndChannels();
    /** Appends to a channel's list, refusing an edge whose channel set did not announce it. */
    void collect(Edge** cursors[], Edge** const limits[], uint32_t channel, Edge* edge);
    /**
     * Per channel c (entry c): the sum over the processes of the most edges
     * of one of their locations whose channel sets hold sign * c, which is
     * room for everything one state can collect.
     */
    void countLabels(int32_t sign, std::vector<size_t>& totals) const;
    /** Lays one list per channel out from next on, in channel order; returns the end. */
    Edge** layOut(const std::vector<size_t>& totals, Edge** next, std::vector<Edge**>& starts,
                  std::vector<Edge**>& limits) const;
    /** The combinations of one synchronisation do not fit in 32 bits. */
    [[noreturn]] static void overflow(SymbolicState* state, int32_t channel);

    base::Pointer<System> system;
    uint32_t processCount = 0;
    uint32_t channelCount = 0;
    std::vector<Edge*> edgeSlots;
    // Entry c - 1 for channel c; the limit of a list is where the next begins.
    std::vector<Edge**> receiveStarts;
    std::vector<Edge**> receiveCursors;
    std::vector<Edge**> receiveLimits;
    std::vector<Edge**> sendStarts;
    std::vector<Edge**> sendCursors;
    std::vector<Edge**> sendLimits;
    std::vector<Edge*> buffer;
    // Scratch of one channel. Collection goes process by process, so the
    // receiving edges of one process lie together in a list: run k starts
    // at receiverRuns[k], holds receiverCounts[k] edges of process
    // receivingProcesses[k], and the runs come in increasing process index.
    std::vector<uint32_t> receiverCounts;
    std::vector<uint32_t> receivingProcesses;
    std::vector<Edge**> receiverRuns;
    // The receiving edges of one channel whose process is committed, in list order.
    std::vector<Edge*> committedReceivers;

private:
    void synchronise(SymbolicState* state, bool committed);
    /** Emits [sender, r] for each r in [first, last). */
    void pairWith(SymbolicState* state, Edge* sender, Edge* const* first, Edge* const* last);
    void broadcast(SymbolicState* state, int32_t channel, bool committed);
    /** Splits a channel's receive list into its runs; returns their number. */
    uint32_t findRuns(Edge** first, Edge** last);
};

#endif
