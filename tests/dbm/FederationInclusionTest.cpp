// Federation intersection, exact inclusion and relation, convex unions,
// the initial federations and clock changes.

#include "base/BitUtilities.h"
#include "dbm/Federation.h"

#include "RandomFederations.h"
#include "TestFederation.h"
#include "TestZone.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace testzone;
using namespace testfed;
using dbm::Different;
using dbm::Equal;
using dbm::Subset;
using dbm::Superset;

namespace {

using Zones = std::vector<Zone>;

} // namespace

// --- Intersection --------------------------------------------------------------------------

TEST(FederationIntersection, WithItselfAndWithEmptyFederations)
{
    // f is two disjoint boxes over two clocks, and g starts out sharing f's node.
    const fed_t f = fedOf(3, {box(0, 2, 0, 2), box(4, 5, 0, 9)});
    fed_t g = f;
    // Intersecting with itself, then with the federation that shares its node, must change
    // nothing: the next check compares node pointers, so even a copy with equal zones would fail
    // it.
    g.intersectWith(g);
    g.intersectWith(f);
    EXPECT_EQ(g.getNode(), f.getNode());

    // fed_t(3) is the empty federation of dimension 3; intersecting with it empties g but leaves
    // the dimension at 3.
    g.intersectWith(fed_t(3));
    EXPECT_TRUE(g.isEmpty());
    EXPECT_EQ(g.getDimension(), 3u);
    // An empty federation stays empty whatever it is intersected with.
    g.intersectWith(f);
    EXPECT_TRUE(g.isEmpty());

    fed_t h = f;
    // An empty zone handle empties the federation just as an empty federation does.
    h.intersectZone(zone_t::empty(3));
    EXPECT_TRUE(h.isEmpty());
    EXPECT_EQ(h.getDimension(), 3u);
}

TEST(FederationIntersection, ZoneInsideSeveralZonesIsSharedOnceAndNotCopied)
{
    // Both shared blocks strictly include r: the first takes r's block,
    // the second would repeat it and goes.
    const fed_t stored = fedOf(3, {box(0, 5, 0, 5), box(0, 6, 0, 6)});
    // r's block is compared by word below, so the result must reuse r's handle itself, not a new
    // matrix with equal bounds.
    const zone_t r = handleOf(box(1, 2, 1, 2));
    fed_t g = stored;
    g.intersectZone(r);
    // Each stored box contains r, so both intersections give r; the duplicate is dropped and one
    // zone is left.
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g.begin()->getWord(), r.getWord());
    // g wrote to a node of its own, so stored still lists both of its boxes.
    EXPECT_EQ(stored.size(), 2u);

    fed_t raw = stored;
    // A bare matrix has no block to share, so only the zone's bounds are compared here.
    raw.intersectRaw(box(1, 2, 1, 2).data());
    EXPECT_EQ(zonesOf(raw), Zones{box(1, 2, 1, 2)});
}

TEST(FederationIntersection, SharedNodeInsideTheArgumentStaysShared)
{
    const fed_t stored = fedOf(3, {box(0, 1, 0, 1), box(3, 4, 3, 4)});
    fed_t g = stored;
    // Both stored boxes lie inside [0,5]^2 and inside [0,4]^2, so no zone changes and g still
    // shares stored's node afterwards.
    g.intersectRaw(box(0, 5, 0, 5).data());
    g.intersectZone(handleOf(box(0, 4, 0, 4)));
    EXPECT_EQ(g.getNode(), stored.getNode());
}

TEST(FederationIntersection, IntersectWithMergesTheResults)
{
    // {[0, 2], [3, 5]} x [0, 1] with {[1, 4]} x [0, 1] and a far zone: the
    // pieces [1, 2] and [3, 4] stay apart; intersecting with a federation
    // whose zones cover [0, 5] together gives the union back in one zone.
    const fed_t f = fedOf(3, {box(0, 2, 0, 1), box(2, 5, 0, 1)});
    fed_t g = f;
    // Traced: [0,2]∩[1,4] = [1,2], [2,5]∩[1,4] = [2,4], and [7,8] meets neither; the touching
    // pieces come back merged as [1,4].
    g.intersectWith(fedOf(3, {box(1, 4, 0, 1), box(7, 8, 0, 1)}));
    EXPECT_EQ(zonesOf(g), Zones{box(1, 4, 0, 1)});

    fed_t h = fedOf(3, {box(0, 5, 0, 1)});
    // [0,5] cut by [0,3] and [3,5] gives two pieces meeting at x = 3, which are merged back into
    // the single zone [0,5].
    h.intersectWith(fedOf(3, {box(0, 3, 0, 1), box(3, 5, 0, 1)}));
    EXPECT_EQ(zonesOf(h), Zones{box(0, 5, 0, 1)});
}

