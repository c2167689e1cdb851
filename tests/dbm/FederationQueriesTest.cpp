// Queries on federations: point and zone tests, zone-wise and exact
// relations, bound maxima, hashing and text; delays and valuations.

#include "base/BitUtilities.h"
#include "dbm/ClockAccessor.h"
#include "dbm/Federation.h"

#include "TestFederation.h"
#include "TestZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace testzone;
using namespace testfed;
using dbm::relcode_t;

namespace {

using Zones = std::vector<Zone>;

/** Clocks named after their index: c1, c2, ... */
class Numbered : public dbm::ClockAccessor
{
public:
    // Gives the clock names used by the toString checks below, such as c1.
    std::string getClockName(uint32_t index) const override { return "c" + std::to_string(index); }
};

/** Random zones with small constants, for checks against sampled points. */
class SmallZones
{
public:
    // A seeded mt19937 makes every round repeatable.
    explicit SmallZones(uint32_t seed) : engine(seed) {}

    // Returns a value in [0, n-1]; callers always pass n of at least 1.
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine); }

    Zone zone(uint32_t dim)
    {
        Zone z(dim);
        // Every clock bounded, so the samples below cover the zone.
        for (uint32_t i = 1; i < dim; ++i) {
            // Each clock gets an upper bound from 4 to 7, so the grid of [0, 8] covers the whole
            // zone.
            dbm_constrain(z.data(), dim, i, 0, boundLE(static_cast<int32_t>(4 + below(4))));
        }
        const uint32_t n = 1 + below(3);
        for (uint32_t k = 0; k < n; ++k) {
            // The constraint is tried on a copy and kept only if dbm_constrain succeeds, so the
            // returned zone is never empty.
            Zone next = z;
            const uint32_t i = below(dim);
            uint32_t j = below(dim - 1);
            // j is drawn from dim-1 values and shifted past i, so j never equals i; for example,
            // with i = 1, a draw of 1 becomes 2.
            j += j >= i ? 1 : 0;
            // With i = 0 the constraint bounds 0 - x_j, giving lower bounds from 0 to 3; otherwise
            // the constant is from -2 to 4.
            const int32_t c = i == 0 ? -static_cast<int32_t>(below(4)) : static_cast<int32_t>(below(7)) - 2;
            if (dbm_constrain(next.data(), dim, i, j, dbm::boundOf(c, below(2) == 0))) {
                z = next;
            }
        }
        return z;
    }

    /** Splits the zone along a random constraint into the pieces that lie on either side. */
    Zones split(const Zone& z)
    {
        const uint32_t dim = z.dim;
        const uint32_t i = below(dim);
        uint32_t j = below(dim - 1);
        j += j >= i ? 1 : 0;
        const bound_t b = dbm::boundOf(static_cast<int32_t>(below(7)) - 3, below(2) == 0);
        Zones pieces;
        Zone inside = z;
        // The piece on the bound's side is kept only if it is non-empty.
        if (dbm_constrain(inside.data(), dim, i, j, b)) {
            pieces.push_back(inside);
        }
        Zone outside = z;
        // The complement bound on the reversed pair describes the other side, so the two pieces
        // together cover z.
        if (dbm_constrain(outside.data(), dim, j, i, dbm::complement(b))) {
            pieces.push_back(outside);
        }
        return pieces;
    }

private:
    std::mt19937 engine;
};

/**
 * Visits the points of [0, 8] per clock on a grid of step 1/6: every
 * non-empty zone of at most two clocks with integer constants below 8
 * holds one (the centre of integer vertices of a face has a denominator of
 * at most 3).
 */
template <class Visit>
void forGridPoints(uint32_t dim, Visit visit)
{
    // v[0] stays 0 for the reference clock; k holds each clock's step count.
    std::vector<double> v(dim, 0.0);
    std::vector<int> k(dim, 0);
    // 48 steps of 1/6 reach 8, so each clock takes 49 values and dim - 1 clocks give 49^(dim-1)
    // points.
    const int steps = 8 * 6;
    for (;;) {
        for (uint32_t i = 1; i < dim; ++i) {
            v[i] = k[i] / 6.0;
        }
        if (!visit(v.data())) {
            return;
        }
        uint32_t i = 1;
        // This works as an odometer: a clock passing 48 resets to 0 and carries into the next
        // clock.
        while (i < dim && ++k[i] > steps) {
            k[i++] = 0;
        }
        // A carry out of the last clock means every point was visited; with dim 1 the single point
        // is visited once.
        if (i == dim) {
            return;
        }
    }
}

// A real point is in the union if any zone holds it.
bool inZones(const Zones& zones, const double* v)
{
    for (const Zone& z : zones) {
        if (dbm_containsRealPoint(v, z.data(), z.dim)) {
            return true;
        }
    }
    return false;
}

} // namespace

