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
    for (size_t a = 0; a < count; ++a) {
        const Location* first = getLocation(candidates[a]);
        for (size_t b = a + 1; b < count; ++b) {
            const Location* second = getLocation(candidates[b]);
            if (!first->urgentChannels.canSynchronise(second->urgentChannels)) {
                continue;
            }
            for (const base::Pointer<Edge>& e1 : first->urgentEdges) {
                const int32_t v1 = syncOf(*e1, this);
                if (!e1->evaluateGuard(this)) {
                    continue;
                }
                for (const base::Pointer<Edge>& e2 : second->urgentEdges) {
                    const int32_t v2 = syncOf(*e2, this);
                    // A send meets a receive on the same channel; two edges
                    // without a channel are no synchronisation.
                    if (v1 != 0 && static_cast<int64_t>(v1) + v2 == 0 && e2->evaluateGuard(this)) {
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

bool DiscreteState::hasUrgentMultiwaySync(int32_t group, const uint8_t* mask)
{
    // A channel that two or more processes have in their multi-way sets is
    // taken when each of them has an enabled edge on it; such an urgent
    // channel stops time. Candidates come from the enabled urgent edges.
    auto inSet = [](const Process& process, int32_t channel) {
        const size_t word = static_cast<uint32_t>(channel) >> 5;
        return word < process.cspChannels.size() && ((process.cspChannels[word] >> (channel & 31)) & 1u) != 0;
    };
    auto enabledOn = [this](int32_t p, int32_t channel) {
        for (const base::Pointer<Edge>& edge : getLocation(p)->urgentEdges) {
            if (syncOf(*edge, this) == channel && edge->evaluateGuard(this)) {
                return true;
            }
        }
        return false;
    };
    for (int32_t p = 0; p < processCount; ++p) {
        if (!selected(p, group, mask)) {
            continue;
        }
        for (const base::Pointer<Edge>& edge : getLocation(p)->urgentEdges) {
            const int32_t c = syncOf(*edge, this);
            const ChannelInfo* channel = channelOf(c);
            if (c <= 0 || channel == nullptr || !channel->urgent || !inSet(*system->processes[static_cast<size_t>(p)], c) ||
                !edge->evaluateGuard(this)) {
                continue;
            }
            int32_t members = 0;
            bool complete = true;
            for (int32_t q = 0; q < processCount && complete; ++q) {
                if (inSet(*system->processes[static_cast<size_t>(q)], c)) {
                    ++members;
                    complete = selected(q, group, mask) && enabledOn(q, c);
                }
            }
            if (complete && members >= 2) {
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
