// sup and inf queries: the answer text over clocks and integer expressions.

#include "CheckerFixture.h"

#include <algorithm>
#include <vector>

using namespace checkertest;

namespace
{
    // Fixture for sup and inf queries: each test compares the whole answer text the checker
    // reports, so the spacing, the line breaks and the strict or non-strict sign are all checked.
    class SupInfTest : public CheckerFixture
    {
    protected:
        /** Checks the query and returns the answer text, expecting the given letter. */
        std::string answer(const std::string& query, char expected = 'T')
        {
            base::Pointer<TestJob> j = run(query);
            EXPECT_EQ(expected, letter(j->getStatus())) << query;
            // The text is read from the checker after the run, so it is the answer to this query;
            // a wrong letter is reported, but the text is still returned and compared.
            return checker->getResultText();
        }
    };

    // The guard i < 3 stops the count at 3, so sup i is 3 and i + 1 gives 4. B's invariant x <= 4
    // caps x in B, below the 5 allowed in A, and B's guard x >= 1 gives its infimum.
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

    // A strict invariant or guard keeps its strict sign in the answer. B has no invariant, so x
    // grows without limit there, and sup is written as "< inf".
    TEST_F(SupInfTest, UnboundedClockAndStrictBounds)
    {
        load(oneProcess("clock x;", {{"A", "x < 3"}, {"B", ""}}, {{"A", "B", "x > 1", "", ""}}));
        EXPECT_EQ("sup{P.A}:\nx < 3\n", answer("sup{P.A}: x"));
        EXPECT_EQ("sup{P.B}:\nx < inf\n", answer("sup{P.B}: x"));
        EXPECT_EQ("inf{P.B}:\nx > 1\n", answer("inf{P.B}: x"));
    }

    // Bounds with the same constant, one attained and one not, reached in
    // either order: the attained one is the answer, whatever the search.
    TEST_F(SupInfTest, AttainedBoundWinsAtEqualConstants)
    {
        struct Case
        {
            const char* what;
            const char* declarations;
            std::vector<benchmodels::LocationText> locations;
            std::vector<benchmodels::EdgeText> edges;
            const char* query;
            const char* text;
        };
        // The third field marks C as committed, so no time passes in C. B is then entered through
        // C with x exactly 3, which attains the bound that the direct edge x > 3 only approaches.
        const std::vector<benchmodels::LocationText> viaCommitted = {
            {"A", "x <= 5"}, {"C", "", true}, {"B", ""}};
        // In the fourth case C leads back to A, not to B. The state that attains 3 is then never
        // in B, so the answer stays strict at x > 3.
        const Case cases[] = {
            {"B entered at x = 3 through a committed location", "clock x;", viaCommitted,
             {{"A", "B", "x > 3", "", ""}, {"A", "C", "x >= 3", "", ""}, {"C", "B", "", "", ""}}, "inf{P.B}: x",
             "inf{P.B}:\nx >= 3\n"},
            {"two edges into B that set v apart", "clock x; int[0,2] v;", {{"A", ""}, {"B", ""}},
             {{"A", "B", "x > 3", "", "v = 1"}, {"A", "B", "x >= 3", "", "v = 2"}}, "inf{P.B}: x",
             "inf{P.B}:\nx >= 3\n"},
            {"a clock and an integer: each its own extreme", "clock x; int[0,2] v;", {{"A", ""}, {"B", ""}},
             {{"A", "B", "x > 3", "", "v = 1"}, {"A", "B", "x >= 3", "", "v = 2"}}, "inf{P.B}: x, v",
             "inf{P.B}:\nx >= 3\nv >= 1\n"},
            {"the run that attains 3 ends elsewhere", "clock x;", viaCommitted,
             {{"A", "B", "x > 3", "", ""}, {"A", "C", "x >= 3", "", ""}, {"C", "A", "", "", ""}}, "inf{P.B}: x",
             "inf{P.B}:\nx > 3\n"},
            {"x > 0 in B, then 0 after a reset", "clock x;", {{"A", ""}, {"B", ""}},
             {{"A", "B", "x > 0", "", ""}, {"B", "B", "", "", "x = 0"}}, "inf{P.B}: x", "inf{P.B}:\nx >= 0\n"},
            {"every state after the first has x > 0", "clock x;", {{"A", "x <= 0"}, {"B", ""}},
             {{"A", "B", "", "", ""}, {"B", "B", "x > 2", "", "x = 0"}}, "inf{true}: x", "inf{true}:\nx >= 0\n"},
            {"sup: x < 5 and x <= 5 in committed B", "clock x; int[0,2] v;", {{"A", ""}, {"B", "", true}},
             {{"A", "B", "x < 5", "", "v = 1"}, {"A", "B", "x <= 5", "", "v = 2"}}, "sup{P.B}: x",
             "sup{P.B}:\nx <= 5\n"},
        };
        // Each case is checked with the edges in both orders, three search orders, two
        // representations and three reductions: 2 * 3 * 2 * 3 = 36 checks per case. The attained
        // bound must come out the same in every one of them.
        for (const Case& c : cases) {
            for (bool reversed : {false, true}) {
                std::vector<benchmodels::EdgeText> edges = c.edges;
                if (reversed) {
                    std::reverse(edges.begin(), edges.end());
                }
                for (int32_t order = 0; order <= 2; ++order) {
                    for (int32_t representation = 0; representation <= 1; ++representation) {
                        for (int32_t reduction = 0; reduction <= 2; ++reduction) {
                            // The options are reset to their defaults each time and set before
                            // load, so no setting carries over from the previous combination.
                            options = VerifierOptions();
                            options.searchOrder = order;
                            options.representation = representation;
                            options.reduction = reduction;
                            load(oneProcess(c.declarations, c.locations, edges));
                            const std::string text = answer(c.query);
                            EXPECT_EQ(c.text, text) << c.what << (reversed ? ", edges reversed" : "")
                                                    << ", order " << order << ", representation " << representation
                                                    << ", reduction " << reduction;
                        }
                    }
                }
            }
        }
    }
}
