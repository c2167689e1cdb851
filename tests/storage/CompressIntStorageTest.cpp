/*
 * Tests the compressing vector store made by createDiscreteStorage with form 1, which packs int32
 * vectors into the handle when they fit and into block records otherwise. The fixture stores with
 * a word hash, reads back into a vector with one spare marked slot, and checks equals; roundTrip
 * also checks that a second store of the same vector gives the same handle. The tests pin the
 * handle bits of runs and inline values, the width chosen at each inline limit, the header and
 * data words of blocks, and random round trips across lengths and magnitudes.
 */
#include "storage/CompressIntStorage.h"

#include "base/Hash.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

using storage::CompressIntStorage;

namespace
{
    using Vector = std::vector<int32_t>;

    uint32_t hashOf(const Vector& v)
    {
        // Hashes the values as raw 32-bit words with seed 0; the block test compares the top 16
        // bits of this hash with the record header.
        return base_hashWords(reinterpret_cast<const uint32_t*>(v.data()), v.size(), 0);
    }

    class CompressIntStorageTest : public ::testing::Test
    {
    protected:
        base::Pointer<base::DataAllocator> allocator{new base::DataAllocator()};
        // Growth shift 0 and form 1, the form the vector-store tests call Compress.
        base::Pointer<storage::DiscreteStorage> store = storage::createDiscreteStorage(allocator.get(), 0, 1);

        uint32_t put(const Vector& v) { return store->store(v.data(), static_cast<uint32_t>(v.size()), hashOf(v)); }

        Vector get(uint32_t handle, size_t capacity)
        {
            // One slot past the expected length holds a marker, so a retrieve that reports one
            // value too many yields a vector that differs from the expected one.
            Vector out(capacity + 1, 0x5A5A5A5A);
            out.resize(store->retrieve(out.data(), handle));
            return out;
        }

        /** The words of a block record, from its header word. */
        const uint32_t* record(uint32_t handle) const { return allocator->atPosition(handle); }

        /** Stores, reads back, compares and stores again. */
        uint32_t roundTrip(const Vector& v)
        {
            const uint32_t handle = put(v);
            EXPECT_EQ(get(handle, v.size()), v);
            EXPECT_TRUE(store->equals(v.data(), static_cast<uint32_t>(v.size()), handle));
            // A second store of the same vector must return the handle already given, whatever its
            // form.
            EXPECT_EQ(put(v), handle);
            return handle;
        }
    };

    Vector repeat(size_t n, int32_t value)
    {
        return Vector(n, value);
    }

    /** n values cycling through the given ones. */
    Vector cycle(size_t n, const Vector& values)
    {
        Vector v(n);
        for (size_t i = 0; i < n; ++i) {
            v[i] = values[i % values.size()];
        }
        return v;
    }
}

TEST_F(CompressIntStorageTest, HandlesThatHoldTheWholeVector)
{
    // The low two bits are the tag: 1 marks a run whose length starts at bit 2, with bit 31 set
    // for -1 and clear for 0, and 2 marks values held inline.
    const struct
    {
        Vector values;
        uint32_t handle;
    } cases[] = {
        {{0, 0, 0}, 13},                    // a run of 0
        {{-1, -1}, 0x80000009u},            // a run of -1
        {{0}, 5},                           // a run, not a single inline value
        {{5}, 334},                         // a single inline value
        {{-3}, 0xFFFFFF4Eu},
        {{0, -1, 0}, 0x432},                // 1-bit fields from bit 9
        {{1, -2}, 0x926},                   // 2-bit fields from bit 8
        {{7, -8, 3, 0, -1, 1}, 0xF81C3EA},  // 4-bit fields from bit 7
        {{127, -128, 5}, 0x1601FFE},        // 8-bit fields from bit 6
        {{0x1FFFFFF}, 0x7FFFFFCEu},         // the largest single value
        {{-0x2000000}, 0x8000000Eu},        // the smallest
    };
    for (const auto& k : cases) {
        EXPECT_EQ(roundTrip(k.values), k.handle) << ::testing::PrintToString(k.values);
    }
    // getCount stays 0 because every vector above lives in its handle and none reaches the
    // allocator.
    EXPECT_EQ(store->getCount(), 0u) << "nothing is kept in records";
}

