// Timed predecessors avoiding a bad set: tables of one-clock cases, the
// special arguments, and a check on random federations against the meaning
// of the operation, decided point by point along each delay line.

#include "dbm/Federation.h"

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

// --- The meaning, point by point ---------------------------------------------------------

/** Points are on a grid of quarters: clock values of points are halves, delays quarters. */
constexpr int32_t scale = 4;
/** Delays examined: enough to pass every constant the random zones use. */
constexpr int32_t lastDelay = 24 * scale;

/** v delayed by t (both in quarters). */
std::vector<int32_t> delayed(const std::vector<int32_t>& v, int32_t t)
{
    std::vector<int32_t> w = v;
    for (size_t i = 1; i < w.size(); ++i) {
        w[i] += t;
    }
    return w;
}

/**
 * Whether v lies in R and, delaying, reaches a good zone without passing
 * through a bad one (the good and bad zones lie in R). Every interval of
 * delays that a zone gives has ends on the grid of halves, so delays in
 * quarters decide it exactly.
 */
bool reachesAvoiding(const fed_t& good, const fed_t& bad, const Zone* restriction, const std::vector<int32_t>& v)
{
    const uint32_t dim = good.getDimension();
    if (restriction != nullptr && !holds(restriction->data(), dim, v.data(), scale)) {
        return false;
    }
    for (int32_t t = 0; t <= lastDelay; ++t) {
        const std::vector<int32_t> w = delayed(v, t);
        if (inFederation(bad, w.data(), scale)) {
            return false;
        }
        if (inFederation(good, w.data(), scale)) {
            return true;
        }
    }
    return false;
}

struct OneClockCase
{
    const char* name;
    Zones good;
    Zones bad;
    const Zone* restriction;
    Zones expected;
};

const Zone upToNine = interval(0, 9);
const Zone fromTwo = interval(2, 20);

} // namespace

// --- One bad zone ---------------------------------------------------------------------------

TEST(FederationPredecessors, OneClockCasesInEveryForm)
{
    const std::vector<OneClockCase> cases = {
        {"bad below good", {interval(5, 10)}, {interval(2, 3)}, nullptr, {oneClock(boundLT(-3), boundLE(10))}},
        {"bad inside good",
         {interval(5, 10)},
         {interval(7, 8)},
         nullptr,
         {oneClock(boundLE(0), boundLT(7)), oneClock(boundLT(-8), boundLE(10))}},
        {"bad across the lower end", {interval(5, 10)}, {interval(4, 6)}, nullptr, {oneClock(boundLT(-6), boundLE(10))}},
        {"bad beyond every past", {interval(5, 10), interval(1, 2)}, {interval(12, 15)}, nullptr, {interval(0, 10)}},
        {"bad covers good", {interval(5, 10)}, {interval(0, 20)}, nullptr, {}},
        {"restriction cuts the top", {interval(5, 10)}, {interval(2, 3)}, &upToNine, {oneClock(boundLT(-3), boundLE(9))}},
        {"restriction cuts the bottom",
         {interval(5, 10)},
         {interval(7, 8)},
         &fromTwo,
         {oneClock(boundLE(-2), boundLT(7)), oneClock(boundLT(-8), boundLE(10))}},
        {"two good zones",
         {interval(5, 6), interval(9, 10)},
         {interval(7, 8)},
         nullptr,
         {oneClock(boundLE(0), boundLE(6)), oneClock(boundLT(-8), boundLE(10))}},
    };
    for (const OneClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bound_t* r = c.restriction != nullptr ? c.restriction->data() : nullptr;
        const Zone& b = c.bad.front();

        fed_t raw = fedOf(2, c.good);
        raw.predecessorsAvoidingRaw(b.data(), 2, r);
        expectSet(raw, 2, c.expected);

        fed_t zone = fedOf(2, c.good);
        zone.predecessorsAvoidingZone(handleOf(b), r);
        EXPECT_EQ(zonesOf(zone), zonesOf(raw));

        const fed_t stored = fedOf(2, c.good);
        fed_t shared = stored;
        shared.predecessorsAvoiding(fedOf(2, c.bad), r);
        expectSet(shared, 2, c.expected);
        EXPECT_EQ(zonesOf(stored), c.good) << "the other handle keeps the good set";
        EXPECT_EQ(shared.getDimension(), 2u);
    }
}

