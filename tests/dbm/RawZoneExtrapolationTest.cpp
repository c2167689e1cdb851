/*
 * Checks the zone extrapolations (Extra_M, Extra+_M, Extra_LU and Extra+_LU), the closure limited
 * to used clocks, the relaxations, the strict-bound conversions and the relaxed intersection, all
 * on small zones built by hand. Each test builds a Zone from constraints or raw entries and runs
 * one raw operation on its bound array. It then compares single entries or whole zones with a
 * result worked out by hand, and often also checks that the result is closed. Every
 * maximal-constant array puts 0 at index 0 for the reference clock, and `unused` marks a clock
 * whose bounds may all be dropped.
 */
#include "dbm/RawZoneExtrapolation.h"
#include "dbm/RawZoneRelations.h"

#include "TestZone.h"

#include <gtest/gtest.h>

using namespace testzone;
using dbm::leZero;

namespace {

// The constant that marks a clock as unused. The tests below expect such a clock to lose every
// constraint, including the differences it takes part in.
constexpr int32_t unused = dbm::minusInfinityConstant;

} // namespace

TEST(RawZoneExtrapolationTest, ExtrapolateMAboveTheConstant)
{
    // max[1] = 5 while x1 lies in [7, 10]. The lower bound 7 is above the constant, so it becomes
    // the strict x1 > 5, and the upper bound 10 is dropped to infinity.
    const int32_t max[] = {0, 5};
    Zone zone(2, between(1, 7, 10));
    dbm_extrapolateM(zone.data(), 2, max);
    EXPECT_EQ(zone(0, 1), -10); // x1 > 5
    EXPECT_EQ(zone(1, 0), infinity);
}

TEST(RawZoneExtrapolationTest, UnusedClockLosesItsConstraints)
{
    // With x1 in [3, 4] and its constant unused, both bounds go, so the whole matrix must equal
    // the unconstrained zone.
    const int32_t max[] = {0, unused};
    Zone zone(2, between(1, 3, 4));
    dbm_extrapolateM(zone.data(), 2, max);
    EXPECT_TRUE(dbm_isUnconstrained(zone.data(), 2));

    // A used clock keeps its differences to itself only.
    const int32_t mixed[] = {0, 10, unused};
    // x2 in [1, 2] is unused and vanishes together with its derived differences to x1. x1, with
    // constant 10, keeps exactly [3, 4].
    Zone two(3, between(1, 3, 4) + between(2, 1, 2));
    dbm_extrapolateM(two.data(), 3, mixed);
    EXPECT_EQ(two, Zone(3, between(1, 3, 4)));
}

TEST(RawZoneExtrapolationTest, ExtrapolateMPlusClockAboveItsConstant)
{
    const int32_t max[] = {0, 5, 5};
    // Closed, this zone has x1 in [7, 9], x2 in [1, 3] and x2 - x1 <= -4. Only x1 has a lower
    // bound above its constant 5.
    Zone zone(3, {le(0, 1, -7), le(2, 0, 3), le(1, 2, 6)});
    dbm_extrapolateMPlus(zone.data(), 3, max);
    // Because x1's lower bound 7 exceeds 5, Extra+_M removes every upper bound on x1, including
    // the difference x1 - x2 <= 6 in entry (1, 2).
    EXPECT_EQ(zone(0, 1), -10);
    EXPECT_EQ(zone(1, 0), infinity);
    EXPECT_EQ(zone(1, 2), infinity);
    EXPECT_EQ(zone(2, 1), -4); // x2 - x1 < -2, derived through clock 0
    EXPECT_EQ(zone(2, 0), dbm::boundLE(3));
    EXPECT_EQ(zone(0, 2), dbm::boundLE(-1)); // x2 >= x1 - 6 >= 1 stays
    EXPECT_TRUE(dbm_isClosed(zone.data(), 3));

    // Extra+_LU with L = U = M gives the same zone here.
    Zone lu(3, {le(0, 1, -7), le(2, 0, 3), le(1, 2, 6)});
    // Passing the same array as both L and U must reproduce Extra+_M entry for entry.
    dbm_extrapolateLUPlus(lu.data(), 3, max, max);
    EXPECT_EQ(lu, zone);
}

