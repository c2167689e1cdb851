// The query language, observed through the builder calls it makes.

#include "GrammarRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using parser_test::GrammarRun;
using Calls = std::vector<std::string>;

namespace
{
    /** The calls of the query operations, in order. */
    Calls queryCalls(const GrammarRun& run)
    {
        // Keeps only lines whose text begins with a query operation's name, so operand pushes such
        // as exprId and exprNar drop out; the seven-character prefix "exprPro" covers all four
        // exprProba operations. For "E[<= 10; 100](max: x)" the five built lines shrink to
        // exprProbaExpected(1, "max") and property().
        Calls found;
        for (const std::string& call : run.built()) {
            if (call.compare(0, 7, "exprPro") == 0 || call.compare(0, 8, "exprSimu") == 0 ||
                call.compare(0, 8, "exprMitl") == 0 || call.compare(0, 8, "scenario") == 0 ||
                call.compare(0, 12, "exprScenario") == 0 || call == "property()") {
                found.push_back(call);
            }
        }
        return found;
    }

    // In these cases the first argument of the probability and simulation calls is 0 for a "#"
    // bound, 1 for a bare "<=" bound and 2 for a clock bound such as "x <=". In simulate, "{ x, y
    // }" gives count 2; a single trailing ": 2" becomes a predicate with filter count 0, while ":
    // 3 : p" gives a predicate with filter count 3.
    TEST(QueryGrammarTest, StatisticalQueriesPassTheirParameters)
    {
        const std::vector<std::pair<std::string, Calls>> cases = {
            {"Pr[<= 100](<> p)", {"exprProbaQuantitative(1, 70, false)", "property()"}},
            {"Pr[# <= 10]([] p) >= 0.5", {"exprProbaQualitative(0, 69, 20, 0.5)", "property()"}},
            {"Pr[<= 10](<> p) <= 0.25", {"exprProbaQualitative(1, 70, 17, 0.25)", "property()"}},
            {"Pr[x <= 5](p U q)", {"exprProbaQuantitative(2, 70, true)", "property()"}},
            {"Pr[<= 5]([] p) >= Pr[x <= 7](<> q)", {"exprProbaCompare(1, 69, 2, 70)", "property()"}},
            {"simulate 10 [<= 100] { x, y } : 3 : p", {"exprSimulate(10, 1, 2, 1, 3)", "property()"}},
            {"simulate 4 [# <= 9] { x }", {"exprSimulate(4, 0, 1, 0, 0)", "property()"}},
            {"simulate 4 [<= 9] { x } : 2", {"exprSimulate(4, 1, 1, 1, 0)", "property()"}},
            {"E[<= 10; 100](max: x)", {"exprProbaExpected(1, \"max\")", "property()"}},
            {"MITL (p U[2;5] (X q))",
             {"exprMitlAtom()", "exprMitlAtom()", "exprMitlNext()", "exprMitlUntil(2, 5)", "exprMitlUntil()",
              "property()"}},
            {"sat: S", {"scenario(\"S\")", "exprScenario(\"S\")", "property()"}},
        };
        // Each expectation streams the query text, so a failing case names its own input.
        for (const auto& c : cases) {
            GrammarRun run(c.first, S_PROPERTY);
            EXPECT_EQ(0, run.result) << c.first;
            EXPECT_TRUE(run.errors().empty()) << c.first;
            EXPECT_EQ(c.second, queryCalls(run)) << c.first;
        }
    }

    TEST(QueryGrammarTest, OperandsArePushedBeforeTheQueryNode)
    {
        // Here the whole recorded sequence is compared, not the filtered one: the bounds 10 and
        // 100 and the expression x appear before the query call.
        GrammarRun expected("E[<= 10; 100](max: x)", S_PROPERTY);
        EXPECT_EQ((Calls{"exprNar(10)", "exprNar(100)", "exprId(\"x\")", "exprProbaExpected(1, \"max\")",
                         "property()"}),
                  expected.built());
        // With a clock bound the clock x is recorded ahead of the bound 5, and both ahead of the
        // until operands p and q.
        GrammarRun clocked("Pr[x <= 5](p U q)", S_PROPERTY);
        EXPECT_EQ((Calls{"exprId(\"x\")", "exprNar(5)", "exprId(\"p\")", "exprId(\"q\")",
                         "exprProbaQuantitative(2, 70, true)", "property()"}),
                  clocked.built());
    }

