/*
 * Checks the raw bound encoding and the routines on flat square bound matrices, where entry (i, j)
 * bounds clock i minus clock j and clock 0 is the reference held at zero. Each test builds
 * matrices through Zone from TestZone.h, either unconstrained from a dimension or from constraint
 * lists. It runs one raw routine on the matrix's data pointer and compares the result entry by
 * entry or with an expected Zone. A false return reports an empty result: some routines also set
 * entry (0, 0) to -1, while others leave only a negative diagonal entry behind. Bit vectors with
 * one bit per clock index select stopped clocks, clocks to close through, and the old and new
 * clock sets.
 */
#include "dbm/RawZone.h"
#include "dbm/RawZoneRelations.h"

#include "TestZone.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testzone;
using dbm::leZero;
using dbm::lsZero;

namespace {

// Builds the expected zone of a comparison from a dimension and a constraint list.
Zone zoneOf(uint32_t dim, const Constraints& constraints)
{
    return Zone(dim, constraints);
}

} // namespace

// --- Bounds -----------------------------------------------------------------

TEST(BoundTest, EncodingOrderAndSum)
{
    EXPECT_EQ(boundLE(0), 1);
    // The expected values fit 2c + 1 for "<= c" and 2c for "< c", e.g. 2 * 5 + 1 = 11, so the
    // strict bound on the same constant orders just below the non-strict one.
    EXPECT_EQ(boundLE(5), 11);
    EXPECT_EQ(boundLE(-3), -5);
    EXPECT_EQ(boundLT(0), 0);
    EXPECT_EQ(boundLT(5), 10);
    EXPECT_EQ(dbm::boundConstant(boundLE(-3)), -3);
    EXPECT_EQ(dbm::boundConstant(infinity), dbm::infinityConstant);
    EXPECT_LT(boundLT(5), boundLE(5));
    EXPECT_LT(boundLE(4), boundLT(5));
    // Non-strict only when both are.
    EXPECT_EQ(dbm::addFinite(boundLE(2), boundLE(3)), boundLE(5));
    // Traced in encoded values: 4 + 7 = 11 would read as "<= 5", but the result must be strict,
    // 10.
    EXPECT_EQ(dbm::addFinite(boundLT(2), boundLE(3)), boundLT(5));
    EXPECT_EQ(dbm::addFinite(boundLE(-2), boundLT(-3)), boundLT(-5));
    EXPECT_EQ(dbm::addBounds(boundLE(2), infinity), infinity);
    // The complement of <= c is < -c and of < c is <= -c.
    EXPECT_EQ(dbm::complement(boundLE(5)), boundLT(-5));
    // In encoded values both pairs fit 1 - b: 1 - 11 = -10 and 1 - 10 = -9.
    EXPECT_EQ(dbm::complement(boundLT(5)), boundLE(-5));
    EXPECT_EQ(dbm::relax(boundLT(3)), boundLE(3));
    EXPECT_EQ(dbm::relax(infinity), infinity);
    EXPECT_EQ(dbm::strict(boundLE(3)), boundLT(3));
}

// --- Closures ---------------------------------------------------------------

TEST(RawZoneTest, UpperBoundBelowZeroIsEmpty)
{
    Zone zone(2);
    // Clock 1 already has the lower bound "<= 0" in entry (0, 1), so x1 < 0 contradicts it at
    // once: the opposite entry plus the new one gives "< 0", a negative sum.
    EXPECT_FALSE(dbm_constrain(zone.data(), 2, 1, 0, lsZero));
    // -1 is "<= -1" on the diagonal, the mark of an empty zone.
    EXPECT_EQ(zone(0, 0), -1);
}

TEST(RawZoneTest, CloseFindsNegativeCycle)
{
    Zone zone(3);
    zone(1, 2) = boundLE(-1);
    zone(2, 1) = boundLE(0);
    // The cycle 1 -> 2 -> 1 sums to <= -1, so x1 - x1 < 0 cannot hold.
    EXPECT_FALSE(dbm_close(zone.data(), 3));
    EXPECT_EQ(zone(0, 0), -1);
    EXPECT_TRUE(dbm_hasNegativeDiagonal(zone.data(), 3));
}

