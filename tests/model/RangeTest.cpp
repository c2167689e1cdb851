/*
 * Checks range_t, an inclusive integer interval that is empty when lower exceeds upper. The
 * default range is empty and neutral for join. size returns a 64-bit count. intersect and join
 * return new values and leave their operands unchanged.
 */
#include "model/Range.h"

#include <gtest/gtest.h>

#include <climits>

using ZALT::range_t;

TEST(RangeTest, DefaultIsTheEmptyNeutralElementOfJoin)
{
    const range_t empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.join(range_t(3, 7)), range_t(3, 7));
    EXPECT_EQ(range_t(3, 7).join(empty), range_t(3, 7));
    EXPECT_EQ(range_t(3, 7).intersect(empty), empty);
}

// Size is upper - lower + 1, or 0 when empty: -2..2 gives 5. INT_MIN..INT_MAX gives 2^32, which
// needs 64 bits to hold.
TEST(RangeTest, SizeCountsInclusiveBounds)
{
    const struct
    {
        range_t range;
        uint64_t size;
    } cases[] = {
        {range_t(4), 1},
        {range_t(-2, 2), 5},
        {range_t(7, 5), 0},
        {range_t(INT_MIN, INT_MAX), 4294967296ull},  // does not wrap to 0
        {range_t(INT_MIN, -1), 2147483648ull},
        {range_t(INT_MAX, INT_MAX), 1},
        {range_t(INT_MAX, INT_MIN), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.range.lower << ".." << c.range.upper);
        EXPECT_EQ(c.range.size(), c.size);
    }
}

TEST(RangeTest, IntersectAndJoinArePure)
{
    const range_t a(1, 5);
    const range_t b(7, 9);
    const range_t meet = a.intersect(b);
    // Intersect takes the larger lower bound and the smaller upper bound, giving 7..5, which is
    // empty.
    EXPECT_EQ(meet, range_t(7, 5));
    EXPECT_TRUE(meet.isEmpty());
    EXPECT_EQ(a.join(b), range_t(1, 9));
    EXPECT_EQ(range_t(0, 10).intersect(range_t(3, 20)), range_t(3, 10));
    EXPECT_EQ(a, range_t(1, 5));
    EXPECT_EQ(b, range_t(7, 9));
}

TEST(RangeTest, JoiningTwoEmptyIntervalsCanGiveANonEmptyOne)
{
    // Join takes the smaller lower bound and the larger upper bound, 5 and 8, whether or not
    // either operand is empty.
    const range_t joined = range_t(5, 3).join(range_t(10, 8));
    EXPECT_EQ(joined, range_t(5, 8));
    EXPECT_FALSE(joined.isEmpty());
}

TEST(RangeTest, ContainsAndLowerAtMost)
{
    EXPECT_TRUE(range_t(4).contains(4));
    EXPECT_FALSE(range_t(4).contains(5));
    EXPECT_FALSE(range_t(5, 3).contains(4));
    // lowerAtMost compares lower bounds only, so 1 <= 1 holds even though 1..0 is empty.
    EXPECT_TRUE(range_t(1, 2).lowerAtMost(range_t(1, 0)));
    EXPECT_TRUE(range_t(0, 100).lowerAtMost(range_t(1, 2)));
    EXPECT_FALSE(range_t(2, 2).lowerAtMost(range_t(1, 100)));
    EXPECT_NE(range_t(1, 2), range_t(1, 3));
}
