/*
 * Tests the interning of null-terminated edge arrays in one shared table. Interning copies the
 * array, so equal sequences share one stored copy, and == compares that identity while equals
 * compares contents. Order and length make arrays distinct, and the bucket count doubles as the
 * table grows. The iterator visits each stored array once. clearTable drops the entries but keeps
 * the bucket count. The fixture clears the table before and after each test, so sizes start at
 * zero.
 */
#include "runtime/ConstEdgeArray.h"

#include "StateNetwork.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

using base::Pointer;

namespace
{
    class ConstEdgeArrayTest : public StateNetworkTest
    {
    protected:
        // The table outlives each test, so clearing it first keeps the counts in each test exact.
        void SetUp() override
        {
            ConstEdgeArray::clearTable();
            process = buildProcess(*system, "P", {"A", "B"}, {{0, 1}, {1, 0}});
            system->analyseProcesses();
            e1 = process->readEdges()[0].get();
            e2 = process->readEdges()[1].get();
        }
        void TearDown() override { ConstEdgeArray::clearTable(); }

        Process* process = nullptr;
        Edge* e1 = nullptr;
        Edge* e2 = nullptr;
    };
}

// Interning two buffers with equal contents yields one stored copy that is neither buffer, and
// interning an array that is already interned returns itself.
TEST_F(ConstEdgeArrayTest, EqualSequencesShareOneArray)
{
    Edge* first[] = {e1, e2, nullptr};
    Edge* second[] = {e1, e2, nullptr};
    ConstEdgeArray a = ConstEdgeArray::intern(first);
    ConstEdgeArray b = ConstEdgeArray::intern(second);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.get(), first);
    EXPECT_EQ(a.intern(), a);
    EXPECT_EQ(ConstEdgeArray::tableSize(), 1u);
    // The scratch buffer may change afterwards: the interned copy stays.
    first[0] = e2;
    EXPECT_EQ(a[0], e1);
    EXPECT_TRUE(ConstEdgeArray(second).equals(a));
    EXPECT_FALSE(ConstEdgeArray(first).equals(a));
}

// storageSize counts the null terminator: {e1, e2, null} takes 3 slots and {e1, null} takes 2.
TEST_F(ConstEdgeArrayTest, OrderAndLengthMakeDifferentTransitions)
{
    Edge* forward[] = {e1, e2, nullptr};
    Edge* backward[] = {e2, e1, nullptr};
    Edge* prefix[] = {e1, nullptr};
    ConstEdgeArray a = ConstEdgeArray::intern(forward);
    ConstEdgeArray b = ConstEdgeArray::intern(backward);
    ConstEdgeArray c = ConstEdgeArray::intern(prefix);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_FALSE(a.equals(b));
    EXPECT_FALSE(a.equals(c));
    EXPECT_FALSE(c.equals(a));
    EXPECT_EQ(ConstEdgeArray::tableSize(), 3u);
    EXPECT_EQ(a.storageSize(), 3u);
    EXPECT_EQ(c.storageSize(), 2u);
    Edge* copy[3] = {};
    a.copyTo(copy);
    EXPECT_EQ(copy[0], e1);
    EXPECT_EQ(copy[1], e2);
    EXPECT_EQ(copy[2], nullptr);
}

// The empty array, holding just the terminator, is a real interned entry unlike the null default.
// It is controllable because no edge says otherwise, and it prints nothing.
TEST_F(ConstEdgeArrayTest, EmptyTransition)
{
    Edge* none[] = {nullptr};
    ConstEdgeArray empty = ConstEdgeArray::intern(none);
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.storageSize(), 1u);
    EXPECT_TRUE(empty.isControllable());
    EXPECT_EQ(ConstEdgeArray::intern(none), empty);
    std::ostringstream out;
    ConstEdgeArray::print(out, empty);
    EXPECT_EQ(out.str(), "");
}

// Controllability is read from the edges at each call, so flags set after interning still count.
TEST_F(ConstEdgeArrayTest, ControllableOnlyWhenEveryEdgeIs)
{
    Edge* both[] = {e1, e2, nullptr};
    ConstEdgeArray array = ConstEdgeArray::intern(both);
    e1->controllable = true;
    EXPECT_FALSE(array.isControllable());
    e2->controllable = true;
    EXPECT_TRUE(array.isControllable());
}

