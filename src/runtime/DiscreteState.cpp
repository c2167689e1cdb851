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
    base::ScratchArray<int32_t, 64> candidates(static_cast<size_t>(processCount));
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
        if (location->urgentChannels.any()) {
            candidates[count++] = p;
        }
    }
    // A handshake needs two processes.
    return count >= 2 && hasUrgentHandshake(candidates.data(), count);
}

bool DiscreteState::hasUrgentHandshake(const int32_t* candidates, size_t count)
{
    // Per channel, the scratch notes who can meet on it and who has an
    // enabled edge on it, so every urgent edge is looked at once rather
    // than against every edge of every other candidate. Candidates come in
    // increasing order: the first process noted on a side is an earlier
    // one unless it is the current one.
    const size_t channelCount = getChannelCount();
    UrgentSyncScratch& table = system->urgentSyncScratch;
    table.begin(channelCount);

    // The locations first: edges on channels no two candidates can meet
    // on are never evaluated.
    bool anyMeeting = false;
    for (size_t a = 0; a < count; ++a) {
        const int32_t p = candidates[a];
        for (const int32_t v : getLocation(p)->urgentChannelList) {
            const uint64_t c = magnitude(v);
            if (c > channelCount) {
                continue;
            }
            UrgentSyncScratch::Channel& channel = table[c];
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
            const uint64_t c = magnitude(v);
            if (c <= channelCount && table[c].canMeet) {
                return true;
            }
        }
        return false;
    };
    for (size_t a = 0; a < count; ++a) {
        const int32_t p = candidates[a];
        const Location* location = getLocation(p);
        if (!canMeetOnAny(*location)) {
            continue;
        }
        for (const base::Pointer<Edge>& edge : location->urgentEdges) {
            // The synchronisation before the guard, each evaluated once.
            const int32_t v = syncOf(*edge, this);
            if (v == 0) {
                continue;
            }
            const uint64_t c = magnitude(v);
            if (c > channelCount || !location->urgentChannels.hasChannel(v)) {
                // Not an urgent channel of the location's sets: a channel
                // parameter of an urgent type bound to a plain channel, say.
                if (edge->evaluateGuard(this)) {
                    table.strays.push_back({p, v});
                }
                continue;
            }
            UrgentSyncScratch::Channel& channel = table[c];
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
    return hasStrayHandshake(table.strays);
}

bool DiscreteState::hasStrayHandshake(const std::vector<UrgentSyncScratch::Stray>& strays)
{
    // Two such edges meet on their values when their locations can meet on
    // some urgent channel. Only models that bind channel parameters across
    // kinds have any, so pairs are tried.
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
    const size_t channelCount = getChannelCount();
    UrgentSyncScratch& table = system->urgentSyncScratch;
    table.begin(channelCount);
    for (int32_t p = 0; p < processCount; ++p) {
        if (!selected(p, group, mask)) {
            continue;
        }
        const Process& process = *system->processes[static_cast<size_t>(p)];
        for (const base::Pointer<Edge>& edge : getLocation(p)->urgentEdges) {
            const int32_t c = syncOf(*edge, this);
            if (c <= 0 || static_cast<uint64_t>(c) > channelCount || !getChannel(c).urgent || !inSet(process, c) ||
                !edge->evaluateGuard(this)) {
                continue;
            }
            UrgentSyncScratch::Channel& channel = table[static_cast<size_t>(c)];
            if (channel.lastMember == p) {
                continue; // a second enabled edge of the same member
            }
            channel.lastMember = p;
            const int32_t members = table.membersOf(static_cast<size_t>(c));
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
