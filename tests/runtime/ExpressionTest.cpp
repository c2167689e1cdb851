/*
 * Exercises the expression classes against a TestState: wrap-around products, comma sequencing,
 * the read and write sets that composites gather from their operands, which kinds count as
 * constant, negation, passing real values through realResult, refusal of non-trivial operands and
 * the order of visits. Store supplies an operand that writes, and ClockLike one that is
 * non-trivial.
 */
#include "runtime/Expression.h"
#include "runtime/Variable.h"

#include "base/Exceptions.h"
#include "TestState.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
    using base::Pointer;

    // Writes a value into one integer variable and yields it: an update.
    class Store : public TrivialExpression
    {
    public:
        Store(int32_t offset, int32_t value) : offset(offset), value(value) { writes.insert(offset); }
        void accept(::ExpressionVisitor&) override {}
        // Assigns through the state's variable array and returns the stored value, so a test can
        // see that a comma's first operand has run.
        int32_t evaluate(PublicState* state) override { return state->getVariables()[offset] = value; }

    private:
        int32_t offset;
        int32_t value;
    };

    // Stands for a clock constraint: an expression that is not trivial.
    class ClockLike : public Expression
    {
    public:
        ClockLike() { isTrivial = false; }
        void accept(::ExpressionVisitor&) override {}
        Pointer<Expression> negate() override { return this; }
        int32_t evaluate(PublicState*) override { return 1; }
    };

    Pointer<Constant> constant(int32_t v) { return new Constant(v); }

    Pointer<StateVariable> variableAt(int32_t offset, uint32_t index)
    {
        Pointer<StateVariable> v(new StateVariable(0, INT_MIN, INT_MAX, "v", offset));
        // Registering puts this index, not the offset, into the reads of expressions built over
        // the variable, so variableAt(0, 3) reads {3}.
        v->registerAt(index);
        return v;
    }
}

TEST(ProductTest, MultipliesWithWrapAround)
{
    TestState state;
    state.variables[0] = 5;
    EXPECT_EQ(Product(constant(-3), variableAt(0, 0)).evaluate(&state), -15);
    // 65536 × 65536 is 2^32, which wraps to 0; INT_MIN × -1 wraps back to INT_MIN; -1 × (INT_MIN +
    // 1) is exactly INT_MAX.
    EXPECT_EQ(Product(constant(65536), constant(65536)).evaluate(&state), 0);
    EXPECT_EQ(Product(constant(INT_MIN), constant(-1)).evaluate(&state), INT_MIN);
    EXPECT_EQ(Product(constant(-1), constant(INT_MIN + 1)).evaluate(&state), INT_MAX);
}

TEST(CommaExpressionTest, RunsTheFirstOperandForItsEffect)
{
    TestState state;
    CommaExpression comma(new Store(2, 7), constant(4));
    // The first operand's store of 7 into variable 2 happens, but the value returned is the second
    // operand's 4.
    EXPECT_EQ(comma.evaluate(&state), 4);
    EXPECT_EQ(state.variables[2], 7);
}

TEST(ExpressionTest, CompositesUniteTheirOperandsReadAndWriteSets)
{
    Pointer<Expression> read3 = variableAt(0, 3);
    Pointer<Expression> read5 = variableAt(1, 5);
    Product product(constant(2), read3);
    EXPECT_EQ(product.reads, (std::set<uint32_t>{3}));
    CommaExpression comma(new Store(1, 0), read5);
    EXPECT_EQ(comma.reads, (std::set<uint32_t>{5}));
    EXPECT_EQ(comma.writes, (std::set<uint32_t>{1}));
    // Sets pass through nesting, so the negation reports the inner comma's read of 3 and its write
    // of 4.
    NotExpression negation(Pointer<Expression>(new CommaExpression(read3, new Store(4, 1))));
    EXPECT_EQ(negation.reads, (std::set<uint32_t>{3}));
    EXPECT_EQ(negation.writes, (std::set<uint32_t>{4}));
}

TEST(ExpressionTest, OnlyTheConstantsAreConstant)
{
    Pointer<Expression> one = constant(1);
    struct Case
    {
        const char* name;
        Pointer<Expression> expression;
        bool constant;
    } cases[] = {
        {"Constant", one, true},
        {"DoubleConstant", new DoubleConstant(0.5), true},
        {"NotExpression", new NotExpression(one), false},
        {"Product", new Product(constant(2), one), false},
        {"CommaExpression", new CommaExpression(one, one), false},
        {"StateVariable", variableAt(0, 0), false},
        {"ConstantVariable", new ConstantVariable(4), true},
        {"ClockVariable", new ClockVariable("x", 1), true},
    };
    // ClockVariable and ConstantVariable count as constant, while StateVariable and the three
    // composites do not, even when every operand is a constant.
    for (const Case& c : cases) {
        EXPECT_EQ(c.expression->isConstant(), c.constant) << c.name;
    }
}

