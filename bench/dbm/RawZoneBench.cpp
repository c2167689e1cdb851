// Micro-benchmarks of the raw zone operations that run in the inner loop of
// a symbolic search, on dimensions 3, 10 and 30 (2, 9 and 29 clocks).
// Each benchmark cycles through a pool of seeded random closed zones; where
// an operation changes its input, the zone is first copied into a work
// matrix, and Copy measures that copy alone.

#include "dbm/RawZone.h"
#include "dbm/RawZoneExtrapolation.h"
#include "dbm/RawZoneRelations.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using dbm::bound_t;

constexpr size_t poolSize = 64; // a power of two

struct Pool
{
    uint32_t dim;
    std::vector<std::vector<bound_t>> zones;
    /** Per zone: a constraint tighter than its entry that keeps the zone non-empty. */
    std::vector<constraint_t> tighter;
    /** Per zone: three constraints for the list form (the result may be empty). */
    std::vector<std::vector<constraint_t>> lists;

    explicit Pool(uint32_t d) : dim(d)
    {
        std::mt19937 random(0x62656e63 + d);
        auto below = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
        auto constraint = [&]() {
            uint32_t i = below(dim);
            uint32_t j = below(dim - 1);
            j += j >= i ? 1 : 0;
            int32_t c = i == 0 ? -static_cast<int32_t>(below(20)) : static_cast<int32_t>(below(40)) - 10;
            return constraint_t{i, j, dbm::boundOf(c, below(2) == 0)};
        };
        while (zones.size() < poolSize) {
            std::vector<bound_t> zone(size_t(dim) * dim);
            dbm_setUnconstrained(zone.data(), dim);
            // Enough constraints that most entries are finite.
            for (uint32_t k = 0; k < 3 * dim; ++k) {
                std::vector<bound_t> attempt = zone;
                const constraint_t c = constraint();
                if (dbm_constrain(attempt.data(), dim, c.i, c.j, c.bound)) {
                    zone.swap(attempt);
                }
            }
            for (int tries = 0; tries < 1000; ++tries) {
                const constraint_t c = constraint();
                std::vector<bound_t> attempt = zone;
                if (c.bound < zone[c.i * dim + c.j] && dbm_constrain(attempt.data(), dim, c.i, c.j, c.bound)) {
                    zones.push_back(zone);
                    tighter.push_back(c);
                    lists.push_back({constraint(), constraint(), constraint()});
                    break;
                }
            }
        }
    }
};

const Pool& poolOf(uint32_t dim)
{
    static Pool pool3(3), pool10(10), pool30(30);
    return dim == 3 ? pool3 : dim == 10 ? pool10 : pool30;
}

void Copy(benchmark::State& state)
{
    const Pool& pool = poolOf(static_cast<uint32_t>(state.range(0)));
    std::vector<bound_t> work(pool.zones[0].size());
    size_t z = 0;
    for (auto _ : state) {
        dbm_copy(work.data(), pool.zones[z].data(), pool.dim);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
        z = (z + 1) & (poolSize - 1);
    }
}

void Close(benchmark::State& state)
{
    const Pool& pool = poolOf(static_cast<uint32_t>(state.range(0)));
    std::vector<bound_t> work(pool.zones[0].size());
    size_t z = 0;
    for (auto _ : state) {
        dbm_copy(work.data(), pool.zones[z].data(), pool.dim);
        benchmark::DoNotOptimize(dbm_close(work.data(), pool.dim));
        z = (z + 1) & (poolSize - 1);
    }
}

/** The quadratic closure after one tightened entry (what dbm_constrain runs). */
void CloseConstraint(benchmark::State& state)
{
    const Pool& pool = poolOf(static_cast<uint32_t>(state.range(0)));
    std::vector<bound_t> work(pool.zones[0].size());
    size_t z = 0;
    for (auto _ : state) {
        dbm_copy(work.data(), pool.zones[z].data(), pool.dim);
        const constraint_t& c = pool.tighter[z];
        work[c.i * pool.dim + c.j] = c.bound;
        dbm_closeConstraint(work.data(), pool.dim, c.i, c.j);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
        z = (z + 1) & (poolSize - 1);
    }
}

