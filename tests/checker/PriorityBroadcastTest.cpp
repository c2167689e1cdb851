// Verdicts on models with channel and process priorities and with
// broadcast receivers under clock guards: stages that decide which
// transitions exist at all, so a fault here is a wrong answer.

#include "CheckerFixture.h"

#include "filters/Path.h"
#include "filters/Trace.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/PassedWaitingList.h"

#include <iterator>

namespace
{
    using checkertest::CheckerFixture;
    using checkertest::letter;
    using checkertest::TestJob;
    using benchmodels::document;
    using benchmodels::templateXml;

    class PriorityBroadcastTest : public CheckerFixture
    {
    protected:
        /** The transition [P's a!, Q's a?] of the loaded model (see twoHandshakes). */
        void findHandshakeOnA(Edge* edges[3])
        {
            edges[0] = edges[1] = edges[2] = nullptr;
            for (const base::Pointer<Edge>& e : checker->getSystem()->processes[0]->getEdges()) {
                if (e->target->name == "GA") {
                    edges[0] = e.get();
                }
            }
            for (const base::Pointer<Edge>& e : checker->getSystem()->processes[1]->getEdges()) {
                if (e->syncText == "a?") {
                    edges[1] = e.get();
                }
            }
        }
    };

    /**
     * P offers a! (to GA) and b! (to GB, under bGuard) from A; Q takes
     * either. priorities is the channel priority declaration, if any.
     */
    std::string twoHandshakes(const std::string& priorities, const std::string& bGuard,
                              const std::string& system = "P, Q")
    {
        return document("clock x;\nchan a, b;\n" + priorities,
                        templateXml("P", "", "", {{"A", ""}, {"GA", ""}, {"GB", ""}}, "A",
                                    {{"A", "GA", "", "a!", ""}, {"A", "GB", bGuard, "b!", ""}}) +
                            templateXml("Q", "", "", {{"A", ""}, {"B", ""}}, "A",
                                        {{"A", "B", "", "a?", ""}, {"A", "B", "", "b?", ""}}),
                        "", system);
    }

    TEST_F(PriorityBroadcastTest, HigherPriorityTransitionsBlockLowerOnesWhereverTheyAreEnabled)
    {
        struct Case
        {
            std::string priorities;
            std::string bGuard;
            std::string system;
            std::string query;
            char expected;
        };
        const Case cases[] = {
            // No priorities: both handshakes happen.
            {"", "", "P, Q", "E<> P.GA", 'T'},
            // b dominates a and is always enabled: a never fires.
            {"chan priority a < b;", "", "P, Q", "E<> P.GA", 'F'},
            {"chan priority a < b;", "", "P, Q", "E<> P.GB", 'T'},
            // b's guard x >= 5 leaves x < 5 to a, and a's state is reached there only.
            {"chan priority a < b;", "x >= 5", "P, Q", "E<> P.GA", 'T'},
            {"chan priority a < b;", "x >= 5", "P, Q", "E<> P.GA && x >= 5", 'T'},
            // The order reversed: a dominates, b never fires.
            {"chan priority b < a;", "x >= 5", "P, Q", "E<> P.GB", 'F'},
            // Commas share a level: no domination.
            {"chan priority a, b;", "", "P, Q", "E<> P.GA", 'T'},
            // The default level above a: a local step of nobody, b unnamed, so b dominates a.
            {"chan priority a < default;", "", "P, Q", "E<> P.GA", 'F'},
            // Process priorities without channel priorities: equal levels in one handshake.
            {"", "", "P < Q", "E<> P.GA", 'T'},
        };
        for (const Case& c : cases) {
            load(twoHandshakes(c.priorities, c.bGuard, c.system));
            EXPECT_EQ(c.expected, verdict(c.query)) << c.priorities << " / " << c.bGuard << " / " << c.query;
        }
    }

    /** As twoHandshakes with b under x >= 5, and y reset by a: x - y is the clock at a's step. */
    std::string stampedHandshakes(const std::string& priorities)
    {
        return document("clock x, y;\nchan a, b;\n" + priorities,
                        templateXml("P", "", "", {{"A", ""}, {"GA", ""}, {"GB", ""}}, "A",
                                    {{"A", "GA", "", "a!", "y = 0"}, {"A", "GB", "x >= 5", "b!", ""}}) +
                            templateXml("Q", "", "", {{"A", ""}, {"B", ""}}, "A",
                                        {{"A", "B", "", "a?", ""}, {"A", "B", "", "b?", ""}}),
                        "", "P, Q");
    }

