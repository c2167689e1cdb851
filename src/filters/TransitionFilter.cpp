#include "filters/TransitionFilter.h"

#include "base/Exceptions.h"
#include "runtime/ChannelTable.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <algorithm>
#include <limits>
#include <sstream>

TransitionFilter::~TransitionFilter() = default;

void TransitionFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::SYSTEM) {
        system = static_cast<System*>(value);
    }
}

bool TransitionFilter::isSyncEnabled(int32_t)
{
    return true;
}

uint32_t TransitionFilter::countLabels(int32_t sign, std::vector<size_t>& totals) const
{
    totals.assign(channelCount + 1, 0);
    uint32_t most = 0;
    std::vector<uint32_t> inLocation(channelCount + 1);
    std::vector<uint32_t> inProcess(channelCount + 1);
    for (const base::Pointer<Process>& process : system->processes) {
        std::fill(inProcess.begin(), inProcess.end(), 0);
        for (const Process::EdgeList& out : process->outgoing) {
            std::fill(inLocation.begin(), inLocation.end(), 0);
            for (const base::Pointer<Edge>& edge : out) {
                for (int32_t label : edge->channels) {
                    const int64_t c = static_cast<int64_t>(label) * sign;
                    if (label == 0 || c > channelCount || -c > channelCount) {
                        throw Bug("An edge names a channel outside the channel table");
                    }
                    if (c > 0) {
                        ++inLocation[static_cast<size_t>(c)];
                    }
                }
            }
            for (uint32_t c = 1; c <= channelCount; ++c) {
                inProcess[c] = std::max(inProcess[c], inLocation[c]);
                most = std::max(most, inProcess[c]);
            }
        }
        for (uint32_t c = 1; c <= channelCount; ++c) {
            totals[c] += inProcess[c];
        }
    }
    return most;
}

Edge** TransitionFilter::layOut(const std::vector<size_t>& totals, Edge** next, std::vector<Edge**>& starts,
                                std::vector<Edge**>& limits) const
{
    starts.assign(channelCount, nullptr);
    limits.assign(channelCount, nullptr);
    for (uint32_t c = 1; c <= channelCount; ++c) {
        starts[c - 1] = next;
        next += totals[c];
        limits[c - 1] = next;
    }
    return next;
}

void TransitionFilter::countProcessesAndChannels()
{
    if (!system) {
        throw Bug("The transition filter is prepared without a system");
    }
    processCount = static_cast<uint32_t>(system->processes.size());
    channelCount = static_cast<uint32_t>(getChannelCount());
}

void TransitionFilter::prepare()
{
    countProcessesAndChannels();

    // The send lists of all channels, then their receive lists, in one array.
    std::vector<size_t> totalSends;
    std::vector<size_t> totalReceives;
    countLabels(1, totalSends);
    maxReceivers = countLabels(-1, totalReceives);
    size_t slots = 0;
    for (uint32_t c = 1; c <= channelCount; ++c) {
        slots += totalSends[c] + totalReceives[c];
    }
    edgeSlots.assign(slots, nullptr);
    layOut(totalReceives, layOut(totalSends, edgeSlots.data(), sendStarts, sendLimits), receiveStarts, receiveLimits);
    sendCursors.assign(channelCount, nullptr);
    receiveCursors.assign(channelCount, nullptr);
    buffer.assign(std::max<size_t>(processCount + 1, 3), nullptr);
    receiverCounts.assign(processCount, 0);
    receivingProcesses.assign(processCount, 0);
    receiverTable.assign(static_cast<size_t>(processCount) * maxReceivers, nullptr);
}

bool TransitionFilter::tryPut(SymbolicState* state)
{
    // Until the end marker is out the state is still ours: give it back
    // to the pool when anything fails before.
    bool handedOver = false;
    try {
        emitTransitions(state, state->hasCommittedLocation(-1));
        buffer[0] = nullptr;
        Successor end(state, ConstEdgeArray(buffer.data()));
        handedOver = true;
        return sink->tryPut(&end);
    } catch (...) {
        if (!handedOver) {
            state->recycle();
        }
        throw;
    }
}

void TransitionFilter::emitTransitions(SymbolicState* state, bool committed)
{
    bool sent = false;
    buffer[1] = nullptr;
    buffer[2] = nullptr;
    std::copy(sendStarts.begin(), sendStarts.end(), sendCursors.begin());
    std::copy(receiveStarts.begin(), receiveStarts.end(), receiveCursors.begin());

    for (uint32_t p = 0; p < processCount; ++p) {
        Location* location = state->getLocationOf(static_cast<int32_t>(p));
        const Process::EdgeList& out = system->processes[p]->outgoing[static_cast<size_t>(location->number)];
        for (const base::Pointer<Edge>& edge : out) {
            if (!edge->evaluateGuard(state)) {
                continue;
            }
            const int32_t sync = edge->sync->evaluate(state);
            if (!isSyncEnabled(sync)) {
                continue;
            }
            if (sync < 0) {
                collect(receiveCursors.data(), receiveLimits.data(), static_cast<uint32_t>(-static_cast<int64_t>(sync)),
                        edge.get());
            } else if (sync == 0) {
                emitStep(state, edge.get(), location, committed);
            } else {
                collect(sendCursors.data(), sendLimits.data(), static_cast<uint32_t>(sync), edge.get());
                sent = true;
            }
        }
    }
    if (sent) {
        synchronise(state, committed);
    }
}

