// Typing of single expressions over declarations read from model text.

#include "CheckedModel.h"

#include "parser/SystemBuilder.h"
#include "typechecker/TypeChecker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;
using typechecker_test::CheckedModel;
using Texts = std::vector<std::string>;

namespace
{
    // Each test starts from one model holding clocks, ints, a bool, a constant, arrays, a record,
    // scalar sets, a channel and a two-argument function, plus a checker over that model that is
    // reused across all of the test's cases.
    class ExpressionTypingTest : public ::testing::Test
    {
    protected:
        CheckedModel model;
        std::unique_ptr<TypeChecker> checker;

        void SetUp() override
        {
            // Every case depends on these names, so the read must succeed with no recorded error.
            ASSERT_EQ(0, model.read("clock x, y; clock xs[3]; int i, j; bool b; const int ci = 3; int arr[3];"
                                    "typedef struct { int a; int b; } Rec; Rec r;"
                                    "typedef scalar[3] S; S s; int sarr[S]; scalar[3] o; chan ch;"
                                    "int f(int a, int b) { return a; }"));
            ASSERT_EQ(Texts{}, model.errors());
            // The checker is made only after the declarations are read, over the same system that
            // parse later writes into.
            checker = std::make_unique<TypeChecker>(&model.system);
        }

        /** Reads the expression and types it; builder faults fail the test. */
        expression_t typed(const std::string& text, bool& wellTyped)
        {
            // Builder diagnostics are asserted empty and then cleared, so model.errors()
            // afterwards holds only what checkExpression reported.
            expression_t expr = model.parse(text);
            EXPECT_EQ(Texts{}, model.errors()) << "reading " << text;
            model.clearDiagnostics();
            // The same expression is returned, with whatever type the checker set on it.
            wellTyped = checker->checkExpression(expr);
            return expr;
        }
    };

    // The type kind an expression must get, or the one error it must report.
    struct TypingCase
    {
        const char* text;
        kind_t kind;           // UNKNOWN: refused
        const char* error;     // the only error, when refused
    };

    TEST_F(ExpressionTypingTest, ClockArithmeticAndTheBooleanFamily)
    {
        // Adding a number to a clock keeps it a clock, but "1 - x" becomes a real expression. "x -
        // y" is a difference and "x - y <= 3" an invariant. Equality on clocks gives a guard and
        // inequality a constraint. Two invariants under || become a constraint, but an invariant
        // || bool stays an invariant. Rates are accepted only in a conjunction, and a disjunction
        // with one is refused.
        const TypingCase cases[] = {
                {"x + 1", CLOCK, nullptr},
                {"1 + x", CLOCK, nullptr},
                {"x - 1", CLOCK, nullptr},
                {"1 - x", REAL_EXPRESSION, nullptr},
                {"x + y", REAL_EXPRESSION, nullptr},
                {"b + x", REAL_EXPRESSION, nullptr},
                {"-x", REAL_EXPRESSION, nullptr},
                {"sqrt(x)", REAL_EXPRESSION, nullptr},
                {"x * 2", REAL_EXPRESSION, nullptr},
                {"x - y", DIFF, nullptr},
                {"i + b", INT, nullptr},
                {"-b", INT, nullptr},
                {"i <? j", INT, nullptr},
                {"x < 5", INVARIANT, nullptr},
                {"5 < x", INVARIANT, nullptr},
                {"x >= 5", INVARIANT, nullptr},
                {"x - y <= 3", INVARIANT, nullptr},
                {"i < j", BOOL, nullptr},
                {"x == 5", GUARD, nullptr},
                {"x == y", GUARD, nullptr},
                {"i == b", BOOL, nullptr},
                {"r == r", BOOL, nullptr},
                {"x != 5", CONSTRAINT, nullptr},
                {"x != y", CONSTRAINT, nullptr},
                {"!(x < 5)", CONSTRAINT, nullptr},
                {"!b", BOOL, nullptr},
                {"(x < 5) || b", INVARIANT, nullptr},
                {"(x < 5) || (y > 3)", CONSTRAINT, nullptr},
                {"(x < 5) && (x == 3)", GUARD, nullptr},
                {"(x < 5) && (y > 3)", INVARIANT, nullptr},
                {"(x == 5) || b", GUARD, nullptr},
                {"x' == 2", INVARIANT_WITH_RATES, nullptr},
                {"2 == x'", INVARIANT_WITH_RATES, nullptr},
                {"x' == 2 && x <= 5", INVARIANT_WITH_RATES, nullptr},
                {"i ? i : b", INT, nullptr},
                {"x' == 2 || x <= 5", UNKNOWN, "$Type_error"},
                {"5 % 2.0", UNKNOWN, "$Type_error"},
                {"1 <? x", UNKNOWN, "$Type_error"},
                {"i' == 1", UNKNOWN, "$Type_error"},
                {"r == 1", UNKNOWN, "$Type_error"},
                {"x ? i : j", UNKNOWN, "$First_argument_of_inline_if_must_be_an_integer"},
                {"b ? i : r", UNKNOWN, "$Incompatible_arguments_to_inline_if"},
                {"i[0]", UNKNOWN, "$Array_expected"},
        };
        for (const TypingCase& c : cases) {
            bool wellTyped = false;
            const expression_t expr = typed(c.text, wellTyped);
            // A refused case must report exactly its one error. An accepted case must report none,
            // and its type must satisfy is(kind).
            if (c.kind == UNKNOWN) {
                EXPECT_FALSE(wellTyped) << c.text;
                EXPECT_EQ(Texts{c.error}, model.errors()) << c.text;
            } else {
                EXPECT_TRUE(wellTyped) << c.text;
                EXPECT_EQ(Texts{}, model.errors()) << c.text;
                EXPECT_TRUE(expr.getType().is(c.kind)) << c.text << " typed " << expr.getType();
            }
            // Diagnostics are cleared after each case so the next one starts empty.
            model.clearDiagnostics();
        }
    }