TEST(RawZoneExtrapolationTest, ExtrapolateMKeepsMoreThanMPlus)
{
    // Extra_M keeps the difference x1 - x2 >= 4 that Extra+_M drops.
    const int32_t max[] = {0, 5, 5};
    Zone zone(3, {le(0, 1, -7), le(2, 0, 3), le(1, 2, 6)});
    dbm_extrapolateM(zone.data(), 3, max);
    EXPECT_EQ(zone(0, 1), -10);
    EXPECT_EQ(zone(1, 0), infinity);
    // x2 - x1 <= -4 is not below -5, the negated constant of x1, so Extra_M keeps it as a
    // non-strict bound.
    EXPECT_EQ(zone(2, 1), dbm::boundLE(-4));
    EXPECT_TRUE(dbm_isClosed(zone.data(), 3));

    // Upper bounds above the row's constant go in both, also for differences.
    const int32_t small[] = {0, 3, 3};
    for (bool plus : {false, true}) {
        // x1 in [0, 5] and x2 in [0, 3] give x1 - x2 <= 5 by closure. With constants 3, both x1 <=
        // 5 and that difference exceed x1's constant, so each variant leaves only x2 <= 3.
        Zone result(3, between(1, 0, 5) + between(2, 0, 3));
        ASSERT_EQ(result(1, 2), dbm::boundLE(5));
        if (plus) {
            dbm_extrapolateMPlus(result.data(), 3, small);
        } else {
            dbm_extrapolateM(result.data(), 3, small);
        }
        // Streaming `plus` names the variant that failed.
        EXPECT_EQ(result, Zone(3, {le(2, 0, 3)})) << plus;
    }
}

TEST(RawZoneExtrapolationTest, ExtrapolateLU)
{
    // Only the lower-bound constant limits an upper bound, and the other way round.
    const int32_t zero[] = {0, 0};
    const int32_t low[] = {0, 2};
    const int32_t high[] = {0, 10};
    // L = 2 and U = 10: the upper bound 5 exceeds L and is dropped, while the lower bound 3 is
    // within U and stays.
    Zone byLower(2, between(1, 3, 5));
    dbm_extrapolateLU(byLower.data(), 2, low, high);
    EXPECT_EQ(byLower, Zone(2, {le(0, 1, -3)}));

    // The arrays swapped: the upper bound 5 is within L = 10 and stays, while the lower bound 3
    // exceeds U = 2 and becomes the strict x1 > 2.
    Zone byUpper(2, between(1, 3, 5));
    dbm_extrapolateLU(byUpper.data(), 2, high, low);
    EXPECT_EQ(byUpper, Zone(2, {lt(0, 1, -2), le(1, 0, 5)}));

    // L = U = M is Extra_M.
    const int32_t max[] = {0, 4, 3};
    // x1 in [2, 6], x2 in [5, 8] and x1 - x2 <= -1 put bounds on both sides of the constants 4 and
    // 3. Both the dropping and the lowering paths are therefore compared.
    Zone m(3, between(1, 2, 6) + between(2, 5, 8) + Constraints{le(1, 2, -1)});
    Zone luZone = m;
    dbm_extrapolateM(m.data(), 3, max);
    dbm_extrapolateLU(luZone.data(), 3, max, max);
    EXPECT_EQ(m, luZone);
    EXPECT_TRUE(dbm_isClosed(m.data(), 3));

    // Constant 0: every positive bound goes, lower bounds become x > 0.
    Zone tight(2, between(1, 3, 5));
    dbm_extrapolateLUPlus(tight.data(), 2, zero, zero);
    EXPECT_EQ(tight, Zone(2, {lt(0, 1, 0)}));
}

TEST(RawZoneExtrapolationTest, ExtrapolationsKeepZonesWithinTheirConstants)
{
    const int32_t max[] = {0, 10, 10, 10};
    const Zone zone(4, between(1, 1, 4) + between(2, 0, 3) + between(3, 2, 9) + Constraints{le(1, 2, 1), lt(3, 1, 5)});
    // Every bound, differences included, stays within the constant 10. So each of the four
    // variants, chosen by `which`, must leave the zone unchanged.
    for (int which = 0; which < 4; ++which) {
        Zone result = zone;
        switch (which) {
        case 0: dbm_extrapolateM(result.data(), 4, max); break;
        case 1: dbm_extrapolateMPlus(result.data(), 4, max); break;
        case 2: dbm_extrapolateLU(result.data(), 4, max, max); break;
        default: dbm_extrapolateLUPlus(result.data(), 4, max, max); break;
        }
        EXPECT_EQ(result, zone) << which;
    }
}

