/*
 * Checks the zone queries: inclusion relations, intersection tests, point containment with real
 * and integer coordinates, the well-formedness predicates, the unbounded and unconstrained tests
 * and the bound magnitude. Each test builds small zones from constraints or writes raw words
 * straight into the bound array. It then compares each query's answer with a value worked out by
 * hand, and the table-driven cases print their inputs on failure. Several cases aim at the edges
 * of the scans: the skipped diagonal, every entry of a 13-clock matrix, and the last word of an
 * odd-sized matrix.
 */
#include "dbm/RawZoneRelations.h"

#include "TestZone.h"

#include <gtest/gtest.h>

using namespace testzone;
using dbm::leZero;

TEST(RawZoneRelationsTest, Relation)
{
    const Zone all(2);
    // The unconstrained zone, x1 <= 5 and x1 >= 6; the last two are disjoint.
    const Zone upTo5(2, {le(1, 0, 5)});
    const Zone from6(2, {le(0, 1, -6)});
    const Zone copy = upTo5;
    struct Case
    {
        const Zone* a;
        const Zone* b;
        dbm::relcode_t expected;
    };
    const Case cases[] = {
        {&upTo5, &upTo5, dbm::Equal},      {&upTo5, &copy, dbm::Equal},   {&all, &upTo5, dbm::Superset},
        {&upTo5, &all, dbm::Subset},       {&upTo5, &from6, dbm::Different}, {&from6, &upTo5, dbm::Different},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dbm_relation(c.a->data(), c.b->data(), 2), c.expected) << *c.a << *c.b;
        // Equal cases must also count as subset-or-equal, so Equal has to share the Subset bit.
        EXPECT_EQ(dbm_isSubsetOrEqual(c.a->data(), c.b->data(), 2), (c.expected & dbm::Subset) != 0);
    }

    // A difference late in the matrix after an early one in the other direction.
    const Zone a(3, {le(1, 0, 5), le(2, 0, 9)});
    const Zone b(3, {le(1, 0, 7), le(2, 0, 3)});
    EXPECT_EQ(dbm_relation(a.data(), b.data(), 3), dbm::Different);
    EXPECT_FALSE(dbm_isSubsetOrEqual(a.data(), b.data(), 3));

    // The diagonal corners are not compared, not even an empty mark.
    Zone marked = upTo5;
    marked(0, 0) = -1;
    EXPECT_EQ(dbm_relation(marked.data(), upTo5.data(), 2), dbm::Equal);

    // A large zone, so that the blocked scans meet a difference in every
    // position of a block and in the tail.
    const uint32_t dim = 13;
    // With 13 clocks the scans cover 169 entries, so a changed entry falls in every position of a
    // block as well as the tail.
    const Zone big(dim, {le(1, 0, 50), le(5, 0, 40)});
    for (size_t p = 1; p + 1 < size_t(dim) * dim; ++p) {
        // Entries equal to leZero, such as the diagonal, are skipped; lowering them would empty
        // the zone.
        if (big.m[p] == leZero) {
            continue;
        }
        Zone tighter = big;
        // Lowering the raw word by 2 tightens just this one entry and leaves the rest as in big.
        tighter.m[p] -= 2;
        EXPECT_EQ(dbm_relation(big.data(), tighter.data(), dim), dbm::Superset) << p;
        EXPECT_EQ(dbm_relation(tighter.data(), big.data(), dim), dbm::Subset) << p;
        EXPECT_TRUE(dbm_isSubsetOrEqual(tighter.data(), big.data(), dim));
        EXPECT_FALSE(dbm_isSubsetOrEqual(big.data(), tighter.data(), dim));
        Zone crossed = tighter;
        // Entries 2 and 3 lie in row 0. Loosening one of them, whichever differs from p, makes
        // crossed looser in one place and tighter in another, so the relation is Different.
        const size_t other = p == 2 ? 3 : 2;
        crossed.m[other] += 2;
        EXPECT_EQ(dbm_relation(big.data(), crossed.data(), dim), dbm::Different) << p;
    }
}