    TEST_F(ExpressionTypingTest, FormulasConjoinButDoNotDisjoin)
    {
        // Two FORMULA identifiers are made in a separate frame and combined into nodes directly.
        // Both nodes span 3 to 9.
        frame_t frame = frame_t::createFrame();
        const expression_t f = expression_t::createIdentifier(frame.addSymbol("f", type_t::create(FORMULA)));
        const expression_t g = expression_t::createIdentifier(frame.addSymbol("g", type_t::create(FORMULA)));
        expression_t conjunction = expression_t::createBinary(AND, f, g, position_t(3, 9), type_t());
        expression_t disjunction = expression_t::createBinary(OR, f, g, position_t(3, 9), type_t());

        EXPECT_TRUE(checker->checkExpression(conjunction));
        EXPECT_EQ(FORMULA, conjunction.getType().getKind());
        // The disjunction is refused with one type error, placed at the node's start, 3.
        EXPECT_FALSE(checker->checkExpression(disjunction));
        EXPECT_EQ(Texts{"$Type_error"}, model.errors());
        EXPECT_EQ(3, model.system.getErrors()[0].start);
    }

    TEST_F(ExpressionTypingTest, FaultIsReportedOnceWhereItOccurs)
    {
        bool wellTyped = true;
        // Both r + 1 and the product are ill-typed, yet only one error is recorded, spanning
        // product[0], the inner sum where the fault lies.
        const expression_t product = typed("(r + 1) * 2", wellTyped);
        EXPECT_FALSE(wellTyped);
        EXPECT_EQ(Texts{"$Type_error"}, model.errors());
        EXPECT_EQ(product[0].getPosition().start, model.system.getErrors()[0].start);
        EXPECT_EQ(product[0].getPosition().end, model.system.getErrors()[0].end);
        // The product keeps the type the builder gave it: none.
        EXPECT_TRUE(product.getType().isUnknown());
        model.clearDiagnostics();

        // A record as sqrt's argument is reported as not a number.
        typed("sqrt(r)", wellTyped);
        EXPECT_FALSE(wellTyped);
        EXPECT_EQ(Texts{"$Number_expected"}, model.errors());
        model.clearDiagnostics();

        // A wrong body is blamed, and the quantifier finds no type either.
        typed("forall (k : int[0,2]) r", wellTyped);
        EXPECT_FALSE(wellTyped);
        // The body's error comes first, then the quantifier's own type error.
        EXPECT_EQ((Texts{"$Boolean_expected", "$Type_error"}), model.errors());
    }

