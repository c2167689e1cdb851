/*
 * Implements the channel bit sets of a location and the location's own bookkeeping: its rates and
 * invariant, its urgent edges, the variables live in it, and which clocks its extrapolation info
 * bounds. The live-variable methods report whether the set grew, so repeated passes can stop once
 * none of them changes anything. computeActiveClocks reflects extrapolation only as it stands when
 * called.
 */
#include "runtime/Location.h"

#include "runtime/ChannelTable.h"
#include "runtime/Edge.h"

#include <algorithm>
#include <iterator>
#include <ostream>

void ChannelSets::resize(size_t words)
{
    receive.assign(words, 0);
    send.assign(words, 0);
}

bool ChannelSets::any() const
{
    // Reads receive at the same index, so both vectors need send's length, as resize gives them.
    for (size_t w = 0; w < send.size(); ++w) {
        if ((send[w] | receive[w]) != 0) {
            return true;
        }
    }
    return false;
}

bool ChannelSets::canSynchronise(const ChannelSets& other) const
{
    // Only the words both sets have are compared; channels past the shorter set never synchronise.
    size_t words = std::min(send.size(), other.send.size());
    for (size_t w = 0; w < words; ++w) {
        if ((receive[w] & other.send[w]) != 0 || (send[w] & other.receive[w]) != 0) {
            return true;
        }
    }
    return false;
}

bool ChannelSets::sendsAnyOf(const uint32_t* words) const
{
    for (size_t w = 0; w < send.size(); ++w) {
        if ((send[w] & words[w]) != 0) {
            return true;
        }
    }
    return false;
}

Location::Location(int32_t id, int32_t process, int32_t number, std::string name, bool committed, bool urgent)
    : id(id), number(number), committed(committed), urgent(urgent), name(std::move(name)), process(process)
{}

// The members own their contents (activeClocks included), so the copies are
// independent and assigning a location to itself is harmless.
Location::Location(const Location& other) = default;
Location& Location::operator=(const Location& other) = default;
Location::~Location() = default;

void Location::resetChannels()
{
    // Rounded up to whole words: 33 channels give 2 words.
    size_t words = (getChannelCount() + 31) / 32;
    channels.resize(words);
    urgentChannels.resize(words);
    urgentChannelList.clear();
}

void Location::addUrgentEdge(Edge* edge)
{
    urgentEdges.emplace_back(edge);
}

void Location::addUrgentBroadcastSender(Edge* edge)
{
    urgentBroadcastSenders.emplace_back(edge);
}

void Location::setExponentialRate(base::Pointer<Expression> expression, const std::string& text)
{
    exponentialRate = std::move(expression);
    exponentialRateText = text;
}

void Location::addClockRate(base::Pointer<Expression> clock, base::Pointer<Expression> rate, bool flag)
{
    clockRates.push_back(ExpressionPair{std::move(clock), std::move(rate), flag});
}

bool Location::setInvariant(base::Pointer<Expression> expression, const std::string& text)
{
    invariant = std::move(expression);
    invariantText = text;
    // The expression must not be null; the reads of an earlier invariant stay live, as the live
    // set only grows.
    return addLiveVariables(invariant->reads);
}

bool Location::addLiveVariables(const std::set<uint32_t>& variables)
{
    // An empty set is always included, so adding nothing returns false.
    if (std::includes(liveVariables.begin(), liveVariables.end(), variables.begin(), variables.end())) {
        return false;
    }
    liveVariables.insert(variables.begin(), variables.end());
    return true;
}

bool Location::addLiveVariablesExcept(const std::set<uint32_t>& live, const std::set<uint32_t>& written)
{
    std::set<uint32_t> remaining;
    // Example: live {1, 2, 3} and written {2} add {1, 3}.
    std::set_difference(live.begin(), live.end(), written.begin(), written.end(),
                        std::inserter(remaining, remaining.end()));
    return addLiveVariables(remaining);
}

void Location::computeActiveClocks(size_t n)
{
    activeClocks.assign((n + 31) / 32, 0);
    for (uint32_t clock = 0; clock < n; ++clock) {
        // lookup gives noBound for a missing entry, so a clock is active when either table holds a
        // constant above noBound.
        int32_t bound = std::max(extrapolation.getLowerBound(clock), extrapolation.getUpperBound(clock));
        if (bound >= ExtrapolationInfo::noBound + 1) {
            // Clock 40 sets bit 8 of word 1.
            activeClocks[clock >> 5] |= 1u << (clock & 31);
        }
    }
}

void Location::printInvariant(std::ostream& out) const
{
    out << "{ " << invariantText << "}\n";
}
