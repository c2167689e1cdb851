// Micro-benchmarks of the real-valued delay queries of concrete simulation
// on dimensions 3, 10 and 30: the least delay into one zone and the delay
// window of a one-zone federation, from a valuation that must wait to enter,
// with every clock running and with clock 1 stopped.

#include "dbm/Federation.h"
#include "dbm/RawZone.h"
#include "dbm/Zone.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using dbm::fed_t;
using dbm::zone_t;

// A power of two, so that (z + 1) & (poolSize - 1) wraps the zone index back to 0 after 63: (63 +
// 1) & 63 == 0.
constexpr size_t poolSize = 64; // a power of two

// Built once per dimension: 64 random zones, and for each zone one waiting valuation per stopped
// set, kept at the same index in waiting[0] and waiting[1].
struct DelayPool
{
    uint32_t dim;
    std::vector<zone_t> zones;
    /** Per zone and per stopped set (none, clock 1): a valuation that enters it after a delay. */
    std::vector<std::vector<double>> waiting[2];
    // A clock bit set of dbm_bitWords(dim) words; only bit 1 of word 0 is set, which stops clock 1
    // when stoppedFor(1) hands it out.
    std::vector<uint32_t> stopped;

    explicit DelayPool(uint32_t d) : dim(d), stopped(dbm_bitWords(d), 0)
    {
        stopped[0] = 1u << 1;
        // The seed depends only on d, so every run draws the same zones for a dimension.
        std::mt19937 random(0x64656c61 + d);
        // Uniform in [0, n - 1]; callers pass n >= 1.
        auto below = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
        while (zones.size() < poolSize) {
            zone_t z = zone_t::unconstrained(dim);
            for (uint32_t k = 0; k < 3 * dim; ++k) {
                const uint32_t i = below(dim);
                // Draw j from dim - 1 values and step past i so that j != i: with dim 3 and i 1, a
                // draw of 1 becomes 2.
                uint32_t j = below(dim - 1);
                j += j >= i ? 1 : 0;
                // Constraints with i == 0 get c in [-19, 0], the others c in [-10, 29]; the second
                // argument of boundOf is a coin flip.
                const int32_t c = i == 0 ? -static_cast<int32_t>(below(20)) : static_cast<int32_t>(below(40)) - 10;
                // Constrain a copy, so a constraint for which constrain returns false leaves z as
                // it was.
                zone_t attempt = z;
                if (attempt.constrain(i, j, dbm::boundOf(c, below(2) == 0))) {
                    z = attempt;
                }
            }
            std::vector<double> inside;
            z.getValuation(inside);
            for (int s = 0; s < 2; ++s) {
                // Move the running clocks back by the smallest running value.
                const uint32_t first = s == 0 ? 1 : 2;
                const double back = *std::min_element(inside.begin() + first, inside.begin() + dim);
                std::vector<double> v = inside;
                for (uint32_t i = first; i < dim; ++i) {
                    v[i] -= back;
                }
                waiting[s].push_back(v);
            }
            zones.push_back(z);
        }
    }

    // nullptr stands for no stopped clock.
    const uint32_t* stoppedFor(int s) const { return s == 0 ? nullptr : stopped.data(); }
};

const DelayPool& poolFor(const benchmark::State& state)
{
    // Function-local statics, built on the first call, which comes before the timed loop; any
    // argument other than 3 or 10 gets the 30 pool.
    static DelayPool pool3(3), pool10(10), pool30(30);
    const int64_t dim = state.range(0);
    return dim == 3 ? pool3 : dim == 10 ? pool10 : pool30;
}

void MinDelay(benchmark::State& state, int s)
{
    const DelayPool& pool = poolFor(state);
    size_t z = 0;
    for (auto _ : state) {
        double delay, bound;
        bool strict;
        // Keep the result and the delay observed so that the call is not optimized away.
        benchmark::DoNotOptimize(
            pool.zones[z].getMinDelay(pool.waiting[s][z].data(), pool.dim, &delay, &bound, &strict, pool.stoppedFor(s)));
        benchmark::DoNotOptimize(delay);
        z = (z + 1) & (poolSize - 1);
    }
}

void DelayWindow(benchmark::State& state, int s)
{
    const DelayPool& pool = poolFor(state);
    // One one-zone federation per pool zone, built before timing, so feds[z] matches
    // waiting[s][z].
    std::vector<fed_t> feds;
    for (const zone_t& zone : pool.zones) {
        feds.emplace_back(zone);
    }
    size_t z = 0;
    for (auto _ : state) {
        double minDelay, maxDelay, lower, upper;
        bool lowerStrict, upperStrict;
        benchmark::DoNotOptimize(feds[z].getDelayWindow(pool.waiting[s][z].data(), pool.dim, &minDelay, &maxDelay,
                                                        &lower, &lowerStrict, &upper, &upperStrict,
                                                        pool.stoppedFor(s)));
        benchmark::DoNotOptimize(maxDelay);
        z = (z + 1) & (poolSize - 1);
    }
}

void MinDelayRunning(benchmark::State& state)
{
    MinDelay(state, 0);
}

void MinDelayOneStopped(benchmark::State& state)
{
    MinDelay(state, 1);
}

void DelayWindowRunning(benchmark::State& state)
{
    DelayWindow(state, 0);
}

void DelayWindowOneStopped(benchmark::State& state)
{
    DelayWindow(state, 1);
}

} // namespace

BENCHMARK(MinDelayRunning)->Arg(3)->Arg(10)->Arg(30);
BENCHMARK(MinDelayOneStopped)->Arg(3)->Arg(10)->Arg(30);
BENCHMARK(DelayWindowRunning)->Arg(3)->Arg(10)->Arg(30);
BENCHMARK(DelayWindowOneStopped)->Arg(3)->Arg(10)->Arg(30);
