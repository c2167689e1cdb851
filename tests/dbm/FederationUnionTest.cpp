// Union by the inclusion rule, assignment, moving zones between federations
// and the list-node operations.

#include "dbm/Federation.h"

#include "PackedTestZones.h"
#include "TestFederation.h"
#include "TestZone.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testzone;
using namespace testfed;

namespace {

using Zones = std::vector<Zone>;

Zone box3()
{
    return Zone(3, between(1, 0, 1) + between(2, 2, 3));
}

/** Whether the zone lies in some zone of the list (raw inclusion). */
bool inSomeZone(const Zone& z, const Zones& zones)
{
    for (const Zone& e : zones) {
        if (dbm_isSubsetOrEqual(z.data(), e.data(), z.dim)) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(FederationUnion, EqualZoneKeepsOneCopyAtTheFront)
{
    fed_t f = fedOf(2, {interval(0, 1), interval(3, 4), interval(6, 7)});
    zone_t added = handleOf(interval(3, 4));
    // (3,4) is already in the list, so the existing copy is dropped and the added handle goes to
    // the front. The other two zones keep their order behind it.
    f.unionWithZone(added);
    EXPECT_EQ(zonesOf(f), (Zones{interval(3, 4), interval(0, 1), interval(6, 7)}));
    // Comparing blocks rather than contents shows the added handle itself was stored, not a new
    // copy of its matrix.
    EXPECT_EQ(f.getHead()->zone.getBlock(), added.getBlock()) << "the added zone shares its block";
}

TEST(FederationUnion, ZoneStrictlyInsideChangesNothing)
{
    const Zones zones{interval(0, 5), interval(7, 9)};
    fed_t f = fedOf(2, zones);
    // The node pointer is taken before the union so the test can show that adding a zone already
    // covered by (0,5) leaves the list untouched.
    const fednode_t* node = f.getNode();
    f.unionWithZone(handleOf(interval(1, 2)));
    EXPECT_EQ(f.getNode(), node);
    EXPECT_EQ(zonesOf(f), zones);

    // copy shares f's node. (8,9) lies in (7,9), so the union changes nothing and must not make
    // f's node private; the reference count stays at two.
    fed_t copy = f;
    f.unionWithZone(handleOf(interval(8, 9)));
    EXPECT_EQ(f.getNode(), copy.getNode()) << "a shared node stays shared";
    EXPECT_EQ(copy.getNode()->refCount, 2u);
}

TEST(FederationUnion, ZonesInsideTheAddedOneAreRemoved)
{
    fed_t f = fedOf(2, {interval(1, 2), interval(10, 12), interval(3, 4)});
    // (1,2) and (3,4) both lie in (0,5) and are removed. (10,12) is unrelated and stays. The added
    // zone goes to the front.
    f.unionWithZone(handleOf(interval(0, 5)));
    EXPECT_EQ(zonesOf(f), (Zones{interval(0, 5), interval(10, 12)}));

    // Also when the added zone itself is dropped, inside a larger one (a list
    // that is not reduced).
    fed_t g = fedOf(2, {interval(2, 3), interval(0, 9)});
    // (1,4) removes (2,3), but (1,4) itself lies in (0,9), so it is not added. Only (0,9) is left.
    g.unionWithZone(handleOf(interval(1, 4)));
    EXPECT_EQ(zonesOf(g), Zones{interval(0, 9)});

    fed_t h = fedOf(2, {interval(1, 2), interval(4, 5)});
    fed_t copy = h;
    // h shares its node with copy. Removing both zones inside (0,9) must leave copy's two zones
    // alone.
    h.unionWithZone(handleOf(interval(0, 9)));
    EXPECT_EQ(zonesOf(h), Zones{interval(0, 9)});
    EXPECT_EQ(copy.size(), 2u);
}

TEST(FederationUnion, SharedNodeIsCopiedInReverseWhenAZoneJoins)
{
    fed_t f = fedOf(2, {interval(0, 1), interval(3, 4), interval(6, 7)});
    fed_t copy = f;
    // The union copies the shared node, and the copy lists the zones in reverse (6,7), (3,4),
    // (0,1). (9,9) is then pushed in front of them.
    f.unionWithZone(handleOf(interval(9, 9)));
    EXPECT_EQ(zonesOf(f), (Zones{interval(9, 9), interval(6, 7), interval(3, 4), interval(0, 1)}));
    fed_t g = copy;
    // (3,4) lies in (3,5), so it is dropped from g's reversed private copy. (3,5) then goes first.
    g.unionWithZone(handleOf(interval(3, 5)));
    EXPECT_EQ(zonesOf(g), (Zones{interval(3, 5), interval(6, 7), interval(0, 1)}));
    EXPECT_EQ(copy.size(), 3u);
}

TEST(FederationUnion, UnionOfFederations)
{
    fed_t f = fedOf(2, {interval(0, 1), interval(4, 6)});
    const fednode_t* node = f.getNode();
    // A union with itself keeps the same node, with no copy and no change.
    f.unionWith(f);
    EXPECT_EQ(f.getNode(), node);

    fed_t empty(2);
    // An empty federation takes the other's node by sharing it. A union with an empty federation
    // leaves the receiver's node as it was.
    empty.unionWith(f);
    EXPECT_EQ(empty.getNode(), node) << "union into an empty federation shares the other's node";
    f.unionWith(fed_t(2));
    EXPECT_EQ(f.getNode(), node);

    // The added zones come first, in the reverse of the other's order, and
    // each is compared with those added before it.
    fed_t g = fedOf(2, {interval(8, 9), interval(5, 5), interval(0, 2), interval(8, 8)});
    fed_t h = fedOf(2, {interval(0, 1), interval(4, 6)});
    // Tracing g in its own order: (8,9) is kept. (5,5) lies in h's (4,6) and is dropped. (0,2)
    // removes h's (0,1) and goes in front of (8,9). (8,8) lies in the already added (8,9) and is
    // dropped. This gives (0,2), (8,9), then h's remaining (4,6).
    h.unionWith(g);
    EXPECT_EQ(zonesOf(h), (Zones{interval(0, 2), interval(8, 9), interval(4, 6)}));
}

TEST(FederationUnion, RawMatricesJoinAsFreshBlocks)
{
    fed_t f(2);
    const Zone a = interval(0, 3);
    // A raw matrix added to an empty federation becomes its only zone.
    f.unionWithRaw(a.data());
    EXPECT_EQ(zonesOf(f), Zones{a});
    const Zone b = interval(5, 6);
    f.unionWithRaw(b.data());
    // (1,2) lies in a and is not added, so only b joined at the front.
    f.unionWithRaw(interval(1, 2).data());
    EXPECT_EQ(zonesOf(f), (Zones{b, a}));
    // The stored zone's block has a single reference, so raw matrices are copied into blocks of
    // their own.
    EXPECT_EQ(blockCount(*f.begin()), 1u);

    // Only b=(5,6) lies in (4,7). The call reports true because something was removed.
    EXPECT_TRUE(f.removeIncludedInRaw(interval(4, 7).data(), 2));
    EXPECT_EQ(zonesOf(f), Zones{a});
    fed_t copy = f;
    // No zone lies in (1,2), since a=(0,3) is wider. The call returns false and leaves the shared
    // node unshared-free: f and copy still point to the same node.
    EXPECT_FALSE(f.removeIncludedInRaw(interval(1, 2).data(), 2));
    EXPECT_EQ(f.getNode(), copy.getNode());
    // a equals (0,3) and is removed, so inclusion here counts equal zones. copy, which shared the
    // node, keeps its one zone.
    EXPECT_TRUE(f.removeIncludedInRaw(interval(0, 3).data(), 2));
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(copy.size(), 1u);
}

TEST(FederationUnion, RandomUnionsKeepExactlyTheMaximalZones)
{
    // A fixed seed makes the 200 rounds the same on every run.
    packedtest::ZoneMaker maker(0x0f3d);
    for (int round = 0; round < 200; ++round) {
        // Dimensions run from 2 to 5. Each round adds between 1 and 8 zones.
        const uint32_t dim = 2 + maker.below(4);
        fed_t f(dim);
        Zones added;
        const uint32_t n = 1 + maker.below(8);
        for (uint32_t k = 0; k < n; ++k) {
            // Chains give zones that include each other.
            const Zones chain = maker.chain(dim);
            // Taking one link of a freshly made chain means zones across steps often include one
            // another, which exercises the removal paths.
            added.push_back(chain[maker.below(static_cast<uint32_t>(chain.size()))]);
            // before shares f's node. If either union path changed a shared node in place,
            // before's zones would no longer match old.
            const fed_t before = f;
            const Zones old = zonesOf(f);
            // Each step uses the handle path or the raw-matrix path with equal chance, so both are
            // checked against the same properties.
            if (maker.chance(50)) {
                f.unionWithZone(handleOf(added.back()));
            } else {
                f.unionWithRaw(added.back().data());
            }
            EXPECT_EQ(zonesOf(before), old) << "a sharer of the node keeps its zones";
        }
        const Zones result = zonesOf(f);
        // Every added zone is covered by a kept zone, every kept zone was
        // added, and no kept zone lies in another.
        for (const Zone& z : added) {
            EXPECT_TRUE(inSomeZone(z, result));
        }
        for (size_t i = 0; i < result.size(); ++i) {
            // Kept zones must be ones that were added. Together with the check below (no kept zone
            // lies in another, which also rules out duplicates), this means exactly the maximal
            // zones survive.
            EXPECT_TRUE(inSomeZone(result[i], added));
            for (size_t j = 0; j < result.size(); ++j) {
                if (i != j) {
                    EXPECT_FALSE(dbm_isSubsetOrEqual(result[i].data(), result[j].data(), dim));
                }
            }
        }
    }
}

// --- Assignment and emptying -----------------------------------------------------------

TEST(FederationAssign, AssignZoneOfItsOwnList)
{
    fed_t f = fedOf(2, {interval(0, 1), interval(3, 4), interval(6, 7)});
    // own is a reference to the handle held in f's second node. The result shows that this zone
    // survives although the assignment discards the rest of f's list.
    const zone_t& own = f.getHead()->next->zone;
    f.assignZone(own);
    EXPECT_EQ(zonesOf(f), Zones{interval(3, 4)});

    fed_t g = fedOf(3, {Zone(3), Zone(3, between(1, 0, 2))});
    fed_t copy = g;
    // Assigning a dimension-2 zone to a dimension-3 federation changes its dimension. copy, which
    // shared g's node, keeps its two zones.
    g.assignZone(handleOf(interval(1, 1)));
    EXPECT_EQ(g.getDimension(), 2u);
    EXPECT_EQ(zonesOf(g), Zones{interval(1, 1)});
    EXPECT_EQ(copy.size(), 2u);

    // An empty zone leaves the federation empty but still takes its dimension of 4.
    g.assignZone(zone_t::empty(4));
    EXPECT_TRUE(g.isEmpty());
    EXPECT_EQ(g.getDimension(), 4u);
}

TEST(FederationAssign, AssignRawAndSetEmpty)
{
    fed_t f = fedOf(2, {interval(0, 1), interval(3, 4)});
    fed_t copy = f;
    // f is shared with copy, so it gets a new private list and copy's zones are untouched.
    f.assignRaw(interval(5, 6).data());
    EXPECT_EQ(zonesOf(f), Zones{interval(5, 6)});
    EXPECT_EQ(zonesOf(copy), (Zones{interval(0, 1), interval(3, 4)}));
    f.assignRaw(interval(7, 8).data());
    EXPECT_EQ(zonesOf(f), Zones{interval(7, 8)});
    // The copy's node was left with no other sharer, and it can be reassigned the same way.
    copy.assignRaw(interval(1, 1).data());
    EXPECT_EQ(zonesOf(copy), Zones{interval(1, 1)});

    fed_t shared = copy;
    // setEmpty keeps the dimension and does not touch shared, which still holds the one zone.
    copy.setEmpty();
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(copy.getDimension(), 2u);
    EXPECT_EQ(shared.size(), 1u);
    shared.setEmptyWithDimension(5);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(shared.getDimension(), 5u);
}

// --- Moving zones -----------------------------------------------------------------------

TEST(FederationSteal, ShorterListFirstAndTheOtherLeftEmpty)
{
    const Zones mine{interval(0, 1), interval(2, 3)};
    const Zones others{interval(5, 5), interval(6, 6), interval(7, 7)};
    fed_t f = fedOf(2, mine);
    fed_t g = fedOf(2, others);
    // f had the shorter list and its zones come first. g is left empty, keeping dimension 2.
    f.steal(g);
    EXPECT_EQ(zonesOf(f), (Zones{interval(0, 1), interval(2, 3), interval(5, 5), interval(6, 6), interval(7, 7)}));
    EXPECT_TRUE(g.isEmpty());
    EXPECT_EQ(g.getDimension(), 2u);

    fed_t longer = fedOf(2, others);
    fed_t shorter = fedOf(2, mine);
    // The receiver has the longer list, yet the result order is the same: the shorter list is
    // placed first whichever side holds it.
    longer.steal(shorter);
    EXPECT_EQ(zonesOf(longer), (Zones{interval(0, 1), interval(2, 3), interval(5, 5), interval(6, 6), interval(7, 7)}));

    fed_t a = fedOf(2, others);
    fed_t b = fedOf(2, mine);
    // stealAppend keeps the receiver's zones first, whatever the lengths.
    a.stealAppend(b);
    EXPECT_EQ(zonesOf(a), (Zones{interval(5, 5), interval(6, 6), interval(7, 7), interval(0, 1), interval(2, 3)}));
    fed_t c = fedOf(2, mine);
    fed_t d = fedOf(2, others);
    fed_t dCopy = d;
    c.stealPrepend(d);
    // d was shared: made private, its zones reversed.
    EXPECT_EQ(zonesOf(c), (Zones{interval(7, 7), interval(6, 6), interval(5, 5), interval(0, 1), interval(2, 3)}));
    // dCopy shared d's node and keeps the original zones in their order.
    EXPECT_EQ(zonesOf(dCopy), others);
    EXPECT_TRUE(d.isEmpty());

    // Stealing from itself would link the list to itself: nothing happens.
    c.steal(c);
    c.mergeSteal(c);
    // Both the stored size and the listed zones stay at 5, so the count and the list agree.
    EXPECT_EQ(c.size(), 5u);
    EXPECT_EQ(zonesOf(c).size(), 5u);

    // An empty federation takes the other's zones and dimension.
    fed_t none(1);
    fed_t three = fedOf(3, {box3()});
    // The receiver's dimension of 1 is replaced by the dimension of 3 it takes over.
    none.steal(three);
    EXPECT_EQ(none.getDimension(), 3u);
    EXPECT_EQ(none.size(), 1u);
}

TEST(FederationSteal, MergeStealRemovesMutuallyIncludedZones)
{
    fed_t f = fedOf(2, {interval(0, 1), interval(4, 9), interval(20, 21)});
    fed_t g = fedOf(2, {interval(5, 6), interval(0, 3), interval(20, 21), interval(30, 31)});
    f.mergeSteal(g);
    // (0,1) lies in (0,3); (5,6) lies in (4,9); equal (20,21): the own one goes.
    EXPECT_EQ(zonesOf(f), (Zones{interval(4, 9), interval(0, 3), interval(20, 21), interval(30, 31)}));
    EXPECT_TRUE(g.isEmpty());
}

// --- List nodes ------------------------------------------------------------------------

TEST(FederationListNodes, DetachAttachAddAndRemove)
{
    const Zones zones{interval(0, 1), interval(2, 3), interval(4, 5)};
    fed_t f = fedOf(2, zones);
    fed_t copy = f;
    fdbm_t* nodes[3];
    // The count tells how many array slots were filled. f is left empty, while copy, which shared
    // the node, still lists all three zones.
    ASSERT_EQ(f.detachListNodes(nodes), 3u);
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(zonesOf(copy), zones);
    fed_t empty(2);
    // An empty federation fills no slot and returns 0.
    EXPECT_EQ(empty.detachListNodes(nodes), 0u);

    fdbm_t* order[] = {nodes[2], nodes[0], nodes[1]};
    fed_t g = fedOf(2, {interval(9, 9)});
    // g's own (9,9) is gone, and the list follows the array order given. Attaching replaces the
    // receiver's zones.
    g.attachListNodes(order, 3);
    // Detached from a shared node: the private copy was reversed.
    EXPECT_EQ(zonesOf(g), (Zones{interval(0, 1), interval(4, 5), interval(2, 3)}));

    // The new node starts with listEnd as its successor. addListNode then links it in at the
    // front.
    fdbm_t* extra = fdbm_t::create(fdbm_t::listEnd);
    extra->zone = handleOf(interval(7, 7));
    g.addListNode(extra);
    EXPECT_EQ(zonesOf(g).front(), interval(7, 7));

    // target is a copy of the third zone's handle, so it shares that zone's block.
    const zone_t target = g.getHead()->next->next->zone;
    fed_t sharer = g;
    EXPECT_FALSE(g.removeZone(handleOf(interval(4, 5))) ) << "an equal zone in another block is not the handle";
    // A failed removal must not make the shared node private.
    EXPECT_EQ(g.getNode(), sharer.getNode());
    // Removing by handle takes g from four zones to three. g is copied first, so sharer still
    // holds the handle.
    EXPECT_TRUE(g.removeZone(target));
    EXPECT_EQ(g.size(), 3u);
    EXPECT_FALSE(g.holdsHandle(target));
    EXPECT_TRUE(sharer.holdsHandle(target));
}

TEST(FederationListNodes, RemoveEmptyZones)
{
    fed_t f = fedOf(2, {interval(0, 1), interval(2, 3), interval(4, 5)});
    fdbm_t* nodes[3];
    f.detachListNodes(nodes);
    // Overwriting a detached node's zone with an empty handle is the only way this test gets an
    // empty zone into the list.
    nodes[1]->zone = zone_t::empty(2);
    f.attachListNodes(nodes, 3);
    EXPECT_TRUE(f.hasEmptyHandle());
    // Only the empty handle is dropped. The other two keep their order.
    f.removeEmptyZones();
    EXPECT_FALSE(f.hasEmptyHandle());
    EXPECT_EQ(zonesOf(f), (Zones{interval(0, 1), interval(4, 5)}));
}

// --- The zone handle against a federation ----------------------------------------------------

TEST(ZoneAgainstFederation, ConvexUnionAndIntersection)
{
    fed_t f = fedOf(2, {interval(2, 3), interval(6, 7)});
    zone_t z = zone_t::empty(2);
    // The convex hull of [2,3] and [6,7] is [2,7]. The lower bound 2 is stored negated as the
    // (0,1) entry, hence boundLE(-2).
    z.convexUnionFed(f);
    EXPECT_EQ(z(1, 0), boundLE(7));
    EXPECT_EQ(z(0, 1), boundLE(-2));
    EXPECT_EQ(blockCount(f.getHead()->zone), 1u) << "the shared first zone was copied, not changed";
    zone_t single = zone_t::empty(2);
    fed_t one = fedOf(2, {interval(1, 4)});
    single.convexUnionFed(one);
    EXPECT_EQ(single.getBlock(), one.getHead()->zone.getBlock()) << "an empty handle shares the first zone";
    // The hull of [1,4], [2,3] and [6,7] is [1,7].
    single.convexUnionFed(f);
    EXPECT_EQ(single(1, 0), boundLE(7));
    EXPECT_EQ(single(0, 1), boundLE(-1));

    // (3,4) meets (2,3) at the point 3, which counts as intersecting. (4,5) falls in the gap
    // between 3 and 6.
    EXPECT_TRUE(handleOf(interval(3, 4)).intersectsFed(f));
    EXPECT_FALSE(handleOf(interval(4, 5)).intersectsFed(f));
    // An empty zone, or a federation with no zones, never intersects.
    EXPECT_FALSE(zone_t::empty(2).intersectsFed(f));
    EXPECT_FALSE(handleOf(interval(3, 4)).intersectsFed(fed_t(2)));
}
