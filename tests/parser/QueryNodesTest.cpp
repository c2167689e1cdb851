// The query nodes of the expression builder: the operand layouts that the
// checkers read by position.

#include "parser/ExpressionBuilder.h"

#include "BuilderProbe.h"

#include "model/TypeException.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    /** The tree as KIND(operands), kinds by number, constants by value,
        names bare; a node at no source position is marked with "~". */
    std::string shape(const expression_t& expr)
    {
        if (expr.empty()) {
            return "<empty>";
        }
        // A node counts as unplaced when its position spans 0 to INT32_MAX, so a constant made
        // without a source position prints as "~1" while a node made after setPosition prints
        // bare.
        const bool unplaced = expr.getPosition().start == 0 &&
                              expr.getPosition().end == std::numeric_limits<int32_t>::max();
        std::ostringstream out;
        switch (expr.getKind()) {
        case CONSTANT: out << expr.getValue(); break;
        case DOUBLE: out << expr.getDoubleValue(); break;
        // An identifier whose symbol equals the default symbol_t prints as "?", as the unknown
        // scenario name does below.
        case IDENTIFIER: out << (expr.getSymbol() == symbol_t() ? "?" : expr.getSymbol().getName()); break;
        default:
            out << static_cast<int>(expr.getKind()) << "(";
            for (uint32_t i = 0; i < expr.getSize(); ++i) {
                out << (i == 0 ? "" : ", ") << shape(expr[i]);
            }
            out << ")";
        }
        return (unplaced ? "~" : "") + out.str();
    }

    class QueryNodesTest : public ::testing::Test
    {
    protected:
        // The four names are declared as global bool variables so exprId can resolve them;
        // setPosition(10, 20) then gives every node built afterwards a start of 10, which the case
        // loop checks.
        QueryNodesTest() : builder(&system)
        {
            for (const char* name : {"f", "g", "x", "y"}) {
                system.addVariable(system.getGlobalDeclarations(), type_t::create(BOOL), name, expression_t());
            }
            builder.setPosition(10, 20);
        }

        /** Pushes names and numbers as the parser does: digits are numbers. */
        void push(const std::vector<std::string>& entries)
        {
            // Only the first character decides: "100" goes through exprNar(100), "f" through
            // exprId("f").
            for (const std::string& entry : entries) {
                if (std::isdigit(static_cast<unsigned char>(entry[0]))) {
                    builder.exprNar(std::stoi(entry));
                } else {
                    builder.exprId(entry.c_str());
                }
            }
        }

        TimedAutomataSystem system;
        parser_test::ExpressionProbe builder;
    };

    TEST_F(QueryNodesTest, EveryQueryNodeHasItsOperandLayout)
    {
        struct Case
        {
            const char* what;
            std::vector<std::string> stack;
            // The operations applied after the stack is pushed. The MITL release case traces as
            // Next wrapping x into 144(x), Conj joining g with it into 142(...), Atom wrapping
            // that into 145(...), and Release(1, 4) joining f with the result into 140(f, ~1, ~4,
            // ...).
            std::function<void(ParserBuilder&)> build;
            // A qualitative LE query is stored in the other form: kind 62 with BOX or 61 with
            // DIAMOND, the path formula wrapped in a kind-29 node, the threshold replaced by one
            // minus it (0.1 becomes 0.9, 0.25 becomes 0.75). With bound kind 2 the clock from the
            // stack stands first; otherwise the bound kind is an unplaced constant. Quantitative
            // nodes hold a constant 1 second, unless the until form puts its left operand there:
            // 64(~1, g, 7, f).
            std::string expected;
        };
        const std::vector<Case> cases = {
            {"at most 0.1 over always f", {"100", "f"},
             [](ParserBuilder& b) { b.exprProbaQualitative(1, BOX, LE, 0.1); }, "62(~1, 100, 29(f), 0.9)"},
            {"at least 0.1 over always f", {"100", "f"},
             [](ParserBuilder& b) { b.exprProbaQualitative(1, BOX, GE, 0.1); }, "61(~1, 100, f, 0.1)"},
            {"at most 0.25 over eventually f, on a clock", {"x", "100", "f"},
             [](ParserBuilder& b) { b.exprProbaQualitative(2, DIAMOND, LE, 0.25); }, "61(x, 100, 29(f), 0.75)"},
            {"step-bounded estimate of eventually f", {"7", "f"},
             [](ParserBuilder& b) { b.exprProbaQuantitative(0, DIAMOND, false); }, "64(~0, 1, 7, f)"},
            {"clock-bounded estimate of always f", {"x", "7", "f"},
             [](ParserBuilder& b) { b.exprProbaQuantitative(2, BOX, false); }, "63(x, 1, 7, f)"},
            {"estimate of g until f", {"7", "g", "f"},
             [](ParserBuilder& b) { b.exprProbaQuantitative(1, DIAMOND, true); }, "64(~1, g, 7, f)"},
            {"clock-bounded against time-bounded comparison", {"x", "5", "f", "6", "g"},
             [](ParserBuilder& b) { b.exprProbaCompare(2, BOX, 1, DIAMOND); },
             "65(x, 5, ~69, f, ~1, 6, ~70, g)"},
            {"time-bounded against clock-bounded comparison", {"5", "f", "y", "6", "g"},
             [](ParserBuilder& b) { b.exprProbaCompare(1, DIAMOND, 2, BOX); },
             "65(~1, 5, ~70, f, y, 6, ~69, g)"},
            {"expected maximum", {"10", "100", "x"},
             [](ParserBuilder& b) { b.exprProbaExpected(1, "max"); }, "66(~1, 10, 100, x, ~1)"},
            {"expected minimum on a clock", {"y", "10", "100", "x"},
             [](ParserBuilder& b) { b.exprProbaExpected(2, "min"); }, "66(y, 10, 100, x, ~0)"},
            {"simulation", {"100", "f", "g"},
             [](ParserBuilder& b) { b.exprSimulate(10, 1, 2, 0, 0); }, "67(~10, ~1, 100, f, g)"},
            {"simulation with a predicate on a clock", {"x", "100", "f", "g", "y"},
             [](ParserBuilder& b) { b.exprSimulate(10, 2, 2, 1, 3); }, "68(~10, x, 100, f, g, y, ~3)"},
            {"MITL until", {"f", "g"},
             [](ParserBuilder& b) { b.exprMitlUntil(2, 5); b.exprMitlUntil(); }, "139(141(f, ~2, ~5, g))"},
            {"MITL release, conjunction, next", {"f", "g", "x"},
             [](ParserBuilder& b) { b.exprMitlNext(); b.exprMitlConj(); b.exprMitlAtom(); b.exprMitlRelease(1, 4); },
             "140(f, ~1, ~4, 145(142(g, 144(x))))"},
        };
        for (const Case& c : cases) {
            // Cleared per case so fragments left by an earlier case cannot mask a wrong operand
            // count.
            builder.fragments.clear();
            push(c.stack);
            c.build(builder);
            // Exactly one fragment must remain, meaning the node took every pushed operand.
            ASSERT_EQ(1u, builder.fragments.size()) << c.what;
            const expression_t node = builder.fragments.top();
            EXPECT_EQ(c.expected, shape(node)) << c.what;
            EXPECT_EQ(10, node.getPosition().start) << c.what;
            // Query nodes are left untyped: their type equals the default type_t.
            EXPECT_TRUE(node.getType() == type_t()) << c.what;
        }
        // None of the cases adds an error to the system.
        EXPECT_TRUE(system.getErrors().empty());
    }

    TEST_F(QueryNodesTest, UnknownAggregateIsRefusedWithTheOperandsLeftInPlace)
    {
        push({"10", "100", "x"});
        try {
            builder.exprProbaExpected(1, "avg");
            FAIL() << "avg was accepted";
        } catch (const TypeException& e) {
            EXPECT_STREQ("min or max expected", e.what());
        }
        // The aggregate name is refused before any operand is taken, so the three pushed fragments
        // are all still there.
        EXPECT_EQ(3u, builder.fragments.size());
    }

    TEST_F(QueryNodesTest, ScenarioNodeNamesItsSymbolEvenWhenUnknown)
    {
        // An unknown name still yields a node whose identifier has the default symbol, printed
        // "?", and no error is recorded.
        builder.exprScenario("nowhere");
        builder.exprScenario("f");
        ASSERT_EQ(2u, builder.fragments.size());
        // top(1) is the earlier push and top(0) the latest; the scenario node itself is placed
        // while its identifier operand is not.
        EXPECT_EQ("84(~?)", shape(builder.fragments.top(1)));
        EXPECT_EQ("84(~f)", shape(builder.fragments.top(0)));
        EXPECT_TRUE(system.getErrors().empty());
    }
}
