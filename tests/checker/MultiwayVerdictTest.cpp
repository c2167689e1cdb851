// Verdicts on models with multi-way synchronisation: every process with a
// channel in its set takes part in each synchronisation on it.

#include "CheckerFixture.h"

#include "runtime/System.h"

using namespace checkertest;
using benchmodels::EdgeText;
using benchmodels::LocationText;
using benchmodels::templateXml;

namespace
{
    /** A document whose system line is followed by the processes' channel sets. */
    std::string withSets(const std::string& declaration, const std::string& templates, const std::string& system)
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><nta><declaration>" + benchmodels::escaped(declaration) +
               "</declaration>" + templates + "<system>" + benchmodels::escaped(system) + "</system></nta>";
    }

    /** A template with initial location A, instantiated under its own name. */
    std::string process(const std::string& name, const std::vector<LocationText>& locations,
                        const std::vector<EdgeText>& edges)
    {
        return templateXml(name, "", "", locations, "A", edges);
    }

    class MultiwayVerdictTest : public CheckerFixture
    {
    protected:
        struct Case
        {
            const char* query;
            char expected;
        };

        void expectVerdicts(std::initializer_list<Case> cases)
        {
            ASSERT_EQ(checker->getSystem()->syncKind, 2);
            for (const Case& c : cases) {
                EXPECT_EQ(c.expected, verdict(c.query)) << c.query;
            }
        }
    };

    TEST_F(MultiwayVerdictTest, AProcessWithoutAnEnabledEdgeBlocksTheChannel)
    {
        // R has c in its set, but its edge on c is never enabled.
        load(withSets("chan c; int v;",
                      process("P", {{"A", ""}, {"B", ""}}, {{"A", "B", "", "c", ""}}) +
                          process("Q", {{"A", ""}, {"B", ""}}, {{"A", "B", "", "c", ""}}) +
                          process("R", {{"A", ""}, {"B", ""}}, {{"A", "B", "v == 1", "c", ""}}),
                      "system P, Q, R; IO P { c } IO Q { c } IO R { c }"));
        expectVerdicts({{"E<> P.B and Q.B", 'F'}, {"E<> P.B", 'F'}, {"A[] P.A and Q.A", 'T'}, {"E<> deadlock", 'T'},
                        {"E[] P.A", 'T'}});
    }

    TEST_F(MultiwayVerdictTest, AllThreeMoveTogetherOnceEveryOneCan)
    {
        // R can join only after its own step, at 1 <= x <= 2; P must have
        // left A by x = 5.
        load(withSets("clock x; chan c;",
                      process("P", {{"A", "x <= 5"}, {"B", ""}}, {{"A", "B", "", "c", ""}}) +
                          process("Q", {{"A", ""}, {"B", ""}}, {{"A", "B", "", "c", ""}}) +
                          process("R", {{"A", "x <= 2"}, {"A2", ""}, {"B", ""}},
                                  {{"A", "A2", "x >= 1", "", ""}, {"A2", "B", "", "c", ""}}),
                      "system P, Q, R; IO P { c } IO Q { c } IO R { c }"));
        expectVerdicts({{"E<> P.B and Q.B and R.B", 'T'},
                        {"E<> P.B and not (Q.B and R.B)", 'F'},
                        {"E<> P.B and x < 1", 'F'},
                        {"A<> P.B", 'T'},
                        {"R.A2 --> P.B and Q.B", 'T'}});
    }

    TEST_F(MultiwayVerdictTest, AChannelOfOneProcessIsNeverSynchronised)
    {
        // d is in P's set only: P and Q each take their edge on d alone.
        load(withSets("chan d;",
                      process("P", {{"A", ""}, {"B", ""}}, {{"A", "B", "", "d", ""}}) +
                          process("Q", {{"A", ""}, {"B", ""}}, {{"A", "B", "", "d", ""}}),
                      "system P, Q; IO P { d }"));
        expectVerdicts({{"E<> P.B and Q.A", 'T'}, {"E<> Q.B and P.A", 'T'}, {"E<> P.B and Q.B", 'T'}});
    }

    TEST_F(MultiwayVerdictTest, AnEnabledUrgentSynchronisationStopsTime)
    {
        // c is urgent; R joins only once v is set by its own step at x = 2.
        load(withSets("clock x; urgent chan c; int v;",
                      process("P", {{"A", ""}, {"B", ""}}, {{"A", "B", "", "c", ""}}) +
                          process("Q", {{"A", ""}, {"B", ""}}, {{"A", "B", "", "c", ""}}) +
                          process("R", {{"A", ""}, {"B", ""}},
                                  {{"A", "A", "x == 2 && v == 0", "", "v = 1"}, {"A", "B", "v == 1", "c", ""}}),
                      "system P, Q, R; IO P { c } IO Q { c } IO R { c }"));
        expectVerdicts({{"E<> P.A and v == 0 and x > 1", 'T'},
                        {"E<> P.A and v == 1 and x > 2", 'F'},
                        {"E<> P.B and x > 2", 'T'},
                        {"A[] (P.A and v == 1) imply x == 2", 'T'}});
    }
}