TEST(NegateTest, NotOfNotIsTheOperandItself)
{
    Pointer<Expression> operand = variableAt(0, 0);
    Pointer<Expression> negation = operand->negate();
    ASSERT_NE(dynamic_cast<NotExpression*>(negation.get()), nullptr);
    // Negating the NotExpression hands back the original operand pointer rather than wrapping it a
    // second time.
    EXPECT_EQ(negation->negate().get(), operand.get());
}

TEST(NegateTest, NegatedConstantIsLogicalNot)
{
    TestState state;
    const int32_t values[] = {0, 1, -1, 42, INT_MIN};
    for (int32_t v : values) {
        Pointer<Expression> c = constant(v);
        Pointer<Expression> negation = c->negate();
        // Each negation is a new constant that holds 1 for 0 and 0 for any other value, INT_MIN
        // included.
        EXPECT_NE(negation.get(), c.get());
        EXPECT_EQ(negation->evaluate(&state), v == 0 ? 1 : 0) << v;
    }
}

TEST(NegateTest, UnownedExpressionSurvivesItsNegation)
{
    // Nobody holds the constant when negate is called: the negation must take it over.
    Pointer<Expression> negation = (new Constant(0))->negate();
    TestState state;
    EXPECT_EQ(negation->evaluate(&state), 1);
}

TEST(DoubleConstantTest, ValueTravelsThroughRealResult)
{
    TestState state;
    state.realResult = -1.0;
    // A DoubleConstant evaluates to 0 and leaves its value in realResult, and the integer
    // expressions after it leave realResult untouched.
    EXPECT_EQ(DoubleConstant(2.5).evaluate(&state), 0);
    EXPECT_EQ(state.realResult, 2.5);
    EXPECT_EQ(Constant(3).evaluate(&state), 3);
    EXPECT_EQ(Product(constant(2), constant(3)).evaluate(&state), 6);
    EXPECT_EQ(state.realResult, 2.5);
}

TEST(PublicStateTest, CopiesDoNotCarryTheRealResult)
{
    TestState state;
    state.realResult = 7.5;
    state.variables[0] = 3;
    // The copy constructor resets realResult to 0 while copying the variables, but assignment
    // keeps the target's own realResult, so 1.5 survives below.
    TestState copy(state);
    EXPECT_EQ(copy.realResult, 0.0);
    EXPECT_EQ(copy.variables[0], 3);
    copy.realResult = 1.5;
    copy = state;
    EXPECT_EQ(copy.realResult, 1.5);
    EXPECT_EQ(copy.getSymbolicState(), nullptr);
    EXPECT_EQ(copy.getConcreteState(), nullptr);
}

TEST(ExpressionTest, CompositesRefuseNonTrivialOperands)
{
    Pointer<Expression> clock(new ClockLike);
    Pointer<Expression> one = constant(1);
    // Returns the Bug message, or "no exception", so a construction that fails to throw shows up
    // as a mismatch.
    auto message = [](auto build) -> std::string {
        try {
            build();
        } catch (const Bug& bug) {
            return bug.what();
        }
        return "no exception";
    };
    EXPECT_EQ(message([&] { NotExpression e(clock); }), "NotExpression used with non-trivial expression.");
    EXPECT_EQ(message([&] { Product e(constant(2), clock); }), "Product used with non-trivial expressions.");
    EXPECT_EQ(message([&] { CommaExpression e(clock, one); }), "CommaExpression used with non-trivial expressions.");
    EXPECT_EQ(message([&] { CommaExpression e(one, clock); }), "CommaExpression used with non-trivial expressions.");
    // The refused constructions released the references they had taken.
    EXPECT_EQ(clock->getReferenceCount(), 1);
    EXPECT_EQ(one->getReferenceCount(), 1);
}

namespace
{
    // Records only these four kinds; visits to any other kind add no entry.
    class KindRecorder : public ExpressionVisitor
    {
    public:
        std::vector<std::string> calls;
        void visitProduct(Product*) override { calls.push_back("Product"); }
        void visitCommaExpression(CommaExpression*) override { calls.push_back("Comma"); }
        void visitConstant(Constant* c) override { calls.push_back("Constant " + std::to_string(c->getValue())); }
        void visitNotExpression(NotExpression*) override { calls.push_back("Not"); }
    };
}

TEST(ExpressionVisitorTest, OperandsAreVisitedFirst)
{
    Product product(constant(2), Pointer<Expression>(new NotExpression(constant(0))));
    KindRecorder recorder;
    product.accept(recorder);
    // Operands are reported before the node itself, depth first and left to right.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"Constant 2", "Constant 0", "Not", "Product"}));

    KindRecorder comma;
    CommaExpression(variableAt(0, 0), Pointer<Expression>(new DoubleConstant(1.5))).accept(comma);
    CommaExpression(constant(7), new ConstantVariable(1)).accept(comma);
    // Both commas share one recorder. The state variable, the DoubleConstant and the
    // ConstantVariable add nothing, since none of them is reported through visitConstant.
    EXPECT_EQ(comma.calls, (std::vector<std::string>{"Comma", "Constant 7", "Comma"}));
}
