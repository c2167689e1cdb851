// The hash-consing stores of explored states: bytes per stored value and
// the time of a store (new values), a find (storing a value again) and a
// relation test against a stored zone.
//
// Vectors: "L10" vectors of 10 values 0..7 and "L3" vectors of 3 values
// 0..127, value i of a family being the digits of i, in the plain (Copy)
// and the compact (Compress) store. Zones: random reached zones of
// dimensions 3, 10 and 30 (from short runs of delays, guards, invariants and
// resets), each moved along the diagonal by 0..255 to make as many distinct
// zones as asked, in the four zone types. The memory of a stored value is
// the allocator's words in use and the chain array over the number of
// values, as "bytes" (records) and "table bytes" (the chain
// array); in the compact store vectors held in their handle take no bytes
// at all.

#include "storage/DBMStorage.h"
#include "storage/DiscreteStorage.h"

#include "base/Hash.h"
#include "dbm/RawZone.h"

#include "../dbm/ReachedZones.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

using dbm::bound_t;

constexpr uint32_t BATCH = 4096;
constexpr uint32_t RING = 4096;

// --- Vectors -------------------------------------------------------------------

struct VectorFamily
{
    uint32_t length;
    uint32_t base;   // values 0 .. base - 1
};

const VectorFamily families[] = {{10, 8}, {3, 128}};

void vectorOf(const VectorFamily& family, uint64_t i, int32_t* out)
{
    for (uint32_t k = 0; k < family.length; ++k) {
        out[k] = static_cast<int32_t>(i % family.base);
        i /= family.base;
    }
}

uint32_t hashOf(const int32_t* words, uint32_t n)
{
    return base_hashWords(reinterpret_cast<const uint32_t*>(words), n, 0);
}

/**
 * Stores the values 0 .. n - 1 in batches: prepare (slot, value) readies a
 * value in a slot of the batch with the timing paused, put (slot) stores it
 * and answers its handle. The first RING handles are kept.
 */
template <class Prepare, class Put>
void fillInBatches(uint64_t n, benchmark::State* timed, Prepare prepare, Put put, std::vector<uint32_t>& handles)
{
    for (uint64_t first = 0; first < n; first += BATCH) {
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(BATCH, n - first));
        if (timed != nullptr) {
            timed->PauseTiming();
        }
        for (uint32_t k = 0; k < count; ++k) {
            prepare(k, first + k);
        }
        if (timed != nullptr) {
            timed->ResumeTiming();
        }
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t h = put(k);
            if (handles.size() < RING) {
                handles.push_back(h);
            }
        }
    }
}

void countBytes(benchmark::State& state, uint64_t recordBytes, uint32_t chains, uint64_t n)
{
    state.counters["bytes"] = static_cast<double>(recordBytes) / static_cast<double>(n);
    state.counters["table bytes"] = 4.0 * chains / static_cast<double>(n);
}

/** A vector store filled with the first n vectors of a family, and their handles. */
struct FilledVectors
{
    base::Pointer<base::DataAllocator> allocator{new base::DataAllocator()};
    base::Pointer<storage::DiscreteStorage> store;
    std::vector<uint32_t> handles;

    FilledVectors(int32_t type, const VectorFamily& family, uint64_t n, benchmark::State* timed)
        : store(storage::createDiscreteStorage(allocator.get(), 0, type))
    {
        std::vector<int32_t> batch(static_cast<size_t>(BATCH) * family.length);
        std::vector<uint32_t> hashes(BATCH);
        fillInBatches(
            n, timed,
            [&](uint32_t k, uint64_t i) {
                int32_t* v = &batch[static_cast<size_t>(k) * family.length];
                vectorOf(family, i, v);
                hashes[k] = hashOf(v, family.length);
            },
            [&](uint32_t k) {
                return store->store(&batch[static_cast<size_t>(k) * family.length], family.length, hashes[k]);
            },
            handles);
    }

    /** Bytes of records, and of the chain array, per value stored. */
    void count(benchmark::State& state, uint64_t n) const
    {
        countBytes(state, allocator->getBytesInUse(), store->getChainCount(), n);
    }
};

