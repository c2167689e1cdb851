// Delays, valuations and the constraint text of one zone.

#include "base/BitUtilities.h"
#include "dbm/ClockAccessor.h"
#include "dbm/Zone.h"

#include "TestZone.h"
#include "ZoneHandles.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace testzone;
using dbm::zone_t;

namespace {



/** Clocks named x, y, z, ... */
class Letters : public dbm::ClockAccessor
{
public:
    std::string getClockName(uint32_t index) const override
    {
        EXPECT_GE(index, 1u) << "the reference clock is never named";
        return std::string(1, static_cast<char>('x' + index - 1));
    }
};

struct Delay
{
    bool result;
    double delay;
    double bound;
    bool strict;
};

/** A zone of clocks x1 and x2 and the delay expected from one valuation. */
struct DelayCase
{
    const char* name;
    Constraints constraints;
    bool result;
    double delay;
    double bound;
    bool strict;
};

Delay minDelay(const zone_t& z, std::vector<double> v, const uint32_t* stopped = nullptr)
{
    Delay d{false, -1, -1, false};
    d.result = z.getMinDelay(v.data(), z.getDimension(), &d.delay, &d.bound, &d.strict, stopped);
    return d;
}

Delay maxDelay(const zone_t& z, std::vector<double> v, const uint32_t* stopped = nullptr)
{
    Delay d{false, -1, -1, false};
    d.result = z.getMaxDelay(v.data(), z.getDimension(), &d.delay, &d.bound, &d.strict, stopped);
    return d;
}

} // namespace

TEST(ZoneDelay, MinimalDelayMeetsTheLowerBound)
{
    // Inside already.
    Delay in = minDelay(handleOf(Zone(2, between(1, 1, 3))), {0, 2});
    EXPECT_TRUE(in.result);
    EXPECT_EQ(in.delay, 0);
    EXPECT_EQ(in.bound, 0);
    EXPECT_FALSE(in.strict);

    // 2 < x from x = 0.5: just above 1.5.
    Delay strict = minDelay(handleOf(Zone(2, {lt(0, 1, -2)})), {0, 0.5});
    EXPECT_TRUE(strict.result);
    EXPECT_EQ(strict.delay, base_nextAbove(1.5, 2e-6));
    EXPECT_GT(strict.delay, 1.5);
    EXPECT_EQ(strict.bound, 1.5);
    EXPECT_TRUE(strict.strict);

    // 2 <= x from x = 0.5: exactly 1.5.
    Delay closed = minDelay(handleOf(Zone(2, {le(0, 1, -2)})), {0, 0.5});
    EXPECT_TRUE(closed.result);
    EXPECT_EQ(closed.delay, 1.5);
    EXPECT_FALSE(closed.strict);

    // x <= 1 from x = 2: never.
    Delay never = minDelay(handleOf(Zone(2, {le(1, 0, 1)})), {0, 2});
    EXPECT_FALSE(never.result);
    EXPECT_EQ(never.delay, inf);

    // The empty zone.
    Delay empty = minDelay(zone_t::empty(2), {0, 0});
    EXPECT_FALSE(empty.result);
    EXPECT_EQ(empty.delay, inf);
    EXPECT_EQ(empty.bound, inf);
    EXPECT_TRUE(empty.strict);
}

TEST(ZoneDelay, MinimalDelayTakesTheClockThatEntersLast)
{
    // x >= 1 and y >= 3 from (0, 0): y decides at 3; x alone (1) leaves y outside.
    const zone_t z = handleOf(Zone(3, {le(0, 1, -1), le(0, 2, -3)}));
    Delay d = minDelay(z, {0, 0, 0});
    EXPECT_TRUE(d.result);
    EXPECT_EQ(d.delay, 3);
    EXPECT_EQ(d.bound, 3);

    // With y stopped at 0 the zone is never entered.
    const uint32_t stopped[] = {1u << 2};
    Delay blocked = minDelay(z, {0, 0, 0}, stopped);
    EXPECT_FALSE(blocked.result);

    // With y stopped inside its bound, x decides.
    Delay byX = minDelay(z, {0, 0, 4}, stopped);
    EXPECT_TRUE(byX.result);
    EXPECT_EQ(byX.delay, 1);

    // Without the bound outputs only the delay is written.
    double delay = -1;
    std::vector<double> v = {0, 0, 0};
    EXPECT_TRUE(z.getMinDelay(v.data(), 3, &delay));
    EXPECT_EQ(delay, 3);
}

