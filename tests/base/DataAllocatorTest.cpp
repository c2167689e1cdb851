/*
 * Exercises base::DataAllocator, which hands out blocks of 32-bit words from large pools, through
 * its calls and its statistics text. Blocks are cut back to back from the current pool. Freeing
 * the newest block moves the cut point back. Other freed blocks go to per-size free lists, which
 * are reused last in first out and only for the same size. When a request does not fit, the rest
 * of the pool is filed on its list and a new pool is mapped. RefusingPools and FailingAllocation
 * make each of these steps fail, and the tests check that the statistics are then unchanged. A
 * position is the pool index shifted left 24 plus the byte offset of the word in its pool.
 */
#include "base/DataAllocator.h"

#include "FailingAllocation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <sstream>
#include <string>

using base::DataAllocator;

namespace
{
    constexpr uint32_t POOL = DataAllocator::POOL_WORDS;

    // Renders the report into a string so whole reports can be compared exactly.
    std::string statistics(const DataAllocator& allocator)
    {
        std::ostringstream out;
        allocator.printStatistics(out);
        return out.str();
    }

    // An allocator whose next pool can be refused, as when the system has
    // no memory left.
    class RefusingPools : public DataAllocator
    {
    public:
        bool refuse = false;
        bool refused = false;

    protected:
        // Throws before any pool is made, and refused records that the hook was reached.
        void* mapPool() override
        {
            if (refuse) {
                refused = true;
                throw std::bad_alloc();
            }
            return DataAllocator::mapPool();
        }
    };

    // One untouched pool of 16777216 bytes, which is 4194304 words of 4 bytes, so POOL is 4194304.
    const char FRESH[] =
        "DataAllocator stats: 1 pools allocated\n"
        "Total memory             : 16777216B\t= 16.0MB\n"
        "Memory allocated         : 0B\n"
        "Available in current pool: 16777216B\t= 16.0MB\n"
        "Deallocated available    : 0B\n"
        "Details of deallocated memory:\n";
}

TEST(DataAllocatorTest, FreshStatistics)
{
    DataAllocator allocator;
    EXPECT_EQ(statistics(allocator), FRESH);
    // A fresh allocator has 145 lists. Filing a larger size grows the count, as the 208 and 308
    // cases below show.
    EXPECT_EQ(allocator.getFreeListCount(), 145u);
    EXPECT_EQ(allocator.getPoolCount(), 1u);
}

TEST(DataAllocatorTest, ZeroWordsIsNull)
{
    DataAllocator allocator;
    // Zero words gives null, and freeing null with zero words leaves the report as it was.
    EXPECT_EQ(allocator.allocate(0), nullptr);
    allocator.deallocate(nullptr, 0);
    EXPECT_EQ(statistics(allocator), FRESH);
}

TEST(DataAllocatorTest, BlocksArePackedBackToBackAndWritable)
{
    DataAllocator allocator;
    uint32_t* a = allocator.allocate(3);
    uint32_t* b = allocator.allocate(5);
    uint32_t* c = allocator.allocate(2);
    // Blocks of 3, 5 and 2 words follow one another with no gap.
    EXPECT_EQ(b, a + 3);
    EXPECT_EQ(c, b + 5);
    for (uint32_t i = 0; i < 5; ++i) {
        b[i] = 0xFFFFFFFFu;
    }
    a[2] = 7;
    c[0] = 9;
    EXPECT_EQ(a[2], 7u);
    EXPECT_EQ(c[0], 9u);
}

TEST(DataAllocatorTest, LastBlockIsRolledBack)
{
    DataAllocator allocator;
    uint32_t* a = allocator.allocate(3);
    // a ends at the cut point, so freeing it moves the point back instead of filing a on list 3.
    allocator.deallocate(a, 3);
    EXPECT_EQ(statistics(allocator), FRESH);   // nothing went to a free list
    EXPECT_EQ(allocator.allocate(3), a);
}

TEST(DataAllocatorTest, FreedBlocksAreReusedForTheSameSizeOnly)
{
    DataAllocator allocator;
    uint32_t* a = allocator.allocate(3);
    uint32_t* b = allocator.allocate(3);
    allocator.deallocate(a, 3);
    EXPECT_FALSE(allocator.isAllocated(a, 3));
    EXPECT_TRUE(allocator.isAllocated(b, 3));

    EXPECT_EQ(allocator.allocate(4), b + 3);   // a is not cut for another size
    EXPECT_EQ(allocator.allocate(3), a);       // from list 3
    EXPECT_TRUE(allocator.isAllocated(a, 3));
    // The 4-word block at b+3 moved the cut point to b+7.
    EXPECT_EQ(allocator.allocate(3), b + 7);   // list 3 is empty again
}

