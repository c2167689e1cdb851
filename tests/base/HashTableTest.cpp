/*
 * Tests base::HashTable, a chained table of nodes that carry their own hash and next link. The
 * bucket is hash >> shift, and new nodes go to the head of their chain. Inserting more than twice
 * the bucket count of nodes doubles the buckets and splits each chain by the next hash bit. The
 * tests cover sizes, chain order before and after growth, removal from anywhere in a chain, an
 * iterator that survives removal of its current node, taking a bucket, clearing, and a failed
 * growth that leaves the table unchanged.
 */
#include "base/HashTable.h"

#include "FailingAllocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

using base::HashTable;

namespace
{
    // Entry adds an id so that visiting orders can be compared.
    struct Entry : HashTable::node
    {
        explicit Entry(uint32_t h = 0, int id = 0) : id(id) { hash = h; }
        int id;
    };

    // Visits buckets in ascending order, each from its chain head.
    std::vector<int> iterationOrder(const HashTable& table)
    {
        std::vector<int> ids;
        HashTable::Iterator it(table);
        HashTable::node* n;
        while (it.next(n)) {
            ids.push_back(static_cast<Entry*>(n)->id);
        }
        return ids;
    }

    // Every node sits in the bucket its hash names, and the count is right.
    void expectConsistent(const HashTable& table)
    {
        uint32_t seen = 0;
        for (uint32_t i = 0; i < table.getBucketCount(); ++i) {
            for (HashTable::node* n = table.getBucketAt(i); n != nullptr; n = n->next) {
                EXPECT_EQ(n->hash >> table.getShift(), i);
                ++seen;
            }
        }
        EXPECT_EQ(seen, table.size());
        // The growth limit is always twice the bucket count.
        EXPECT_EQ(table.getGrowthLimit(), 2 * table.getBucketCount());
    }
}

TEST(HashTableTest, SizesOfNewTables)
{
    struct Case
    {
        uint32_t bits;
        uint32_t buckets;
        uint32_t shift;
        uint32_t limit;
    };
    // b bits give 2^b buckets, a shift of 32-b and a limit of 2^(b+1). So 0 bits give one bucket
    // and a shift of 32.
    const Case cases[] = {
        {0, 1, 32, 2},
        {1, 2, 31, 4},
        {12, 4096, 20, 8192},
        {20, 1u << 20, 12, 1u << 21},
    };
    for (const Case& c : cases) {
        HashTable table(c.bits);
        EXPECT_EQ(table.getBucketCount(), c.buckets) << c.bits;
        EXPECT_EQ(table.getShift(), c.shift) << c.bits;
        EXPECT_EQ(table.getGrowthLimit(), c.limit) << c.bits;
        EXPECT_EQ(table.size(), 0u);
        EXPECT_EQ(table.getBucketAt(c.buckets - 1), nullptr);
    }
    HashTable standard;
    EXPECT_EQ(standard.getBucketCount(), 4096u);
    EXPECT_EQ(standard.getShift(), 20u);
    EXPECT_EQ(standard.getGrowthLimit(), 8192u);
    EXPECT_TRUE(iterationOrder(standard).empty());
    // A 32-bit table is refused with invalid_argument.
    EXPECT_THROW(HashTable(32), std::invalid_argument);
}

