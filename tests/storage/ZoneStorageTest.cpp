/*
 * Runs parameterized tests over the zone storages that createZoneStorage builds for types 0 to 3,
 * named at the end Copy32, Copy16, Graph32 and Graph16. Put stores the raw matrix of a test zone
 * with its word hash and answers a handle. Get retrieves into a zone of dimension 4, so every
 * check also covers retrieve changing the dimension. Handle 0 is the one-clock zone. The tests
 * cover reference counts up to saturation, unlinking within a hash chain, a decode cache indexed
 * by the handle modulo SLOTS, relation and convex union against the raw dbm functions, records
 * spread over several pools and the bad_alloc thrown when handles can reach no further. The last
 * test reads the packed header flags that each type sets.
 */
#include "storage/DBMStorage.h"

#include "../dbm/PackedTestZones.h"

#include "base/Exceptions.h"
#include "base/Hash.h"
#include "dbm/PackedZoneOperations.h"
#include "dbm/RawZone.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

using dbm::zone_t;
using packedtest::ZoneMaker;
using testzone::Zone;

namespace
{
    uint32_t hashOf(const Zone& z)
    {
        // The hash put passes to the store, so equal zones always come with equal hashes.
        return base_hashWords(reinterpret_cast<const uint32_t*>(z.data()), z.m.size(), z.dim);
    }

    Zone matrixOf(const zone_t& z)
    {
        Zone out(z.getDimension());
        z.copyTo(out.data(), out.dim);
        return out;
    }

    /** The zone moved by t along the diagonal (every clock t later): distinct for distinct t. */
    Zone later(Zone z, int32_t t)
    {
        // Entries hold doubled constants: adding 2t raises each finite upper bound by t and
        // subtracting 2t from row 0 raises each lower bound by t, while differences between clocks
        // stay the same. For example x in [0, 3] with t = 2 becomes [2, 5].
        for (uint32_t i = 1; i < z.dim; ++i) {
            if (z(i, 0) != dbm::infinity) {
                z(i, 0) += 2 * t;
            }
            z(0, i) -= 2 * t;
        }
        return z;
    }

    /** A zone of dimension dim that the factories pack in the same size each: 0 <= x_i - x_j <= c. */
    Zone boxed(uint32_t dim, int32_t c)
    {
        testzone::Constraints constraints;
        for (uint32_t i = 1; i < dim; ++i) {
            // Each clock has only an upper bound, c plus its index: boxed(3, 5) gives x1 <= 6 and
            // x2 <= 7.
            constraints.push_back(testzone::le(i, 0, c + static_cast<int32_t>(i)));
        }
        return Zone(dim, constraints);
    }

    /**
     * A zone whose minimal graph is large: clock i in [10 i, 10 i + 5] and
     * at most 3 ahead of clock i - 1, so that every form takes many words.
     */
    Zone chained(uint32_t dim)
    {
        testzone::Constraints constraints;
        for (uint32_t i = 1; i < dim; ++i) {
            const int32_t low = 10 * static_cast<int32_t>(i);
            // For dimension 10 the clocks 1 to 9 span [10, 15], [20, 25] and so on up to [90, 95].
            for (const constraint_t& c : testzone::between(i, low, low + 5)) {
                constraints.push_back(c);
            }
            if (i > 1) {
                // Each clock is at most 13 above the one before it.
                constraints.push_back(testzone::le(i, i - 1, 13));
            }
        }
        return Zone(dim, constraints);
    }

    class ZoneStorageTest : public ::testing::TestWithParam<int32_t>
    {
    protected:
        base::Pointer<base::DataAllocator> allocator{new base::DataAllocator()};
        // A fresh allocator and store for every test; the storage type is the test parameter.
        base::Pointer<storage::ZoneStorage> store = storage::createZoneStorage(allocator.get(), 0, GetParam());

        uint32_t put(const Zone& z) { return store->store(zone_t::fromRaw(z.data(), z.dim), hashOf(z)); }

        Zone get(uint32_t handle)
        {
            // Retrieve reshapes the zone of dimension 4 and answers the dimension, which must
            // equal the zone's new one.
            zone_t z = zone_t::unconstrained(4);
            const uint32_t dim = store->retrieve(z, handle);
            EXPECT_EQ(dim, z.getDimension());
            return matrixOf(z);
        }

        uint32_t references(uint32_t handle)
        {
            // Reference counts are read through DBMStorage, which the test takes every created
            // storage to be.
            return static_cast<storage::DBMStorage*>(store.get())->getReferenceCount(handle);
        }

