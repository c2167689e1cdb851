// Liveness and leads-to verdicts on models with priorities and with
// clock-guarded broadcast receivers: a transition is taken only where the
// model lets it be taken, also in the depth-first searches.

#include "CheckerFixture.h"

#include "runtime/System.h"

#include <set>

using namespace checkertest;
using benchmodels::document;
using benchmodels::EdgeText;
using benchmodels::LocationText;
using benchmodels::templateXml;

namespace
{
    class PriorityBroadcastLivenessTest : public CheckerFixture
    {
    protected:
        struct Case
        {
            const char* query;
            char expected;
        };

        void expectVerdicts(std::initializer_list<Case> cases)
        {
            for (const Case& c : cases) {
                EXPECT_EQ(c.expected, verdict(c.query)) << c.query;
                const std::deque<SymbolicState*>& pool = checker->getSystem()->statePool;
                EXPECT_EQ(std::set<SymbolicState*>(pool.begin(), pool.end()).size(), pool.size())
                    << c.query << ": a state went back to the pool twice";
            }
        }
    };

    /**
     * P and Q hand over on a or b, b above a. P waits in A at most until
     * x = 5; b needs x >= bFrom. After a, P is in the committed C and goes
     * on to Early when x < 3, to Late otherwise.
     */
    std::string preempted(const std::string& bFrom)
    {
        return document("clock x; chan a, b; chan priority a < b;",
                        templateXml("T", "", "",
                                    {{"A", "x <= 5"}, {"B", ""}, {"C", "", true}, {"Early", ""}, {"Late", ""}}, "A",
                                    {{"A", "B", "x >= " + bFrom, "b!", ""},
                                     {"A", "C", "", "a!", ""},
                                     {"C", "Early", "x < 3", "", ""},
                                     {"C", "Late", "x >= 3", "", ""}}) +
                            templateXml("U", "", "", {{"A", ""}, {"B", ""}, {"C", ""}}, "A",
                                        {{"A", "B", "", "b?", ""}, {"A", "C", "", "a?", ""}}),
                        "P = T(); Q = U();", "P, Q");
    }

    TEST_F(PriorityBroadcastLivenessTest, ADominatedTransitionIsTakenOnlyWhereNothingHigherIsEnabled)
    {
        // b is enabled all the time: a never fires.
        load(preempted("0"));
        expectVerdicts({{"A<> P.C", 'F'}, {"A<> P.B", 'T'}, {"P.A --> P.B", 'T'}});

        // b from x = 3 on: a only before, so the committed C always goes on to Early.
        load(preempted("3"));
        expectVerdicts({{"A<> P.B or P.Early", 'T'}, {"A<> P.B", 'F'}, {"P.A --> P.B or P.Early", 'T'},
                        {"E[] not P.Late", 'T'}});
    }

    /**
     * S broadcasts on b at some time up to x = 5 and then, from the
     * committed B, goes to Early when x < early and to Late otherwise. R
     * receives with each of the guards given, moving to R1, R2, ...
     */
    std::string broadcaster(const std::string& early, const std::vector<std::string>& receiverGuards)
    {
        std::vector<LocationText> locations{{"A", ""}};
        std::vector<EdgeText> edges;
        for (size_t k = 0; k < receiverGuards.size(); ++k) {
            const std::string target = "R" + std::to_string(k + 1);
            locations.push_back({target, ""});
            edges.push_back({"A", target, receiverGuards[k], "b?", ""});
        }
        return document("clock x; broadcast chan b;",
                        templateXml("TS", "", "", {{"A", "x <= 5"}, {"B", "", true}, {"Early", ""}, {"Late", ""}},
                                    "A",
                                    {{"A", "B", "", "b!", ""},
                                     {"B", "Early", "x < " + early, "", ""},
                                     {"B", "Late", "x >= " + early, "", ""}}) +
                            templateXml("TR", "", "", locations, "A", edges),
                        "S = TS(); R = TR();", "S, R");
    }

    TEST_F(PriorityBroadcastLivenessTest, AGuardedReceiverIsLeftOutOnlyWhereItCannotReceive)
    {
        load(broadcaster("3", {"x >= 3"}));
        expectVerdicts({{"A<> R.R1", 'F'}, {"E<> R.R1", 'T'}, {"A<> R.R1 or S.Early", 'T'},
                        {"S.A --> R.R1 or S.Early", 'T'}, {"S.B --> R.R1", 'F'}});

        // Two receiving edges: the broadcast without R is possible only
        // where neither is enabled, x < 2.
        load(broadcaster("2", {"x >= 2", "x >= 4"}));
        expectVerdicts({{"A<> R.R1 or R.R2 or S.Early", 'T'}, {"A<> R.R2", 'F'}});
    }

    TEST_F(PriorityBroadcastLivenessTest, PrioritiesAndGuardedReceiversTogether)
    {
        // The broadcast b is above P's local step, and it can be sent all
        // the time: P cannot move before S has sent, and P's invariant
        // makes S send by x = 1, too early for R.
        const std::string xml =
            document("clock x; broadcast chan b; chan priority default < b;",
                     templateXml("TS", "", "", {{"A", "x <= 5"}, {"B", ""}}, "A", {{"A", "B", "", "b!", ""}}) +
                         templateXml("TR", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "x >= 3", "b?", ""}}) +
                         templateXml("TP", "", "", {{"A", "x <= 1"}, {"B", ""}}, "A", {{"A", "B", "", "", ""}}),
                     "S = TS(); R = TR(); P = TP();", "S, R, P");
        load(xml);
        expectVerdicts({{"A<> S.B and R.A", 'T'}, {"A<> P.B", 'T'}, {"S.A --> S.B and R.A", 'T'}});
    }
}
