// The library's ways into a model: read, then check when reading left no
// error.

#include "typechecker/ModelEntries.h"

#include "parser/ScannerState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZALT;
using Texts = std::vector<std::string>;

namespace
{
    // Keeps only each record's message, in record order, so cases can compare texts without
    // positions.
    Texts messages(const std::vector<ZALT::error_t>& records)
    {
        Texts texts;
        for (const ZALT::error_t& record : records) {
            texts.push_back(record.message);
        }
        return texts;
    }

    // Wraps the declarations and one guard into an XML model: template T has one location a, which
    // is initial, and one self-loop with that guard. A '>' in the guard has to be written as the
    // XML escape "&gt;".
    std::string entriesDocument(const std::string& declarations, const std::string& guard)
    {
        return "<nta><declaration>" + declarations + "</declaration><template><name>T</name>"
               "<location id=\"a\"/><init ref=\"a\"/><transition><source ref=\"a\"/><target ref=\"a\"/>"
               "<label kind=\"guard\">" + guard + "</label></transition></template>"
               "<system>system T;</system></nta>";
    }

    // parseXMLBuffer is expected to return 0 in every case. A guard with a syntax error gives only
    // the syntax error and no type error. A well-read guard comparing a struct gives
    // "$Type_error", and the clean model gives nothing.
    TEST(ModelEntriesTest, DocumentsAreCheckedOnlyWhenReadWithoutErrors)
    {
        const struct
        {
            std::string text;
            Texts errors;
        } cases[] = {
                {entriesDocument("clock x; typedef struct { int a; } Rec; Rec r;", "x &gt; 1 y"),
                 {"$syntax_error: $unexpected T_ID, $expecting $end"}},
                {entriesDocument("clock x; typedef struct { int a; } Rec; Rec r;", "r &gt; 1"), {"$Type_error"}},
                {entriesDocument("clock x;", "x &gt; 1"), {}},
        };
        for (const auto& c : cases) {
            TimedAutomataSystem system;
            EXPECT_EQ(0, parseXMLBuffer(c.text.c_str(), &system, true)) << c.text;
            EXPECT_EQ(c.errors, messages(system.getErrors())) << c.text;
        }
    }

    // The system already holds an error, so the invalid initialiser is not reported and parseXTA
    // returns false. The expression read afterwards adds no error either, and its type stays
    // unknown.
    TEST(ModelEntriesTest, ASystemHoldingAnErrorIsNeverChecked)
    {
        TimedAutomataSystem system;
        system.addError(0, 1, "earlier");
        EXPECT_FALSE(parseXTA("typedef struct { int a; } Rec; const Rec r = { 1 }; int j = r;"
                              "process P() { state s; init s; } system P;",
                              &system, true));
        EXPECT_EQ(Texts{"earlier"}, messages(system.getErrors()));
        const expression_t faulty = parseExpression("r + 1", &system, true);
        EXPECT_EQ(Texts{"earlier"}, messages(system.getErrors()));
        EXPECT_TRUE(faulty.getType().isUnknown());
    }

    // A clean XTA read returns true, and an expression read into it comes back typed as INT
    // addition. The faulty model returns false with only the initialiser error.
    TEST(ModelEntriesTest, TextualModelsAndExpressions)
    {
        TimedAutomataSystem clean;
        EXPECT_TRUE(parseXTA("int x; process P() { state s; init s; } system P;", &clean, true));
        const expression_t sum = parseExpression("x + 1", &clean, true);
        ASSERT_FALSE(sum.empty());
        EXPECT_EQ(Constants::PLUS, sum.getKind());
        EXPECT_EQ(Constants::INT, sum.getType().getKind());

        TimedAutomataSystem faulty;
        EXPECT_FALSE(parseXTA("typedef struct { int a; } Rec; const Rec r = { 1 }; int j = r;"
                              "process P() { state s; init s; } system P;",
                              &faulty, true));
        EXPECT_EQ(Texts{"$Invalid_initialiser"}, messages(faulty.getErrors()));
    }

    TEST(ModelEntriesTest, EachNewModelIsNumberedFromTheStart)
    {
        // The same faulty document read twice gives the same diagnostics,
        // however much text was read before.
        const std::string text = entriesDocument("clock x; chan a, c;", "x &gt; 1 y");
        std::vector<int32_t> starts;
        for (int round = 0; round < 2; ++round) {
            TimedAutomataSystem system;
            parseXMLBuffer(text.c_str(), &system, true);
            ASSERT_EQ(1u, system.getErrors().size());
            starts.push_back(system.getErrors()[0].start);
            // Moves the scanner's character position far ahead between rounds. The matching start
            // in round two shows that a new model's positions do not depend on that offset.
            ZALT::setCharacterPosition(1000000);
        }
        EXPECT_EQ(starts[0], starts[1]);
    }

    TEST(ModelEntriesTest, AKeptModelStillTakesExpressionsAfterAnotherWasRead)
    {
        TimedAutomataSystem first;
        ASSERT_TRUE(parseXTA("typedef struct { int a; } Rec; Rec r; int i;\n"
                             "process P() { state s; init s; } system P;",
                             &first, true));
        // The position of the last line record of first; the later expression is expected to be
        // placed after it.
        const uint32_t lastLine = first.getPositions().back().position;

        TimedAutomataSystem second;
        ASSERT_TRUE(parseXTA("int j; process Q() { state s; init s; } system Q;", &second, true));

        // Reading second in between does not stop first from taking expressions. The expression is
        // checked against first's declarations, and its position lies after first's last line.
        const expression_t faulty = parseExpression("r + i", &first, true);
        EXPECT_EQ(Texts{"$Type_error"}, messages(first.getErrors()));
        ASSERT_FALSE(faulty.empty());
        EXPECT_GT(static_cast<uint32_t>(faulty.getPosition().start), lastLine);
    }
}