        /** Stores zones until one takes the decode-cache slot of the handle; answers that one's handle. */
        uint32_t evict(uint32_t handle, std::vector<uint32_t>& fillers)
        {
            // Shifted boxes of dimension 3 are stored from t = 101 on until a new handle falls
            // into the slot of the given one; every filler keeps its reference, so the evicting
            // zone stays stored.
            const uint32_t slot = handle % storage::ZoneDecodeCache::SLOTS;
            for (int32_t t = 1;; ++t) {
                const uint32_t h = put(later(boxed(3, 5), 100 + t));
                fillers.push_back(h);
                if (h != handle && h % storage::ZoneDecodeCache::SLOTS == slot) {
                    return h;
                }
            }
        }
    };
}

TEST_P(ZoneStorageTest, OneClockZoneIsHandleZero)
{
    // The unit zone gets handle 0 whatever its hash, and storing it does not raise the count.
    EXPECT_EQ(store->store(dbm::unitZone(), 99), 0u);
    EXPECT_EQ(put(Zone(1)), 0u);
    EXPECT_EQ(store->getCount(), 0u);
    zone_t z = zone_t::unconstrained(5);
    // Handle 0 reshapes even a zone of dimension 5 to dimension 1 and answers 1.
    EXPECT_EQ(store->retrieve(z, 0), 1u);
    ASSERT_EQ(z.getDimension(), 1u);
    EXPECT_EQ(z(0, 0), dbm::leZero);
    for (const zone_t& any : {zone_t::unconstrained(1), zone_t::unconstrained(3), zone_t::zero(6)}) {
        // Handle 0 compares as Equal with a zone of any dimension.
        EXPECT_EQ(store->relation(any, 0), dbm::Equal);
    }
    zone_t kept = zone_t::zero(3);
    // A union with handle 0 leaves the zone as it was.
    store->convexUnion(kept, 0);
    EXPECT_EQ(matrixOf(kept), matrixOf(zone_t::zero(3)));
    store->release(0);
}

TEST_P(ZoneStorageTest, ReferencesKeepAZoneUntilTheLastRelease)
{
    const Zone z = boxed(4, 3);
    const uint32_t h = put(z);
    EXPECT_NE(h, 0u);
    // Handles of stored zones are nonzero multiples of 4.
    EXPECT_EQ(h % 4, 0u);
    EXPECT_EQ(put(z), h);
    EXPECT_EQ(references(h), 2u);
    store->release(h);
    // One reference is left, so the zone is still counted and readable.
    EXPECT_EQ(store->getCount(), 1u);
    EXPECT_EQ(get(h), z);
    EXPECT_EQ(references(h), 1u);
    // The size is read from the packed form before the last release gives up the record.
    const uint32_t size = dbm_packedGetSize(allocator->atPosition(h));
    store->release(h);
    EXPECT_EQ(store->getCount(), 0u);
    // The record also takes the three words before its handle.
    EXPECT_FALSE(allocator->isAllocated(allocator->atPosition(h) - 3, size + 3)) << "the record is given back";
    // Stored anew it is a new record with one reference (possibly in the same words).
    const uint32_t again = put(z);
    EXPECT_EQ(references(again), 1u);
    EXPECT_EQ(get(again), z);
    EXPECT_EQ(store->getCount(), 1u);
}

TEST_P(ZoneStorageTest, ReleaseUnlinksFromAnywhereInAChain)
{
    // Zones with one hash share one chain; take them out from the middle, the front and the end.
    std::vector<Zone> zones;
    std::vector<uint32_t> handles;
    for (int32_t t = 0; t < 5; ++t) {
        zones.push_back(later(boxed(3, 2), t));
        // The one fixed hash forces all five zones into a single chain.
        handles.push_back(store->store(zone_t::fromRaw(zones.back().data(), 3), 0xABCD1234));
    }
    for (size_t k : {2, 4, 0}) {
        store->release(handles[k]);
    }
    EXPECT_EQ(store->getCount(), 2u);
    for (size_t k : {1, 3}) {
        // The zones left in the chain are still found under their old handles.
        EXPECT_EQ(store->store(zone_t::fromRaw(zones[k].data(), 3), 0xABCD1234), handles[k]);
        EXPECT_EQ(get(handles[k]), zones[k]);
    }
    for (size_t k : {0, 2, 4}) {
        // The released zones are stored anew, each with one reference.
        const uint32_t h = store->store(zone_t::fromRaw(zones[k].data(), 3), 0xABCD1234);
        EXPECT_EQ(references(h), 1u);
        EXPECT_EQ(get(h), zones[k]);
    }
    EXPECT_EQ(store->getCount(), 5u);
}