TEST(FederationPredecessors, BadBelowGoodGivesTheOpenLowerEnd)
{
    fed_t f = fedOf(2, {interval(5, 10)});
    f.predecessorsAvoidingRaw(interval(2, 3).data(), 2);
    EXPECT_EQ(zonesOf(f), Zones{oneClock(boundLT(-3), boundLE(10))});
}

TEST(FederationPredecessors, ReachingGoodBeforeBadInTwoClocks)
{
    // Good: x in [4, 6] with y <= 1, whose past is x - y in [3, 6], x <= 6,
    // y <= 1. The bad box x, y in [2, 3] lies on the lines x - y in
    // [-1, 1], which never reach good: the past stays.
    const Zone good(3, between(1, 4, 6) + Constraints{le(2, 0, 1)});
    fed_t f = fedOf(3, {good});
    f.predecessorsAvoidingZone(handleOf(box(2, 3, 2, 3)));
    expectSet(f, 3, {Zone(3, {le(1, 0, 6), le(2, 0, 1), le(2, 1, -3), le(1, 2, 6)})});

    // x in [2, 3] with y < 1 holds the start (3, 0) of the line x - y = 3,
    // the only one of good's lines it meets: that point alone is lost.
    const Zone low(3, between(1, 2, 3) + Constraints{lt(2, 0, 1)});
    fed_t g = fedOf(3, {good});
    g.predecessorsAvoidingZone(handleOf(low));
    const std::vector<int32_t> start = {0, 3 * scale, 0};
    const std::vector<int32_t> next = {0, 3 * scale + 2, 2};
    EXPECT_FALSE(inFederation(g, start.data(), scale));
    EXPECT_TRUE(inFederation(g, next.data(), scale));
    const fed_t goodSet = fedOf(3, {good});
    const fed_t badSet = fedOf(3, {low});
    RandomFederations random(5);
    for (uint32_t s = 0; s < 400; ++s) {
        std::vector<int32_t> v = random.point(3, 2, 7);
        for (int32_t& x : v) {
            x *= 2;
        }
        ASSERT_EQ(inFederation(g, v.data(), scale), reachesAvoiding(goodSet, badSet, nullptr, v))
            << v[1] << "/4 " << v[2] << "/4";
    }
}

// --- Special arguments --------------------------------------------------------------------

TEST(FederationPredecessors, GoodAndBadSharingANodeGiveTheEmptyFederation)
{
    fed_t f = fedOf(3, {box(1, 2, 1, 2), box(4, 5, 0, 1)});
    f.predecessorsAvoiding(f);
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(f.getDimension(), 3u);

    const fed_t stored = fedOf(3, {box(1, 2, 1, 2)});
    fed_t g = stored;
    g.predecessorsAvoiding(stored);
    EXPECT_TRUE(g.isEmpty());
    EXPECT_EQ(zonesOf(stored), Zones{box(1, 2, 1, 2)});
}

TEST(FederationPredecessors, EmptyBadGivesThePastThenTheRestriction)
{
    const Zone r = box(1, 9, 0, 9);
    fed_t f = fedOf(3, {box(4, 5, 4, 5)});
    f.predecessorsAvoiding(fed_t(3), r.data());
    fed_t expected = fedOf(3, {box(4, 5, 4, 5)});
    expected.down();
    expected.intersectRaw(r.data());
    EXPECT_EQ(zonesOf(f), zonesOf(expected));

    fed_t g = fedOf(3, {box(4, 5, 4, 5)});
    g.predecessorsAvoidingZone(zone_t::empty(3));
    fed_t past = fedOf(3, {box(4, 5, 4, 5)});
    past.down();
    EXPECT_EQ(zonesOf(g), zonesOf(past));
}

TEST(FederationPredecessors, EmptyGoodStaysUnchanged)
{
    const Zone b = box(0, 1, 0, 1);
    const fed_t stored(3);
    fed_t f = stored;
    f.predecessorsAvoidingRaw(b.data(), 3);
    f.predecessorsAvoidingZone(handleOf(b));
    f.predecessorsAvoiding(fedOf(3, {b, box(3, 4, 3, 4)}));
    EXPECT_EQ(f.getNode(), stored.getNode());
}