TEST(DataAllocatorTest, FreeListsAreLastInFirstOut)
{
    DataAllocator allocator;
    uint32_t* blocks[3];
    for (uint32_t*& block : blocks) {
        block = allocator.allocate(6);
    }
    allocator.allocate(1);   // keeps the blocks off the bump pointer
    allocator.deallocate(blocks[0], 6);
    allocator.deallocate(blocks[2], 6);
    allocator.deallocate(blocks[1], 6);
    // The blocks were freed in the order 0, 2, 1, so block 1, freed last, comes back first.
    EXPECT_EQ(allocator.allocate(6), blocks[1]);
    EXPECT_EQ(allocator.allocate(6), blocks[2]);
    EXPECT_EQ(allocator.allocate(6), blocks[0]);
}

TEST(DataAllocatorTest, LargeFreedBlockGrowsTheFreeLists)
{
    DataAllocator allocator;
    // 200 is past the 145 lists, so freeing this block must grow them. The 3-word block after it
    // keeps it from being rolled back.
    uint32_t* large = allocator.allocate(200);
    allocator.allocate(3);
    allocator.deallocate(large, 200);
    EXPECT_EQ(allocator.getFreeListCount(), 208u);
    EXPECT_NE(statistics(allocator).find("Details of deallocated memory: [200]=800B\n"),
              std::string::npos);
    EXPECT_EQ(allocator.allocate(200), large);
}

TEST(DataAllocatorTest, RestOfAFullPoolGoesToItsFreeList)
{
    DataAllocator allocator;
    // This leaves 5 words in the first pool. The 6-word request does not fit, so those 5 words go
    // to list 5 and a second pool is mapped.
    uint32_t* first = allocator.allocate(POOL - 5);
    uint32_t* fresh = allocator.allocate(6);
    EXPECT_EQ(allocator.getPoolCount(), 2u);
    EXPECT_FALSE(fresh > first && fresh < first + POOL);
    // Allocated is 4*(POOL-5+6) = 16777220 bytes. The second pool has 16777216-24 = 16777192 bytes
    // left, and the filed rest is 5*4 = 20 bytes.
    EXPECT_EQ(statistics(allocator),
              "DataAllocator stats: 2 pools allocated\n"
              "Total memory             : 33554432B\t= 32.0MB\n"
              "Memory allocated         : 16777220B\t= 16.0MB\n"
              "Available in current pool: 16777192B\t= 15.9MB\n"
              "Deallocated available    : 20B\n"
              "Details of deallocated memory: [5]=20B\n");
    // List 5 serves the tail of the old pool, while 6 words keep being cut from the new pool.
    EXPECT_EQ(allocator.allocate(5), first + POOL - 5);
    EXPECT_EQ(allocator.allocate(6), fresh + 6);
}

TEST(DataAllocatorTest, LargeRestGrowsTheFreeLists)
{
    DataAllocator allocator;
    // The 300-word rest is past the current lists, so filing it grows them to 308.
    uint32_t* first = allocator.allocate(POOL - 300);
    allocator.allocate(301);
    EXPECT_EQ(allocator.getFreeListCount(), 308u);
    EXPECT_EQ(allocator.allocate(300), first + POOL - 300);
}

TEST(DataAllocatorTest, WholePoolRequestIsServed)
{
    DataAllocator allocator;
    // An exact fit does not map a new pool early. The second full request maps one.
    uint32_t* first = allocator.allocate(POOL);   // exactly fills the first pool
    EXPECT_EQ(allocator.getPoolCount(), 1u);
    uint32_t* second = allocator.allocate(POOL);
    EXPECT_EQ(allocator.getPoolCount(), 2u);
    first[POOL - 1] = 1;
    second[0] = 2;
    second[POOL - 1] = 3;
    EXPECT_EQ(first[POOL - 1], 1u);
    EXPECT_NE(statistics(allocator).find("Available in current pool: 0B\n"), std::string::npos);
}

TEST(DataAllocatorTest, RequestLargerThanAPoolIsRefusedAndChangesNothing)
{
    DataAllocator allocator;
    uint32_t* a = allocator.allocate(10);
    std::string before = statistics(allocator);
    // Each size larger than a pool must throw bad_alloc without moving the cut point or mapping a
    // pool.
    for (uint32_t n : {POOL + 1, 2 * POOL, UINT32_MAX}) {
        EXPECT_THROW(allocator.allocate(n), std::bad_alloc) << n;
        EXPECT_EQ(statistics(allocator), before) << n;
    }
    // The cut point is still at a+10.
    EXPECT_EQ(allocator.allocate(4), a + 10);
}