    /** The dominated transition is taken only where the dominating one is not enabled. */
    TEST_F(PriorityBroadcastTest, DominatedTransitionKeepsOnlyThePartWhereTheOtherIsDisabled)
    {
        load(stampedHandshakes("chan priority a < b;"));
        EXPECT_EQ('T', verdict("E<> P.GA && x - y < 5"));
        EXPECT_EQ('F', verdict("E<> P.GA && x - y >= 5"));
        EXPECT_EQ('T', verdict("E<> P.GB && x >= 5"));
        load(stampedHandshakes(""));
        EXPECT_EQ('T', verdict("E<> P.GA && x - y >= 5"));
    }

    /** Local steps compete through the default level; process levels decide among equal channels. */
    TEST_F(PriorityBroadcastTest, LocalStepsAndProcessLevelsCompete)
    {
        // P's local step to L and the handshake on c from the same state.
        auto model = [](const std::string& priorities, const std::string& system) {
            return document("chan c;\n" + priorities,
                            templateXml("P", "", "", {{"A", ""}, {"L", ""}, {"C", ""}}, "A",
                                        {{"A", "L", "", "", ""}, {"A", "C", "", "c!", ""}}) +
                                templateXml("Q", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "", "c?", ""}}) +
                                templateXml("R", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "", "", ""}}),
                            "", system);
        };
        struct Case
        {
            std::string priorities;
            std::string system;
            std::string query;
            char expected;
        };
        const Case cases[] = {
            {"", "P, Q, R", "E<> P.L", 'T'},
            // c above the default level (local steps are channel 0): no local step from A.
            {"chan priority default < c;", "P, Q, R", "E<> P.L", 'F'},
            {"chan priority default < c;", "P, Q, R", "E<> R.B", 'T'}, // after the handshake
            {"chan priority default < c;", "P, Q, R", "E<> R.B && P.A", 'F'},
            {"chan priority c < default;", "P, Q, R", "E<> P.C", 'F'},
            // R above P and Q: its step comes first, then P, Q compete on equal levels.
            {"", "P, Q < R", "E<> P.L && R.A", 'F'},
            {"", "P, Q < R", "E<> P.C && R.A", 'F'},
            {"", "P, Q < R", "E<> P.L", 'T'},
            // Q above P: the handshake involves Q, so it outranks P's local step.
            {"", "P < Q, R", "E<> P.L && Q.A", 'F'},
            {"", "P < Q < R", "E<> P.C && R.A", 'F'},
        };
        for (const Case& c : cases) {
            load(model(c.priorities, c.system));
            EXPECT_EQ(c.expected, verdict(c.query)) << c.priorities << " / " << c.system << " / " << c.query;
        }
    }

    /**
     * Not a total order: c1 < c2 only, c3 unrelated. The pairwise rule drops
     * a transition dominated by one that is itself dominated.
     */
    TEST_F(PriorityBroadcastTest, PairwiseOrderDropsTransitionsDominatedByDominatedOnes)
    {
        auto model = [](const std::string& priorities) {
            return document("chan c1, c2, c3;\n" + priorities,
                            templateXml("P", "", "", {{"A", ""}, {"G1", ""}, {"G2", ""}, {"G3", ""}}, "A",
                                        {{"A", "G1", "", "c1!", ""}, {"A", "G2", "", "c2!", ""},
                                         {"A", "G3", "", "c3!", ""}}) +
                                templateXml("Q", "", "", {{"A", ""}, {"B", ""}}, "A",
                                            {{"A", "B", "", "c1?", ""}, {"A", "B", "", "c2?", ""},
                                             {"A", "B", "", "c3?", ""}}),
                            "", "P, Q");
        };
        load(model("chan priority default < c1 < c2 < c3;"));
        ASSERT_TRUE(checker->getSystem()->totalPriorityOrder);
        EXPECT_EQ('F', verdict("E<> P.G1"));
        EXPECT_EQ('F', verdict("E<> P.G2"));
        EXPECT_EQ('T', verdict("E<> P.G3"));

        // The default level unrelated: pairwise, same answers (c1 is
        // dominated by c2, which c3 dominates in turn).
        load(model("chan priority c1 < c2 < c3;"));
        ASSERT_FALSE(checker->getSystem()->totalPriorityOrder);
        EXPECT_EQ('F', verdict("E<> P.G1"));
        EXPECT_EQ('F', verdict("E<> P.G2"));
        EXPECT_EQ('T', verdict("E<> P.G3"));

        load(model("chan priority c1 < c2;"));
        ASSERT_FALSE(checker->getSystem()->totalPriorityOrder);
        EXPECT_EQ('F', verdict("E<> P.G1"));
        EXPECT_EQ('T', verdict("E<> P.G2"));
        EXPECT_EQ('T', verdict("E<> P.G3"));
    }

    /**
     * Sender S and receiver R with two receiving edges under clock guards:
     * R takes r1 where x <= 3, r2 where x >= 2, and stays where neither holds.
     */
    std::string splitBroadcast(const std::string& g1, const std::string& g2)
    {
        return document("clock x;\nbroadcast chan c;",
                        templateXml("S", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "", "c!", ""}}) +
                            templateXml("R", "", "", {{"A", ""}, {"R1", ""}, {"R2", ""}}, "A",
                                        {{"A", "R1", g1, "c?", ""}, {"A", "R2", g2, "c?", ""}}),
                        "", "S, R");
    }

    TEST_F(PriorityBroadcastTest, BroadcastReceiversTakePartExactlyWhereTheirGuardsHold)
    {
        struct Case
        {
            std::string g1;
            std::string g2;
            std::string query;
            char expected;
        };
        const Case cases[] = {
            {"x <= 3", "x >= 6", "E<> S.B && R.R1 && x <= 3", 'T'},
            {"x <= 3", "x >= 6", "E<> S.B && R.R2 && x >= 6", 'T'},
            // Left out only where neither receiver is enabled: 3 < x < 6 when sent.
            {"x <= 3", "x >= 6", "E<> S.B && R.A", 'T'},
            {"x <= 3", "x >= 6", "A[] (S.B && R.A) imply (x > 3)", 'T'},
            // Overlapping guards: both choices on the overlap, no one left out.
            {"x <= 3", "x >= 2", "E<> S.B && R.A", 'F'},
            {"x <= 3", "x >= 2", "E<> S.B && R.R1", 'T'},
            {"x <= 3", "x >= 2", "E<> S.B && R.R2", 'T'},
            // A guard that holds on all of the zone: the receiver simply joins.
            {"x >= 0", "x < 0", "E<> S.B && R.A", 'F'},
            {"x >= 0", "x < 0", "E<> S.B && R.R2", 'F'},
        };
        for (const Case& c : cases) {
            load(splitBroadcast(c.g1, c.g2));
            ASSERT_TRUE(checker->getSystem()->guardedBroadcastReceivers);
            EXPECT_EQ(c.expected, verdict(c.query)) << c.g1 << " / " << c.g2 << " / " << c.query;
        }
    }

    /**
     * Two senders in different processes on one broadcast channel and a
     * receiver under a clock guard: each broadcast is a transition of its
     * own, whatever the other sender's receivers could do.
     */
    TEST_F(PriorityBroadcastTest, BroadcastsOfDifferentSendersDoNotPruneEachOther)
    {
        load(document("clock x;\nbroadcast chan c;",
                      templateXml("S1", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "", "c!", ""}}) +
                          templateXml("S2", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "", "c!", ""}}) +
                          templateXml("R", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "x >= 5", "c?", ""}}),
                      "", "S1, S2, R"));
        struct Case
        {
            std::string query;
            char expected;
        };
        const Case cases[] = {
            {"E<> S1.B", 'T'},
            {"E<> S2.B", 'T'},
            {"E<> S1.B && S2.A && R.A", 'T'},
            {"E<> S2.B && S1.A && R.A", 'T'},
            {"E<> S1.B && S2.A && R.B", 'T'},
            {"E<> S2.B && S1.A && R.B", 'T'},
            {"A[] R.B imply x >= 5", 'T'},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.expected, verdict(c.query)) << c.query;
        }
    }

    /** The broadcast channel's sender level counts, not the receivers'. */
    TEST_F(PriorityBroadcastTest, BroadcastsWithPrioritiesUseTheSendersLevel)
    {
        auto model = [](const std::string& system) {
            return document("clock x;\nbroadcast chan c;",
                            templateXml("S", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "", "c!", ""}}) +
                                templateXml("R", "", "", {{"A", ""}, {"B", ""}, {"L", ""}}, "A",
                                            {{"A", "B", "x >= 5", "c?", ""}, {"A", "L", "", "", ""}}),
                            "", system);
        };
        // R's local step outranks the broadcast although R receives it:
        // S sends only once R has left A.
        load(model("S < R"));
        EXPECT_EQ('F', verdict("E<> S.B && R.A"));
        EXPECT_EQ('F', verdict("E<> S.B && R.B"));
        EXPECT_EQ('T', verdict("E<> S.B && R.L"));
        load(model("R < S"));
        EXPECT_EQ('F', verdict("E<> R.L && S.A"));
        EXPECT_EQ('T', verdict("E<> S.B && R.B"));
        EXPECT_EQ('T', verdict("E<> S.B && R.A"));
    }

    /** One recorded step, replayed by the trace regeneration. */
    class OneStep : public Trace
    {
    public:
        explicit OneStep(ConstEdgeArray step) : step(step) {}
        void reset() override { done = false; }
        void next() override { done = true; }
        int length() override { return 1; }
        ConstEdgeArray current() override { return done ? emptyEdges() : step; }
        bool atEnd() override { return done; }

    private:
        ConstEdgeArray step;
        bool done = false;
    };

    TEST_F(PriorityBroadcastTest, TracesAreRebuiltThroughThePriorities)
    {
        options.traceKind = 1;
        load(stampedHandshakes("chan priority a < b;"));
        base::Pointer<TestJob> job = run("E<> P.GA");
        ASSERT_EQ('T', letter(job->getStatus()));
        base::Pointer<Trace> trace = job->getTrace();
        ASSERT_TRUE(trace);
        ASSERT_EQ(1, trace->length());

        SymbolicState* initial = checker->getSystem()->getInitialState(nullptr);
        base::Pointer<Path> last = checker->getSymbolicTrace(initial, trace, job->getExpression(0));
        initial->recycle();
        ASSERT_TRUE(last);
        EXPECT_EQ("GA", last->getState()->getLocationOf(0)->name);
        Path* first = Path::linkForward(last.get());
        EXPECT_EQ(last.get(), first->getNext());
        // The step is taken only before b is enabled: x - y < 5, never x - y >= 5.
        EXPECT_TRUE(last->getState()->zone.intersectsConstraint(1, 2, dbm::boundLT(5)));
        EXPECT_FALSE(last->getState()->zone.intersectsConstraint(2, 1, dbm::boundLE(-5)));

        // Nodes hold states of the system: gone before the next model.
        last = nullptr;
        trace = nullptr;
        job = nullptr;

        // The same step on a model where b is always enabled is blocked.
        load(twoHandshakes("chan priority a < b;", "", "P, Q"));
        Edge* aEdges[3] = {nullptr, nullptr, nullptr};
        findHandshakeOnA(aEdges);
        ASSERT_NE(nullptr, aEdges[0]);
        ASSERT_NE(nullptr, aEdges[1]);
        PathList result;
        PathList frontier;
        PathList relaxed;
        SymbolicState* start = checker->getSystem()->getInitialState(nullptr);
        replayTrace(checker->getConfiguration(), start, base::Pointer<Trace>(new OneStep(ConstEdgeArray(aEdges))),
                    result, &frontier, &relaxed);
        start->recycle();
        EXPECT_TRUE(result.empty());
        EXPECT_FALSE(frontier.empty());
        frontier.clear();
        relaxed.clear();

        // Without the priority the same step replays.
        load(twoHandshakes("", "", "P, Q"));
        findHandshakeOnA(aEdges);
        PathList open;
        SymbolicState* again = checker->getSystem()->getInitialState(nullptr);
        replayTrace(checker->getConfiguration(), again, base::Pointer<Trace>(new OneStep(ConstEdgeArray(aEdges))),
                    open, nullptr, nullptr);
        again->recycle();
        ASSERT_EQ(1u, open.size());
        EXPECT_EQ("GA", open.front()->getState()->getLocationOf(0)->name);
        open.clear();
    }
}