TEST_F(ConstEdgeArrayTest, PrintWritesOneEdgePerLine)
{
    Edge* both[] = {e1, e2, nullptr};
    std::ostringstream out;
    // print returns the stream, so the "|" follows the newline that ends each edge.
    ConstEdgeArray::print(out, ConstEdgeArray::intern(both)) << "|";
    EXPECT_EQ(out.str(), "P.A->P.B { , tau,  }\nP.B->P.A { , tau,  }\n|");
}

// Interns 2 * buckets + 1 distinct arrays. It then checks that the bucket count ends at exactly
// twice its start, that every array is still found, and that the iterator visits each one once.
TEST_F(ConstEdgeArrayTest, TableDoublesAndKeepsEveryArray)
{
    const uint32_t buckets = ConstEdgeArray::tableBucketCount();
    // Distinct pairs of edges, one more than twice the buckets.
    const size_t wanted = 2 * static_cast<size_t>(buckets) + 1;
    // side is the smallest n with n * n >= wanted, so (k / side, k % side) gives a distinct pair
    // for each k. For 4096 buckets, wanted = 8193 and side = 91, since 90 * 90 = 8100.
    size_t side = 1;
    while (side * side < wanted) {
        ++side;
    }
    std::vector<Pointer<Edge>> edges;
    for (size_t k = 0; k < side; ++k) {
        // These edges serve only as distinct addresses.
        edges.emplace_back(new Edge);
    }
    std::vector<ConstEdgeArray> interned;
    for (size_t k = 0; k < wanted; ++k) {
        Edge* pair[] = {edges[k / side].get(), edges[k % side].get(), nullptr};
        interned.push_back(ConstEdgeArray::intern(pair));
    }
    EXPECT_EQ(ConstEdgeArray::tableSize(), wanted);
    EXPECT_EQ(ConstEdgeArray::tableBucketCount(), 2 * buckets);
    if (buckets == 4096) {
        EXPECT_EQ(wanted, 8193u);
        EXPECT_EQ(ConstEdgeArray::tableBucketCount(), 8192u);
    }
    for (size_t k = 0; k < wanted; ++k) {
        Edge* pair[] = {edges[k / side].get(), edges[k % side].get(), nullptr};
        // Interning the same pair again must return the array stored before the growth, without
        // adding an entry.
        ASSERT_EQ(ConstEdgeArray::intern(pair), interned[k]) << k;
    }
    EXPECT_EQ(ConstEdgeArray::tableSize(), wanted);

    std::set<Edge* const*> visited;
    ConstEdgeArray::Iterator it;
    ConstEdgeArray array;
    while (it.next(array)) {
        // insert's second value is false on a repeat, so a duplicate visit fails here.
        EXPECT_TRUE(visited.insert(array.get()).second);
    }
    EXPECT_EQ(visited.size(), wanted);
}

// After clearTable the iterator finds nothing and the bucket count is unchanged, and interning
// builds fresh entries.
TEST_F(ConstEdgeArrayTest, ClearTableEmptiesItAndInternsAnew)
{
    Edge* one[] = {e1, nullptr};
    Edge* two[] = {e1, e2, nullptr};
    ConstEdgeArray::intern(one);
    ConstEdgeArray::intern(two);
    const uint32_t buckets = ConstEdgeArray::tableBucketCount();
    ConstEdgeArray::clearTable();
    EXPECT_EQ(ConstEdgeArray::tableSize(), 0u);
    EXPECT_EQ(ConstEdgeArray::tableBucketCount(), buckets);
    ConstEdgeArray::Iterator none;
    ConstEdgeArray array;
    EXPECT_FALSE(none.next(array));

    ConstEdgeArray again = ConstEdgeArray::intern(one);
    EXPECT_EQ(ConstEdgeArray::tableSize(), 1u);
    EXPECT_EQ(again[0], e1);
    EXPECT_EQ(again[1], nullptr);
}
