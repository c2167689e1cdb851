/*
 * Tests the word array helpers of base/WordArray.h and the bucket doubling of
 * base/BucketDoubling.h. The copy and fill checks put guard words after the n words to catch
 * writes past the end. The doubling tests build hash chains by hand and double the bucket array.
 * They check that each entry lands in the bucket its info selects under the new mask. For doubly
 * linked entries they also check that each back link still points at the link that refers to its
 * entry.
 */
#include "base/BucketDoubling.h"
#include "base/WordArray.h"

#include <gtest/gtest.h>

#include <vector>

TEST(WordArrayTest, CopyAndFillTouchExactlyNWords)
{
    // 0 touches nothing; the other lengths lie on and around 8 and 16.
    for (size_t n : {0u, 1u, 7u, 8u, 9u, 17u}) {
        std::vector<uint32_t> source(n + 2);
        for (size_t i = 0; i < source.size(); ++i) {
            source[i] = static_cast<uint32_t>(100 + i);
        }
        // The two guard words past n must keep their pattern.
        std::vector<uint32_t> destination(n + 2, 0xAAAAAAAAu);
        base_copyWords(destination.data(), source.data(), n);
        for (size_t i = 0; i < n + 2; ++i) {
            EXPECT_EQ(destination[i], i < n ? source[i] : 0xAAAAAAAAu) << n << " " << i;
        }
        std::vector<uint32_t> filled(n + 2, 1);
        base_fillWords(filled.data(), n, 9);
        for (size_t i = 0; i < n + 2; ++i) {
            EXPECT_EQ(filled[i], i < n ? 9u : 1u);
        }
    }
}

TEST(WordArrayTest, AreWordsEqual)
{
    uint32_t a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint32_t b[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_TRUE(base_areWordsEqual(a, a, 1000000));    // the same pointer is never read
    // Two null pointers are equal for any count, while a null against a real array is unequal even
    // with a count of 0.
    EXPECT_TRUE(base_areWordsEqual(static_cast<const uint32_t*>(nullptr), nullptr, 5));
    EXPECT_FALSE(base_areWordsEqual(a, nullptr, 0));
    EXPECT_FALSE(base_areWordsEqual(nullptr, a, 0));
    EXPECT_TRUE(base_areWordsEqual(a, b, 9));
    b[8] = 0;
    EXPECT_FALSE(base_areWordsEqual(a, b, 9));
    // Equal again once the differing last word lies past the count.
    EXPECT_TRUE(base_areWordsEqual(a, b, 8));
}

namespace
{
    struct Double
    {
        Double* next = nullptr;
        // Points at whichever link points to this entry: the bucket slot or the previous entry's
        // next.
        Double** previous = nullptr;
        // Hash bits; those under the mask pick the bucket.
        uint32_t info = 0;
    };

    struct Single
    {
        Single* next = nullptr;
        uint32_t info = 0;
    };

    void pushFront(Double** buckets, uint32_t mask, Double* entry)
    {
        // Puts the entry at the head of bucket info & mask and moves the old head's back link to
        // the new entry's next.
        Double** slot = &buckets[entry->info & mask];
        entry->next = *slot;
        entry->previous = slot;
        if (*slot != nullptr) {
            (*slot)->previous = &entry->next;
        }
        *slot = entry;
    }

    // Every back link must point at the link that points to the entry.
    void expectConsistent(Double** buckets, uint32_t mask)
    {
        for (uint32_t i = 0; i <= mask; ++i) {
            Double** link = &buckets[i];
            for (Double* e = buckets[i]; e != nullptr; e = e->next) {
                EXPECT_EQ(e->previous, link);
                EXPECT_EQ(e->info & mask, i);
                link = &e->next;
            }
        }
    }
}

TEST(BucketDoublingTest, DoublyLinkedEntriesMoveByTheNextHashBit)
{
    uint32_t mask = 3;
    Double** buckets = new Double*[4]();
    Double moves, stays1, stays2;
    moves.info = 6;      // bucket 2, then 6
    stays1.info = 2;     // bucket 2, stays
    stays2.info = 0x12;  // bucket 2, stays (bit 2 clear)
    pushFront(buckets, mask, &stays1);
    pushFront(buckets, mask, &stays2);
    pushFront(buckets, mask, &moves);

    // Mask 3 grows to 7, and an entry moves to bucket i + 4 exactly when bit 2 of its info is set:
    // 6 = 0b110 goes to bucket 6, while 2 and 0x12 = 0b10010 stay in bucket 2.
    base_doubleBucketArray(&buckets, &mask);
    EXPECT_EQ(mask, 7u);
    EXPECT_EQ(buckets[6], &moves);
    EXPECT_EQ(moves.next, nullptr);
    // Chain order is reversed: stays2 was in front of stays1.
    EXPECT_EQ(buckets[2], &stays1);
    EXPECT_EQ(stays1.next, &stays2);
    EXPECT_EQ(stays2.next, nullptr);
    expectConsistent(buckets, mask);

    // Unlinking through a back link still works after the move.
    *stays2.previous = stays2.next;
    EXPECT_EQ(stays1.next, nullptr);
    delete[] buckets;
}

TEST(BucketDoublingTest, SinglyLinkedEntries)
{
    uint32_t mask = 1;
    Single** buckets = new Single*[2]();
    std::vector<Single> entries(8);
    // Infos 0 to 7 go into two buckets by their lowest bit, each pushed to the front.
    for (uint32_t i = 0; i < 8; ++i) {
        entries[i].info = i;
        Single** slot = &buckets[i & mask];
        entries[i].next = *slot;
        *slot = &entries[i];
    }
    // Mask 1 grows to 3, so bucket b keeps the infos whose low two bits are b, namely b and b + 4.
    base_doubleSinglyLinkedBuckets(&buckets, &mask);
    EXPECT_EQ(mask, 3u);
    for (uint32_t b = 0; b < 4; ++b) {
        std::vector<uint32_t> infos;
        for (Single* e = buckets[b]; e != nullptr; e = e->next) {
            infos.push_back(e->info);
        }
        // Inserted in increasing order, so the old chain was decreasing; the move reverses it.
        EXPECT_EQ(infos, (std::vector<uint32_t>{b, b + 4}));
    }
    delete[] buckets;
}