namespace
{
    /**
     * The CSMA/CD model with the collision broadcast by the bus at once;
     * each station receives it under a clock guard that its location's
     * invariant (or nothing) makes true wherever it stands, so the
     * reachable behaviour is that of the handshake model.
     */
    std::string csmacdBroadcast(int n)
    {
        using benchmodels::document;
        using benchmodels::templateXml;
        const std::string declaration = "const int N = " + std::to_string(n) +
                                        ";\nconst int lambda = 808;\nconst int sigma = 26;\ntypedef int[1,N] id_t;\n"
                                        "chan begin, end, busy;\nbroadcast chan cd;\n";
        std::string templates = templateXml("Bus", "", "clock y;",
                                            {{"Idle", "", false}, {"Active", "", false}, {"Collision", "y <= sigma", false}},
                                            "Idle",
                                            {{"Idle", "Active", "", "begin?", "y = 0"},
                                             {"Active", "Idle", "", "end?", "y = 0"},
                                             {"Active", "Active", "y >= sigma", "busy!", ""},
                                             {"Active", "Collision", "y < sigma", "begin?", "y = 0"},
                                             {"Collision", "Idle", "y <= sigma", "cd!", "y = 0"}});
        templates += templateXml("Station", "const id_t id", "clock x;",
                                 {{"Wait", "", false}, {"Start", "x <= lambda", false}, {"Retry", "x <= 2 * sigma", false}},
                                 "Wait",
                                 {{"Wait", "Start", "", "begin!", "x = 0"},
                                  {"Wait", "Retry", "", "busy?", "x = 0"},
                                  {"Wait", "Retry", "x >= 0", "cd?", "x = 0"},
                                  {"Start", "Wait", "x == lambda", "end!", "x = 0"},
                                  {"Start", "Retry", "x <= lambda", "cd?", "x = 0"},
                                  {"Retry", "Start", "x <= 2 * sigma", "begin!", "x = 0"},
                                  {"Retry", "Retry", "", "busy?", "x = 0"},
                                  {"Retry", "Retry", "x <= 2 * sigma", "cd?", "x = 0"}});
        std::string system = "Bus";
        const std::string instantiation = benchmodels::instances("S", "Station", n, system);
        return document(declaration, templates, instantiation, system);
    }

