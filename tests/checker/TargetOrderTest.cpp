// The target-directed search order only reorders the search: its verdicts
// must be those of the breadth-first search.

#include "CheckerFixture.h"

using namespace checkertest;
using benchmodels::EdgeText;
using benchmodels::LocationText;

namespace
{
    /** P waits at A for v == 1 before entering L; Q sets v on its way from B to the dead end C. */
    std::string enabledByAnother()
    {
        return benchmodels::document(
            "int v; clock x;",
            benchmodels::templateXml("TP", "", "", {{"A", "", false}, {"L", "", false}}, "A",
                                     {{"A", "L", "v == 1", "", ""}}) +
                benchmodels::templateXml("TQ", "", "", {{"B", "", false}, {"C", "", false}}, "B",
                                         {{"B", "C", "x >= 2", "", "v = 1"}}),
            "P = TP(); Q = TQ();", "P, Q");
    }

    class TargetOrderTest : public CheckerFixture
    {
    };

    TEST_F(TargetOrderTest, VerdictsEqualThoseOfTheBreadthFirstSearch)
    {
        const char* queries[] = {"E<> P.L", "A[] not P.L", "E<> P.L and x < 2", "E<> x > 3", "E<> Q.C and x < 1",
                                 "A[] x < 5", "E<> v == 2", "E<> P.L and Q.B"};
        for (const char* query : queries) {
            options.searchOrder = 0;
            load(enabledByAnother());
            const char breadth = verdict(query);
            options.searchOrder = 5;
            load(enabledByAnother());
            EXPECT_EQ(breadth, verdict(query)) << query;
        }
        options.searchOrder = 5;
        load(enabledByAnother());
        EXPECT_EQ('T', verdict("E<> P.L"));
    }
}
