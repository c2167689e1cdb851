// Micro-benchmarks of federation union, constraining, subtraction and exact
// inclusion on federations of 1, 10 and 100 zones of dimension 10. Most start from a second handle on a
// stored federation, as the successor computation does: an operation that
// changes nothing keeps sharing the node, one that changes it copies the
// list (the zones keep sharing their blocks until they change).

#include "dbm/Federation.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using dbm::boundLE;
using dbm::fed_t;
using dbm::zone_t;

constexpr uint32_t dim = 10;

/** Zone k: x1 in [3k, 3k + 1], a few more constraints varying with k; x2 unbounded above. */
zone_t zoneNumber(uint32_t k)
{
    zone_t z = zone_t::unconstrained(dim);
    const int32_t c = static_cast<int32_t>(k);
    z.constrain(0, 1, boundLE(-3 * c));
    z.constrain(1, 0, boundLE(3 * c + 1));
    z.constrain(3, 4, boundLE(static_cast<int32_t>(k % 5)));
    z.constrain(0, 5, boundLE(-static_cast<int32_t>(k % 7)));
    z.constrain(6, 0, boundLE(40 + c));
    z.constrain(7, 8, dbm::boundLT(2));
    return z;
}

struct Federations
{
    uint32_t n;
    /** The zones 0 to n - 1, pairwise disjoint. */
    std::vector<zone_t> zones;
    fed_t stored;
    /** Per zone a zone strictly inside it. */
    std::vector<zone_t> inside;
    /** A zone disjoint from all. */
    zone_t fresh;
    /** n zones: every other one inside a stored zone, the others new. */
    fed_t other;

    /** Per stored zone its two halves, x2 <= 10 and x2 >= 10: each zone is covered only by two. */
    fed_t halves;
    /** Per stored zone a zone reaching beyond it (x1 up to 3k + 2): covered by nothing. */
    std::vector<zone_t> beyond;
    /** The zones inside, as one federation. */
    fed_t insideAll;

    explicit Federations(uint32_t count)
        : n(count), stored(dim), fresh(zoneNumber(count)), other(dim), halves(dim), insideAll(dim)
    {
        for (uint32_t k = 0; k < n; ++k) {
            zones.push_back(zoneNumber(k));
            stored.unionWithZone(zones.back());
            zone_t in = zones.back();
            in.constrain(2, 0, boundLE(10));
            inside.push_back(in);
            insideAll.unionWithZone(in);
            other.unionWithZone(k % 2 == 0 ? in : zoneNumber(n + 1 + k));
            zone_t upper = zones.back();
            upper.constrain(0, 2, boundLE(-10));
            halves.unionWithZone(in);
            halves.unionWithZone(upper);
            zone_t wide = zones.back();
            wide.unboundAbove(1);
            wide.constrain(1, 0, boundLE(3 * static_cast<int32_t>(k) + 2));
            beyond.push_back(wide);
        }
        stored.setMutable();
        halves.setMutable();
    }
};

const Federations& federations(const benchmark::State& state)
{
    static Federations one(1), ten(10), hundred(100);
    const int64_t n = state.range(0);
    return n == 1 ? one : n == 10 ? ten : hundred;
}

/** Calls op with the federations and the index of the next zone once per iteration; keeps its result. */
template <typename Op>
void eachZone(benchmark::State& state, Op op)
{
    const Federations& f = federations(state);
    uint32_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(op(f, k));
        k = k + 1 == f.n ? 0 : k + 1;
    }
}

/** Calls op on a second handle of the stored federation and the index of the next zone, once per iteration. */
template <typename Op>
void onStored(benchmark::State& state, Op op)
{
    eachZone(state, [&op](const Federations& f, uint32_t k) {
        fed_t g = f.stored;
        op(g, f, k);
        return g.size();
    });
}

// --- Union ------------------------------------------------------------------------

/** A zone strictly inside a stored one: the scan alone, the node stays shared. */
void FedUnionZoneInside(benchmark::State& state)
{
    onStored(state, [](fed_t& g, const Federations& f, uint32_t k) { g.unionWithZone(f.inside[k]); });
}

/** A new disjoint zone: the scan, a copy of the list and the push. */
void FedUnionZoneNew(benchmark::State& state)
{
    onStored(state, [](fed_t& g, const Federations& f, uint32_t) { g.unionWithZone(f.fresh); });
}

/** A zone equal to a stored one on a private federation: removed and pushed again in place. */
void FedUnionZoneEqualPrivate(benchmark::State& state)
{
    const Federations& f = federations(state);
    fed_t g = f.stored;
    g.setMutable();
    uint32_t k = 0;
    for (auto _ : state) {
        g.unionWithZone(f.zones[k]);
        benchmark::DoNotOptimize(g.getNode());
        k = k + 1 == f.n ? 0 : k + 1;
    }
}