TEST(RawZoneTest, CloseDerivesImpliedBounds)
{
    // x1 <= 3, x2 - x1 <= 2, x1 - x2 < -1.
    Zone zone(3);
    zone(1, 0) = boundLE(3);
    zone(2, 1) = boundLE(2);
    zone(1, 2) = boundLT(-1);
    ASSERT_TRUE(dbm_close(zone.data(), 3));
    EXPECT_EQ(zone(2, 0), boundLE(5));  // x2 <= x1 + 2 <= 5
    // Traced: (0, 1) "<= 0" plus (1, 2) "< -1" gives "< -1", strict because one part is.
    EXPECT_EQ(zone(0, 2), boundLT(-1)); // x2 > x1 + 1 >= 1
    EXPECT_EQ(zone(0, 1), boundLE(0));
    EXPECT_TRUE(dbm_isValid(zone.data(), 3));
}

TEST(RawZoneTest, SinglePivotAndMarkedPivots)
{
    // A negative cycle through clock 2 only: the pivot on 2 finds it.
    Zone one(3);
    one(1, 2) = boundLE(-1);
    one(2, 1) = boundLE(0);
    // Pivoting through clock 2 alone closes the path 1 -> 2 -> 1, so this catches the cycle.
    EXPECT_FALSE(dbm_closeClock(one.data(), 3, 2));
    EXPECT_EQ(one(0, 0), -1);

    // The marked closure reports the same without writing (0, 0).
    Zone marked(3);
    marked(1, 2) = boundLE(-1);
    marked(2, 1) = boundLE(0);
    // Bits 1 and 2 mark both ends of the cycle.
    uint32_t clocks = 0b110;
    EXPECT_FALSE(dbm_closeClocks(marked.data(), 3, &clocks));
    EXPECT_EQ(marked(0, 0), leZero);
    EXPECT_TRUE(dbm_hasNegativeDiagonal(marked.data(), 3));

    // Tightening entries of marked clocks and closing through them equals the full closure.
    Zone base(4, {le(1, 0, 10), le(2, 0, 10), le(3, 1, 2)});
    Zone incremental = base;
    Zone full = base;
    for (Zone* z : {&incremental, &full}) {
        (*z)(0, 2) = boundLE(-4);
        (*z)(2, 3) = boundLT(1);
    }
    // Bits 0, 2 and 3 are the end clocks of the two entries tightened above.
    uint32_t touched = (1u << 0) | (1u << 2) | (1u << 3);
    ASSERT_TRUE(dbm_closeClocks(incremental.data(), 4, &touched));
    ASSERT_TRUE(dbm_close(full.data(), 4));
    EXPECT_EQ(incremental, full);
}

TEST(RawZoneTest, DimensionOneOperations)
{
    bound_t zone[1] = {leZero};
    // If any routine read this entry, the union below would leave -7 in the zone and the final
    // check would fail.
    bound_t source[1] = {-7}; // never looked at
    uint32_t none = 0;
    EXPECT_TRUE(dbm_close(zone, 1));
    EXPECT_TRUE(dbm_closeClocks(zone, 1, &none));
    EXPECT_TRUE(dbm_intersection(zone, source, 1));
    dbm_up(zone, 1);
    dbm_convexUnion(zone, source, 1);
    dbm_upStopped(zone, 1, &none);
    dbm_downStopped(zone, 1, &none);
    EXPECT_EQ(zone[0], leZero);
    EXPECT_TRUE(dbm_isUnconstrained(zone, 1));
}

TEST(RawZoneTest, DimensionTwoNeedsNoClosurePass)
{
    Zone zone(2);
    constraint_t single[] = {le(1, 0, 4)};
    EXPECT_TRUE(dbm_constrainList(zone.data(), 2, single, 1));
    // Row-major layout, index i * dim + j: only (1, 0) holds "<= 4". With two clocks there is no
    // third index to route a path through.
    EXPECT_EQ(zone.m, (std::vector<bound_t>{leZero, leZero, boundLE(4), leZero}));
}

// --- Constraining -----------------------------------------------------------

