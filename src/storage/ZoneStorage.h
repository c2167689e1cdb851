#ifndef KORVAL_STORAGE_ZONESTORAGE_H
#define KORVAL_STORAGE_ZONESTORAGE_H

#include "base/DataAllocator.h"
#include "base/Object.h"
#include "dbm/RawZoneRelations.h"
#include "dbm/Zone.h"
#include "storage/ChainTable.h"

#include <cstdint>

namespace storage
{
    /**
     * Hash-consing store of closed zones: every distinct zone is kept once,
     * packed, and named by a 32-bit handle, so that equal zones have equal
     * handles. A stored zone counts its references and is freed by the
     * release of its last one. Handle 0 is the zone of dimension 1 (only
     * the reference clock) and is never stored.
     */
    class ZoneStorage : public base::Object
    {
    public:
        /** Writes the stored zone into the handle (of the stored dimension); answers the dimension. */
        virtual uint32_t retrieve(dbm::zone_t& zone, uint32_t handle) = 0;

        /**
         * The handle of the zone (non-empty), stored when new; one reference
         * more. The hash is the caller's hash of the zone: equal zones must
         * come with equal hashes.
         */
        virtual uint32_t store(const dbm::zone_t& zone, uint32_t hash) = 0;

        /** One reference less; the zone is freed with its last one. */
        virtual void release(uint32_t handle) = 0;

        /** Relation of the zone to the stored zone (Superset: the zone contains the stored one). */
        virtual dbm::relcode_t relation(const dbm::zone_t& zone, uint32_t handle) = 0;

        /** Widens the zone to its convex union with the stored zone, of the same dimension. */
        virtual void convexUnion(dbm::zone_t& zone, uint32_t handle) = 0;

        /** Number of zones stored. */
        virtual uint32_t getCount() const noexcept = 0;
        /** Number of chains of the hash table. */
        virtual uint32_t getChainCount() const noexcept = 0;
    };

    /**
     * Records of the zone stores: {next, back-link, header, packed zone};
     * the handle names the packed zone. The header keeps the top hash bits
     * in bits 16-31 and the reference count in bits 0-15.
     */
    struct ZoneRecordLayout
    {
        static constexpr int NEXT = -3;
        static constexpr int BACK = -2;
        static constexpr int HEADER = -1;
        static constexpr bool BACK_LINKED = true;
    };

    /**
     * A zone store with its table of records in a word allocator shared with
     * the other stores of one state set. Handles are positions in the
     * allocator's pools (base::DataAllocator::positionOf), so a store
     * reaches 4 GiB of records per allocator and throws std::bad_alloc
     * beyond.
     */
    class AbstractZoneStorage : public ZoneStorage
    {
    public:
        uint32_t getCount() const noexcept override { return table.getCount(); }
        uint32_t getChainCount() const noexcept override { return table.getChainCount(); }

    protected:
        AbstractZoneStorage(base::DataAllocator* allocator, uint8_t growthShift)
            : allocator(allocator), table(allocator, growthShift)
        {
        }

        base::Pointer<base::DataAllocator> allocator;
        ChainTable<ZoneRecordLayout> table;
    };

    /**
     * A new zone store on the allocator, by type: 0 copies without the
     * diagonal on 32 bits, 2 the minimal constraint graph on 32 bits, 3 the
     * minimal graph on 16 bits where every bound fits, 1 and every other
     * type copies on 16 bits where every bound fits. The growth shift is
     * that of ChainTable.
     */
    base::Pointer<ZoneStorage> createZoneStorage(base::DataAllocator* allocator, uint8_t growthShift, int32_t type);
}

#endif
