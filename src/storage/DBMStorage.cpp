/*
 * Keeps closed zones as packed records in the word allocator, shared by hash through the chain
 * table with a reference count in each record's header. findOrInsert serves both DBMStorage and
 * MinDBMStorage: it searches the hash's chain and bumps the count of a match, or else makes room,
 * packs a new record and links it. The two stores differ only in the match and pack callbacks they
 * pass. Stored, found and retrieved matrices, and those relation had to decode, go into the decode
 * cache by handle, and release drops the entry when it frees a record. Handle 0 stands for zones
 * of dimension 1 or less.
 */
#include "storage/DBMStorage.h"

#include "base/Exceptions.h"
#include "dbm/PackedZoneOperations.h"
#include "dbm/RawZone.h"

#include <new>

namespace storage
{
    using dbm::bound_t;

    namespace
    {
        /** Words in front of a packed zone: next, back-link, header. */
        constexpr uint32_t RECORD_WORDS = 3;
        // The low 16 bits of the header hold the reference count, and bits 16-31 hold the top hash
        // bits.
        constexpr uint32_t COUNT_MASK = 0xFFFF;
        constexpr uint32_t INITIAL_SCRATCH_CAPACITY = 13;
    }

    DBMStorage::DBMStorage(base::DataAllocator* allocator, uint8_t growthShift, bool use16)
        : AbstractZoneStorage(allocator, growthShift), use16(use16), scratchCapacity(INITIAL_SCRATCH_CAPACITY),
          scratch(INITIAL_SCRATCH_CAPACITY * INITIAL_SCRATCH_CAPACITY)
    {
    }

    // Grows only when dim passes the capacity, to dim + 2 per side. For example, dim 20 on
    // capacity 13 makes 22 * 22 = 484 entries. assign discards the old contents, so callers treat
    // the scratch as fresh on each call.
    bound_t* DBMStorage::scratchFor(uint32_t dim)
    {
        if (dim > scratchCapacity) {
            const uint32_t capacity = dim + 2;
            scratch.assign(static_cast<size_t>(capacity) * capacity, 0);
            scratchCapacity = capacity;
        }
        return scratch.data();
    }

    const bound_t* DBMStorage::storedMatrix(const dbm::zone_t& zone)
    {
        if (zone.isEmpty()) {
            throw Bug("an empty zone cannot be stored");
        }
        // A zone of dimension 1 or less yields null, which store turns into handle 0 and retrieve
        // reads back as the unit zone.
        return zone.getDimension() > 1 ? zone.getMatrix() : nullptr;
    }

    template <class Matches, class Pack>
    uint32_t DBMStorage::findOrInsert(const bound_t* matrix, uint32_t dim, uint32_t hash, Matches matches, Pack pack)
    {
        for (uint32_t h = table.first(hash); h != 0; h = table.next(h)) {
            uint32_t* packed = table.at(h);
            const uint32_t header = packed[ZoneRecordLayout::HEADER];
            // Comparing the top 16 hash bits kept in the header is a cheap filter that runs before
            // the full match on the packed form.
            if (((header ^ hash) & 0xFFFF0000u) == 0 && matches(packed)) {
                // Once the count reaches SATURATED it is left there, and release never frees the
                // record.
                if ((header & COUNT_MASK) != SATURATED) {
                    packed[ZoneRecordLayout::HEADER] = header + 1;
                }
                cache.put(h, matrix, dim);
                return h;
            }
        }
        // Made before packing, so a failed doubling leaves no allocated block behind.
        table.makeRoomForOne();
        // The returned block starts at the reserved record words, and the packed zone follows
        // them.
        uint32_t* block = pack(allocator.get(), base::DataAllocator::allocateWords);
        uint32_t* packed = block + RECORD_WORDS;
        uint32_t handle;
        // If the position cannot be had, the record is freed and nothing has been linked yet, so
        // the table and the count stay as they were.
        try {
            handle = allocator->positionOf(packed);
        } catch (...) {
            allocator->deallocate(block, RECORD_WORDS + dbm_packedGetSize(packed));
            throw;
        }
        // The new record starts with one reference; link then fills the next and back words.
        packed[ZoneRecordLayout::HEADER] = topHashBits(hash) | 1;
        table.link(handle, hash);
        cache.put(handle, matrix, dim);
        return handle;
    }

    uint32_t DBMStorage::store(const dbm::zone_t& zone, uint32_t hash)
    {
        const bound_t* matrix = storedMatrix(zone);
        if (matrix == nullptr) {
            return 0;
        }
        const uint32_t dim = zone.getDimension();
        return findOrInsert(
            matrix, dim, hash, [&](const uint32_t* packed) { return dbm_packedIsEqual(matrix, dim, packed); },
            [&](void* allocator, dbm::packalloc_t allocate) {
                return dbm_pack(matrix, dim, false, use16, allocator, allocate, base::DataAllocator::freeWords,
                                RECORD_WORDS);
            });
    }

    uint32_t DBMStorage::getReferenceCount(uint32_t handle) const noexcept
    {
        return table.at(handle)[ZoneRecordLayout::HEADER] & COUNT_MASK;
    }

    // The last reference unlinks the record and drops its cache entry before the words are freed,
    // so neither the table nor the cache keeps the handle. The freed size covers the three record
    // words in front of the packed zone.
    void DBMStorage::release(uint32_t handle)
    {
        if (handle == 0) {
            return;
        }
        uint32_t* packed = table.at(handle);
        const uint32_t header = packed[ZoneRecordLayout::HEADER];
        const uint32_t count = header & COUNT_MASK;
        if (count == SATURATED) {
            return;
        }
        if (count > 1) {
            packed[ZoneRecordLayout::HEADER] = header - 1;
            return;
        }
        table.unlink(handle);
        cache.forget(handle);
        allocator->deallocate(packed - RECORD_WORDS, RECORD_WORDS + dbm_packedGetSize(packed));
    }