void Constrain(benchmark::State& state)
{
    const Pool& pool = poolOf(static_cast<uint32_t>(state.range(0)));
    std::vector<bound_t> work(pool.zones[0].size());
    size_t z = 0;
    for (auto _ : state) {
        dbm_copy(work.data(), pool.zones[z].data(), pool.dim);
        const constraint_t& c = pool.tighter[z];
        benchmark::DoNotOptimize(dbm_constrain(work.data(), pool.dim, c.i, c.j, c.bound));
        z = (z + 1) & (poolSize - 1);
    }
}

void ConstrainList3(benchmark::State& state)
{
    const Pool& pool = poolOf(static_cast<uint32_t>(state.range(0)));
    std::vector<bound_t> work(pool.zones[0].size());
    size_t z = 0;
    for (auto _ : state) {
        dbm_copy(work.data(), pool.zones[z].data(), pool.dim);
        benchmark::DoNotOptimize(dbm_constrainList(work.data(), pool.dim, pool.lists[z].data(), 3));
        z = (z + 1) & (poolSize - 1);
    }
}

/** In place on a private pool: up writes the same words every time. */
void Up(benchmark::State& state)
{
    Pool pool = poolOf(static_cast<uint32_t>(state.range(0)));
    size_t z = 0;
    for (auto _ : state) {
        dbm_up(pool.zones[z].data(), pool.dim);
        benchmark::DoNotOptimize(pool.zones[z].data());
        benchmark::ClobberMemory();
        z = (z + 1) & (poolSize - 1);
    }
}

/** Reset of one clock to 0 (dbm_assignValue), in place on a private pool. */
void Reset(benchmark::State& state)
{
    Pool pool = poolOf(static_cast<uint32_t>(state.range(0)));
    size_t z = 0;
    uint32_t x = 1;
    for (auto _ : state) {
        dbm_assignValue(pool.zones[z].data(), pool.dim, x, 0);
        benchmark::DoNotOptimize(pool.zones[z].data());
        benchmark::ClobberMemory();
        z = (z + 1) & (poolSize - 1);
        x = x + 1 < pool.dim ? x + 1 : 1;
    }
}

void UnconstrainClock(benchmark::State& state)
{
    Pool pool = poolOf(static_cast<uint32_t>(state.range(0)));
    size_t z = 0;
    uint32_t x = 1;
    for (auto _ : state) {
        dbm_unconstrainClock(pool.zones[z].data(), pool.dim, x);
        benchmark::DoNotOptimize(pool.zones[z].data());
        benchmark::ClobberMemory();
        z = (z + 1) & (poolSize - 1);
        x = x + 1 < pool.dim ? x + 1 : 1;
    }
}

/** Equal zones: the full scan, the worst case of a coverage test. */
void RelationEqual(benchmark::State& state)
{
    const Pool& pool = poolOf(static_cast<uint32_t>(state.range(0)));
    const std::vector<std::vector<bound_t>> copies = pool.zones;
    size_t z = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dbm_relation(pool.zones[z].data(), copies[z].data(), pool.dim));
        z = (z + 1) & (poolSize - 1);
    }
}

/** A zone against the zone tightened by one constraint: Superset, found after a full scan. */
void RelationSuperset(benchmark::State& state)
{
    const Pool& pool = poolOf(static_cast<uint32_t>(state.range(0)));
    std::vector<std::vector<bound_t>> tightened = pool.zones;
    for (size_t z = 0; z < poolSize; ++z) {
        const constraint_t& c = pool.tighter[z];
        dbm_constrain(tightened[z].data(), pool.dim, c.i, c.j, c.bound);
    }
    size_t z = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dbm_relation(pool.zones[z].data(), tightened[z].data(), pool.dim));
        z = (z + 1) & (poolSize - 1);
    }
}

