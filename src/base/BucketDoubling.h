#ifndef KORVAL_BASE_BUCKETDOUBLING_H
#define KORVAL_BASE_BUCKETDOUBLING_H

#include <cstddef>
#include <cstdint>

// Doubling a bucket array in place of a full rehash. The table has mask + 1
// chain heads, an entry's bucket is info & mask, and every entry keeps its
// full 32-bit hash in its info field, so doubling only looks at the next
// hash bit. Bucket arrays are allocated with new[] and freed with delete[].
//
// Entries of a doubly linked chain have the fields
//     Entry*  next;      // null at the end of the chain
//     Entry** previous;  // the next field of the previous entry, or the bucket slot
//     uint32_t info;     // the full hash
// and entries of a singly linked chain just next and info.

namespace base_detail
{
    // Both doubling routines in one: entries of old bucket i go to new
    // bucket i or i + old size by the first hash bit not used before, each
    // put at the front. Back links are kept right for doubly linked chains.
    template <bool doublyLinked, class Entry>
    void doubleBuckets(Entry*** buckets, uint32_t* mask)
    {
        const uint32_t oldMask = *mask;
        const uint32_t oldSize = oldMask + 1;
        Entry** oldArray = *buckets;
        // Made before anything changes: when this fails the table is left as it was.
        Entry** newArray = new Entry*[2 * static_cast<size_t>(oldSize)]();

        for (uint32_t i = 0; i < oldSize; ++i) {
            Entry* entry = oldArray[i];
            while (entry != nullptr) {
                Entry* following = entry->next;
                Entry** slot = &newArray[i + (entry->info & oldSize)];
                entry->next = *slot;
                if constexpr (doublyLinked) {
                    entry->previous = slot;
                    if (*slot != nullptr) {
                        (*slot)->previous = &entry->next;
                    }
                }
                *slot = entry;
                entry = following;
            }
        }
        *buckets = newArray;
        *mask = 2 * oldMask + 1;
        delete[] oldArray;
    }
}

/**
 * Doubles a table of doubly linked entries; chain order is reversed. The
 * new array is made before anything changes: when that fails, the table is
 * left as it was.
 */
template <class Entry>
void base_doubleBucketArray(Entry*** buckets, uint32_t* mask)
{
    base_detail::doubleBuckets<true>(buckets, mask);
}

/** The same for entries with only a next link and the info word. */
template <class Entry>
void base_doubleSinglyLinkedBuckets(Entry*** buckets, uint32_t* mask)
{
    base_detail::doubleBuckets<false>(buckets, mask);
}

#endif