/** Union with a federation of n zones, half of them inside stored zones. */
void FedUnionFederation(benchmark::State& state)
{
    onStored(state, [](fed_t& g, const Federations& f, uint32_t) { g.unionWith(f.other); });
}

// --- Constrain --------------------------------------------------------------------

/** A constraint every zone satisfies: the tests alone, the node stays shared. */
void FedConstrainUnchanged(benchmark::State& state)
{
    onStored(state, [](fed_t& g, const Federations&, uint32_t) {
        benchmark::DoNotOptimize(g.constrain(5, 0, dbm::infinity));
        benchmark::DoNotOptimize(g.constrain(1, 0, boundLE(1000)));
    });
}

/** A constraint that tightens every zone: the list and every block copied and closed. */
void FedConstrainEveryZone(benchmark::State& state)
{
    onStored(state, [](fed_t& g, const Federations&, uint32_t) {
        benchmark::DoNotOptimize(g.constrain(2, 0, boundLE(50)));
    });
}

/** A constraint that empties half of the zones and leaves the others as they are. */
void FedConstrainDropHalf(benchmark::State& state)
{
    onStored(state, [](fed_t& g, const Federations& f, uint32_t) {
        benchmark::DoNotOptimize(g.constrain(1, 0, boundLE(static_cast<int32_t>(3 * (f.n / 2) + 1))));
    });
}

/** Constraining a private federation in place, by a constraint that changes nothing the second time. */
void FedConstrainPrivate(benchmark::State& state)
{
    const Federations& f = federations(state);
    fed_t g = f.stored;
    g.setMutable();
    g.constrain(2, 0, boundLE(50));
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.constrain(2, 0, boundLE(50)));
    }
}

// --- Subtraction ------------------------------------------------------------------

/** A zone that meets no stored zone: the intersection tests alone, the node stays shared. */
void FedSubtractZoneApart(benchmark::State& state)
{
    onStored(state, [](fed_t& g, const Federations& f, uint32_t) { g.subtractZone(f.fresh); });
}

/** A zone inside one stored zone: the list copied, that zone split along the zone's minimal graph. */
void FedSubtractZoneSplit(benchmark::State& state)
{
    onStored(state, [](fed_t& g, const Federations& f, uint32_t k) { g.subtractZone(f.inside[k]); });
}

/** A federation of n zones, half of them inside stored zones. */
void FedSubtractFederation(benchmark::State& state)
{
    onStored(state, [](fed_t& g, const Federations& f, uint32_t) { g.subtract(f.other); });
}

// --- Exact inclusion -----------------------------------------------------------------

/** A zone inside one stored zone: found by the zone-against-zone tests. */
void FedZoneSubsetInOneZone(benchmark::State& state)
{
    eachZone(state, [](const Federations& f, uint32_t k) { return f.inside[k].isSubsetOfFed(f.stored); });
}

/** A zone covered only by two zones together: the exact test subtracts. */
void FedZoneSubsetOfTwoZones(benchmark::State& state)
{
    eachZone(state, [](const Federations& f, uint32_t k) { return f.zones[k].isSubsetOfFed(f.halves); });
}

/** A zone reaching beyond the zone it meets: not included, found by subtracting. */
void FedZoneSubsetNot(benchmark::State& state)
{
    eachZone(state, [](const Federations& f, uint32_t k) { return f.beyond[k].isSubsetOfFed(f.halves); });
}

/** n zones, each inside one stored zone. */
void FedSubsetOfEachInOne(benchmark::State& state)
{
    eachZone(state, [](const Federations& f, uint32_t) { return f.insideAll.isSubsetOf(f.stored); });
}

/** The stored zones against their halves: every zone needs the subtraction. */
void FedSubsetOfByHalves(benchmark::State& state)
{
    eachZone(state, [](const Federations& f, uint32_t) { return f.stored.isSubsetOf(f.halves); });
}

} // namespace

BENCHMARK(FedUnionZoneInside)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedUnionZoneNew)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedUnionZoneEqualPrivate)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedUnionFederation)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedConstrainUnchanged)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedConstrainEveryZone)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedConstrainDropHalf)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedConstrainPrivate)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedSubtractZoneApart)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedSubtractZoneSplit)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedSubtractFederation)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedZoneSubsetInOneZone)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedZoneSubsetOfTwoZones)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedZoneSubsetNot)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedSubsetOfEachInOne)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedSubsetOfByHalves)->Arg(1)->Arg(10)->Arg(100);
