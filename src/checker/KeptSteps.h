#ifndef KORVAL_CHECKER_KEPTSTEPS_H
#define KORVAL_CHECKER_KEPTSTEPS_H

#include "dbm/Federation.h"

#include <cstdint>
#include <deque>
#include <unordered_map>

/**
 * Zone steps a search has taken, kept to be looked up by a key made from
 * what the step depends on and the zone it started from. A kept step stays
 * where it is until clear, so steps may point to one another.
 */
template <class Step>
class KeptSteps
{
public:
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

    Step& add(uint64_t key, Step&& step)
    {
        steps.push_back(std::move(step));
        index.emplace(key, &steps.back());
        return steps.back();
    }

    size_t size() const noexcept { return steps.size(); }

    void clear() noexcept
    {
        index.clear();
        steps.clear();
    }

private:
    std::deque<Step> steps;
    std::unordered_multimap<uint64_t, Step*> index;
};

/** Mixes a word into a key. */
uint64_t mixKey(uint64_t key, uint64_t word) noexcept;
/** Mixes the zones, as they are written and in order, into a key. */
uint64_t zonesKey(const dbm::fed_t& zones, uint64_t key) noexcept;
/** The same zones written the same way, in the same order (the same node at least). */
bool sameZones(const dbm::fed_t& a, const dbm::fed_t& b) noexcept;

#endif