TEST(RawZoneTest, ConstraintsNoTighterChangeNothing)
{
    Zone zone(3, {le(1, 0, 5), le(0, 2, -1), lt(1, 2, 3)});
    Zone before = zone;
    // Each entry is equal to or looser than the current one. For example, "<= 3" on (1, 2) is
    // looser than the existing "< 3", and "<= 0" on (0, 2) is looser than "<= -1".
    std::vector<constraint_t> weaker = {le(1, 0, 5), le(1, 0, 9), le(0, 2, 0), le(1, 2, 3), le(0, 1, 0)};
    EXPECT_TRUE(dbm_constrainList(zone.data(), 3, weaker.data(), weaker.size()));
    EXPECT_EQ(zone, before);
    // Infinity is never tighter than any finite entry.
    EXPECT_TRUE(dbm_constrain(zone.data(), 3, 2, 0, infinity));
    EXPECT_EQ(zone, before);
}

TEST(RawZoneTest, ConstrainListSeesEarlierConstraints)
{
    // The opposite entry is read after the earlier constraint of the same list.
    Zone zone(3);
    std::vector<constraint_t> list = {le(1, 0, 3), le(0, 1, -4)};
    // After x1 <= 3, the bound x1 >= 4 meets the opposite entry: "<= 3" plus "<= -4" is "<= -1".
    EXPECT_FALSE(dbm_constrainList(zone.data(), 3, list.data(), list.size()));
    EXPECT_EQ(zone(0, 0), -1);

    // Emptiness found only by the closure leaves (0, 0) alone but a negative diagonal.
    Zone chain(4);
    // No pair contradicts directly; only the three-step cycle 1 -> 2 -> 3 -> 1 sums to -1.
    std::vector<constraint_t> cycle = {le(1, 2, -1), le(2, 3, -1), le(3, 1, 1)};
    EXPECT_FALSE(dbm_constrainList(chain.data(), 4, cycle.data(), cycle.size()));
    EXPECT_TRUE(dbm_hasNegativeDiagonal(chain.data(), 4));
}

TEST(RawZoneTest, ConstrainClosesTheResult)
{
    Zone zone(3, {le(1, 0, 10), le(2, 1, 2)});
    ASSERT_TRUE(dbm_constrain(zone.data(), 3, 1, 0, boundLT(4)));
    EXPECT_EQ(zone(1, 0), boundLT(4));
    // Derived through clock 1: "< 4" plus x2 - x1 "<= 2" gives "< 6".
    EXPECT_EQ(zone(2, 0), boundLT(6));
    EXPECT_TRUE(dbm_isClosed(zone.data(), 3));
    // x2 >= 6 against x2 < 6 sums to "< 0".
    EXPECT_FALSE(dbm_constrain(zone.data(), 3, 0, 2, boundLE(-6)));
    EXPECT_EQ(zone(0, 0), -1);
}

TEST(RawZoneTest, ConstrainIndexedMapsClocks)
{
    // Clocks 1 and 2 of the constraints are clocks 3 and 1 of the zone.
    uint32_t table[] = {0, 3, 1};
    std::vector<constraint_t> list = {le(1, 0, 4), lt(2, 1, -1)};
    Zone indexed(4);
    // Each index of a constraint goes through the table: (2, 1) becomes (table[2], table[1]) = (1,
    // 3).
    ASSERT_TRUE(dbm_constrainIndexed(indexed.data(), 4, table, list.data(), list.size()));
    EXPECT_EQ(indexed, zoneOf(4, {le(3, 0, 4), lt(1, 3, -1)}));
}

TEST(RawZoneTest, ConstrainEntryMarkedThenCloseClocks)
{
    Zone base(4, {le(1, 0, 8), le(2, 0, 8), le(3, 0, 8)});
    Zone marked = base;
    uint32_t clocks = 0;
    EXPECT_TRUE(dbm_constrainEntryMarked(marked.data(), 4, 1, 2, boundLE(-2), &clocks));
    EXPECT_TRUE(dbm_constrainEntryMarked(marked.data(), 4, 3, 1, boundLT(1), &clocks));
    EXPECT_TRUE(dbm_constrainEntryMarked(marked.data(), 4, 1, 0, boundLE(9), &clocks)); // not tighter
    // Bits 1 and 2 come from entry (1, 2), and bits 3 and 1 come from (3, 1). The loose bound on
    // (1, 0) changed nothing, so bit 0 stays clear.
    EXPECT_EQ(clocks, 0b1110u);
    ASSERT_TRUE(dbm_closeClocks(marked.data(), 4, &clocks));
    EXPECT_EQ(marked, zoneOf(4, {le(1, 0, 8), le(2, 0, 8), le(3, 0, 8), le(1, 2, -2), lt(3, 1, 1)}));

    Zone opposite(3, {le(1, 0, 3)});
    uint32_t none = 0;
    // x1 > 3 against x1 <= 3 sums to "< 0". The call fails, but entry (0, 0) is not written, as
    // the next check shows.
    EXPECT_FALSE(dbm_constrainEntryMarked(opposite.data(), 3, 0, 1, boundLT(-3), &none));
    EXPECT_EQ(opposite(0, 0), leZero);
}