TEST(DataAllocatorTest, OutOfMemoryForAPoolChangesNothing)
{
    RefusingPools allocator;
    uint32_t* first = allocator.allocate(POOL - 5);
    std::string before = statistics(allocator);
    // The next pool request throws inside mapPool. The 5-word rest must not be filed yet, so it is
    // still cut from the old pool afterwards.
    allocator.refuse = true;
    EXPECT_THROW(allocator.allocate(6), std::bad_alloc);
    EXPECT_TRUE(allocator.refused);
    allocator.refuse = false;
    EXPECT_EQ(statistics(allocator), before);   // the rest is not on list 5
    EXPECT_EQ(allocator.allocate(5), first + POOL - 5);
    EXPECT_EQ(allocator.getPoolCount(), 1u);
}

TEST(DataAllocatorTest, OutOfMemoryForLargerFreeListsChangesNothing)
{
    DataAllocator allocator;
    uint32_t* first = allocator.allocate(POOL - 300);
    std::string before = statistics(allocator);
    {
        FailingAllocation failure(0);   // the pool (system pages) is made, the larger list array is not
        EXPECT_THROW(allocator.allocate(301), std::bad_alloc);
        EXPECT_TRUE(failure.happened());
    }
    EXPECT_EQ(statistics(allocator), before);
    // The lists keep their count of 145, and the 300-word tail is still at the cut point.
    EXPECT_EQ(allocator.getFreeListCount(), 145u);
    EXPECT_EQ(allocator.allocate(300), first + POOL - 300);
}

TEST(DataAllocatorTest, OneWordBlocksHoldTheFreeListLink)
{
    DataAllocator allocator;
    uint32_t* a = allocator.allocate(1);
    uint32_t* b = allocator.allocate(1);
    uint32_t* c = allocator.allocate(1);
    // A 1-word block still takes MIN_BLOCK words, which is room for the free-list link written
    // into freed blocks.
    EXPECT_EQ(b, a + DataAllocator::MIN_BLOCK);
    EXPECT_EQ(c, b + DataAllocator::MIN_BLOCK);
    allocator.deallocate(a, 1);
    allocator.deallocate(b, 1);
    *c = 0xDEADBEEFu;
    // Freeing a and then b and reusing them in reverse order must not touch c, so the links stay
    // inside their own blocks.
    EXPECT_EQ(allocator.allocate(1), b);
    EXPECT_EQ(allocator.allocate(1), a);
    EXPECT_EQ(*c, 0xDEADBEEFu);
}

TEST(DataAllocatorTest, IsAllocated)
{
    DataAllocator allocator;
    uint32_t* old = allocator.allocate(POOL);       // fills a second pool
    uint32_t* newest = allocator.allocate(8);       // in a third one
    uint32_t* freed = allocator.allocate(8);
    allocator.allocate(1);
    allocator.deallocate(freed, 8);
    uint32_t outside = 0;

    EXPECT_TRUE(allocator.isAllocated(old + POOL - 1, 4));
    EXPECT_TRUE(allocator.isAllocated(newest, 8));
    // A block counts as freed only when it sits on the list for exactly the size asked. The other
    // sizes below still report it as allocated.
    EXPECT_FALSE(allocator.isAllocated(freed, 8));
    EXPECT_TRUE(allocator.isAllocated(freed, 7));      // not on list 7
    EXPECT_TRUE(allocator.isAllocated(freed, 5000000));   // beyond the lists
    EXPECT_FALSE(allocator.isAllocated(newest + 100, 1));   // past the bump pointer
    EXPECT_FALSE(allocator.isAllocated(&outside, 1));
}

TEST(DataAllocatorTest, ResetKeepsOnlyTheNewestPool)
{
    DataAllocator allocator;
    allocator.allocate(POOL - 5);
    uint32_t* newest = allocator.allocate(40);
    uint32_t* freed = allocator.allocate(40);
    allocator.allocate(40);
    allocator.deallocate(freed, 40);
    // reset drops the free lists and every pool but the newest, and moves the cut point to the
    // start of that pool. newest was the first block cut there.
    allocator.reset();
    EXPECT_EQ(statistics(allocator), FRESH);
    EXPECT_EQ(allocator.allocate(40), newest);
}

TEST(DataAllocatorTest, StatisticsToAFileHandle)
{
    DataAllocator allocator;
    uint32_t* a = allocator.allocate(300);
    allocator.allocate(2);
    allocator.deallocate(a, 300);

    // The file output is read back byte by byte and compared with the stream version of the same
    // report.
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    allocator.printStatistics(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        text += static_cast<char>(c);
    }
    std::fclose(file);
    EXPECT_EQ(text, statistics(allocator));
    // 300 words of 4 bytes make 1200 freed bytes.
    EXPECT_NE(text.find("Deallocated available    : 1200B\t= 1.2kB\n"), std::string::npos);
}