// --- Point and zone tests ------------------------------------------------------------

TEST(FederationQueries, PointsAndSimpleTests)
{
    const fed_t f = fedOf(3, {box(1, 2, 0, 1), box(4, 6, 3, 9)});
    // (5.5, 3.25) lies in the second box; (3, 0.5) falls in the gap between x = 2 and x = 4.
    const double in[] = {0, 5.5, 3.25};
    const double out[] = {0, 3, 0.5};
    EXPECT_TRUE(f.containsRealPoint(in, 3));
    EXPECT_FALSE(f.containsRealPoint(out, 3));
    // (2, 1) is a corner of the first box, which has closed bounds, so it is contained.
    const int32_t ints[] = {0, 2, 1};
    const int32_t notIn[] = {0, 3, 1};
    EXPECT_TRUE(f.containsIntPoint(ints, 3));
    EXPECT_FALSE(f.containsIntPoint(notIn, 3));
    EXPECT_FALSE(f.containsZero());
    // The first box starts at x = 1, so zero is missing until a box reaching the origin is added.
    EXPECT_TRUE(fedOf(3, {box(1, 2, 0, 1), box(0, 6, 0, 9)}).containsZero());
    EXPECT_FALSE(f.isUnbounded());
    EXPECT_TRUE(fedOf(2, {interval(1, 2), interval(5, -1)}).isUnbounded());

    // f's largest bound on clock 1 is 6, which is above 5 but not above 6.
    EXPECT_TRUE(f.hasBoundAbove(1, 0, boundLE(5)));
    EXPECT_FALSE(f.hasBoundAbove(1, 0, boundLE(6)));
    EXPECT_TRUE(f.intersectsConstraint(1, 0, boundLT(2)));
    // x >= 6 touches the second box at x = 6; the strict x > 6 of the next line does not.
    EXPECT_TRUE(f.intersectsConstraint(0, 1, boundLE(-6)));
    EXPECT_FALSE(f.intersectsConstraint(0, 1, boundLT(-6)));
    EXPECT_FALSE(f.intersectsConstraint(1, 0, boundLT(1)));

    const Zone probe = box(2, 4, 1, 3);
    // The probe meets the first box at (2, 1) and the second at (4, 3).
    EXPECT_TRUE(f.intersectsRaw(probe.data(), 3));
    EXPECT_TRUE(f.intersectsZone(handleOf(probe)));
    EXPECT_FALSE(f.intersectsZone(zone_t::empty(3)));
    // The line x = 3 lies in the gap between the boxes.
    EXPECT_FALSE(f.intersectsRaw(box(3, 3, 0, 9).data(), 3));

    EXPECT_TRUE(f.isSubsetOfRaw(box(0, 6, 0, 9).data(), 3));
    // y <= 8 fails because the second box reaches y = 9.
    EXPECT_FALSE(f.isSubsetOfRaw(box(0, 6, 0, 8).data(), 3));
    EXPECT_TRUE(fed_t(3).isSubsetOfZone(zone_t::empty(3)));
    EXPECT_FALSE(f.isSubsetOfZone(zone_t::empty(3)));
    EXPECT_TRUE(f.isSubsetOfZone(handleOf(box(0, 6, 0, 9))));
    // [0,5] x [2,9] holds neither box, since the first has y < 2 and the second has x up to 6;
    // [0,2] x [0,1] holds the first box.
    EXPECT_TRUE(f.hasNoZoneInsideRaw(box(0, 5, 2, 9).data(), 3));
    EXPECT_FALSE(f.hasNoZoneInsideRaw(box(0, 2, 0, 1).data(), 3));
    // The point (5, 4) lies inside the second box; the segment from x = 2 to x = 4 at y = 1 lies
    // in no single zone.
    EXPECT_TRUE(f.hasZoneContainingRaw(box(5, 5, 4, 4).data(), 3));
    EXPECT_FALSE(f.hasZoneContainingRaw(box(2, 4, 1, 1).data(), 3));
    // Any zone contains the empty zone, but an empty federation has no zone to do so.
    EXPECT_TRUE(f.hasZoneContaining(zone_t::empty(3)));
    EXPECT_FALSE(fed_t(3).hasZoneContaining(handleOf(box(1, 1, 1, 1))));

    EXPECT_TRUE(f.hasZoneWithWeakerUpperBounds(box(0, 5, 0, 8).data(), 3));
    EXPECT_FALSE(f.hasZoneWithWeakerUpperBounds(box(0, 6, 0, 1).data(), 3));
    // In dimension 1 the single zone counts as having weaker bounds than itself.
    EXPECT_TRUE(fedOf(1, {Zone(1)}).hasZoneWithWeakerUpperBounds(Zone(1).data(), 1));
    EXPECT_TRUE(f.hasZoneWithoutFixedClock());
    // Each zone here fixes one clock (y = 3 or x = 4), while no zone of f fixes any clock.
    EXPECT_FALSE(fedOf(3, {box(1, 2, 3, 3), box(4, 4, 0, 1)}).hasZoneWithoutFixedClock());

    EXPECT_TRUE(f.hasZoneEqualToRaw(box(4, 6, 3, 9).data(), 3));
    EXPECT_FALSE(f.hasZoneEqualToRaw(box(4, 6, 3, 8).data(), 3));
    EXPECT_FALSE(f.hasZoneEqualToRaw(interval(1, 2).data(), 2)) << "another dimension";
    EXPECT_TRUE(f.hasZone(handleOf(box(1, 2, 0, 1))));
    // The empty zone counts as a member only when its dimension matches.
    EXPECT_TRUE(f.hasZone(zone_t::empty(3)));
    EXPECT_FALSE(f.hasZone(zone_t::empty(2)));
    EXPECT_FALSE(f.hasZone(handleOf(box(1, 2, 0, 2))));
    // holdsHandle compares handles, so a fresh handle with equal bounds is not held.
    EXPECT_TRUE(f.holdsHandle(f.getHead()->zone));
    EXPECT_FALSE(f.holdsHandle(handleOf(box(1, 2, 0, 1))));
    EXPECT_FALSE(f.hasEmptyHandle());
}

