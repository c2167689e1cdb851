#ifndef KORVAL_STORAGE_DBMSTORAGE_H
#define KORVAL_STORAGE_DBMSTORAGE_H

#include "dbm/PackedZone.h"
#include "storage/ZoneDecodeCache.h"
#include "storage/ZoneStorage.h"

#include <cstdint>
#include <vector>

namespace storage
{
    /**
     * Keeps closed zones packed as copies without the diagonal, on 16 bits
     * when asked and every finite bound fits, else on 32. A reference count
     * that reaches 0xFFFF saturates: the zone is then never freed. The
     * matrix of every zone stored or found goes into the decode cache, so
     * that the relation and union tests that follow at once on its handle
     * read it plainly.
     */
    class DBMStorage : public AbstractZoneStorage
    {
    public:
        DBMStorage(base::DataAllocator* allocator, uint8_t growthShift, bool use16);

        uint32_t retrieve(dbm::zone_t& zone, uint32_t handle) override;
        uint32_t store(const dbm::zone_t& zone, uint32_t hash) override;
        void release(uint32_t handle) override;
        dbm::relcode_t relation(const dbm::zone_t& zone, uint32_t handle) override;
        void convexUnion(dbm::zone_t& zone, uint32_t handle) override;

        /** The reference count of a stored zone; SATURATED when it no longer counts. */
        uint32_t getReferenceCount(uint32_t handle) const noexcept;

        static constexpr uint32_t SATURATED = 0xFFFF;

    protected:
        /**
         * The handle of a stored zone equal to the matrix (matches tells,
         * given the packed form), one reference more; else a new record
         * packed by pack (called with the allocator and its allocation
         * callback, reserving the three record words in front).
         */
        template <class Matches, class Pack>
        uint32_t findOrInsert(const dbm::bound_t* matrix, uint32_t dim, uint32_t hash, Matches matches, Pack pack);

        /** The matrix of a zone to be stored: non-empty, dimension 2 or more (else null, for handle 0). */
        static const dbm::bound_t* storedMatrix(const dbm::zone_t& zone);

        bool use16;

    private:
        /** The scratch matrix, for dim x dim entries. */
        dbm::bound_t* scratchFor(uint32_t dim);

        uint32_t scratchCapacity;
        std::vector<dbm::bound_t> scratch;
        ZoneDecodeCache cache;
    };

    /** Keeps closed zones packed as their minimal constraint graph. */
    class MinDBMStorage : public DBMStorage
    {
    public:
        MinDBMStorage(base::DataAllocator* allocator, uint8_t growthShift, bool use16);

        uint32_t store(const dbm::zone_t& zone, uint32_t hash) override;

    private:
        /** The bit matrix of the minimal graph of the zone being stored; grows only. */
        std::vector<uint32_t> graph;
    };
}

#endif
