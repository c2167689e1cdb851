/*
 * Runs the same hash-consing checks against both vector stores, form 0 (Copy) and form 1
 * (Compress), through one parameterised fixture. Vectors go in with a hash the caller gives and
 * come back through retrieve and equals; equal vectors must share a handle even when other vectors
 * share their hash. The tests cover the empty vector, the switch to a separate length word, when
 * the chain table doubles and how the growth shift delays it, records spread over several pools,
 * and a store that throws std::bad_alloc once handles can no longer reach new memory.
 */
#include "storage/DiscreteStorage.h"

#include "base/Hash.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace
{
    using Vector = std::vector<int32_t>;

    uint32_t copyHashOf(const Vector& v)
    {
        return base_hashWords(reinterpret_cast<const uint32_t*>(v.data()), v.size(), 0);
    }

    /** Both vector stores: the hash-consing does not depend on the form of the records. */
    class VectorStoreTest : public ::testing::TestWithParam<int32_t>
    {
    protected:
        base::Pointer<base::DataAllocator> allocator{new base::DataAllocator()};
        // The second argument is the growth shift, 0 here; the third is the form, taken from the
        // test parameter.
        base::Pointer<storage::DiscreteStorage> store = storage::createDiscreteStorage(allocator.get(), 0, GetParam());

        uint32_t put(const Vector& v, uint32_t hash)
        {
            return store->store(v.data(), static_cast<uint32_t>(v.size()), hash);
        }
        uint32_t put(const Vector& v) { return put(v, copyHashOf(v)); }

        Vector get(uint32_t handle, size_t capacity)
        {
            Vector out(capacity + 1, 0x5A5A5A5A);
            out.resize(store->retrieve(out.data(), handle));
            return out;
        }

        bool equals(const Vector& v, uint32_t handle)
        {
            return store->equals(v.data(), static_cast<uint32_t>(v.size()), handle);
        }
    };

    /** Vector i of a family of distinct vectors of n words that need records in both stores. */
    Vector distinct(uint32_t i, uint32_t n)
    {
        Vector v(n);
        for (uint32_t k = 0; k < n; ++k) {
            // The multiplied words spread widely, so no run or inline form fits, and v[0] = i
            // makes vector i differ from every other one in its first word.
            v[k] = static_cast<int32_t>(i * 2654435761u + k * 40503u);
        }
        v[0] = static_cast<int32_t>(i);
        return v;
    }
}

TEST_P(VectorStoreTest, EmptyVectorIsHandleZero)
{
    const Vector empty;
    // Any hash gives handle 0 for the empty vector, and retrieve writes nothing into out.
    EXPECT_EQ(put(empty, 1234), 0u);
    EXPECT_TRUE(equals(empty, 0));
    EXPECT_FALSE(equals(Vector{0}, 0));
    EXPECT_FALSE(equals(distinct(1, 4), 0));
    Vector out(3, 77);
    EXPECT_EQ(store->retrieve(out.data(), 0), 0u);
    EXPECT_EQ(out, Vector(3, 77));
    EXPECT_EQ(store->getCount(), 0u);
}

TEST_P(VectorStoreTest, EqualVectorsShareOneHandleAndEqualHashesDoNotMerge)
{
    const Vector a = distinct(7, 40);
    Vector b = a;
    b.back() += 1;
    const uint32_t handle = put(a);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(handle % 4, 0u) << "records are named by 4-aligned positions";
    EXPECT_EQ(put(Vector(a)), handle);
    // b is given a's hash, so only the full comparison of values keeps the two apart.
    const uint32_t other = put(b, copyHashOf(a));   // the same hash on purpose
    EXPECT_NE(other, handle);
    EXPECT_EQ(put(b, copyHashOf(a)), other);
    EXPECT_EQ(get(handle, 40), a);
    EXPECT_EQ(get(other, 40), b);
    EXPECT_TRUE(equals(a, handle));
    EXPECT_FALSE(equals(b, handle));
    EXPECT_EQ(store->getCount(), 2u);
    store->release(handle);   // vectors are never freed
    EXPECT_EQ(get(handle, 40), a);
}

