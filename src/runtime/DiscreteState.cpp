#include "runtime/DiscreteState.h"

#include "base/ScratchArray.h"
#include "runtime/ChannelTable.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <cassert>
#include <cstring>
#include <vector>

namespace
{
    // Channel of a sync value: +c a send on c, -c a receive on c. Values come
    // from compiled code; an out-of-table value names no channel.
    const ChannelInfo* channelOf(int32_t value)
    {
        const int64_t c = value < 0 ? -static_cast<int64_t>(value) : value;
        if (c < 1 || static_cast<uint64_t>(c) > getChannelCount()) {
            return nullptr;
        }
        return &getChannel(static_cast<int32_t>(c));
    }

    /** |v| of a sync value, without overflow. */
    uint64_t magnitude(int32_t v)
    {
        return v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
    }

    bool hasBit(const uint32_t* words, uint64_t bit)
    {
        return ((words[bit >> 5] >> (bit & 31)) & 1u) != 0;
    }

    void setBit(uint32_t* words, uint64_t bit)
    {
        words[bit >> 5] |= 1u << (bit & 31);
    }

    int32_t syncOf(Edge& edge, PublicState* state)
    {
        return edge.sync ? edge.sync->evaluate(state) : 0;
    }
}

DiscreteState::DiscreteState(System* system)
    : system(system),
      locations(new Location*[system->processes.size()]()),
      processCount(static_cast<int32_t>(system->processes.size())),
      variables(system->intCount),
      metaVariables(system->metaCount)
{
    variables.fill(0);
    metaVariables.fill(0);
}

DiscreteState::DiscreteState(const DiscreteState& other)
    : PublicState(other),
      system(other.system),
      locations(new Location*[static_cast<size_t>(other.processCount)]),
      processCount(other.processCount),
      variables(other.variables),
      metaVariables(other.metaVariables)
{
    std::memcpy(locations.get(), other.locations.get(), static_cast<size_t>(processCount) * sizeof(Location*));
}

DiscreteState::~DiscreteState() = default;

void DiscreteState::copyDiscreteFrom(const DiscreteState& other) noexcept
{
    assert(processCount == other.processCount && "states of one system have the same counts");
    std::memcpy(locations.get(), other.locations.get(), static_cast<size_t>(processCount) * sizeof(Location*));
    variables = other.variables;
    metaVariables = other.metaVariables;
}

void DiscreteState::print(std::ostream& out, const uint8_t* mask)
{
    system->printState(*this, out, mask);
}

void DiscreteState::printLocations(std::ostream& out, const uint8_t* mask)
{
    system->printLocations(*this, out, mask);
}

void DiscreteState::printValuation(std::ostream& out)
{
    system->printValuation(*this, out);
}

void DiscreteState::copyDiscreteTo(SymbolicState& target) const
{
    target.copyDiscreteFrom(*this);
    target.zone.setUnconstrained();
}

bool DiscreteState::sameDiscretePart(const DiscreteState& other) const noexcept
{
    assert(processCount == other.processCount && "states of one system have the same counts");
    return std::memcmp(locations.get(), other.locations.get(), static_cast<size_t>(processCount) * sizeof(Location*)) == 0
        && variables.equals(other.variables);
}

void DiscreteState::countLocationEntries() noexcept
{
    for (int32_t p = 0; p < processCount; ++p) {
        ++locations[p]->entered;
    }
}

bool DiscreteState::selected(int32_t process, int32_t group, const uint8_t* mask) const noexcept
{
    if (mask != nullptr) {
        return mask[process] != 0;
    }
    return group < 0 || system->processes[static_cast<size_t>(process)]->group == group;
}

bool DiscreteState::hasUrgentLocationMasked(const uint8_t* mask) const noexcept
{
    for (int32_t p = 0; p < processCount; ++p) {
        if (selected(p, -1, mask) && (locations[p]->urgent || locations[p]->committed)) {
            return true;
        }
    }
    return false;
}

bool DiscreteState::hasUrgentLocation(int32_t group) const noexcept
{
    for (int32_t p = 0; p < processCount; ++p) {
        if (selected(p, group, nullptr) && (locations[p]->urgent || locations[p]->committed)) {
            return true;
        }
    }
    return false;
}