TEST(HashTableTest, BucketIsTheTopBitsOfTheHash)
{
    struct Case
    {
        uint32_t bits;
        uint32_t hash;
        uint32_t bucket;
    };
    // With 12 bits, 0x00100000 >> 20 = 1 and 0x80000000 >> 20 = 2048.
    const Case cases[] = {
        {12, 0xFFFFFFFFu, 4095}, {12, 0x000FFFFFu, 0}, {12, 0x00100000u, 1},
        {12, 0x80000000u, 2048}, {0, 0xFFFFFFFFu, 0},  {1, 0x80000000u, 1},
        {1, 0x7FFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        HashTable table(c.bits);
        Entry e(c.hash);
        table.insert(&e);
        EXPECT_EQ(table.getBucketIndex(c.hash), c.bucket);
        EXPECT_EQ(table.getBucketAt(c.bucket), &e) << std::hex << c.hash;
        EXPECT_EQ(table.getBucket(c.hash), &e);
        EXPECT_EQ(table.size(), 1u);
    }
}

TEST(HashTableTest, DoublesWhenNodesExceedTwiceTheBuckets)
{
    HashTable table;
    std::vector<Entry> entries(8193);
    for (uint32_t i = 0; i < entries.size(); ++i) {
        entries[i].hash = i * 0x9e3779b9u;   // spread over all top bits
    }
    for (uint32_t i = 0; i < 8192; ++i) {
        table.insert(&entries[i]);
    }
    EXPECT_EQ(table.getBucketCount(), 4096u);
    EXPECT_EQ(table.size(), 8192u);

    // 8192 nodes is exactly the limit and causes no growth. The 8193rd node doubles the table to
    // 8192 buckets with a shift of 19.
    table.insert(&entries[8192]);
    EXPECT_EQ(table.getBucketCount(), 8192u);
    EXPECT_EQ(table.getShift(), 19u);
    EXPECT_EQ(table.getGrowthLimit(), 16384u);
    EXPECT_EQ(table.size(), 8193u);
    expectConsistent(table);
}

TEST(HashTableTest, ChainOrderBeforeAndAfterGrowth)
{
    // Two buckets, growth past four nodes. A, B and E share their top two
    // bits, so they stay together when the table grows; C and D too.
    HashTable table(1);
    Entry a(0x00000001, 1), b(0x00000002, 2), c(0xC0000001, 3), d(0xC0000002, 4),
        e(0x00000003, 5);
    table.insert(&a);
    table.insert(&b);
    table.insert(&c);
    table.insert(&d);
    EXPECT_EQ(table.getBucketCount(), 2u);
    // Bucket 0 holds B then A, and bucket 1 holds D then C.
    EXPECT_EQ(iterationOrder(table), (std::vector<int>{2, 1, 4, 3}));   // newest first

    // E is linked in front of B and A, then the split reverses the chain.
    table.insert(&e);
    EXPECT_EQ(table.getBucketCount(), 4u);
    // Bucket 0 was E, B, A and is pushed onto new heads as A, B, E. C and D (top bits 11) move to
    // bucket 3, reversed to C, D.
    EXPECT_EQ(iterationOrder(table), (std::vector<int>{1, 2, 5, 3, 4}));
    EXPECT_EQ(table.getBucketAt(3), &c);
    expectConsistent(table);

    // An explicit growth splits by the next bit in the same way.
    table.grow();
    EXPECT_EQ(table.getBucketCount(), 8u);
    // With 8 buckets, A, B and E (top bits 000) reverse again to E, B, A, and C and D reverse to
    // D, C in bucket 6.
    EXPECT_EQ(iterationOrder(table), (std::vector<int>{5, 2, 1, 4, 3}));
    expectConsistent(table);
}

TEST(HashTableTest, RemoveUnlinksFromAnywhereInTheChain)
{
    HashTable table(2);
    std::vector<Entry> entries;
    for (int i = 0; i < 4; ++i) {
        entries.emplace_back(0x40000000u + static_cast<uint32_t>(i), i);   // all in bucket 1
    }
    for (Entry& e : entries) {
        table.insert(&e);
    }
    EXPECT_EQ(iterationOrder(table), (std::vector<int>{3, 2, 1, 0}));

    for (int id : {2, 3, 0}) {   // middle, head, tail
        table.remove(&entries[static_cast<size_t>(id)]);
        // remove clears the next link of the removed node.
        EXPECT_EQ(entries[static_cast<size_t>(id)].next, nullptr);
    }
    EXPECT_EQ(iterationOrder(table), (std::vector<int>{1}));
    EXPECT_EQ(table.size(), 1u);

    // Unlinking through a known link word: the head link of the bucket.
    table.unlink(table.getBucketLink(entries[1].hash));
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.getBucketAt(1), nullptr);
}

TEST(HashTableTest, IteratorSurvivesRemovalOfTheNodeHandedOut)
{
    HashTable table(3);
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < 20; ++i) {
        entries.emplace_back(i * 0x31000000u, static_cast<int>(i));
    }
    for (Entry& e : entries) {
        table.insert(&e);
    }
    std::vector<int> expected = iterationOrder(table);

    std::vector<int> visited;
    HashTable::Iterator it(table);
    HashTable::node* n;
    while (it.next(n)) {
        visited.push_back(static_cast<Entry*>(n)->id);
        // The iterator must still reach every remaining node after the one it handed out is
        // unlinked.
        table.remove(n);
    }
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(visited.size(), 20u);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(iterationOrder(table).empty());
}

TEST(HashTableTest, TakeBucketAndClear)
{
    HashTable table(2);
    Entry a(0x00000000, 1), b(0x00000001, 2), c(0x80000000, 3);
    table.insert(&a);
    table.insert(&b);
    table.insert(&c);

    // c is alone in bucket 2 (0x80000000 >> 30), so bucket 1 is empty: taking it returns null and
    // leaves size at 3.
    EXPECT_EQ(table.takeBucket(1), nullptr);
    EXPECT_EQ(table.size(), 3u);

    // The whole chain is handed over, B then A, and its two nodes are taken off size.
    HashTable::node* chain = table.takeBucket(0);
    EXPECT_EQ(chain, &b);
    EXPECT_EQ(chain->next, &a);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.getBucketAt(0), nullptr);

    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(iterationOrder(table).empty());
    EXPECT_EQ(c.hash, 0x80000000u);   // nodes are not touched
}

TEST(HashTableTest, FailedGrowthLeavesTheTableAsItWas)
{
    HashTable table(1);
    Entry a(0x00000001, 1), b(0x80000001, 2), c(0x00000002, 3), d(0x80000002, 4),
        e(0x00000003, 5);
    for (Entry* x : {&a, &b, &c, &d}) {
        table.insert(x);
    }
    {
        // The fifth insert passes the limit of 4. The allocation of the new bucket array fails, so
        // the table keeps 2 buckets and its chains.
        FailingAllocation failure(0);
        EXPECT_THROW(table.insert(&e), std::bad_alloc);
        EXPECT_TRUE(failure.happened());
    }
    EXPECT_EQ(table.getBucketCount(), 2u);
    EXPECT_EQ(table.getShift(), 31u);
    EXPECT_EQ(table.size(), 4u);
    // Bucket 0 holds C then A, and bucket 1 holds D then B, as before.
    EXPECT_EQ(iterationOrder(table), (std::vector<int>{3, 1, 4, 2}));
    expectConsistent(table);

    {
        FailingAllocation failure(0);
        EXPECT_THROW(table.grow(), std::bad_alloc);
    }
    EXPECT_EQ(table.getBucketCount(), 2u);
    expectConsistent(table);

    // Once memory is there again, the same insert works.
    table.insert(&e);
    EXPECT_EQ(table.getBucketCount(), 4u);
    EXPECT_EQ(table.size(), 5u);
    expectConsistent(table);
}
