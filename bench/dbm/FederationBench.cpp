// Micro-benchmarks of federation union and constraining on federations of
// 1, 10 and 100 zones of dimension 10. Most start from a second handle on a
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

    explicit Federations(uint32_t count) : n(count), stored(dim), fresh(zoneNumber(count)), other(dim)
    {
        for (uint32_t k = 0; k < n; ++k) {
            zones.push_back(zoneNumber(k));
            stored.unionWithZone(zones.back());
            zone_t in = zones.back();
            in.constrain(2, 0, boundLE(10));
            inside.push_back(in);
            other.unionWithZone(k % 2 == 0 ? in : zoneNumber(n + 1 + k));
        }
        stored.setMutable();
    }
};

const Federations& federations(const benchmark::State& state)
{
    static Federations one(1), ten(10), hundred(100);
    const int64_t n = state.range(0);
    return n == 1 ? one : n == 10 ? ten : hundred;
}

/** Calls op on a second handle of the stored federation and the index of the next zone, once per iteration. */
template <typename Op>
void onStored(benchmark::State& state, Op op)
{
    const Federations& f = federations(state);
    uint32_t k = 0;
    for (auto _ : state) {
        fed_t g = f.stored;
        op(g, f, k);
        benchmark::DoNotOptimize(g.getNode());
        k = k + 1 == f.n ? 0 : k + 1;
    }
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

} // namespace

BENCHMARK(FedUnionZoneInside)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedUnionZoneNew)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedUnionZoneEqualPrivate)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedUnionFederation)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedConstrainUnchanged)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedConstrainEveryZone)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedConstrainDropHalf)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedConstrainPrivate)->Arg(1)->Arg(10)->Arg(100);