TEST(RawZoneRelationsTest, Intersects)
{
    // x1 <= 5 and x1 >= 5 meet at 5, while x1 < 5 and x1 >= 5 do not.
    const Zone upTo5(2, {le(1, 0, 5)});
    const Zone below5(2, {lt(1, 0, 5)});
    const Zone from5(2, {le(0, 1, -5)});
    EXPECT_TRUE(dbm_intersects(upTo5.data(), from5.data(), 2));
    EXPECT_TRUE(dbm_intersects(from5.data(), upTo5.data(), 2));
    EXPECT_FALSE(dbm_intersects(below5.data(), from5.data(), 2));
    EXPECT_FALSE(dbm_intersects(from5.data(), below5.data(), 2));

    // Disjoint only through a difference constraint.
    const Zone ahead(3, {le(2, 1, -1)});
    const Zone behind(3, {le(1, 2, 0)});
    const Zone equal(3, {le(1, 2, 0), le(2, 1, 0)});
    EXPECT_FALSE(dbm_intersects(ahead.data(), behind.data(), 3));
    EXPECT_TRUE(dbm_intersects(behind.data(), equal.data(), 3));
}

TEST(RawZoneRelationsTest, IntersectsSeesCyclesThroughFourClocks)
{
    // x2 >= x1 - 1 >= 9 (B, then A) against x2 <= x3 + 3 <= 8 (A, then B):
    // disjoint, though every pair of opposite entries leaves points.
    const Zone a(4, {le(0, 1, -10), le(2, 3, 3)});
    const Zone b(4, {le(1, 2, 1), le(3, 0, 5)});
    // dbm_mayIntersect passes this pair, though the zones are disjoint, while dbm_intersects and
    // dbm_intersection find the cycle.
    EXPECT_TRUE(dbm_mayIntersect(a.data(), b.data(), 4));
    EXPECT_FALSE(dbm_intersects(a.data(), b.data(), 4));
    EXPECT_FALSE(dbm_intersects(b.data(), a.data(), 4));
    Zone both = a;
    EXPECT_FALSE(dbm_intersection(both.data(), b.data(), 4));

    // With x3 <= 6 there is room again (x1 = 10, x2 = 9, x3 = 6), and with a
    // strict x3 < 6 there is not.
    const Zone wider(4, {le(1, 2, 1), le(3, 0, 6)});
    EXPECT_TRUE(dbm_intersects(a.data(), wider.data(), 4));
    const Zone strict(4, {le(1, 2, 1), lt(3, 0, 6)});
    EXPECT_FALSE(dbm_intersects(a.data(), strict.data(), 4));
    // x1 <= 9 against x1 >= 10 clash in one pair of opposite entries, so even the weaker check
    // sees it.
    EXPECT_FALSE(dbm_mayIntersect(Zone(4, {le(1, 0, 9)}).data(), a.data(), 4));
}

TEST(RawZoneRelationsTest, RealPointsWithTolerance)
{
    const Zone upTo5(2, {le(1, 0, 5)});
    const Zone below5(2, {lt(1, 0, 5)});
    const Zone above2(3, {lt(0, 1, -2), le(2, 1, 1)});
    struct Case
    {
        const Zone* zone;
        double x1;
        double x2;
        bool inside;
    };
    // Points just past a non-strict bound are accepted within a tolerance: 5 + 5e-15 is in, 5 +
    // 2e-14 is out. A strict bound needs more room: 5 - 5e-15 is rejected, 5 - 1e-13 accepted. For
    // above2, 3.6 - 2.5 = 1.1 breaks x2 - x1 <= 1.
    const Case cases[] = {
        {&upTo5, 5.0, 0, true},          {&upTo5, 5 + 5e-15, 0, true},    {&upTo5, 5 + 2e-14, 0, false},
        {&below5, 5 - 5e-15, 0, false},  {&below5, 5 - 1e-13, 0, true},   {&below5, 0, 0, true},
        {&above2, 2.5, 3.5, true},       {&above2, 2.5, 3.6, false},      {&above2, 2.0, 0, false},
        {&above2, 2 + 1e-13, 0.5, true},
    };
    for (const Case& c : cases) {
        const double point[] = {0, c.x1, c.x2};
        EXPECT_EQ(dbm_containsRealPoint(point, c.zone->data(), c.zone->dim), c.inside)
            << c.x1 << " " << c.x2 << *c.zone;
    }
}