TEST_F(CompressIntStorageTest, FormChosenAtTheLimitsOfEachInlineWidth)
{
    // One more value, or a wider one, than an inline width holds gives a block
    // of the narrowest width that holds the values.
    const struct
    {
        Vector values;
        uint32_t tag;
        uint32_t widthCode;   // inline: bits 2-3 of the handle; block: bits 0-2 of the header
    } cases[] = {
        {cycle(23, {0, -1}), 2, 0},
        {cycle(24, {0, -1}), 0, 1},
        {cycle(12, {1, -2}), 2, 1},
        {cycle(13, {1, -2}), 0, 1},
        {cycle(6, {7, -8}), 2, 2},
        {cycle(7, {7, -8}), 0, 2},
        {cycle(2, {8, 0}), 2, 3},
        {cycle(3, {127, -128}), 2, 3},
        {cycle(4, {127, -128}), 0, 3},
        {cycle(3, {128, 0}), 0, 4},
        {cycle(30, {0x7FFF, -0x8000}), 0, 4},
        {cycle(2, {0x8000, 0}), 0, 5},
        {{0x2000000}, 0, 5},
        {{INT32_MIN, INT32_MAX}, 0, 5},
        {cycle(40, {7, 0}), 0, 2},
    };
    // For example, 23 values of 0 and -1 fit inline with code 0 and the 24th sends them to a block
    // of code 1; {8, 0} needs code 3 because 8 does not fit four signed bits, and anything wider
    // than 8 bits goes to block codes 4 or 5.
    for (const auto& k : cases) {
        const uint32_t handle = roundTrip(k.values);
        const std::string name = ::testing::PrintToString(k.values);
        ASSERT_EQ(handle & 3, k.tag) << name;
        const uint32_t code = k.tag == 2 ? (handle >> 2) & 3 : record(handle)[0] & 7;
        EXPECT_EQ(code, k.widthCode) << name;
    }
}

TEST_F(CompressIntStorageTest, BlockOfTwoBitValuesTakesTwoDataWords)
{
    Vector v = cycle(24, {0, 1, 1});
    const uint32_t handle = roundTrip(v);
    const uint32_t* words = record(handle);
    // Low header half: code 1 in bits 0 to 2 and the count 24 from bit 5; 24 two-bit values need
    // 48 bits, hence two data words.
    EXPECT_EQ(words[0] & 0xFFFF, 1u | (24u << 5));
    // The high half of the header repeats the high half of the vector's hash.
    EXPECT_EQ(words[0] & 0xFFFF0000u, hashOf(v) & 0xFFFF0000u);
    EXPECT_EQ(words[1], 0x14514514u);   // values 0, 1, 1, ... in 2-bit fields, least significant first
    EXPECT_EQ(words[2], 0x5145u);
    // The record is {next, header, two words}: the next block is cut right after it.
    EXPECT_EQ(allocator->allocate(2), words + 3);
}

TEST_F(CompressIntStorageTest, OneLargeValueMakesABlockOfWholeWords)
{
    Vector v = cycle(10, {1, 2, 3});
    // 40000 is wider than 0x7FFF, so the whole vector takes code 5, one plain word per value,
    // although the other nine values are only 1 to 3.
    v[4] = 40000;
    const uint32_t handle = roundTrip(v);
    const uint32_t* words = record(handle);
    EXPECT_EQ(words[0] & 0xFFFF, 5u | (10u << 5));
    EXPECT_EQ(Vector(words + 1, words + 11), v);
}

