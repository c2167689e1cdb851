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
    /** Per zone: the zone constrained by its tighter constraint (a strict subset). */
    std::vector<std::vector<bound_t>> tightened;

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
                    tightened.push_back(attempt);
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

const Pool& poolFor(const benchmark::State& state)
{
    return poolOf(static_cast<uint32_t>(state.range(0)));
}

/** Calls op with the index of the next pool zone, once per iteration. */
template <typename Op>
void cycle(benchmark::State& state, Op op)
{
    size_t z = 0;
    for (auto _ : state) {
        op(z);
        z = (z + 1) & (poolSize - 1);
    }
}

/** Copies the next pool zone into a work matrix and calls op on it, once per iteration. */
template <typename Op>
void onCopy(benchmark::State& state, Op op)
{
    const Pool& pool = poolFor(state);
    std::vector<bound_t> work(pool.zones[0].size());
    cycle(state, [&](size_t z) {
        dbm_copy(work.data(), pool.zones[z].data(), pool.dim);
        op(work.data(), z);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    });
}

/** Calls op on the next zone of a private copy of the pool, in place, once per iteration. */
template <typename Op>
void inPlace(benchmark::State& state, Op op)
{
    Pool pool = poolFor(state);
    cycle(state, [&](size_t z) {
        op(pool.zones[z].data(), pool.dim, z);
        benchmark::DoNotOptimize(pool.zones[z].data());
        benchmark::ClobberMemory();
    });
}

void Copy(benchmark::State& state)
{
    onCopy(state, [](bound_t*, size_t) {});
}

void Close(benchmark::State& state)
{
    const uint32_t dim = poolFor(state).dim;
    onCopy(state, [dim](bound_t* zone, size_t) { benchmark::DoNotOptimize(dbm_close(zone, dim)); });
}

/** The quadratic closure after one tightened entry (what dbm_constrain runs). */
void CloseConstraint(benchmark::State& state)
{
    const Pool& pool = poolFor(state);
    onCopy(state, [&pool](bound_t* zone, size_t z) {
        const constraint_t& c = pool.tighter[z];
        zone[c.i * pool.dim + c.j] = c.bound;
        dbm_closeConstraint(zone, pool.dim, c.i, c.j);
    });
}

void Constrain(benchmark::State& state)
{
    const Pool& pool = poolFor(state);
    onCopy(state, [&pool](bound_t* zone, size_t z) {
        const constraint_t& c = pool.tighter[z];
        benchmark::DoNotOptimize(dbm_constrain(zone, pool.dim, c.i, c.j, c.bound));
    });
}

void ConstrainList3(benchmark::State& state)
{
    const Pool& pool = poolFor(state);
    onCopy(state, [&pool](bound_t* zone, size_t z) {
        benchmark::DoNotOptimize(dbm_constrainList(zone, pool.dim, pool.lists[z].data(), 3));
    });
}

void ExtrapolateMPlus(benchmark::State& state)
{
    const Pool& pool = poolFor(state);
    std::vector<int32_t> max(pool.dim, 8);
    max[0] = 0;
    onCopy(state, [&](bound_t* zone, size_t) { dbm_extrapolateMPlus(zone, pool.dim, max.data()); });
}

/** Up writes the same words every time, so it runs in place. */
void Up(benchmark::State& state)
{
    inPlace(state, [](bound_t* zone, uint32_t dim, size_t) { dbm_up(zone, dim); });
}

/** The plain past. */
void Down(benchmark::State& state)
{
    const uint32_t dim = poolFor(state).dim;
    onCopy(state, [dim](bound_t* zone, size_t) { dbm_down(zone, dim, 1); });
}

/** The past with stopped clocks and an all-zero bit vector: the same result as Down. */
void DownStoppedNone(benchmark::State& state)
{
    const uint32_t dim = poolFor(state).dim;
    const std::vector<uint32_t> none(dbm_bitWords(dim), 0);
    onCopy(state, [&](bound_t* zone, size_t) { dbm_downStopped(zone, dim, none.data()); });
}