TEST(DataAllocatorTest, PackingCallbacksForwardToTheAllocator)
{
    // The static callbacks get the allocator only as an untyped context pointer.
    base::Pointer<DataAllocator> allocator(new DataAllocator);
    void* context = allocator.get();
    uint32_t* a = DataAllocator::allocateWords(5, context);
    DataAllocator::allocateWords(1, context);
    DataAllocator::freeWords(a, 5, context);
    EXPECT_FALSE(allocator->isAllocated(a, 5));
    EXPECT_EQ(allocator->allocate(5), a);

    // base_newWords takes no allocator context. The block is written and then released with
    // base_deleteWords.
    uint32_t* plain = base_newWords(4);
    plain[3] = 1;
    base_deleteWords(plain);
}

TEST(DataAllocatorTest, PositionsNumberPoolsInCreationOrderAndReadBack)
{
    DataAllocator allocator;
    uint32_t* a = allocator.allocate(3);
    uint32_t* b = allocator.allocate(POOL - 3);    // fills the first pool
    uint32_t* c = allocator.allocate(7);           // first words of the second pool
    uint32_t* d = allocator.allocate(POOL);        // a third pool, whole
    uint32_t* e = allocator.allocate(1);           // a fourth
    struct Case
    {
        uint32_t* word;
        uint32_t position;
    };
    // Pool index shifted left 24 plus the byte offset. For example, c+6 is 24 bytes into pool 1,
    // giving (1<<24)+24, and a+2 gives 8.
    const Case cases[] = {
        {a, 0},
        {a + 2, 8},
        {b, 12},
        {b + POOL - 4, 4 * (POOL - 1)},
        {c, 1u << 24},
        {c + 6, (1u << 24) + 24},
        {d + POOL - 1, (2u << 24) + 4 * (POOL - 1)},
        {e, 3u << 24},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(allocator.positionOf(k.word), k.position);
        EXPECT_EQ(allocator.atPosition(k.position), k.word);
    }
    // A block from a free list in an older pool keeps its position.
    allocator.deallocate(c, 7);
    EXPECT_EQ(allocator.allocate(7), c);
    EXPECT_EQ(allocator.positionOf(c), 1u << 24);
}

TEST(DataAllocatorTest, PositionsBeyondTheReachAreRefused)
{
    DataAllocator allocator;
    // With reach 2, only pools 0 and 1 get positions. A word in pool 2, or in no pool at all,
    // throws bad_alloc.
    allocator.limitPositionReach(2);
    uint32_t* first = allocator.allocate(POOL);
    uint32_t* second = allocator.allocate(POOL);
    uint32_t* third = allocator.allocate(5);
    EXPECT_EQ(allocator.positionOf(first + 1), 4u);
    EXPECT_EQ(allocator.positionOf(second), 1u << 24);
    EXPECT_THROW(allocator.positionOf(third), std::bad_alloc);
    int outside = 0;
    EXPECT_THROW(allocator.positionOf(&outside), std::bad_alloc);
    // Lowering the reach later also refuses words of pools already numbered.
    allocator.limitPositionReach(1);
    EXPECT_THROW(allocator.positionOf(second), std::bad_alloc);
    EXPECT_EQ(allocator.positionOf(first), 0u);
}

TEST(DataAllocatorTest, ResetNumbersTheKeptPoolFirst)
{
    DataAllocator allocator;
    allocator.allocate(POOL);
    uint32_t* kept = allocator.allocate(4);
    // After reset the kept pool is numbered 0, so kept+1 is 4 bytes in.
    allocator.reset();
    EXPECT_EQ(allocator.allocate(4), kept);
    EXPECT_EQ(allocator.positionOf(kept + 1), 4u);
    EXPECT_EQ(allocator.atPosition(4), kept + 1);
}

TEST(DataAllocatorTest, BytesInUseLeaveOutFreedBlocksAndTheRestOfAPool)
{
    DataAllocator allocator;
    uint32_t* a = allocator.allocate(3);
    allocator.allocate(5);
    allocator.deallocate(a, 3);
    // After a (3 words) is freed, 5 words of 4 bytes, or 20 bytes, are counted.
    EXPECT_EQ(allocator.getBytesInUse(), 20u);
    allocator.allocate(POOL - 4);   // a second pool; the rest of the first, 4 words, goes to a free list
    EXPECT_EQ(allocator.getBytesInUse(), 20u + 4 * static_cast<uint64_t>(POOL - 4));
}