bool DiscreteState::hasCommittedLocation(int32_t group) const noexcept
{
    for (int32_t p = 0; p < processCount; ++p) {
        if (selected(p, group, nullptr) && locations[p]->committed) {
            return true;
        }
    }
    return false;
}

bool DiscreteState::hasCommittedLocationMasked(const uint8_t* mask) const noexcept
{
    for (int32_t p = 0; p < processCount; ++p) {
        if (selected(p, -1, mask) && locations[p]->committed) {
            return true;
        }
    }
    return false;
}

bool DiscreteState::hasAnyCommittedLocation() const noexcept
{
    const int32_t n = static_cast<int32_t>(getSystem()->processes.size());
    for (int32_t p = 0; p < n; ++p) {
        if (locations[p]->committed) {
            return true;
        }
    }
    return false;
}

bool DiscreteState::hasUrgentSync(int32_t group, const uint8_t* mask)
{
    if (!hasUrgentChannel()) {
        return false;
    }
    if (system->syncKind == 2) {
        return hasUrgentMultiwaySync(group, mask);
    }
    // One entry per process at most: inline for ordinary models, on the
    // heap for very large ones, never an unbounded stack array.
    base::ScratchArray<UrgentCandidate, 64> candidates(static_cast<size_t>(processCount));
    size_t count = 0;
    for (int32_t p = 0; p < processCount; ++p) {
        if (!selected(p, group, mask)) {
            continue;
        }
        const Location* location = getLocation(p);
        for (const base::Pointer<Edge>& edge : location->urgentBroadcastSenders) {
            if (edge->evaluateGuard(this)) {
                return true;
            }
        }
        if (!location->urgentChannelList.empty()) {
            candidates[count++] = UrgentCandidate{p, location};
        }
    }
    // A handshake needs two processes.
    if (count < 2) {
        return false;
    }
    UrgentSyncScratch& scratch = system->urgentSyncScratch;
    scratch.begin();
    bool found;
    switch (scratch.channelWords()) {
    case 1:
        found = hasUrgentHandshakeInWords<1>(candidates.data(), count);
        break;
    case 2:
        found = hasUrgentHandshakeInWords<2>(candidates.data(), count);
        break;
    case 3:
        found = hasUrgentHandshakeInWords<3>(candidates.data(), count);
        break;
    case 4:
        found = hasUrgentHandshakeInWords<4>(candidates.data(), count);
        break;
    default:
        found = hasUrgentHandshakeInTable(candidates.data(), count);
        break;
    }
    return found || (!scratch.strays.empty() && hasStrayHandshake());
}

// Both searches look at each candidate's location once and then evaluate
// each urgent edge's synchronisation and guard at most once (the
// synchronisation first), instead of trying every pair of candidates and
// every pair of their edges. Candidates come in increasing process order,
// so what is noted before a candidate belongs to other processes.

template <size_t words>
bool DiscreteState::hasUrgentHandshakeInWords(const UrgentCandidate* candidates, size_t count)
{
    // Few channels: bit sets on the stack, of as many words as the
    // locations' sets. meet: the channels two different candidates can
    // meet on, by their locations; edges on other channels are never
    // evaluated.
    uint32_t sends[words] = {};
    uint32_t receives[words] = {};
    uint32_t meet[words] = {};
    uint32_t anyMeeting = 0;
    for (size_t a = 0; a < count; ++a) {
        const ChannelSets& sets = candidates[a].location->urgentChannels;
        assert(sets.send.size() == words && sets.receive.size() == words && "analysed with the scratch's table");
        for (size_t w = 0; w < words; ++w) {
            meet[w] |= (sends[w] & sets.receive[w]) | (receives[w] & sets.send[w]);
            sends[w] |= sets.send[w];
            receives[w] |= sets.receive[w];
            anyMeeting |= meet[w];
        }
    }
    if (anyMeeting == 0) {
        return false;
    }

    // The enabled edges, the same way: an edge meets an enabled edge of an
    // earlier candidate; a candidate's own edges join after it.
    uint32_t enabledSends[words] = {};
    uint32_t enabledReceives[words] = {};
    for (size_t a = 0; a < count; ++a) {
        const Location& location = *candidates[a].location;
        const ChannelSets& sets = location.urgentChannels;
        uint32_t mine = 0;
        for (size_t w = 0; w < words; ++w) {
            mine |= (sets.send[w] | sets.receive[w]) & meet[w];
        }
        if (mine == 0) {
            continue;
        }
        uint32_t ownSends[words] = {};
        uint32_t ownReceives[words] = {};
        for (const base::Pointer<Edge>& edge : location.urgentEdges) {
            const int32_t v = syncOf(*edge, this);
            if (v == 0) {
                continue;
            }
            if (isStray(location, v)) {
                noteStray(candidates[a].process, *edge, v);
                continue;
            }
            const uint64_t bit = magnitude(v) - 1;
            if (!hasBit(meet, bit) || !edge->evaluateGuard(this)) {
                continue;
            }
            if (hasBit(v > 0 ? enabledReceives : enabledSends, bit)) {
                return true;
            }
            setBit(v > 0 ? ownSends : ownReceives, bit);
        }
        for (size_t w = 0; w < words; ++w) {
            enabledSends[w] |= ownSends[w];
            enabledReceives[w] |= ownReceives[w];
        }
    }
    return false;
}

