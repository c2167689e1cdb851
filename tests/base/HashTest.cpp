/*
 * Pins the word, half-word and byte hash functions of base/Hash.h. Fixed expected values tie down
 * the exact mixing of word arrays. The other checks hold whatever the mixing is: raising any one
 * element from 0 to 1 changes the result, the order of word groups matters, the initial value
 * feeds into the result, and zero-filled inputs of different lengths hash apart.
 */
#include "base/Hash.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

TEST(HashTest, WordHashValues)
{
    const uint32_t words[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // With a count of 0 no word is read and the initial value comes back unchanged, which is why a
    // null pointer is accepted on the next line.
    EXPECT_EQ(base_hashWords(words, 0, 7), 7u);
    EXPECT_EQ(base_hashWords(nullptr, 0, 0xdeadbeef), 0xdeadbeefu);
    // These constants fix the exact output for lengths 3, 6 and 10, so any change to the mixing
    // shows up here.
    EXPECT_EQ(base_hashWords(words, 3, 0), 0x7c2ba399u);
    EXPECT_EQ(base_hashWords(words, 6, 0), 0xf2ec52c5u);
    EXPECT_EQ(base_hashWords(words, 10, 0), 0x2bbf4906u);
}

TEST(HashTest, TailGroupsAreOrdered)
{
    uint32_t words[] = {1, 2, 3, 4, 5, 6};
    uint32_t swapped[] = {4, 5, 6, 1, 2, 3};
    // The same six words with their two groups of three swapped: a hash that combined groups
    // regardless of position would give equal results.
    EXPECT_NE(base_hashWords(words, 6, 0), base_hashWords(swapped, 6, 0));
    // Every tail length from 1 to 8 and the full-block boundary reach all words.
    for (size_t n = 1; n <= 18; ++n) {
        std::vector<uint32_t> v(n, 0);
        uint32_t base = base_hashWords(v.data(), n, 0);
        for (size_t i = 0; i < n; ++i) {
            std::vector<uint32_t> w(v);
            w[i] = 1;
            // A word the mixing skipped would leave the hash unchanged here; the message names the
            // length and the position.
            EXPECT_NE(base_hashWords(w.data(), n, 0), base) << "n=" << n << " word " << i;
        }
    }
}

TEST(HashTest, InitialValueChainsHashes)
{
    const uint32_t words[] = {10, 20, 30, 40};
    uint32_t first = base_hashWords(words, 2, 0);
    // Hashing the tail with the head's hash as its initial value must differ from starting at 0,
    // so hashes can be chained over split input.
    EXPECT_NE(base_hashWords(words + 2, 2, first), base_hashWords(words + 2, 2, 0));
}

TEST(HashTest, LengthIsPartOfTheHash)
{
    const uint32_t zeros[9] = {};
    std::set<uint32_t> hashes;
    for (size_t n = 1; n <= 9; ++n) {
        hashes.insert(base_hashWords(zeros, n, 0));
    }
    // All words are zero, so only the count can set these nine hashes apart.
    EXPECT_EQ(hashes.size(), 9u);
}

TEST(HashTest, HalfWordsAndBytesSeeEveryElement)
{
    for (size_t n = 0; n <= 14; ++n) {
        std::vector<uint16_t> halves(n, 0);
        std::vector<unsigned char> bytes(n, 0);
        uint32_t h0 = base_hashHalfWords(halves.data(), n, 5);
        uint32_t b0 = base_hashBytes(bytes.data(), n, 5);
        if (n == 0) {
            // Length 0 returns the initial value 5 for both the half-word and the byte form.
            EXPECT_EQ(h0, 5u);
            EXPECT_EQ(b0, 5u);
        }
        for (size_t i = 0; i < n; ++i) {
            std::vector<uint16_t> h(halves);
            h[i] = 1;
            EXPECT_NE(base_hashHalfWords(h.data(), n, 5), h0) << "n=" << n << " value " << i;
            std::vector<unsigned char> b(bytes);
            b[i] = 1;
            EXPECT_NE(base_hashBytes(b.data(), n, 5), b0) << "n=" << n << " byte " << i;
        }
    }
}