TEST(ZoneDelay, MinimalDelayWithAStoppedClockMeetsTheirDifference)
{
    // x2 stands still at 5 and x1 runs from 0: x1 - x2 reaches its lower
    // bound after 6, though neither clock's own lower bound decides it.
    const uint32_t stopped[] = {1u << 2};
    const DelayCase cases[] = {
        {"x1 - x2 >= 1", {le(2, 1, -1)}, true, 6, 6, false},
        {"x1 - x2 > 1", {lt(2, 1, -1)}, true, base_nextAbove(6, 2e-6), 6, true},
        {"x1 - x2 >= 1, x1 >= 7", {le(2, 1, -1), le(0, 1, -7)}, true, 7, 7, false},
        {"x1 - x2 >= 1, x1 <= 4", {le(2, 1, -1), le(1, 0, 4)}, false, inf, inf, false},
        {"x1 - x2 >= 1, x2 <= 4", {le(2, 1, -1), le(2, 0, 4)}, false, inf, inf, false},
    };
    for (const DelayCase& c : cases) {
        const Delay d = minDelay(handleOf(Zone(3, c.constraints)), {0, 0, 5}, stopped);
        EXPECT_EQ(d.result, c.result) << c.name;
        EXPECT_EQ(d.delay, c.delay) << c.name;
        if (c.result) {
            EXPECT_EQ(d.bound, c.bound) << c.name;
            EXPECT_EQ(d.strict, c.strict) << c.name;
        }
    }
}

TEST(ZoneDelay, MaximalDelayStopsAtTheUpperBound)
{
    Delay closed = maxDelay(handleOf(Zone(2, {le(1, 0, 4)})), {0, 1});
    EXPECT_TRUE(closed.result);
    EXPECT_EQ(closed.delay, 3);
    EXPECT_EQ(closed.bound, 3);
    EXPECT_FALSE(closed.strict);

    Delay strict = maxDelay(handleOf(Zone(2, {lt(1, 0, 4)})), {0, 1});
    EXPECT_TRUE(strict.result);
    EXPECT_EQ(strict.delay, base_nextBelow(3, 2e-6));
    EXPECT_LT(strict.delay, 3);
    EXPECT_EQ(strict.bound, 3);
    EXPECT_TRUE(strict.strict);

    Delay beyond = maxDelay(handleOf(Zone(2, {le(1, 0, 4)})), {0, 5});
    EXPECT_FALSE(beyond.result);

    // No upper bound on a running clock: unbounded. A stopped clock's bound does not count.
    const zone_t z = handleOf(Zone(3, {le(2, 0, 2)}));
    Delay open = maxDelay(z, {0, 1, 1}, std::vector<uint32_t>{1u << 2}.data());
    EXPECT_TRUE(open.result);
    EXPECT_EQ(open.delay, inf);
    EXPECT_EQ(open.bound, inf);
    EXPECT_TRUE(open.strict);

    // Both clocks reach their bounds after 2: y's strict bound comes first.
    Delay tighter = maxDelay(handleOf(Zone(3, {le(1, 0, 3), lt(2, 0, 4)})), {0, 1, 2});
    EXPECT_EQ(tighter.delay, base_nextBelow(2, 2e-6));
    EXPECT_EQ(tighter.bound, 2);
    EXPECT_TRUE(tighter.strict);

    Delay empty = maxDelay(zone_t::empty(2), {0, 0});
    EXPECT_FALSE(empty.result);
    EXPECT_EQ(empty.delay, inf);
}

