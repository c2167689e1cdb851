// The federation data model (nodes, list nodes, pools, copy-on-write) and
// the operations that apply one zone operation to every zone. The per-zone
// operations are cross-checked against the raw operation on each zone, on a
// private node (changed in place, order kept), on a shared node (the other
// holder keeps its zones; a changed result holds them in reverse order) and
// again on the result (where most operations change nothing and a shared
// node must then stay shared).

#include "dbm/Federation.h"
#include "dbm/RawZone.h"
#include "dbm/RawZoneExtrapolation.h"

#include "PackedTestZones.h"
#include "TestFederation.h"
#include "TestZone.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace testzone;
using namespace testfed;
using dbm::fdbmPool;
using dbm::fednodePool;
using dbm::NodePool;

namespace {

/** A pool of the test's own that gives its chunks back. */
template <class Node>
struct LocalPool : NodePool<Node>
{
    // Passes the chunk size on to NodePool, so the test picks how many nodes a chunk holds, and
    // with it how many takes fill the first chunk.
    explicit LocalPool(uint32_t size) : NodePool<Node>(size) {}
    // Calling release from the destructor returns the chunks when the test's local pool goes out
    // of scope, after every node taken from it has been used.
    ~LocalPool() { this->release(); }
};

} // namespace

// --- Pools and lists -------------------------------------------------------------

TEST(FederationPools, GlobalPoolsHaveTheirChunkSizes)
{
    // These sizes match the local pools in the next test, so there a second chunk appears on the
    // 201st node take and on the 601st list-node take.
    EXPECT_EQ(fednodePool.getChunkSize(), 200u);
    EXPECT_EQ(fdbmPool.getChunkSize(), 600u);
}

TEST(FederationPools, GrowByChunksAndReuseTheLastReturnedNode)
{
    LocalPool<fednode_t> nodes(200);
    std::vector<fednode_t*> taken;
    for (int k = 0; k < 200; ++k) {
        taken.push_back(nodes.take());
    }
    EXPECT_EQ(nodes.chunkCount(), 1u);
    taken.push_back(nodes.take());
    EXPECT_EQ(nodes.chunkCount(), 2u);
    // Given nodes are reused last-in, first-out: giving 7 and then 3 makes the next takes return 3
    // and then 7, and this reuse adds no chunk.
    nodes.give(taken[7]);
    nodes.give(taken[3]);
    EXPECT_EQ(nodes.take(), taken[3]);
    EXPECT_EQ(nodes.take(), taken[7]);
    EXPECT_EQ(nodes.chunkCount(), 2u);

    LocalPool<fdbm_t> lists(600);
    // 601 takes need two chunks of 600, and every node, new or reused, must start with an empty
    // zone handle.
    for (int k = 0; k < 601; ++k) {
        fdbm_t* n = lists.take();
        EXPECT_TRUE(n->zone.isEmpty()) << "a free list node holds an empty handle";
    }
    EXPECT_EQ(lists.chunkCount(), 2u);
}

TEST(FederationLists, CopyListReversesInFrontOfTheTail)
{
    const std::vector<Zone> abc{interval(0, 1), interval(2, 3), interval(4, 5)};
    fed_t source = fedOf(2, abc);
    fed_t tailFed = fedOf(2, {interval(7, 9)});
    const fdbm_t* tail = tailFed.getHead();

    // Copying the empty list (listEnd) makes no node and returns the tail itself.
    EXPECT_EQ(fdbm_t::copyList(fdbm_t::listEnd, const_cast<fdbm_t*>(tail)), tail);

    const uint32_t before = blockCount(*source.begin());
    // copyList pushes each copy in front of what it has built so far, so source A B C before tail
    // T gives C B A T; the copies share the zone blocks, which raises each block count by one.
    fdbm_t* copy = fdbm_t::copyList(source.getHead(), const_cast<fdbm_t*>(tail));
    std::vector<fdbm_t*> nodes;
    for (fdbm_t* e = copy; e != fdbm_t::listEnd; e = e->next) {
        nodes.push_back(e);
    }
    ASSERT_EQ(nodes.size(), 4u);
    const fdbm_t* s = source.getHead();
    EXPECT_EQ(nodes[0]->zone.getBlock(), s->next->next->zone.getBlock());
    EXPECT_EQ(nodes[1]->zone.getBlock(), s->next->zone.getBlock());
    EXPECT_EQ(nodes[2]->zone.getBlock(), s->zone.getBlock());
    EXPECT_EQ(nodes[3], tail);
    EXPECT_EQ(blockCount(*source.begin()), before + 1);

    // Release the three copies only: the tail belongs to tailFed.
    nodes[2]->next = fdbm_t::listEnd;
    // Without cutting nodes[2]->next first, releaseList would walk on into tailFed's node; once
    // the copies are released, the block count of the first zone is back to its earlier value.
    fdbm_t::releaseList(copy);
    EXPECT_EQ(blockCount(*source.begin()), before);
}

