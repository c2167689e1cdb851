/*
 * Builds the simultaneous regions of a chart template and answers questions about regions,
 * instance lines and cuts. getSimregions first gives each message a region with a condition and an
 * update found at its location on one of its lines. It then gives each remaining condition a
 * region with an update on one of its anchors, and finally gives each remaining update a region
 * alone. Missing parts point to placeholders from makeRegion, so presence is tested by the number
 * -1 as well as null. The regions point straight into the template's message, condition and update
 * queues, and they stay valid only while those records do.
 */
#include "model/Chart.h"
#include "model/Template.h"

#include <algorithm>
#include <cctype>

namespace ZALT
{
    // The records that stand for the absent parts of one region, each a
    // default record numbered -1.
    struct simregion_t::placeholders_t
    {
        message_t message;
        condition_t condition;
        update_t update;
    };

    namespace
    {
        // Both kinds of absence count: null from a default region, and number -1 from a
        // placeholder.
        template <typename Part>
        bool present(const Part* part)
        {
            return part != nullptr && part->number != -1;
        }

        /** Lines are the same when their instance numbers are; null is no line. */
        bool sameLine(const instanceLine_t* a, const instanceLine_t* b)
        {
            // A null argument matches nothing, not even another null.
            return a != nullptr && b != nullptr && a->instanceNumber == b->instanceNumber;
        }

        bool spans(const condition_t& condition, const instanceLine_t* line)
        {
            return std::any_of(condition.anchors.begin(), condition.anchors.end(),
                               [line](const instanceLine_t* anchor) { return sameLine(anchor, line); });
        }

        /** The first element (chart part or region) with the number, or the end. */
        template <typename Container>
        auto findByNumber(Container& container, int32_t number)
        {
            // The search is linear and returns the first match, so later elements with the same
            // number are never reached through it.
            return std::find_if(container.begin(), container.end(),
                                [number](const auto& element) { return element.number == number; });
        }

        /** The record of the queue with the number; null when none. */
        template <typename Queue>
        typename Queue::pointer recordOf(Queue& queue, int32_t number)
        {
            const auto found = findByNumber(queue, number);
            return found == queue.end() ? nullptr : &*found;
        }

        template <typename Queue>
        std::vector<int32_t> numbersOf(const Queue& queue)
        {
            // The numbers are copied out so that later steps can drop claimed ones without
            // touching the template's queues.
            std::vector<int32_t> numbers;
            numbers.reserve(queue.size());
            for (const typename Queue::value_type& part : queue) {
                numbers.push_back(part.number);
            }
            return numbers;
        }

        void removeNumber(std::vector<int32_t>& numbers, int32_t number)
        {
            // Only the first occurrence is removed, so a number held twice needs two calls; equals
            // relies on this to count multiplicity.
            const std::vector<int32_t>::iterator found = std::find(numbers.begin(), numbers.end(), number);
            if (found != numbers.end()) {
                numbers.erase(found);
            }
        }

        /** A region of the parts found (null for each absent one), the
            absent ones pointed at placeholders the region owns. */
        simregion_t makeRegion(int32_t number, message_t* message, condition_t* condition, update_t* update)
        {
            simregion_t region;
            region.number = number;
            region.message = message;
            region.condition = condition;
            region.update = update;
            // One heap block serves all missing parts of the region. Moving or copying the region
            // keeps its part pointers valid, because the block does not move.
            if (message == nullptr || condition == nullptr || update == nullptr) {
                region.placeholders = std::make_shared<simregion_t::placeholders_t>();
                if (message == nullptr) {
                    region.message = &region.placeholders->message;
                }
                if (condition == nullptr) {
                    region.condition = &region.placeholders->condition;
                }
                if (update == nullptr) {
                    region.update = &region.placeholders->update;
                }
            }
            return region;
        }

        bool involves(const simregion_t& region, const instanceLine_t* line)
        {
            return (present(region.message)
                    && (sameLine(region.message->source, line) || sameLine(region.message->target, line)))
                || (present(region.update) && sameLine(region.update->anchor, line))
                || (present(region.condition) && spans(*region.condition, line));
        }

        /** What read gives for the first present part of the region, in the
            order message, condition, update; none when no part is present. */
        template <typename Read, typename Value>
        Value ofFirstPresent(const simregion_t& region, Read read, Value none)
        {
            if (present(region.message)) {
                return read(*region.message);
            }
            if (present(region.condition)) {
                return read(*region.condition);
            }
            if (present(region.update)) {
                return read(*region.update);
            }
            return none;
        }
    }

    int32_t simregion_t::getLocation() const
    {
        // The explicit int32_t makes the fallback match part.location; false plays the same role
        // in inPrechart.
        return ofFirstPresent(*this, [](const auto& part) { return part.location; }, int32_t(-1));
    }

    bool simregion_t::inPrechart() const
    {
        return ofFirstPresent(*this, [](const auto& part) { return part.prechart; }, false);
    }

    std::string simregion_t::toString() const
    {
        // Example: a message labelled a and a hot condition x give "s(m:a c: HOT x)", and an
        // update u alone gives "s(u:u)".
        std::string out = "s(";
        if (present(message)) {
            out += "m:" + message->label.toString() + " ";
        }
        if (present(condition)) {
            out += "c:";
            if (condition->hot) {
                out += " HOT ";
            }
            out += condition->label.toString() + " ";
        }
        if (present(update)) {
            out += "u:" + update->label.toString() + " ";
        }
        // Only the blank after the last part goes: a region without parts
        // keeps its opening parenthesis.
        if (out.back() == ' ') {
            out.pop_back();
        }
        return out + ")";
    }