TEST_P(VectorStoreTest, LongVectorsKeepTheirLengthInAWordOfTheirOwn)
{
    // 0x7FFF and 0x8000 sit on either side of the longest length the header holds; 0x12345 is well
    // past it.
    for (uint32_t n : {0x7FFFu, 0x8000u, 0x12345u}) {
        const Vector v = distinct(n, n);
        const uint32_t handle = put(v);
        EXPECT_EQ(put(v), handle) << n;
        EXPECT_TRUE(equals(v, handle)) << n;
        EXPECT_EQ(get(handle, n), v) << n;
        Vector shorter(v.begin(), v.end() - 1);
        EXPECT_FALSE(equals(shorter, handle)) << n;
    }
    // Only the copy form's header is checked: a length of 0x7FFF sits in its low 16 bits, while at
    // 0x8000 bit 15 is set and word 1 holds the length.
    if (GetParam() == 0) {
        const uint32_t* record = allocator->atPosition(put(distinct(0x8000, 0x8000)));
        EXPECT_EQ(record[0] & 0xFFFF, 0x8000u);
        EXPECT_EQ(record[1], 0x8000u);
        EXPECT_EQ(allocator->atPosition(put(distinct(0x7FFF, 0x7FFF)))[0] & 0xFFFF, 0x7FFFu);
    }
}

TEST_P(VectorStoreTest, TableDoublesAtThe65537thValueAndFindsEveryValueAfter)
{
    std::vector<uint32_t> handles;
    for (uint32_t i = 0; i < 65536; ++i) {
        handles.push_back(put(distinct(i, 3)));
    }
    // 65536 values still fit 65536 chains; the 65537th doubles the table to 131072.
    EXPECT_EQ(store->getChainCount(), 65536u);
    handles.push_back(put(distinct(65536, 3)));
    EXPECT_EQ(store->getChainCount(), 131072u);
    EXPECT_EQ(store->getCount(), 65537u);
    // Every 97th vector is stored again and must get back its old handle after the rehash.
    for (uint32_t i = 0; i < handles.size(); i += 97) {
        EXPECT_EQ(put(distinct(i, 3)), handles[i]) << i;
    }
}

TEST_P(VectorStoreTest, GrowthShiftDelaysDoubling)
{
    base::Pointer<storage::DiscreteStorage> sparse = storage::createDiscreteStorage(allocator.get(), 2, GetParam());
    // With shift 2 the limit is 65535 >> 2 = 16383, so 16385 values force a doubling that shift 0
    // does not make at this count.
    for (uint32_t i = 0; i <= 16384; ++i) {
        const Vector v = distinct(i, 3);
        sparse->store(v.data(), 3, copyHashOf(v));
    }
    EXPECT_EQ(sparse->getChainCount(), 131072u);   // doubled when passing 65535 >> 2
}

TEST_P(VectorStoreTest, RecordsSpanSeveralPoolsAndReadBack)
{
    // 70000 records of 66 words: about 18 MB, more than one pool.
    std::vector<uint32_t> handles;
    for (uint32_t i = 0; i < 70000; ++i) {
        handles.push_back(put(distinct(i, 64)));
    }
    ASSERT_GE(allocator->getPoolCount(), 2u);
    EXPECT_GE(handles.back(), 1u << 24) << "the last records lie in the second pool";
    for (uint32_t i = 0; i < handles.size(); i += 1000) {
        EXPECT_EQ(get(handles[i], 64), distinct(i, 64)) << i;
        EXPECT_EQ(put(distinct(i, 64)), handles[i]) << i;
    }
}

TEST_P(VectorStoreTest, StoringBeyondTheReachOfHandlesThrowsAndChangesNothing)
{
    // Handles can reach only one pool, so running out of it must throw instead of opening another
    // pool.
    allocator->limitPositionReach(1);
    // Most of the one pool in reach is taken already, so the store soon reaches its end.
    allocator->allocate(base::DataAllocator::POOL_WORDS - 300000);
    std::vector<uint32_t> handles;
    uint32_t i = 0;
    try {
        for (;; ++i) {
            // When put throws, push_back and ++i are skipped, so i counts the vectors actually
            // stored.
            handles.push_back(put(distinct(i, 4000)));
        }
    } catch (const std::bad_alloc&) {
    }
    EXPECT_GT(i, 50u);
    EXPECT_EQ(store->getCount(), i);
    for (uint32_t k = 0; k < i; k += 100) {
        EXPECT_EQ(put(distinct(k, 4000)), handles[k]) << k;
    }
    // A second failing store throws again and leaves the count unchanged, so a failure adds
    // nothing to the store.
    EXPECT_THROW(put(distinct(i, 4000)), std::bad_alloc);
    EXPECT_EQ(store->getCount(), i);
}

INSTANTIATE_TEST_SUITE_P(Forms, VectorStoreTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == 0 ? std::string("Copy") : std::string("Compress");
                         });
