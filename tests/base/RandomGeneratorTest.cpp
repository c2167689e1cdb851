/*
 * Tests base::RandomGenerator against std::mt19937. A global seed counter gives each newly built
 * generator its current value and then goes up by one. Each draw maps a 32-bit engine output into
 * the requested range. The fixture saves and restores the counter, so setSeed calls in one test do
 * not shift the seeds of others.
 */
#include "base/RandomGenerator.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    // Sets the global seed counter for one test and restores it afterwards.
    class RandomGeneratorTest : public ::testing::Test
    {
    protected:
        // Read before the test body changes the counter.
        void SetUp() override { saved = base::RandomGenerator::getSeed(); }
        void TearDown() override { base::RandomGenerator::setSeed(saved); }
        int32_t saved = 0;
    };
}

TEST_F(RandomGeneratorTest, ConsecutiveGeneratorsTakeConsecutiveSeeds)
{
    base::RandomGenerator::setSeed(1000);
    base::RandomGenerator first;
    base::RandomGenerator second;
    // Building two generators from 1000 used seeds 1000 and 1001 and left the counter at 1002.
    EXPECT_EQ(base::RandomGenerator::getSeed(), 1002);

    std::mt19937 reference1000(1000);
    std::mt19937 reference1001(1001);
    // uniform() is the raw engine output divided by 2^32, so it lies in [0, 1).
    EXPECT_EQ(first.uniform(), reference1000() / 4294967296.0);
    EXPECT_EQ(second.uniform(), reference1001() / 4294967296.0);
}

TEST_F(RandomGeneratorTest, EngineIsReferenceMt19937)
{
    // The 10000th output of MT19937 with its default seed 5489 is fixed by the standard.
    base::RandomGenerator::setSeed(5489);
    base::RandomGenerator generator;
    double last = 0;
    for (int i = 0; i < 10000; ++i) {
        last = generator.uniform();
    }
    EXPECT_EQ(last, 4123659995.0 / 4294967296.0);
}

TEST_F(RandomGeneratorTest, EqualSeedsGiveEqualSequences)
{
    base::RandomGenerator::setSeed(7);
    base::RandomGenerator a;
    base::RandomGenerator b;
    // reseed(7) restarts b as if seeded 7, the seed a took from the counter, so every later draw
    // must agree.
    b.reseed(7);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(a.uniform(2.0, 3.0), b.uniform(2.0, 3.0));
        EXPECT_EQ(a.exponential(0.5), b.exponential(0.5));
        EXPECT_EQ(a.uniformInt(10u), b.uniformInt(10u));
        EXPECT_EQ(a.uniformInt(-5, 5), b.uniformInt(-5, 5));
    }
}

TEST_F(RandomGeneratorTest, DrawsStayInTheirRanges)
{
    base::RandomGenerator generator;
    bool sawOne = false;
    for (int i = 0; i < 10000; ++i) {
        // uniformInt(n) returns 0 to n inclusive: a bound of 0 can only give 0, and 1 gives 0 or
        // 1.
        EXPECT_EQ(generator.uniformInt(0u), 0u);
        uint32_t bit = generator.uniformInt(1u);
        EXPECT_LE(bit, 1u);
        sawOne |= bit == 1;
        double u = generator.uniform();
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
        // The empty window [4, 4) still returns its bound.
        EXPECT_EQ(generator.uniform(4.0, 4.0), 4.0);
        double window = generator.uniform(-1.0, 1.0);
        EXPECT_GE(window, -1.0);
        EXPECT_LT(window, 1.0);
        EXPECT_GE(generator.exponential(2.0), 0.0);
        int32_t n = generator.uniformInt(-3, 3);
        EXPECT_GE(n, -3);
        EXPECT_LE(n, 3);
        // 2^32 - 2 is the largest bound tried, so the range size n + 1 still fits in 32 bits.
        EXPECT_LE(generator.uniformInt(4294967294u), 4294967294u);
    }
    EXPECT_TRUE(sawOne);
}

TEST_F(RandomGeneratorTest, UniformIntScalesTheOutputRange)
{
    // uniformInt(1) splits the 32-bit outputs in halves: compare with the raw engine.
    base::RandomGenerator::setSeed(99);
    base::RandomGenerator generator;
    std::mt19937 reference(99);
    for (int i = 0; i < 1000; ++i) {
        uint32_t x = reference();
        // With n = 1 the range has 2 values, so outputs below 2^31 give 0 and the rest give 1.
        EXPECT_EQ(generator.uniformInt(1u), x < 0x80000000u ? 0u : 1u);
    }
    // Building generator took seed 99, so getSeed now returns 100, the seed the next generator
    // will take.
    std::mt19937 reference2(base::RandomGenerator::getSeed());
    base::RandomGenerator second;
    for (int i = 0; i < 1000; ++i) {
        uint64_t x = reference2();
        // The 64-bit product is shifted down by 32: x = 2^31 gives 7 * 2^31 >> 32 = 3.
        EXPECT_EQ(second.uniformInt(6u), static_cast<uint32_t>((x * 7u) >> 32));
    }
}

TEST(RandomGeneratorDeathTest, FirstSeedIs42WithoutSetSeed)
{
    // A re-executed child starts with the counter as static initialisation left it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only if the counter starts at 42, the first draw matches mt19937 seeded
    // 42, and the counter then reads 43.
    EXPECT_EXIT(
        {
            bool fresh = base::RandomGenerator::getSeed() == 42;
            base::RandomGenerator generator;
            std::mt19937 reference(42);
            bool same = generator.uniform() == reference() / 4294967296.0;
            std::exit(fresh && same && base::RandomGenerator::getSeed() == 43 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
