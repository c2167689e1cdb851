// Typing of query formulas and the checks of a formula as a whole.

#include "CheckedModel.h"

#include "parser/ExpressionBuilder.h"
#include "typechecker/TypeChecker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using typechecker_test::CheckedModel;

namespace
{
    /** Checks every query the parser completes, as the query builder does. */
    class CheckingBuilder : public ZALT::ExpressionBuilder
    {
    public:
        // The checker works on the same system the builder fills, so its errors land where the
        // fixture reads them.
        explicit CheckingBuilder(ZALT::TimedAutomataSystem* system) : ExpressionBuilder(system), checker(system) {}

        // Called when a query has been parsed. It pops the finished formula, checks it, and keeps
        // it so that check() can read its type.
        void property() override
        {
            formula = popExpression();
            checker.checkProperty(formula);
        }
        // Scenarios are ignored; no case here uses them.
        void scenario(const char*) override {}

        ZALT::TypeChecker checker;
        ZALT::expression_t formula;
    };

    class QueryTypingTest : public ::testing::Test
    {
    protected:
        QueryTypingTest()
        {
            // count() changes v, so it has a side effect. r is a struct, N is a constant, v is a
            // plain variable and x is a clock. The cases below rely on each of these.
            model.read("int i; int v; const int N = 10; clock x; bool b; chan c;\n"
                       "struct { int a; } r; int count() { return v++; }");
            model.check();
            EXPECT_TRUE(model.errors().empty());
        }

        /**
         * The query's faults as "message @ text", the text being the range
         * the fault is recorded against; "ok" and the formula's type kind
         * when there is none.
         */
        std::vector<std::string> check(const std::string& query)
        {
            // Cleared so that only the diagnostics of this query are collected.
            model.clearDiagnostics();
            CheckingBuilder builder(&model.system);
            EXPECT_EQ(0, parseProperty(query.c_str(), &builder)) << query;
            std::vector<std::string> found;
            for (const ZALT::error_t& error : model.system.getErrors()) {
                // The error's start minus its start line's position gives the column within the
                // query. In "Pr[# <= v](<> b)", v starts at column 8, so substr(8, 1) yields "v".
                const int32_t offset = error.start - static_cast<int32_t>(error.startLine.position);
                found.push_back(error.message + " @ " + query.substr(offset, error.end - error.start));
            }
            if (found.empty()) {
                // Without faults, the result is "ok" followed by the numeric kind of the formula's
                // type, which is compared with FORMULA.
                found.push_back("ok " + std::to_string(static_cast<int>(builder.formula.getType().getKind())));
            }
            return found;
        }

        /** Each query with the faults check() should find in it. */
        void expectFound(const std::vector<std::pair<std::string, std::vector<std::string>>>& cases)
        {
            for (const auto& c : cases) {
                EXPECT_EQ(c.second, check(c.first)) << c.first;
            }
        }

        CheckedModel model;
    };

    using Found = std::vector<std::string>;
    // The result check() gives for a fault-free query whose type kind is FORMULA.
    const std::string FORMULA = "ok " + std::to_string(static_cast<int>(ZALT::Constants::FORMULA));

    TEST_F(QueryTypingTest, ProbabilityQueries)
    {
        // "#" bounds must be compile-time constants, and a named bound must be a clock. The path
        // body must be boolean, and the max or min expression must be an integer. When two
        // probabilities are compared, the faults of both sides are reported left to right.
        const std::vector<std::pair<std::string, Found>> cases = {
            {"Pr[# <= 10](<> b)", {FORMULA}},
            {"Pr[# <= v](<> b)", {"$Must_be_computable_at_compile_time @ v"}},
            {"Pr[x <= N](<> b)", {FORMULA}},
            {"Pr[i <= 5](<> b)", {"$Clock_expected @ i"}},
            {"Pr[<= 5](<> i > 2)", {FORMULA}},
            {"Pr[<= 5](<> x)", {"$Boolean_expected @ x"}},
            {"Pr[<= 5](x U b)", {"$Boolean_expected @ x"}},
            {"Pr[<= 5]([] b) >= 0.5", {FORMULA}},
            {"Pr[i <= v]([] b) >= 0.5", {"$Clock_expected @ i", "$Must_be_computable_at_compile_time @ v"}},
            {"Pr[<= 5](<> b) >= Pr[<= v]([] x)",
             {"$Must_be_computable_at_compile_time @ v", "$Boolean_expected @ x"}},
            {"E[<= 5; 100](max: i)", {FORMULA}},
            {"E[<= 5; v](min: b)", {"$Must_be_computable_at_compile_time @ v"}},
            {"E[<= 5; 100](max: r)", {"$Integer_expected @ r"}},
        };
        expectFound(cases);
    }

