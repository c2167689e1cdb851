/*
 * Turns a symbolic state into one Successor per enabled discrete transition, pushed to the next
 * stage, and then an empty edge array that ends the state. prepare must run after the system
 * property is set and before any tryPut. It lays out one slot array holding every channel's send
 * list followed by every channel's receive list, and sizes the scratch vectors for runs and
 * committed receivers. Per state, emitTransitions walks the processes in index order: it emits
 * local steps at once and collects sending and receiving edges into the lists. synchronise then
 * pairs handshakes and passes broadcast channels to broadcast, and every emission reuses buffer as
 * a null-terminated edge array.
 */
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

// Example with sign 1 and channel 2: a process whose locations have three and one edges sending on
// 2 adds 3, and a process with two such edges adds 2, so totals[2] is 5. Taking the maximum per
// location is enough because a state puts each process in one location. Entry 0 stays 0.
void TransitionFilter::countLabels(int32_t sign, std::vector<size_t>& totals) const
{
    totals.assign(channelCount + 1, 0);
    std::vector<uint32_t> inLocation(channelCount + 1);
    std::vector<uint32_t> inProcess(channelCount + 1);
    for (const base::Pointer<Process>& process : system->processes) {
        std::fill(inProcess.begin(), inProcess.end(), 0);
        for (const Process::EdgeList& out : process->outgoing) {
            std::fill(inLocation.begin(), inLocation.end(), 0);
            for (const base::Pointer<Edge>& edge : out) {
                for (int32_t label : edge->channels) {
                    // The product is taken in 64 bits so that negating INT32_MIN under sign -1
                    // cannot overflow; the bounds check on c and -c then refuses labels of either
                    // sign past the table.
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
            }
        }
        for (uint32_t c = 1; c <= channelCount; ++c) {
            totals[c] += inProcess[c];
        }
    }
}

// totals is indexed by channel, while starts and limits are indexed by channel minus one. With
// totals 2 and 3 for channels 1 and 2 and next at slot 0, channel 1 gets slots [0, 2), channel 2
// gets [2, 5), and slot 5 is returned.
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
    countLabels(-1, totalReceives);
    size_t slots = 0;
    for (uint32_t c = 1; c <= channelCount; ++c) {
        slots += totalSends[c] + totalReceives[c];
    }
    // The pointers are taken only after edgeSlots is assigned, since assigning may move its
    // storage; a second prepare therefore lays everything out afresh.
    edgeSlots.assign(slots, nullptr);
    layOut(totalReceives, layOut(totalSends, edgeSlots.data(), sendStarts, sendLimits), receiveStarts, receiveLimits);
    sendCursors.assign(channelCount, nullptr);
    receiveCursors.assign(channelCount, nullptr);
    // A broadcast fills the sender, at most one receiver for each other process and a null, which
    // is processCount + 1 entries; a handshake needs three.
    buffer.assign(std::max<size_t>(processCount + 1, 3), nullptr);
    // A channel's receivers split into at most one run per process.
    receiverCounts.assign(processCount, 0);
    receivingProcesses.assign(processCount, 0);
    receiverRuns.assign(processCount, nullptr);
    // No state collects more receivers on one channel than that channel's total, so the largest
    // total bounds the committed subset. Entry 0, always 0, keeps max_element valid when there are
    // no channels.
    committedReceivers.assign(*std::max_element(totalReceives.begin(), totalReceives.end()), nullptr);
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
        // This is set before the call, so a throw from the next stage after it has the end marker
        // does not recycle the state here. The answer to the end marker is what tryPut returns,
        // while emit drops the answers to single transitions.
        handedOver = true;
        return sink->tryPut(&end);
    } catch (...) {
        if (!handedOver) {
            state->recycle();
        }
        throw;
    }
}

// Copying the starts into the cursors empties every list left from the previous state. Local steps
// go out as soon as they are found, but handshakes and broadcasts wait until every process is
// collected, since a sender may pair with receivers of later processes.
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
                // Negating in 64 bits keeps INT32_MIN from overflowing before the cast.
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

// Lists were sized by the largest count of one location per process, so a full list means more
// edges than the channel sets declared for this channel.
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

// Clearing buffer[2] keeps each handshake two edges long even after a broadcast has filled later
// slots.
inline void TransitionFilter::pairWith(SymbolicState* state, Edge* sender, Edge* const* first, Edge* const* last)
{
    buffer[0] = sender;
    buffer[2] = nullptr;
    for (; first != last; ++first) {
        buffer[1] = *first;
        emit(state);
    }
}