TEST(FederationLists, ConcatLinksBehindTheLastNode)
{
    // Work on detached chains owned by the test.
    fdbm_t* nodesA[2];
    fdbm_t* nodesB[1];
    fed_t a2 = fedOf(2, {interval(0, 1), interval(2, 3)});
    fed_t b2 = fedOf(2, {interval(4, 5)});
    // Each detach returns the number of list nodes it wrote into the array, and the chains then
    // belong to the test.
    ASSERT_EQ(a2.detachListNodes(nodesA), 2u);
    ASSERT_EQ(b2.detachListNodes(nodesB), 1u);
    // When either side is listEnd, concat returns the other list; otherwise it links B behind A's
    // last node and returns A's head.
    EXPECT_EQ(fdbm_t::concat(fdbm_t::listEnd, nodesB[0]), nodesB[0]);
    EXPECT_EQ(fdbm_t::concat(nodesB[0], fdbm_t::listEnd), nodesB[0]);
    fdbm_t* joined = fdbm_t::concat(nodesA[0], nodesB[0]);
    EXPECT_EQ(joined, nodesA[0]);
    EXPECT_EQ(nodesA[1]->next, nodesB[0]);
    // One releaseList frees both chains, because they are now linked into one.
    fdbm_t::releaseList(joined);
}

// --- Copy-on-write --------------------------------------------------------------

TEST(FederationCopyOnWrite, PrivateNodeIsLeftAsItIs)
{
    const std::vector<Zone> zones{interval(0, 1), interval(2, 3), interval(5, 8)};
    fed_t f = fedOf(2, zones);
    const fednode_t* node = f.getNode();
    // With a reference count of 1, setMutable keeps the same node and the zone order.
    f.setMutable();
    EXPECT_EQ(f.getNode(), node);
    EXPECT_EQ(zonesOf(f), zones);
}

TEST(FederationCopyOnWrite, SharedNodeGivesAPrivateReversedCopy)
{
    const std::vector<Zone> zones{interval(0, 1), interval(2, 3), interval(5, 8)};
    fed_t f = fedOf(2, zones);
    std::vector<uint32_t> counts;
    for (const zone_t& z : f) {
        counts.push_back(blockCount(z));
    }
    fed_t copy = f;
    const fednode_t* node = f.getNode();
    // The copy raised the node's reference count to 2, so the next setMutable has to make a new
    // node.
    EXPECT_EQ(node->refCount, 2u);

    // The new node is built by copying the list, so the private node lists the zones in reverse;
    // the zone blocks are shared and not copied, which raises each block count by one, while the
    // old node drops back to a count of 1.
    f.setMutable();
    EXPECT_NE(f.getNode(), node);
    EXPECT_EQ(copy.getNode(), node);
    EXPECT_EQ(node->refCount, 1u);
    EXPECT_EQ(f.getNode()->refCount, 1u);
    EXPECT_EQ(f.getNode()->count, 3u);
    EXPECT_EQ(f.getDimension(), 2u);
    EXPECT_EQ(zonesOf(f), reversed(zones));
    EXPECT_EQ(zonesOf(copy), zones);
    size_t k = 0;
    for (const zone_t& z : copy) {
        EXPECT_EQ(blockCount(z), counts[k++] + 1) << "every zone keeps sharing its block";
        EXPECT_TRUE(f.holdsHandle(z));
    }
}