TEST(RawZoneExtrapolationTest, CloseUsedClocksSkipsUnusedPivots)
{
    // x1 - x2 <= 1 and x2 <= 3 give x1 <= 4 only through clock 2.
    const int32_t used[] = {0, 5, 5};
    const int32_t withoutTwo[] = {0, 5, unused};
    // Entries are written straight into an unconstrained matrix without closing, so only the call
    // under test can derive x1 <= 4.
    Zone zone(3);
    zone(1, 2) = dbm::boundLE(1);
    zone(2, 0) = dbm::boundLE(3);
    Zone skipped = zone;
    // Both arrays mark clock 2 unused, so clock 2 is never a pivot and entry (1, 0) stays
    // infinite.
    dbm_closeUsedClocks(skipped.data(), 3, withoutTwo, withoutTwo);
    EXPECT_EQ(skipped(1, 0), infinity);
    dbm_closeUsedClocks(zone.data(), 3, withoutTwo, used); // U alone marks clock 2 as used
    EXPECT_EQ(zone(1, 0), dbm::boundLE(4));
}

TEST(RawZoneExtrapolationTest, Relaxations)
{
    // x1 in [1, 3) and x2 - x1 < 2. After relaxAll turns each strict bound non-strict, closure
    // derives x1 - x2 <= 3 from x1 <= 3 and x2 >= 0.
    Zone zone(3, {lt(1, 0, 3), le(0, 1, -1), lt(2, 1, 2)});
    Zone all = zone;
    dbm_relaxAll(all.data(), 3);
    EXPECT_EQ(all(1, 0), dbm::boundLE(3));
    EXPECT_EQ(all(2, 1), dbm::boundLE(2));
    EXPECT_EQ(all(0, 1), dbm::boundLE(-1));
    EXPECT_EQ(all(1, 2), dbm::boundLE(3));
    EXPECT_TRUE(dbm_isClosed(all.data(), 3));

    // Row 1 (upper bounds of x1): x1 <= 3.
    Zone rowOne = zone;
    // Only row 1 is relaxed, so (2, 1), which lies in row 2, keeps its strict bound.
    dbm_relaxUpperBounds(rowOne.data(), 3, 1);
    EXPECT_EQ(rowOne(1, 0), dbm::boundLE(3));
    EXPECT_EQ(rowOne(2, 1), dbm::boundLT(2));

    // A strict bound implied by another strict bound stays strict: x1 <= x2 < 3.
    Zone implied(3, {lt(2, 0, 3), le(1, 2, 0)});
    ASSERT_EQ(implied(1, 0), dbm::boundLT(3));
    dbm_relaxUpperBounds(implied.data(), 3, 1);
    EXPECT_EQ(implied(1, 0), dbm::boundLT(3));
    // Relaxing row 2 makes x2 <= 3 itself non-strict.
    dbm_relaxUpperBounds(implied.data(), 3, 2);
    EXPECT_EQ(implied(2, 0), dbm::boundLE(3));

    // Column 1 (bounds x_i - x1): x2 - x1 <= 2; x1 > 5 relaxed to x1 >= 5.
    Zone columnOne(3, {lt(0, 1, -5), lt(2, 1, 2)});
    dbm_relaxLowerBounds(columnOne.data(), 3, 1);
    EXPECT_EQ(columnOne(0, 1), dbm::boundLE(-5));
    EXPECT_EQ(columnOne(2, 1), dbm::boundLE(2));
}