TEST_P(ZoneStorageTest, SaturatedCountNeverFreesTheZone)
{
    const Zone kept = boxed(3, 1);
    const Zone counted = boxed(3, 2);
    uint32_t h = 0;
    uint32_t g = 0;
    // 65535 puts saturate the count of kept, while counted stops one short, at 65534.
    for (uint32_t i = 0; i < 65535; ++i) {
        h = put(kept);
    }
    for (uint32_t i = 0; i < 65534; ++i) {
        g = put(counted);
    }
    EXPECT_EQ(references(h), storage::DBMStorage::SATURATED);
    EXPECT_EQ(references(g), 65534u);
    put(kept);
    // 70000 releases can't free a saturated zone; the 65534 releases of counted free it, which
    // leaves one zone.
    for (uint32_t i = 0; i < 70000; ++i) {
        store->release(h);
    }
    for (uint32_t i = 0; i < 65534; ++i) {
        store->release(g);
    }
    EXPECT_EQ(store->getCount(), 1u) << "the counted zone went with its last release";
    EXPECT_EQ(get(h), kept);
    EXPECT_EQ(put(kept), h);
}

TEST_P(ZoneStorageTest, RandomZonesRoundTripAndKeepDistinctHandles)
{
    // The seed depends on the parameter, so each storage type gets its own random zones.
    ZoneMaker maker(4600 + GetParam());
    std::vector<std::pair<Zone, uint32_t>> stored;
    for (int i = 0; i < 300; ++i) {
        const Zone z = maker.zone(maker.dimension());
        const uint32_t h = put(z);
        ASSERT_EQ(get(h), z) << i << z;
        EXPECT_EQ(put(z), h);
        stored.emplace_back(z, h);
    }
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(get(stored[i].second), stored[i].first);
        for (size_t j = 0; j < i; ++j) {
            // Equal zones must share a handle, and distinct zones must have distinct ones.
            EXPECT_EQ(stored[i].first == stored[j].first, stored[i].second == stored[j].second);
        }
    }
}

TEST_P(ZoneStorageTest, RelationAndUnionAnswerAsOnTheMatricesCachedOrNot)
{
    ZoneMaker maker(46 + GetParam());
    std::vector<uint32_t> fillers;
    for (int i = 0; i < 60; ++i) {
        const uint32_t dim = 2 + maker.below(9);
        // Pairs from one chain of tightenings: nested, equal, or (mixed with
        // a second chain) unrelated.
        std::vector<Zone> chain = maker.chain(dim);
        std::vector<Zone> other = maker.chain(dim);
        const Zone& a = chain[maker.below(static_cast<uint32_t>(chain.size()))];
        // One time in three b comes from a second chain, which makes an unrelated pair likely.
        const Zone& b = maker.below(3) == 0 ? other.back() : chain[maker.below(static_cast<uint32_t>(chain.size()))];
        const dbm::relcode_t expected = dbm_relation(a.data(), b.data(), dim);
        Zone hull = a;
        dbm_convexUnion(hull.data(), b.data(), dim);
        const zone_t za = zone_t::fromRaw(a.data(), dim);

        // This put adds b's first reference; the put further down adds a second, hence the two
        // releases at the end.
        const uint32_t h = put(b);   // now in the cache
        EXPECT_EQ(store->relation(za, h), expected) << i;
        evict(h, fillers);
        EXPECT_EQ(store->relation(za, h), expected) << i << " decoded again";
        EXPECT_EQ(store->relation(za, h), expected) << i << " after the decoding";
        evict(h, fillers);
        zone_t u = za;
        store->convexUnion(u, h);
        EXPECT_EQ(matrixOf(u), hull) << i << " union from the packed form";
        EXPECT_EQ(matrixOf(za), a) << "the shared zone is left alone";
        put(b);   // in the cache again
        zone_t v = za;
        store->convexUnion(v, h);
        EXPECT_EQ(matrixOf(v), hull) << i << " union from the cache";
        // A zone of another dimension always relates as Different.
        EXPECT_EQ(store->relation(zone_t::unconstrained(dim + 1), h), dbm::Different);
        store->release(h);
        store->release(h);
    }
}

TEST_P(ZoneStorageTest, RetrieveDecodesAgainAfterItsCacheSlotWasTaken)
{
    const Zone z = later(boxed(6, 4), 3);
    const uint32_t h = put(z);
    std::vector<uint32_t> fillers;
    const uint32_t rival = evict(h, fillers);
    EXPECT_EQ(get(h), z);
    // Fillers started empty, so the rival, the last filler, was stored with t = 100 +
    // fillers.size().
    EXPECT_EQ(get(rival), later(boxed(3, 5), 100 + static_cast<int32_t>(fillers.size())));
    EXPECT_EQ(get(h), z);
}

