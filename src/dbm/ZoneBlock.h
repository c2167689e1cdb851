#ifndef KORVAL_DBM_ZONEBLOCK_H
#define KORVAL_DBM_ZONEBLOCK_H

#include "dbm/Bound.h"
#include "dbm/LibraryStartup.h"

#include <cstddef>
#include <cstdint>

// Under the address sanitizer a block on a free list is poisoned but for its
// link, so that a handle used after its block was recycled is reported like
// a use after free.
#if defined(__SANITIZE_ADDRESS__)
#define KORVAL_DBM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVAL_DBM_ASAN 1
#endif
#endif
#ifdef KORVAL_DBM_ASAN
#include <sanitizer/asan_interface.h>
#endif

// Zone blocks: the shared storage behind zone handles (Zone.h). A block is a
// four-word header followed by the zone's matrix in the same allocation.
// Blocks never go back to the system allocator while the library runs: a
// block whose last reference goes away is pushed on the free list of its
// dimension and handed out again by the next allocation of that dimension,
// so a search in its steady state allocates no memory for zones.
//
// The intern table hash-conses blocks: interning a block that equals one in
// the table makes the handle share the one in the table. Chains are doubly
// linked so that a block is taken out in constant time, and each block keeps
// bits 15-30 of its hash so that doubling the table never hashes a matrix
// again. Every in-place change of a block first takes it out of the table.

namespace dbm {

struct zoneblock_t
{
    /** Next block of the intern chain, or of the free list while free. */
    zoneblock_t* next;
    /** The next field of the previous chain element, or the bucket slot. */
    zoneblock_t** previous;
    /** Bits 0-14 the dimension, 15-30 kept hash bits, 31 set while interned. */
    uint32_t info;
    /** Number of zone handles that point to the block. */
    uint32_t refCount;

    static constexpr uint32_t dimensionMask = 0x7fff;
    static constexpr uint32_t hashMask = 0x7fff8000;
    static constexpr uint32_t internedBit = 0x80000000;
    static constexpr uint32_t maxDimension = 0x7fff;

    uint32_t dimension() const { return info & dimensionMask; }
    bool isInterned() const { return (info & internedBit) != 0; }

    /** The dim x dim matrix that follows the header. */
    bound_t* matrix() { return reinterpret_cast<bound_t*>(this + 1); }
    const bound_t* matrix() const { return reinterpret_cast<const bound_t*>(this + 1); }

    /** Bytes of a block of the dimension. */
    static size_t bytes(uint32_t dim)
    {
        return sizeof(zoneblock_t) + static_cast<size_t>(dim) * dim * sizeof(bound_t);
    }
};

/** Marks a free block (all but its link) unusable for the address sanitizer. */
inline void poisonFreeBlock(zoneblock_t* b, uint32_t dim)
{
#ifdef KORVAL_DBM_ASAN
    ASAN_POISON_MEMORY_REGION(&b->previous, zoneblock_t::bytes(dim) - sizeof(b->next));
#else
    (void)b;
    (void)dim;
#endif
}

/** Makes a block taken from a free list usable again. */
inline void unpoisonFreeBlock(zoneblock_t* b, uint32_t dim)
{
#ifdef KORVAL_DBM_ASAN
    ASAN_UNPOISON_MEMORY_REGION(&b->previous, zoneblock_t::bytes(dim) - sizeof(b->next));
#else
    (void)b;
    (void)dim;
#endif
}

// The matrix starts right after the header and must be word aligned.
static_assert(sizeof(zoneblock_t) % alignof(bound_t) == 0, "matrix alignment");

/** Per-dimension free lists of blocks. */
struct BlockFreeLists
{
    /** heads[d]: the free blocks of dimension d, linked through next; heads[0] stays null. */
    zoneblock_t** heads;
    /** Entries of heads; grown to d + 8 when a block of dimension d >= size is recycled. */
    uint32_t size;
    /** Storage of the handle of the shared one-clock zone (see unitZone in Zone.h). */
    alignas(uintptr_t) unsigned char unitZone[sizeof(uintptr_t)];
};

/** The global intern table. */
struct InternTable
{
    /** Blocks in the table. */
    uint32_t count;
    /** Buckets - 1. */
    uint32_t mask;
    /** Growth shift: the table doubles when count > mask >> shift. */
    uint32_t shift;
    /** Whether the table may still double. */
    bool growth;
    zoneblock_t** buckets;
};

constexpr uint32_t initialFreeListSize = 16;
constexpr uint32_t initialInternMask = 0x7fff;
/** The table stops doubling once its mask reaches this (before the kept hash bits run out). */
constexpr uint32_t largestInternMask = 0x3ffffff;

// Zero until start-up (LibraryStartup.h) fills them; plain records so that
// they are initialised before any code runs.
extern BlockFreeLists blockFreeLists;
extern InternTable internTable;

/** Returns every block on the lists to the system allocator and empties the lists. */
void releaseFreeBlocks(BlockFreeLists& lists);
/** The same for the global free lists. */
void releaseFreeBlocks();

namespace blocks {

/** A block from the system allocator, header and matrix not written. */
zoneblock_t* allocateFresh(uint32_t dim);

/** Recycling a block whose dimension has no list yet: grows the head array. */
void recycleGrowing(zoneblock_t* block);

/** Start-up and exit of the free lists and the intern table, in the library's order. */
void startInternTable();
void startFreeLists();
void startUnitZone();
void stopUnitZone();
void stopFreeLists();
void stopInternTable();

} // namespace blocks

} // namespace dbm

#endif