TEST(ZoneDelay, MaximalDelayWithAStoppedClockMeetsTheirDifference)
{
    // x2 stands still at 5 and x1 runs from 1: a bound on x1 - x2 ends the
    // delay as an upper bound of x1 does, and x2 - x1 <= c never does.
    const uint32_t stopped[] = {1u << 2};
    const DelayCase cases[] = {
        {"x1 - x2 <= -2", {le(1, 2, -2)}, true, 2, 2, false},
        {"x1 - x2 < -2", {lt(1, 2, -2)}, true, base_nextBelow(2, 2e-6), 2, true},
        {"x1 - x2 <= -2, x1 <= 2", {le(1, 2, -2), le(1, 0, 2)}, true, 1, 1, false},
        {"x1 - x2 <= -2, x1 <= 9", {le(1, 2, -2), le(1, 0, 9)}, true, 2, 2, false},
        // Of two bounds met at once, the strict one ends the delay.
        {"x1 - x2 < -2, x1 <= 3", {lt(1, 2, -2), le(1, 0, 3)}, true, base_nextBelow(2, 2e-6), 2, true},
        {"x1 - x2 <= -2, x1 < 3", {le(1, 2, -2), lt(1, 0, 3)}, true, base_nextBelow(2, 2e-6), 2, true},
        {"x2 - x1 <= 4", {le(2, 1, 4)}, true, inf, inf, true},
        {"x2 <= 6", {le(2, 0, 6)}, true, inf, inf, true},
        {"x1 - x2 <= -5", {le(1, 2, -5)}, false, inf, inf, true},
    };
    for (const DelayCase& c : cases) {
        const zone_t z = handleOf(Zone(3, c.constraints));
        const Delay d = maxDelay(z, {0, 1, 5}, stopped);
        EXPECT_EQ(d.result, c.result) << c.name;
        EXPECT_EQ(d.delay, c.delay) << c.name;
        EXPECT_EQ(d.bound, c.bound) << c.name;
        EXPECT_EQ(d.strict, c.strict) << c.name;
    }

    // With every clock running the difference is constant and bounds nothing.
    const Delay running = maxDelay(handleOf(Zone(3, {le(1, 2, -2)})), {0, 1, 5});
    EXPECT_TRUE(running.result);
    EXPECT_EQ(running.delay, inf);

    // Clock 1 stopped and clock 2 running: the bound x2 - x1 <= 6 ends the delay after 2.
    const uint32_t first[] = {1u << 1};
    const Delay mirrored = maxDelay(handleOf(Zone(3, {le(2, 1, 6), le(1, 2, -2)})), {0, 1, 5}, first);
    EXPECT_TRUE(mirrored.result);
    EXPECT_EQ(mirrored.delay, 2);
    EXPECT_EQ(mirrored.bound, 2);
}

TEST(ZoneDelay, MaximalBackDelayReachesTheLowerBound)
{
    std::vector<double> v = {0, 5};
    double back = -1;
    const zone_t closed = handleOf(Zone(2, {le(0, 1, -2)}));
    EXPECT_TRUE(closed.getMaxBackDelay(v.data(), 2, &back, 100));
    EXPECT_EQ(back, 3);
    EXPECT_EQ(v[0], 0) << "the valuation is restored";

    EXPECT_TRUE(closed.getMaxBackDelay(v.data(), 2, &back, 1.5));
    EXPECT_EQ(back, 1.5) << "capped";

    const zone_t strict = handleOf(Zone(2, {lt(0, 1, -2)}));
    EXPECT_TRUE(strict.getMaxBackDelay(v.data(), 2, &back, 100));
    EXPECT_EQ(back, base_nextBelow(3, 2e-6));

    std::vector<double> below = {0, 1};
    EXPECT_FALSE(closed.getMaxBackDelay(below.data(), 2, &back, 100));
    EXPECT_EQ(back, 0);

    EXPECT_TRUE(dbm::unitZone().getMaxBackDelay(v.data(), 1, &back, 7));
    EXPECT_EQ(back, 7);
    EXPECT_FALSE(zone_t::empty(2).getMaxBackDelay(v.data(), 2, &back, 7));
    EXPECT_EQ(back, inf);
}

