// Zone blocks, their free lists, the intern table and the unit zone. The
// tables are process-wide, so each test reads their state first and checks
// what it changes relative to that.

#include "dbm/Zone.h"
#include "dbm/ZoneBlock.h"

#include "TestZone.h"
#include "ZoneHandles.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testzone;
using dbm::internTable;
using dbm::blockFreeLists;
using dbm::zone_t;
using dbm::zoneblock_t;

namespace {


/** The zone x <= c of dimension 2 (distinct for every c). */
zone_t upTo(int32_t c)
{
    // Only the (1, 0) entry depends on c, so each value of c gives a different matrix, and fromRaw
    // puts it in a new block that is not yet interned.
    Zone z(2, {le(1, 0, c)});
    return zone_t::fromRaw(z.data(), 2);
}

} // namespace

TEST(ZoneBlock, InterningAnEqualBlockSharesTheInternedOneAndRecyclesItsOwn)
{
    // The two bounds 2 <= x <= 5 plus x - y <= 0 give a non-trivial three-clock matrix, which is
    // then built into two separate handles.
    const Zone raw(3, between(1, 2, 5) + Constraints{le(1, 2, 0)});
    zone_t first = zone_t::fromRaw(raw.data(), 3);
    first.intern();
    zoneblock_t* interned = first.getBlock();
    EXPECT_TRUE(interned->isInterned());
    // The count is read after the first block is interned, so the checks below show whether
    // interning its twin adds an entry.
    const uint32_t count = internTable.count;

    zone_t second = zone_t::fromRaw(raw.data(), 3);
    zoneblock_t* own = second.getBlock();
    ASSERT_NE(own, interned);
    second.intern();

    // Interning a twin moves the handle onto the interned block, so that block now has two
    // references: first and second.
    EXPECT_EQ(second.getBlock(), interned);
    EXPECT_EQ(interned->refCount, 2u);
    EXPECT_EQ(internTable.count, count);
    EXPECT_EQ(blockFreeLists.heads[3], own) << "the twin's own block goes back to its free list";

    // Interning again changes nothing.
    second.intern();
    EXPECT_EQ(second.getBlock(), interned);
    EXPECT_EQ(interned->refCount, 2u);
    EXPECT_EQ(internTable.count, count);
}

TEST(ZoneBlock, SharedTwinKeepsItsBlockForTheOtherHolders)
{
    const Zone raw(2, between(1, 0, 4));
    zone_t interned = zone_t::fromRaw(raw.data(), 2);
    interned.intern();

    // The holder's block also has a second reference held by sharer, so interning the holder may
    // only drop one reference to that block. The block goes from two references to one and is not
    // recycled.
    zone_t holder = zone_t::fromRaw(raw.data(), 2);
    zone_t sharer = holder;
    zoneblock_t* own = holder.getBlock();
    holder.intern();

    EXPECT_EQ(holder.getBlock(), interned.getBlock());
    EXPECT_EQ(sharer.getBlock(), own);
    EXPECT_EQ(own->refCount, 1u);
    EXPECT_FALSE(own->isInterned());
    // The two handles hold different blocks but equal matrices.
    EXPECT_TRUE(sharer.equals(holder));
}

TEST(ZoneBlock, BlocksOfDifferentDimensionsAreNeverTwins)
{
    // The one-clock zone {<= 0} is a prefix of every larger matrix.
    std::vector<bound_t> words(4, dbm::leZero);
    // The two-clock handle reads all four words. The one-clock handle reads only the first word,
    // which matches the start of the other matrix, so interning must compare dimensions and not
    // only words.
    zone_t two = zone_t::fromRaw(words.data(), 2);
    two.intern();
    zone_t one = zone_t::fromRaw(words.data(), 1);
    zoneblock_t* own = one.getBlock();
    one.intern();
    EXPECT_NE(one.getBlock(), two.getBlock());
    EXPECT_EQ(one.getBlock(), dbm::unitZone().getBlock()) << "the one-clock zone interns to the unit zone";
    // The block that fromRaw gave the one-clock handle is released when it interns to the unit
    // zone, and it goes back to the free list for dimension 1.
    EXPECT_TRUE(isOnFreeList(own, 1));
}