TEST(FederationIntersection, AgreesWithPointsOnRandomFederations)
{
    // A fixed seed makes every round repeatable.
    RandomFederations random(4242);
    for (uint32_t round = 0; round < 200; ++round) {
        // Dimensions cycle through 2 to 5, so one to four clocks are covered.
        const uint32_t dim = 2 + round % 4;
        SCOPED_TRACE(round);
        const fed_t a = random.federation(dim, 4, true);
        const fed_t b = random.federation(dim, 4, round % 2 == 0);
        fed_t c = a;
        c.intersectWith(b);
        // m is used as a bare matrix to exercise intersectRaw alongside intersectWith.
        const Zone m = random.zone(dim, false);
        fed_t d = a;
        d.intersectRaw(m.data());
        for (uint32_t s = 0; s < 200; ++s) {
            const std::vector<int32_t> v = random.point(dim, 2, 9);
            const bool inA = inFederation(a, v.data(), 2);
            // Each sample must lie in c exactly when it lies in both a and b, and in d exactly
            // when it lies in both a and m.
            ASSERT_EQ(inFederation(c, v.data(), 2), inA && inFederation(b, v.data(), 2));
            ASSERT_EQ(inFederation(d, v.data(), 2), inA && holds(m.data(), dim, v.data(), 2));
        }
    }
}

// --- Inclusion and relation ---------------------------------------------------------------------

TEST(FederationInclusion, CoverBySeveralZonesAndTheEmptyCases)
{
    // a = [1,4] x [1,2] crosses x = 2, where halves is split, so only the two zones together cover
    // it.
    const Zone a = box(1, 4, 1, 2);
    const fed_t halves = fedOf(3, {box(0, 2, 0, 3), box(2, 5, 0, 3)});
    EXPECT_TRUE(fedOf(3, {a}).isSubsetOf(halves)) << "covered by two zones, by neither alone";
    // With the gap (2,3) between the zones, points of a such as x = 2.5 lie in neither.
    EXPECT_FALSE(fedOf(3, {a}).isSubsetOf(fedOf(3, {box(0, 2, 0, 3), box(3, 5, 0, 3)})));

    const fed_t c = fedOf(3, {box(0, 5, 0, 5)});
    // Each small box lies inside c; in the next line the second box reaches x = 6, past c's bound
    // of 5.
    EXPECT_TRUE(fedOf(3, {box(0, 1, 0, 1), box(4, 5, 4, 5)}).isSubsetOf(c));
    EXPECT_FALSE(fedOf(3, {box(0, 1, 0, 1), box(4, 6, 4, 5)}).isSubsetOf(c));

    // One zone inside a single zone, the other only inside the union.
    EXPECT_TRUE(fedOf(3, {box(0, 1, 0, 1), a}).isSubsetOf(halves));
    // box(1,6,1,2) extends to x = 6, beyond halves, so inclusion fails even though box(0,1,0,1) is
    // covered.
    EXPECT_FALSE(fedOf(3, {box(0, 1, 0, 1), box(1, 6, 1, 2)}).isSubsetOf(halves));

    // The empty federation is a subset of every federation, including another empty one; a
    // non-empty one is never a subset of the empty one.
    EXPECT_TRUE(fed_t(3).isSubsetOf(fed_t(3)));
    EXPECT_TRUE(fed_t(3).isSubsetOf(c));
    EXPECT_FALSE(c.isSubsetOf(fed_t(3)));
    EXPECT_TRUE(c.isSubsetOf(c));
}