TEST(FederationCopyOnWrite, ChangingOneOfTwoEqualFederationsLeavesTheOther)
{
    const std::vector<Zone> zones{interval(0, 4), interval(6, 9)};
    fed_t f = fedOf(2, zones);
    fed_t g = f;
    // g gets a reversed private copy, in which [6, 9] narrows to [6, 7] and [0, 4] stays;
    // constrain returns true because some zone is left, while f keeps the old node.
    EXPECT_TRUE(g.constrain(1, 0, boundLE(7)));
    EXPECT_EQ(zonesOf(f), zones);
    EXPECT_EQ(zonesOf(g), reversed(std::vector<Zone>{interval(0, 4), interval(6, 7)}));
}

TEST(FederationCopyOnWrite, DestroyingTheLastHandleReturnsNodesAndBlockReferences)
{
    zone_t z = handleOf(interval(1, 2));
    fednode_t* node;
    fdbm_t* listNode;
    {
        fed_t f(z);
        // Putting a handle into a federation adds one block reference, 1 -> 2; leaving the scope
        // destroys the last handle and takes it back to 1.
        EXPECT_EQ(blockCount(z), 2u);
        node = const_cast<fednode_t*>(f.getNode());
        listNode = const_cast<fdbm_t*>(f.getHead());
    }
    EXPECT_EQ(blockCount(z), 1u);
    // The pools hand back the nodes returned last.
    fdbm_t* again = fdbm_t::create(fdbm_t::listEnd);
    EXPECT_EQ(again, listNode);
    fdbm_t::release(again);
    fednode_t* n = fednode_t::create(2, 0, fdbm_t::listEnd);
    EXPECT_EQ(n, node);
    // Adopting n into a temporary federation gives the node back when that temporary is destroyed,
    // so the test keeps no node taken.
    fed_t::adopt(n);
}

// --- Constraining ----------------------------------------------------------------

TEST(FederationConstrain, RemovesExactlyTheEmptiedZonesAndKeepsTheOrder)
{
    fed_t f = fedOf(2, {interval(0, 2), interval(5, 6), interval(1, 3), interval(7, 9), interval(0, 9)});
    // x <= 4 empties [5, 6] and [7, 9] and narrows [0, 9] to [0, 4]; the node is private, so the
    // survivors keep their order.
    EXPECT_TRUE(f.constrain(1, 0, boundLE(4)));
    EXPECT_EQ(zonesOf(f), (std::vector<Zone>{interval(0, 2), interval(1, 3), interval(0, 4)}));

    // 0 - x < -4 means x > 4, which no zone left allows, so every zone goes and constrain returns
    // false; the dimension stays and the head becomes listEnd.
    EXPECT_FALSE(f.constrain(0, 1, boundLT(-4)));
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(f.getDimension(), 2u);
    EXPECT_EQ(f.getHead(), fdbm_t::listEnd);
    EXPECT_FALSE(f.constrain(0, 1, boundLE(0))) << "an empty federation stays empty";

    fed_t g = fedOf(3, {box(0, 1, 0, 1), box(3, 4, 0, 1)});
    const constraint_t list[] = {le(1, 0, 2), le(2, 0, 0)};
    // x <= 2 and y <= 0 turn box(0, 1, 0, 1) into box(0, 1, 0, 0), while the box with 3 <= x <= 4
    // has no point left.
    EXPECT_TRUE(g.constrainList(list, 2));
    EXPECT_EQ(zonesOf(g), (std::vector<Zone>{box(0, 1, 0, 0)}));
    // x >= 2 (0 - x <= -2) cannot hold when 0 <= x <= 1, so the last zone goes and the call
    // returns false.
    const constraint_t emptying[] = {le(2, 0, 0), le(0, 1, -2)};
    EXPECT_FALSE(g.constrainList(emptying, 2));
    EXPECT_TRUE(g.isEmpty());
    EXPECT_EQ(g.getDimension(), 3u);
}

TEST(FederationConstrain, SharedNodeStaysSharedWhenNothingChanges)
{
    const std::vector<Zone> zones{interval(0, 2), interval(5, 6)};
    fed_t f = fedOf(2, zones);
    fed_t copy = f;
    // Every zone already has x <= 6 and x >= 0, so both constraints change nothing and the node
    // stays shared with a count of 2.
    EXPECT_TRUE(f.constrain(1, 0, boundLE(6)));
    EXPECT_TRUE(f.constrain(0, 1, boundLE(0)));
    EXPECT_EQ(f.getNode(), copy.getNode());
    EXPECT_EQ(copy.getNode()->refCount, 2u);
    EXPECT_EQ(zonesOf(f), zones) << "nothing changed, so nothing was reversed";

    // An emptied zone is a change: the survivors in reverse order.
    fed_t g = copy;
    // [5, 6] narrows to [5, 5] and [0, 2] stays; the change forces a private copy, which lists the
    // survivors in reverse.
    EXPECT_TRUE(g.constrain(1, 0, boundLE(5)));
    EXPECT_NE(g.getNode(), copy.getNode());
    EXPECT_EQ(zonesOf(g), (std::vector<Zone>{interval(5, 5), interval(0, 2)}));
    EXPECT_EQ(zonesOf(copy), zones);
}