    // wellTyped and errors are checked separately because a case may report an error and still be
    // typed.
    struct EffectCase
    {
        const char* text;
        bool wellTyped;
        Texts errors;
        Texts warnings;
        kind_t kind;  // the type it ends with, when typed
    };

    TEST_F(ExpressionTypingTest, AssignmentsSubscriptsAndQuantifiers)
    {
        // Some faults are reported while typing still succeeds: "ci += 1" stays INT, "b += 1"
        // stays BOOL, "sarr[i]" stays INT, and the forall with an assignment stays BOOL. "sarr[o]"
        // is refused outright, since o belongs to a different scalar set than S. A sum over clocks
        // gives a real expression.
        const EffectCase cases[] = {
                {"i = 1", true, {}, {}, INT},
                {"x = 2.5", true, {}, {}, CLOCK},
                {"i = x", false, {"$Incompatible_types"}, {}, UNKNOWN},
                {"ci = 1", false, {"$Left_hand_side_value_expected"}, {}, UNKNOWN},
                {"ci += 1", true, {"$Left_hand_side_value_expected"}, {}, INT},
                {"b += 1", true, {"$Increment_operator_can_only_be_used_for_integers_and_cost_variables"}, {}, BOOL},
                {"ci -= 1", false, {"$Left_hand_side_value_expected"}, {}, UNKNOWN},
                {"x -= 1", false, {"$Non-integer_types_must_use_regular_assignment_operator"}, {}, UNKNOWN},
                {"b++", false, {"$Integer_expected"}, {}, UNKNOWN},
                {"ci++", false, {"$Left_hand_side_value_expected"}, {}, UNKNOWN},
                {"++i", true, {}, {}, INT},
                {"arr[b]", true, {}, {}, INT},
                {"sarr[s]", true, {}, {}, INT},
                {"sarr[i]", true, {"$Incompatible_type"}, {}, INT},
                {"sarr[o]", false, {"$Incompatible_type"}, {}, UNKNOWN},
                {"sum (k : int[0,2]) xs[k]", true, {}, {}, REAL_EXPRESSION},
                {"sum (k : int[0,2]) arr[k]", true, {}, {}, INT},
                {"exists (k : int[0,2]) xs[k] > 1", true, {}, {}, CONSTRAINT},
                {"forall (k : int[0,2]) xs[k] < 1", true, {}, {}, INVARIANT},
                {"forall (k : int[0,2]) (arr[k] = 1) > 0", true, {"$Expression_must_be_side-effect_free"}, {}, BOOL},
        };
        for (const EffectCase& c : cases) {
            // Starting from the opposite value means the comparison only passes if the checker's
            // result actually reached the flag.
            bool wellTyped = !c.wellTyped;
            const expression_t expr = typed(c.text, wellTyped);
            EXPECT_EQ(c.wellTyped, wellTyped) << c.text;
            EXPECT_EQ(c.errors, model.errors()) << c.text;
            EXPECT_EQ(c.warnings, model.warnings()) << c.text;
            if (c.kind != UNKNOWN) {
                EXPECT_TRUE(expr.getType().is(c.kind)) << c.text << " typed " << expr.getType();
            }
            model.clearDiagnostics();
        }
    }

    TEST_F(ExpressionTypingTest, CommaWarnsWhenItsLeftOperandChangesNothing)
    {
        // Comma expressions occur in updates and statements; the node is
        // built here as the builder builds it.
        const EffectCase cases[] = {
                {"1|j", true, {}, {"$Expression_does_not_have_any_effect"}, INT},
                {"i = 1|j", true, {}, {}, INT},
                {"i = 1|b", true, {}, {}, BOOL},
                {"i = 1|r", true, {}, {}, STRUCT},
                {"i = 1|ch", false, {"$Incompatible_type_for_comma_expression"}, {}, UNKNOWN},
                {"ch|i = 1", false, {"$Incompatible_type_for_comma_expression"}, {}, UNKNOWN},
        };
        for (const EffectCase& c : cases) {
            const std::string text = c.text;
            const size_t bar = text.find('|');
            // The halves are parsed separately and joined by hand into a COMMA node. The node
            // starts with the right operand's type and spans 1 to 2.
            const expression_t left = model.parse(text.substr(0, bar));
            const expression_t right = model.parse(text.substr(bar + 1));
            expression_t comma = expression_t::createBinary(COMMA, left, right, position_t(1, 2), right.getType());
            EXPECT_EQ(c.wellTyped, checker->checkExpression(comma)) << c.text;
            EXPECT_EQ(c.errors, model.errors()) << c.text;
            EXPECT_EQ(c.warnings, model.warnings()) << c.text;
            if (c.kind != UNKNOWN) {
                EXPECT_TRUE(comma.getType().is(c.kind)) << c.text;
            }
            model.clearDiagnostics();
        }
    }