TEST(FederationPredecessors, DimensionOneAvoidingTheOnePointIsEmpty)
{
    fed_t f = fedOf(1, {Zone(1)});
    f.predecessorsAvoidingRaw(Zone(1).data(), 1);
    EXPECT_TRUE(f.isEmpty());

    fed_t g = fedOf(1, {Zone(1)});
    g.predecessorsAvoiding(fedOf(1, {Zone(1), Zone(1)}));
    EXPECT_TRUE(g.isEmpty());
}

TEST(FederationPredecessors, TheBadZoneMayBeOneOfTheGoodList)
{
    // The bad handle and the restriction point into the good list, whose
    // node the result replaces.
    fed_t f = fedOf(2, {interval(2, 3), interval(5, 10)});
    f.predecessorsAvoidingZone(*f.begin());
    expectSet(f, 2, {oneClock(boundLT(-3), boundLE(10))});

    fed_t g = fedOf(2, {interval(2, 3), interval(5, 10)});
    g.predecessorsAvoidingRaw(g.begin()->getMatrix(), 2, g.begin()->getMatrix());
    EXPECT_TRUE(g.isEmpty());
}

// --- Several bad zones ----------------------------------------------------------------------

TEST(FederationPredecessors, SeveralBadZonesAreAllAvoided)
{
    // Avoiding [2, 3] leaves (3, 10], avoiding [7, 8] leaves [0, 7) and
    // (8, 10]: together (3, 7) and (8, 10]. [12, 15] meets no past.
    const Zones expected = {oneClock(boundLT(-3), boundLT(7)), oneClock(boundLT(-8), boundLE(10))};
    for (const Zones& bad : {Zones{interval(2, 3), interval(7, 8)}, Zones{interval(7, 8), interval(2, 3)},
                             Zones{interval(12, 15), interval(7, 8), interval(2, 3)}}) {
        fed_t f = fedOf(2, {interval(5, 10)});
        f.predecessorsAvoiding(fedOf(2, bad));
        expectSet(f, 2, expected);
    }
}

// --- Random federations against the meaning --------------------------------------------------

TEST(FederationPredecessors, RandomFederationsReachGoodWithoutPassingBad)
{
    RandomFederations random(31337);
    uint32_t nonEmpty = 0;
    uint32_t cut = 0;
    for (uint32_t round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const uint32_t dim = 2 + round % 3;
        // Half of the rounds restrict to a zone that holds good and bad.
        Zone r(dim);
        const bool restricted = round % 2 == 1;
        if (restricted) {
            r = random.zone(dim, false);
        }
        fed_t good = random.federation(dim, 3, round % 4 != 0);
        fed_t bad = random.federation(dim, 3, round % 3 != 0);
        good.intersectRaw(r.data());
        bad.intersectRaw(r.data());
        if (good.isEmpty()) {
            continue;
        }
        const Zone* restriction = restricted ? &r : nullptr;
        const bound_t* rm = restricted ? r.data() : nullptr;

        fed_t pred = good;
        pred.predecessorsAvoiding(bad, rm);
        fed_t past = good;
        past.down();
        nonEmpty += pred.isEmpty() ? 0 : 1;
        cut += past.isSubsetOf(pred) ? 0 : 1;

        // The first bad zone alone, as a matrix and as a zone.
        fed_t firstBad(dim);
        fed_t single = good;
        if (!bad.isEmpty()) {
            firstBad = fed_t(*bad.begin());
            single.predecessorsAvoidingRaw(bad.begin()->getMatrix(), dim, rm);
            fed_t viaZone = good;
            viaZone.predecessorsAvoidingZone(*bad.begin(), rm);
            EXPECT_EQ(zonesOf(single), zonesOf(viaZone));
        }
        for (const zone_t& z : pred) {
            EXPECT_TRUE(dbm_isClosed(z.getMatrix(), dim));
        }
        for (uint32_t s = 0; s < 250; ++s) {
            std::vector<int32_t> v = random.point(dim, 2, 9);
            for (int32_t& x : v) {
                x *= 2;
            }
            ASSERT_EQ(inFederation(pred, v.data(), scale), reachesAvoiding(good, bad, restriction, v))
                << v[1] << "/4 " << v[dim - 1] << "/4";
            if (!firstBad.isEmpty()) {
                ASSERT_EQ(inFederation(single, v.data(), scale), reachesAvoiding(good, firstBad, restriction, v));
            }
        }
    }
    // The rounds must exercise both outcomes.
    EXPECT_GT(nonEmpty, 100u);
    EXPECT_GT(cut, 50u);
}

