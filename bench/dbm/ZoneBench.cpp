// Micro-benchmarks of the zone handle on dimensions 3, 10 and 30: the cost
// of sharing (copying and dropping a handle), of copy-on-write when a shared
// zone changes, of the change tests that keep a shared block, and of taking
// a block from its free list and giving it back; and the two ways of copying
// a matrix on either side of the size where copy-on-write switches between them.

#include "dbm/RawZone.h"
#include "dbm/Zone.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using dbm::bound_t;
using dbm::zone_t;

constexpr size_t poolSize = 64; // a power of two

struct HandlePool
{
    uint32_t dim;
    std::vector<zone_t> zones;
    /** Per zone: a constraint tighter than its entry that keeps it non-empty. */
    std::vector<constraint_t> tighter;
    /** Per zone: the zone constrained by that constraint (strictly inside). */
    std::vector<zone_t> inside;

    explicit HandlePool(uint32_t d) : dim(d)
    {
        std::mt19937 random(0x7a6f6e65 + d);
        auto below = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
        auto constraint = [&]() {
            const uint32_t i = below(dim);
            uint32_t j = below(dim - 1);
            j += j >= i ? 1 : 0;
            const int32_t c = i == 0 ? -static_cast<int32_t>(below(20)) : static_cast<int32_t>(below(40)) - 10;
            return constraint_t{i, j, dbm::boundOf(c, below(2) == 0)};
        };
        while (zones.size() < poolSize) {
            zone_t z = zone_t::unconstrained(dim);
            for (uint32_t k = 0; k < 3 * dim; ++k) {
                zone_t attempt = z;
                const constraint_t c = constraint();
                if (attempt.constrain(c.i, c.j, c.bound)) {
                    z = attempt;
                }
            }
            for (int tries = 0; tries < 1000; ++tries) {
                const constraint_t c = constraint();
                zone_t attempt = z;
                if (c.bound < z(c.i, c.j) && attempt.constrain(c.i, c.j, c.bound)) {
                    zones.push_back(z);
                    tighter.push_back(c);
                    inside.push_back(attempt);
                    break;
                }
            }
        }
    }
};

const HandlePool& poolFor(const benchmark::State& state)
{
    static HandlePool pool3(3), pool10(10), pool30(30);
    const int64_t dim = state.range(0);
    return dim == 3 ? pool3 : dim == 10 ? pool10 : pool30;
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

/** A second handle on a pool zone, changed by op and dropped: copy-on-write at work. */
template <typename Op>
void onShared(benchmark::State& state, Op op)
{
    const HandlePool& pool = poolFor(state);
    cycle(state, [&](size_t z) {
        zone_t handle = pool.zones[z];
        op(handle, z);
        benchmark::DoNotOptimize(handle.getWord());
    });
}

void HandleShareAndDrop(benchmark::State& state)
{
    onShared(state, [](zone_t&, size_t) {});
}

/** The shared block is copied, then one entry is closed in. */
void HandleConstrainShared(benchmark::State& state)
{
    const HandlePool& pool = poolFor(state);
    onShared(state, [&pool](zone_t& z, size_t i) {
        const constraint_t& c = pool.tighter[i];
        benchmark::DoNotOptimize(z.constrain(c.i, c.j, c.bound));
    });
}

/** A constraint the zone already satisfies: no copy. */
void HandleConstrainSharedUnchanged(benchmark::State& state)
{
    const HandlePool& pool = poolFor(state);
    onShared(state, [&pool](zone_t& z, size_t i) {
        const constraint_t& c = pool.tighter[i];
        benchmark::DoNotOptimize(z.constrain(c.i, c.j, dbm::infinity));
    });
}

/** Delay of a shared zone: copied when it has an upper bound. */
void HandleUpShared(benchmark::State& state)
{
    onShared(state, [](zone_t& z, size_t) { z.up(); });
}

/** Delay of a shared zone that has no upper bound left: the test alone. */
void HandleUpSharedUnchanged(benchmark::State& state)
{
    const HandlePool& pool = poolFor(state);
    std::vector<zone_t> delayed = pool.zones;
    for (zone_t& z : delayed) {
        z.up();
    }
    cycle(state, [&](size_t i) {
        zone_t handle = delayed[i];
        handle.up();
        benchmark::DoNotOptimize(handle.getWord());
    });
}

/** Past of a shared zone. */
void HandleDownShared(benchmark::State& state)
{
    onShared(state, [](zone_t& z, size_t) { z.down(); });
}

/** Intersection with a zone strictly inside: the result shares the other's block. */
void HandleIntersectInside(benchmark::State& state)
{
    const HandlePool& pool = poolFor(state);
    onShared(state, [&pool](zone_t& z, size_t i) { benchmark::DoNotOptimize(z.intersect(pool.inside[i])); });
}

/** A block from the free list, filled from a matrix, and given back. */
void HandleAllocateAndRecycle(benchmark::State& state)
{
    const HandlePool& pool = poolFor(state);
    cycle(state, [&](size_t i) {
        zone_t z = zone_t::fromRaw(pool.zones[i].getMatrix(), pool.dim);
        benchmark::DoNotOptimize(z.getWord());
    });
}

/** The two copies a copy-on-write chooses between by matrix size, on dim x dim words. */
void copySmall(bound_t* destination, const bound_t* source, size_t n)
{
    base_copyWords(destination, source, n);
}

template <void (*Copy)(bound_t*, const bound_t*, size_t)>
void MatrixCopy(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0) * state.range(0));
    std::vector<bound_t> from(n);
    std::vector<bound_t> to(n);
    for (size_t k = 0; k < n; ++k) {
        from[k] = static_cast<bound_t>(k);
    }
    for (auto _ : state) {
        Copy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK_TEMPLATE(MatrixCopy, copySmall)->Arg(8)->Arg(12)->Arg(13)->Arg(14)->Arg(20)->Arg(30)->Arg(60);
BENCHMARK_TEMPLATE(MatrixCopy, dbm_copyWordsLarge)->Arg(8)->Arg(12)->Arg(13)->Arg(14)->Arg(20)->Arg(30)->Arg(60);
BENCHMARK(HandleShareAndDrop)->Arg(3)->Arg(10)->Arg(30);
BENCHMARK(HandleConstrainShared)->Arg(3)->Arg(10)->Arg(30);
BENCHMARK(HandleConstrainSharedUnchanged)->Arg(3)->Arg(10)->Arg(30);
BENCHMARK(HandleUpShared)->Arg(3)->Arg(10)->Arg(30);
BENCHMARK(HandleUpSharedUnchanged)->Arg(3)->Arg(10)->Arg(30);
BENCHMARK(HandleDownShared)->Arg(3)->Arg(10)->Arg(30);
BENCHMARK(HandleIntersectInside)->Arg(3)->Arg(10)->Arg(30);
BENCHMARK(HandleAllocateAndRecycle)->Arg(3)->Arg(10)->Arg(30);