/** Seconds per store, from the time of the iterations that each store n values. */
benchmark::Counter perStore(uint64_t n)
{
    return benchmark::Counter(static_cast<double>(n),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void vectorStore(benchmark::State& state)
{
    const int32_t type = static_cast<int32_t>(state.range(0));
    const VectorFamily& family = families[state.range(1)];
    const uint64_t n = static_cast<uint64_t>(state.range(2));
    for (auto _ : state) {
        FilledVectors filled(type, family, n, &state);
        state.PauseTiming();
        filled.count(state, n);
        state.ResumeTiming();
    }
    state.counters["s/store"] = perStore(n);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void vectorFind(benchmark::State& state)
{
    const int32_t type = static_cast<int32_t>(state.range(0));
    const VectorFamily& family = families[state.range(1)];
    const uint64_t n = static_cast<uint64_t>(state.range(2));
    // The last filled store is kept for the runs of the same arguments.
    static std::unique_ptr<FilledVectors> kept;
    static std::vector<int64_t> keptKey;
    const std::vector<int64_t> key{state.range(0), state.range(1), state.range(2)};
    if (!kept || keptKey != key) {
        kept.reset();
        kept.reset(new FilledVectors(type, family, n, nullptr));
        keptKey = key;
    }
    FilledVectors& filled = *kept;
    std::vector<int32_t> ring(static_cast<size_t>(RING) * family.length);
    std::vector<uint32_t> hashes(RING);
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(RING, n));
    for (uint32_t k = 0; k < count; ++k) {
        vectorOf(family, k, &ring[static_cast<size_t>(k) * family.length]);
        hashes[k] = hashOf(&ring[static_cast<size_t>(k) * family.length], family.length);
    }
    uint32_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filled.store->store(&ring[static_cast<size_t>(k) * family.length], family.length, hashes[k]));
        k = k + 1 == count ? 0 : k + 1;
    }
    filled.count(state, n);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

const char* const vectorTypeNames[] = {"Copy", "Compress"};
const char* const familyNames[] = {"L10", "L3"};

void vectorArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"type", "family", "n"});
    for (int64_t type : {0, 1}) {
        for (int64_t n : {1000, 100000, 10000000}) {
            b->Args({type, 0, n});
        }
        for (int64_t n : {1000, 100000, 2000000}) {
            b->Args({type, 1, n});
        }
    }
}

// --- Zones ---------------------------------------------------------------------

/** Random reached zones of one dimension: short runs from the zero point. */
std::vector<std::vector<bound_t>> reachedZones(uint32_t dim, uint32_t count)
{
    std::mt19937 random(0x73746f72 + dim);
    std::vector<std::vector<bound_t>> zones;
    std::set<std::vector<bound_t>> seen;
    for (uint32_t attempt = 0; zones.size() < count; ++attempt) {
        std::vector<bound_t> zone = bench_reachedZone(dim, random);
        // Distinct bases while they can be found.
        if (seen.insert(zone).second || attempt > 64 * count) {
            zones.push_back(zone);
        }
    }
    return zones;
}

/**
 * Zone i of a dimension: base zone i / shifts moved along the diagonal by
 * i % shifts (time passing). Up to 4096 distinct random bases, each moved
 * at least 16 ways.
 */
struct ZoneFamily
{
    uint32_t dim;
    uint32_t shifts;
    std::vector<std::vector<bound_t>> bases;

    ZoneFamily(uint32_t dim, uint64_t n) : dim(dim)
    {
        const uint64_t baseCount = std::min<uint64_t>((n + 15) / 16, 4096);
        shifts = static_cast<uint32_t>((n + baseCount - 1) / baseCount);
        bases = reachedZones(dim, static_cast<uint32_t>(baseCount));
    }

    void zoneOf(uint64_t i, bound_t* out) const
    {
        const std::vector<bound_t>& base = bases[i / shifts];
        std::copy(base.begin(), base.end(), out);
        const int32_t shift = 2 * static_cast<int32_t>(i % shifts);
        for (uint32_t k = 1; k < dim; ++k) {
            bound_t& upper = out[static_cast<size_t>(k) * dim];
            if (upper != dbm::infinity) {
                upper += shift;
            }
            out[k] -= shift;
        }
    }
};

uint32_t zoneHash(const bound_t* matrix, uint32_t dim)
{
    return base_hashWords(reinterpret_cast<const uint32_t*>(matrix), static_cast<size_t>(dim) * dim, dim);
}

struct FilledZones
{
    base::Pointer<base::DataAllocator> allocator{new base::DataAllocator()};
    base::Pointer<storage::ZoneStorage> store;
    std::vector<uint32_t> handles;

    FilledZones(int32_t type, const ZoneFamily& family, uint64_t n, benchmark::State* timed)
        : store(storage::createZoneStorage(allocator.get(), 0, type))
    {
        const uint32_t dim = family.dim;
        std::vector<dbm::zone_t> batch(BATCH, dbm::zone_t::unconstrained(dim));
        std::vector<uint32_t> hashes(BATCH);
        for (dbm::zone_t& z : batch) {
            z.getMutableMatrix();   // each its own block
        }
        fillInBatches(
            n, timed,
            [&](uint32_t k, uint64_t i) {
                bound_t* m = batch[k].getMutableMatrix();
                family.zoneOf(i, m);
                hashes[k] = zoneHash(m, dim);
            },
            [&](uint32_t k) { return store->store(batch[k], hashes[k]); }, handles);
    }