/** The past with clock 1 stopped. */
void DownStoppedOne(benchmark::State& state)
{
    const uint32_t dim = poolFor(state).dim;
    std::vector<uint32_t> stopped(dbm_bitWords(dim), 0);
    stopped[0] = 1u << 1;
    onCopy(state, [&](bound_t* zone, size_t) { dbm_downStopped(zone, dim, stopped.data()); });
}

/** Reset of one clock to 0 (dbm_assignValue), clocks in turn. */
void Reset(benchmark::State& state)
{
    inPlace(state, [](bound_t* zone, uint32_t dim, size_t z) { dbm_assignValue(zone, dim, 1 + z % (dim - 1), 0); });
}

void UnconstrainClock(benchmark::State& state)
{
    inPlace(state,
            [](bound_t* zone, uint32_t dim, size_t z) { dbm_unconstrainClock(zone, dim, 1 + z % (dim - 1)); });
}

/** Runs a two-zone query on the next pool zone and the zone that second picks for it. */
template <typename Query, typename Second>
void pairs(benchmark::State& state, Query query, Second second)
{
    const Pool& pool = poolFor(state);
    cycle(state, [&](size_t z) { benchmark::DoNotOptimize(query(pool.zones[z].data(), second(pool, z), pool.dim)); });
}

const bound_t* itself(const Pool& pool, size_t z)
{
    return pool.zones[z].data();
}

const bound_t* tightened(const Pool& pool, size_t z)
{
    return pool.tightened[z].data();
}

const bound_t* unrelated(const Pool& pool, size_t z)
{
    return pool.zones[(z + 5) & (poolSize - 1)].data();
}

/** Equal zones (separate copies): the full scan, the worst case of a coverage test. */
void RelationEqual(benchmark::State& state)
{
    const std::vector<std::vector<bound_t>> copies = poolFor(state).zones;
    pairs(state, dbm_relation, [&copies](const Pool&, size_t z) { return copies[z].data(); });
}

/** A zone against itself tightened by one constraint: Superset, after a full scan. */
void RelationSuperset(benchmark::State& state)
{
    pairs(state, dbm_relation, tightened);
}

/** Unrelated zones: mostly Different after a few words. */
void RelationDifferent(benchmark::State& state)
{
    pairs(state, dbm_relation, unrelated);
}

void IsSubsetOrEqual(benchmark::State& state)
{
    const std::vector<std::vector<bound_t>> copies = poolFor(state).zones;
    pairs(state, dbm_isSubsetOrEqual, [&copies](const Pool&, size_t z) { return copies[z].data(); });
}

/** A zone against itself: the pairwise test passes and no row needs the exact search. */
void IntersectsOverlapping(benchmark::State& state)
{
    pairs(state, dbm_intersects, itself);
}

/** A zone against a smaller one inside it: the exact search starts from the rows where they differ. */
void IntersectsNested(benchmark::State& state)
{
    pairs(state, dbm_intersects, tightened);
}

/** Unrelated zones: disjoint ones mostly leave at the pairwise test. */
void IntersectsUnrelated(benchmark::State& state)
{
    pairs(state, dbm_intersects, unrelated);
}

void MayIntersect(benchmark::State& state)
{
    pairs(state, dbm_mayIntersect, itself);
}

} // namespace

#define DBM_BENCHMARK(name) BENCHMARK(name)->Arg(3)->Arg(10)->Arg(30)

DBM_BENCHMARK(Copy);
DBM_BENCHMARK(Close);
DBM_BENCHMARK(CloseConstraint);
DBM_BENCHMARK(Constrain);
DBM_BENCHMARK(ConstrainList3);
DBM_BENCHMARK(ExtrapolateMPlus);
DBM_BENCHMARK(Up);
DBM_BENCHMARK(Down);
DBM_BENCHMARK(DownStoppedNone);
DBM_BENCHMARK(DownStoppedOne);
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