    class BroadcastProtocolTest : public checkertest::CheckerFixture
    {
    protected:
        int32_t storedStates()
        {
            return checker->getReachabilityPipeline()->getPassedWaitingList()->getStoredCount();
        }
    };

    TEST_F(BroadcastProtocolTest, BroadcastCollisionGivesTheVerdictsOfTheHandshakeModel)
    {
        const std::string queries[] = {
            "A[] (S1.Start && S2.Start) imply S1.x <= 2 * sigma",
            "E<> S1.Start && S2.Start && S1.x > 2 * sigma",
            "E<> S1.Start && S2.Start",
            "A[] S1.Retry imply S1.x <= 2 * sigma",
            "E<> S1.Retry && S2.Retry",
            "A[] not (S1.Start && S2.Start && S1.x == lambda)",
        };
        const char expected[] = {'T', 'F', 'T', 'T', 'T', 'T'};
        for (int n = 2; n <= 4; ++n) {
            for (size_t q = 0; q < std::size(queries); ++q) {
                load(benchmodels::csmacd(n));
                const char handshake = checkertest::letter(run(queries[q])->getStatus());
                load(csmacdBroadcast(n));
                ASSERT_TRUE(checker->getSystem()->guardedBroadcastReceivers);
                const char broadcast = checkertest::letter(run(queries[q])->getStatus());
                EXPECT_EQ(expected[q], handshake) << "N = " << n << ": " << queries[q];
                EXPECT_EQ(handshake, broadcast) << "N = " << n << ": " << queries[q];
                EXPECT_GT(storedStates(), 0) << "N = " << n << ": " << queries[q];
            }
        }
    }
}
