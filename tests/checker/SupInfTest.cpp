// sup and inf queries: the answer text over clocks and integer expressions.

#include "CheckerFixture.h"

using namespace checkertest;

namespace
{
    class SupInfTest : public CheckerFixture
    {
    protected:
        /** Checks the query and returns the answer text, expecting the given letter. */
        std::string answer(const std::string& query, char expected = 'T')
        {
            base::Pointer<TestJob> j = run(query);
            EXPECT_EQ(expected, letter(j->getStatus())) << query;
            return checker->getResultText();
        }
    };

    TEST_F(SupInfTest, AnswerTextsOverClocksAndIntegers)
    {
        // A counts i up to 3 while x stays within 5; B is entered only with x >= 1.
        load(oneProcess("clock x; int[0,7] i;", {{"A", "x <= 5"}, {"B", "x <= 4"}},
                        {{"A", "A", "i < 3", "", "i = i + 1"}, {"A", "B", "x >= 1", "", ""}}));
        struct Case
        {
            const char* query;
            const char* text;
        };
        const Case cases[] = {
            {"sup{true}: x", "sup{true}:\nx <= 5\n"},
            {"sup{P.B}: x", "sup{P.B}:\nx <= 4\n"},
            {"sup{true}: i", "sup{true}:\ni <= 3\n"},
            {"sup{true}: x, i + 1", "sup{true}:\nx <= 5\ni + 1 <= 4\n"},
            {"sup{false}: x", "sup{false}:\nx ???\n"},
            {"inf{P.B}: x", "inf{P.B}:\nx >= 1\n"},
            {"inf{i == 2}: i", "inf{i == 2}:\ni >= 2\n"},
            {"inf{true}: x", "inf{true}:\nx >= 0\n"},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.text, answer(c.query)) << c.query;
        }
    }

    TEST_F(SupInfTest, UnboundedClockAndStrictBounds)
    {
        load(oneProcess("clock x;", {{"A", "x < 3"}, {"B", ""}}, {{"A", "B", "x > 1", "", ""}}));
        EXPECT_EQ("sup{P.A}:\nx < 3\n", answer("sup{P.A}: x"));
        EXPECT_EQ("sup{P.B}:\nx < inf\n", answer("sup{P.B}: x"));
        EXPECT_EQ("inf{P.B}:\nx > 1\n", answer("inf{P.B}: x"));
    }
}