void TransitionFilter::synchronise(SymbolicState* state, bool committed)
{
    for (uint32_t c = 1; c <= channelCount; ++c) {
        Edge** const sendBegin = sendStarts[c - 1];
        Edge** const sendEnd = sendCursors[c - 1];
        // A broadcast channel goes on even with no receiver, since a broadcast may be sent alone;
        // a handshake channel without receivers emits nothing.
        if (sendEnd == sendBegin) {
            continue;
        }
        if (getChannel(static_cast<int32_t>(c)).broadcast) {
            broadcast(state, static_cast<int32_t>(c), committed);
            continue;
        }
        Edge** const receiveBegin = receiveStarts[c - 1];
        Edge** const receiveEnd = receiveCursors[c - 1];
        if (receiveBegin == receiveEnd) {
            continue;
        }
        // Under a committed location an uncommitted sender pairs only with
        // committed receivers: gathered once, at the first such sender.
        Edge** committedEnd = nullptr;
        // A sender never pairs with its own process, whose receivers form
        // one run of the list; the senders come in process order too, so
        // the run moves forward only.
        Edge** runBegin = receiveBegin;
        Edge** runEnd = receiveBegin;
        int32_t runProcess = -1;
        for (Edge** s = sendBegin; s != sendEnd; ++s) {
            const int32_t sender = (*s)->process->index;
            // A sender in a committed location pairs with any receiver, since it leaves a
            // committed location itself.
            if (committed && !state->getLocationOf(sender)->committed) {
                if (committedEnd == nullptr) {
                    committedEnd = committedReceivers.data();
                    for (Edge** r = receiveBegin; r != receiveEnd; ++r) {
                        if (state->getLocationOf((*r)->process->index)->committed) {
                            *committedEnd++ = *r;
                        }
                    }
                }
                // The sender's own process is not committed, so none of its receivers is listed.
                pairWith(state, *s, committedReceivers.data(), committedEnd);
                continue;
            }
            // Example: receivers of processes 0, 0, 2, 3 and a sender of process 2 give the run
            // [2, 3), so the sender pairs with both edges of process 0 and the one of process 3. A
            // sender of process 1 finds an empty run at position 2 and pairs with all four.
            if (sender != runProcess) {
                if (sender < runProcess) {
                    runEnd = receiveBegin;
                }
                runBegin = runEnd;
                while (runBegin != receiveEnd && (*runBegin)->process->index < sender) {
                    ++runBegin;
                }
                runEnd = runBegin;
                while (runEnd != receiveEnd && (*runEnd)->process->index == sender) {
                    ++runEnd;
                }
                runProcess = sender;
            }
            // The ranges before and after the run hold the receivers of lower and of higher
            // processes.
            pairWith(state, *s, receiveBegin, runBegin);
            pairWith(state, *s, runEnd, receiveEnd);
        }
    }
}

// Example: receivers of processes 0, 0, 2, 3 give three runs, for processes 0, 2, 3, with counts
// 2, 1, 1 starting at positions 0, 2, 3. A new run starts at each change of process, so a process
// whose edges were split would take two runs.
uint32_t TransitionFilter::findRuns(Edge** first, Edge** last)
{
    uint32_t runs = 0;
    for (Edge** r = first; r != last; ++r) {
        const uint32_t p = static_cast<uint32_t>((*r)->process->index);
        if (runs == 0 || receivingProcesses[runs - 1] != p) {
            receivingProcesses[runs] = p;
            receiverCounts[runs] = 0;
            receiverRuns[runs] = r;
            ++runs;
        }
        ++receiverCounts[runs - 1];
    }
    return runs;
}

void TransitionFilter::broadcast(SymbolicState* state, int32_t channel, bool committed)
{
    Edge** const sendEnd = sendCursors[static_cast<size_t>(channel - 1)];
    const uint32_t runs =
        findRuns(receiveStarts[static_cast<size_t>(channel - 1)], receiveCursors[static_cast<size_t>(channel - 1)]);

    // Under a committed location a sender takes part only when it or one of
    // its receiving processes leaves a committed location. An uncommitted
    // sender's own process is not committed, so counting once serves all.
    uint32_t committedRuns = 0;
    if (committed) {
        for (uint32_t k = 0; k < runs; ++k) {
            if (state->getLocationOf(static_cast<int32_t>(receivingProcesses[k]))->committed) {
                ++committedRuns;
            }
        }
    }

    // The run of the sender's own process takes no part; the senders come
    // in process order, so it is found moving forward.
    uint32_t own = 0;
    uint32_t previous = 0;
    for (Edge** s = sendStarts[static_cast<size_t>(channel - 1)]; s != sendEnd; ++s) {
        const uint32_t sender = static_cast<uint32_t>((*s)->process->index);
        // When some receiving process is committed, it is in every combination, because each
        // combination takes one edge from every receiving process other than the sender's.
        if (committed && committedRuns == 0 && !state->getLocationOf(static_cast<int32_t>(sender))->committed) {
            continue;
        }
        if (sender < previous) {
            own = 0;
        }
        previous = sender;
        while (own < runs && receivingProcesses[own] < sender) {
            ++own;
        }
        // skipped equals runs when the sender's process has no receiving edge, and then no run is
        // left out.
        const uint32_t skipped = own < runs && receivingProcesses[own] == sender ? own : runs;

        // combinations is below 2^32 before each multiplication by a 32-bit count, so the 64-bit
        // product cannot wrap before the check. With no other receiving process it stays 1, and
        // the sender is emitted alone.
        uint64_t combinations = 1;
        for (uint32_t k = 0; k < runs; ++k) {
            if (k != skipped) {
                combinations *= receiverCounts[k];
                if (combinations > std::numeric_limits<uint32_t>::max()) {
                    overflow(state, channel);
                }
            }
        }

        // Mixed radix over the receiving processes, the lowest varying fastest.
        const uint32_t receivers = skipped < runs ? runs - 1 : runs;
        buffer[0] = *s;
        buffer[receivers + 1] = nullptr;
        // Example: counts 2, 1, 3 with run 1 skipped give 6 combinations. For n = 4, run 0
        // supplies edge 4 % 2 = 0, then x = 2 and run 2 supplies edge 2 % 3 = 2, giving [sender,
        // run0[0], run2[2], null].
        for (uint64_t n = 0; n < combinations; ++n) {
            uint64_t x = n;
            size_t i = 1;
            for (uint32_t k = 0; k < runs; ++k) {
                if (k != skipped) {
                    buffer[i++] = receiverRuns[k][x % receiverCounts[k]];
                    x /= receiverCounts[k];
                }
            }
            emit(state);
        }
    }
}