TEST(RawZoneTest, Intersection)
{
    Zone a(3, between(1, 1, 6) + Constraints{le(1, 2, 2)});
    Zone b(3, between(2, 3, 9));
    ASSERT_TRUE(dbm_intersection(a.data(), b.data(), 3));
    // The intersection keeps the tighter entry of each pair and closes.
    EXPECT_EQ(a, zoneOf(3, between(1, 1, 6) + between(2, 3, 9) + Constraints{le(1, 2, 2)}));

    // One changed entry takes the quadratic closure.
    const std::vector<constraint_t> near = {le(2, 1, 1), le(1, 2, 0)};
    Zone c(3, between(1, 1, 6) + near);
    Zone upper(3, {le(1, 0, 2)});
    ASSERT_TRUE(dbm_intersection(c.data(), upper.data(), 3));
    // Closure carries x1 <= 2 to x2 through the two difference bounds.
    EXPECT_EQ(c, zoneOf(3, between(1, 1, 2) + near));

    Zone low(3, between(1, 0, 2));
    Zone high(3, between(1, 3, 5));
    // The interval [0, 2] of x1 and the interval [3, 5] do not meet.
    EXPECT_FALSE(dbm_intersection(low.data(), high.data(), 3));
    EXPECT_EQ(low(0, 0), -1);
}

// --- Delay and past ---------------------------------------------------------

TEST(RawZoneTest, UpAndDown)
{
    Zone zone(3, between(1, 3, 5) + between(2, 1, 2));
    Zone up = zone;
    dbm_up(up.data(), 3);
    EXPECT_EQ(up(1, 0), infinity);
    EXPECT_EQ(up(2, 0), infinity);
    // Lower bounds and the difference bounds x1 - x2 in [1, 4] survive, because all running clocks
    // advance together.
    EXPECT_EQ(up, zoneOf(3, {le(0, 1, -3), le(0, 2, -1), le(1, 2, 4), le(2, 1, -1)}));

    // Going back at most until x2 = 0: x1 - x2 stays within [1, 4], so x1 >= 1.
    Zone down = zone;
    dbm_down(down.data(), 3, 1);
    EXPECT_EQ(down, zoneOf(3, {le(1, 0, 5), le(2, 0, 2), le(1, 2, 4), le(2, 1, -1)}));
    EXPECT_EQ(down(0, 1), boundLE(-1));

    // The first clock argument leaves the clocks below it alone.
    Zone partly = zone;
    dbm_down(partly.data(), 3, 2);
    // Only clock 2 lost its lower bound, so x1 >= 3 stays.
    EXPECT_EQ(partly(0, 1), boundLE(-3));
    EXPECT_EQ(partly(0, 2), leZero);
}

TEST(RawZoneTest, DelayAndPastWithStoppedClocks)
{
    uint32_t stopped = 1u << 2;
    Zone zone(3, between(1, 3, 5) + between(2, 1, 2));
    Zone up = zone;
    dbm_upStopped(up.data(), 3, &stopped);
    EXPECT_EQ(up(1, 0), infinity);
    // With clock 2 standing still, x1 - x2 grows without limit as time passes.
    EXPECT_EQ(up(1, 2), infinity);
    // The stopped clock keeps its upper bound.
    EXPECT_EQ(up(2, 0), boundLE(2));
    EXPECT_EQ(up, zoneOf(3, {le(0, 1, -3), le(0, 2, -1), le(2, 0, 2), le(2, 1, -1)}));

    Zone down = zone;
    dbm_downStopped(down.data(), 3, &stopped);
    EXPECT_EQ(down(0, 1), leZero);
    EXPECT_EQ(down(0, 2), boundLE(-1));
    // Once x1 is free to go down to 0, closure bounds x2 - x1 only by x2 <= 2.
    EXPECT_EQ(down(2, 1), boundLE(2));
    EXPECT_EQ(down, zoneOf(3, Constraints{le(1, 0, 5)} + between(2, 1, 2)));

    // No stopped clock: the same as the plain operations.
    uint32_t none = 0;
    // The four copies start from the same zone, so any difference comes from the routine alone.
    Zone plainUp = zone, stoppedUp = zone, plainDown = zone, stoppedDown = zone;
    dbm_up(plainUp.data(), 3);
    dbm_upStopped(stoppedUp.data(), 3, &none);
    dbm_down(plainDown.data(), 3, 1);
    dbm_downStopped(stoppedDown.data(), 3, &none);
    EXPECT_EQ(plainUp, stoppedUp);
    EXPECT_EQ(plainDown, stoppedDown);
}

