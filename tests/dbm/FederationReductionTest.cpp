// Federation reductions: which zones merging removes and merges at each
// level, the inclusion cleanups, and the reductions through hulls, which
// must keep the set of valuations on any federation.

#include "dbm/Federation.h"

#include "RandomFederations.h"
#include "TestFederation.h"
#include "TestZone.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace testzone;
using namespace testfed;

namespace {

using Zones = std::vector<Zone>;

/** The federation of the zones after reduceByMerging with skip and level. */
Zones merged(const Zones& zones, uint32_t skip, uint32_t level)
{
    fed_t f = fedOf(zones.front().dim, zones);
    dbm::fednode_t::reduceByMerging(f.getMutableNode(), f.getDimension(), skip, level);
    return zonesOf(f);
}

/** Restores the merge-level flag when a test leaves. */
class MergeLevelFlag
{
public:
    explicit MergeLevelFlag(bool flag) { dbm::setMergeLevelFlag(flag); }
    ~MergeLevelFlag() { dbm::setMergeLevelFlag(true); }
};

} // namespace

// --- Merging -------------------------------------------------------------------------------

TEST(FederationReduction, AdjacentBoxesMergeAndCornerTouchingBoxesDoNot)
{
    EXPECT_EQ(merged({box(0, 1, 0, 1), box(1, 2, 0, 1)}, 0, 0), Zones{box(0, 2, 0, 1)});
    const Zones corner = {box(0, 1, 0, 1), box(1, 2, 1, 2)};
    for (uint32_t level = 0; level < 3; ++level) {
        EXPECT_EQ(merged(corner, 0, level), corner) << level;
    }
    // A half-open border merges too: [0, 1) and [1, 2].
    Zone left(2, {lt(1, 0, 1)});
    EXPECT_EQ(merged({left, interval(1, 2)}, 0, 0), Zones{interval(0, 2)});
    // Zones apart by a gap stay.
    EXPECT_EQ(merged({interval(0, 1), interval(3, 4)}, 0, 2), (Zones{interval(0, 1), interval(3, 4)}));
}

TEST(FederationReduction, IncludedAndEqualZonesGo)
{
    const Zone a = box(0, 3, 0, 3);
    const Zone inner = box(1, 2, 1, 2);
    const Zone other = box(5, 6, 5, 6);
    EXPECT_EQ(merged({a, other, a}, 0, 0), (Zones{a, other})) << "the later of two equal zones goes";
    EXPECT_EQ(merged({a, other, inner}, 0, 0), (Zones{a, other}));
    EXPECT_EQ(merged({inner, other, a}, 0, 0), (Zones{other, a}));
    EXPECT_EQ(merged({a, a, a}, 0, 0), Zones{a});
}

TEST(FederationReduction, SkipTakesTheFirstZonesAsReduced)
{
    const Zone a = box(0, 3, 0, 3);
    const Zone inner = box(1, 2, 1, 2);
    EXPECT_EQ(merged({a, inner}, 2, 0), (Zones{a, inner}));
    EXPECT_EQ(merged({a, inner, inner}, 2, 0), (Zones{a, inner}));
    EXPECT_EQ(merged({a, inner, box(0, 1, 0, 1)}, 5, 0), (Zones{a, inner, box(0, 1, 0, 1)}));
}

TEST(FederationReduction, DimensionOneKeepsTheReducedZones)
{
    EXPECT_EQ(merged({Zone(1), Zone(1), Zone(1)}, 0, 0).size(), 1u);
    EXPECT_EQ(merged({Zone(1), Zone(1), Zone(1)}, 2, 0).size(), 2u);
}