TEST(FederationOperations, NoOpCasesDoNotMakeTheNodePrivate)
{
    fed_t f = fedOf(3, {box(0, 1, 0, 1), box(2, 3, 4, 5)});
    fed_t copy = f;
    // Each of these calls is an identity: a clock assigned to itself, a shift by 0, the update x
    // := x + 0, and the hull of a single zone.
    f.assignClock(1, 1);
    f.shiftClock(2, 0);
    f.updateClock(1, 1, 0);
    fed_t single = fedOf(3, {box(0, 1, 0, 1)});
    fed_t singleCopy = single;
    single.convexHull();
    EXPECT_EQ(f.getNode(), copy.getNode());
    EXPECT_EQ(single.getNode(), singleCopy.getNode());
    f.up();
    fed_t up = f;
    // After the first up the zones are already unbounded above, so the second up finds nothing to
    // change and keeps sharing with up.
    f.up();
    EXPECT_EQ(f.getNode(), up.getNode()) << "a second delay changes nothing";
}

TEST(FederationOperations, ConvexHullIsOneZone)
{
    fed_t f = fedOf(2, {interval(0, 1), interval(2, 3)});
    // The hull of [0, 1] and [2, 3] is the single zone [0, 3]; the three-zone case is checked
    // against dbm_convexUnion applied one zone at a time.
    f.convexHull();
    EXPECT_EQ(zonesOf(f), std::vector<Zone>{interval(0, 3)});

    fed_t g = fedOf(3, {box(0, 1, 0, 1), box(2, 3, 4, 5), box(1, 2, 0, 9)});
    fed_t copy = g;
    g.convexHull();
    Zone hull = box(0, 1, 0, 1);
    dbm_convexUnion(hull.data(), box(2, 3, 4, 5).data(), 3);
    dbm_convexUnion(hull.data(), box(1, 2, 0, 9).data(), 3);
    EXPECT_EQ(zonesOf(g), std::vector<Zone>{hull});
    EXPECT_EQ(copy.size(), 3u);
}

TEST(FederationOperations, WidenUpperBoundsAndUpdateClock)
{
    fed_t f = fedOf(2, {interval(0, 3), Zone(2, {lt(1, 0, 3)}), interval(2, -1)});
    // Each finite upper bound c becomes strict c + 1: x <= 3 and x < 3 both become x < 4, and the
    // zone with no upper bound is left as it is.
    f.widenUpperBounds();
    EXPECT_EQ(zonesOf(f), (std::vector<Zone>{Zone(2, {lt(1, 0, 4)}), Zone(2, {lt(1, 0, 4)}), interval(2, -1)}));

    fed_t g = fedOf(2, {interval(1, 2), interval(5, 7)});
    // x := x + 3 moves [1, 2] to [4, 5] and [5, 7] to [8, 10].
    g.updateClock(1, 1, 3);
    EXPECT_EQ(zonesOf(g), (std::vector<Zone>{interval(4, 5), interval(8, 10)}));
}