TEST(ZoneDelay, ValuationsPickTheSmallestFittingValues)
{
    struct Case
    {
        const char* name;
        Constraints constraints;
        double x;
    };
    const Case cases[] = {
        {"1 < x < 2", {lt(0, 1, -1), lt(1, 0, 2)}, 1.5},
        {"1 <= x <= 3", {le(0, 1, -1), le(1, 0, 3)}, 1},
        {"1 < x <= 3", {lt(0, 1, -1), le(1, 0, 3)}, 2},
        {"1 < x <= 2", {lt(0, 1, -1), le(1, 0, 2)}, 2},
        {"x >= 0", {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<double> v;
        handleOf(Zone(2, c.constraints)).getValuation(v);
        ASSERT_EQ(v.size(), 2u) << c.name;
        EXPECT_EQ(v[0], 0) << c.name;
        EXPECT_EQ(v[1], c.x) << c.name;
    }

    // y = x follows the value chosen for x.
    std::vector<double> v;
    handleOf(Zone(3, {lt(0, 1, -1), lt(1, 0, 2), le(1, 2, 0), le(2, 1, 0)})).getValuation(v);
    EXPECT_EQ(v[1], 1.5);
    EXPECT_EQ(v[2], 1.5);
}

TEST(ZoneDelay, ValuationKeepsTheFixedClocks)
{
    // x - y < 1 and y - x < 1 with y fixed at 2.5 by the caller.
    const zone_t z = handleOf(Zone(3, {lt(1, 2, 1), lt(2, 1, 1)}));
    std::vector<double> v = {0, 0, 2.5};
    bool free[] = {false, true, false};
    z.getValuation(v, free);
    EXPECT_EQ(v[2], 2.5);
    EXPECT_EQ(v[1], 2) << "the first integer above 1.5 below 3.5";
    EXPECT_FALSE(free[1]) << "the chosen clock's flag is cleared";
}

TEST(ZoneDelay, ValuationFailures)
{
    std::vector<double> v;
    try {
        zone_t::empty(3).getValuation(v);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "No clock valuation for empty DBMs");
    }

    // A caller's value outside the zone leaves no valuation.
    const zone_t z = handleOf(Zone(3, between(2, 0, 1)));
    std::vector<double> fixed = {0, 0, 5};
    bool free[] = {false, true, false};
    try {
        z.getValuation(fixed, free);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Clock valuation");
    }
}

TEST(ZoneText, FullAndMinimalConstraintTexts)
{
    const Letters names;
    struct Case
    {
        const char* name;
        uint32_t dim;
        Constraints constraints;
        bool full;
        const char* text;
    };
    const Case cases[] = {
        {"bounds and a difference", 3, {le(0, 1, -1), le(1, 0, 3)}, true, "(1<=x && 0<=y && x<=3 && x-y<=3)"},
        {"equalities once", 3, {le(1, 0, 2), le(0, 1, -2), le(1, 2, 0), le(2, 1, 0)}, true, "(x==2 && y==2 && x==y)"},
        {"only non-negative clocks", 3, {}, false, "true"},
        {"strict bounds", 2, {lt(0, 1, -3), lt(1, 0, 5)}, false, "(3<x && x<5)"},
        {"differences", 3, {lt(1, 2, 2), lt(2, 1, 0)}, false, "(x-y<2 && y<x)"},
        {"shifted equality", 3, {le(1, 2, 2), le(2, 1, -2)}, false, "(2<=x && x-y==2)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(handleOf(Zone(c.dim, c.constraints)).toString(names, c.full), c.text) << c.name;
    }
    EXPECT_EQ(zone_t::empty(3).toString(names, true), "false");
    EXPECT_EQ(zone_t::empty(3).toString(names, false), "false");
    EXPECT_EQ(dbm::unitZone().toString(names, true), "true");
}
