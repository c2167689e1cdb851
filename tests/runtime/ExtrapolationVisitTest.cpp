/*
 * Drives ExtrapolationInfo as a visitor over clock expressions and checks the bound tables and
 * differences it collects. clockExpr builds a ClockExpr whose Constraint carries clock sets and a
 * range of bound constants, and the visit uses every clock in each set and every value in the
 * range. The tests cover simple constraints, ranges and clock sets, nested composites, supremum
 * and infimum expressions, and ranges at the int32 limit or too large to collect.
 */
#include "runtime/ClockExpression.h"
#include "runtime/ExtrapolationInfo.h"

#include "dbm/Bound.h"

#include <gtest/gtest.h>

#include <new>
#include <set>
#include <vector>

using base::Pointer;

namespace
{
    typedef ExtrapolationInfo::bounds_t bounds;
    typedef std::vector<constraint_t> differences;

    differences listOf(const ExtrapolationInfo& info)
    {
        return differences(info.getDifferences().begin(), info.getDifferences().end());
    }

    /** x_i - x_j bounded by a constant in [lower, upper], over the given clock sets. */
    Pointer<Expression> clockExpr(std::set<uint32_t> clocksI, std::set<uint32_t> clocksJ, int32_t lower,
                                  int32_t upper, bool strict)
    {
        Constraint c;
        // i and j hold the first clock of each set, or 0 when the set is empty, and bound holds
        // the lower end of the range.
        c.i = new Constant(clocksI.empty() ? 0 : static_cast<int32_t>(*clocksI.begin()));
        c.j = new Constant(clocksJ.empty() ? 0 : static_cast<int32_t>(*clocksJ.begin()));
        c.bound = new Constant(lower);
        c.strict = strict;
        c.clocksI = std::move(clocksI);
        c.clocksJ = std::move(clocksJ);
        c.lower = lower;
        c.upper = upper;
        return Pointer<Expression>(new ClockExpr(c));
    }

    TEST(ExtrapolationVisitTest, SimpleConstraints)
    {
        const uint32_t x = 1;
        const uint32_t y = 2;
        struct Case
        {
            const char* text;
            constraint_t constraint;
            bounds lower, upper;
            differences diffs;
        };
        // These constraints are raw encoded bounds whose meaning the text column gives, and the
        // differences keep that raw form.
        const std::vector<Case> cases = {
            {"x < 5", {x, 0, 10}, {{0, 0}}, {{0, 0}, {x, 5}}, {}},
            {"x > 0", {0, x, 0}, {{0, 0}, {x, 0}}, {{0, 0}}, {}},
            {"x >= 0", {0, x, 1}, {{0, 0}}, {{0, 0}}, {}},
            {"x >= 3", {0, x, -5}, {{0, 0}, {x, 3}}, {{0, 0}}, {}},
            {"x - y <= 2", {x, y, 5}, {{0, 0}, {x, 2}}, {{0, 0}, {x, 2}}, {{x, y, 5}}},
            {"x - y < -2", {x, y, -4}, {{0, 0}, {y, 2}}, {{0, 0}, {y, 2}}, {{x, y, -4}}},
            {"x - y <= 0", {x, y, 1}, {{0, 0}, {x, 0}, {y, 0}}, {{0, 0}, {x, 0}, {y, 0}}, {{x, y, 1}}},
        };
        for (const Case& test : cases) {
            ExtrapolationInfo info;
            Pointer<Expression>(new SimpleConstraintExpr(test.constraint))->accept(info);
            // Whole tables are compared, so every case expects clock 0's entry at 0.
            EXPECT_EQ(info.getLowerBounds(), test.lower) << test.text;
            EXPECT_EQ(info.getUpperBounds(), test.upper) << test.text;
            EXPECT_EQ(listOf(info), test.diffs) << test.text;
        }
    }