TEST(FederationInclusion, ExactRelations)
{
    const fed_t f = fedOf(3, {box(0, 2, 0, 3), box(2, 5, 0, 3)});
    // exactRelation compares the point sets, so a federation with equal zones in a different node
    // is Equal.
    EXPECT_EQ(f.exactRelation(fedOf(3, zonesOf(f))), Equal) << "a copy in another node";
    EXPECT_EQ(f.exactRelation(fedOf(3, {box(0, 5, 0, 3)})), Equal);
    // Subset means f lies inside the argument, and Superset means f holds the argument.
    EXPECT_EQ(f.exactRelation(fedOf(3, {box(0, 5, 0, 4)})), Subset);
    EXPECT_EQ(f.exactRelation(fedOf(3, {box(1, 3, 1, 2)})), Superset);
    EXPECT_EQ(f.exactRelation(fedOf(3, {box(4, 6, 1, 2)})), Different);
    // A different dimension gives Different whatever the zones are.
    EXPECT_EQ(f.exactRelation(fedOf(2, {interval(0, 1)})), Different) << "another dimension";
    EXPECT_EQ(fed_t(3).exactRelation(fed_t(3)), Equal);

    const Zone m = box(1, 4, 1, 2);
    EXPECT_EQ(fedOf(3, {m}).exactRelationRaw(m.data(), 3), Equal);
    // The empty federation is a Subset of any non-empty matrix of the same dimension.
    EXPECT_EQ(fed_t(3).exactRelationRaw(m.data(), 3), Subset);
    EXPECT_EQ(f.exactRelationRaw(m.data(), 3), Superset);
    EXPECT_EQ(f.exactRelationRaw(box(0, 5, 0, 3).data(), 3), Equal);
    EXPECT_EQ(f.exactRelationRaw(interval(0, 1).data(), 2), Different);
    // m spans both of f's zones, so containsRaw needs the union, not a single zone.
    EXPECT_TRUE(f.containsRaw(m.data(), 3));
    EXPECT_FALSE(f.containsRaw(box(1, 6, 1, 2).data(), 3));
    EXPECT_FALSE(fed_t(3).containsRaw(m.data(), 3));
    // In dimension 1 only the reference clock exists, and Zone(1) is its single zone.
    EXPECT_TRUE(fedOf(1, {Zone(1)}).containsRaw(Zone(1).data(), 1));
}

TEST(FederationInclusion, ExactOnRandomFederationsOfOneAndTwoClocks)
{
    // With one or two clocks and integer constants, every non-empty set
    // that difference constraints describe holds a point whose clocks are
    // multiples of 1/3: a grid of step 1/6 over [0, 8], which holds A,
    // decides A <= B.
    RandomFederations random(99);
    // This counts the rounds where inclusion holds, to check both answers occur.
    uint32_t included = 0;
    for (uint32_t round = 0; round < 300; ++round) {
        // Only one or two clocks are used, as the grid argument above needs.
        const uint32_t dim = 2 + round % 2;
        SCOPED_TRACE(round);
        const fed_t a = random.federation(dim, 3, true);
        // B: A's zones cut apart (so inclusion often holds) or random zones.
        fed_t b = random.federation(dim, 3, false);
        // Every third round B is made from A minus a zone plus random zones, so inclusion often
        // holds but not always.
        if (round % 3 == 0) {
            b = a;
            b.setMutable();
            b.subtractZone(handleOf(random.zone(dim, true)));
            b.unionWith(random.federation(dim, 2, false));
        }
        bool expected = true;
        // The visitor returns false at the first grid point in A but not in B, which stops the
        // walk and leaves expected false; if no such point is found, expected stays true.
        forEachGridPoint(dim, 6, 8, [&](const int32_t* v) {
            expected = !inFederation(a, v, 6) || inFederation(b, v, 6);
            return expected;
        });
        EXPECT_EQ(a.isSubsetOf(b), expected);
        // Only the Subset bit is tested, so an Equal answer also counts as inclusion.
        EXPECT_EQ((a.exactRelation(b) & Subset) != 0, expected);
        included += expected ? 1 : 0;
    }
    // These bounds (31 to 269 of 300 rounds) make sure both outcomes are exercised.
    EXPECT_GT(included, 30u);
    EXPECT_LT(included, 270u);
}

// --- Convex unions and initial federations --------------------------------------------------------