// --- Inclusion in the predecessors -----------------------------------------------------------

TEST(FederationPredecessors, InclusionInThePredecessorsOfOneClockSets)
{
    const fed_t good = fedOf(2, {interval(5, 10)});
    struct Case
    {
        const char* name;
        Zones self;
        Zones bad;
        bool included;
    };
    const std::vector<Case> cases = {
        {"empty self", {}, {interval(2, 3)}, true},
        {"no bad: inside the past", {interval(0, 10)}, {}, true},
        {"no bad: beyond the past", {interval(0, 11)}, {}, false},
        {"above one bad zone", {oneClock(boundLT(-3), boundLE(10))}, {interval(2, 3)}, true},
        {"reaching into the bad zone", {interval(3, 10)}, {interval(2, 3)}, false},
        {"between two bad zones", {oneClock(boundLT(-3), boundLT(7))}, {interval(2, 3), interval(7, 8)}, true},
        {"above both", {oneClock(boundLT(-8), boundLE(10))}, {interval(2, 3), interval(7, 8)}, true},
        {"across the upper bad zone", {oneClock(boundLT(-3), boundLE(9))}, {interval(2, 3), interval(7, 8)}, false},
        {"between the bad zones listed upper first", {interval(4, 6)}, {interval(7, 8), interval(2, 3)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fed_t self = c.self.empty() ? fed_t(2) : fedOf(2, c.self);
        EXPECT_EQ(self.isIncludedInPredecessors(good, c.bad.empty() ? fed_t(2) : fedOf(2, c.bad)), c.included);
    }

    EXPECT_FALSE(fedOf(2, {interval(0, 1)}).isIncludedInPredecessors(fed_t(2), fed_t(2)));
    EXPECT_FALSE(fedOf(2, {interval(0, 1)}).isIncludedInPredecessors(good, good));
}

TEST(FederationPredecessors, InclusionTestsZoneWiseFirst)
{
    // The pasts of x = 2, y <= 2 and y = 2, x <= 2 together cover the
    // square [0, 2]^2, but neither covers it alone: the zone-wise test says
    // no before any exact test runs.
    const fed_t good = fedOf(3, {Zone(3, {le(1, 0, 2), le(0, 1, -2), le(2, 0, 2)}),
                                 Zone(3, {le(2, 0, 2), le(0, 2, -2), le(1, 0, 2)})});
    fed_t past = good;
    past.down();
    const fed_t square = fedOf(3, {box(0, 2, 0, 2)});
    ASSERT_TRUE(square.isSubsetOf(past));
    EXPECT_FALSE(square.isIncludedInPredecessors(good, fed_t(3)));
    // The triangle y <= x <= 2 lies in the first past alone.
    EXPECT_TRUE(fedOf(3, {Zone(3, {le(1, 0, 2), le(2, 1, 0)})}).isIncludedInPredecessors(good, fed_t(3)));
}

TEST(FederationPredecessors, RandomInclusionAnswersTrueOnlyForSubsets)
{
    RandomFederations random(4242);
    uint32_t yes = 0;
    for (uint32_t round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const uint32_t dim = 2 + round % 3;
        const fed_t good = random.federation(dim, 2, true);
        const fed_t bad = round % 5 == 0 ? fed_t(dim) : random.federation(dim, 3, true);
        fed_t pred = good;
        pred.predecessorsAvoiding(bad);
        // Candidates: zones of the predecessors, some cut smaller, and random zones.
        std::vector<fed_t> candidates;
        for (const zone_t& z : pred) {
            candidates.push_back(fed_t(z));
            fed_t smaller(z);
            smaller.intersectRaw(random.zone(dim, true).data());
            if (!smaller.isEmpty()) {
                candidates.push_back(smaller);
            }
        }
        candidates.push_back(fedOf(dim, {random.zone(dim, true)}));
        for (const fed_t& self : candidates) {
            const bool included = self.isIncludedInPredecessors(good, bad);
            if (included) {
                ++yes;
                EXPECT_TRUE(self.isSubsetOf(pred)) << testing::PrintToString(zonesOf(self));
            }
        }
    }
    EXPECT_GT(yes, 200u);
}