TEST(RawZoneRelationsTest, IntegerPointsAndZero)
{
    // x1 in [1, 4) and x2 <= x1. (2, 3) fails the difference, (0, 0) the lower bound and (4, 0)
    // the strict upper bound.
    const Zone zone(3, {le(0, 1, -1), lt(1, 0, 4), le(2, 1, 0)});
    struct Case
    {
        int32_t x1;
        int32_t x2;
        bool inside;
    };
    const Case cases[] = {{1, 0, true}, {3, 3, true}, {4, 0, false}, {0, 0, false}, {2, 3, false}};
    for (const Case& c : cases) {
        const int32_t point[] = {0, c.x1, c.x2};
        EXPECT_EQ(dbm_containsIntPoint(point, zone.data(), 3), c.inside) << c.x1 << " " << c.x2;
    }
    // x2 - x1 <= 0 holds for this hugely negative x2, yet the point must be rejected, because x2 <
    // 0.
    const int32_t far[] = {0, 2, INT32_MIN};
    EXPECT_FALSE(dbm_containsIntPoint(far, zone.data(), 3));

    const dbm::bound_t one[] = {leZero};
    EXPECT_TRUE(dbm_containsZero(one, 1));
    EXPECT_TRUE(dbm_containsZero(Zone(4).data(), 4));
    // x1 <= 2 and x1 - x2 <= 0 keep the origin, while x2 >= 1 and x1 > 0 each exclude it.
    EXPECT_TRUE(dbm_containsZero(Zone(3, {le(1, 0, 2), le(1, 2, 0)}).data(), 3));
    EXPECT_FALSE(dbm_containsZero(Zone(3, {le(0, 2, -1)}).data(), 3));
    EXPECT_FALSE(dbm_containsZero(Zone(3, {lt(0, 1, 0)}).data(), 3));
}

TEST(RawZoneRelationsTest, WellFormedness)
{
    Zone zone(3, {le(1, 0, 4), le(2, 1, 1)});
    EXPECT_TRUE(dbm_isClosed(zone.data(), 3));
    EXPECT_TRUE(dbm_isValid(zone.data(), 3));
    EXPECT_TRUE(dbm_isDiagonalValid(zone.data(), 3));
    EXPECT_FALSE(dbm_hasNegativeDiagonal(zone.data(), 3));

    Zone loose = zone;
    loose(2, 0) = infinity; // implied x2 <= 5 forgotten
    EXPECT_FALSE(dbm_isClosed(loose.data(), 3));
    EXPECT_FALSE(dbm_isValid(loose.data(), 3));

    Zone negativeClock = zone;
    // A row-0 entry above zero lets x1 go negative, which a valid zone must not allow.
    negativeClock(0, 1) = dbm::boundLE(1);
    EXPECT_FALSE(dbm_isValid(negativeClock.data(), 3));

    Zone bigDiagonal = zone;
    // A diagonal entry above (0, non-strict) fails the diagonal check.
    bigDiagonal(2, 2) = dbm::boundLE(1);
    EXPECT_FALSE(dbm_isDiagonalValid(bigDiagonal.data(), 3));

    Zone marked = zone;
    marked(0, 0) = -1;
    EXPECT_TRUE(dbm_hasNegativeDiagonal(marked.data(), 3));
    Zone lastDiagonal = zone;
    // A strict zero in the last diagonal entry counts as negative, so the scan has to reach the
    // final word.
    lastDiagonal(2, 2) = dbm::lsZero;
    EXPECT_TRUE(dbm_hasNegativeDiagonal(lastDiagonal.data(), 3));
    EXPECT_FALSE(dbm_isValid(lastDiagonal.data(), 3));
}

