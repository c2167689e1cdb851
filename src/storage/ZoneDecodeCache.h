#ifndef KORVAL_STORAGE_ZONEDECODECACHE_H
#define KORVAL_STORAGE_ZONEDECODECACHE_H

#include "dbm/Bound.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace storage
{
    /**
     * Decoded matrices of recently used stored zones, so that the relation
     * and union tests that follow a store read a plain matrix instead of
     * decoding the packed form. The slot of a handle is handle mod SLOTS; a
     * slot holds one handle and is taken over by the next handle that maps
     * to it. Slot buffers only grow.
     */
    class ZoneDecodeCache
    {
    public:
        static constexpr uint32_t SLOTS = 373;

        /** The cached matrix of the handle and its dimension, or null. */
        const dbm::bound_t* find(uint32_t handle, uint32_t* dim) const noexcept
        {
            const Slot& slot = slots[handle % SLOTS];
            if (slot.handle != handle) {
                return nullptr;
            }
            *dim = slot.dim;
            return slot.matrix.get();
        }

        /**
         * The buffer of dim x dim entries of the handle's slot, for the caller
         * to fill with the handle's matrix at once. Throws std::bad_alloc
         * (leaving the slot empty) when a larger buffer cannot be had.
         */
        dbm::bound_t* claim(uint32_t handle, uint32_t dim);

        /** Keeps a copy of the matrix for the handle; without memory for it the slot is left empty. */
        void put(uint32_t handle, const dbm::bound_t* matrix, uint32_t dim) noexcept;

        /** Empties the handle's slot when it holds the handle (the handle is about to name another zone). */
        void forget(uint32_t handle) noexcept
        {
            Slot& slot = slots[handle % SLOTS];
            if (slot.handle == handle) {
                slot.handle = 0;
            }
        }

    private:
        struct Slot
        {
            uint32_t handle = 0;   // 0: empty (handle 0 is never stored)
            uint32_t dim = 0;
            size_t capacity = 0;
            std::unique_ptr<dbm::bound_t[]> matrix;
        };

        Slot slots[SLOTS];
    };
}

#endif
