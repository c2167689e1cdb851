/*
 * Checks the base bit helpers against small inputs worked by hand: numbering set bits into a table
 * and checking that table, stepping a double up or down, finding a word that differs from a value,
 * and sorting unsigned words. Edge cases include infinity, NaN, zero length and a single element.
 */
#include "base/BitUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(BitUtilitiesTest, IndexSetBits)
{
    uint32_t table[64];
    // The 99 fill marks entries the indexer must leave alone, because only the slots of set bits
    // are written.
    std::fill(std::begin(table), std::end(table), 99u);
    uint32_t one = 0b1010;
    // 0b1010 has bits 1 and 3 set, so the count is 2 and the table gets table[1]=0 and table[3]=1.
    EXPECT_EQ(base_indexSetBits(&one, 1, table), 2u);
    EXPECT_EQ(table[1], 0u);
    EXPECT_EQ(table[3], 1u);
    EXPECT_EQ(table[0], 99u);
    EXPECT_EQ(table[2], 99u);
    EXPECT_TRUE(base_checkIndexTable(&one, 1, table, 2));
    EXPECT_FALSE(base_checkIndexTable(&one, 1, table, 3));

    // Bit 31 of word 0 and bit 0 of word 1 are global bits 31 and 32, so the numbering runs across
    // the word boundary.
    uint32_t two[] = {0x80000000u, 1u};
    EXPECT_EQ(base_indexSetBits(two, 2, table), 2u);
    EXPECT_EQ(table[31], 0u);
    EXPECT_EQ(table[32], 1u);
    // With one entry wrong, the check fails even though the count is right.
    table[32] = 5;
    EXPECT_FALSE(base_checkIndexTable(two, 2, table, 2));
}

TEST(BitUtilitiesTest, NextAboveAndBelow)
{
    EXPECT_EQ(base_nextAbove(5.0, 0.5), 5.5);
    EXPECT_EQ(base_nextBelow(5.0, 0.5), 4.5);
    // A step far below one ulp must still move the value to a neighbouring double.
    double up = base_nextAbove(1.0, 1e-20);
    EXPECT_GT(up, 1.0);
    EXPECT_LT(up, 1.0 + 1e-15);
    double down = base_nextBelow(1.0, 1e-20);
    EXPECT_LT(down, 1.0);
    EXPECT_GT(down, 1.0 - 1e-15);
    double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(base_nextAbove(inf, 1.0), inf);
    EXPECT_EQ(base_nextBelow(-inf, 1.0), -inf);
    EXPECT_TRUE(std::isnan(base_nextAbove(std::nan(""), 1.0)));
    EXPECT_TRUE(std::isnan(base_nextBelow(std::nan(""), 1.0)));
}

TEST(BitUtilitiesTest, AnyDiffers)
{
    std::vector<uint32_t> words(17, 7);
    EXPECT_EQ(base_anyDiffers(words.data(), 0, 8), 0u);
    // For each length, every single position is changed to 8 in turn, so a differing word anywhere
    // in the first n must be reported.
    for (size_t n : {1u, 8u, 9u, 17u}) {
        EXPECT_EQ(base_anyDiffers(words.data(), n, 7), 0u);
        for (size_t i = 0; i < n; ++i) {
            std::vector<uint32_t> w(words.begin(), words.begin() + n);
            w[i] = 8;
            EXPECT_NE(base_anyDiffers(w.data(), n, 7), 0u) << n << " " << i;
        }
    }
}

TEST(BitUtilitiesTest, SortUnsigned)
{
    std::vector<uint32_t> v{3, 0xFFFFFFFFu, 1};
    base_sortUnsigned(v.data(), v.size());
    EXPECT_EQ(v, (std::vector<uint32_t>{1, 3, 0xFFFFFFFFu}));
    uint32_t single = 4;
    base_sortUnsigned(&single, 1);
    base_sortUnsigned(nullptr, 0);
    EXPECT_EQ(single, 4u);
}
