// Borders, bounded and unbounded parts, relaxed zones and the extrapolation
// that keeps diagonal constraints.

#include "dbm/Federation.h"
#include "dbm/RawZoneExtrapolation.h"

#include "RandomFederations.h"
#include "TestFederation.h"
#include "TestZone.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testzone;
using namespace testfed;
using dbm::Equal;

namespace {

using Zones = std::vector<Zone>;

/** The zone with its non-strict upper (or lower) bounds made strict; false when that empties it. */
bool strictVersion(const Zone& z, bool upper, Zone& out)
{
    out = z;
    return upper ? dbm_makeUpperBoundsStrict(out.data(), out.dim) : dbm_makeLowerBoundsStrict(out.data(), out.dim);
}

/**
 * The border by its meaning: v lies in a zone on a non-strict upper (lower)
 * bound of that zone's, and, when there are several zones, in no zone's
 * strict version.
 */
bool onBorder(const Zones& zones, bool upper, const int32_t* v, int32_t scale)
{
    const uint32_t dim = zones.front().dim;
    bool face = false;
    for (const Zone& z : zones) {
        if (!holds(z.data(), dim, v, scale)) {
            continue;
        }
        for (uint32_t i = 1; i < dim; ++i) {
            const bound_t b = upper ? z(i, 0) : z(0, i);
            const int32_t value = upper ? v[i] : -v[i];
            face = face || (!dbm::isStrict(b) && value == dbm::boundConstant(b) * scale);
        }
    }
    if (!face || zones.size() < 2) {
        return face;
    }
    for (const Zone& z : zones) {
        Zone inner(dim);
        if (strictVersion(z, upper, inner) && holds(inner.data(), dim, v, scale)) {
            return false;
        }
    }
    return true;
}

} // namespace

// --- Borders -----------------------------------------------------------------------------------

TEST(FederationBorders, OneClockBorders)
{
    expectSet(fedOf(2, {interval(0, 5)}).upperBorder(), 2, {interval(5, 5)});
    expectSet(fedOf(2, {oneClock(boundLE(0), boundLT(5))}).upperBorder(), 2, {});
    expectSet(fedOf(2, {interval(2, -1)}).upperBorder(), 2, {});
    expectSet(fedOf(2, {interval(2, 5)}).lowerBorder(), 2, {interval(2, 2)});
    expectSet(fedOf(2, {oneClock(boundLT(-2), boundLE(5))}).lowerBorder(), 2, {});

    // [0, 5] and [3, 8]: 5 lies inside the strict (3, 8), so only 8 is left.
    const fed_t two = fedOf(2, {interval(0, 5), interval(3, 8)});
    expectSet(two.upperBorder(), 2, {interval(8, 8)});
    expectSet(two.lowerBorder(), 2, {interval(0, 0)});
    EXPECT_EQ(two.upperBorder().getDimension(), 2u);
}

TEST(FederationBorders, EmptyAndDimensionOneFederations)
{
    const fed_t empty(3);
    EXPECT_EQ(empty.upperBorder().getNode(), empty.getNode());
    EXPECT_EQ(empty.lowerBorder().getNode(), empty.getNode());

    const fed_t unit = fedOf(1, {Zone(1)});
    const fed_t upper = unit.upperBorder();
    EXPECT_TRUE(upper.isEmpty());
    EXPECT_EQ(upper.getDimension(), 1u);
    EXPECT_EQ(unit.lowerBorder().getNode(), unit.getNode());
}

TEST(FederationBorders, TwoClockBoxesShareTheirTopFace)
{
    // [0, 2]^2 and [1, 3] x [0, 2]: the face x = 2 of the first lies in the
    // second but for its top; the top faces join to y = 2, x in [0, 3].
    const fed_t f = fedOf(3, {box(0, 2, 0, 2), box(1, 3, 0, 2)});
    const fed_t before = f;
    expectSet(f.upperBorder(), 3, {box(0, 3, 2, 2), box(3, 3, 0, 2)});
    expectSet(f.lowerBorder(), 3, {box(0, 0, 0, 2), box(0, 3, 0, 0)});
    EXPECT_EQ(f.getNode(), before.getNode());
    EXPECT_EQ(zonesOf(f), (Zones{box(0, 2, 0, 2), box(1, 3, 0, 2)}));
}