TEST(FederationReshape, ConvexUnions)
{
    fed_t f = fedOf(3, {box(0, 1, 0, 1), box(3, 4, 3, 4)});
    fed_t g = f;
    // The convex union with a third box folds g into a single zone.
    g.convexUnionRaw(box(5, 6, 0, 1).data());
    // The hull starts as an empty zone and takes f's zones and the box in turn; it must equal g's
    // single zone.
    zone_t hull = zone_t::empty(3);
    hull.convexUnionFed(f);
    hull.convexUnionRaw(box(5, 6, 0, 1).data());
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(*g.begin(), hull);
    // f keeps both zones because g changed a node of its own.
    EXPECT_EQ(f.size(), 2u);

    fed_t h = f;
    // Even a union with an empty zone collapses h into one zone, and that zone lies inside the
    // hull of f alone.
    h.convexUnionZone(zone_t::empty(3));
    ASSERT_EQ(h.size(), 1u);
    EXPECT_TRUE(h.begin()->isSubsetOf(hull));

    const zone_t z = handleOf(box(2, 2, 2, 2));
    fed_t empty(3);
    // An empty federation takes z's handle itself, as the compared words show.
    empty.convexUnionZone(z);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty.begin()->getWord(), z.getWord());

    fed_t k = fedOf(3, {box(0, 1, 0, 1)});
    // The hull of all three boxes is the same whether the boxes come from f and a raw matrix or
    // from two federations.
    k.convexUnionFed(fedOf(3, {box(3, 4, 3, 4), box(5, 6, 0, 1)}));
    EXPECT_EQ(*k.begin(), hull);

    // A hull that already holds the matrix stays the same node.
    const fed_t one = fedOf(3, {box(0, 5, 0, 5)});
    fed_t same = one;
    same.convexUnionRaw(box(1, 2, 1, 2).data());
    EXPECT_EQ(same.getNode(), one.getNode());
}

TEST(FederationReshape, InitialFederationsKeepAnEqualOne)
{
    fed_t f = fedOf(3, {box(0, 1, 0, 1), box(3, 4, 3, 4)});
    // The two boxes are replaced by the single unconstrained zone.
    f.setUnconstrained();
    EXPECT_EQ(zonesOf(f), Zones{Zone(3)});
    const fed_t g = f;
    // If the federation already holds only the unconstrained zone, the node it shares with g is
    // kept.
    f.setUnconstrained();
    EXPECT_EQ(f.getNode(), g.getNode());

    // setToZero leaves one zone with every clock equal to 0.
    f.setToZero();
    Zone zero(3, between(1, 0, 0) + between(2, 0, 0));
    EXPECT_EQ(zonesOf(f), Zones{zero});
    const fed_t h = f;
    f.setToZero();
    EXPECT_EQ(f.getNode(), h.getNode());

    fed_t one(1);
    // In dimension 1 the zero zone is dbm::unitZone's block itself.
    one.setToZero();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.begin()->getWord(), dbm::unitZone().getWord());
}

// --- Clock changes ------------------------------------------------------------------------------------