TEST(RawZoneRelationsTest, UnboundedAndUnconstrained)
{
    for (uint32_t dim = 1; dim <= 5; ++dim) {
        Zone all(dim);
        EXPECT_TRUE(dbm_isUnconstrained(all.data(), dim)) << dim;
        EXPECT_TRUE(dbm_isUnbounded(all.data(), dim)) << dim;
        EXPECT_TRUE(dbm_isUnboundAllAbove(all.data(), dim)) << dim;
        EXPECT_EQ(dbm_testUnboundAllBelow(all.data(), dim), 0u) << dim;
        // Any single change of any entry is seen.
        for (size_t p = 0; p < all.m.size(); ++p) {
            Zone changed = all;
            // An infinite entry becomes <= 7, and any finite one becomes the strict zero, which is
            // tighter than its leZero.
            changed.m[p] = changed.m[p] == infinity ? dbm::boundLE(7) : dbm::lsZero;
            EXPECT_FALSE(dbm_isUnconstrained(changed.data(), dim)) << dim << " " << p;
            // Only a change in row 0 off the diagonal, entries 1 to dim - 1, keeps the zone
            // unbounded above. Any other single change breaks it.
            const bool inRowZero = p > 0 && p < dim;
            EXPECT_EQ(dbm_isUnboundAllAbove(changed.data(), dim), inRowZero) << dim << " " << p;
        }
    }

    // x1 >= 2 and x2 - x1 <= 3 bound no clock from above, while x2 <= 3 does.
    const Zone lower(3, {le(0, 1, -2), le(2, 1, 3)});
    EXPECT_TRUE(dbm_isUnbounded(lower.data(), 3));
    EXPECT_FALSE(dbm_isUnconstrained(lower.data(), 3));
    EXPECT_FALSE(dbm_isUnboundAllAbove(lower.data(), 3));
    const Zone upper(3, {le(2, 0, 3)});
    EXPECT_FALSE(dbm_isUnbounded(upper.data(), 3));

    // The first entry that dbm_unboundAllBelow would change: (0, 1) here.
    EXPECT_EQ(dbm_testUnboundAllBelow(lower.data(), 3), 0u | (1u << 16));
    // (1, 2) = x1 - x2 <= 3 differs from (1, 0) = infinity.
    const Zone below(3, {le(1, 2, 3)});
    // The result packs the row in the low 16 bits and the column above them, so entry (1, 2) is 1
    // | 2 << 16.
    EXPECT_EQ(dbm_testUnboundAllBelow(below.data(), 3), 1u | (2u << 16));
}

TEST(RawZoneRelationsTest, BoundMagnitude)
{
    const dbm::bound_t one[] = {leZero};
    EXPECT_EQ(dbm_boundMagnitude(one, 1), 0);

    // The OR of 16384 and 16383 exceeds each of them.
    const dbm::bound_t pair[] = {leZero, 16384, 16383, leZero};
    EXPECT_EQ(dbm_boundMagnitude(pair, 2), 32767);
    const dbm::bound_t single[] = {leZero, infinity, 32766, leZero};
    EXPECT_GT(dbm_boundMagnitude(single, 2), 32765);
    // Negative words count as -e - 1; infinity is not counted.
    const dbm::bound_t negative[] = {leZero, -9, infinity, leZero};
    EXPECT_EQ(dbm_boundMagnitude(negative, 2), 9);

    // The last word of an odd-sized matrix is not looked at.
    Zone zone(3, {le(1, 0, 3)});
    // The 3-clock matrix has 9 words, so the word pairs end at word 8, entry (2, 2).
    const int32_t before = dbm_boundMagnitude(zone.data(), 3);
    EXPECT_EQ(before, 7);
    // Writing into the unread last word must leave the result unchanged.
    zone(2, 2) = 0x4000;
    EXPECT_EQ(dbm_boundMagnitude(zone.data(), 3), before);
    // (1, 1) is word 4, which is read, so 0x4000 is ORed into the earlier result.
    zone(1, 1) = 0x4000;
    EXPECT_EQ(dbm_boundMagnitude(zone.data(), 3), 0x4000 | before);
}
