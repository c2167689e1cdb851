// Micro-benchmarks of the timed predecessors, the upper border and the
// extrapolation that keeps diagonal constraints, on federations of 1, 10
// and 100 zones of dimension 10. Each iteration works on a second handle of
// a stored federation.

#include "dbm/Federation.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using dbm::boundLE;
using dbm::boundLT;
using dbm::fed_t;
using dbm::zone_t;

constexpr uint32_t dim = 10;

/** Zone k: x1 in [3k, 3k + 1], x1 - x2 in [0, 2], x3 <= 40 + k, x4 - x5 < 2, a few lower bounds. */
zone_t zoneNumber(uint32_t k)
{
    zone_t z = zone_t::unconstrained(dim);
    const int32_t c = static_cast<int32_t>(k);
    z.constrain(0, 1, boundLE(-3 * c));
    z.constrain(1, 0, boundLE(3 * c + 1));
    z.constrain(1, 2, boundLE(2));
    z.constrain(2, 1, boundLE(0));
    z.constrain(3, 0, boundLE(40 + c));
    z.constrain(4, 5, boundLT(2));
    z.constrain(0, 6, boundLE(-static_cast<int32_t>(k % 7)));
    return z;
}

struct Federations
{
    fed_t good;
    /** x1 in [10, 11], x2 <= 30: meets the pasts of the zones from k = 4 on. */
    zone_t bad;
    /** bad and x1 in [20, 22]. */
    fed_t badSet;
    std::vector<int32_t> max;
    /** Two diagonal constraints that cut most zones. */
    std::vector<constraint_t> diagonals;

    explicit Federations(uint32_t n) : good(dim), bad(zone_t::unconstrained(dim)), badSet(dim), max(dim, 20)
    {
        for (uint32_t k = 0; k < n; ++k) {
            good.unionWithZone(zoneNumber(k));
        }
        good.setMutable();
        bad.constrain(0, 1, boundLE(-10));
        bad.constrain(1, 0, boundLE(11));
        bad.constrain(2, 0, boundLE(30));
        zone_t second = zone_t::unconstrained(dim);
        second.constrain(0, 1, boundLE(-20));
        second.constrain(1, 0, boundLE(22));
        badSet.unionWithZone(bad);
        badSet.unionWithZone(second);
        diagonals.push_back(constraint_t{1, 3, boundLT(1)});
        diagonals.push_back(constraint_t{6, 2, boundLE(-5)});
    }
};

const Federations& federations(const benchmark::State& state)
{
    static Federations one(1), ten(10), hundred(100);
    const int64_t n = state.range(0);
    return n == 1 ? one : n == 10 ? ten : hundred;
}

template <typename Op>
void onGood(benchmark::State& state, Op op)
{
    const Federations& f = federations(state);
    for (auto _ : state) {
        fed_t g = f.good;
        op(g, f);
        benchmark::DoNotOptimize(g.size());
    }
}

void FedPredecessorsAvoidingZone(benchmark::State& state)
{
    onGood(state, [](fed_t& g, const Federations& f) { g.predecessorsAvoidingZone(f.bad); });
}

void FedPredecessorsAvoidingFederation(benchmark::State& state)
{
    onGood(state, [](fed_t& g, const Federations& f) { g.predecessorsAvoiding(f.badSet); });
}

void FedUpperBorder(benchmark::State& state)
{
    onGood(state, [](fed_t& g, const Federations&) { g = g.upperBorder(); });
}

/** The plain extrapolation and merging, for comparison. */
void FedExtrapolateMThenMerge(benchmark::State& state)
{
    onGood(state, [](fed_t& g, const Federations& f) {
        g.extrapolateM(f.max.data());
        dbm::fednode_t::reduceByMerging(g.getMutableNode(), dim, 0, 0);
    });
}

void FedExtrapolateMWithoutDiagonals(benchmark::State& state)
{
    onGood(state, [](fed_t& g, const Federations& f) { g.extrapolateMWithDiagonals(nullptr, nullptr, f.max.data()); });
}

void FedExtrapolateMWithDiagonals(benchmark::State& state)
{
    onGood(state, [](fed_t& g, const Federations& f) {
        g.extrapolateMWithDiagonals(f.diagonals.data(), f.diagonals.data() + f.diagonals.size(), f.max.data());
    });
}

} // namespace

BENCHMARK(FedPredecessorsAvoidingZone)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedPredecessorsAvoidingFederation)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedUpperBorder)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedExtrapolateMThenMerge)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedExtrapolateMWithoutDiagonals)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(FedExtrapolateMWithDiagonals)->Arg(1)->Arg(10)->Arg(100);