TEST(FederationReduction, LevelOneMergesWithAThirdZoneHoldingTheRest)
{
    // Z = [0, 2] x [0, 1] and Y = [1, 2] x [0, 2]: their hull adds the
    // triangle x < 1 < y, y - x <= 1, which W holds. W shares no row of
    // bounds with Z or Y, so only the pair (Z, Y) is tried.
    const Zone z = box(0, 2, 0, 1);
    const Zone y = box(1, 2, 0, 2);
    const Zone w(3, between(1, 0, 1) + between(2, 1, 2) + Constraints{le(2, 1, 1)});
    const Zone hull(3, between(1, 0, 2) + between(2, 0, 2) + Constraints{le(2, 1, 1)});
    const Zones list = {w, y, z};
    EXPECT_EQ(merged(list, 0, 0), list);
    EXPECT_EQ(merged(list, 0, 1), Zones{hull});
    EXPECT_EQ(merged(list, 0, 2), Zones{hull});
    {
        // Without the flag level 0 tries every pair with an equal row, but
        // still merges only on the pair alone.
        MergeLevelFlag off(false);
        EXPECT_EQ(merged(list, 0, 0), list);
    }
}

TEST(FederationReduction, LevelTwoMergesWhenOnlyTheOtherZonesTogetherHoldTheRest)
{
    // Z = [0, 4] x [0, 2], Y = [2, 4] x [0, 4]; the rest of their hull,
    // x < 2 < y, y - x <= 2, lies in W1 and W2 together, in neither alone.
    const Zone z = box(0, 4, 0, 2);
    const Zone y = box(2, 4, 0, 4);
    const Zone w1(3, between(1, 0, 2) + between(2, 2, 3) + Constraints{le(2, 1, 2)});
    const Zone w2(3, between(1, 1, 2) + between(2, 3, 4) + Constraints{le(2, 1, 2)});
    const Zone hull(3, between(1, 0, 4) + between(2, 0, 4) + Constraints{le(2, 1, 2)});
    const Zones list = {w1, w2, y, z};
    EXPECT_EQ(merged(list, 3, 1), list);
    EXPECT_EQ(merged(list, 3, 2), Zones{hull});
}

TEST(FederationReduction, RemoveIncludedZones)
{
    const Zone a = box(0, 3, 0, 3);
    fed_t f = fedOf(3, {box(1, 2, 1, 2), box(5, 6, 5, 6), a, box(0, 1, 0, 1), a});
    dbm::fednode_t::removeIncludedZones(f.getMutableNode(), 3);
    EXPECT_EQ(zonesOf(f), (Zones{box(5, 6, 5, 6), a}));
}

TEST(FederationReduction, RemoveIncludedIn)
{
    const Zones zones = {box(1, 2, 1, 2), box(5, 6, 5, 6), box(0, 1, 0, 1)};
    const fed_t stored = fedOf(3, zones);
    const fed_t other = fedOf(3, {box(0, 2, 0, 2), box(7, 8, 7, 8)});

    fed_t f = stored;
    f.removeIncludedIn(other);
    EXPECT_EQ(zonesOf(f), Zones{box(5, 6, 5, 6)});
    EXPECT_EQ(zonesOf(stored), zones);

    fed_t g = stored;
    g.removeIncludedIn(fedOf(3, {box(7, 8, 7, 8)}));
    g.removeIncludedIn(fed_t(3));
    g.removeIncludedIn(fedOf(2, {interval(0, 9)}));
    EXPECT_EQ(g.getNode(), stored.getNode()) << "nothing to remove";

    g.removeIncludedIn(g);
    EXPECT_TRUE(g.isEmpty());
}

TEST(FederationReduction, RemoveRedundantZones)
{
    // [1, 4] lies in the union of the two halves; the halves stay.
    const Zone left = box(0, 2, 0, 3);
    const Zone right = box(2, 5, 0, 3);
    fed_t f = fedOf(3, {box(1, 4, 1, 2), left, right});
    f.removeRedundantZones();
    EXPECT_EQ(zonesOf(f), (Zones{left, right}));

    // A zone that holds all the others ends the walk alone.
    fed_t g = fedOf(3, {box(1, 2, 1, 2), box(0, 5, 0, 5), box(3, 4, 3, 4)});
    g.removeRedundantZones();
    EXPECT_EQ(zonesOf(g), Zones{box(0, 5, 0, 5)});

    const Zones apart = {box(0, 1, 0, 1), box(3, 4, 3, 4)};
    fed_t h = fedOf(3, apart);
    h.removeRedundantZones();
    EXPECT_EQ(zonesOf(h), apart);
}