TEST(FederationOperations, MaxWithOthersZeroAndBeyondBounds)
{
    // x - y <= 1: with y = 0, x <= 1; the second zone keeps x <= 6.
    fed_t f = fedOf(3, {Zone(3, {le(1, 2, 1), le(0, 2, -0)}), box(2, 6, 0, 4), box(0, 9, 2, 3)});
    // Only points where every other clock is 0 count: box(0, 9, 2, 3) has y >= 2 and is removed,
    // the first zone gives x <= 1 and box(2, 6, 0, 4) gives 6.
    EXPECT_EQ(f.maxWithOthersZero(1), 6);
    EXPECT_EQ(f.size(), 2u) << "the zone whose y cannot be 0 is gone";

    fed_t unbounded = fedOf(2, {interval(1, -1)});
    // This value is what the call returns when x has no upper bound; when no zone allows the other
    // clocks to be 0, it returns 0 and the federation ends up empty.
    EXPECT_EQ(unbounded.maxWithOthersZero(1), 0x3fffffff);
    fed_t none = fedOf(3, {box(0, 1, 2, 3)});
    EXPECT_EQ(none.maxWithOthersZero(1), 0);
    EXPECT_TRUE(none.isEmpty());

    // Clock 1 strictly above 2 and raised to the federation's tightest lower bound 4; clock 2 free.
    fed_t g = fedOf(3, {box(4, 5, 0, 1), box(1, 2, 1, 3)});
    const int32_t bounds[] = {0, 2, dbm::minusInfinityConstant};
    // Row 0 holds the lower bounds: x >= 4 and y >= 1, the larger of the two zones' lower bounds,
    // with no upper bounds; for the empty federation it holds x > 2 from the bound and y >= 0.
    zone_t beyond = g.beyondBoundsZone(bounds);
    EXPECT_EQ(beyond(0, 1), boundLE(-4));
    EXPECT_EQ(beyond(0, 2), boundLE(-1));
    EXPECT_EQ(beyond(1, 0), infinity);
    EXPECT_EQ(beyond(1, 2), infinity);
    fed_t empty(3);
    zone_t plain = empty.beyondBoundsZone(bounds);
    EXPECT_EQ(plain(0, 1), boundLT(-2));
    EXPECT_EQ(plain(0, 2), boundLE(0));
}

// --- Every per-zone operation against the raw operation ---------------------------------