bool DiscreteState::hasUrgentHandshakeInTable(const UrgentCandidate* candidates, size_t count)
{
    // Many channels: the scratch's entries of the channels the candidates
    // use, so the work does not grow with the size of the channel table.
    // The first process noted on a side is another one unless it is the
    // current one.
    UrgentSyncScratch& table = system->urgentSyncScratch;
    bool anyMeeting = false;
    for (size_t a = 0; a < count; ++a) {
        const int32_t p = candidates[a].process;
        for (const int32_t v : candidates[a].location->urgentChannelList) {
            assert(magnitude(v) <= table.channelCount() && "analysed with the scratch's table");
            UrgentSyncScratch::Channel& channel = table[magnitude(v)];
            const int32_t other = v > 0 ? channel.canReceive : channel.canSend;
            if (other >= 0 && other != p) {
                channel.canMeet = true;
                anyMeeting = true;
            }
            int32_t& mine = v > 0 ? channel.canSend : channel.canReceive;
            if (mine < 0) {
                mine = p;
            }
        }
    }
    if (!anyMeeting) {
        return false;
    }

    auto canMeetOnAny = [&](const Location& location) {
        for (const int32_t v : location.urgentChannelList) {
            if (table[magnitude(v)].canMeet) {
                return true;
            }
        }
        return false;
    };
    for (size_t a = 0; a < count; ++a) {
        const int32_t p = candidates[a].process;
        const Location& location = *candidates[a].location;
        if (!canMeetOnAny(location)) {
            continue;
        }
        for (const base::Pointer<Edge>& edge : location.urgentEdges) {
            const int32_t v = syncOf(*edge, this);
            if (v == 0) {
                continue;
            }
            if (isStray(location, v)) {
                noteStray(p, *edge, v);
                continue;
            }
            UrgentSyncScratch::Channel& channel = table[magnitude(v)];
            if (!channel.canMeet || !edge->evaluateGuard(this)) {
                continue;
            }
            const int32_t other = v > 0 ? channel.receives : channel.sends;
            if (other >= 0 && other != p) {
                return true;
            }
            int32_t& mine = v > 0 ? channel.sends : channel.receives;
            if (mine < 0) {
                mine = p;
            }
        }
    }
    return false;
}

bool DiscreteState::isStray(const Location& location, int32_t v) const noexcept
{
    // The urgent channels of the location's sets all lie in the table the
    // scratch was prepared with.
    return magnitude(v) > system->urgentSyncScratch.channelCount() || !location.urgentChannels.hasChannel(v);
}

void DiscreteState::noteStray(int32_t process, Edge& edge, int32_t v)
{
    if (edge.evaluateGuard(this)) {
        system->urgentSyncScratch.strays.push_back({process, v});
    }
}

