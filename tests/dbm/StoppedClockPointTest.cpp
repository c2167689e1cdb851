// Seeded property checks of the past and of the delay queries, with random
// sets of stopped clocks, against what they mean on points: a valuation is in
// the past of a zone when letting time pass from it (running clocks advance
// together, stopped clocks and clock 0 stand still) reaches the zone; the
// entry delay is where the delays that reach the zone begin, the end of the
// delay window where they end, and so does the largest delay from inside.
//
// For n clocks the valuations lie on the grid of step 1/(n + 1), which meets
// every region of zones with integer constants, over a box a little beyond
// the largest constant. Delays are sampled at half that step: the delays that
// reach a zone form an interval whose ends lie on the grid, so even an open
// interval between two neighbouring grid points holds a sample. All point
// arithmetic is exact, on integers counted in half steps.

#include "dbm/Federation.h"
#include "dbm/RawZone.h"
#include "dbm/RawZoneRelations.h"
#include "dbm/Zone.h"

#include "RandomFederations.h"
#include "TestZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace testzone;
using dbm::fed_t;
using dbm::zone_t;

namespace {

constexpr uint32_t pointSeed = 0x73746f70;
constexpr int32_t maxConstant = 2;
constexpr int32_t box = maxConstant + 1; // valuations range over [0, box]
constexpr uint32_t maxDim = 4;

/** A closed non-empty zone with small constants: random constraints, each kept when the zone stays non-empty. */
Zone smallZone(testfed::RandomFederations& random, uint32_t dim)
{
    Zone result(dim);
    const uint32_t n = random.below(2 * dim + 2);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = random.below(dim);
        uint32_t j = random.below(dim - 1);
        j += j >= i ? 1 : 0;
        const int32_t size = static_cast<int32_t>(random.below(maxConstant + 1));
        const int32_t c = i == 0 ? -size : random.below(2) == 0 ? size : -size;
        Zone attempt = result;
        if (dbm_constrain(attempt.data(), dim, i, j, dbm::boundOf(c, random.below(2) == 0))) {
            result = attempt;
        }
    }
    return result;
}

/**
 * The grid of one dimension. Points are integer arrays in half steps
 * (unit of them per time unit) with clock 0 at 0.
 */
struct Grid
{
    uint32_t dim;
    uint32_t stopped;  // the stopped-clock bit vector (one word)
    int32_t unit;      // half steps per time unit: 2 (n + 1)
    int32_t lastDelay; // every finite end of a delay interval lies below it

    Grid(uint32_t d, uint32_t s)
        : dim(d), stopped(s), unit(2 * static_cast<int32_t>(d)),
          lastDelay((box + static_cast<int32_t>(d - 1) * maxConstant + 1) * unit)
    {
    }

    bool isStopped(uint32_t k) const { return (stopped >> k) & 1u; }

    /** Whether the valuation delayed by d half steps lies in the zone. */
    bool reaches(const Zone& z, const int32_t* v, int32_t d) const
    {
        int32_t p[maxDim];
        for (uint32_t k = 0; k < dim; ++k) {
            p[k] = k == 0 || isStopped(k) ? v[k] : v[k] + d;
        }
        return contains(z, p);
    }

    /** Whether the point lies in the zone, exactly. */
    bool contains(const Zone& z, const int32_t* p) const { return testfed::holds(z.data(), dim, p, unit); }

    std::vector<double> real(const int32_t* v) const
    {
        std::vector<double> r(dim);
        for (uint32_t k = 0; k < dim; ++k) {
            r[k] = static_cast<double>(v[k]) / unit;
        }
        return r;
    }

    /** Calls visit on every grid valuation of the box, in half steps. */
    template <class Visit>
    void forEachValuation(Visit visit) const
    {
        int32_t v[maxDim] = {0, 0, 0, 0};
        testfed::forEachGridPoint(dim, unit / 2, box, [&](const int32_t* gridPoint) {
            for (uint32_t k = 1; k < dim; ++k) {
                v[k] = 2 * gridPoint[k];
            }
            visit(static_cast<const int32_t*>(v));
            return true;
        });
    }