namespace {

// Pairs one federation operation with the same operation on a single raw zone; name is used only
// to label failures through SCOPED_TRACE.
struct PerZone
{
    const char* name;
    /** The federation operation. */
    std::function<void(fed_t&, uint32_t dim)> fed;
    /** The same on one raw zone; false when the zone becomes empty. */
    std::function<bool(Zone&)> raw;
    /** The zone operation finds exactly when nothing changes (and then keeps a shared block). */
    bool exactTest = false;
};

// Index 0 is always 0, and clock i gets ((i * 7) % 11) * scale / 4 - 1: for dim 3 and scale 4 this
// gives {0, 6, 2}, and scale 3 gives {0, 4, 1}, so the LU forms get different lower and upper
// maxima.
std::vector<int32_t> maxima(uint32_t dim, int32_t scale)
{
    std::vector<int32_t> m(dim);
    for (uint32_t i = 0; i < dim; ++i) {
        m[i] = i == 0 ? 0 : static_cast<int32_t>((i * 7) % 11) * scale / 4 - 1;
    }
    return m;
}

const std::vector<PerZone>& perZoneOperations()
{
    static const uint32_t stopped[] = {0x5};
    // Entries marked true also check that a copied shared node means the zones really changed.
    static const std::vector<PerZone> ops = {
        {"up", [](fed_t& f, uint32_t) { f.up(); }, [](Zone& z) { return dbm_up(z.data(), z.dim), true; }, true},
        {"upStopped", [](fed_t& f, uint32_t) { f.upStopped(stopped); },
         [](Zone& z) { return dbm_upStopped(z.data(), z.dim, stopped), true; }},
        {"down", [](fed_t& f, uint32_t) { f.down(); },
         [](Zone& z) { return dbm_down(z.data(), z.dim, 1), true; }, true},
        {"downStopped", [](fed_t& f, uint32_t) { f.downStopped(stopped); },
         [](Zone& z) { return dbm_downStopped(z.data(), z.dim, stopped), true; }},
        {"unconstrainClock", [](fed_t& f, uint32_t) { f.unconstrainClock(1); },
         [](Zone& z) { return dbm_unconstrainClock(z.data(), z.dim, 1), true; }, true},
        {"unboundAbove", [](fed_t& f, uint32_t) { f.unboundAbove(1); },
         [](Zone& z) { return dbm_unboundAbove(z.data(), z.dim, 1), true; }, true},
        {"unboundBelow", [](fed_t& f, uint32_t) { f.unboundBelow(1); },
         [](Zone& z) { return dbm_unboundBelow(z.data(), z.dim, 1), true; }, true},
        {"unboundAllAbove", [](fed_t& f, uint32_t) { f.unboundAllAbove(); },
         [](Zone& z) { return dbm_unboundAllAbove(z.data(), z.dim), true; }, true},
        {"unboundAllBelow", [](fed_t& f, uint32_t) { f.unboundAllBelow(); },
         [](Zone& z) { return dbm_unboundAllBelow(z.data(), z.dim), true; }, true},
        {"assignValue", [](fed_t& f, uint32_t) { f.assignValue(1, 3); },
         [](Zone& z) { return dbm_assignValue(z.data(), z.dim, 1, 3), true; }, true},
        {"assignClock", [](fed_t& f, uint32_t dim) { f.assignClock(1, dim - 1); },
         [](Zone& z) { return dbm_assignClock(z.data(), z.dim, 1, z.dim - 1), true; }},
        {"shiftClock", [](fed_t& f, uint32_t) { f.shiftClock(1, -2); },
         [](Zone& z) { return dbm_shiftClock(z.data(), z.dim, 1, -2), true; }},
        {"updateClock", [](fed_t& f, uint32_t dim) { f.updateClock(1, dim - 1, 2); },
         [](Zone& z) { return z.dim - 1 == 1 ? dbm_shiftClock(z.data(), z.dim, 1, 2)
                                             : dbm_updateClock(z.data(), z.dim, 1, z.dim - 1, 2),
                       true; }},
        {"exchangeClocks", [](fed_t& f, uint32_t dim) { f.exchangeClocks(1, dim - 1); },
         [](Zone& z) { return dbm_exchangeClocks(z.data(), z.dim, 1, z.dim - 1), true; }},
        {"makeNonStrict", [](fed_t& f, uint32_t) { f.makeNonStrict(); },
         [](Zone& z) { return dbm_relaxAll(z.data(), z.dim), true; }, true},
        {"makeRowNonStrict", [](fed_t& f, uint32_t) { f.makeRowNonStrict(1); },
         [](Zone& z) { return dbm_relaxUpperBounds(z.data(), z.dim, 1), true; }},
        {"makeColumnNonStrict", [](fed_t& f, uint32_t) { f.makeColumnNonStrict(1); },
         [](Zone& z) { return dbm_relaxLowerBounds(z.data(), z.dim, 1), true; }},
        {"makeUpperStrict", [](fed_t& f, uint32_t) { f.makeUpperStrict(); },
         [](Zone& z) { return dbm_makeUpperBoundsStrict(z.data(), z.dim); }},
        {"makeLowerStrict", [](fed_t& f, uint32_t) { f.makeLowerStrict(); },
         [](Zone& z) { return dbm_makeLowerBoundsStrict(z.data(), z.dim); }},
        {"constrain", [](fed_t& f, uint32_t) { f.constrain(1, 0, boundLE(4)); },
         [](Zone& z) { return dbm_constrain(z.data(), z.dim, 1, 0, boundLE(4)); }, true},
        {"restrictClockToValue", [](fed_t& f, uint32_t) { f.restrictClockToValue(1, 2); },
         [](Zone& z) { return dbm_restrictClockToValue(z.data(), z.dim, 1, 2); }, true},
        {"constrainList", [](fed_t& f, uint32_t) {
             // Both forms apply the same pair, x <= 6 and x > 1, so a zone with no x in (1, 6]
             // drops out.
             const constraint_t c[] = {le(1, 0, 6), lt(0, 1, -1)};
             f.constrainList(c, 2);
         },
         [](Zone& z) {
             const constraint_t c[] = {le(1, 0, 6), lt(0, 1, -1)};
             return dbm_constrainList(z.data(), z.dim, c, 2);
         }},
        {"constrainIndexed", [](fed_t& f, uint32_t dim) {
             // The table maps constraint index 1 to clock dim - 1, so le(1, 0, 5) bounds the last
             // clock by 5; when dim is 2 this is clock 1.
             const uint32_t table[] = {0, dim - 1};
             // The vector is a temporary that lives until the end of this full expression, which
             // covers the whole call.
             f.constrainIndexed(table, dbm::ConstraintArray{std::vector<constraint_t>{le(1, 0, 5)}.data(), 1});
         },
         [](Zone& z) {
             const uint32_t table[] = {0, z.dim - 1};
             const constraint_t c[] = {le(1, 0, 5)};
             return dbm_constrainIndexed(z.data(), z.dim, table, c, 1);
         }},
        {"extrapolateMPlus", [](fed_t& f, uint32_t dim) { f.extrapolateMPlus(maxima(dim, 4).data()); },
         [](Zone& z) { return dbm_extrapolateMPlus(z.data(), z.dim, maxima(z.dim, 4).data()), true; }},
        {"extrapolateM", [](fed_t& f, uint32_t dim) { f.extrapolateM(maxima(dim, 4).data()); },
         [](Zone& z) { return dbm_extrapolateM(z.data(), z.dim, maxima(z.dim, 4).data()), true; }},
        {"extrapolateLUPlus",
         [](fed_t& f, uint32_t dim) { f.extrapolateLUPlus(maxima(dim, 3).data(), maxima(dim, 5).data()); },
         [](Zone& z) {
             // The lower maxima come from scale 3 and the upper maxima from scale 5, the same on
             // both sides.
             return dbm_extrapolateLUPlus(z.data(), z.dim, maxima(z.dim, 3).data(), maxima(z.dim, 5).data()), true;
         }},
        {"extrapolateLU", [](fed_t& f, uint32_t dim) { f.extrapolateLU(maxima(dim, 3).data(), maxima(dim, 5).data()); },
         [](Zone& z) {
             return dbm_extrapolateLU(z.data(), z.dim, maxima(z.dim, 3).data(), maxima(z.dim, 5).data()), true;
         }},
    };
    // The table is static, so it is built once and shared by every round.
    return ops;
}

// Each zone is taken by value, so the raw operation changes a copy; zones that become empty are
// dropped and the rest keep their order, which is what a private node must give.
std::vector<Zone> rawResult(const PerZone& op, const std::vector<Zone>& zones)
{
    std::vector<Zone> out;
    for (Zone z : zones) {
        if (op.raw(z)) {
            out.push_back(z);
        }
    }
    return out;
}

} // namespace