TEST(ZoneBlock, TableDoublesAtTheThresholdAndFindsEveryBlockAgain)
{
    // Doubling can only be observed if the table is allowed to grow.
    ASSERT_TRUE(internTable.growth);
    const uint32_t mask = internTable.mask;
    std::vector<zone_t> zones;
    int32_t c = 0;
    // The table is filled until it holds exactly mask blocks. For example, with a mask of 15 there
    // are 15 entries and no doubling; the sixteenth block then doubles the mask to 31.
    while (internTable.count < mask) {
        zones.push_back(upTo(c++));
        zones.back().intern();
    }
    EXPECT_EQ(internTable.mask, mask) << "as many blocks as the mask: no doubling yet";

    zones.push_back(upTo(c++));
    zones.back().intern();
    EXPECT_EQ(internTable.mask, 2 * mask + 1);
    EXPECT_EQ(internTable.count, mask + 1);

    const uint32_t count = internTable.count;
    // Each zone is rebuilt from its constant and must find the block interned earlier. This shows
    // that every entry can still be reached after the table was rehashed into the larger mask.
    for (int32_t k = 0; k < c; ++k) {
        zone_t again = upTo(k);
        again.intern();
        ASSERT_EQ(again.getBlock(), zones[static_cast<size_t>(k)].getBlock()) << "block " << k;
    }
    EXPECT_EQ(internTable.count, count);

    zones.clear();
    // Dropping the handles releases each interned block's last reference, and each block leaves
    // the table, so the count falls by c.
    EXPECT_EQ(internTable.count, count - static_cast<uint32_t>(c));
}

TEST(ZoneBlock, InternedPrivateBlockLeavesTheTableBeforeAnInPlaceChange)
{
    zone_t z = upTo(7);
    z.intern();
    zoneblock_t* b = z.getBlock();
    const uint32_t count = internTable.count;
    ASSERT_TRUE(b->isInterned());

    // The block has only one reference, so constrain writes into it directly. Its contents no
    // longer match the hash it was stored under, so it is taken out of the table first.
    ASSERT_TRUE(z.constrain(1, 0, dbm::boundLE(3)));
    EXPECT_EQ(z.getBlock(), b) << "a private block changes in place";
    EXPECT_FALSE(b->isInterned());
    EXPECT_EQ(internTable.count, count - 1);

    // The changed block is not found under its old contents.
    zone_t old = upTo(7);
    // A new handle for x <= 7 finds no entry, so interning keeps its own block instead of
    // switching to the changed one.
    zoneblock_t* oldBlock = old.getBlock();
    old.intern();
    EXPECT_EQ(old.getBlock(), oldBlock);
}

TEST(ZoneBlock, ReleasedBlockIsHandedOutAgainForItsDimension)
{
    zoneblock_t* released;
    {
        // The handle goes out of scope at the closing brace, so its block is released onto the
        // dimension-4 list before the next line reads that list.
        zone_t z = zone_t::unconstrained(4);
        released = z.getBlock();
    }
    EXPECT_EQ(blockFreeLists.heads[4], released);
    // The next block of dimension 4 comes from the head of that list, and its reference count is
    // reset to 1.
    zone_t next = zone_t::zero(4);
    EXPECT_EQ(next.getBlock(), released);
    EXPECT_EQ(next.getBlock()->refCount, 1u);
}