TEST(FederationQueries, IntersectionOfFederations)
{
    fed_t empty(2);
    // The empty federation intersects nothing, not even itself.
    EXPECT_FALSE(empty.intersects(empty));
    fed_t f = fedOf(2, {interval(0, 1), interval(5, 6)});
    EXPECT_TRUE(f.intersects(f));
    EXPECT_FALSE(f.intersects(empty));
    EXPECT_FALSE(empty.intersects(f));
    // [5,6] and [6,9] share x = 6, so the two sets in the next line intersect.
    EXPECT_FALSE(f.intersects(fedOf(2, {interval(2, 3), interval(7, 9)})));
    EXPECT_TRUE(f.intersects(fedOf(2, {interval(2, 3), interval(6, 9)})));
}

// --- Relations ----------------------------------------------------------------------

TEST(FederationRelation, ZoneWiseExamples)
{
    const fed_t two = fedOf(2, {interval(0, 1), interval(2, 3)});
    const fed_t whole = fedOf(2, {interval(0, 3)});
    const fed_t halves = fedOf(2, {interval(0, 1), interval(1, 3)});
    EXPECT_EQ(two.relation(whole), dbm::Subset);
    EXPECT_EQ(whole.relation(halves), dbm::Superset) << "the sets are equal, but no zone of the second holds (0, 3)";
    EXPECT_EQ(halves.relation(whole), dbm::Subset);
    EXPECT_EQ(two.relation(two), dbm::Equal);
    EXPECT_EQ(two.relation(fedOf(2, {interval(0, 1), interval(2, 3)})), dbm::Equal);
    // Federations of different dimensions are always Different.
    EXPECT_EQ(two.relation(fedOf(3, {box(0, 1, 0, 1)})), dbm::Different);
    EXPECT_EQ(fed_t(2).relation(fed_t(2)), dbm::Equal);
    EXPECT_EQ(fed_t(2).relation(two), dbm::Subset);
    EXPECT_EQ(two.relation(fed_t(2)), dbm::Superset);
    // [1,2] overlaps both zones but neither covers it, nor does it cover either.
    EXPECT_EQ(two.relation(fedOf(2, {interval(1, 2)})), dbm::Different);

    EXPECT_EQ(two.relationZone(handleOf(interval(0, 3))), dbm::Subset);
    EXPECT_EQ(whole.relationZone(handleOf(interval(0, 3))), dbm::Equal);
    EXPECT_EQ(two.relationZone(handleOf(interval(2, 2))), dbm::Superset);
    // Every federation holds the empty zone, so the answer is Superset, or Equal when the
    // federation is empty too.
    EXPECT_EQ(two.relationZone(zone_t::empty(2)), dbm::Superset);
    EXPECT_EQ(fed_t(2).relationZone(zone_t::empty(2)), dbm::Equal);
    EXPECT_EQ(two.relationZone(zone_t::empty(3)), dbm::Different);
    EXPECT_EQ(two.relationRaw(interval(0, 3).data(), 2), dbm::Subset);
    // An empty federation is a Subset of any zone of the same dimension.
    EXPECT_EQ(fed_t(2).relationRaw(interval(0, 3).data(), 2), dbm::Subset);
    EXPECT_EQ(two.relationRaw(box(0, 3, 0, 3).data(), 3), dbm::Different);
    EXPECT_EQ(two.relationMatrix(interval(2, 3).data(), 2), dbm::Superset);
}