TEST(RawZoneTest, PastWithAStoppedClockLosesItsBoundsBelowRunningClocks)
{
    // x1 <= x2 with x1 stopped: (1, 0) delayed by 1 is (1, 1), inside, so
    // the past bounds x1 - x2 no more; every other bound of the zone was
    // ">= 0" already, so nothing is left.
    uint32_t stopped = 1u << 1;
    Zone zone(3, {le(1, 2, 0)});
    dbm_downStopped(zone.data(), 3, &stopped);
    EXPECT_EQ(zone, Zone(3));

    // x2 stopped in [1, 2] and 1 <= x1 - x2 <= 3: the running clock keeps
    // its upper bounds (x1 <= 5, x1 - x2 <= 3), falls to >= 0, and x2 - x1
    // is bounded only through clock 0 (x2 <= 2), the way closure leaves it.
    stopped = 1u << 2;
    Zone both(3, between(2, 1, 2) + Constraints{le(1, 2, 3), le(2, 1, -1)});
    dbm_downStopped(both.data(), 3, &stopped);
    EXPECT_EQ(both, Zone(3, between(2, 1, 2) + Constraints{le(1, 2, 3)}));
}

// --- Clock updates ----------------------------------------------------------

TEST(RawZoneTest, AssignValueOnUnconstrainedZone)
{
    Zone zone(3);
    dbm_assignValue(zone.data(), 3, 1, 3);
    // In encoded values, 7 is "<= 3" and -5 is "<= -3".
    EXPECT_EQ(zone(1, 0), 7);
    EXPECT_EQ(zone(0, 1), -5);
    // Since x2 >= 0, x1 - x2 <= 3. Entry (2, 1) stays infinite because x2 has no upper bound.
    EXPECT_EQ(zone(1, 2), 7);
    EXPECT_EQ(zone(2, 1), infinity);
    EXPECT_EQ(zone(1, 1), leZero);
    EXPECT_TRUE(dbm_isValid(zone.data(), 3));
}

TEST(RawZoneTest, ClockUpdatesGiveTheExpectedZones)
{
    const Zone zone(3, between(1, 2, 4) + between(2, 0, 1));
    struct Case
    {
        const char* name;
        void (*apply)(bound_t*);
        std::vector<constraint_t> expected;
    };
    // Each case runs one update on a fresh copy of the zone and names it in any failure message.
    const Case cases[] = {
        {"x2 := 6", [](bound_t* d) { dbm_assignValue(d, 3, 2, 6); }, between(1, 2, 4) + between(2, 6, 6)},
        {"x2 := x1", [](bound_t* d) { dbm_assignClock(d, 3, 2, 1); },
         between(1, 2, 4) + Constraints{le(1, 2, 0), le(2, 1, 0)}},
        {"x1 := 0 (copy of the reference clock)", [](bound_t* d) { dbm_assignClock(d, 3, 1, 0); },
         between(1, 0, 0) + between(2, 0, 1)},
        {"x1 += 2", [](bound_t* d) { dbm_shiftClock(d, 3, 1, 2); }, between(1, 4, 6) + between(2, 0, 1)},
        {"x1 -= 2", [](bound_t* d) { dbm_shiftClock(d, 3, 1, -2); }, between(1, 0, 2) + between(2, 0, 1)},
        {"x2 := x1 + 3", [](bound_t* d) { dbm_updateClock(d, 3, 2, 1, 3); },
         between(1, 2, 4) + Constraints{le(2, 1, 3), le(1, 2, -3)}},
        {"x2 := x2 + 1", [](bound_t* d) { dbm_updateClock(d, 3, 2, 2, 1); }, between(1, 2, 4) + between(2, 1, 2)},
        {"x2 := x1 + 0", [](bound_t* d) { dbm_updateClock(d, 3, 2, 1, 0); },
         between(1, 2, 4) + Constraints{le(1, 2, 0), le(2, 1, 0)}},
        {"free x1", [](bound_t* d) { dbm_unconstrainClock(d, 3, 1); }, between(2, 0, 1)},
        {"swap x1 and x2", [](bound_t* d) { dbm_exchangeClocks(d, 3, 1, 2); }, between(2, 2, 4) + between(1, 0, 1)},
    };
    // A copy is needed because the zone is const and each case must start from the same matrix.
    for (const Case& c : cases) {
        Zone result = zone;
        c.apply(result.data());
        EXPECT_EQ(result, zoneOf(3, c.expected)) << c.name;
    }
}