TEST_P(ZoneStorageTest, EmptyZonesAreNotStoredAndUnionFillsThem)
{
    const Zone z = boxed(3, 7);
    const uint32_t h = put(z);
    // Storing an empty zone throws Bug, and an empty zone relates as Subset to any stored one.
    EXPECT_THROW(store->store(zone_t::empty(3), 5), Bug);
    EXPECT_EQ(store->relation(zone_t::empty(3), h), dbm::Subset);
    zone_t e = zone_t::empty(3);
    // A union into an empty zone yields the stored zone itself.
    store->convexUnion(e, h);
    EXPECT_EQ(matrixOf(e), z);
    zone_t wrong = zone_t::unconstrained(4);
    // A union with a zone of another dimension throws Bug.
    EXPECT_THROW(store->convexUnion(wrong, h), Bug);
}

TEST_P(ZoneStorageTest, RecordsSpanSeveralPoolsAndReadBack)
{
    const Zone base = chained(10);
    std::vector<uint32_t> handles;
    int32_t t = 0;
    // Zones are stored until a second pool exists and the count reaches a multiple of 1000.
    for (; allocator->getPoolCount() < 2 || t % 1000 != 0; ++t) {
        handles.push_back(put(later(base, t)));
    }
    // Per this check, handles in the second pool start at 1 << 24.
    EXPECT_GE(handles.back(), 1u << 24) << "the last records lie in the second pool";
    // Every 997th zone is read back as a spot check.
    for (int32_t k = 0; k < t; k += 997) {
        EXPECT_EQ(get(handles[k]), later(base, k)) << k;
    }
    for (uint32_t h : handles) {
        store->release(h);
    }
    EXPECT_EQ(store->getCount(), 0u);
}

TEST_P(ZoneStorageTest, StoringBeyondTheReachOfHandlesThrowsAndChangesNothing)
{
    // Handles may reach only one pool.
    allocator->limitPositionReach(1);
    // Most of the one pool in reach is taken already, so the store soon reaches its end.
    allocator->allocate(base::DataAllocator::POOL_WORDS - 300000);
    const Zone base = chained(10);
    std::vector<uint32_t> handles;
    int32_t t = 0;
    try {
        for (;; ++t) {
            handles.push_back(put(later(base, t)));
        }
    } catch (const std::bad_alloc&) {
    }
    // The put that threw left the count unchanged, and a second try throws again.
    EXPECT_EQ(store->getCount(), static_cast<uint32_t>(t));
    EXPECT_THROW(put(later(base, t)), std::bad_alloc);
    EXPECT_EQ(store->getCount(), static_cast<uint32_t>(t));
    for (int32_t k = 0; k < t; k += 500) {
        // Zones already stored are still found without new words, each with a second reference.
        EXPECT_EQ(put(later(base, k)), handles[k]);
        EXPECT_EQ(references(handles[k]), 2u);
    }
    // Freed words are reused within the reach.
    store->release(handles[0]);
    // handles[0] held two references, so two releases free it, and its words are reused by the
    // next store.
    store->release(handles[0]);
    EXPECT_EQ(store->getCount(), static_cast<uint32_t>(t - 1));
    EXPECT_EQ(put(later(base, 0)), handles[0]);
}

namespace
{
    std::string typeName(const ::testing::TestParamInfo<int32_t>& info)
    {
        // The names for types 0 to 3, in order.
        static const char* const names[] = {"Copy32", "Copy16", "Graph32", "Graph16"};
        return names[info.param];
    }
}

INSTANTIATE_TEST_SUITE_P(Types, ZoneStorageTest, ::testing::Values(0, 1, 2, 3), typeName);

TEST(ZoneStorageFactoryTest, TypesChooseFormAndWidth)
{
    // A zone whose bounds fit 16 bits and whose minimal graph is small.
    Zone z(8, {testzone::le(1, 0, 10), testzone::le(2, 1, 0), testzone::le(1, 2, 0)});
    const struct
    {
        int32_t type;
        bool half;
        bool graph;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {7, true, false},
                 {-1, true, false}};
    for (const auto& k : cases) {
        base::Pointer<base::DataAllocator> allocator(new base::DataAllocator());
        base::Pointer<storage::ZoneStorage> store = storage::createZoneStorage(allocator.get(), 0, k.type);
        const uint32_t h = store->store(zone_t::fromRaw(z.data(), z.dim), hashOf(z));
        // The flags are read from the header word at the handle.
        const uint32_t header = allocator->atPosition(h)[0];
        EXPECT_EQ((header & dbm::packed::HALF_ENTRIES) != 0, k.half) << k.type;
        EXPECT_EQ((header & dbm::packed::MINIMAL_GRAPH) != 0, k.graph) << k.type;
    }
}
