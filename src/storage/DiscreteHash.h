#ifndef KORVAL_STORAGE_DISCRETEHASH_H
#define KORVAL_STORAGE_DISCRETEHASH_H

#include "base/Hash.h"
#include "dbm/Zone.h"
#include "runtime/DiscreteState.h"
#include "runtime/Location.h"

#include <cstdint>
#include <vector>

/**
 * The hash of a discrete state: its location ids, then its integer
 * variables seeded with that value. Meta variables do not count. The
 * scratch vector holds the ids; it keeps its room between calls.
 */
inline uint32_t discreteHash(const DiscreteState& state, std::vector<uint32_t>& scratch)
{
    const int32_t processes = state.getProcessCount();
    scratch.resize(static_cast<size_t>(processes));
    Location* const* locations = state.readLocations();
    for (int32_t p = 0; p < processes; ++p) {
        scratch[static_cast<size_t>(p)] = static_cast<uint32_t>(locations[p]->id);
    }
    const uint32_t h = base_hashWords(scratch.data(), scratch.size(), 0);
    const IntArray& variables = state.readVariableArray();
    return base_hashWords(reinterpret_cast<const uint32_t*>(variables.data), variables.size(), h);
}

/**
 * The hash of a zone seeded with the hash of its discrete state: its whole
 * matrix, or the handle word itself for an empty zone.
 */
inline uint32_t zoneHash(const dbm::zone_t& zone, uint32_t seed)
{
    if (zone.isEmpty()) {
        const uint32_t word = static_cast<uint32_t>(zone.getWord());
        return base_hashWords(&word, 1, seed);
    }
    const size_t dim = zone.getDimension();
    return base_hashWords(reinterpret_cast<const uint32_t*>(zone.getMatrix()), dim * dim, seed);
}

#endif