    TEST(QueryGrammarTest, PathFormulasAndExtremaBuildTheirNodes)
    {
        // The expected lists are in postfix order: in "A[] (p and A<> q)" the inner A<> (52) is
        // built before the and (10), and the outer A[] (53) comes last. For sup and inf the
        // predicate comes first, exprTrue() when no braces give one, then the listed expressions
        // as one exprNary carrying their count.
        const std::vector<std::pair<std::string, Calls>> cases = {
            {"A[] (p and A<> q)",
             {"exprId(\"p\")", "exprId(\"q\")", "exprUnary(52)", "exprBinary(10)", "exprUnary(53)", "property()"}},
            {"E<> deadlock", {"exprDeadlock()", "exprUnary(50)", "property()"}},
            {"p --> q", {"exprId(\"p\")", "exprId(\"q\")", "exprBinary(54)", "property()"}},
            {"A[p U q]", {"exprId(\"p\")", "exprId(\"q\")", "exprBinary(55)", "property()"}},
            {"A[p W q]", {"exprId(\"p\")", "exprId(\"q\")", "exprBinary(56)", "property()"}},
            {"E<>* p", {"exprId(\"p\")", "exprUnary(58)", "property()"}},
            {"Pmax p", {"exprId(\"p\")", "exprUnary(60)", "property()"}},
            {"sup: x, y",
             {"exprTrue()", "exprId(\"x\")", "exprId(\"y\")", "exprNary(94, 2)", "exprBinary(82)", "property()"}},
            {"inf{p}: x", {"exprId(\"p\")", "exprId(\"x\")", "exprNary(94, 1)", "exprBinary(83)", "property()"}},
            {"E<> control > 1", {"exprId(\"control\")", "exprNar(1)", "exprBinary(21)", "exprUnary(50)",
                                 "property()"}},
        };
        for (const auto& c : cases) {
            GrammarRun run(c.first, S_PROPERTY);
            EXPECT_EQ(0, run.result) << c.first;
            EXPECT_TRUE(run.errors().empty()) << c.first;
            EXPECT_EQ(c.second, run.built()) << c.first;
        }
    }

    TEST(QueryGrammarTest, QueriesAreSeparatedByLineBreaks)
    {
        // Two queries on separate lines yield two property() calls; the empty text below parses
        // with result 0 and records nothing.
        GrammarRun run("E<> p\nA[] q\n", S_PROPERTY);
        EXPECT_EQ(0, run.result);
        EXPECT_EQ(2u, run.callsOf("property").size());
        GrammarRun empty("", S_PROPERTY);
        EXPECT_EQ(0, empty.result);
        EXPECT_TRUE(empty.built().empty());
    }

    TEST(QueryGrammarTest, SyntaxErrorsAbandonTheQueryText)
    {
        // The stray y sits at offset 6. "E<> x" is still completed as a property before the error
        // is handled, so property() is the second-to-last line and a handleError line the last.
        GrammarRun stray("E<> x y", S_PROPERTY);
        EXPECT_EQ(-1, stray.result);
        EXPECT_EQ(1u, stray.callsOf("property").size());
        ASSERT_EQ(1u, stray.errors().size());
        EXPECT_EQ(6, stray.errors()[0].start);
        const Calls built = stray.built();
        ASSERT_LE(2u, built.size());
        EXPECT_EQ("property()", built[built.size() - 2]);
        EXPECT_EQ(0u, built.back().find("handleError("));

        // After "A[1" the parser meets the closing ']' at offset 3, where the error starts.
        GrammarRun element("A[1]", S_PROPERTY);
        EXPECT_EQ(-1, element.result);
        ASSERT_EQ(1u, element.errors().size());
        EXPECT_EQ(3, element.errors()[0].start);
        EXPECT_EQ(0u, element.errors()[0].message.find("$syntax_error: $unexpected ']'"));

        // The line break ends the query while "a &&" still lacks its right operand, so the error
        // starts at the newline, offset 8, and no property is recorded.
        GrammarRun broken("E<> a &&\nb", S_PROPERTY);
        EXPECT_EQ(-1, broken.result);
        ASSERT_EQ(1u, broken.errors().size());
        EXPECT_EQ(8, broken.errors()[0].start);
        EXPECT_TRUE(broken.callsOf("property").empty());

        // A bare predicate is no query; neither is a second query after the
        // first broken one.
        GrammarRun bare("x > 3\nE<> p", S_PROPERTY);
        EXPECT_EQ(-1, bare.result);
        EXPECT_TRUE(bare.callsOf("property").empty());
    }
}