TEST(RawZoneExtrapolationTest, StrictBounds)
{
    // The single point x1 = 5 cannot keep a strict x1 < 5, so the call reports empty and marks it
    // with -1 in entry (0, 0).
    Zone point(2, between(1, 5, 5));
    EXPECT_FALSE(dbm_makeUpperBoundsStrict(point.data(), 2));
    EXPECT_EQ(point(0, 0), -1);

    Zone range(2, between(1, 3, 5));
    ASSERT_TRUE(dbm_makeUpperBoundsStrict(range.data(), 2));
    EXPECT_EQ(range, Zone(2, {le(0, 1, -3), lt(1, 0, 5)}));

    // Several clocks: the differences follow through the closure.
    Zone two(3, between(1, 1, 4) + between(2, 0, 2) + Constraints{le(1, 2, 3)});
    ASSERT_TRUE(dbm_makeUpperBoundsStrict(two.data(), 3));
    EXPECT_EQ(two, Zone(3, {le(0, 1, -1), lt(1, 0, 4), lt(2, 0, 2), le(1, 2, 3)}));

    Zone lower(3, between(1, 1, 4) + Constraints{le(2, 0, 6)});
    ASSERT_TRUE(dbm_makeLowerBoundsStrict(lower.data(), 3));
    EXPECT_EQ(lower, Zone(3, {lt(0, 1, -1), le(1, 0, 4), lt(0, 2, 0), le(2, 0, 6)}));

    // x2 >= x1 - 1 >= 0 is only implied here. Upper strictness leaves x2 unbounded above, while
    // lower strictness turns that implied x2 >= 0 into x2 > 0.
    Zone single(3, between(1, 1, 4) + Constraints{le(1, 2, 1)});
    Zone singleLower = single;
    ASSERT_TRUE(dbm_makeUpperBoundsStrict(single.data(), 3));
    EXPECT_EQ(single, Zone(3, {le(0, 1, -1), lt(1, 0, 4), le(1, 2, 1)}));
    // x1 is exactly 0, and x1 > 0 contradicts it, so the lower-strict call reports empty.
    Zone pointLower(2, between(1, 0, 0));
    EXPECT_FALSE(dbm_makeLowerBoundsStrict(pointLower.data(), 2));
    ASSERT_TRUE(dbm_makeLowerBoundsStrict(singleLower.data(), 3));
    EXPECT_EQ(singleLower, Zone(3, {lt(0, 1, -1), le(1, 0, 4), le(1, 2, 1), lt(0, 2, 0)}));
}

TEST(RawZoneExtrapolationTest, RelaxedIntersection)
{
    // x1 < 5 and x1 > 5 share no point, but once each bound is relaxed to non-strict they meet at
    // x1 = 5.
    const Zone below(2, {lt(1, 0, 5)});
    const Zone above(2, {lt(0, 1, -5)});
    Zone result(2);
    ASSERT_TRUE(dbm_relaxedIntersection(result.data(), below.data(), above.data(), 2));
    EXPECT_EQ(result, Zone(2, between(1, 5, 5)));

    // Even relaxed, x1 <= 5 and x1 >= 6 do not meet, so the result carries the empty mark.
    const Zone far(2, {lt(0, 1, -6)});
    EXPECT_FALSE(dbm_relaxedIntersection(result.data(), below.data(), far.data(), 2));
    EXPECT_EQ(result(0, 0), -1);

    // x2 <= 3 against x2 >= 4.
    const Zone a(3, {lt(1, 0, 2), lt(2, 1, 1)});
    const Zone b(3, {lt(0, 2, -4)});
    Zone empty(3);
    EXPECT_FALSE(dbm_relaxedIntersection(empty.data(), a.data(), b.data(), 3));

    // One lowered entry (quadratic closure) and two (closure through the marked clocks).
    const Zone c(3, {lt(1, 0, 3), lt(2, 1, 1)});
    const Zone b2(3, {lt(0, 2, -4), lt(0, 1, -2)});
    // Relaxed, x1 <= 3 and x2 - x1 <= 1 give x2 <= 4. Together with x2 >= 4 this pins x2 = 4, and
    // then x1 >= 3 forces x1 = 3. b2's extra x1 >= 2 is weaker and changes nothing.
    const Zone expected(3, {le(1, 0, 3), le(2, 1, 1), le(0, 2, -4), le(2, 0, 4), le(0, 1, -3)});
    for (const Zone* other : {&b, &b2}) {
        Zone met(3);
        ASSERT_TRUE(dbm_relaxedIntersection(met.data(), c.data(), other->data(), 3));
        EXPECT_EQ(met, expected);
    }
}