void TransitionFilter::overflow(SymbolicState* state, int32_t channel)
{
    std::ostringstream text;
    state->print(text);
    throw SuccessorException(text.str(), getChannel(channel).name, "%s", "$Combinatorial_explosion_caused_overflow");
}

void TransitionFilter::collect(Edge** cursors[], Edge** const limits[], uint32_t channel, Edge* edge)
{
    if (channel == 0 || channel > channelCount || cursors[channel - 1] == limits[channel - 1]) {
        throw Bug("An edge synchronises on a channel its channel set does not name");
    }
    *cursors[channel - 1]++ = edge;
}

void TransitionFilter::emitStep(SymbolicState* state, Edge* edge, const Location* location, bool committed)
{
    if (committed && !location->committed) {
        return;
    }
    buffer[0] = edge;
    buffer[1] = nullptr;
    emit(state);
}

void TransitionFilter::emit(SymbolicState* state)
{
    Successor successor(state, ConstEdgeArray(buffer.data()));
    sink->tryPut(&successor);
}

void TransitionFilter::synchronise(SymbolicState* state, bool committed)
{
    for (uint32_t c = 1; c <= channelCount; ++c) {
        Edge** const sendEnd = sendCursors[c - 1];
        if (sendEnd == sendStarts[c - 1]) {
            continue;
        }
        if (getChannel(static_cast<int32_t>(c)).broadcast) {
            broadcast(state, static_cast<int32_t>(c), committed);
            continue;
        }
        Edge** const receiveEnd = receiveCursors[c - 1];
        for (Edge** s = sendStarts[c - 1]; s != sendEnd; ++s) {
            for (Edge** r = receiveStarts[c - 1]; r != receiveEnd; ++r) {
                const int32_t sender = (*s)->process->index;
                const int32_t receiver = (*r)->process->index;
                if (sender == receiver) {
                    continue;
                }
                if (committed && !state->getLocationOf(sender)->committed &&
                    !state->getLocationOf(receiver)->committed) {
                    continue;
                }
                buffer[0] = *s;
                buffer[1] = *r;
                buffer[2] = nullptr;
                emit(state);
            }
        }
    }
}

void TransitionFilter::broadcast(SymbolicState* state, int32_t channel, bool committed)
{
    Edge** const sendEnd = sendCursors[static_cast<size_t>(channel - 1)];
    Edge** const receiveBegin = receiveStarts[static_cast<size_t>(channel - 1)];
    Edge** const receiveEnd = receiveCursors[static_cast<size_t>(channel - 1)];
    for (Edge** s = sendStarts[static_cast<size_t>(channel - 1)]; s != sendEnd; ++s) {
        const uint32_t sender = static_cast<uint32_t>((*s)->process->index);

        // Group the receivers by process, in collection order within one.
        std::fill(receiverCounts.begin(), receiverCounts.end(), 0);
        for (Edge** r = receiveBegin; r != receiveEnd; ++r) {
            const uint32_t p = static_cast<uint32_t>((*r)->process->index);
            if (p != sender) {
                receiverTable[static_cast<size_t>(p) * maxReceivers + receiverCounts[p]++] = *r;
            }
        }
        uint32_t receivers = 0;
        bool leavesCommitted = state->getLocationOf(static_cast<int32_t>(sender))->committed;
        for (uint32_t p = 0; p < processCount; ++p) {
            if (receiverCounts[p] != 0) {
                receivingProcesses[receivers++] = p;
                leavesCommitted = leavesCommitted || state->getLocationOf(static_cast<int32_t>(p))->committed;
            }
        }
        if (committed && !leavesCommitted) {
            continue;
        }
        uint64_t combinations = 1;
        for (uint32_t i = 0; i < receivers; ++i) {
            combinations *= receiverCounts[receivingProcesses[i]];
            if (combinations > std::numeric_limits<uint32_t>::max()) {
                overflow(state, channel);
            }
        }

        // Mixed radix over the receiving processes, the lowest varying fastest.
        buffer[0] = *s;
        buffer[receivers + 1] = nullptr;
        for (uint64_t k = 0; k < combinations; ++k) {
            uint64_t x = k;
            for (uint32_t i = 0; i < receivers; ++i) {
                const uint32_t p = receivingProcesses[i];
                buffer[i + 1] = receiverTable[static_cast<size_t>(p) * maxReceivers + x % receiverCounts[p]];
                x /= receiverCounts[p];
            }
            emit(state);
        }
    }
}