TEST(FederationRelation, ZoneWiseRelationMatchesPairwiseCoverage)
{
    SmallZones maker(0x5e1a);
    for (int round = 0; round < 300; ++round) {
        const uint32_t dim = 2 + maker.below(3);
        Zones fz;
        Zones gz;
        const uint32_t nf = maker.below(4);
        const uint32_t ng = maker.below(4);
        for (uint32_t k = 0; k < nf; ++k) {
            fz.push_back(maker.zone(dim));
        }
        for (uint32_t k = 0; k < ng; ++k) {
            // Some zones of G taken from F (equal) or grown from them (including).
            if (!fz.empty() && maker.below(3) == 0) {
                // A zone copied from F gives equality; after dbm_up the zone is enlarged, so it
                // includes the original.
                Zone g = fz[maker.below(nf)];
                if (maker.below(2) == 0) {
                    dbm_up(g.data(), dim);
                }
                gz.push_back(g);
            } else {
                gz.push_back(maker.zone(dim));
            }
        }
        // True when each zone of these lies inside some single zone of by; an empty list is always
        // covered.
        auto covered = [dim](const Zones& these, const Zones& by) {
            for (const Zone& a : these) {
                bool in = false;
                for (const Zone& b : by) {
                    in = in || dbm_isSubsetOrEqual(a.data(), b.data(), dim);
                }
                if (!in) {
                    return false;
                }
            }
            return true;
        };
        // Bit 2 is set when F is covered by G and bit 1 when G is covered by F; both give 3, the
        // same as Equal in the examples above, and neither gives 0.
        const uint32_t expected = (covered(fz, gz) ? 2u : 0u) | (covered(gz, fz) ? 1u : 0u);
        EXPECT_EQ(fedOf(dim, fz).relation(fedOf(dim, gz)), expected) << "round " << round;
    }
}

TEST(FederationRelation, ExactRelationOfAZoneAndZoneInclusionInAFederation)
{
    const fed_t halves = fedOf(2, {interval(0, 1), interval(1, 3)});
    const zone_t whole = handleOf(interval(0, 3));
    EXPECT_TRUE(whole.isSubsetOfFed(halves)) << "covered by two zones together";
    EXPECT_EQ(halves.exactRelationZone(whole), dbm::Equal);
    EXPECT_EQ(halves.exactRelationZone(handleOf(interval(0, 4))), dbm::Subset);
    EXPECT_EQ(halves.exactRelationZone(handleOf(interval(1, 2))), dbm::Superset);
    EXPECT_EQ(halves.exactRelationZone(zone_t::empty(2)), dbm::Superset);
    EXPECT_EQ(fed_t(2).exactRelationZone(zone_t::empty(2)), dbm::Equal);
    EXPECT_EQ(halves.exactRelationZone(zone_t::empty(3)), dbm::Different);

    // [0,1] and (1,3] together cover [0,3]; the second federation drops x = 1 by using x < 1.
    const fed_t gap = fedOf(2, {interval(0, 1), Zone(2, {lt(0, 1, -1), le(1, 0, 3)})});
    EXPECT_TRUE(whole.isSubsetOfFed(gap));
    const fed_t hole = fedOf(2, {Zone(2, {lt(1, 0, 1)}), Zone(2, {lt(0, 1, -1), le(1, 0, 3)})});
    EXPECT_FALSE(whole.isSubsetOfFed(hole)) << "x = 1 is missing";
    EXPECT_TRUE(zone_t::empty(2).isSubsetOfFed(fed_t(2)));
    EXPECT_FALSE(whole.isSubsetOfFed(fed_t(2)));

    // Two clocks: the box [0,2]x[0,2] covered by the halves below and above the diagonal.
    const fed_t triangles = fedOf(3, {Zone(3, between(1, 0, 2) + between(2, 0, 2) + Constraints{le(1, 2, 0)}),
                                      Zone(3, between(1, 0, 2) + between(2, 0, 2) + Constraints{lt(2, 1, 0)})});
    // The zone below the diagonal (x <= y) and the zone above it (y < x) together cover the box,
    // while y up to 3 in the next line goes past both.
    EXPECT_TRUE(handleOf(box(0, 2, 0, 2)).isSubsetOfFed(triangles));
    EXPECT_FALSE(handleOf(box(0, 2, 0, 3)).isSubsetOfFed(triangles));
}