TEST(FederationBorders, RandomBordersMatchTheirMeaning)
{
    RandomFederations random(99);
    uint32_t nonEmpty = 0;
    for (uint32_t round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const uint32_t dim = 2 + round % 3;
        const fed_t f = random.federation(dim, 3, round % 4 != 0);
        const Zones zones = zonesOf(f);
        for (const bool upper : {true, false}) {
            const fed_t border = upper ? f.upperBorder() : f.lowerBorder();
            nonEmpty += border.isEmpty() ? 0 : 1;
            for (const zone_t& z : border) {
                EXPECT_TRUE(dbm_isClosed(z.getMatrix(), dim));
            }
            // Border points have a clock on an integer: the grid of halves holds them.
            for (uint32_t s = 0; s < 300; ++s) {
                const std::vector<int32_t> v = random.point(dim, 2, 9);
                ASSERT_EQ(inFederation(border, v.data(), 2), onBorder(zones, upper, v.data(), 2))
                    << (upper ? "upper " : "lower ") << v[1] << "/2 " << v[dim - 1] << "/2";
            }
        }
    }
    EXPECT_GT(nonEmpty, 300u);
}

// --- Bounded and unbounded parts -----------------------------------------------------------------

TEST(FederationParts, ZonesSortedByBoundednessWithTheInclusionRule)
{
    // [1, 2] lies in [0, 5], which stays; the bounded zones come out in
    // reverse, as union pushes each at the front.
    const fed_t f = fedOf(2, {interval(0, 5), interval(2, -1), interval(1, 2), interval(7, 9), interval(4, -1)});
    EXPECT_EQ(zonesOf(f.boundedPart()), (Zones{interval(7, 9), interval(0, 5)}));
    EXPECT_EQ(zonesOf(f.unboundedPart()), (Zones{interval(2, -1)}));

    // One bounded clock makes a zone bounded.
    const Zone halfBounded(3, {le(1, 0, 4)});
    const fed_t g = fedOf(3, {halfBounded, Zone(3)});
    EXPECT_EQ(zonesOf(g.boundedPart()), Zones{halfBounded});
    EXPECT_EQ(zonesOf(g.unboundedPart()), Zones{Zone(3)});

    const fed_t unit = fedOf(1, {Zone(1)});
    EXPECT_TRUE(unit.boundedPart().isEmpty());
    EXPECT_EQ(unit.unboundedPart().size(), 1u);
    EXPECT_TRUE(fed_t(3).unboundedPart().isEmpty());
    EXPECT_EQ(fed_t(3).boundedPart().getDimension(), 3u);
}

// --- Relaxed zones ----------------------------------------------------------------------------

TEST(FederationRelaxedZones, RelaxedZonesFirstThenTheOriginalsReversed)
{
    // [0, 5] relaxes to (0, 6), [7, 7] to (7, 8).
    const Zone relaxedFirst = oneClock(boundLT(0), boundLT(6));
    const Zone relaxedSecond = oneClock(boundLT(-7), boundLT(8));

    fed_t f = fedOf(2, {interval(0, 5), interval(7, 7)});
    f.addRelaxedZones();
    EXPECT_EQ(zonesOf(f), (Zones{relaxedFirst, relaxedSecond, interval(7, 7), interval(0, 5)}));

    // A shared node is copied in reverse first.
    const fed_t stored = fedOf(2, {interval(0, 5), interval(7, 7)});
    fed_t shared = stored;
    shared.addRelaxedZones();
    EXPECT_EQ(zonesOf(shared), (Zones{relaxedSecond, relaxedFirst, interval(0, 5), interval(7, 7)}));
    EXPECT_EQ(zonesOf(stored), (Zones{interval(0, 5), interval(7, 7)}));

    fed_t empty(2);
    empty.addRelaxedZones();
    EXPECT_TRUE(empty.isEmpty());
}

// --- Extrapolation keeping diagonal constraints ------------------------------------------------------

TEST(FederationExtrapolation, EmptyRangeIsExtrapolationThenMerging)
{
    RandomFederations random(1234);
    for (uint32_t round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const uint32_t dim = 2 + round % 4;
        std::vector<int32_t> max(dim, 0);
        for (uint32_t i = 1; i < dim; ++i) {
            max[i] = round % 7 == 0 ? dbm::minusInfinityConstant : static_cast<int32_t>(random.below(8));
        }
        const fed_t stored = random.federation(dim, 5, round % 3 != 0);
        for (const bool shared : {true, false}) {
            fed_t expected = stored;
            fed_t f = stored;
            if (!shared) {
                expected.setMutable();
                f.setMutable();
            }
            expected.extrapolateM(max.data());
            dbm::fednode_t::reduceByMerging(expected.getMutableNode(), dim, 0, 0);
            f.extrapolateMWithDiagonals(nullptr, nullptr, max.data());
            EXPECT_EQ(zonesOf(f), zonesOf(expected));
        }
    }
}

