// Verdicts and traces of E[], A<> and leads-to queries, run through the
// model checker as the server runs them.

#include "CheckerFixture.h"

#include "filters/Trace.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/System.h"

#include <set>

using namespace checkertest;
using benchmodels::EdgeText;
using benchmodels::LocationText;

namespace
{
    /** A without invariant and without edges: time diverges at once. */
    std::string idle()
    {
        return oneProcess("clock x;", {{"A", ""}}, {});
    }

    /** A (x <= 5 when bounded) -> B with guard x >= 3. */
    std::string leaveA(bool bounded)
    {
        return oneProcess("clock x;", {{"A", bounded ? "x <= 5" : ""}, {"B", ""}}, {{"A", "B", "x >= 3", "", ""}});
    }

    /** A with invariant x <= 2 and a self-loop x >= 1, x := 0; B is never reached. */
    std::string selfLoop()
    {
        return oneProcess("clock x;", {{"A", "x <= 2"}, {"B", ""}}, {{"A", "A", "x >= 1", "", "x = 0"}});
    }

    class LivenessVerdictTest : public CheckerFixture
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
                EXPECT_EQ(c.expected, verdict(c.query)) << c.query << " (representation " << options.representation
                                                        << ")";
                expectPoolDistinct();
            }
        }

        /** No state went back to the pool twice. */
        void expectPoolDistinct()
        {
            const std::deque<SymbolicState*>& pool = checker->getSystem()->statePool;
            const std::set<SymbolicState*> distinct(pool.begin(), pool.end());
            EXPECT_EQ(distinct.size(), pool.size()) << "a state went back to the pool twice";
        }
    };

    TEST_F(LivenessVerdictTest, AlwaysAndEventuallyOnSmallModels)
    {
        load(idle());
        expectVerdicts({{"E[] false", 'F'}, {"E[] true", 'T'}, {"E[] x < 3", 'F'}, {"A<> x > 3", 'T'},
                        {"E[] x <= 3 || x >= 5", 'F'},
                        {"A<> P.A", 'T'}, {"A<> false", 'F'}});

        load(leaveA(true));
        expectVerdicts({{"A<> P.B", 'T'}, {"E[] P.A", 'F'}, {"A<> x >= 3", 'T'}, {"E[] x <= 5", 'F'}});

        load(leaveA(false));
        expectVerdicts({{"A<> P.B", 'F'}, {"E[] P.A", 'T'}, {"E[] P.B", 'F'}});

        load(selfLoop());
        expectVerdicts({{"E[] P.A", 'T'}, {"A<> P.B", 'F'}, {"E[] x < 2", 'T'}, {"A<> x >= 1", 'T'},
                        {"E[] x <= 1 || x >= 2", 'T'}});
    }

    TEST_F(LivenessVerdictTest, ACounterexampleCarriesItsTraceWhenOneIsRequested)
    {
        options.traceKind = 1;
        load(leaveA(false));
        base::Pointer<TestJob> diverging = run("A<> P.B");
        EXPECT_EQ('F', letter(diverging->getStatus()));
        ASSERT_TRUE(diverging->getTrace()) << "time diverges in the initial state";
        EXPECT_EQ(0, diverging->getTrace()->length());
        ASSERT_TRUE(diverging->getLoopTrace());
        EXPECT_EQ(0, diverging->getLoopTrace()->length());

        load(leaveA(true));
        base::Pointer<TestJob> holds = run("A<> P.B");
        EXPECT_EQ('T', letter(holds->getStatus()));
        EXPECT_FALSE(holds->getTrace());

        options.traceKind = 0;
        load(leaveA(false));
        base::Pointer<TestJob> untraced = run("A<> P.B");
        EXPECT_EQ('F', letter(untraced->getStatus()));
        EXPECT_FALSE(untraced->getTrace());
    }

    TEST_F(LivenessVerdictTest, ASelfLoopIsALassoWhoseLoopFollowsThePrefix)
    {
        options.traceKind = 1;
        load(selfLoop());
        base::Pointer<TestJob> job = run("E[] P.A");
        EXPECT_EQ('T', letter(job->getStatus()));
        base::Pointer<Trace> prefix = job->getTrace();
        base::Pointer<Trace> loop = job->getLoopTrace();
        ASSERT_TRUE(prefix);
        ASSERT_TRUE(loop);
        EXPECT_EQ(0, prefix->length()) << "the loop starts in the initial state";
        ASSERT_EQ(1, loop->length());
        loop->reset();
        Edge* const* step = loop->current().get();
        ASSERT_NE(nullptr, step[0]);
        EXPECT_EQ(nullptr, step[1]);
        EXPECT_EQ("A", step[0]->source->name);
        EXPECT_EQ("A", step[0]->target->name);
    }

    TEST_F(LivenessVerdictTest, LoopsThatTimeCannotSustainAreNoLassos)
    {
        // x is never reset: after the loop x >= 1 holds for good, and the
        // invariant x <= 2 runs out; the last state is a time-lock.
        load(oneProcess("clock x; int n;", {{"A", "x <= 2"}, {"B", ""}},
                        {{"A", "A", "x >= 1 && n < 3", "", "n = n + 1"}}));
        expectVerdicts({{"E[] P.A", 'T'}, {"E[] P.A && n < 3", 'F'}, {"A<> n == 3", 'T'}});

        // Two clocks: the loop needs y to grow past its invariant: no lasso, only the deadlock at the end.
        load(oneProcess("clock x, y;", {{"A", "y <= 4"}, {"B", ""}}, {{"A", "A", "x >= 1", "", "x = 0"}}));
        expectVerdicts({{"E[] P.A", 'T'}, {"E[] P.A && y < 4", 'F'}});

        // The same loop with a way out: the refinement shrinks the loop to
        // nothing, and every path ends up leaving A.
        load(oneProcess("clock x, y;", {{"A", "y <= 50"}, {"B", ""}},
                        {{"A", "A", "x >= 1", "", "x = 0"}, {"A", "B", "", "", ""}}));
        expectVerdicts({{"E[] P.A", 'F'}, {"A<> P.B", 'T'}, {"E[] P.A || P.B", 'T'}});
    }

    TEST_F(LivenessVerdictTest, LeadsTo)
    {
        load(selfLoop());
        expectVerdicts({{"P.B --> P.A", 'T'},      // no reachable p-state
                        {"P.A --> P.B", 'F'},      // p initial, not q along the loop
                        {"P.A --> x <= 2", 'T'},   // q in every p-state
                        {"x >= 1 --> x == 0", 'T'}, {"x >= 1 --> x == 2", 'F'}});

        load(leaveA(true));
        expectVerdicts({{"P.A --> P.B", 'T'}, {"x > 4 --> P.B", 'T'}, {"P.B --> P.A", 'F'}});

        options.traceKind = 1;
        load(selfLoop());
        base::Pointer<TestJob> refuted = run("P.A --> P.B");
        EXPECT_EQ('F', letter(refuted->getStatus()));
        ASSERT_TRUE(refuted->getTrace());
        ASSERT_TRUE(refuted->getLoopTrace());
        EXPECT_EQ(1, refuted->getLoopTrace()->length());
    }

    TEST_F(LivenessVerdictTest, ApproximatingRepresentationsQualifyTheVerdicts)
    {
        // Found under convex hulls: never confirmed, so maybe; found under
        // bit-state hashing: real; not found under bit-state hashing: maybe
        // not.
        struct Representation
        {
            int32_t representation;
            char eg;
            char af;
            char leadsTo;
            char egNotFound;
        };
        const Representation cases[] = {
            {0, 'T', 'F', 'F', 'F'}, {1, 'T', 'F', 'F', 'F'}, {2, 'T', 'F', 'F', 'N'}, {3, 'M', 'N', 'N', 'F'}};
        for (const Representation& c : cases) {
            options.representation = c.representation;
            load(selfLoop());
            expectVerdicts({{"E[] P.A", c.eg}, {"A<> P.B", c.af}, {"E[] P.B", c.egNotFound},
                            {"P.A --> P.B", c.leadsTo}});
        }
        // A kept trace confirms nothing here: lassos are not replayed.
        options.representation = 3;
        options.traceKind = 1;
        load(selfLoop());
        expectVerdicts({{"E[] P.A", 'M'}, {"A<> P.B", 'N'}, {"P.A --> P.B", 'N'}});
    }

    TEST_F(LivenessVerdictTest, LeadsToAfterAConfirmedHullReachabilityReplaysNoStaleState)
    {
        // The hull E<> confirms its target by replaying the trace; the
        // leads-to after it drives the same outer search and must not replay
        // the state the earlier check reached.
        options.representation = 3;
        options.traceKind = 1;
        load(guardedStep());
        expectVerdicts({{"E<> P.B", 'T'}, {"P.A --> P.B", 'N'}, {"E<> P.B", 'T'}, {"P.A --> P.B", 'N'}});
        expectPoolDistinct();
    }

    TEST_F(LivenessVerdictTest, FischerLivenessUnderBothExactRepresentations)
    {
        for (int32_t representation : {0, 1}) {
            options.representation = representation;
            load(benchmodels::fischer(3));
            expectVerdicts({{"P1.req --> P1.wait", 'T'},   // the invariant of req forces the step
                            {"P1.wait --> P1.cs", 'F'},    // the others may keep the id forever
                            {"A<> P1.cs", 'F'},            // P1 may idle forever
                            {"E[] not P1.cs", 'T'},
                            {"E[] P1.idle and P1.x < 5", 'F'}});   // time diverges
        }
    }

    TEST_F(LivenessVerdictTest, AnEvaluationErrorDuringTheSearchEndsTheJobWithE)
    {
        // The third round reads a[2]: out of range while the transitions of
        // a state on the path are computed.
        load(oneProcess("clock x; int a[2]; int i;", {{"A", "x <= 1"}},
                        {{"A", "A", "a[i] == 0 && x >= 1", "", "i = i + 1, x = 0"}}));
        for (const char* query : {"E[] P.A", "A<> i > 5", "P.A --> i > 5"}) {
            EXPECT_EQ('E', verdict(query)) << query;
            expectPoolDistinct();
            model->clearErrors();
        }
        EXPECT_EQ('F', verdict("E[] false"));
    }

    TEST_F(LivenessVerdictTest, ARefinementThatWouldRunLongEndsTheCheckWithAnError)
    {
        // Every pass around the loop lowers y's upper bound by one: far more
        // passes than the bound allows before the loop proves empty. The way
        // out to B keeps the last valuations from being a deadlock.
        options.extrapolation = 1;
        load(oneProcess("clock x, y;", {{"A", "y <= 1000000"}, {"B", ""}},
                        {{"A", "A", "x >= 1", "", "x = 0"}, {"A", "B", "", "", ""}}));
        try {
            run("E[] P.A");
            ADD_FAILURE() << "the refinement was not bounded";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("$Refinement_limit_exceeded", e.what());
        }
        expectPoolDistinct();
        EXPECT_EQ('F', verdict("E[] false")) << "the checker still works";
    }
}