    TEST_F(ExpressionTypingTest, ReportsGoAgainstTheNamedPart)
    {
        // Increments blame the whole expression, subscripts the index,
        // left-hand-side faults the target.
        const std::pair<const char*, int> cases[] = {{"b++", -1}, {"sarr[i]", 1}, {"ci -= 1", 0}};
        for (const auto& c : cases) {
            bool wellTyped = false;
            const expression_t expr = typed(c.first, wellTyped);
            ASSERT_EQ(1u, model.system.getErrors().size()) << c.first;
            // Each case must report exactly one error, and its range must match the blamed node's
            // position.
            const expression_t blamed = c.second < 0 ? expr : expr[static_cast<uint32_t>(c.second)];
            EXPECT_EQ(blamed.getPosition().start, model.system.getErrors()[0].start) << c.first;
            EXPECT_EQ(blamed.getPosition().end, model.system.getErrors()[0].end) << c.first;
            model.clearDiagnostics();
        }
    }

    TEST_F(ExpressionTypingTest, CallsCompareOnlyTheArgumentsThatExist)
    {
        // Wrong counts were reported by the builder; the typing reads no
        // argument or parameter beyond the shorter list.
        const std::pair<const char*, bool> cases[] = {
                {"f(1)", true}, {"f(1, 2, 3)", true}, {"f(1, 2, r)", true}, {"f(r)", false}, {"f()", true}};
        for (const auto& c : cases) {
            const expression_t call = model.parse(c.first);
            // The builder's count errors are cleared before the check, so only the checker's
            // verdict is compared.
            model.clearDiagnostics();
            EXPECT_EQ(c.second, checker->checkExpression(call)) << c.first;
            EXPECT_EQ(c.second ? Texts{} : Texts{"$Incompatible_argument"}, model.errors()) << c.first;
            // Whatever the arguments, the call is typed with f's result type, INT once prefixes
            // are stripped.
            EXPECT_EQ(INT, call.getType().stripPrefixes().getKind()) << c.first;
            model.clearDiagnostics();
        }
    }

    TEST_F(ExpressionTypingTest, DeepTreesMeetTheBuildersDepthBound)
    {
        // 1501 terms joined by &&. The typing must accept the chain as BOOL.
        std::string shallow = "b";
        for (int k = 0; k < 1500; ++k) {
            shallow += " && b";
        }
        bool wellTyped = false;
        const expression_t deep = typed(shallow, wellTyped);
        EXPECT_TRUE(wellTyped);
        EXPECT_EQ(BOOL, deep.getType().getKind());

        // A million-term guard, fed to the builder as the grammar would
        // feed it (reading it as text is slow under the sanitizer).
        SystemBuilder builder(&model.system);
        // Each call builds one GT node from x and exprNar(1) on the builder's stack, the same
        // calls the grammar would make.
        const auto comparison = [&builder] {
            builder.exprId("x");
            builder.exprNar(1);
            builder.exprBinary(GT);
        };
        comparison();
        // A million comparisons joined by 999,999 ANDs onto the running conjunction, leaving one
        // expression on the stack.
        for (int k = 1; k < 1000000; ++k) {
            comparison();
            builder.exprBinary(AND);
        }
        ASSERT_EQ(1u, builder.getExpressions().size());
        // The builder reports the nesting as too deep yet still leaves the expression, and once
        // that report is cleared the checker accepts it with no error.
        EXPECT_EQ(Texts{"$Expression_is_nested_too_deeply"}, model.errors());
        model.clearDiagnostics();
        EXPECT_TRUE(checker->checkExpression(builder.getExpressions().top()));
        EXPECT_EQ(Texts{}, model.errors());
    }
}
