/*
 * Keeps the global per-dimension free lists of zone blocks and the global intern table, and sets
 * both up and tears them down around the library's run. Released blocks go onto the list of their
 * dimension; the head array grows when a block's dimension has no list yet. The shared one-clock
 * zone handle lives in raw storage inside the free-list record, so it is placement-constructed by
 * startFreeLists and destroyed by hand in stopFreeLists. copyBlock gives a handle its own copy of
 * a shared block, and intern either adds the handle's block to the table or makes the handle share
 * an equal block already there.
 */
#include "dbm/ZoneBlock.h"

#include "base/BucketDoubling.h"
#include "base/Hash.h"
#include "base/WordArray.h"
#include "dbm/RawZone.h"
#include "dbm/Zone.h"

#include <new>

namespace dbm {

// Constant-initialised: valid (all zero) before any static initialiser runs.
BlockFreeLists blockFreeLists;
InternTable internTable;

namespace {

// Views the matrix as raw words for hashing and comparison.
const uint32_t* words(const bound_t* matrix)
{
    return reinterpret_cast<const uint32_t*>(matrix);
}

zone_t& unitZoneSlot()
{
    // The handle was placement-constructed into the byte array by startFreeLists, so std::launder
    // is needed to reach it; this is only valid between startFreeLists and stopFreeLists.
    return *std::launder(reinterpret_cast<zone_t*>(blockFreeLists.unitZone));
}

} // namespace

void releaseFreeBlocks(BlockFreeLists& lists)
{
    for (uint32_t d = 0; d < lists.size; ++d) {
        zoneblock_t* b = lists.heads[d];
        while (b != nullptr) {
            zoneblock_t* next = b->next;
            // Free blocks are poisoned except for their link, so the whole block is made
            // addressable again before the allocator gets it back.
            unpoisonFreeBlock(b, d);
            ::operator delete(b);
            b = next;
        }
        // The blocks are gone, so the list must not keep pointing at them.
        lists.heads[d] = nullptr;
    }
}

void releaseFreeBlocks()
{
    releaseFreeBlocks(blockFreeLists);
}

namespace blocks {

zoneblock_t* allocateFresh(uint32_t dim)
{
    return static_cast<zoneblock_t*>(::operator new(zoneblock_t::bytes(dim)));
}

void recycleGrowing(zoneblock_t* block)
{
    const uint32_t dim = block->dimension();
    // Leaves room beyond the block's own dimension, e.g. a block of dimension 20 with 16 lists
    // gives 28 entries, so nearby larger dimensions need no further growth.
    const uint32_t newSize = dim + 8;
    // Releasing a handle must not throw: without memory for a longer head
    // array the block goes back to the system allocator and the lists stay
    // as they were.
    zoneblock_t** heads = new (std::nothrow) zoneblock_t*[newSize]();
    if (heads == nullptr) {
        ::operator delete(block);
        return;
    }
    for (uint32_t d = 0; d < blockFreeLists.size; ++d) {
        heads[d] = blockFreeLists.heads[d];
    }
    // The old pointers were copied first, so no list is lost when the old array is freed.
    delete[] blockFreeLists.heads;
    blockFreeLists.heads = heads;
    blockFreeLists.size = newSize;
    // The block becomes the only entry of its list; it is poisoned last, after its link has been
    // written.
    block->next = nullptr;
    heads[dim] = block;
    poisonFreeBlock(block, dim);
}

void startInternTable()
{
    // With the initial mask 0x7fff this gives 32768 zeroed buckets; shift 0 means the first
    // doubling comes once count exceeds the mask.
    internTable.buckets = new zoneblock_t*[static_cast<size_t>(initialInternMask) + 1]();
    internTable.count = 0;
    internTable.mask = initialInternMask;
    internTable.shift = 0;
    internTable.growth = true;
}

void startFreeLists()
{
    blockFreeLists.heads = new zoneblock_t*[initialFreeListSize]();
    blockFreeLists.size = initialFreeListSize;
    // Constructs an empty one-clock handle in the raw storage, so later assignments through
    // unitZoneSlot have a live object to work on.
    new (blockFreeLists.unitZone) zone_t(zone_t::empty(1));
}

void startUnitZone()
{
    // Builds the 1x1 zone whose single entry is leZero; info 1 means dimension 1 with no hash bits
    // and not interned. intern needs the buckets from startInternTable, and the slot must come
    // from startFreeLists.
    zoneblock_t* b = zone_t::allocateBlock(1);
    b->info = 1;
    b->refCount = 1;
    b->matrix()[0] = leZero;
    zone_t& unit = unitZoneSlot();
    unit = zone_t::adopt(b);
    unit.intern();
}

void stopUnitZone()
{
    // Replaces the unit zone with an empty handle, which drops the handle's reference to the unit
    // block while the slot stays constructed.
    unitZoneSlot() = zone_t::empty(1);
}

void stopFreeLists()
{
    // A byte array runs no destructors, so the handle built in startFreeLists has to be destroyed
    // explicitly.
    unitZoneSlot().~zone_t();
    // The blocks on the lists are returned as well, so that the process
    // ends without unreachable memory.
    releaseFreeBlocks();
    delete[] blockFreeLists.heads;
    blockFreeLists.heads = nullptr;
    blockFreeLists.size = 0;
}

void stopInternTable()
{
    delete[] internTable.buckets;
    internTable.buckets = nullptr;
    internTable.count = 0;
    internTable.mask = 0;
    internTable.growth = false;
}

} // namespace blocks

// Gives a handle its own writable copy of a block it shares. The copy has one reference and info
// equal to the dimension, so it carries no hash bits and is outside the table; the source loses
// this handle's reference and must have had at least two.
zoneblock_t* zone_t::copyBlock(zoneblock_t* b)
{
    const uint32_t dim = b->dimension();
    zoneblock_t* copy = allocateBlock(dim);
    copy->info = dim;
    copy->refCount = 1;
    dbm_copyMatrixWords(copy->matrix(), b->matrix(), static_cast<size_t>(dim) * dim);
    assert(b->refCount >= 2);
    --b->refCount;
    return copy;
}

void zone_t::intern()
{
    if (isEmpty()) {
        return;
    }
    zoneblock_t* b = block();
    if (b->isInterned()) {
        return;
    }
    const size_t n = static_cast<size_t>(b->dimension()) * b->dimension();
    const uint32_t h = base_hashWords(words(b->matrix()), n, 0);
    // Keeps the dimension, stores bits 15-30 of the hash and sets the interned bit; e.g. h =
    // 0x12345678 with dimension 3 gives info 0x92340003.
    b->info = (h & zoneblock_t::hashMask) | (b->info & ~zoneblock_t::hashMask) | zoneblock_t::internedBit;

    zoneblock_t** slot = &internTable.buckets[h & internTable.mask];
    for (zoneblock_t* e = *slot; e != nullptr; e = e->next) {
        // Comparing info first checks dimension and the kept hash bits, so the full matrix
        // comparison runs only for likely matches.
        if (e->info == b->info && base_areWordsEqual(e->matrix(), b->matrix(), n)) {
            ++e->refCount;
            word = reinterpret_cast<uintptr_t>(e);
            // b never joined the table, so its interned bit is cleared, and it is recycled if this
            // handle held its last reference.
            b->info &= ~zoneblock_t::internedBit;
            if (--b->refCount == 0) {
                recycleBlock(b);
            }
            return;
        }
    }

    // Pushes b at the head of its chain; the old head's previous must now point at b->next so that
    // later removal can unlink it in constant time.
    b->previous = slot;
    b->next = *slot;
    if (b->next != nullptr) {
        b->next->previous = &b->next;
    }
    *slot = b;
    ++internTable.count;

    if (internTable.count > (internTable.mask >> internTable.shift) && internTable.growth) {
        // The table stops doubling for good once its mask reaches largestInternMask (0x3ffffff).
        base_doubleBucketArray(&internTable.buckets, &internTable.mask);
        internTable.growth = internTable.mask < largestInternMask;
    }
}

} // namespace dbm