    /** Bytes of records, and of the chain array, per distinct zone stored. */
    void count(benchmark::State& state, uint64_t) const
    {
        countBytes(state, allocator->getBytesInUse(), store->getChainCount(), store->getCount());
        state.counters["stored"] = store->getCount();
    }
};

void zoneStore(benchmark::State& state)
{
    const int32_t type = static_cast<int32_t>(state.range(0));
    const uint32_t dim = static_cast<uint32_t>(state.range(1));
    const uint64_t n = static_cast<uint64_t>(state.range(2));
    const ZoneFamily family(dim, n);
    for (auto _ : state) {
        FilledZones filled(type, family, n, &state);
        state.PauseTiming();
        filled.count(state, n);
        state.ResumeTiming();
    }
    state.counters["raw bytes"] = 4.0 * dim * dim;
    state.counters["s/store"] = perStore(n);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

/** The filled store of the last zone arguments and a ring of its zones with their handles. */
struct ZoneRing
{
    std::unique_ptr<FilledZones> filled;
    std::vector<dbm::zone_t> zones;
    std::vector<uint32_t> hashes;
};

ZoneRing& zoneRing(benchmark::State& state)
{
    static ZoneRing ring;
    static std::vector<int64_t> key;
    const std::vector<int64_t> wanted{state.range(0), state.range(1), state.range(2)};
    if (!ring.filled || key != wanted) {
        ring.filled.reset();
        const uint32_t dim = static_cast<uint32_t>(state.range(1));
        const uint64_t n = static_cast<uint64_t>(state.range(2));
        const ZoneFamily family(dim, n);
        ring.filled.reset(new FilledZones(static_cast<int32_t>(state.range(0)), family, n, nullptr));
        ring.zones.clear();
        ring.hashes.clear();
        std::vector<bound_t> m(static_cast<size_t>(dim) * dim);
        for (uint32_t k = 0; k < ring.filled->handles.size(); ++k) {
            family.zoneOf(k, m.data());
            ring.zones.push_back(dbm::zone_t::fromRaw(m.data(), dim));
            ring.hashes.push_back(zoneHash(m.data(), dim));
        }
        key = wanted;
    }
    return ring;
}

void zoneFind(benchmark::State& state)
{
    ZoneRing& ring = zoneRing(state);
    const size_t count = ring.zones.size();
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ring.filled->store->store(ring.zones[k], ring.hashes[k]));
        k = k + 1 == count ? 0 : k + 1;
    }
    ring.filled->count(state, static_cast<uint64_t>(state.range(2)));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

/**
 * Relation of a zone to a stored zone: "equal" tests each ring zone against
 * its own stored copy, "other" against the next ring zone's, both with the
 * decode cache cold (the ring is longer than the cache); "cached" tests
 * every ring zone against one stored zone that stays in the cache.
 */
void zoneRelation(benchmark::State& state)
{
    ZoneRing& ring = zoneRing(state);
    const int64_t mode = state.range(3);
    const std::vector<uint32_t>& handles = ring.filled->handles;
    const size_t count = ring.zones.size();
    storage::ZoneStorage& store = *ring.filled->store;
    size_t k = 0;
    for (auto _ : state) {
        const uint32_t h = mode == 0 ? handles[k] : mode == 1 ? handles[k + 1 == count ? 0 : k + 1] : handles[0];
        benchmark::DoNotOptimize(store.relation(ring.zones[k], h));
        k = k + 1 == count ? 0 : k + 1;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

const int64_t zoneSizes[][3] = {{1000, 100000, 10000000}, {1000, 100000, 1000000}, {1000, 10000, 100000}};

void zoneArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"type", "dim", "n"});
    const int64_t dims[] = {3, 10, 30};
    for (int64_t type = 0; type < 4; ++type) {
        for (int d = 0; d < 3; ++d) {
            for (int64_t n : zoneSizes[d]) {
                b->Args({type, dims[d], n});
            }
        }
    }
}

void relationArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"type", "dim", "n", "mode"});
    const int64_t dims[] = {3, 10, 30};
    for (int64_t type = 0; type < 4; ++type) {
        for (int d = 0; d < 3; ++d) {
            for (int64_t mode = 0; mode < 3; ++mode) {
                b->Args({type, dims[d], zoneSizes[d][1], mode});
            }
        }
    }
}

} // namespace

BENCHMARK(vectorStore)->Apply(vectorArguments)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(vectorFind)->Apply(vectorArguments);
BENCHMARK(zoneStore)->Apply(zoneArguments)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(zoneFind)->Apply(zoneArguments);
BENCHMARK(zoneRelation)->Apply(relationArguments);