    std::string describe(const int32_t* v) const
    {
        std::ostringstream out;
        out << "stopped set " << stopped << ", valuation (";
        for (uint32_t k = 1; k < dim; ++k) {
            out << (k > 1 ? ", " : "") << v[k] << "/" << unit;
        }
        out << ")";
        return out.str();
    }
};

/** The delays, in half steps, that take a valuation into a zone: the first and the last sample. */
struct Samples
{
    bool any = false;
    int32_t first = 0;
    int32_t last = 0;

    Samples(const Grid& g, const Zone& z, const int32_t* v)
    {
        for (int32_t d = 0; d <= g.lastDelay; ++d) {
            if (g.reaches(z, v, d)) {
                any = true;
                first = d;
                break;
            }
        }
        for (int32_t d = g.lastDelay; any && d >= first; --d) {
            if (g.reaches(z, v, d)) {
                last = d;
                break;
            }
        }
    }
};

/** The past computed the way its contract states it: relax the bounds a delay can loosen, then close. */
Zone relaxedAndClosed(const Zone& zone, const Grid& g)
{
    Zone r = zone;
    for (uint32_t j = 1; j < g.dim; ++j) {
        if (g.isStopped(j)) {
            continue;
        }
        r(0, j) = dbm::leZero;
        for (uint32_t k = 1; k < g.dim; ++k) {
            if (g.isStopped(k)) {
                r(k, j) = infinity;
            }
        }
    }
    EXPECT_TRUE(dbm_close(r.data(), g.dim));
    return r;
}

class StoppedClockPointTest : public ::testing::TestWithParam<uint32_t>
{
protected:
    uint32_t dim() const { return GetParam() + 1; }
    int trials() const { return GetParam() == 2 ? 300 : 60; }
};

TEST_P(StoppedClockPointTest, PastHoldsEveryValuationThatReachesTheZone)
{
    testfed::RandomFederations random(pointSeed + GetParam());
    const uint32_t dim = this->dim();
    for (int trial = 0; trial < trials(); ++trial) {
        SCOPED_TRACE(trial);
        const Zone zone = smallZone(random, dim);
        const Grid g(dim, random.below(1u << dim) & ~1u);
        Zone past = zone;
        dbm_downStopped(past.data(), dim, &g.stopped);

        ASSERT_EQ(past, relaxedAndClosed(zone, g)) << "stopped set " << g.stopped << zone;
        uint32_t running = 0;
        for (uint32_t k = 1; k < dim; ++k) {
            running += g.isStopped(k) ? 0 : 1;
        }
        if (g.stopped == 0) {
            Zone down = zone;
            dbm_down(down.data(), dim, 1);
            ASSERT_EQ(past, down);
        }
        // The past is a zone when no clock stands still or at most one runs:
        // the result is then exact, otherwise it may hold more.
        const bool exact = g.stopped == 0 || running <= 1;

        std::string failure;
        g.forEachValuation([&](const int32_t* v) {
            if (!failure.empty()) {
                return;
            }
            const bool reaches = Samples(g, zone, v).any;
            const bool inPast = g.contains(past, v);
            if (reaches && !inPast) {
                failure = "missing from the past: " + g.describe(v);
            } else if (exact && inPast && !reaches) {
                failure = "in the past but never reaches the zone: " + g.describe(v);
            }
        });
        ASSERT_EQ(failure, "") << zone << past;
    }
}