bool DiscreteState::hasStrayHandshake()
{
    // An urgent edge whose value is not one of its location's urgent
    // channels (a channel parameter of an urgent type bound to a plain
    // channel, say) meets another on their values when their locations can
    // meet on some urgent channel. Only such models have any, so pairs are
    // tried.
    const std::vector<UrgentSyncScratch::Stray>& strays = system->urgentSyncScratch.strays;
    for (size_t i = 0; i < strays.size(); ++i) {
        for (size_t j = i + 1; j < strays.size(); ++j) {
            const UrgentSyncScratch::Stray& a = strays[i];
            const UrgentSyncScratch::Stray& b = strays[j];
            if (a.process != b.process && static_cast<int64_t>(a.value) + b.value == 0 &&
                getLocation(a.process)->urgentChannels.canSynchronise(getLocation(b.process)->urgentChannels)) {
                return true;
            }
        }
    }
    return false;
}

bool DiscreteState::hasUrgentMultiwaySync(int32_t group, const uint8_t* mask)
{
    // A channel that two or more processes have in their multi-way sets is
    // taken when each of them has an enabled edge on it; such an urgent
    // channel stops time. One walk counts, per channel, the selected
    // members with an enabled urgent edge on it: the channel is complete
    // when every member counted (a member not selected never counts).
    auto inSet = [](const Process& process, int32_t channel) {
        const size_t word = static_cast<uint32_t>(channel) >> 5;
        return word < process.cspChannels.size() && ((process.cspChannels[word] >> (channel & 31)) & 1u) != 0;
    };
    UrgentSyncScratch& table = system->urgentSyncScratch;
    const size_t channelCount = table.channelCount();
    table.begin();
    for (int32_t p = 0; p < processCount; ++p) {
        if (!selected(p, group, mask)) {
            continue;
        }
        const Process& process = *system->processes[static_cast<size_t>(p)];
        for (const base::Pointer<Edge>& edge : getLocation(p)->urgentEdges) {
            const int32_t c = syncOf(*edge, this);
            // A channel that is not urgent has no members to complete.
            const int32_t members = c > 0 && static_cast<uint64_t>(c) <= channelCount
                                        ? table.urgentMembersOf(static_cast<size_t>(c))
                                        : 0;
            if (members == 0 || !inSet(process, c) || !edge->evaluateGuard(this)) {
                continue;
            }
            UrgentSyncScratch::Channel& channel = table[static_cast<size_t>(c)];
            if (channel.lastMember == p) {
                continue; // a second enabled edge of the same member
            }
            channel.lastMember = p;
            if (++channel.enabledMembers == members && members >= 2) {
                return true;
            }
        }
    }
    return false;
}

bool DiscreteState::canDelay(const uint8_t* mask)
{
    return !hasUrgentLocationMasked(mask) && !hasUrgentSyncMasked(mask);
}

bool DiscreteState::noLoopEntry(ConstEdgeArray transition) const noexcept
{
    if (transition.isNull() || transition[0] == nullptr) {
        return false;
    }
    for (Edge* const* e = transition.get(); *e != nullptr; ++e) {
        if (locations[(*e)->process->index]->loopEntry) {
            return false;
        }
    }
    return true;
}

int32_t DiscreteState::getCostRate()
{
    uint32_t sum = 0;
    for (int32_t p = 0; p < processCount; ++p) {
        const Location* location = getLocation(p);
        if (location->costRate) {
            sum += static_cast<uint32_t>(location->costRate->evaluate(this));
        }
    }
    return static_cast<int32_t>(sum);
}

bool DiscreteState::isUrgentTransition(ConstEdgeArray transition)
{
    if (transition.isNull() || transition[0] == nullptr) {
        return false;
    }
    Edge* first = transition[0];
    const int32_t v = syncOf(*first, this);
    const ChannelInfo* channel = channelOf(v);
    auto guardsHold = [&](size_t from) {
        for (Edge* const* e = transition.get() + from; *e != nullptr; ++e) {
            if (!(*e)->evaluateGuard(this)) {
                return false;
            }
        }
        return true;
    };
    if (v < 0) {
        return channel != nullptr && channel->urgent && guardsHold(0);
    }
    if (first->source->urgent || first->source->committed) {
        return true;
    }
    if (v == 0 || channel == nullptr || !channel->urgent || !first->evaluateGuard(this)) {
        return false;
    }
    return channel->broadcast || guardsHold(1);
}