    // The first matching condition in queue order wins. out is written only on success, so after a
    // miss the caller still sees its old value.
    bool template_t::findCondition(const instanceLine_t* line, int32_t location, condition_t*& out)
    {
        for (condition_t& condition : conditions) {
            if (condition.location == location && spans(condition, line)) {
                out = &condition;
                return true;
            }
        }
        return false;
    }

    bool template_t::findUpdate(const instanceLine_t* line, int32_t location, update_t*& out)
    {
        for (update_t& update : updates) {
            if (update.location == location && sameLine(update.anchor, line)) {
                out = &update;
                return true;
            }
        }
        return false;
    }

    bool template_t::findUpdate(const std::vector<instanceLine_t*>& lines, int32_t location, update_t*& out)
    {
        // any_of stops at the first line that has an update, so the order of lines decides which
        // update is found.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const instanceLine_t* line) { return findUpdate(line, location, out); });
    }

    std::deque<message_t>::iterator template_t::findMessageByNumber(int32_t number)
    {
        return findByNumber(messages, number);
    }

    std::deque<update_t>::iterator template_t::findUpdateByNumber(int32_t number)
    {
        return findByNumber(updates, number);
    }

    std::deque<condition_t>::iterator template_t::findConditionByNumber(int32_t number)
    {
        return findByNumber(conditions, number);
    }

    bool template_t::isInvariant() const
    {
        static const std::string invariant = "invariant";
        // Only chartMode is lowered before the comparison with the lowercase word, and the
        // four-iterator std::equal also requires equal length. "Invariant" and "INVARIANT" match,
        // "invariants" does not, and a timed automaton never counts.
        return !isTimedAutomaton
            && std::equal(chartMode.begin(), chartMode.end(), invariant.begin(), invariant.end(),
                          [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
                          });
    }

    std::vector<simregion_t> template_t::getSimregions()
    {
        std::vector<int32_t> unclaimedConditions = numbersOf(conditions);
        std::vector<int32_t> unclaimedUpdates = numbersOf(updates);
        std::vector<simregion_t> regions;
        int32_t next = 0;

        // The searches run over every condition and update, also those an
        // earlier region holds already; only the later steps skip the
        // numbers claimed here.
        for (const int32_t number : numbersOf(messages)) {
            message_t* message = recordOf(messages, number);
            condition_t* condition = nullptr;
            update_t* update = nullptr;
            if (message != nullptr) {
                // The target is tried before the source, so when both lines have a condition or
                // update here, the target's wins.
                if (findCondition(message->target, message->location, condition)
                    || findCondition(message->source, message->location, condition)) {
                    removeNumber(unclaimedConditions, condition->number);
                }
                if (findUpdate(message->target, message->location, update)
                    || findUpdate(message->source, message->location, update)) {
                    removeNumber(unclaimedUpdates, update->number);
                }
            }
            // Every message gets a region. Numbers run from 0 across all three passes, so message
            // regions take the lowest numbers.
            regions.push_back(makeRegion(next++, message, condition, update));
        }

        // Conditions claimed by a message region are skipped. Each other condition takes the first
        // update at its location on its anchors, tried in anchor order.
        for (const int32_t number : unclaimedConditions) {
            condition_t* condition = recordOf(conditions, number);
            update_t* update = nullptr;
            if (condition != nullptr && findUpdate(condition->anchors, condition->location, update)) {
                removeNumber(unclaimedUpdates, update->number);
            }
            regions.push_back(makeRegion(next++, nullptr, condition, update));
        }

        // Updates still unclaimed stand alone, with placeholders for the message and the
        // condition.
        for (const int32_t number : unclaimedUpdates) {
            regions.push_back(makeRegion(next++, nullptr, nullptr, recordOf(updates, number)));
        }
        return regions;
    }

    std::vector<simregion_t> instanceLine_t::getSimregions(const std::vector<simregion_t>& regions) const
    {
        std::vector<simregion_t> kept;
        for (const simregion_t& region : regions) {
            if (involves(region, this)) {
                kept.push_back(region);
            }
        }
        // The stable sort keeps regions at one location in the order they were given.
        std::stable_sort(kept.begin(), kept.end(), compare_simregion());
        return kept;
    }

    void simregion_cut_t::erase(int32_t region)
    {
        // Only the first region with the number goes, and a duplicate stays in the cut.
        const auto found = findByNumber(simregions, region);
        if (found != simregions.end()) {
            simregions.erase(found);
        }
    }

    bool simregion_cut_t::contains(int32_t region) const
    {
        return findByNumber(simregions, region) != simregions.end();
    }

    bool simregion_cut_t::inPrechart() const
    {
        return std::all_of(simregions.begin(), simregions.end(),
                           [](const simregion_t& r) { return r.inPrechart(); });
    }

    bool simregion_cut_t::inPrechart(const simregion_t& region) const
    {
        return inPrechart() && region.inPrechart();
    }

    // Example: numbers 1, 2, 2 against 2, 1, 2 empty the list and give true. Numbers 1, 1 against
    // 1, 2 leave 2 behind, because the second 1 has nothing to remove, and give false. Without the
    // size test, extra regions on this side would pass.
    bool simregion_cut_t::equals(const simregion_cut_t& other) const
    {
        if (simregions.size() != other.simregions.size()) {
            return false;
        }
        std::vector<int32_t> left;
        left.reserve(other.simregions.size());
        for (const simregion_t& region : other.simregions) {
            left.push_back(region.number);
        }
        for (const simregion_t& region : simregions) {
            removeNumber(left, region.number);
        }
        return left.empty();
    }
}