TEST_P(StoppedClockPointTest, EntryDelayAndWindowMeetTheDelaysThatReachTheZone)
{
    testfed::RandomFederations random(pointSeed + 16 + GetParam());
    const uint32_t dim = this->dim();
    for (int trial = 0; trial < trials(); ++trial) {
        SCOPED_TRACE(trial);
        const Zone zone = smallZone(random, dim);
        const Grid g(dim, random.below(1u << dim) & ~1u);
        const zone_t z = zone_t::fromRaw(zone.data(), dim);
        const fed_t f(z);
        const uint32_t* stopped = &g.stopped;

        std::string failure;
        auto fail = [&](const int32_t* v, const std::string& what) {
            if (failure.empty()) {
                failure = what + " at " + g.describe(v);
            }
        };
        g.forEachValuation([&](const int32_t* v) {
            if (!failure.empty()) {
                return;
            }
            const Samples samples(g, zone, v);
            std::vector<double> real = g.real(v);
            double delay = -1, bound = -1;
            bool strict = false;
            const bool entered = z.getMinDelay(real.data(), dim, &delay, &bound, &strict, stopped);
            double minDelay = -1, maxDelay = -1, lower = -1, upper = -1;
            bool lowerStrict = false, upperStrict = false;
            const bool window = f.getDelayWindow(real.data(), dim, &minDelay, &maxDelay, &lower, &lowerStrict,
                                                 &upper, &upperStrict, stopped);
            if (!samples.any) {
                if (entered || delay != inf || window || maxDelay != 0) {
                    fail(v, "a delay into a zone that no delay reaches");
                }
                return;
            }
            // A first sample on the grid is the attained start of the
            // interval; one between grid points lies half a step past an
            // open start. Likewise for the end.
            const bool startClosed = samples.first % 2 == 0;
            const double start = static_cast<double>(samples.first - (startClosed ? 0 : 1)) / g.unit;
            std::vector<double> point(dim);
            auto inside = [&](double t) {
                for (uint32_t k = 0; k < dim; ++k) {
                    point[k] = k == 0 || g.isStopped(k) ? real[k] : real[k] + t;
                }
                return dbm_containsRealPoint(point.data(), zone.data(), dim);
            };
            if (!entered || std::fabs(bound - start) > 1e-9 || strict == startClosed || delay < bound ||
                delay - bound > 1e-5 || !inside(delay)) {
                fail(v, "entry delay " + std::to_string(delay) + " (bound " + std::to_string(bound) +
                            (strict ? " strict" : "") + ") instead of " + std::to_string(start) +
                            (startClosed ? "" : " strict"));
                return;
            }
            const bool endless = samples.last == g.lastDelay;
            const bool endClosed = samples.last % 2 == 0;
            const double end = static_cast<double>(samples.last + (endClosed ? 0 : 1)) / g.unit;
            if (samples.first == 0) {
                // From inside the zone the largest delay ends where the delays that stay inside end.
                double stay = -1, stayBound = -1;
                bool stayStrict = false;
                const bool stays = z.getMaxDelay(real.data(), dim, &stay, &stayBound, &stayStrict, stopped);
                const bool right = endless ? stay == inf && stayBound == inf && stayStrict
                                           : std::fabs(stayBound - end) <= 1e-9 && stayStrict != endClosed &&
                                                 stay <= stayBound && stayBound - stay <= 1e-5 && inside(stay);
                if (!stays || !right) {
                    fail(v, "largest delay " + std::to_string(stay) + " (bound " + std::to_string(stayBound) +
                                (stayStrict ? " strict" : "") + ") instead of " +
                                (endless ? std::string("none") : std::to_string(end) + (endClosed ? "" : " strict")));
                    return;
                }
            }
            if (!window || minDelay != delay || lower != bound || lowerStrict != strict) {
                fail(v, "the window's entry differs from the zone's entry delay");
                return;
            }
            if (endless) {
                if (maxDelay != inf || upper != inf || !upperStrict) {
                    fail(v, "a bounded window for a delay that never leaves the zone");
                }
                return;
            }
            if (std::fabs(upper - end) > 1e-9 || upperStrict == endClosed || maxDelay > upper + 1e-12 ||
                upper - maxDelay > 1e-5 || maxDelay < minDelay || !inside(maxDelay)) {
                fail(v, "window end " + std::to_string(maxDelay) + " (bound " + std::to_string(upper) +
                            (upperStrict ? " strict" : "") + ") instead of " + std::to_string(end) +
                            (endClosed ? "" : " strict"));
            }
        });
        ASSERT_EQ(failure, "") << zone;
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, StoppedClockPointTest, ::testing::Values(2u, 3u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return std::to_string(info.param) + "Clocks";
                         });

} // namespace