TEST(FederationReduction, ConvexReduce)
{
    fed_t f = fedOf(3, {box(0, 1, 0, 2), box(1, 3, 0, 2)});
    f.convexReduce();
    EXPECT_EQ(zonesOf(f), Zones{box(0, 3, 0, 2)});

    // Corner boxes: the hull holds points of neither, and its holes take
    // more zones than the two.
    const Zones corner = {box(0, 1, 0, 1), box(2, 3, 2, 3)};
    fed_t g = fedOf(3, corner);
    zone_t hull = zone_t::empty(3);
    hull.convexUnionFed(g);
    fed_t holes(hull);
    holes.subtract(g);
    EXPECT_GT(holes.size(), 2u);
    g.convexReduce();
    EXPECT_EQ(zonesOf(g), corner);
}

TEST(FederationReduction, HullMergeAndComponentReduce)
{
    // Three boxes in a row become one; a far box stays by itself.
    const Zones row = {box(0, 1, 0, 1), box(2, 3, 0, 1), box(1, 2, 0, 1)};
    fed_t f = fedOf(3, row);
    f.hullMergeReduce();
    EXPECT_EQ(zonesOf(f), Zones{box(0, 3, 0, 1)});

    Zones two = row;
    two.push_back(box(6, 7, 6, 7));
    fed_t g = fedOf(3, two);
    g.componentReduce();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g.exactRelation(fedOf(3, {box(0, 3, 0, 1), box(6, 7, 6, 7)})), dbm::Equal);

    // An L of three boxes: the hull has a hole, so the pieces stay apart.
    const Zones l = {box(0, 1, 0, 1), box(1, 2, 0, 1), box(0, 1, 1, 2)};
    fed_t h = fedOf(3, l);
    h.hullMergeReduce();
    EXPECT_LE(h.size(), 3u);
    EXPECT_EQ(h.exactRelation(fedOf(3, l)), dbm::Equal);
}

TEST(FederationReduction, EveryReductionKeepsTheSetOnRandomFederations)
{
    using Reduce = std::function<void(fed_t&)>;
    const std::vector<std::pair<std::string, Reduce>> reductions = {
        {"merge0", [](fed_t& f) { dbm::fednode_t::reduceByMerging(f.getMutableNode(), f.getDimension(), 0, 0); }},
        {"merge1", [](fed_t& f) { dbm::fednode_t::reduceByMerging(f.getMutableNode(), f.getDimension(), 0, 1); }},
        {"merge2", [](fed_t& f) { dbm::fednode_t::reduceByMerging(f.getMutableNode(), f.getDimension(), 1, 2); }},
        {"included", [](fed_t& f) { dbm::fednode_t::removeIncludedZones(f.getMutableNode(), f.getDimension()); }},
        {"redundant", [](fed_t& f) { f.removeRedundantZones(); }},
        {"convex", [](fed_t& f) { f.convexReduce(); }},
        {"hullMerge", [](fed_t& f) { f.hullMergeReduce(); }},
        {"component", [](fed_t& f) { f.componentReduce(); }},
    };
    RandomFederations random(31337);
    for (uint32_t round = 0; round < 120; ++round) {
        const uint32_t dim = 2 + round % 4;
        // Pieces of random zones, so that neighbours share borders.
        fed_t original = random.federation(dim, 3, true);
        original.subtract(random.federation(dim, 2, false));
        original.unionWith(random.federation(dim, 3, true));
        for (const auto& reduction : reductions) {
            SCOPED_TRACE(reduction.first + " round " + std::to_string(round));
            fed_t f = fedOf(dim, zonesOf(original));
            const fed_t sharer = f;
            reduction.second(f);
            EXPECT_EQ(f.getNode(), sharer.getNode()) << "changed in place";
            EXPECT_LE(f.size(), original.size());
            EXPECT_EQ(f.exactRelation(original), dbm::Equal);
            for (const zone_t& z : f) {
                EXPECT_TRUE(dbm_isClosed(z.getMatrix(), dim));
            }
            for (uint32_t s = 0; s < 100; ++s) {
                const std::vector<int32_t> v = random.point(dim, 2, 9);
                ASSERT_EQ(inFederation(f, v.data(), 2), inFederation(original, v.data(), 2));
            }
        }
    }
}
