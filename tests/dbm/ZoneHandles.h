// Handles and free-list lookups shared by the zone handle tests.
#pragma once

#include "dbm/Zone.h"
#include "dbm/ZoneBlock.h"

#include "TestZone.h"

#include <cstdint>

namespace testzone {

/** A zone handle made from a raw test zone. */
inline dbm::zone_t handleOf(const Zone& z)
{
    return dbm::zone_t::fromRaw(z.data(), z.dim);
}

/** Whether the block is on the free list of its dimension (compares addresses only). */
inline bool isOnFreeList(const dbm::zoneblock_t* block, uint32_t dim)
{
    if (dim >= dbm::blockFreeLists.size) {
        return false;
    }
    for (const dbm::zoneblock_t* b = dbm::blockFreeLists.heads[dim]; b != nullptr; b = b->next) {
        if (b == block) {
            return true;
        }
    }
    return false;
}

}
