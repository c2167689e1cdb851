// Federation subtraction: the split of one zone, the driver's list rules,
// the forms with new results, subtract-then-past, and the set laws on
// random federations.

#include "dbm/Federation.h"
#include "dbm/PackedZone.h"

#include "RandomFederations.h"
#include "TestFederation.h"
#include "TestZone.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testzone;
using namespace testfed;
using dbm::relcode_t;

namespace {

using Zones = std::vector<Zone>;

/** Handle words of the zones in list order. */
std::vector<uintptr_t> wordsOf(const fed_t& f)
{
    std::vector<uintptr_t> words;
    for (const zone_t& z : f) {
        words.push_back(z.getWord());
    }
    return words;
}

} // namespace

// --- One split -----------------------------------------------------------------------------

TEST(FederationSubtraction, IntervalMinusInnerIntervalGivesThePiecesInCutOrder)
{
    // Cutting x <= 5 scores -10 against -6 for x >= 3, so 5 < x <= 10 is
    // made first and the rest of A, 0 <= x < 3, is pushed last: it leads.
    const Zone a = interval(0, 10);
    const Zone b = interval(3, 5);
    const Zones expected = {oneClock(boundLE(0), boundLT(3)), oneClock(boundLT(-5), boundLE(10))};

    EXPECT_EQ(zonesOf(fed_t::rawMinusRaw(a.data(), b.data(), 2)), expected);
    EXPECT_EQ(zonesOf(fed_t::zoneMinusZone(handleOf(a), handleOf(b))), expected);
    EXPECT_EQ(zonesOf(fed_t::zoneMinusRaw(handleOf(a), b.data())), expected);

    fed_t f = fedOf(2, {a});
    f.subtractZone(handleOf(b));
    EXPECT_EQ(zonesOf(f), expected);

    const fed_t stored = fedOf(2, {a});
    fed_t shared = stored;
    shared.subtractRaw(b.data());
    EXPECT_EQ(zonesOf(shared), expected);
    EXPECT_EQ(zonesOf(stored), Zones{a}) << "the other handle keeps the node";
}

TEST(FederationSubtraction, PiecesFollowTheMinimalGraphOfTheSubtrahend)
{
    // B = {x = y, 1 <= x <= 2}: its minimal graph is the cycle x - y <= 0,
    // y - x <= 0 with x >= 1 and x <= 2 (or y's); the pieces of the box
    // [0, 3]^2 are disjoint, closed and cover the box but for B.
    const Zone a = box(0, 3, 0, 3);
    const Zone b(3, between(1, 1, 2) + Constraints{le(1, 2, 0), le(2, 1, 0)});
    const fed_t d = fed_t::rawMinusRaw(a.data(), b.data(), 3);
    ASSERT_GE(d.size(), 2u);
    const Zones pieces = zonesOf(d);
    for (size_t p = 0; p < pieces.size(); ++p) {
        EXPECT_TRUE(dbm_isClosed(pieces[p].data(), 3));
        EXPECT_FALSE(dbm_intersects(pieces[p].data(), b.data(), 3));
        for (size_t q = p + 1; q < pieces.size(); ++q) {
            EXPECT_FALSE(dbm_intersects(pieces[p].data(), pieces[q].data(), 3)) << p << " " << q;
        }
    }
    forEachGridPoint(3, 2, 4, [&](const int32_t* v) {
        EXPECT_EQ(inFederation(d, v, 2), holds(a.data(), 3, v, 2) && !holds(b.data(), 3, v, 2))
            << v[1] << "/2 " << v[2] << "/2";
        return true;
    });
}

// --- Whole federations ------------------------------------------------------------------------

TEST(FederationSubtraction, SelfUnconstrainedAndEmptySubtrahends)
{
    const fed_t f = fedOf(3, {box(0, 2, 0, 2), box(1, 5, 3, 4)});

    fed_t self = f;
    self.subtract(self);
    EXPECT_TRUE(self.isEmpty());
    EXPECT_EQ(self.getDimension(), 3u);

    fed_t g = f;
    g.subtract(fedOf(3, zonesOf(f)));
    EXPECT_TRUE(g.isEmpty()) << "a copy of itself in another node";

    for (uint32_t dim = 2; dim <= 4; ++dim) {
        fed_t h = fedOf(dim, {Zone(dim, between(1, 1, 2)), Zone(dim, {le(0, dim - 1, -1)})});
        h.subtractZone(zone_t::unconstrained(dim));
        EXPECT_TRUE(h.isEmpty()) << dim;
    }

    fed_t unchanged = f;
    unchanged.subtractZone(zone_t::empty(3));
    unchanged.subtract(fed_t(3));
    EXPECT_EQ(unchanged.getNode(), f.getNode());

    fed_t empty(3);
    empty.subtractZone(handleOf(box(0, 1, 0, 1)));
    EXPECT_TRUE(empty.isEmpty());
}

