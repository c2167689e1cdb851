#include "model/Expression.h"
#include "model/Symbol.h"
#include "model/Type.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    class ExpressionTest : public ::testing::Test
    {
    protected:
        expression_t identifier(const std::string& name)
        {
            return expression_t::createIdentifier(frame.addSymbol(name, type_t::create(INT)));
        }

        expression_t plus(const expression_t& a, const expression_t& b)
        {
            return expression_t::createBinary(PLUS, a, b, position_t(), type_t::create(INT));
        }

        frame_t frame = frame_t::createFrame();
    };
}

TEST_F(ExpressionTest, ConstantsCarryValueAndAnIntTypeWithoutPosition)
{
    const expression_t c = expression_t::createConstant(-5, position_t(4, 6));
    EXPECT_EQ(c.getKind(), CONSTANT);
    EXPECT_EQ(c.getValue(), -5);
    EXPECT_EQ(c.getSize(), 0u);
    EXPECT_EQ(c.getPosition().start, 4);
    EXPECT_EQ(c.getType().getKind(), INT);
    EXPECT_EQ(c.getType().getPosition().end, 2147483647);

    const expression_t d = expression_t::createDouble(2.5);
    EXPECT_EQ(d.getDoubleValue(), 2.5);
    EXPECT_EQ(d.getType().getKind(), DOUBLE);
    EXPECT_EQ(expression_t().getSize(), 0u);
}

TEST_F(ExpressionTest, IdentifierTakesTheSymbolsType)
{
    const symbol_t x = frame.addSymbol("x", type_t::create(CLOCK));
    EXPECT_EQ(expression_t::createIdentifier(x).getType(), x.getType());
    EXPECT_EQ(expression_t::createIdentifier(symbol_t()).getType(), type_t());
}

TEST_F(ExpressionTest, SubstSharesReplacementAndLeaves)
{
    const expression_t x = identifier("x");
    const expression_t one = expression_t::createConstant(1);
    const expression_t sum = plus(x, one);
    const expression_t replacement = plus(identifier("y"), expression_t::createConstant(2));

    const symbol_t xs = frame[0];
    const expression_t result = sum.subst(xs, replacement);
    ASSERT_NE(result, sum);
    EXPECT_EQ(result.getKind(), PLUS);
    EXPECT_EQ(result[0], replacement);
    EXPECT_EQ(result[1], one);
    EXPECT_EQ(sum[0], x);  // the original is unchanged

    // Nothing to replace: inner nodes are rebuilt all the same, leaves shared.
    const expression_t other = sum.subst(frame.addSymbol("z", type_t()), replacement);
    EXPECT_NE(other, sum);
    EXPECT_EQ(other[0], x);
    EXPECT_EQ(expression_t().subst(xs, replacement), expression_t());
    EXPECT_EQ(one.subst(xs, replacement), one);
}

TEST_F(ExpressionTest, CloneSharesSubExpressionsButNotTheNode)
{
    const expression_t sum = plus(identifier("a"), expression_t::createConstant(3));
    expression_t copy = sum.clone();
    EXPECT_NE(copy, sum);
    EXPECT_EQ(copy[0], sum[0]);
    EXPECT_EQ(copy.getType(), sum.getType());
    copy[1] = expression_t::createConstant(4);
    EXPECT_EQ(sum[1].getValue(), 3);
}

TEST_F(ExpressionTest, AssigningAHandleItsOwnSubExpressionKeepsTheSubExpression)
{
    const expression_t a = identifier("a");
    expression_t e = plus(a, expression_t::createConstant(1));
    e = e[0];  // e held the only reference to the sum
    EXPECT_EQ(e, a);

    expression_t f = plus(expression_t::createConstant(2), a);
    f = std::move(f[1]);
    EXPECT_EQ(f, a);
    f = std::move(f);
    EXPECT_EQ(f, a);
}

TEST_F(ExpressionTest, LeavesHaveTexts)
{
    EXPECT_EQ(expression_t().toString(), "");
    EXPECT_EQ(identifier("speed").toString(), "speed");
    EXPECT_EQ(expression_t::createConstant(-12).toString(), "-12");
    EXPECT_EQ(expression_t::createDouble(2.5).toString(), "2.500000");
    try {
        expression_t(INT, position_t()).toString();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Strange expression");
    }
}

TEST_F(ExpressionTest, OrderIsByNodeAndFalseForEmptyHandles)
{
    const expression_t a = expression_t::createConstant(1);
    const expression_t b = expression_t::createConstant(1);
    EXPECT_NE(a, b);
    EXPECT_TRUE((a < b) != (b < a));
    EXPECT_FALSE(a < expression_t());
    EXPECT_FALSE(expression_t() < a);
    EXPECT_EQ(expression_t(), expression_t());
}