TEST(RawZoneTest, UpdatesThatChangeNothing)
{
    const Zone zone(3, between(1, 2, 4) + Constraints{lt(2, 1, 1)});
    Zone result = zone;
    // A shift by zero and an assignment of a clock to itself must leave every entry as it was.
    dbm_shiftClock(result.data(), 3, 1, 0);
    dbm_assignClock(result.data(), 3, 2, 2);
    EXPECT_EQ(result, zone);
}

TEST(RawZoneTest, RestrictClockToValue)
{
    const Zone zone(3, between(1, 2, 4) + Constraints{le(2, 1, 1)});
    Zone three = zone;
    ASSERT_TRUE(dbm_restrictClockToValue(three.data(), 3, 1, 3));
    // From x2 - x1 <= 1 with x1 = 3, closure gives x2 <= 4.
    EXPECT_EQ(three, zoneOf(3, between(1, 3, 3) + Constraints{le(2, 0, 4)}));

    Zone same = three;
    // Restricting to the value the clock already has succeeds and changes nothing.
    EXPECT_TRUE(dbm_restrictClockToValue(same.data(), 3, 1, 3));
    EXPECT_EQ(same, three);

    // Both values lie outside x1 in [2, 4], one above and one below.
    for (int32_t value : {5, 1}) {
        Zone outside = zone;
        EXPECT_FALSE(dbm_restrictClockToValue(outside.data(), 3, 1, value)) << value;
        EXPECT_EQ(outside(0, 0), -1);
        // Besides (0, 0), the diagonal entry of the restricted clock is marked as well.
        EXPECT_EQ(outside(1, 1), -1);
    }
}

TEST(RawZoneTest, UnboundOperations)
{
    const Zone zone(3, between(1, 2, 4) + between(2, 1, 3) + Constraints{le(1, 2, 2)});

    Zone above = zone;
    dbm_unboundAbove(above.data(), 3, 1);
    EXPECT_EQ(above(1, 0), infinity);
    // With x1 unbounded above, x1 - x2 loses its bound too.
    EXPECT_EQ(above(1, 2), infinity);
    EXPECT_EQ(above(0, 1), zone(0, 1));

    Zone below = zone;
    dbm_unboundBelow(below.data(), 3, 1);
    EXPECT_EQ(below(0, 1), leZero);
    // When x1 may drop to 0, x2 - x1 is bounded only by the upper bound of x2.
    EXPECT_EQ(below(2, 1), zone(2, 0));
    EXPECT_EQ(below(1, 0), zone(1, 0));

    Zone allAbove = zone;
    dbm_unboundAllAbove(allAbove.data(), 3);
    EXPECT_TRUE(dbm_isUnboundAllAbove(allAbove.data(), 3));
    EXPECT_EQ(allAbove(0, 1), zone(0, 1));
    EXPECT_EQ(allAbove(0, 2), zone(0, 2));

    Zone allBelow = zone;
    dbm_unboundAllBelow(allBelow.data(), 3);
    // The result keeps only upper bounds on clock 0: x1 <= 4 and x2 <= 3.
    EXPECT_EQ(dbm_testUnboundAllBelow(allBelow.data(), 3), 0u);
    EXPECT_EQ(allBelow, zoneOf(3, {le(1, 0, 4), le(2, 0, 3)}));
}