TEST(FederationExtrapolation, ADiagonalConstraintSurvivesTheExtrapolation)
{
    // [0, 4]^2 with M = 2 would lose every bound; split by x - y < 3 it
    // keeps that constraint: the part inside becomes x - y < 3, the part
    // outside (x in [3, 4], y <= 1) keeps y <= 1 and x - y >= 3. The outer
    // part stays in the zone's list node, the inner one follows it.
    const int32_t max[] = {0, 2, 2};
    const constraint_t diagonal[] = {lt(1, 2, 3)};
    fed_t f = fedOf(3, {box(0, 4, 0, 4)});
    f.extrapolateMWithDiagonals(diagonal, diagonal + 1, max);
    EXPECT_EQ(zonesOf(f), (Zones{Zone(3, {le(2, 0, 1), le(2, 1, -3)}), Zone(3, {lt(1, 2, 3)})}));

    fed_t plain = fedOf(3, {box(0, 4, 0, 4)});
    plain.extrapolateM(max);
    EXPECT_EQ(zonesOf(plain), Zones{Zone(3)});

    // A zone on one side is not split; it is cut back to its side.
    fed_t inside = fedOf(3, {Zone(3, between(1, 0, 4) + between(2, 0, 4) + Constraints{le(1, 2, 1)})});
    inside.extrapolateMWithDiagonals(diagonal, diagonal + 1, max);
    EXPECT_EQ(zonesOf(inside), Zones{Zone(3, {le(1, 2, 1)})});

    fed_t empty(3);
    empty.extrapolateMWithDiagonals(diagonal, diagonal + 1, max);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(FederationExtrapolation, RandomZonesAreExtrapolatedCellByCell)
{
    // The result is, as a set, the union over the zones and over the cells
    // that the constraints cut them into of the cell extrapolated and cut
    // back to the cell's sides.
    RandomFederations random(8080);
    for (uint32_t round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const uint32_t dim = 3 + round % 3;
        std::vector<int32_t> max(dim, 0);
        for (uint32_t i = 1; i < dim; ++i) {
            max[i] = static_cast<int32_t>(random.below(6));
        }
        std::vector<constraint_t> diagonals;
        const uint32_t n = 1 + random.below(3);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t i = 1 + random.below(dim - 1);
            uint32_t j = 1 + random.below(dim - 2);
            j += j >= i ? 1 : 0;
            diagonals.push_back(constraint_t{i, j, dbm::boundOf(static_cast<int32_t>(random.below(9)) - 4,
                                                                random.below(2) == 0)});
        }
        const fed_t original = random.federation(dim, 3, round % 2 == 0);
        fed_t f = original;
        f.extrapolateMWithDiagonals(diagonals.data(), diagonals.data() + n, max.data());

        fed_t expected(dim);
        for (const Zone& z : zonesOf(original)) {
            for (uint32_t pattern = 0; pattern < (1u << n); ++pattern) {
                std::vector<constraint_t> sides;
                for (uint32_t k = 0; k < n; ++k) {
                    const constraint_t& c = diagonals[k];
                    sides.push_back((pattern >> k & 1) != 0 ? c
                                                            : constraint_t{c.j, c.i, dbm::complement(c.bound)});
                }
                Zone cell = z;
                if (!dbm_constrainList(cell.data(), dim, sides.data(), sides.size())) {
                    continue;
                }
                dbm_extrapolateM(cell.data(), dim, max.data());
                const bool nonEmpty = dbm_constrainList(cell.data(), dim, sides.data(), sides.size());
                ASSERT_TRUE(nonEmpty);
                expected.unionWithRaw(cell.data());
            }
        }
        EXPECT_EQ(f.exactRelation(expected), Equal);
        EXPECT_TRUE(original.isSubsetOf(f));
        for (const zone_t& z : f) {
            EXPECT_TRUE(dbm_isClosed(z.getMatrix(), dim));
        }
    }
}