TEST(FederationSubtraction, DimensionOneMinusAnyNonEmptyZoneIsEmpty)
{
    fed_t f = fedOf(1, {Zone(1)});
    f.subtractZone(dbm::unitZone());
    EXPECT_TRUE(f.isEmpty());

    fed_t g = fedOf(1, {Zone(1), Zone(1)});
    const fed_t other = fedOf(1, {Zone(1), Zone(1)});
    g.subtract(other);
    EXPECT_TRUE(g.isEmpty());
    EXPECT_TRUE(fed_t::rawMinusRaw(Zone(1).data(), Zone(1).data(), 1).isEmpty());
}

TEST(FederationSubtraction, DisjointZonesKeepTheirBlocksAndASharedNodeStaysShared)
{
    const fed_t stored = fedOf(3, {box(0, 2, 0, 2), box(5, 6, 0, 9)});
    const zone_t apart = handleOf(box(3, 4, 0, 9));

    fed_t shared = stored;
    shared.subtractZone(apart);
    shared.subtract(fedOf(3, {box(3, 4, 0, 9), box(7, 9, 0, 9)}));
    EXPECT_EQ(shared.getNode(), stored.getNode());

    // A private list: zones that do not meet B move to the front of the
    // result one by one, so their order turns, and keep their blocks.
    fed_t own = stored;
    own.setMutable();
    const std::vector<uintptr_t> before = wordsOf(own);
    own.subtractZone(apart);
    EXPECT_EQ(wordsOf(own), reversed(before));

    const zone_t a = handleOf(box(0, 2, 0, 2));
    const fed_t kept = fed_t::zoneMinusZone(a, apart);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->getWord(), a.getWord());
    EXPECT_EQ(blockCount(a), 2u);
}

TEST(FederationSubtraction, SharedNodeMinusAMeetingZoneMatchesThePrivateCopy)
{
    // The private copy of a shared node lists the zones in reverse; the
    // result is the same as subtracting from that copy directly.
    const Zones zones = {box(0, 1, 0, 1), box(0, 9, 4, 5), box(6, 7, 0, 1)};
    const fed_t stored = fedOf(3, zones);
    const Zone b = box(3, 4, 0, 9);
    fed_t shared = stored;
    shared.subtractRaw(b.data());
    fed_t copy = fedOf(3, reversed(zones));
    copy.subtractRaw(b.data());
    EXPECT_NE(shared.getNode(), stored.getNode());
    EXPECT_EQ(zonesOf(shared), zonesOf(copy));
    EXPECT_EQ(zonesOf(stored), zones);
}

TEST(FederationSubtraction, SubtractingZonesThatMeetNothingKeepsTheOrderOfTheLiteralSequence)
{
    // Each subtrahend that meets no zone turns the order of a private list;
    // a shared node skips them but ends in the same order.
    const Zones zones = {box(0, 1, 0, 1), box(0, 9, 4, 5), box(6, 7, 0, 1)};
    for (const Zones& others : {Zones{box(8, 9, 8, 9), box(3, 4, 0, 9)},
                                Zones{box(8, 9, 8, 9), box(2, 2, 2, 2), box(3, 4, 0, 9)}}) {
        const fed_t stored = fedOf(3, zones);
        fed_t shared = stored;
        shared.subtract(fedOf(3, others));
        fed_t own = fedOf(3, reversed(zones));
        own.subtract(fedOf(3, others));
        EXPECT_EQ(zonesOf(shared), zonesOf(own));
    }
}

TEST(FederationSubtraction, CleanupRemovesZonesIncludedInTheNewPiecesAndPiecesIncludedInZones)
{
    // [0, 2] does not meet B and goes into the result first; the piece
    // 0 <= x < 3 of [0, 10] includes it, so it goes.
    fed_t f = fedOf(2, {interval(0, 2), interval(0, 10)});
    f.subtractZone(handleOf(interval(3, 5)));
    EXPECT_EQ(zonesOf(f), (Zones{oneClock(boundLE(0), boundLT(3)), oneClock(boundLT(-5), boundLE(10))}));

    // 0 <= x < 4 does not meet B = [4, 5] but includes the piece 1 <= x < 4.
    fed_t g = fedOf(2, {oneClock(boundLE(0), boundLT(4)), interval(1, 10)});
    g.subtractZone(handleOf(interval(4, 5)));
    EXPECT_EQ(zonesOf(g), (Zones{oneClock(boundLE(0), boundLT(4)), oneClock(boundLT(-5), boundLE(10))}));
}