    uint32_t DBMStorage::retrieve(dbm::zone_t& zone, uint32_t handle)
    {
        // Handle 0 is the unit zone of dimension 1, matching what storedMatrix maps to 0.
        if (handle == 0) {
            zone = dbm::unitZone();
            return 1;
        }
        uint32_t dim;
        const bound_t* matrix = cache.find(handle, &dim);
        if (matrix == nullptr) {
            const uint32_t* packed = table.at(handle);
            dim = dbm_packedGetDimension(packed);
            // Decodes straight into a cache slot claimed for the handle, so the next test on it
            // finds the plain matrix.
            bound_t* decoded = cache.claim(handle, dim);
            dbm_unpack(decoded, packed);
            matrix = decoded;
        }
        zone.assignRaw(matrix, dim);
        return dim;
    }

    dbm::relcode_t DBMStorage::relation(const dbm::zone_t& zone, uint32_t handle)
    {
        if (handle == 0) {
            return dbm::Equal;
        }
        if (zone.isEmpty()) {
            return dbm::Subset;
        }
        const uint32_t dim = zone.getDimension();
        const bound_t* matrix = zone.getMatrix();
        uint32_t cachedDim;
        if (const bound_t* cached = cache.find(handle, &cachedDim)) {
            // Zones of different dimensions are reported as Different rather than compared.
            return cachedDim == dim ? dbm_relation(matrix, cached, dim) : dbm::Different;
        }
        bound_t* decoded = scratchFor(dim);
        // Clearing this entry first lets the test below tell whether the call wrote a decoded
        // matrix into the scratch.
        decoded[0] = 0;
        const dbm::relcode_t answer = dbm_packedRelation(matrix, dim, table.at(handle), decoded);
        if (decoded[0] == dbm::leZero) {
            // The packed zone had to be decoded: keep it for the next test.
            cache.put(handle, decoded, dim);
        }
        return answer;
    }

    void DBMStorage::convexUnion(dbm::zone_t& zone, uint32_t handle)
    {
        if (handle == 0) {
            return;
        }
        if (zone.isEmpty()) {
            retrieve(zone, handle);   // the union of nothing and the stored zone
            return;
        }
        const uint32_t dim = zone.getDimension();
        uint32_t storedDim;
        if (const bound_t* cached = cache.find(handle, &storedDim)) {
            // Differing dimensions are a caller error here, unlike in relation, which answers
            // Different.
            if (storedDim != dim) {
                throw Bug("convex union of zones of different dimensions");
            }
            zone.convexUnionMatrix(cached, dim);
            return;
        }
        const uint32_t* packed = table.at(handle);
        if (dbm_packedGetDimension(packed) != dim) {
            throw Bug("convex union of zones of different dimensions");
        }
        bound_t* decoded = scratchFor(dim);
        // The union decodes into the scratch, and that matrix is not cached.
        dbm_packedConvexUnion(zone.getMutableMatrix(), dim, packed, decoded);
    }

    MinDBMStorage::MinDBMStorage(base::DataAllocator* allocator, uint8_t growthShift, bool use16)
        : DBMStorage(allocator, growthShift, use16)
    {
    }

    uint32_t MinDBMStorage::store(const dbm::zone_t& zone, uint32_t hash)
    {
        const bound_t* matrix = storedMatrix(zone);
        if (matrix == nullptr) {
            return 0;
        }
        const uint32_t dim = zone.getDimension();
        // The bit matrix takes dbm_bitMatrixWords(dim) words; graph keeps its largest size between
        // calls.
        const uint32_t words = dbm_bitMatrixWords(dim);
        if (graph.size() < words) {
            graph.resize(words);
        }
        uint32_t* bits = graph.data();
        // The comparisons may drop the constraints x_i >= 0 from the graph
        // and its count; packing drops them anyway.
        uint32_t count = dbm_markMinimalGraph(matrix, dim, bits);
        // The graph and count are computed once and shared by the match and the pack, and the
        // match receives count by address.
        return findOrInsert(
            matrix, dim, hash,
            [&](const uint32_t* packed) { return dbm_packedIsEqualAnalyzed(matrix, dim, bits, &count, packed); },
            [&](void* allocator, dbm::packalloc_t allocate) {
                return dbm_packAnalyzed(matrix, dim, bits, count, use16, allocator, allocate,
                                        base::DataAllocator::freeWords, RECORD_WORDS);
            });
    }

    // Type 0 gives 32-bit DBMStorage, 2 and 3 give MinDBMStorage on 32 and 16 bits, and any other
    // value, 1 included, gives DBMStorage with 16 bits allowed.
    base::Pointer<ZoneStorage> createZoneStorage(base::DataAllocator* allocator, uint8_t growthShift, int32_t type)
    {
        switch (type) {
        case 0:
            return base::Pointer<ZoneStorage>(new DBMStorage(allocator, growthShift, false));
        case 2:
            return base::Pointer<ZoneStorage>(new MinDBMStorage(allocator, growthShift, false));
        case 3:
            return base::Pointer<ZoneStorage>(new MinDBMStorage(allocator, growthShift, true));
        default:
            return base::Pointer<ZoneStorage>(new DBMStorage(allocator, growthShift, true));
        }
    }
}