    TEST_F(QueryTypingTest, HypothesisTestsNeedAThresholdStrictlyBetweenZeroAndOne)
    {
        // Stored as at-least tests: "<= 1.0" is stored as at least 0, an
        // estimate in disguise.
        const std::vector<std::pair<std::string, Found>> cases = {
            {"Pr[<= 100](<> b) <= 1.0", {"$Invalid_probability_threshold @ Pr[<= 100](<> b) <= 1.0"}},
            {"Pr[<= 100](<> b) >= 0.0", {"$Invalid_probability_threshold @ Pr[<= 100](<> b) >= 0.0"}},
            {"Pr[<= 100](<> b) >= 1.0", {"$Invalid_probability_threshold @ Pr[<= 100](<> b) >= 1.0"}},
            {"Pr[<= 100](<> b) >= 1.5", {"$Invalid_probability_threshold @ Pr[<= 100](<> b) >= 1.5"}},
            {"Pr[<= 100](<> b) <= 0.5", {FORMULA}},
            {"Pr[<= 100](<> b) >= 0.5", {FORMULA}},
        };
        expectFound(cases);
    }

    TEST_F(QueryTypingTest, SimulationsAndExtrema)
    {
        // Simulated expressions may be integers, clocks or a literal 2.5, but not a struct or a
        // side effect. The time bound follows the same rules as in Pr. The filter after ':' must
        // be boolean, and a sup/inf condition in braces must be boolean too.
        const std::vector<std::pair<std::string, Found>> cases = {
            {"simulate 3 [<= 10] { x, i, 2.5 }", {FORMULA}},
            {"simulate 3 [<= 10] { i++ }", {"$Property_must_be_side-effect_free @ i++"}},
            {"simulate 3 [<= 10] { r }", {"$Integer_or_clock_expected @ r"}},
            {"simulate 3 [<= v] { i }", {"$Must_be_computable_at_compile_time @ v"}},
            {"simulate 3 [i <= 10] { i }", {"$Clock_expected @ i"}},
            {"simulate 3 [<= 10] { i } : 2 : b", {FORMULA}},
            {"simulate 3 [<= 10] { i } : x", {"$Boolean_expected @ x"}},
            {"sup: x, i", {FORMULA}},
            {"sup{b}: b", {FORMULA}},
            {"sup{x}: i", {"$Boolean_expected @ x"}},
            {"inf: r", {"$Type_error @ r"}},
            {"sup: count()", {"$Expression_must_be_side-effect_free @ count()"}},
        };
        expectFound(cases);
    }

    TEST_F(QueryTypingTest, PathFormulasMustNotNest)
    {
        // Faults of a whole path formula (side effect, non-boolean body) are reported over the
        // entire query. The nesting fault is reported over the inner conjunction only.
        const std::vector<std::pair<std::string, Found>> cases = {
            {"E<> b", {FORMULA}},
            // The one nesting the grammar itself can build.
            {"A[] (b and A<> i > 1)", {"$Nesting_of_path_quantifiers_is_not_allowed @ b and A<> i > 1"}},
            {"E<> count() > 0",
             {"$Property_must_be_side-effect_free @ E<> count() > 0"}},
            {"E<> x", {"$Type_error @ E<> x"}},
            {"E<> r", {"$Type_error @ E<> r"}},
            {"MITL (b U[1;2] i > 0)", {FORMULA}},
            // Their operands (a threshold, a list) are no constraints, and
            // are not tested for nesting.
            {"Pr[<= 5](<> b) >= 0.5", {FORMULA}},
            {"Pr[<= 5](<> b) >= Pr[<= 5]([] b)", {FORMULA}},
            {"sup: i", {FORMULA}},
        };
        expectFound(cases);
    }

    TEST_F(QueryTypingTest, NestedPathQuantifiersAreReportedAgainstTheInnerFormula)
    {
        // The grammar reads no path quantifier inside an expression, so the
        // nested formulas are built as a builder could hand them over.
        using namespace ZALT;
        using namespace ZALT::Constants;
        // Built directly so that each node has its own known start: b at 1, the inner formulas at
        // 3 and 5, the outer at 7.
        const expression_t b = expression_t::createIdentifier(model.symbolOf("b"), position_t(1, 2));
        const expression_t innerEF = expression_t::createUnary(EF, b, position_t(3, 4), type_t());
        const expression_t innerAG = expression_t::createUnary(AG, b, position_t(5, 6), type_t());
        struct Case
        {
            const char* what;
            expression_t formula;
            std::vector<int32_t> reportedAt;
        };
        // The reported start is the inner quantifier's, 3 or 5, never the outer node's 7.
        const std::vector<Case> cases = {
            {"E<> (E<> b)", expression_t::createUnary(EF, innerEF, position_t(7, 8), type_t()), {3}},
            {"b --> (A[] b)", expression_t::createBinary(LEADSTO, b, innerAG, position_t(7, 8), type_t()), {5}},
        };
        for (const Case& c : cases) {
            model.clearDiagnostics();
            TypeChecker checker(&model.system);
            checker.checkProperty(c.formula);
            std::vector<int32_t> starts;
            for (const ZALT::error_t& error : model.system.getErrors()) {
                EXPECT_EQ("$Nesting_of_path_quantifiers_is_not_allowed", error.message) << c.what;
                starts.push_back(error.start);
            }
            EXPECT_EQ(c.reportedAt, starts) << c.what;
        }
    }
}
