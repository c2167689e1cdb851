/*
 * Checks ExtrapolationInfo, which keeps maximum lower and upper bounds per clock plus a set of
 * difference constraints. addConstraint feeds both: a one-sided constraint raises a bound, and a
 * difference between two distinct non-zero clocks is stored and also raises bounds on its clocks.
 * The tests cover printing, the raise-only rule, equality, merging with skipped clocks and
 * transfer between clock sets.
 */
#include "runtime/ExtrapolationInfo.h"

#include "dbm/Bound.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
    std::string text(const ExtrapolationInfo& info)
    {
        std::ostringstream out;
        out << info;
        return out.str();
    }

    // Build x_i - x_j <= c and x_i - x_j < c in the dbm bound encoding.
    constraint_t le(uint32_t i, uint32_t j, int32_t c) { return constraint_t{i, j, dbm::boundLE(c)}; }
    constraint_t lt(uint32_t i, uint32_t j, int32_t c) { return constraint_t{i, j, dbm::boundLT(c)}; }
}

TEST(ExtrapolationInfoTest, FreshInfoText)
{
    // A fresh info already holds clock 0 at 0 in both tables and has no differences.
    EXPECT_EQ(text(ExtrapolationInfo()),
              "Maximum lower bounds: (0,0) \nMaximum upper bounds: (0,0) \nDifference constraints: \n");
}

TEST(ExtrapolationInfoTest, TextListsEntriesInClockOrder)
{
    ExtrapolationInfo info;
    info.addUpperBound(2, 7);
    info.addLowerBound(1, 3);
    info.addConstraint(le(1, 2, 2));
    info.addConstraint(lt(2, 1, -1));
    // x1 - x2 <= 2 lifts clock 1's upper bound to 2 but not its lower bound of 3, and x2 - x1 < -1
    // would lift clock 1 only to 1, so it adds just a difference.
    EXPECT_EQ(text(info), "Maximum lower bounds: (0,0) (1,3) \n"
                          "Maximum upper bounds: (0,0) (1,2) (2,7) \n"
                          "Difference constraints: x1-x2<=2 x2-x1<-1 \n");
}

TEST(ExtrapolationInfoTest, RaisingNeverLowers)
{
    ExtrapolationInfo info;
    EXPECT_EQ(info.getLowerBound(3), ExtrapolationInfo::noBound);
    EXPECT_TRUE(info.addLowerBound(3, -5)); // a new entry changes even when negative
    EXPECT_EQ(info.getLowerBound(3), -5);
    EXPECT_TRUE(info.addLowerBound(3, 4));
    // An equal or lower value reports no change and is ignored.
    EXPECT_FALSE(info.addLowerBound(3, 4));
    EXPECT_FALSE(info.addLowerBound(3, 2));
    EXPECT_EQ(info.getLowerBound(3), 4);
    EXPECT_TRUE(info.addUpperBound(3, ExtrapolationInfo::unbounded));
    EXPECT_EQ(info.getUpperBound(3), ExtrapolationInfo::unbounded);
    EXPECT_EQ(info.getUpperBound(0), 0);
}

TEST(ExtrapolationInfoTest, CollectsSimpleConstraints)
{
    const uint32_t x = 1;
    const uint32_t y = 2;
    const struct
    {
        const char* name;
        constraint_t constraint;
        int32_t lowerX, upperX, lowerY, upperY;
        bool difference;
    } cases[] = {
        {"x < 5", lt(x, 0, 5), ExtrapolationInfo::noBound, 5, ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, false},
        {"x > 0", lt(0, x, 0), 0, ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, false},
        {"x >= 0", le(0, x, 0), ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, false},
        {"x >= 3", le(0, x, -3), 3, ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, false},
        {"x <= -1", le(x, 0, -1), ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, false},
        {"x - y <= 2", le(x, y, 2), 2, 2, ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, true},
        {"x - y < -2", lt(x, y, -2), ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, 2, 2, true},
        {"x - y <= 0", le(x, y, 0), 0, 0, 0, 0, true},
        {"x - x <= 4", le(x, x, 4), ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, ExtrapolationInfo::noBound, false},
    };
    // Traced rules: x - 0 below c gives x an upper bound of c unless c is negative; 0 - x below c
    // gives a lower bound of -c, except non-strict x >= 0, which adds nothing; x - y below c
    // raises both bounds of x to c when c > 0, both bounds of y to -c when c < 0, and all four
    // when c = 0; x - x adds nothing.
    for (const auto& c : cases) {
        ExtrapolationInfo info;
        info.addConstraint(c.constraint);
        EXPECT_EQ(info.getLowerBound(x), c.lowerX) << c.name;
        EXPECT_EQ(info.getUpperBound(x), c.upperX) << c.name;
        EXPECT_EQ(info.getLowerBound(y), c.lowerY) << c.name;
        EXPECT_EQ(info.getUpperBound(y), c.upperY) << c.name;
        EXPECT_EQ(info.getDifferences().count(c.constraint), c.difference ? 1u : 0u) << c.name;
        EXPECT_EQ(info.getDifferences().size(), c.difference ? 1u : 0u) << c.name;
    }
}

