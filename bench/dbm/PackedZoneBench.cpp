// Packed zones as the state stores use them, on dimensions 3, 10 and 30 (2,
// 9 and 29 clocks), in the four modes of dbm_pack: copy or minimal graph,
// 32-bit or 16-bit entries. The zones come from short random runs of delay,
// guard, invariant and reset steps from the zero point, so that they have
// the equal clocks and the sparse constraints of reached states. Every
// benchmark reports "bytes", the mean size of a packed zone in the mode
// (header included, no reserved words), beside "raw bytes" of the matrix.

#include "dbm/PackedZone.h"
#include "dbm/PackedZoneOperations.h"
#include "dbm/RawZone.h"
#include "dbm/RawZoneRelations.h"

#include "base/DataAllocator.h"

#include "ReachedZones.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using dbm::bound_t;

constexpr size_t zoneCount = 64; // a power of two

struct Mode
{
    bool minimalGraph;
    bool use16;
};

const Mode modes[] = {{false, false}, {false, true}, {true, false}, {true, true}};

/** Random reached zones of one dimension, their packed forms in each mode, and zones to compare them with. */
struct Zones
{
    uint32_t dim;
    std::vector<std::vector<bound_t>> zones;
    /** Per zone: a zone strictly inside it (one more guard). */
    std::vector<std::vector<bound_t>> inside;
    base::DataAllocator allocator;
    /** Per mode, per zone: the packed form. */
    std::vector<std::vector<const uint32_t*>> packed;
    std::vector<double> bytes;

    explicit Zones(uint32_t d) : dim(d)
    {
        std::mt19937 random(0x7061636b + d);
        auto below = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
        auto clock = [&] { return 1 + below(dim - 1); };
        while (zones.size() < zoneCount) {
            const std::vector<bound_t> zone = bench_reachedZone(dim, random);
            // Zones to compare with: the zone tightened by a guard on a clock's upper bound.
            std::vector<bound_t> tighter = zone;
            const uint32_t k = clock();
            const bound_t upper = zone[size_t(k) * dim];
            const bound_t lower = zone[k];
            const int32_t high = upper == dbm::infinity ? 40 : dbm::boundConstant(upper);
            if (high > -dbm::boundConstant(lower) &&
                dbm_constrain(tighter.data(), dim, k, 0, dbm::boundLT(high))) {
                zones.push_back(zone);
                inside.push_back(tighter);
            }
        }
        for (const Mode& mode : modes) {
            std::vector<const uint32_t*> forms;
            double total = 0;
            for (const std::vector<bound_t>& zone : zones) {
                forms.push_back(dbm_pack(zone.data(), dim, mode.minimalGraph, mode.use16, &allocator,
                                         base::DataAllocator::allocateWords, base::DataAllocator::freeWords, 0));
                total += 4.0 * dbm_packedGetSize(forms.back());
            }
            packed.push_back(forms);
            bytes.push_back(total / zoneCount);
        }
    }
};

const Zones& zonesOf(uint32_t dim)
{
    static const Zones zones3(3), zones10(10), zones30(30);
    return dim == 3 ? zones3 : dim == 10 ? zones10 : zones30;
}

/** Runs op(zones, mode, z) over the zones in turn and reports the sizes. */
template <typename Op>
void run(benchmark::State& state, Op op)
{
    const Zones& zones = zonesOf(static_cast<uint32_t>(state.range(0)));
    const size_t mode = static_cast<size_t>(state.range(1));
    size_t z = 0;
    for (auto _ : state) {
        op(zones, mode, z);
        z = (z + 1) & (zoneCount - 1);
    }
    state.counters["bytes"] = zones.bytes[mode];
    state.counters["raw bytes"] = 4.0 * zones.dim * zones.dim;
}

/** Packing into the word allocator, the block given back at once (as a store that finds the zone known). */
void Pack(benchmark::State& state)
{
    base::DataAllocator allocator;
    run(state, [&allocator](const Zones& zones, size_t mode, size_t z) {
        uint32_t* block = dbm_pack(zones.zones[z].data(), zones.dim, modes[mode].minimalGraph, modes[mode].use16,
                                   &allocator, base::DataAllocator::allocateWords, base::DataAllocator::freeWords, 0);
        benchmark::DoNotOptimize(block);
        allocator.deallocate(block, dbm_packedGetSize(block));
    });
}

void Unpack(benchmark::State& state)
{
    std::vector<bound_t> matrix(30 * 30);
    run(state, [&matrix](const Zones& zones, size_t mode, size_t z) {
        benchmark::DoNotOptimize(dbm_unpack(matrix.data(), zones.packed[mode][z]));
        benchmark::ClobberMemory();
    });
}

/** A raw zone equal to the stored one: the worst case, which decodes the minimal-graph forms. */
void RelationEqual(benchmark::State& state)
{
    std::vector<bound_t> scratch(30 * 30);
    run(state, [&scratch](const Zones& zones, size_t mode, size_t z) {
        benchmark::DoNotOptimize(
            dbm_packedRelation(zones.zones[z].data(), zones.dim, zones.packed[mode][z], scratch.data()));
    });
}

/** A raw zone inside the stored one. */
void RelationSubset(benchmark::State& state)
{
    std::vector<bound_t> scratch(30 * 30);
    run(state, [&scratch](const Zones& zones, size_t mode, size_t z) {
        benchmark::DoNotOptimize(
            dbm_packedRelation(zones.inside[z].data(), zones.dim, zones.packed[mode][z], scratch.data()));
    });
}

/** Unrelated zones of the same dimension. */
void RelationDifferent(benchmark::State& state)
{
    std::vector<bound_t> scratch(30 * 30);
    run(state, [&scratch](const Zones& zones, size_t mode, size_t z) {
        benchmark::DoNotOptimize(dbm_packedRelation(zones.zones[(z + 5) & (zoneCount - 1)].data(), zones.dim,
                                                    zones.packed[mode][z], scratch.data()));
    });
}

/** Equality with the raw zone's minimal graph computed once (it is reused, as a store does for one bucket). */
void IsEqualAnalyzed(benchmark::State& state)
{
    const Zones& zones = zonesOf(static_cast<uint32_t>(state.range(0)));
    std::vector<std::vector<uint32_t>> graphs;
    std::vector<uint32_t> counts;
    for (const std::vector<bound_t>& zone : zones.zones) {
        graphs.emplace_back(dbm_bitMatrixWords(zones.dim));
        counts.push_back(dbm_markMinimalGraph(zone.data(), zones.dim, graphs.back().data()));
    }
    run(state, [&](const Zones&, size_t mode, size_t z) {
        benchmark::DoNotOptimize(dbm_packedIsEqualAnalyzed(zones.zones[z].data(), zones.dim, graphs[z].data(),
                                                           &counts[z], zones.packed[mode][z]));
    });
}

} // namespace

// Arguments: dimension, mode (0 copy 32-bit, 1 copy 16-bit, 2 minimal graph 32-bit, 3 minimal graph 16-bit).
#define PACKED_BENCHMARK(name) BENCHMARK(name)->ArgsProduct({{3, 10, 30}, {0, 1, 2, 3}})

PACKED_BENCHMARK(Pack);
PACKED_BENCHMARK(Unpack);
PACKED_BENCHMARK(RelationEqual);
PACKED_BENCHMARK(RelationSubset);
PACKED_BENCHMARK(RelationDifferent);
PACKED_BENCHMARK(IsEqualAnalyzed);