TEST(FederationOperations, EveryPerZoneOperationMatchesTheRawOperation)
{
    packedtest::ZoneMaker maker(0x4fed);
    for (int round = 0; round < 60; ++round) {
        // Dimensions 2 to 6 with 1 to 5 zones; the fixed seed makes every run draw the same zones.
        const uint32_t dim = 2 + maker.below(5);
        std::vector<Zone> zones;
        const uint32_t n = 1 + maker.below(5);
        for (uint32_t k = 0; k < n; ++k) {
            zones.push_back(maker.zone(dim));
        }
        for (const PerZone& op : perZoneOperations()) {
            SCOPED_TRACE(std::string(op.name) + " dim " + std::to_string(dim) + " round " + std::to_string(round));
            const std::vector<Zone> expected = rawResult(op, zones);

            fed_t priv = fedOf(dim, zones);
            op.fed(priv, dim);
            EXPECT_EQ(zonesOf(priv), expected) << "a private node keeps its order";
            EXPECT_FALSE(priv.hasEmptyHandle());
            EXPECT_EQ(priv.getDimension(), dim);

            fed_t shared = fedOf(dim, zones);
            fed_t holder = shared;
            op.fed(shared, dim);
            // Whatever the operation does, the other holder must still list the original zones.
            EXPECT_EQ(zonesOf(holder), zones);
            // Keeping the node is allowed only when the raw result equals the input; a copied node
            // holds the result in reverse.
            if (shared.getNode() == holder.getNode()) {
                EXPECT_EQ(expected, zones) << "only an unchanged federation keeps sharing";
            } else {
                EXPECT_EQ(zonesOf(shared), reversed(expected));
                if (op.exactTest) {
                    EXPECT_NE(expected, zones) << "nothing changed, yet the shared node was copied";
                }
            }

            // Again on the private result, now shared.
            fed_t again = priv;
            op.fed(again, dim);
            const std::vector<Zone> twice = rawResult(op, expected);
            EXPECT_EQ(zonesOf(priv), expected);
            if (again.getNode() == priv.getNode()) {
                EXPECT_EQ(twice, expected) << "a shared node is kept only when nothing changes";
            } else {
                EXPECT_EQ(zonesOf(again), reversed(twice));
                if (op.exactTest) {
                    EXPECT_NE(twice, expected) << "nothing changed, yet the shared node was copied";
                }
            }
        }
    }
}