/** Unrelated zones: mostly Different after a few words. */
void RelationDifferent(benchmark::State& state)
{
    const Pool& pool = poolOf(static_cast<uint32_t>(state.range(0)));
    size_t z = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            dbm_relation(pool.zones[z].data(), pool.zones[(z + 1) & (poolSize - 1)].data(), pool.dim));
        z = (z + 1) & (poolSize - 1);
    }
}

void IsSubsetOrEqual(benchmark::State& state)
{
    const Pool& pool = poolOf(static_cast<uint32_t>(state.range(0)));
    const std::vector<std::vector<bound_t>> copies = pool.zones;
    size_t z = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dbm_isSubsetOrEqual(pool.zones[z].data(), copies[z].data(), pool.dim));
        z = (z + 1) & (poolSize - 1);
    }
}

/** A zone against itself: the pairwise test passes, then the exact confirmation runs. */
void IntersectsOverlapping(benchmark::State& state)
{
    const Pool& pool = poolOf(static_cast<uint32_t>(state.range(0)));
    size_t z = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dbm_intersects(pool.zones[z].data(), pool.zones[z].data(), pool.dim));
        z = (z + 1) & (poolSize - 1);
    }
}

/** A zone against a smaller one inside it: the search starts from the rows where they differ. */
void IntersectsNested(benchmark::State& state)
{
    const Pool& pool = poolOf(static_cast<uint32_t>(state.range(0)));
    std::vector<std::vector<bound_t>> tightened = pool.zones;
    for (size_t z = 0; z < poolSize; ++z) {
        const constraint_t& c = pool.tighter[z];
        dbm_constrain(tightened[z].data(), pool.dim, c.i, c.j, c.bound);
    }
    size_t z = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dbm_intersects(pool.zones[z].data(), tightened[z].data(), pool.dim));
        z = (z + 1) & (poolSize - 1);
    }
}

/** Unrelated zones of the pool: disjoint ones mostly leave at the pairwise test. */
void IntersectsUnrelated(benchmark::State& state)
{
    const Pool& pool = poolOf(static_cast<uint32_t>(state.range(0)));
    size_t z = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            dbm_intersects(pool.zones[z].data(), pool.zones[(z + 5) & (poolSize - 1)].data(), pool.dim));
        z = (z + 1) & (poolSize - 1);
    }
}

void MayIntersect(benchmark::State& state)
{
    const Pool& pool = poolOf(static_cast<uint32_t>(state.range(0)));
    size_t z = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dbm_mayIntersect(pool.zones[z].data(), pool.zones[z].data(), pool.dim));
        z = (z + 1) & (poolSize - 1);
    }
}

void ExtrapolateMPlus(benchmark::State& state)
{
    const Pool& pool = poolOf(static_cast<uint32_t>(state.range(0)));
    std::vector<int32_t> max(pool.dim, 8);
    max[0] = 0;
    std::vector<bound_t> work(pool.zones[0].size());
    size_t z = 0;
    for (auto _ : state) {
        dbm_copy(work.data(), pool.zones[z].data(), pool.dim);
        dbm_extrapolateMPlus(work.data(), pool.dim, max.data());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
        z = (z + 1) & (poolSize - 1);
    }
}

} // namespace

#define DBM_BENCHMARK(name) BENCHMARK(name)->Arg(3)->Arg(10)->Arg(30)

DBM_BENCHMARK(Copy);
DBM_BENCHMARK(Close);
DBM_BENCHMARK(CloseConstraint);
DBM_BENCHMARK(Constrain);
DBM_BENCHMARK(ConstrainList3);
DBM_BENCHMARK(Up);
DBM_BENCHMARK(Reset);
DBM_BENCHMARK(UnconstrainClock);
DBM_BENCHMARK(RelationEqual);
DBM_BENCHMARK(RelationSuperset);
DBM_BENCHMARK(RelationDifferent);
DBM_BENCHMARK(IsSubsetOrEqual);
DBM_BENCHMARK(IntersectsOverlapping);
DBM_BENCHMARK(IntersectsNested);
DBM_BENCHMARK(IntersectsUnrelated);
DBM_BENCHMARK(MayIntersect);
DBM_BENCHMARK(ExtrapolateMPlus);