TEST(FederationReshape, ShrinkExpandMapsTheClocks)
{
    // Clocks {0, 1, 2} to {0, 2, 3}: old clock 2 becomes clock 1, clock 3
    // is new and unconstrained, old clock 1 goes.
    const Zone old(3, between(1, 1, 2) + between(2, 3, 5) + Constraints{le(2, 1, 3)});
    fed_t f = fedOf(3, {old});
    // The vectors are bit sets of clocks, one word long: 0x7 holds clocks 0, 1 and 2, and 0xd
    // holds clocks 0, 2 and 3.
    const uint32_t oldClocks = 0x7;
    const uint32_t newClocks = 0xd;
    uint32_t index[32];
    // Every index entry is set to 99 first, so entries the call leaves alone can be recognized.
    for (uint32_t& k : index) {
        k = 99;
    }
    f.shrinkExpand(&oldClocks, &newClocks, 1, index);
    EXPECT_EQ(f.getDimension(), 3u);
    // Clock 1's bounds and the diagonal through it go; old clock 2 keeps [3,5] as new clock 1; new
    // clock 2 is unbounded.
    EXPECT_EQ(zonesOf(f), Zones{Zone(3, between(1, 3, 5))});
    EXPECT_EQ(index[0], 0u);
    EXPECT_EQ(index[2], 1u);
    EXPECT_EQ(index[3], 2u);
    EXPECT_EQ(index[1], 99u) << "a clock that goes gets no index";

    // Equal vectors: nothing, not even the table.
    index[0] = 99;
    // With equal vectors the zones stay as they are and the index table is not written.
    f.shrinkExpand(&newClocks, &newClocks, 1, index);
    EXPECT_EQ(index[0], 99u);

    fed_t empty(3);
    // An empty federation keeps dimension 3 (the new vector has three clocks), yet the index table
    // is still filled.
    empty.shrinkExpand(&oldClocks, &newClocks, 1, index);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.getDimension(), 3u);
    EXPECT_EQ(index[0], 0u);

    const uint32_t referenceOnly = 1;
    fed_t g = fedOf(3, {old});
    index[0] = 99;
    // A vector holding only the reference clock leaves dimension 1, whose single zone is the unit
    // zone block.
    g.shrinkExpand(&oldClocks, &referenceOnly, 1, index);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g.begin()->getWord(), dbm::unitZone().getWord());
    EXPECT_EQ(index[0], 0u);
}

TEST(FederationReshape, ChangeClocksRewritesEveryZone)
{
    const Zones zones = {box(1, 2, 3, 5), box(0, 1, 0, 9)};
    const fed_t stored = fedOf(3, zones);
    fed_t f = stored;
    // oldOf has one entry per new clock, four here, so the result has dimension 4.
    const int32_t oldOf[] = {0, 2, -1, 1};
    f.changeClocks(oldOf, 4);
    EXPECT_EQ(f.getDimension(), 4u);
    ASSERT_EQ(f.size(), 2u);
    // The shared node was copied: the zones come in reverse order.
    auto z = f.begin();
    for (auto k = zones.rbegin(); k != zones.rend(); ++k, ++z) {
        zone_t expected = handleOf(*k);
        // The expected zone comes from the zone handle's own changeClocks, so only its application
        // to every zone is tested.
        expected.changeClocks(oldOf, 4);
        EXPECT_EQ(*z, expected);
    }
    // stored still shares the old node and keeps its zones and order.
    EXPECT_EQ(zonesOf(stored), zones);

    fed_t empty(3);
    // An empty federation still takes the new dimension.
    empty.changeClocks(oldOf, 4);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.getDimension(), 4u);

    fed_t one = stored;
    // A count of 1 keeps only the reference clock, and the two zones become one.
    one.changeClocks(oldOf, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.getDimension(), 1u);
}

// --- Dimensions ---------------------------------------------------------------------------------------

#ifndef NDEBUG
TEST(FederationDimensionsDeathTest, TwoOperandOperationsRefuseAnotherDimension)
{
    const fed_t f = fedOf(3, {box(0, 2, 0, 2)});
    const fed_t g = fedOf(2, {interval(0, 1), interval(3, 4)});
    const zone_t z = handleOf(interval(0, 1));
    // Each operation pairs a dimension-3 operand with a dimension-2 one.
    const std::vector<std::function<void()>> operations = {
        [&] { fed_t h = f; h.subtract(g); },
        [&] { fed_t h = f; h.subtractZone(z); },
        [&] { fed_t h = f; h.subtractDown(g); },
        [&] { fed_t h = f; h.subtractDownZone(z); },
        [&] { fed_t::zoneMinusZone(f.getHead()->zone, z); },
        [&] { fed_t h = f; h.intersectWith(g); },
        [&] { fed_t h = f; h.intersectZone(z); },
        [&] { (void)f.isSubsetOf(g); },
        [&] { (void)f.containsRaw(interval(0, 1).data(), 2); },
        [&] { fed_t h = f; h.convexUnionZone(z); },
        [&] { fed_t h = f; h.convexUnionFed(g); },
    };
    for (size_t k = 0; k < operations.size(); ++k) {
        // An empty pattern matches any death message; streaming k identifies which operation
        // failed to abort.
        EXPECT_DEATH(operations[k](), "") << k;
    }
}
#endif