TEST(FederationRelation, ZoneInclusionInAFederationIsExact)
{
    SmallZones maker(0xc0e5);
    for (int round = 0; round < 120; ++round) {
        // Using at most two clocks keeps the grid exact.
        const uint32_t dim = 2 + maker.below(2);
        const Zone a = maker.zone(dim);
        Zones fz;
        if (maker.below(2) == 0) {
            // Pieces of a, so that the answer is often yes.
            for (const Zone& p : maker.split(a)) {
                // Splitting twice cuts a into up to four pieces that together cover it.
                for (const Zone& q : maker.split(p)) {
                    fz.push_back(q);
                }
            }
            // Half the time one piece is removed, so the answer can be no.
            if (!fz.empty() && maker.below(2) == 0) {
                fz.erase(fz.begin() + maker.below(static_cast<uint32_t>(fz.size())));
            }
        }
        const uint32_t extra = maker.below(3);
        for (uint32_t k = 0; k < extra; ++k) {
            fz.push_back(maker.zone(dim));
        }
        bool sampledCovered = true;
        // The walk stops at the first grid point of a that no zone of fz holds.
        forGridPoints(dim, [&](const double* v) {
            if (dbm_containsRealPoint(v, a.data(), dim) && !inZones(fz, v)) {
                sampledCovered = false;
            }
            return sampledCovered;
        });
        EXPECT_EQ(handleOf(a).isSubsetOfFed(fedOf(dim, fz)), sampledCovered) << "round " << round;
    }
}

// --- Maxima, hash, text ---------------------------------------------------------------