    TEST(ExtrapolationVisitTest, ClockExprOverRangesAndClockSets)
    {
        const uint32_t x = 1;
        const uint32_t y = 2;
        ExtrapolationInfo info;
        clockExpr({x}, {y}, -1, 1, false)->accept(info);
        // x - y <= 1 lifts x to 1 and x - y <= -1 lifts y to 1, and each value in the range is
        // stored both for x - y non-strict and for y - x strict.
        EXPECT_EQ(info.getLowerBounds(), (bounds{{0, 0}, {x, 1}, {y, 1}}));
        EXPECT_EQ(info.getUpperBounds(), (bounds{{0, 0}, {x, 1}, {y, 1}}));
        const differences expected = {{x, y, dbm::boundLE(-1)}, {x, y, dbm::boundLE(0)}, {x, y, dbm::boundLE(1)},
                                      {y, x, dbm::boundLT(-1)}, {y, x, dbm::boundLT(0)}, {y, x, dbm::boundLT(1)}};
        EXPECT_EQ(listOf(info), expected);

        // One-sided constraints over every clock an index may denote.
        ExtrapolationInfo sides;
        clockExpr({}, {1, 3}, -4, -2, false)->accept(sides); // x_j >= 2..4
        clockExpr({2, 3}, {}, -1, 6, true)->accept(sides);   // x_i < -1..6
        clockExpr({}, {2}, 0, 0, false)->accept(sides);      // x >= 0 records nothing
        clockExpr({}, {4}, 0, 0, true)->accept(sides);       // x > 0
        // Only the extreme of each range counts for bounds: clocks 1 and 3 take a lower bound of 4
        // and clocks 2 and 3 an upper bound of 6, and with clock 0 on one side no difference is
        // stored.
        EXPECT_EQ(sides.getLowerBounds(), (bounds{{0, 0}, {1, 4}, {3, 4}, {4, 0}}));
        EXPECT_EQ(sides.getUpperBounds(), (bounds{{0, 0}, {2, 6}, {3, 6}}));
        EXPECT_TRUE(sides.getDifferences().empty());

        // Visits reach constraints inside composites.
        ExtrapolationInfo nested;
        Pointer<Expression>(new OrExpr(new AndExpr(new Constant(1), clockExpr({x}, {}, 7, 7, false)),
                                       new SimpleConstraintExpr({0, y, dbm::boundLE(-2)})))
            ->accept(nested);
        // The Constant(1) inside the AndExpr contributes nothing, and only the two constraints
        // reach the tables.
        EXPECT_EQ(nested.getUpperBounds(), (bounds{{0, 0}, {x, 7}}));
        EXPECT_EQ(nested.getLowerBounds(), (bounds{{0, 0}, {y, 2}}));
    }

    TEST(ExtrapolationVisitTest, SupremumLeavesUnboundedClocksUnbounded)
    {
        ExtrapolationInfo info;
        info.addUpperBound(3, 7);
        Pointer<Expression>(new ClockSupExpr(new Constant(2), {2, 3}))->accept(info);
        Pointer<Expression>(new ClockInfExpr(new Constant(4), {4}))->accept(info);
        // Clocks without an upper bound take the same large value in both tables, while clock 3
        // keeps its upper bound of 7 but still has its lower bound raised. The constants 2 and 4
        // appear in neither table.
        EXPECT_EQ(info.getLowerBounds(), (bounds{{0, 0}, {2, 1073741823}, {3, 1073741823}, {4, 1073741823}}));
        EXPECT_EQ(info.getUpperBounds(), (bounds{{0, 0}, {2, 1073741823}, {3, 7}, {4, 1073741823}}));
    }

    TEST(ExtrapolationVisitTest, WideRangesEndAndAreRefusedAtTheLimit)
    {
        // A range ending at the largest int32 still ends.
        ExtrapolationInfo edge;
        clockExpr({1}, {2}, 2147483640, 2147483647, false)->accept(edge);
        // The eight values from 2147483640 to 2147483647 give eight differences, so the loop stops
        // at the largest int32 instead of running on.
        EXPECT_EQ(edge.getDifferences().size(), 8u);
        EXPECT_EQ(edge.getUpperBounds().at(1), 2147483647);

        // A range a model can give that would exhaust memory is refused.
        ExtrapolationInfo wide;
        // Both the range of about two billion values and the 3000 × 3000 clock pairs are refused
        // by throwing std::bad_alloc.
        EXPECT_THROW(clockExpr({1}, {2}, -1073741822, 1073741822, true)->accept(wide), std::bad_alloc);
        ExtrapolationInfo manyClocks;
        std::set<uint32_t> clocks;
        for (uint32_t c = 1; c <= 3000; ++c) {
            clocks.insert(c);
        }
        EXPECT_THROW(clockExpr(clocks, clocks, 0, 1, false)->accept(manyClocks), std::bad_alloc);
    }
}
