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
 * where it is until the steps are forgotten, so steps may point to one
 * another.
 *
 * The steps have a budget in bytes: a step that would take them past it
 * makes them forget every step first, so their memory is bounded whatever
 * the zones weigh. A caller that holds a step across an add compares the
 * generation before and after it: a new generation means that the step is
 * gone.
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

    /** Keeps the step, which holds zones of the given bytes (see zonesBytes). */
    Step& add(uint64_t key, Step&& step, uint64_t zoneBytes)
    {
        const uint64_t weight = STEP_BYTES + zoneBytes;
        if (bytes + weight > budget && !steps.empty()) {
            clear();
        }
        steps.push_back(std::move(step));
        index.emplace(key, &steps.back());
        bytes += weight;
        return steps.back();
    }

    /**
     * A kept step now holds other zones: its weight changes by the bytes
     * given; the budget is checked at the next add.
     */
    void reweigh(uint64_t removed, uint64_t added) noexcept { bytes = bytes - std::min(bytes, removed) + added; }

    size_t size() const noexcept { return steps.size(); }
    /** The bytes of the kept steps as add weighed them. */
    uint64_t getBytes() const noexcept { return bytes; }
    /** Counts the times every step was forgotten. */
    uint64_t getGeneration() const noexcept { return generation; }
    void setBudget(uint64_t bytesAllowed) noexcept { budget = bytesAllowed; }

    void clear() noexcept
    {
        index.clear();
        steps.clear();
        bytes = 0;
        ++generation;
    }

private:
    std::deque<Step> steps;
    std::unordered_multimap<uint64_t, Step*> index;
    uint64_t budget;
    uint64_t bytes = 0;
    uint64_t generation = 0;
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