TEST(FederationQueries, BoundMaxima)
{
    const fed_t f = fedOf(3, {box(1, 2, 0, 1), box(4, 6, 3, 9), Zone(3, {lt(0, 1, -5), lt(1, 0, 7)})});
    // The third zone's x < 7 is the loosest upper bound on clock 1; the others are x <= 2 and x <=
    // 6.
    EXPECT_EQ(f.maxUpperBoundEntry(1), boundLT(7));
    // The loosest lower bound on clock 1 is x >= 1, from the first box.
    EXPECT_EQ(f.maxLowerBoundEntry(1), boundLE(-1));
    // The third zone leaves clock 2 unbounded, so the maximum is infinity.
    EXPECT_EQ(f.maxUpperBoundEntry(2), infinity);
    // An empty federation gives INT32_MIN for both maxima.
    EXPECT_EQ(fed_t(3).maxUpperBoundEntry(1), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(fed_t(3).maxLowerBoundEntry(1), std::numeric_limits<int32_t>::min());

    // maxUpperValue gives minusInfinityConstant when there are no zones.
    EXPECT_EQ(fed_t(3).maxUpperValue(1), dbm::minusInfinityConstant);
    EXPECT_EQ(fedOf(2, {interval(1, 3), interval(0, 5)}).maxUpperValue(1), 5);
    EXPECT_EQ(fedOf(2, {interval(1, -1)}).maxUpperValue(1), dbm::infinityConstant);
    EXPECT_EQ(fedOf(2, {interval(1, -1), interval(0, 2)}).maxUpperValue(1), 2);
}

TEST(FederationQueries, HashDoesNotDependOnTheOrder)
{
    const Zones zones{interval(0, 1), interval(2, 3), interval(5, 8)};
    const fed_t f = fedOf(2, zones);
    const fed_t g = fedOf(2, {zones[2], zones[0], zones[1]});
    // With the same seed the hash ignores zone order; a different seed or a different zone set
    // changes it.
    EXPECT_EQ(fednode_t::hash(f.getNode(), 7), fednode_t::hash(g.getNode(), 7));
    EXPECT_NE(fednode_t::hash(f.getNode(), 7), fednode_t::hash(f.getNode(), 8));
    EXPECT_NE(fednode_t::hash(f.getNode(), 7), fednode_t::hash(fedOf(2, {zones[0], zones[1]}).getNode(), 7));
}

TEST(FederationQueries, SameZonesMeansTheSameListInTheSameOrder)
{
    const Zone a = box(0, 2, 0, 2);
    const Zone b = box(3, 5, 1, 4);
    const fed_t ab = fedOf(3, {a, b});
    EXPECT_TRUE(ab.hasSameZones(ab));
    EXPECT_TRUE(ab.hasSameZones(fedOf(3, {a, b})));
    // hasSameZones compares the lists in order, not the sets they describe.
    EXPECT_FALSE(ab.hasSameZones(fedOf(3, {b, a}))) << "the same set in another order";
    EXPECT_FALSE(ab.hasSameZones(fedOf(3, {a})));
    EXPECT_FALSE(fedOf(3, {a}).hasSameZones(ab));
    EXPECT_FALSE(ab.hasSameZones(fedOf(3, {a, box(3, 5, 1, 3)})));
    EXPECT_TRUE(fed_t(3).hasSameZones(fed_t(3)));
    EXPECT_FALSE(fed_t(3).hasSameZones(fed_t(2))) << "empty in another dimension";
}

TEST(FederationQueries, ACopyInOrderHasANodeOfItsOwnAndSharesTheBlocks)
{
    const fed_t ab = fedOf(3, {box(0, 2, 0, 2), box(3, 5, 1, 4), box(1, 4, 6, 7)});
    const fed_t held = ab; // shared: a private copy would reverse the zones
    ASSERT_TRUE(ab.isShared());
    // copyInOrder gives a new, unshared node with the zones in their original order.
    fed_t copy = ab.copyInOrder();
    EXPECT_NE(copy.getNode(), ab.getNode());
    EXPECT_FALSE(copy.isShared());
    EXPECT_TRUE(copy.hasSameZones(ab));
    EXPECT_EQ(zonesOf(ab), zonesOf(copy));
    EXPECT_TRUE(copy.holdsHandle(*ab.begin())) << "the zones' blocks are shared, not copied";

    // Changing the copy leaves the original alone.
    copy.constrain(1, 0, dbm::boundLE(0));
    EXPECT_EQ(1u, copy.size());
    EXPECT_EQ(3u, ab.size());
    // Copying an empty federation keeps its dimension.
    EXPECT_TRUE(fed_t(2).copyInOrder().isEmpty());
    EXPECT_EQ(2u, fed_t(2).copyInOrder().getDimension());
}

TEST(FederationQueries, TextMatricesAndInterning)
{
    const Numbered names;
    EXPECT_EQ(fed_t(3).toString(names, true), "false");
    const fed_t f = fedOf(2, {interval(1, 2), interval(4, 4)});
    // Zones are joined by " || ", each in parentheses, and a point interval is printed with ==.
    EXPECT_EQ(f.toString(names, false), "(1<=c1 && c1<=2) || (c1==4)");
    EXPECT_EQ(f.toString(names, true),
              handleOf(interval(1, 2)).toString(names, true) + " || " + handleOf(interval(4, 4)).toString(names, true));

    const bound_t* matrices[2];
    // The array is filled in list order with pointers to the zones' own matrices; the caller sizes
    // it to the zone count.
    f.getMatrices(matrices);
    EXPECT_EQ(matrices[0], f.getHead()->zone.getMatrix());
    EXPECT_EQ(matrices[1], f.getHead()->next->zone.getMatrix());

    fed_t a = fedOf(2, {interval(1, 2), interval(4, 4)});
    fed_t b = fedOf(2, {interval(4, 4)});
    // After interning, equal zones in different federations share one block.
    a.internZones();
    b.internZones();
    EXPECT_EQ(a.getHead()->next->zone.getBlock(), b.getHead()->zone.getBlock()) << "equal zones share one block";
    EXPECT_EQ(zonesOf(a), (Zones{interval(1, 2), interval(4, 4)}));
}

TEST(FederationQueries, SideOfAConstraint)
{
    fed_t f = fedOf(2, {interval(2, 5)});
    // The head is const, so const_cast is used to get the node the static helpers change.
    fdbm_t* n = const_cast<fdbm_t*>(f.getHead());
    EXPECT_EQ(fdbm_t::sideOfConstraint(n, le(1, 0, 3)), le(1, 0, 3)) << "the zone meets x <= 3";
    // The zone [2,5] lies wholly on x > 1, so the negated constraint is returned.
    EXPECT_EQ(fdbm_t::sideOfConstraint(n, le(1, 0, 1)), lt(0, 1, -1)) << "the zone lies on x > 1";
    // Narrowing to x <= 3 leaves [2,3]; then x < 2 empties the zone, returns false and leaves it
    // empty in the list until removeEmptyZones drops it.
    EXPECT_TRUE(fdbm_t::constrainSide(n, le(1, 0, 3)));
    EXPECT_EQ(zonesOf(f), Zones{interval(2, 3)});
    EXPECT_FALSE(fdbm_t::constrainSide(n, lt(1, 0, 2)));
    EXPECT_TRUE(n->zone.isEmpty());
    EXPECT_FALSE(fdbm_t::constrainSide(n, le(1, 0, 3)));
    f.removeEmptyZones();
    EXPECT_TRUE(f.isEmpty());
}

// --- Delays and valuations ----------------------------------------------------------------

namespace {

struct Window
{
    bool result;
    double minDelay, maxDelay, lowerBound, upperBound;
    bool lowerStrict, upperStrict;
};

Window windowOf(const fed_t& f, std::vector<double> v, const uint32_t* stopped = nullptr)
{
    // Window{} is zero-initialized, so outputs the call does not write read as 0.
    Window w{};
    w.result = f.getDelayWindow(v.data(), f.getDimension(), &w.minDelay, &w.maxDelay, &w.lowerBound, &w.lowerStrict,
                                &w.upperBound, &w.upperStrict, stopped);
    return w;
}

} // namespace

TEST(FederationDelay, WindowPassesFromZoneToZone)
{
    // From x = 0, a delay of 1 enters [1,2], moves into [2,4] at 2 without a gap, and leaves after
    // 4.
    const Window w = windowOf(fedOf(2, {interval(1, 2), interval(2, 4)}), {0, 0});
    EXPECT_TRUE(w.result);
    EXPECT_EQ(w.minDelay, 1);
    EXPECT_EQ(w.lowerBound, 1);
    EXPECT_FALSE(w.lowerStrict);
    EXPECT_EQ(w.maxDelay, 4);
    EXPECT_EQ(w.upperBound, 4);
    EXPECT_FALSE(w.upperStrict);

    // The same zones in the other order and a gap that ends the window.
    const Window back = windowOf(fedOf(2, {interval(2, 4), interval(1, 2), interval(5, 9)}), {0, 0});
    EXPECT_EQ(back.minDelay, 1);
    EXPECT_EQ(back.maxDelay, 4);
}

TEST(FederationDelay, WindowOfStrictAndUnboundedZones)
{
    const Window strict = windowOf(fedOf(2, {Zone(2, {lt(0, 1, -1), lt(1, 0, 3)})}), {0, 0});
    EXPECT_TRUE(strict.result);
    // A strict lower bound gives a minimal delay just above 1, computed by base_nextAbove; the
    // maximum is just below 3.
    EXPECT_EQ(strict.minDelay, base_nextAbove(1, 2e-6));
    EXPECT_GT(strict.minDelay, 1);
    EXPECT_EQ(strict.lowerBound, 1);
    EXPECT_TRUE(strict.lowerStrict);
    EXPECT_LT(strict.maxDelay, 3);
    EXPECT_GT(strict.maxDelay, 3 - 1e-5);
    EXPECT_EQ(strict.upperBound, 3);
    EXPECT_TRUE(strict.upperStrict);

    // With no upper bound, the maximal delay and the upper bound are infinite, and the bound is
    // marked strict.
    const Window open = windowOf(fedOf(2, {interval(2, -1)}), {0, 0});
    EXPECT_TRUE(open.result);
    EXPECT_EQ(open.minDelay, 2);
    EXPECT_EQ(open.maxDelay, inf);
    EXPECT_EQ(open.upperBound, inf);
    EXPECT_TRUE(open.upperStrict);

    // Starting at x = 2, already past [0,1], fails with maxDelay 0 and minDelay infinite.
    const Window never = windowOf(fedOf(2, {interval(0, 1)}), {0, 2});
    EXPECT_FALSE(never.result);
    EXPECT_EQ(never.maxDelay, 0);
    EXPECT_EQ(never.minDelay, inf);
    EXPECT_FALSE(windowOf(fed_t(2), {0, 0}).result);

    // Dimension 1 has no clocks, so any delay is allowed from 0 up.
    const Window one = windowOf(fedOf(1, {Zone(1)}), {0});
    EXPECT_TRUE(one.result);
    EXPECT_EQ(one.minDelay, 0);
    EXPECT_EQ(one.maxDelay, inf);
}

TEST(FederationDelay, WindowWithAStoppedClockAndWithoutBoundOutputs)
{
    // y is stopped at 1: only the zone with y = 1 can be reached, x leaves it at 6.
    const fed_t f = fedOf(3, {box(2, 3, 0, 0), box(3, 6, 1, 1)});
    // Bit 2 marks clock 2 as stopped, so y stays at its start value of 1.
    const uint32_t stopped[] = {1u << 2};
    const Window w = windowOf(f, {0, 0, 1}, stopped);
    EXPECT_TRUE(w.result);
    EXPECT_EQ(w.minDelay, 3);
    EXPECT_EQ(w.maxDelay, 6);
    EXPECT_EQ(w.upperBound, 6);

    const double v[] = {0, 0, 1};
    double minDelay = -1;
    double maxDelay = -1;
    double upper = -1;
    bool upperStrict = true;
    // The lower-bound outputs may be null; the other outputs are still written.
    EXPECT_TRUE(f.getDelayWindow(v, 3, &minDelay, &maxDelay, nullptr, nullptr, &upper, &upperStrict, stopped));
    EXPECT_EQ(maxDelay, 6);
    EXPECT_EQ(upper, 3) << "without the lower pair the upper pair keeps the entry delay";
    EXPECT_FALSE(upperStrict);
}

TEST(FederationDelay, WindowWithAStoppedClockEndsAtTheirDifference)
{
    // x2 stands still at 5 and x1 runs from 0 through 1 <= x1 - x2 <= 2:
    // the window is [6, 7], though x1 itself has no upper bound.
    const uint32_t stopped[] = {1u << 2};
    // le(2,1,-1) means x1 - x2 >= 1 and le(1,2,2) means x1 - x2 <= 2; with x2 fixed at 5 and x1 =
    // t, t runs from 6 to 7.
    const Window closed = windowOf(fedOf(3, {Zone(3, {le(2, 1, -1), le(1, 2, 2)})}), {0, 0, 5}, stopped);
    EXPECT_TRUE(closed.result);
    EXPECT_EQ(closed.minDelay, 6);
    EXPECT_EQ(closed.maxDelay, 7);
    EXPECT_EQ(closed.upperBound, 7);
    EXPECT_FALSE(closed.upperStrict);

    const Window open = windowOf(fedOf(3, {Zone(3, {le(2, 1, -1), lt(1, 2, 2)})}), {0, 0, 5}, stopped);
    EXPECT_TRUE(open.result);
    // A strict upper bound gives a maximal delay just below 7.
    EXPECT_LT(open.maxDelay, 7);
    EXPECT_GT(open.maxDelay, 7 - 1e-5);
    EXPECT_EQ(open.upperBound, 7);
    EXPECT_TRUE(open.upperStrict);
}

TEST(FederationDelay, MinimalDelayIsTheLeastOverTheZones)
{
    // x >= 3, x > 2 and 2 <= x <= 9: the non-strict 2 comes first, before 2 pushed up.
    const fed_t f = fedOf(2, {Zone(2, {le(0, 1, -3)}), Zone(2, {lt(0, 1, -2)}), Zone(2, {le(0, 1, -2), le(1, 0, 9)})});
    const double v[] = {0, 0};
    double delay;
    double bound;
    bool strict;
    EXPECT_TRUE(f.getMinDelay(v, 2, &delay, &bound, &strict));
    EXPECT_EQ(delay, 2);
    EXPECT_EQ(bound, 2);
    EXPECT_FALSE(strict);
    // Without the closed zone, the least delay is just above 2, with the bound marked strict.
    const fed_t g = fedOf(2, {Zone(2, {le(0, 1, -3)}), Zone(2, {lt(0, 1, -2)})});
    EXPECT_TRUE(g.getMinDelay(v, 2, &delay, &bound, &strict));
    EXPECT_EQ(delay, base_nextAbove(2, 2e-6));
    EXPECT_EQ(bound, 2);
    EXPECT_TRUE(strict);

    // An empty federation returns false and sets the delay to infinity.
    EXPECT_FALSE(fed_t(2).getMinDelay(v, 2, &delay, &bound, &strict));
    EXPECT_EQ(delay, inf);
    const double one[] = {0};
    EXPECT_TRUE(fedOf(1, {Zone(1)}).getMinDelay(one, 1, &delay, &bound, &strict));
    EXPECT_EQ(delay, 0);
}

TEST(FederationDelay, BackDelayValuationAndBackwardReach)
{
    const fed_t f = fedOf(2, {interval(1, 5), interval(2, 9)});
    double v[] = {0, 4};
    double back;
    // From x = 4 the valuation can go back 3 to x = 1 through both zones; 100 is passed as a
    // limit.
    EXPECT_TRUE(f.getMaxBackDelay(v, 2, &back, 100));
    EXPECT_EQ(back, 3);
    EXPECT_EQ(v[1], 4) << "the valuation is restored";
    // An empty federation returns false with a back delay of 0.
    EXPECT_FALSE(fed_t(2).getMaxBackDelay(v, 2, &back, 100));
    EXPECT_EQ(back, 0);

    std::vector<double> valuation;
    try {
        // An empty federation throws std::out_of_range, whose message is checked.
        fed_t(2).findValuation(valuation);
        ADD_FAILURE() << "no valuation in an empty federation";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "No clock valuation for empty federations");
    }
    fedOf(2, {Zone(2, {lt(0, 1, -1), lt(1, 0, 2)}), interval(5, 6)}).findValuation(valuation);
    ASSERT_GE(valuation.size(), 2u);
    // 1.5 lies strictly inside the open zone 1 < x < 2.
    EXPECT_EQ(valuation[1], 1.5) << "from the first zone";

    EXPECT_EQ(fed_t(2).backwardReach(v, 2), 0);
    const double outside[] = {0, 20};
    // A valuation outside the federation has no backward reach.
    EXPECT_EQ(f.backwardReach(outside, 2), 0);
    const double at[] = {0, 7};
    // In (2, 9) the valuation can go back 5 time units before x meets 2.
    EXPECT_EQ(fedOf(2, {interval(2, 9)}).backwardReach(at, 2), 5);
}
