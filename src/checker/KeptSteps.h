#ifndef KORVAL_CHECKER_KEPTSTEPS_H
#define KORVAL_CHECKER_KEPTSTEPS_H

#include "dbm/Federation.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>

/**
 * Zone steps a search has taken, kept to be looked up by a key made from
 * what the step depends on and the zone it started from. A kept step stays
 * where it is until clear, so steps may point to one another.
 *
 * The kept steps have a budget in bytes, so that their memory is bounded
 * whatever the zones weigh: a step that would take them past it is not kept
 * but spilled, held apart (find does not see it) until dropSpilled or clear.
 * Callers forget everything at a point where they hold no step once a step
 * has spilled, and drop the spilled steps where they hold none of those.
 */
template <class Step>
class KeptSteps
{
public:
    /** A step's bytes beyond the zones it holds: the step and its index entry. */
    static constexpr uint64_t STEP_BYTES = sizeof(Step) + 48;

    explicit KeptSteps(uint64_t budget) noexcept : budget(budget) {}

    /** The kept step under the key for which same holds; null when there is none. */
    template <class Same>
    Step* find(uint64_t key, Same same)
    {
        auto range = index.equal_range(key);
        for (auto i = range.first; i != range.second; ++i) {
            if (same(*i->second)) {
                return i->second;
            }
        }
        return nullptr;
    }

    /**
     * Keeps the step, which holds zones of the given bytes (see zonesBytes),
     * when the budget allows, and says so in kept; otherwise spills it.
     */
    Step& add(uint64_t key, Step&& step, uint64_t zoneBytes, bool& kept)
    {
        const uint64_t weight = STEP_BYTES + zoneBytes;
        kept = steps.empty() || bytes + weight <= budget;
        if (!kept) {
            spilledAny = true;
            spilled.push_back(std::move(step));
            return spilled.back();
        }
        steps.push_back(std::move(step));
        index.emplace(key, &steps.back());
        bytes += weight;
        return steps.back();
    }

    /** A kept step now holds other zones: its weight changes by the bytes given. */
    void reweigh(uint64_t removed, uint64_t added) noexcept { bytes = bytes - std::min(bytes, removed) + added; }

    /** Some step was spilled since clear: the budget is spent. */
    bool hasSpilled() const noexcept { return spilledAny; }
    void dropSpilled() noexcept { spilled.clear(); }

    size_t size() const noexcept { return steps.size(); }
    /** The bytes of the kept steps as add and reweigh weighed them. */
    uint64_t getBytes() const noexcept { return bytes; }
    void setBudget(uint64_t bytesAllowed) noexcept { budget = bytesAllowed; }

    void clear() noexcept
    {
        index.clear();
        steps.clear();
        spilled.clear();
        bytes = 0;
        spilledAny = false;
    }

private:
    std::deque<Step> steps;
    std::unordered_multimap<uint64_t, Step*> index;
    std::deque<Step> spilled;
    uint64_t budget;
    uint64_t bytes = 0;
    bool spilledAny = false;
};

/** Mixes a word into a key. */
uint64_t mixKey(uint64_t key, uint64_t word) noexcept;
/** Mixes the zones, as they are written and in order, into a key. */
uint64_t zonesKey(const dbm::fed_t& zones, uint64_t key) noexcept;
/** The same zones written the same way, in the same order (the same node at least). */
bool sameZones(const dbm::fed_t& a, const dbm::fed_t& b) noexcept;
/** The bytes a federation's node, list and blocks take, counted as if it shared none. */
uint64_t zonesBytes(const dbm::fed_t& zones) noexcept;

#endif
