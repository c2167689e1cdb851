/*
 * Splits a state's enabled edges into steps of one process and multi-way synchronisations on
 * shared channels. prepare sizes every table once: per-channel edge lists in edgeSlots, a bit set
 * of the channels that two or more processes hold, and for each channel its member processes in
 * increasing order. emitTransitions visits processes in increasing index. It emits lone steps at
 * once and files shared-channel edges under their channel. synchronise then turns each non-empty
 * list into one transition per choice of an edge from each participant, but only when every member
 * takes part.
 */
#include "filters/CSPTransitionFilter.h"

#include "runtime/ChannelTable.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <algorithm>
#include <limits>

namespace
{
    // Reads bit channel & 31 of word channel >> 5, so channel 37 reads bit 5 of word 1. A set too
    // short to reach that word answers false.
    bool inSet(const std::vector<uint32_t>& set, uint32_t channel) noexcept
    {
        const size_t word = channel >> 5;
        return word < set.size() && ((set[word] >> (channel & 31)) & 1u) != 0;
    }
}

void CSPTransitionFilter::prepare()
{
    countProcessesAndChannels();

    std::vector<size_t> totals;
    countLabels(1, totals);
    size_t slots = 0;
    for (uint32_t c = 1; c <= channelCount; ++c) {
        slots += totals[c];
    }
    edgeSlots.assign(slots, nullptr);
    layOut(totals, edgeSlots.data(), sendStarts, sendLimits);
    sendCursors.assign(channelCount, nullptr);
    receiveStarts.clear();
    receiveCursors.clear();
    receiveLimits.clear();
    // emitTransitions clears indices 1 and 2, and synchronise ends a combination with a null at
    // index participants, which is at most processCount, so the buffer must fit both bounds.
    buffer.assign(std::max<size_t>(processCount + 1, 3), nullptr);
    receiverCounts.assign(processCount, 0);
    receivingProcesses.assign(processCount, 0);
    participantEdges.assign(processCount, nullptr);
    receiverRuns.clear();
    committedReceivers.clear();

    // A channel is shared once a second process has it in its set.
    const size_t words = (channelCount + 32) / 32;
    // Holds one bit per channel up to channelCount inclusive, so channelCount 32 needs bit 32 and
    // therefore two words.
    shared.assign(words, 0);
    std::vector<uint32_t> once(words, 0);
    for (const base::Pointer<Process>& process : system->processes) {
        const std::vector<uint32_t>& set = process->cspChannels;
        for (size_t w = 0; w < words && w < set.size(); ++w) {
            // once holds the channels seen so far; a bit already there when a later process has it
            // becomes shared. For example, if A and then B hold channel 3, B sets bit 3.
            shared[w] |= once[w] & set[w];
            once[w] |= set[w];
        }
    }

    // Gives channelCount + 1 offsets into members, so channel c spans memberStarts[c - 1] to
    // memberStarts[c]. Taking p in ascending order keeps each span increasing, which the merge in
    // synchronise relies on.
    memberStarts.assign(channelCount + 1, 0);
    members.clear();
    for (uint32_t c = 1; c <= channelCount; ++c) {
        memberStarts[c - 1] = static_cast<uint32_t>(members.size());
        for (uint32_t p = 0; p < processCount; ++p) {
            if (inSet(system->processes[p]->cspChannels, c)) {
                members.push_back(p);
            }
        }
    }
    memberStarts[channelCount] = static_cast<uint32_t>(members.size());
}

void CSPTransitionFilter::emitTransitions(SymbolicState* state, bool committed)
{
    bool collected = false;
    buffer[1] = nullptr;
    buffer[2] = nullptr;
    // Every channel's list restarts empty for this state.
    std::copy(sendStarts.begin(), sendStarts.end(), sendCursors.begin());

    // Processes go in increasing index, so each channel's list holds one process's edges together
    // and in process order.
    for (uint32_t p = 0; p < processCount; ++p) {
        Location* location = state->getLocationOf(static_cast<int32_t>(p));
        const Process::EdgeList& out = system->processes[p]->outgoing[static_cast<size_t>(location->number)];
        for (const base::Pointer<Edge>& edge : out) {
            if (!edge->evaluateGuard(state)) {
                continue;
            }
            const int32_t sync = edge->sync->evaluate(state);
            // A channel beyond the table goes to collect, which refuses it.
            if (sync <= 0 || (static_cast<uint32_t>(sync) <= channelCount && !isShared(static_cast<uint32_t>(sync)))) {
                emitStep(state, edge.get(), location, committed);
            } else {
                collect(sendCursors.data(), sendLimits.data(), static_cast<uint32_t>(sync), edge.get());
                collected = true;
            }
        }
    }
    // Only channels whose cursor advanced received edges, so only they are tried.
    if (collected) {
        for (uint32_t c = 1; c <= channelCount; ++c) {
            if (sendCursors[c - 1] != sendStarts[c - 1]) {
                synchronise(state, c, committed);
            }
        }
    }
}

void CSPTransitionFilter::synchronise(SymbolicState* state, uint32_t channel, bool committed)
{
    // The edges of one process lie together, in increasing process order.
    uint32_t participants = 0;
    for (Edge** e = sendStarts[channel - 1]; e != sendCursors[channel - 1]; ++e) {
        const uint32_t p = static_cast<uint32_t>((*e)->process->index);
        if (participants == 0 || receivingProcesses[participants - 1] != p) {
            receivingProcesses[participants] = p;
            receiverCounts[participants] = 0;
            participantEdges[participants] = e;
            ++participants;
        }
        ++receiverCounts[participants - 1];
    }

    // Every process with the channel in its set must take part. Both lists
    // are increasing, so one pass decides.
    uint32_t k = 0;
    for (uint32_t m = memberStarts[channel - 1]; m != memberStarts[channel]; ++m) {
        while (k < participants && receivingProcesses[k] < members[m]) {
            ++k;
        }
        if (k == participants || receivingProcesses[k] != members[m]) {
            return;
        }
    }

    // In a committed state a synchronisation is kept only if at least one participant is in a
    // committed location.
    if (committed) {
        bool leavesCommitted = false;
        for (uint32_t i = 0; i < participants && !leavesCommitted; ++i) {
            leavesCommitted = state->getLocationOf(static_cast<int32_t>(receivingProcesses[i]))->committed;
        }
        if (!leavesCommitted) {
            return;
        }
    }

    uint64_t combinations = 1;
    for (uint32_t i = 0; i < participants; ++i) {
        combinations *= receiverCounts[i];
        if (combinations > std::numeric_limits<uint32_t>::max()) {
            overflow(state, static_cast<int32_t>(channel));
        }
    }

    // Mixed radix over the participants, the lowest varying fastest.
    buffer[participants] = nullptr;
    // Example: two participants with 2 and 3 edges give 6 combinations; n = 4 picks edge 4 % 2 = 0
    // of the first and edge 2 % 3 = 2 of the second.
    for (uint64_t n = 0; n < combinations; ++n) {
        uint64_t x = n;
        for (uint32_t i = 0; i < participants; ++i) {
            buffer[i] = participantEdges[i][x % receiverCounts[i]];
            x /= receiverCounts[i];
        }
        emit(state);
    }
}
