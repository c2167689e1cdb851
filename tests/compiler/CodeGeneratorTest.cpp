/*
 * Tests the code generator through the model fixture: each test declares symbols, compiles, then
 * compares the instruction text emitted for an expression with an expected listing, runs the
 * expression against the fixture's test state, or does both. The set helper writes one state
 * variable, and at gives a symbol's offset as text, so expected listings follow whatever layout
 * compilation chose. Compile-time evaluation is tested for leaving no trace in the program, for
 * keeping an emission in progress intact, and for reporting failures at the expression's position.
 */
#include "ModelFixture.h"

#include "runtime/Variable.h"

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    class CodeGeneratorTest : public ModelFixture
    {
    protected:
        /** Sets a state variable of the test state. */
        void set(const sym& s, int32_t value, int32_t element = 0)
        {
            // The symbol's offset plus the element index picks the slot among the system's
            // variables; a slot that is no StateVariable stops this helper through ASSERT_NE, and
            // the value is stored at the variable's own offset in the state.
            auto* variable = dynamic_cast<StateVariable*>(system->variables[offsetOf(s) + element].get());
            ASSERT_NE(nullptr, variable);
            state.variables[variable->getOffset()] = value;
        }
        std::string at(const sym& s) { return std::to_string(offsetOf(s)); }
    };

    TEST_F(CodeGeneratorTest, VariablesAndSubscripts)
    {
        const sym x = declare("x", range(-10, 10));
        const sym i = declare("i", range(0, 9));
        const sym a = declare("a", type::createArray(range(0, 100), range(2, 5)));
        compile();
        // Reading a variable as a value pushes its offset and then loads one cell.
        EXPECT_EQ("push " + at(x) + "; loadN 1", codeOf(id(x)));
        // newLabel marks the current end of the code, so listing(start) shows only what the next
        // emission adds.
        const int32_t start = program->newLabel();
        // Emitting a bare identifier returns its symbol node and leaves only the address on the
        // stack, with no load.
        EXPECT_EQ(node(x), compiler->emitExpression(id(x)));
        EXPECT_EQ("push " + at(x), listing(start));

        const expr element = index(id(a), id(i));
        // The index is loaded and shifted by -2, so the lower bound 2 of range(2, 5) becomes
        // position 0 before the array instruction checks it.
        EXPECT_EQ("push " + at(a) + "; push " + at(i) + "; loadN 1; push -2; plus; array 4 1",
                  codeOf(element, false));
        set(i, 3);
        set(a, 77, 1);
        // i = 3 gives 3 - 2 = 1, so the element stored at slot 1 (77) is read.
        EXPECT_EQ(77, run(element));
        set(i, 6);
        // i = 6 lies above the index range 2..5, so running the access fails instead of reading
        // beyond a.
        EXPECT_EQ("Index out of range", failure<CannotEvaluateExpression>([&] { run(element); }));
    }

    TEST_F(CodeGeneratorTest, OperatorRows)
    {
        const sym a = declare("a", range(-10, 10));
        const sym b = declare("b", range(-10, 10));
        const type pair = record({intType(), boolType()}, {"n", "f"});
        const sym r = declare("r", pair);
        const sym s = declare("s", pair);
        compile();
        const std::string va = "push " + at(a) + "; loadN 1; ";
        const std::string vb = "push " + at(b) + "; loadN 1; ";
        struct Case
        {
            expr e;
            std::string code;
        };
        // The rows show operators rewritten into fewer primitives: a - b as a + (-b), >= as not <,
        // > as not <=; records are compared over their two cells with compareN 2, and != is that
        // comparison negated.
        const std::vector<Case> cases = {
            {bin(MINUS, id(a), id(b)), va + vb + "uminus; plus"},
            {bin(GE, id(a), id(b)), va + vb + "lt; not"},
            {bin(GT, id(a), id(b)), va + vb + "le; not"},
            {bin(MOD, id(a), id(b)), va + vb + "mod"},
            {bin(EQ, id(r), id(s)), "push " + at(r) + "; push " + at(s) + "; compareN 2"},
            {bin(NEQ, id(r), id(s)), "push " + at(r) + "; push " + at(s) + "; compareN 2; not"},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.code, codeOf(c.e)) << c.e.toString();
        }
    }

    TEST_F(CodeGeneratorTest, ConnectivesShortCircuit)
    {
        const sym a = declare("a", range(-10, 10));
        const sym zero = declare("zero", range(0, 1));
        compile();
        // The right operand divides by zero: running it would fail.
        const expr failing = bin(EQ, bin(DIV, num(1), id(zero)), num(1));
        set(a, 0);
        // a = 0 makes AND false before the right operand runs, so the division by zero is never
        // reached.
        EXPECT_EQ(0, run(bin(AND, id(a), failing)));
        set(a, 5);
        // a = 5 makes OR true without running the right operand.
        EXPECT_EQ(1, run(bin(OR, id(a), failing)));
        // With a = 5 the AND must run its right operand, which shows that the operand really fails
        // when reached.
        EXPECT_EQ("Division by zero", failure<CannotEvaluateExpression>([&] { run(bin(AND, id(a), failing)); }));
        set(a, 0);
        // Both sides are false (a = 0 and 0 < 0), so OR yields 0.
        EXPECT_EQ(0, run(bin(OR, id(a), bin(LT, id(a), num(0)))));
    }

    TEST_F(CodeGeneratorTest, ConditionalWithVariableAndConstantYieldsAValue)
    {
        const sym c = declare("c", boolType());
        const sym v = declare("v", range(0, 50));
        compile();
        const expr e = cond(id(c), id(v), num(9));
        const int32_t start = program->newLabel();
        // A conditional yields a value, not a reference, so no node is returned; the variable
        // branch is loaded and then jumps over the other branch.
        EXPECT_EQ(nullptr, compiler->emitExpression(e));
        EXPECT_NE(std::string::npos, listing(start).find("; load; jmp "));
        set(v, 42);
        set(c, 1);
        // c = 1 picks v (42), c = 0 picks the constant 9.
        EXPECT_EQ(42, run(e));
        set(c, 0);
        EXPECT_EQ(9, run(e));
        // Constant then part, variable else part: the load follows the else part.
        set(c, 1);
        EXPECT_EQ(9, run(cond(id(c), num(9), id(v))));
        set(c, 0);
        EXPECT_EQ(42, run(cond(id(c), num(9), id(v))));
    }

    TEST_F(CodeGeneratorTest, ReceiveLabelIsTheNegatedChannel)
    {
        declare("first", chanType());
        const sym ch = declare("ch", chanType());
        compile();
        // The two directions give labels of equal size and opposite sign; the sync built with 0
        // gives the negative one.
        EXPECT_EQ(-2, run(expr::createSync(id(ch), 0)));
        EXPECT_EQ(2, run(expr::createSync(id(ch), 1)));
    }

    TEST_F(CodeGeneratorTest, QuantifiersUnroll)
    {
        const sym a = declare("a", array(range(0, 5), 0, 2));
        const sym y = declare("y", clockType());
        compile();
        // range(3, 2) is empty: forall folds to true, exists to false and sum to 0, with no loop
        // left in the code.
        EXPECT_EQ("push 1", codeOf(quantifier(FORALL, range(3, 2), [](const expr& q) { return bin(LT, q, num(0)); })));
        EXPECT_EQ("push 0", codeOf(quantifier(EXISTS, range(3, 2), [](const expr& q) { return bin(LT, q, num(0)); })));
        EXPECT_EQ("push 0", codeOf(quantifier(SUM, range(3, 2), [](const expr& q) { return q; })));
        // A real-valued body makes even the empty sum a double zero.
        EXPECT_EQ("opDoublePush 0", codeOf(quantifier(SUM, range(3, 2), [&](const expr& q) {
                      return bin(MULT, num(2), id(y), type::create(REAL_EXPRESSION));
                  })));

        const expr positive = quantifier(FORALL, range(0, 2), [&](const expr& q) {
            return bin(GT, index(id(a), q), num(0));
        });
        const std::string code = codeOf(positive);
        size_t jumps = 0;
        for (size_t at = code.find("jmpz"); at != std::string::npos; at = code.find("jmpz", at + 1)) {
            ++jumps;
        }
        // The three unrolled comparisons are linked by two jmpz, one fewer than the number of
        // elements.
        EXPECT_EQ(2u, jumps);
        // Each round starts from all ones (result 1) and zeroes one element, so every position
        // must be able to make the result 0.
        for (int element = 0; element < 3; ++element) {
            set(a, 1, 0);
            set(a, 1, 1);
            set(a, 1, 2);
            EXPECT_EQ(1, run(positive));
            set(a, 0, element);
            EXPECT_EQ(0, run(positive)) << element;
        }
        const expr total = quantifier(SUM, range(0, 2), [&](const expr& q) { return index(id(a), q); });
        set(a, 2, 0);
        set(a, 3, 1);
        set(a, 4, 2);
        // 2 + 3 + 4 = 9.
        EXPECT_EQ(9, run(total));
    }

    TEST_F(CodeGeneratorTest, QuantifierBoundsAtTheEndOfTheIntRange)
    {
        compile();
        // The loop ends at INT32_MAX instead of wrapping around.
        const expr e = quantifier(SUM, range(2147483646, 2147483647), [](const expr&) { return num(1); });
        // The two values 2147483646 and 2147483647 each add 1, giving 2.
        EXPECT_EQ(2, run(e));
        // A range holding only INT32_MIN still runs its body once.
        const expr f = quantifier(EXISTS, range(-2147483647 - 1, -2147483647 - 1), [](const expr& q) {
            return bin(EQ, q, num(-2147483647 - 1));
        });
        EXPECT_EQ(1, run(f));
    }

    TEST_F(CodeGeneratorTest, ClockConstraints)
    {
        const sym x = declare("x", clockType());
        const sym y = declare("y", clockType());
        const sym b = declare("b", boolType());
        compile();
        const std::string cx = "push " + at(x) + "; loadN 1";
        const std::string cy = "push " + at(y) + "; loadN 1";
        struct Case
        {
            expr e;
            std::string code;
        };
        // Each constraint becomes clock, clock, bound, then cexpr 1 for < and cexpr 0 for <=
        // forms: x >= 3 turns into 0 - x <= -3, x == 2 into x - 0 <= 2 and 0 - x <= -2 joined by
        // and, and x + 2 < 5 into x - 0 < -2 + 5.
        const std::vector<Case> cases = {
            {bin(LT, bin(MINUS, id(x), id(y), clockType()), num(5), guardType()), cx + "; " + cy + "; push 5; cexpr 1"},
            {bin(GE, id(x), num(3), guardType()), "push 0; " + cx + "; push 3; uminus; cexpr 0"},
            {bin(EQ, id(x), num(2), guardType()),
             cx + "; push 0; push 2; cexpr 0; push 0; " + cx + "; push 2; uminus; cexpr 0; and"},
            {bin(LT, bin(PLUS, id(x), num(2), clockType()), num(5), guardType()),
             cx + "; push 0; push 2; uminus; push 5; plus; cexpr 1"},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.code, codeOf(c.e)) << c.e.toString();
        }
        state.clocks = {0, 4, 1, 0};
        // Both results agree with x = 4: 4 >= 3 holds and 4 + 2 < 5 does not.
        EXPECT_EQ(1, run(bin(GE, id(x), num(3), guardType())));
        EXPECT_EQ(0, run(bin(LT, bin(PLUS, id(x), num(2), clockType()), num(5), guardType())));

        // A conditional over constraints is no difference constraint: an
        // error of the model at its range, not an internal failure.
        const expr mixed = expr::createTernary(INLINEIF, id(b), bin(LT, id(x), num(3), guardType()),
                                               bin(GT, id(x), num(5), guardType()), position_t(40, 60), guardType());
        try {
            codeOf(mixed);
            FAIL() << "compiled";
        } catch (const CompileError& error) {
            // The message names the whole conditional, and the error carries its position 40..60.
            EXPECT_EQ("Cannot normalise " + mixed.toString(), error.what());
            EXPECT_EQ(40, error.getPosition().first);
            EXPECT_EQ(60, error.getPosition().second);
        }
        // != has no single difference-constraint form.
        EXPECT_EQ("Cannot normalise x != 3",
                  failure<CompileError>([&] { codeOf(bin(NEQ, id(x), num(3), guardType())); }));
        // Two clocks of one sign cannot be normalised either.
        EXPECT_NE("none", failure<CompileError>([&] {
            // Only that a CompileError is raised is checked here, not its text.
            codeOf(bin(LT, bin(PLUS, id(x), id(y), clockType()), num(5), guardType()));
        }));
    }

    TEST_F(CodeGeneratorTest, RealValuedArithmetic)
    {
        const sym x = declare("x", clockType());
        const sym b = declare("b", boolType());
        compile();
        const expr root = expr::createUnary(SQRT, num(2), position_t(), type::create(DOUBLE));
        // The integer argument is converted to a double first; a math function marks the system as
        // using them and no longer integer-only.
        EXPECT_EQ("push 2; opInt2Double; opDoubleSqrt", codeOf(root));
        EXPECT_TRUE(system->usesMathFunctions);
        EXPECT_FALSE(system->integerOnly);

        const expr product = bin(MULT, expr::createDouble(1.5), id(x), type::create(REAL_EXPRESSION));
        // The clock is loaded as an integer and converted with opDoubleLoad before the
        // multiplication.
        EXPECT_EQ("opDoublePush 1.5; push " + at(x) + "; loadN 1; opDoubleLoad; opDoubleMul", codeOf(product));

        // A real-typed conditional is no literal: refused instead of read as one.
        const expr choice = cond(id(b), expr::createDouble(1.5), expr::createDouble(2.5), type::create(DOUBLE));
        EXPECT_EQ("$Cannot_build_expression", failure<CompileError>([&] {
            codeOf(bin(MULT, choice, id(x), type::create(REAL_EXPRESSION)));
        }));
    }

    TEST_F(CodeGeneratorTest, ShapesWithoutARuleAreModelErrors)
    {
        const sym a = declare("a", range(0, 3));
        compile();
        const expr deadlock = expr::createDeadlock(position_t(5, 13));
        // A deadlock expression has no code rule, so it fails with the generic build message.
        EXPECT_EQ("$Cannot_build_expression", failure<CompileError>([&] { codeOf(deadlock); }));
        // Assigning to a value.
        const expr target = bin(PLUS, id(a), num(1));
        EXPECT_EQ("Expression does not evaluate to a reference",
                  failure<CompileError>([&] { codeOf(assign(ASSIGN, target, num(1))); }));
    }

    // ---- compile-time evaluation ------------------------------------------------------

    TEST_F(CodeGeneratorTest, EvaluateLeavesNothingBehind)
    {
        compile(true);
        const size_t code = program->getCodeSize();
        const size_t variables = system->variables.size();
        // Evaluating must add neither code nor variables.
        EXPECT_EQ(5, compiler->evaluate(bin(PLUS, num(2), num(3))));
        EXPECT_EQ(code, program->getCodeSize());
        EXPECT_EQ(variables, system->variables.size());

        try {
            compiler->evaluate(bin(DIV, num(1), num(0), intType(), position_t(7, 12)));
            FAIL() << "evaluated";
        } catch (const CannotEvaluateExpression& error) {
            // The failure carries the given position 7..12, and even then the code size is
            // restored.
            EXPECT_STREQ("Division by zero", error.what());
            EXPECT_EQ(7, error.getPosition().first);
            EXPECT_EQ(12, error.getPosition().second);
        }
        EXPECT_EQ(code, program->getCodeSize());
    }

    TEST_F(CodeGeneratorTest, NestedEvaluationKeepsTheOuterPieceAndWindow)
    {
        const sym v = declare("v", range(0, 9));
        compile(true);
        // Two pushes are emitted and code and window snapshotted, so the nested evaluation can be
        // checked to leave both untouched.
        const int32_t start = program->newLabel();
        program->emit(position_t(), op_t::push, offsetOf(v));
        program->emit(position_t(), op_t::push, 4);
        const std::vector<int32_t> code = program->getCode();
        const std::vector<uint32_t> window = program->getWindow();
        // A quantifier bound met while emitting: evaluated in the middle.
        EXPECT_EQ(12, compiler->evaluate(bin(MULT, num(3), num(4))));
        EXPECT_EQ(code, program->getCode());
        EXPECT_EQ(window, program->getWindow());
        // Folding goes on across the evaluation: push 4; push 1; plus folds.
        program->emit(position_t(), op_t::push, 1);
        program->emit(position_t(), op_t::plus);
        // 4 and 1 fold into 5, which shows the window survived the evaluation.
        EXPECT_EQ("push " + std::to_string(offsetOf(v)) + "; push 5", listing(start));
    }

    TEST_F(CodeGeneratorTest, EvaluationReachingForAStateIsAnError)
    {
        const sym g = declare("g", range(0, 9));
        const sym x = declare("x", clockType());
        FunctionBuilder setsGlobal = function("setsGlobal", intType(), {});
        setsGlobal.add(new ExprStatement(assign(ASSIGN, id(g), num(1))));
        setsGlobal.add(new ReturnStatement(num(1)));
        FunctionBuilder resetsClock = function("resetsClock", intType(), {});
        resetsClock.add(new ExprStatement(assign(ASSIGN, id(x), num(0))));
        resetsClock.add(new ReturnStatement(num(2)));
        compile();
        // Both calls would change a state, one a global and one a clock, so compile-time
        // evaluation refuses them at the call's position 30..35.
        for (const sym& f : {setsGlobal.symbol(), resetsClock.symbol()}) {
            try {
                compiler->evaluate(call(f, {}, position_t(30, 35)));
                FAIL() << "evaluated";
            } catch (const CannotEvaluateExpression& error) {
                EXPECT_STREQ("$Must_be_computable_at_compile_time", error.what());
                EXPECT_EQ(30, error.getPosition().first);
            }
        }
        // Run-time evaluation of the same call works on a state.
        state.system = system.get();
        // On a state the call assigns g and returns 1.
        EXPECT_EQ(1, run(call(setsGlobal.symbol(), {})));
    }

    TEST_F(CodeGeneratorTest, DeepExpressionsCompileAndEvaluate)
    {
        const sym c = declare("c", constant(boolType()), num(1));
        compile();
        const int depth = 2000; // the deepest expression the reader builds
        expr sum = num(1);
        expr nest = num(7);
        // Builds a left-nested sum of 2000 ones and a chain of conditionals on the true constant
        // c, each picking the level below.
        for (int k = 1; k < depth; ++k) {
            sum = bin(PLUS, sum, num(1));
            nest = cond(id(c), nest, num(k), intType());
        }
        // The 1999 additions on top of num(1) give 2000; every conditional picks its then part
        // down to 7.
        EXPECT_EQ(depth, compiler->evaluate(sum));
        EXPECT_EQ(7, compiler->evaluate(nest));
        EXPECT_EQ(depth, run(sum));
    }
}