TEST(ExtrapolationInfoTest, EqualityCoversEveryTable)
{
    EXPECT_EQ(ExtrapolationInfo(), ExtrapolationInfo());
    ExtrapolationInfo lower, upper, difference;
    lower.addLowerBound(0, 1);
    upper.addUpperBound(2, 0);
    difference.addConstraint(le(1, 2, 0));
    difference.addConstraint(le(1, 2, 0));
    for (const ExtrapolationInfo* raised : {&lower, &upper, &difference}) {
        EXPECT_NE(*raised, ExtrapolationInfo());
        EXPECT_FALSE(*raised == ExtrapolationInfo());
    }
    // Same bounds, different differences.
    ExtrapolationInfo other;
    other.addConstraint(le(1, 2, 0));
    other.addConstraint(lt(1, 2, 0));
    EXPECT_NE(other, difference);
}

TEST(ExtrapolationInfoTest, MergeRaisesAndReportsChange)
{
    ExtrapolationInfo info;
    info.addConstraint(le(1, 2, 3));
    ExtrapolationInfo copy = info;
    // Merging an info into itself reports no change and leaves it as it was.
    EXPECT_FALSE(info.merge(info));
    EXPECT_EQ(info, copy);

    ExtrapolationInfo other;
    other.addUpperBound(1, 1); // lower than ours: no change
    EXPECT_FALSE(info.merge(other));
    other.addLowerBound(4, 6);
    // The new lower bound for clock 4 is the only change, so merge reports true, while the upper
    // bound 1 for clock 1 stays below the 3 from x1 - x2 <= 3.
    EXPECT_TRUE(info.merge(other));
    EXPECT_EQ(info.getLowerBound(4), 6);
    EXPECT_EQ(info.getUpperBound(1), 3);
    EXPECT_FALSE(info.merge(other));
}

TEST(ExtrapolationInfoTest, SkippedClocksStillBringTheirDifferences)
{
    ExtrapolationInfo other;
    other.addConstraint(le(1, 2, 3));
    ExtrapolationInfo::clockset_t all{0, 1, 2};
    ExtrapolationInfo info;
    // With clocks 0, 1 and 2 listed, no bound is copied, yet the difference is copied, and that
    // alone makes merge report a change.
    EXPECT_TRUE(info.merge(other, all));
    EXPECT_EQ(info.getUpperBound(1), ExtrapolationInfo::noBound);
    EXPECT_EQ(info.getDifferences(), other.getDifferences());
    EXPECT_FALSE(info.merge(other, all));

    ExtrapolationInfo::clockset_t onlyTwo{2};
    // Clock 1 is no longer listed, so its upper bound of 3 is now taken.
    EXPECT_TRUE(info.merge(other, onlyTwo));
    EXPECT_EQ(info.getUpperBound(1), 3);
}

TEST(ExtrapolationInfoTest, TransferMovesBoundsAndDifferences)
{
    // Clocks 1 (in A) and 3 (not in A); B = {4, 5}.
    ExtrapolationInfo source;
    source.addLowerBound(1, 7);
    source.addUpperBound(1, 8);
    source.addConstraint(lt(3, 1, 50));  // only j in A
    source.addConstraint(le(1, 2, 40));  // only i in A (2 not in A)
    ExtrapolationInfo::clockset_t a{1, 6};
    source.addConstraint(le(1, 6, -9));  // both in A
    source.addConstraint(le(3, 2, 60));  // neither
    ExtrapolationInfo::clockset_t b{4, 5};

    // Each clock of B takes the largest bound among the clocks of A, here 40 over 9, even though
    // clock 1 was given 7 and 8 directly.
    ExtrapolationInfo result = ExtrapolationInfo::transfer(source, a, b);
    // Clock 1 has 40 from x1 - x2 <= 40, clock 6 has 9 from x1 - x6 <= -9.
    for (uint32_t d : b) {
        EXPECT_EQ(result.getLowerBound(d), 40);
        EXPECT_EQ(result.getUpperBound(d), 40);
    }
    // No clock outside B keeps a bound, and the new differences raise none, so clock 3 stays at
    // noBound although it appears in them.
    for (uint32_t clock : {1u, 2u, 3u, 6u}) {
        EXPECT_EQ(result.getLowerBound(clock), ExtrapolationInfo::noBound) << clock;
        EXPECT_EQ(result.getUpperBound(clock), ExtrapolationInfo::noBound) << clock;
    }
    EXPECT_EQ(result.getLowerBound(0), 0);
    ExtrapolationInfo::differences_t expected{
        lt(3, 4, 50), lt(3, 5, 50),   // (i, d) for d in B
        le(4, 2, 40), le(5, 2, 40),   // (d, j)
        le(4, 5, -9), le(5, 4, -9),   // distinct pairs of B
    };
    // The constraint over clocks 3 and 2, neither of them in A, is dropped.
    EXPECT_EQ(result.getDifferences(), expected);
}

TEST(ExtrapolationInfoTest, TransferSkipsTheDiagonal)
{
    ExtrapolationInfo source;
    source.addConstraint(le(4, 1, 2));   // only j in A, and i is in B
    source.addConstraint(le(1, 5, 3));   // only i in A, and j is in B
    ExtrapolationInfo result = ExtrapolationInfo::transfer(source, {1}, {4, 5});
    // Pairs that would put the same clock of B on both sides, (4, 4) and (5, 5), are left out.
    ExtrapolationInfo::differences_t expected{le(4, 5, 2), le(4, 5, 3)};
    EXPECT_EQ(result.getDifferences(), expected);
}

TEST(ExtrapolationInfoTest, VisitsSkipMissingExpressions)
{
    ExtrapolationInfo info;
    Location location(0, 0, 0, "A", false, false);
    Edge edge;
    location.accept(info);
    edge.accept(info);
    // Neither the location nor the default edge carries an expression, so the visits change
    // nothing.
    EXPECT_EQ(info, ExtrapolationInfo());
}
