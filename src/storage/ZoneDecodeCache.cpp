/*
 * Fills the cache slot of a handle. claim sizes the slot's buffer for dim x dim entries and labels
 * it; put copies a matrix in, and leaves the slot empty when memory runs out.
 */
#include "storage/ZoneDecodeCache.h"

#include "base/WordArray.h"

#include <new>

namespace storage
{
    dbm::bound_t* ZoneDecodeCache::claim(uint32_t handle, uint32_t dim)
    {
        Slot& slot = slots[handle % SLOTS];
        // Cleared first, so a throw below leaves no stale handle in the slot.
        slot.handle = 0;
        const size_t entries = static_cast<size_t>(dim) * dim;
        if (slot.capacity < entries) {
            slot.matrix.reset(new dbm::bound_t[entries]);
            slot.capacity = entries;
        }
        slot.handle = handle;
        slot.dim = dim;
        return slot.matrix.get();
    }

    void ZoneDecodeCache::put(uint32_t handle, const dbm::bound_t* matrix, uint32_t dim) noexcept
    {
        try {
            base_copyWords(claim(handle, dim), matrix, static_cast<size_t>(dim) * dim);
        } catch (const std::bad_alloc&) {
            // Only a cache: the slot stays empty.
        }
    }
}