TEST(ZoneBlock, FreeListsGrowToTheDimensionPlusEight)
{
    const uint32_t size = blockFreeLists.size;
    const uint32_t dim = size + 4; // 20 at start-up, with 16 lists
    zoneblock_t* released;
    {
        zone_t z = zone_t::unconstrained(dim);
        released = z.getBlock();
    }
    // The lists grow to the requested dimension plus 8. For example, a dimension of 20 gives 28
    // lists.
    EXPECT_EQ(blockFreeLists.size, dim + 8);
    EXPECT_EQ(blockFreeLists.heads[dim], released);
    EXPECT_EQ(released->next, nullptr) << "the only element of its list";
    // Every list from the old size upward is new, so the only one that is not empty is the list
    // that just received the released block.
    for (uint32_t d = size; d < dim + 8; ++d) {
        if (d != dim) {
            EXPECT_EQ(blockFreeLists.heads[d], nullptr) << d;
        }
    }
}

TEST(ZoneBlock, UnitZoneIsInternedAndNeverRecycled)
{
    const zone_t& unit = dbm::unitZone();
    ASSERT_FALSE(unit.isEmpty());
    zoneblock_t* b = unit.getBlock();
    EXPECT_EQ(unit.getDimension(), 1u);
    EXPECT_EQ(unit(0, 0), dbm::leZero);
    EXPECT_TRUE(b->isInterned());
    // Other holders in the process may also reference the unit zone, so the test reads the count
    // first and checks the change relative to it.
    const uint32_t references = b->refCount;

    {
        std::vector<zone_t> ones;
        // Each pass reaches dimension 1 in two ways: setUnconstrained on an empty one-clock
        // handle, and changeClocks keeping only clock 0 of a three-clock zone. Five passes times
        // two handles gives ten more references.
        for (int k = 0; k < 5; ++k) {
            zone_t z = zone_t::empty(1);
            z.setUnconstrained();
            ones.push_back(z);
            zone_t shrunk = zone_t::unconstrained(3);
            const int32_t keep[] = {0};
            shrunk.changeClocks(keep, 1);
            ones.push_back(shrunk);
        }
        for (const zone_t& z : ones) {
            EXPECT_EQ(z.getBlock(), b);
        }
        EXPECT_EQ(b->refCount, references + 10);
    }
    // When the vector is destroyed the count returns to its start value. The unit block stays in
    // the table and is never put on a free list.
    EXPECT_EQ(b->refCount, references);
    EXPECT_TRUE(b->isInterned());
    EXPECT_FALSE(isOnFreeList(b, 1));
}

TEST(ZoneBlock, BlockOfDimensionOneHoldsOneEntry)
{
    const bound_t one = dbm::leZero;
    zone_t z = zone_t::fromRaw(&one, 1);
    // A one-clock block needs room for its header and a single bound.
    EXPECT_EQ(dbm::zoneblock_t::bytes(1), sizeof(zoneblock_t) + sizeof(bound_t));
    EXPECT_EQ(z.getDimension(), 1u);
    // A new private block's info holds only its dimension, here 1.
    EXPECT_EQ(z.getBlock()->info, 1u);
    EXPECT_NE(z.getBlock(), dbm::unitZone().getBlock()) << "a copy of a matrix is a block of its own";
}

TEST(ZoneBlock, MakingASharedBlockMutableCopiesItAndDropsOneReference)
{
    const Zone raw(3, between(2, 1, 6));
    zone_t a = zone_t::fromRaw(raw.data(), 3);
    zone_t b = a;
    zoneblock_t* shared = a.getBlock();
    ASSERT_EQ(shared->refCount, 2u);

    // The block is shared, so asking for a writable matrix first copies it into a new block for a.
    // The old block keeps b's matrix, with one reference.
    bound_t* m = a.getMutableMatrix();
    zoneblock_t* copy = a.getBlock();
    EXPECT_NE(copy, shared);
    EXPECT_EQ(m, copy->matrix());
    EXPECT_EQ(shared->refCount, 1u);
    EXPECT_EQ(copy->refCount, 1u);
    EXPECT_EQ(copy->info, 3u) << "a copy is neither interned nor carries hash bits";
    EXPECT_TRUE(b.equalsRaw(copy->matrix()));

    // A private block is handed out as it is.
    EXPECT_EQ(a.getMutableMatrix(), m);
    EXPECT_EQ(a.getBlock(), copy);
}