TEST(RawZoneTest, SetUnconstrainedAndConvexUnion)
{
    Zone zone(3, between(1, 1, 2));
    dbm_setUnconstrained(zone.data(), 3);
    EXPECT_TRUE(dbm_isUnconstrained(zone.data(), 3));

    Zone left(3, between(1, 1, 2) + between(2, 5, 6));
    Zone right(3, between(1, 4, 5) + between(2, 0, 1));
    dbm_convexUnion(left.data(), right.data(), 3);
    // The difference bounds are the larger of the two sides. x1 - x2 <= 5 comes from the right
    // zone (5 - 0), and x2 - x1 <= 5 from the left zone (6 - 1).
    EXPECT_EQ(left, zoneOf(3, between(1, 1, 5) + between(2, 0, 6) + Constraints{
                                                                       le(1, 2, 5), le(2, 1, 5)}));
    EXPECT_TRUE(dbm_isClosed(left.data(), 3));
}

// --- Clock-set changes ------------------------------------------------------

TEST(RawZoneTest, ComputeClockMapping)
{
    uint32_t oldClocks = 0b1011; // {0, 1, 3}
    uint32_t newClocks = 0b1101; // {0, 2, 3}
    uint32_t positions[32];
    int32_t newToOld[32];
    // The filler value 99 shows which entries the call writes.
    std::fill(std::begin(positions), std::end(positions), 99u);
    // The return value counts the new clocks. positions maps each new clock bit to its index in
    // the new zone, and newToOld maps each new index to its old index, or -1 for a clock the old
    // set lacks.
    EXPECT_EQ(dbm_computeClockMapping(&oldClocks, &newClocks, 1, positions, newToOld), 3u);
    EXPECT_EQ(positions[0], 0u);
    EXPECT_EQ(positions[2], 1u);
    EXPECT_EQ(positions[3], 2u);
    EXPECT_EQ(positions[1], 99u); // only new clocks are written
    EXPECT_EQ(newToOld[0], 0);
    EXPECT_EQ(newToOld[1], -1);
    EXPECT_EQ(newToOld[2], 2);

    // Across a word boundary.
    uint32_t oldWide[2] = {0x80000001u, 0x1u};
    uint32_t newWide[2] = {0x1u, 0x3u};
    uint32_t widePositions[64];
    int32_t wideTable[64];
    EXPECT_EQ(dbm_computeClockMapping(oldWide, newWide, 2, widePositions, wideTable), 3u);
    EXPECT_EQ(widePositions[32], 1u);
    EXPECT_EQ(widePositions[33], 2u);
    EXPECT_EQ(wideTable[1], 2);
    EXPECT_EQ(wideTable[2], -1);
}

TEST(RawZoneTest, ShrinkExpandKeepsDropsAndAddsClocks)
{
    // Clocks {0, 1, 2} to {0, 2, 3}: clock 2 becomes new clock 1, clock 1 is
    // dropped, clock 3 is new (new clock 2).
    const Zone source(3, between(1, 1, 3) + between(2, 2, 7) + Constraints{le(2, 1, 4)});
    uint32_t oldClocks = 0b111;
    uint32_t newClocks = 0b1101;
    uint32_t positions[32];
    Zone destination(3);
    // Filling with -42 shows that every entry of the destination is written.
    destination.m.assign(9, -42);
    EXPECT_EQ(dbm_shrinkExpand(source.data(), destination.data(), 3, &oldClocks, &newClocks, 1, positions), 3u);
    EXPECT_EQ(positions[0], 0u);
    EXPECT_EQ(positions[2], 1u);
    EXPECT_EQ(positions[3], 2u);
    // New clock 1 takes the old clock 2 interval [2, 7]. New clock 2 is unconstrained, and the
    // dropped clock 1 takes its bounds with it.
    EXPECT_EQ(destination, zoneOf(3, between(1, 2, 7)));

    // The same through an explicit table.
    int32_t table[] = {0, 2, -1};
    Zone changed(3);
    dbm_changeClocks(changed.data(), source.data(), 3, 3, table);
    EXPECT_EQ(changed, destination);

    // Down to the reference clock alone.
    uint32_t onlyZero = 1;
    bound_t unit = -42;
    // The destination shrinks to a single entry, the reference clock's diagonal.
    EXPECT_EQ(dbm_shrinkExpand(source.data(), &unit, 3, &oldClocks, &onlyZero, 1, positions), 1u);
    EXPECT_EQ(unit, leZero);
}