TEST(FederationSubtraction, ZoneMinusRawFormsForEmptyAndCoveringArguments)
{
    const zone_t a = handleOf(box(1, 2, 1, 2));
    EXPECT_TRUE(fed_t::zoneMinusRaw(zone_t::empty(3), box(0, 1, 0, 1).data()).isEmpty());
    EXPECT_EQ(fed_t::zoneMinusRaw(zone_t::empty(3), box(0, 1, 0, 1).data()).getDimension(), 3u);
    EXPECT_TRUE(fed_t::zoneMinusRaw(a, Zone(3).data()).isEmpty());
    EXPECT_TRUE(fed_t::zoneMinusRaw(a, box(0, 3, 0, 3).data()).isEmpty());
    const fed_t whole = fed_t::zoneMinusZone(a, zone_t::empty(3));
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole.begin()->getWord(), a.getWord());
    EXPECT_TRUE(fed_t::zoneMinusZone(zone_t::empty(3), zone_t::empty(3)).isEmpty());
    EXPECT_EQ(zonesOf(fed_t::rawMinusRaw(box(1, 2, 1, 2).data(), box(5, 6, 5, 6).data(), 3)),
              Zones{box(1, 2, 1, 2)});
}

// --- Subtract, then the past ----------------------------------------------------------------

TEST(FederationSubtraction, SubtractDownSkipsASubtrahendThatSomeZoneReachesAbove)
{
    fed_t f = fedOf(2, {interval(5, 10)});
    f.subtractDownZone(handleOf(interval(0, 7)));
    EXPECT_EQ(zonesOf(f), Zones{interval(0, 10)});

    fed_t g = fedOf(2, {interval(5, 7)});
    g.subtractDownZone(handleOf(interval(0, 10)));
    EXPECT_TRUE(g.isEmpty());

    // The rule looks at the whole federation: [5, 10] reaches above 7, so
    // [1, 2] is not taken away either.
    fed_t h = fedOf(2, {interval(5, 10), interval(1, 2)});
    h.subtractDownRaw(interval(0, 7).data());
    EXPECT_EQ(zonesOf(h), (Zones{interval(0, 10), interval(0, 2)}));

    // Without such a zone the difference gets the past: [0, 3] - [2, 5]
    // is [0, 2), whose past is itself.
    fed_t k = fedOf(2, {interval(0, 3)});
    k.subtractDownRaw(interval(2, 5).data());
    EXPECT_EQ(zonesOf(k), Zones{oneClock(boundLE(0), boundLT(2))});
}

TEST(FederationSubtraction, SubtractDownOfAFederationStopsWhenNothingIsLeft)
{
    fed_t f = fedOf(2, {interval(5, 7)});
    f.subtractDown(fedOf(2, {interval(0, 10), interval(20, 30)}));
    EXPECT_TRUE(f.isEmpty());

    // [2, 3] is skipped ([6, 8] reaches above it); [7, 9] is subtracted.
    fed_t g = fedOf(2, {interval(6, 8)});
    g.subtractDown(fedOf(2, {interval(2, 3), interval(7, 9)}));
    EXPECT_EQ(zonesOf(g), Zones{oneClock(boundLE(0), boundLT(7))});

    fed_t self = fedOf(2, {interval(1, 2)});
    self.subtractDown(self);
    EXPECT_TRUE(self.isEmpty());

    fed_t empty(2);
    empty.subtractDown(fedOf(2, {interval(0, 1)}));
    EXPECT_TRUE(empty.isEmpty());
}

// --- Set laws on random federations ---------------------------------------------------------------

TEST(FederationSubtraction, RandomFederationsObeyTheSetLaws)
{
    RandomFederations random(20240611);
    for (uint32_t round = 0; round < 400; ++round) {
        const uint32_t dim = 2 + round % 4;
        SCOPED_TRACE(round);
        const fed_t a = random.federation(dim, 4, true);
        const fed_t b = random.federation(dim, 3, round % 3 != 0);

        fed_t difference = a;
        difference.subtract(b);
        fed_t common = a;
        common.intersectWith(b);

        // Each piece is closed, non-empty, inside a zone of A and apart from every zone of B.
        for (const zone_t& p : difference) {
            EXPECT_TRUE(dbm_isClosed(p.getMatrix(), dim));
            EXPECT_FALSE(dbm_hasNegativeDiagonal(p.getMatrix(), dim));
            EXPECT_TRUE(a.hasZoneContaining(p));
            EXPECT_FALSE(b.intersectsZone(p));
        }
        // The pieces of one zone are pairwise disjoint.
        for (const zone_t& z : a) {
            fed_t pieces(z);
            pieces.subtract(b);
            for (auto p = pieces.begin(); p != pieces.end(); ++p) {
                auto q = p;
                for (++q; q != pieces.end(); ++q) {
                    EXPECT_FALSE(p->intersects(*q));
                }
            }
        }

        // Exactly: (A - B) + (A & B) = A and (A - B) & B is empty.
        fed_t joined = difference;
        joined.unionWith(common);
        EXPECT_EQ(joined.exactRelation(a), dbm::Equal);
        fed_t overlap = difference;
        overlap.intersectWith(b);
        EXPECT_TRUE(overlap.isEmpty());
        EXPECT_TRUE(difference.isSubsetOf(a));

        // By points: integer and half-integer valuations.
        for (uint32_t s = 0; s < 300; ++s) {
            const std::vector<int32_t> v = random.point(dim, 2, 9);
            const bool inA = inFederation(a, v.data(), 2);
            const bool inB = inFederation(b, v.data(), 2);
            ASSERT_EQ(inFederation(difference, v.data(), 2), inA && !inB);
            ASSERT_EQ(inFederation(common, v.data(), 2), inA && inB);
        }
    }
}

