/*
 * Tests compileSymbolicExpression, which turns guard-typed expressions over clocks into ClockExpr
 * constraint lists, OrExpr/AndExpr trees or constants. SetUp declares two clocks x and y, a
 * three-clock array xs and an integer n in -3..4. Each test then compiles the model and builds
 * guards with the guard, clockSum and clockQuantifier helpers. Constraints are checked by
 * evaluating their i, j and bound expressions against a state that only has its system set, so n
 * reads 0 and clock indices are compared with clockOf. Tests also cover per-constraint analysis
 * data, refused out-of-range bounds, and errors reported at source positions.
 */
#include "ModelFixture.h"

#include "runtime/ClockExpression.h"
#include "runtime/Location.h"
#include "runtime/Variable.h"

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    /** Constraint i, j, bound as evaluated without a state, and its strictness. */
    struct Evaluated
    {
        // i and j are clock indices compared with clockOf values, with 0 on a side that has no
        // clock: x >= 5 is expected as 0 - x <= -5.
        int32_t i, j, bound;
        bool strict;
        bool operator==(const Evaluated& o) const
        {
            return i == o.i && j == o.j && bound == o.bound && strict == o.strict;
        }
    };

    // Lets gtest print mismatches, writing "<}" for a strict constraint and "<=}" for a non-strict
    // one.
    std::ostream& operator<<(std::ostream& out, const Evaluated& e)
    {
        return out << "{" << e.i << ", " << e.j << ", " << e.bound << (e.strict ? ", <}" : ", <=}");
    }

    class SymbolicExpressionTest : public ModelFixture
    {
    protected:
        void SetUp() override
        {
            x = declare("x", clockType());
            y = declare("y", clockType());
            xs = declare("xs", array(clockType(), 0, 2));
            n = declare("n", range(-3, 4));
        }

        int32_t clockOf(const sym& s, int32_t element = 0)
        {
            // Reads the compiled system's variable at the symbol's offset plus element and
            // evaluates it without a state. For a clock this yields the index that constraints
            // use.
            return system->variables[static_cast<size_t>(offsetOf(s) + element)]->evaluate(nullptr);
        }

        std::vector<Evaluated> constraintsOf(Expression* e)
        {
            auto* clock = dynamic_cast<ClockExpr*>(e);
            // A result that is not a ClockExpr fails the test and yields no constraints, so the
            // comparison that follows fails as well.
            if (clock == nullptr) {
                ADD_FAILURE() << "not a ClockExpr";
                return {};
            }
            std::vector<Evaluated> result;
            // The bound may read a variable such as n, so the state must point at the compiled
            // system before evaluating.
            state.system = system.get();
            for (const Constraint& c : clock->getConstraints()) {
                result.push_back({c.i->evaluate(&state), c.j->evaluate(&state), c.bound->evaluate(&state), c.strict});
            }
            return result;
        }

        static expr guard(kind_t kind, const expr& a, const expr& b, position_t at = position_t())
        {
            // Typing the comparison as a guard is what makes the symbolic compiler treat it as a
            // clock condition.
            return bin(kind, a, b, guardType(), at);
        }
        static expr clockSum(kind_t kind, const expr& a, const expr& b) { return bin(kind, a, b, clockType()); }

        /** A quantifier over clock constraints, typed as such. */
        expr clockQuantifier(kind_t kind, const type& domain, const std::function<expr(const expr&)>& body)
        {
            const expr q = quantifier(kind, domain, body);
            // Rebuilds the quantifier from its two operands as a guard-typed binary of the same
            // kind, at the default position.
            return expr::createBinary(kind, q[0], q[1], position_t(), guardType());
        }

        base::Pointer<Expression> symbolic(const expr& e) { return compiler->compileSymbolicExpression(e, nullptr); }

        sym x, y, xs, n;
    };

    TEST_F(SymbolicExpressionTest, ComparisonsBecomeDifferenceConstraints)
    {
        compile(true);
        const int32_t cx = clockOf(x);
        const int32_t cy = clockOf(y);
        struct Case
        {
            const char* text;
            expr e;
            std::vector<Evaluated> constraints;
        };
        // Worked forms: x + 2 < y + 7 moves the constants to one side, giving x - y < 7 - 2 = 5. 5
        // < x flips to 0 - x < -5. x == 3 splits into x <= 3 and 0 - x <= -3. Negating x < 3 gives
        // 0 - x <= -3. The forall over 0..2 unrolls into one constraint per element of xs.
        const std::vector<Case> cases = {
            {"x - y < 3", guard(LT, clockSum(MINUS, id(x), id(y)), num(3)), {{cx, cy, 3, true}}},
            {"x < y", guard(LT, id(x), id(y)), {{cx, cy, 0, true}}},
            {"x >= 5", guard(GE, id(x), num(5)), {{0, cx, -5, false}}},
            {"5 < x", guard(LT, num(5), id(x)), {{0, cx, -5, true}}},
            {"x + 2 < y + 7", guard(LT, clockSum(PLUS, id(x), num(2)), clockSum(PLUS, id(y), num(7))),
             {{cx, cy, 5, true}}},
            {"x > n", guard(GT, id(x), id(n)), {{0, cx, 0, true}}}, // n is 0 in the state
            {"x == 3", guard(EQ, id(x), num(3)), {{cx, 0, 3, false}, {0, cx, -3, false}}},
            {"!(x < 3)", un(NOT, guard(LT, id(x), num(3)), guardType()), {{0, cx, -3, false}}},
            {"forall (q : int[0,2]) xs[q] <= 5",
             clockQuantifier(FORALL, range(0, 2), [&](const expr& q) { return guard(LE, index(id(xs), q), num(5)); }),
             {{clockOf(xs, 0), 0, 5, false}, {clockOf(xs, 1), 0, 5, false}, {clockOf(xs, 2), 0, 5, false}}},
        };
        for (const Case& test : cases) {
            const base::Pointer<Expression> e = symbolic(test.e);
            EXPECT_EQ(constraintsOf(e.get()), test.constraints) << test.text;
        }

        // The analysis data: clock sets and the bound's range.
        const base::Pointer<Expression> ranged = symbolic(guard(LE, clockSum(MINUS, id(x), id(y)), id(n)));
        // clocksI and clocksJ hold the clock indices each side can take. lower and upper are the
        // bound's range, here taken from n's declared -3..4. reads holds the variable offsets the
        // constraint depends on.
        const Constraint& c = dynamic_cast<ClockExpr&>(*ranged).getConstraints()[0];
        EXPECT_EQ(c.clocksI, (std::set<uint32_t>{static_cast<uint32_t>(cx)}));
        EXPECT_EQ(c.clocksJ, (std::set<uint32_t>{static_cast<uint32_t>(cy)}));
        EXPECT_EQ(c.lower, -3);
        EXPECT_EQ(c.upper, 4);
        EXPECT_TRUE(c.reads.count(static_cast<uint32_t>(offsetOf(n))));
        EXPECT_TRUE(c.reads.count(static_cast<uint32_t>(offsetOf(x))));
        const base::Pointer<Expression> zero = symbolic(guard(LT, id(x), id(y)));
        const Constraint& z = dynamic_cast<ClockExpr&>(*zero).getConstraints()[0];
        // A constant bound of 0 has the one-point range 0..0.
        EXPECT_EQ(z.lower, 0);
        EXPECT_EQ(z.upper, 0);
        const base::Pointer<Expression> lowerBound = symbolic(guard(GE, id(x), num(5)));
        const Constraint& reference = dynamic_cast<ClockExpr&>(*lowerBound).getConstraints()[0];
        // In x >= 5 the i side is the clock-less 0, so clocksI holds no clock.
        EXPECT_TRUE(reference.clocksI.empty());
    }

    TEST_F(SymbolicExpressionTest, DisjunctionsAndDataParts)
    {
        compile(true);
        const int32_t cx = clockOf(x);
        // Inequality cannot be a single constraint, so it becomes an OrExpr of x < 3 and x > 3,
        // the latter written as 0 - x < -3.
        const base::Pointer<Expression> differs = symbolic(guard(NEQ, id(x), num(3)));
        auto* either = dynamic_cast<OrExpr*>(differs.get());
        ASSERT_NE(either, nullptr);
        EXPECT_EQ(constraintsOf(either->getLeft()), (std::vector<Evaluated>{{cx, 0, 3, true}}));
        EXPECT_EQ(constraintsOf(either->getRight()), (std::vector<Evaluated>{{0, cx, -3, true}}));

        // An integer comparison inside a guard is data: compiled code, no clock constraint.
        const base::Pointer<Expression> data = symbolic(bin(AND, bin(EQ, id(n), num(2)), guard(LT, id(x), num(1)),
                                                              guardType()));
        // The integer test n == 2 stays compiled data marked trivial, while only the clock part
        // becomes a ClockExpr.
        auto* both = dynamic_cast<AndExpr*>(data.get());
        ASSERT_NE(both, nullptr);
        EXPECT_TRUE(both->getLeft()->isTrivial);
        EXPECT_EQ(dynamic_cast<ClockExpr*>(both->getLeft()), nullptr);
        EXPECT_NE(dynamic_cast<ClockExpr*>(both->getRight()), nullptr);

        // Quantifiers over empty ranges are constants.
        EXPECT_EQ(symbolic(clockQuantifier(FORALL, range(1, 0), [&](const expr& q) {
                      return guard(LE, index(id(xs), q), num(5));
                  }))->evaluate(nullptr), 1);
        EXPECT_EQ(symbolic(clockQuantifier(EXISTS, range(1, 0), [&](const expr& q) {
                      return guard(LE, index(id(xs), q), num(5));
                  }))->evaluate(nullptr), 0);
        // The deadlock keyword stands for what the caller passes.
        base::Pointer<Expression> keyword(new Constant(7));
        // Returns the very pointer passed in, not a copy of it.
        EXPECT_EQ(compiler->compileSymbolicExpression(expr::createDeadlock(), keyword).get(), keyword.get());
    }

    TEST_F(SymbolicExpressionTest, BoundsBeyondTheEncodableRangeAreRefused)
    {
        // ±1073741822 is accepted; a range reaching 1073741823 in either direction is refused.
        const sym inside = declare("inside", range(-1073741822, 1073741822));
        const sym beyond = declare("beyond", range(0, 1073741823));
        const sym below = declare("below", range(-1073741823, 0));
        compile(true);
        EXPECT_NO_THROW(symbolic(guard(LT, id(x), id(inside))));
        for (const sym& s : {beyond, below}) {
            try {
                // The guard's own position is where the error is expected to be reported.
                symbolic(guard(LT, id(x), id(s), position_t(40, 52)));
                ADD_FAILURE() << "accepted " << s.getName();
            } catch (const CompileError& error) {
                EXPECT_STREQ(error.what(), "$Out_of_range_clock_constraint");
                EXPECT_EQ(error.getPosition(), std::make_pair(40, 52));
            }
        }
    }

    TEST_F(SymbolicExpressionTest, ModelFaultsBecomeCompileErrors)
    {
        const sym b = declare("b", boolType());
        compile(true);
        // A conditional choosing between clock comparisons cannot be a constraint.
        const expr choice = expr::createTernary(INLINEIF, id(b), guard(LT, id(x), num(1)), guard(LT, id(y), num(2)),
                                                position_t(7, 30), guardType());
        try {
            symbolic(choice);
            ADD_FAILURE() << "accepted";
        } catch (const CompileError& error) {
            // The message names the operation by its numeric kind.
            EXPECT_EQ(std::string(error.what()), "Operation " + std::to_string(INLINEIF) + " not supported.");
            EXPECT_EQ(error.getPosition(), std::make_pair(7, 30));
        }

        // An exists unrolls into a chain of disjunctions: refused when deeper than any written expression.
        const expr manyChoices = clockQuantifier(EXISTS, range(0, 2500), [&](const expr& q) {
            return guard(GT, id(x), q);
        });
        // Rebuilt with an explicit position so the error can be traced to the quantifier.
        // clockQuantifier always uses the default position.
        const expr atQuantifier = expr::createBinary(EXISTS, manyChoices[0], manyChoices[1], position_t(3, 9),
                                                     guardType());
        try {
            // 0..2500 gives 2501 disjuncts, and the chain they unroll into is deeper than the
            // compiler accepts.
            symbolic(atQuantifier);
            ADD_FAILURE() << "accepted";
        } catch (const CompileError& error) {
            EXPECT_STREQ(error.what(), "$Expression_is_nested_too_deeply");
            EXPECT_EQ(error.getPosition(), std::make_pair(3, 9));
        }
        // A forall of clock constraints merges into one conjunction, however long.
        const base::Pointer<Expression> merged = symbolic(clockQuantifier(FORALL, range(0, 2500), [&](const expr& q) {
            return guard(GT, id(x), q);
        }));
        ASSERT_NE(dynamic_cast<ClockExpr*>(merged.get()), nullptr);
        // One constraint per value 0..2500, merged into a single ClockExpr.
        EXPECT_EQ(dynamic_cast<ClockExpr&>(*merged).getConstraints().size(), 2501u);
        // A short exists is a left-nested chain.
        const base::Pointer<Expression> chain = symbolic(clockQuantifier(EXISTS, range(0, 2), [&](const expr& q) {
            return guard(GT, id(x), q);
        }));
        auto* outer = dynamic_cast<OrExpr*>(chain.get());
        ASSERT_NE(outer, nullptr);
        // The outer OrExpr's left operand is itself an OrExpr, so the chain nests on the left.
        EXPECT_NE(dynamic_cast<OrExpr*>(outer->getLeft()), nullptr);
    }
}