TEST_F(CompressIntStorageTest, CountMovesIntoItsOwnWordAbove2047Values)
{
    const Vector shorter = cycle(2047, {1, 0, -3});
    const Vector longer = cycle(2048, {1, 0, -3});
    const uint32_t* a = record(roundTrip(shorter));
    // 2047 << 5 fills bits 5 to 15, the most the header's count field holds; values from -3 to 1
    // fit 4-bit fields, code 2.
    EXPECT_EQ(a[0] & 0xFFFF, 2u | (2047u << 5));
    const uint32_t* b = record(roundTrip(longer));
    // At 2048 the count field is left 0, bit 3 (value 8) is set and the count moves to word 1.
    EXPECT_EQ(b[0] & 0xFFFF, 2u | 8u);
    EXPECT_EQ(b[1], 2048u);
}

TEST_F(CompressIntStorageTest, EqualsComparesLengthAndValuesInEveryForm)
{
    const Vector five{5};
    const Vector fiveZero{5, 0};
    EXPECT_TRUE(store->equals(five.data(), 1, put(five)));
    EXPECT_FALSE(store->equals(five.data(), 1, put(fiveZero)));
    // Each form against a vector one value off and one value longer.
    for (const Vector& v : {repeat(5, 0), repeat(5, -1), Vector{9}, cycle(5, {0, -1}), cycle(8, {1, -1, 0}),
                            cycle(30, {3, -100}), cycle(3000, {0, 70000})}) {
        const uint32_t handle = put(v);
        Vector other = v;
        // Flipping bit 0 of the last value checks that the comparison reaches the final value.
        other.back() ^= 1;
        Vector longer = v;
        longer.push_back(v.back());
        const uint32_t n = static_cast<uint32_t>(v.size());
        EXPECT_TRUE(store->equals(v.data(), n, handle));
        EXPECT_FALSE(store->equals(other.data(), n, handle)) << ::testing::PrintToString(v);
        EXPECT_FALSE(store->equals(longer.data(), n + 1, handle)) << ::testing::PrintToString(v);
        EXPECT_FALSE(store->equals(v.data(), 0, handle));
    }
}

TEST_F(CompressIntStorageTest, RandomVectorsRoundTripInEveryForm)
{
    // Fixed seed, so every run stores the same vectors.
    std::mt19937 random(46);
    // Lengths sit on both sides of each inline limit and of the 2047-value count field; magnitudes
    // sit at the edges of each width.
    const uint32_t lengths[] = {1, 2, 3, 4, 6, 7, 12, 13, 23, 24, 100, 2048};
    const int32_t magnitudes[] = {0, 1, 7, 127, 0x7FFF, 0x1FFFFFF, INT32_MAX};
    std::vector<std::pair<Vector, uint32_t>> stored;
    for (uint32_t n : lengths) {
        for (int32_t magnitude : magnitudes) {
            for (int round = 0; round < 4; ++round) {
                // Values span from -magnitude-1 to magnitude, the full signed range of the width;
                // magnitude 0 gives only 0 and -1, so runs and 1-bit fields appear too.
                std::uniform_int_distribution<int64_t> value(-static_cast<int64_t>(magnitude) - 1, magnitude);
                Vector v(n);
                for (int32_t& x : v) {
                    x = static_cast<int32_t>(value(random));
                }
                stored.emplace_back(v, roundTrip(v));
            }
        }
    }
    // Handles stay valid and distinct vectors keep distinct handles.
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(get(stored[i].second, stored[i].first.size()), stored[i].first);
        for (size_t j = 0; j < i; ++j) {
            // Over all 336 vectors (12 lengths, 7 magnitudes, 4 rounds), two handles are equal
            // exactly when their vectors are.
            EXPECT_EQ(stored[i].first == stored[j].first, stored[i].second == stored[j].second);
        }
    }
}

TEST_F(CompressIntStorageTest, LongRunsLiveInTheirHandle)
{
    // A run keeps its length in the handle, so 100000 values of -1 take no record at all.
    const uint32_t handle = put(repeat(100000, -1));
    EXPECT_EQ(handle, (100000u << 2) | 0x80000001u);
    Vector v = repeat(100000, -1);
    EXPECT_TRUE(store->equals(v.data(), 100000, handle));
    v[99999] = 0;
    EXPECT_FALSE(store->equals(v.data(), 100000, handle));
    EXPECT_EQ(get(handle, 100000), repeat(100000, -1));
}