TEST(FederationSubtraction, TheFormsOfOneSubtrahendAgree)
{
    RandomFederations random(77);
    for (uint32_t round = 0; round < 200; ++round) {
        const uint32_t dim = 2 + round % 4;
        const Zone a = random.zone(dim, true);
        const Zone b = random.zone(dim, round % 2 == 0);
        const Zones expected = zonesOf(fed_t::rawMinusRaw(a.data(), b.data(), dim));
        EXPECT_EQ(zonesOf(fed_t::zoneMinusZone(handleOf(a), handleOf(b))), expected);
        fed_t f = fedOf(dim, {a});
        f.subtractRaw(b.data());
        EXPECT_EQ(zonesOf(f), expected);
        fed_t g = fedOf(dim, {a});
        g.subtract(fedOf(dim, {b}));
        EXPECT_EQ(zonesOf(g), expected);
    }
}

TEST(FederationSubtraction, ShortCutsGiveThePiecesOfTheFullSplit)
{
    // The driver and the new-federation forms decide the cut list only for
    // the entries where B is tighter than A, without the minimal graph when
    // B fixes no difference of clocks; the split along the whole cut list
    // must give the same pieces in the same order.
    RandomFederations random(2718);
    uint32_t single = 0;
    for (uint32_t round = 0; round < 400; ++round) {
        const uint32_t dim = 2 + round % 4;
        const Zone a = random.zone(dim, true);
        Zone b = a;
        if (round % 2 == 0) {
            // One bound tightened: B differs from A in few entries.
            const uint32_t k = 1 + random.below(dim - 1);
            if (!dbm_constrain(b.data(), dim, k, 0, dbm::boundLT(dbm::boundConstant(a(k, 0)) - 1)) &&
                !dbm_constrain(b.data(), dim, 0, k, dbm::boundLT(dbm::boundConstant(a(0, k)) - 1))) {
                continue;
            }
        } else {
            b = random.zone(dim, round % 3 == 0);
        }
        if (round % 3 == 0) {
            // A clock fixed to its lower bound: B has a class of clocks
            // whose differences are fixed, which the minimal graph keeps as
            // a cycle.
            const uint32_t k = 1 + random.below(dim - 1);
            dbm_constrain(b.data(), dim, k, 0, dbm::boundLE(-dbm::boundConstant(b(0, k))));
        }
        if (dbm_hasNegativeDiagonal(b.data(), dim) || !dbm_intersects(a.data(), b.data(), dim)) {
            continue;
        }
        std::vector<uint32_t> bits(dbm_bitMatrixWords(dim));
        const uint32_t count = dbm_unmarkZeroLowerBounds(b.data(), dim, bits.data(),
                                                         dbm_markMinimalGraph(b.data(), dim, bits.data()));
        Zones full;
        if (count != 0) {
            fdbm_t* n = fdbm_t::create(fdbm_t::listEnd);
            n->zone = handleOf(a);
            fdbm_t::Pieces pieces;
            fdbm_t::subtractGraph(n, b.data(), dim, bits.data(), static_cast<uint32_t>(bits.size()), count, pieces);
            full = zonesOf(fed_t::adopt(dbm::fednode_t::create(dim, pieces.count, pieces.chain)));
        }
        single += full.size() == 1 ? 1 : 0;
        EXPECT_EQ(zonesOf(fed_t::zoneMinusZone(handleOf(a), handleOf(b))), full) << round;
        fed_t f = fedOf(dim, {a});
        f.subtractRaw(b.data());
        EXPECT_EQ(zonesOf(f), full) << round;
    }
    EXPECT_GT(single, 50u);
}
