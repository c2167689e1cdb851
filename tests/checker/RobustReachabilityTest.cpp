// Robust reachability (E<>* and A[]*): the waiting stack of the search, the
// step recording of the loop analysis, the unfolding bound of the path
// stack, and verdicts on models where only clock drift reaches a state.

#include "CheckerFixture.h"

#include "base/PropertyKeys.h"
#include "checker/RobustDFSStack.h"
#include "checker/RobustReachabilityChecker.h"
#include "checker/ResultSinks.h"
#include "checker/RobustWaitingStack.h"
#include "checker/StepRecorder.h"
#include "filters/Trace.h"
#include "runtime/Edge.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <memory>
#include <set>
#include <string>
#include <tuple>

using namespace checkertest;
using benchmodels::EdgeText;
using benchmodels::LocationText;

namespace
{
    /**
     * A -(x == 1, x := 0)-> B -(y == 1, y := 0)-> A keeps x == y in A, so the
     * way out to G (x == 1, y < 1) is never enabled. With drift each round
     * may shift y against x a little, and G becomes reachable.
     */
    std::string driftLoop(const std::string& extraClock = "", const std::string& invariantA = "")
    {
        return oneProcess("clock x, y" + extraClock + ";", {{"A", invariantA}, {"B", ""}, {"G", ""}},
                          {{"A", "B", "x == 1", "", "x = 0"},
                           {"B", "A", "y == 1", "", "y = 0"},
                           {"A", "G", "x == 1 && y < 1", "", ""}});
    }

    /**
     * A loop of committed locations resetting x and y, entered from I with
     * x == y: no time passes on it, and G needs a valuation no run has.
     */
    std::string committedLoop()
    {
        return benchmodels::document(
            "clock x, y;",
            benchmodels::templateXml("T", "", "", {{"I", ""}, {"A", "", true}, {"B", "", true}, {"G", ""}}, "I",
                                     {{"I", "A", "x >= 1", "", ""},
                                      {"A", "B", "", "", "x = 0"},
                                      {"B", "A", "", "", "y = 0"},
                                      {"A", "G", "x == 1 && y < 1", "", ""}}),
            "P = T();", "P");
    }

    /**
     * P: S[x <= 1] -(x == 1, y := 0)-> L0[x <= 2] -(x == 2, x := 0)-> L1[y <= 2]
     * -(y == 2, y := 0)-> L0, and L0 -(x == 1 && y == 1)-> G. In L0 y - x is
     * always 1 exactly, so only drift reaches G. Beside it, when asked, a
     * process Q that cycles on its own clock z: Q0[z <= 3] -(z == 3, z := 0)->
     * Q1[z <= 2] -(z == 2, z := 0)-> Q0; P leaves S at time 1, in Q0.
     */
    std::string driftToGoal(bool withCycle)
    {
        std::string templates = benchmodels::templateXml(
            "TP", "", "", {{"S", "x <= 1"}, {"L0", "x <= 2"}, {"L1", "y <= 2"}, {"G", ""}}, "S",
            {{"S", "L0", "x == 1", "", "y = 0"},
             {"L0", "L1", "x == 2", "", "x = 0"},
             {"L1", "L0", "y == 2", "", "y = 0"},
             {"L0", "G", "x == 1 && y == 1", "", ""}});
        if (!withCycle) {
            return benchmodels::document("clock x, y;", templates, "P = TP();", "P");
        }
        templates += benchmodels::templateXml("TQ", "", "clock z;", {{"Q0", "z <= 3"}, {"Q1", "z <= 2"}}, "Q0",
                                              {{"Q0", "Q1", "z == 3", "", "z = 0"}, {"Q1", "Q0", "z == 2", "", "z = 0"}});
        return benchmodels::document("clock x, y;", templates, "P = TP(); Q = TQ();", "P, Q");
    }

    /** The empty edge array of an initial successor. */
    ConstEdgeArray noEdges()
    {
        static Edge* const none[1] = {nullptr};
        return ConstEdgeArray(none);
    }

    class RobustReachabilityTest : public CheckerFixture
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

        /**
         * A robust checker run on the query as the model checker runs it, its
         * path stack set up by the caller first (guards lowered, say) and
         * read by it afterwards; true when the goal was reached.
         */
        template <class Setup, class Inspect>
        bool runRobust(const std::string& query, Setup setup, Inspect inspect)
        {
            std::unique_ptr<RobustReachabilityChecker> robust(
                RobustReachabilityChecker::newInstance(checker->getConfiguration()));
            RobustDFSStack& stack = robust->getPathStack();
            setup(stack);
            StopSink sink(robust.get(), nullptr);
            checker->configureChecker(robust.get());
            robust->setSink(&sink);
            base::Pointer<TestJob> j = job(query);
            checker->compileProperty(j.get());
            base::Pointer<Expression> goal = j->getExpression(0);
            robust->setProperty(&base::keys::EXPRESSION, goal.get());
            robust->prepare();
            Successor start(checker->getSystem()->getInitialState(nullptr), noEdges());
            robust->tryPut(&start);
            robust->unprepare();
            const bool found = sink.getState() != nullptr;
            inspect(stack);
            expectPoolDistinct();
            return found;
        }
    };

    // ---------------------------------------------------------------- waiting stack

    TEST(RWaitingStackTest, AnEmptyStackHandsOutNothing)
    {
        RWaitingStack stack;
        RSuccessor item;
        EXPECT_FALSE(stack.tryGet(item));
        EXPECT_EQ(nullptr, item.state) << "the item is left alone";
        EXPECT_EQ(0, stack.size());
    }

    TEST(RWaitingStackTest, AnEndMarkerClosesTheBatchAndEveryRecordGetsItsSize)
    {
        // Two distinct fake edges; only their addresses matter to the stack.
        alignas(Edge*) static char edgeA[1], edgeB[1], edgeC[1];
        Edge* const one[2] = {reinterpret_cast<Edge*>(edgeA), nullptr};
        Edge* const two[2] = {reinterpret_cast<Edge*>(edgeB), nullptr};
        Edge* const three[2] = {reinterpret_cast<Edge*>(edgeC), nullptr};
        Edge* const none[1] = {nullptr};
        SymbolicState* source = reinterpret_cast<SymbolicState*>(edgeA);

        RWaitingStack stack;
        stack.setCurrent(3, true);
        for (Edge* const* edges : {one, two, three}) {
            Successor s(source, ConstEdgeArray(edges));
            EXPECT_TRUE(stack.tryPut(&s));
        }
        EXPECT_EQ(0, stack.size()) << "a batch waits for its end marker";
        Successor end(source, ConstEdgeArray(none));
        EXPECT_TRUE(stack.tryPut(&end));
        EXPECT_EQ(3, stack.size());
        EXPECT_EQ(1, stack.getCurrentBound()) << "the end marker resets what the next batch carries";
        EXPECT_FALSE(stack.getCurrentMatched());

        // A batch of one from another source, then the three come back newest first.
        Successor single(source, ConstEdgeArray(one));
        stack.tryPut(&single);
        stack.tryPut(&end);
        RSuccessor item;
        ASSERT_TRUE(stack.tryGet(item));
        EXPECT_EQ(1, item.siblings);
        EXPECT_EQ(1, item.unfoldingBound);
        EXPECT_FALSE(item.sourceMatched);
        for (Edge* const* expected : {three, two, one}) {
            ASSERT_TRUE(stack.tryGet(item));
            EXPECT_EQ(source, item.state);
            EXPECT_EQ(ConstEdgeArray::intern(expected), item.edges) << "edges are interned";
            EXPECT_EQ(3, item.siblings);
            EXPECT_EQ(3, item.unfoldingBound);
            EXPECT_TRUE(item.sourceMatched);
        }
        EXPECT_FALSE(stack.tryGet(item));
    }

    // ---------------------------------------------------------------- step recording

    TEST_F(RobustReachabilityTest, AStepRecordsUpperBoundsAndResetsFromItsSourceAndChangesNothing)
    {
        // The guard's clock bound is behind an integer test that the update
        // falsifies: it must be read with the source's variables.
        load(oneProcess("clock x, y, z, w; int i = 0;", {{"A", "z <= 4"}, {"B", ""}},
                        {{"A", "B", "i == 0 && x <= 3 && y >= 1", "", "i = 1, x = 0, w = 0"}}));
        System& system = *checker->getSystem();
        SymbolicState* source = system.getInitialState(nullptr);
        Edge* edge = system.processes[0]->edges.at(0).get();
        Edge* const edges[2] = {edge, nullptr};
        std::vector<int32_t> variables(static_cast<size_t>(system.intCount));
        std::vector<int32_t> meta(static_cast<size_t>(system.metaCount) + 1);
        uint32_t resets = 0;
        uint32_t bounded = 0;
        const dbm::fed_t before = source->zone;
        StepRecorder::recordStep(*source, ConstEdgeArray(edges), variables.data(), meta.data(), &resets, &bounded);

        const auto bit = [&system](const char* name) {
            Variable* clock = system.findVariable(name);
            return clock == nullptr ? 0u : 1u << static_cast<ClockVariable*>(clock)->getClock();
        };
        for (const char* name : {"x", "y", "z", "w"}) {
            ASSERT_NE(nullptr, system.findVariable(name)) << name;
        }
        EXPECT_EQ(bit("x") | bit("z"), bounded) << "the guard's x <= 3 and the invariant's z <= 4; y >= 1 is no bound";
        EXPECT_EQ(bit("x") | bit("w"), resets);
        EXPECT_EQ(0, source->getVariables()[0]) << "the update ran on the copies";
        EXPECT_EQ(1, variables[0]);
        EXPECT_TRUE(source->zone.isSubsetOf(before) && before.isSubsetOf(source->zone)) << "the zone is untouched";
        source->recycle();
    }

    // ---------------------------------------------------------------- unfolding bound

    TEST_F(RobustReachabilityTest, TheUnfoldingBoundCutsTheFirstRepeatOnAPathWithoutBranching)
    {
        load(oneProcess("int i;", {{"A", ""}}, {{"A", "A", "", "", "i = 0"}}));
        std::unique_ptr<RobustReachabilityChecker> robust(
            RobustReachabilityChecker::newInstance(checker->getConfiguration()));
        StopSink sink(robust.get(), nullptr);
        checker->configureChecker(robust.get());
        robust->setSink(&sink);
        base::Pointer<TestJob> j = job("E<>* false");
        checker->compileProperty(j.get());
        base::Pointer<Expression> goal = j->getExpression(0);
        robust->setProperty(&base::keys::EXPRESSION, goal.get());
        robust->prepare();

        // The stack's own successors go nowhere: only what it keeps counts.
        struct Keep : pipeline::Sink<Successor>
        {
            bool tryPut(Successor*) override { return true; }
        } keep;
        RobustDFSStack& stack = robust->getPathStack();
        stack.setSink(&keep);
        RWaitingStack& first = robust->getFirstWaitingStack();
        System& system = *checker->getSystem();
        Edge* const loop[2] = {system.processes[0]->edges.at(0).get(), nullptr};
        const ConstEdgeArray transition = ConstEdgeArray::intern(loop);

        SymbolicState* initial = system.getInitialState(nullptr);
        static Edge* const none[1] = {nullptr};
        RSuccessor root(initial, ConstEdgeArray(none));
        stack.setCurrentRecord(&root);
        ASSERT_TRUE(stack.tryPut(&root));
        EXPECT_EQ(1u, stack.depth());

        // The first round closes the loop on the root (another transition): pushed.
        RSuccessor record(initial->clone(), transition);
        stack.setCurrentRecord(&record);
        ASSERT_TRUE(stack.tryPut(&record));
        EXPECT_EQ(2u, stack.depth());
        EXPECT_EQ(1, first.getCurrentBound()) << "a matched state with one transition keeps the bound";
        EXPECT_TRUE(first.getCurrentMatched());

        // The second round repeats the transition of a path state including it: cut.
        record = RSuccessor(initial->clone(), transition);
        ASSERT_TRUE(stack.tryPut(&record));
        EXPECT_EQ(2u, stack.depth());
        EXPECT_EQ(0u, stack.getEnlargements());

        // A state that matches nothing, from a source with two transitions,
        // unfolds its loops once more.
        record = RSuccessor(initial->clone(), transition);
        record.state->getVariables()[0] = 1;
        record.siblings = 2;
        ASSERT_TRUE(stack.tryPut(&record));
        EXPECT_EQ(3u, stack.depth());
        EXPECT_EQ(2, first.getCurrentBound());
        EXPECT_FALSE(first.getCurrentMatched());
        robust->unprepare();
        EXPECT_EQ(0u, stack.depth());
    }
}

namespace
{
    // ---------------------------------------------------------------- verdicts

    TEST_F(RobustReachabilityTest, TrueHoldsAndItsTraceIsTheInitialState)
    {
        options.traceKind = 1;
        load(guardedStep());
        expectVerdicts({{"E<>* true", 'T'}, {"A[]* true", 'T'}, {"E<>* false", 'F'}, {"A[]* false", 'F'}});
        base::Pointer<TestJob> j = run("E<>* true");
        ASSERT_TRUE(j->getTrace());
        EXPECT_EQ(0u, j->getTrace()->length());
    }

    TEST_F(RobustReachabilityTest, DriftReachesWhatNoExactRunReaches)
    {
        for (int32_t representation : {0, 1}) {
            options.representation = representation;
            load(driftLoop());
            expectVerdicts({{"E<> P.G", 'F'}, {"E<>* P.G", 'T'}, {"A[]* not P.G", 'F'}});
        }
    }

    TEST_F(RobustReachabilityTest, LoopsThatCannotDriftAreNotEnlarged)
    {
        struct Model
        {
            const char* why;
            std::string xml;
        };
        const Model models[] = {
            {"committed locations only", committedLoop()},
            // z is bounded in A and never reset: each round takes its time from z.
            {"a bounded clock never reset", driftLoop(", z", "z <= 3")},
        };
        for (const Model& m : models) {
            load(m.xml);
            EXPECT_EQ('F', verdict("E<>* P.G")) << m.why;
            EXPECT_EQ('T', verdict("A[]* not P.G")) << m.why;
            expectPoolDistinct();
        }
    }

    TEST_F(RobustReachabilityTest, ApproximatingRepresentationsGiveTheirLetters)
    {
        options.representation = 3;
        load(driftLoop());
        expectVerdicts({{"E<>* P.G", 'M'}, {"A[]* not P.G", 'N'}});

        options.representation = 2;
        load(driftLoop());
        expectVerdicts({{"E<>* P.G", 'T'}, {"E<>* false", 'N'}, {"A[]* true", 'M'}});
    }

    TEST_F(RobustReachabilityTest, ALoopWhoseRefinementDoesNotSettleIsLeftAndOnlyAReachedGoalIsExact)
    {
        // y - x grows by at least one a round and is bounded by a diagonal
        // invariant (no upper bound of a clock): each backward pass around the
        // loop lowers y's bound by one, far more passes than the limit. The
        // loop is left unenlarged and the search goes on.
        options.extrapolation = 1;
        load(oneProcess("clock x, y;", {{"A", "y - x <= 1000000"}, {"B", ""}},
                        {{"A", "A", "x >= 1", "", "x = 0"}, {"A", "B", "y > 2000000", "", ""}}));
        struct Case
        {
            const char* query;
            char verdict;
            bool noted;
        };
        const Case cases[] = {
            {"E<>* false", 'N', true},
            {"A[]* true", 'M', true},
            // B is reached however the loop drifts: a found goal stays exact.
            {"E<>* P.B", 'T', false},
            {"A[]* P.A", 'F', false},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.verdict, verdict(c.query)) << c.query;
            const std::string& text = checker->getResultText();
            EXPECT_EQ(c.noted, text.find("did not settle within 10000 passes") != std::string::npos)
                << c.query << ": " << text;
            expectPoolDistinct();
        }
    }

    TEST_F(RobustReachabilityTest, TheLoopAnalysisDecidesSmallProtocols)
    {
        // Fischer's protocol unfolds its loops hundreds of states deep along
        // the path, and every inclusion in a path state is analysed around
        // the whole loop; the analysis still runs to its end here.
        struct Case
        {
            std::string model;
            int32_t extrapolation;
            std::string query;
            char verdict;
        };
        const auto mutex = [](int n) { return "A[]* " + benchmodels::fischerMutualExclusion(n).substr(4); };
        const std::string fischer2 = benchmodels::fischer(2);
        const std::string fischer3 = benchmodels::fischer(3);
        const std::string drift = driftToGoal(false);
        const std::string driftBeside = driftToGoal(true);
        // Resets of shared clocks map zones onto one another along the path.
        const std::string resetLoops2 = benchmodels::sharedResetLoops(2);
        const std::string resetLoops3 = benchmodels::sharedResetLoops(3);
        const Case cases[] = {
            {fischer2, 0, mutex(2), 'T'},
            {fischer2, 0, "E<>* P1.cs and P2.cs", 'F'},
            {fischer3, 0, mutex(3), 'T'},
            {fischer3, 0, "E<>* P1.cs and P2.cs", 'F'},
            {fischer3, 0, "E<>* P1.cs", 'T'},
            // id only takes 0..2.
            {fischer2, 0, "E<>* id > 2", 'F'},
            {fischer2, 0, "A[]* id <= 2", 'T'},
            // The entry guard x >= k lets two processes in.
            {benchmodels::fischer(3, "x >= k"), 0, mutex(3), 'F'},
            {drift, 0, "E<>* P.G", 'T'},
            {drift, 0, "A[]* not P.G", 'F'},
            {driftBeside, 0, "E<>* P.G", 'T'},
            {driftBeside, 0, "E<>* P.S && Q.Q1", 'F'},
            {driftBeside, 0, "A[]* not (P.S && Q.Q1)", 'T'},
            {resetLoops2, 0, "E<>* Pa(1).l2 and Pa(2).l2", 'F'},
            {resetLoops2, 0, "A[]* not (Pa(1).l2 and Pa(2).l2)", 'T'},
            // Its E<>* form is decided in ThePathKeepsNoZoneThatAnotherIncludes.
            {resetLoops3, 0, "A[]* not (Pa(1).l2 and Pa(2).l2)", 'T'},
            // Without extrapolation some loops never settle; the goal is
            // reached all the same.
            {fischer2, 1, "E<>* P1.cs", 'T'},
        };
        for (const Case& c : cases) {
            options.extrapolation = c.extrapolation;
            load(c.model);
            EXPECT_EQ(c.verdict, verdict(c.query)) << c.query << " (extrapolation " << c.extrapolation << ")";
            EXPECT_EQ("", checker->getResultText()) << c.query;
            expectPoolDistinct();
        }
        // The plain queries agree where drift adds nothing.
        options.extrapolation = 0;
        load(fischer3);
        EXPECT_EQ('T', verdict(benchmodels::fischerMutualExclusion(3)));
        EXPECT_EQ('F', verdict("E<> P1.cs and P2.cs"));
        load(drift);
        EXPECT_EQ('F', verdict("E<> P.G"));
    }

    TEST_F(RobustReachabilityTest, TheWorkGuardCutsLaterLoopsAndTheSearchStillEnds)
    {
        // The guard, set low, trips early in Fischer's protocol: later
        // inclusions in path states are cut unanalysed, the search ends over
        // what the path does not cover, a goal it reaches is still found and
        // one it does not reach is reported as possibly missed.
        load(benchmodels::fischer(3));
        struct Case
        {
            const char* query;
            bool found;
        };
        for (const Case& c : {Case{"E<>* P1.cs", true}, Case{"E<>* P1.cs and P2.cs", false}}) {
            const bool found = runRobust(
                c.query, [](RobustDFSStack& stack) { stack.setWorkGuard(50); },
                [&c](const RobustDFSStack& stack) {
                    EXPECT_TRUE(stack.isGuardTripped()) << c.query;
                    EXPECT_TRUE(stack.isIncomplete()) << c.query;
                    EXPECT_EQ(0u, stack.getUnsettledLoops()) << c.query;
                    EXPECT_LT(stack.getAnalyses(), 10u) << c.query << ": no analysis runs once the guard has tripped";
                    EXPECT_NE(std::string::npos, stack.incompletenessNote().find("reached its work bound"));
                });
            EXPECT_EQ(c.found, found) << c.query;
        }
        // The full analysis decides the same query.
        EXPECT_EQ('F', verdict("E<>* P1.cs and P2.cs"));
    }

    TEST_F(RobustReachabilityTest, ThePathKeepsNoZoneThatAnotherIncludes)
    {
        // The shared clock resets make many zones of a federation one; were
        // they all kept on the path, the loop analysis would step each of
        // them, and this search would grow to gigabytes. It holds a few MB.
        load(benchmodels::sharedResetLoops(3));
        const uint64_t guard = uint64_t(64) << 20;
        EXPECT_FALSE(runRobust(
            "E<>* Pa(1).l2 and Pa(2).l2", [guard](RobustDFSStack& stack) { stack.setMemoryGuard(guard); },
            [guard](const RobustDFSStack& stack) {
                EXPECT_FALSE(stack.isIncomplete()) << stack.incompletenessNote();
                EXPECT_LT(stack.getPeakBytes(), guard);
            }));
    }

    TEST_F(RobustReachabilityTest, TheKeptStepsStayWithinTheirBudgetAndTheAnswerStays)
    {
        // However small the budget of the steps kept for reuse, they stay
        // within it (but for the zones the last loop set on its steps): the
        // analysis takes forgotten steps again and decides the same.
        load(benchmodels::fischer(2));
        const std::string query = "E<>* P1.cs and P2.cs";
        const uint64_t budget = 4 << 10;
        uint64_t fullWork = 0;
        EXPECT_FALSE(runRobust(
            query, [](RobustDFSStack&) {},
            [&fullWork, budget](const RobustDFSStack& stack) {
                EXPECT_FALSE(stack.isIncomplete());
                EXPECT_GT(stack.getKeptStepBytes(), 4 * budget) << "the budget below must matter";
                fullWork = stack.getWork();
            }));
        EXPECT_FALSE(runRobust(
            query, [budget](RobustDFSStack& stack) { stack.setKeptStepBudget(budget); },
            [budget, fullWork](const RobustDFSStack& stack) {
                EXPECT_FALSE(stack.isIncomplete());
                EXPECT_LE(stack.getKeptStepBytes(), 2 * budget + (4 << 10));
                EXPECT_GT(stack.getWork(), fullWork) << "forgotten steps are taken again";
            }));
    }

    TEST_F(RobustReachabilityTest, TheMemoryGuardEndsASearchThatWouldNotEnd)
    {
        // Without extrapolation y - x grows by one a round and no zone
        // repeats: the search would go on for ever. The memory guard, set
        // low, ends it; a goal it did not reach is in doubt, one it reached
        // before stays found.
        options.extrapolation = 1;
        load(oneProcess("clock x, y;", {{"A", "x <= 1"}}, {{"A", "A", "x == 1", "", "x = 0"}}));
        const uint64_t guard = uint64_t(1) << 20;
        const auto lowGuard = [guard](RobustDFSStack& stack) { stack.setMemoryGuard(guard); };
        EXPECT_FALSE(runRobust("E<>* y < x", lowGuard, [guard](const RobustDFSStack& stack) {
            EXPECT_TRUE(stack.isMemoryExhausted());
            EXPECT_TRUE(stack.isIncomplete());
            EXPECT_GT(stack.getPeakBytes(), guard);
            EXPECT_LT(stack.getPeakBytes(), guard + (64 << 10)) << "it ends at the first state past the guard";
            EXPECT_EQ("The search reached its memory bound of 1 MB after " + std::to_string(stack.getPushes()) +
                          " states; the rest of the state space was not explored, so the answer may be inexact.",
                      stack.incompletenessNote());
        }));
        EXPECT_TRUE(runRobust("E<>* y > 20", lowGuard, [](const RobustDFSStack& stack) {
            EXPECT_FALSE(stack.isMemoryExhausted());
        }));
    }

    TEST_F(RobustReachabilityTest, TheMemoryGuardCountsTheTraceRecords)
    {
        // With a trace asked for, every transition the search keeps has a
        // record in the trace store: the same search reaches its memory
        // guard after fewer states.
        options.extrapolation = 1;
        const uint64_t guard = uint64_t(1) << 20;
        uint64_t pushes[2] = {0, 0};
        for (int32_t traceKind : {0, 1}) {
            options.traceKind = traceKind;
            load(oneProcess("clock x, y;", {{"A", "x <= 1"}}, {{"A", "A", "x == 1", "", "x = 0"}}));
            EXPECT_FALSE(runRobust(
                "E<>* y < x", [guard](RobustDFSStack& stack) { stack.setMemoryGuard(guard); },
                [&](const RobustDFSStack& stack) {
                    EXPECT_TRUE(stack.isMemoryExhausted());
                    pushes[traceKind] = stack.getPushes();
                }));
            if (traceKind == 1) {
                const TraceStore* store = checker->getTraceStore();
                ASSERT_NE(nullptr, store);
                EXPECT_GE(store->getBytesInUse(), pushes[1] * 12) << "a record per state at least";
            }
        }
        EXPECT_LT(pushes[1], pushes[0]);
        EXPECT_GT(pushes[1], pushes[0] / 2) << "records are small beside the states";
    }

    TEST_F(RobustReachabilityTest, LoopsThatNeverSettleStopTheAnalysis)
    {
        // Without extrapolation the clocks of the waiting processes grow
        // round every loop of Fischer's protocol, so no loop's refinement
        // settles: past the guard of unsettled loops the analysis stops, and
        // the search reaches cs without it (the plain check's answer).
        options.extrapolation = 1;
        load(benchmodels::fischer(3));
        const uint64_t guard = 2;
        const auto lowGuard = [guard](RobustDFSStack& stack) { stack.setUnsettledGuard(guard); };
        EXPECT_TRUE(runRobust("E<>* P1.cs", lowGuard, [guard](const RobustDFSStack& stack) {
            EXPECT_EQ(guard, stack.getUnsettledLoops());
            EXPECT_TRUE(stack.isGuardTripped());
            EXPECT_EQ(guard, stack.getAnalyses()) << "no analysis runs once the guard has tripped";
            EXPECT_NE(std::string::npos, stack.incompletenessNote().find("once 2 loops had not settled"))
                << stack.incompletenessNote();
        }));
        EXPECT_FALSE(runRobust("E<>* P1.cs and P2.cs", lowGuard,
                               [](const RobustDFSStack& stack) { EXPECT_TRUE(stack.isIncomplete()); }));
    }

    TEST_F(RobustReachabilityTest, ModelsWithPrioritiesAreRefused)
    {
        load(benchmodels::document("chan a, b; chan priority a < b;",
                                   benchmodels::templateXml("T", "", "", {{"A", ""}, {"B", ""}}, "A",
                                                            {{"A", "B", "", "a!", ""}}) +
                                       benchmodels::templateXml("U", "", "", {{"A", ""}, {"B", ""}}, "A",
                                                                {{"A", "B", "", "a?", ""}}),
                                   "P = T(); Q = U();", "P, Q"));
        base::Pointer<PropertyBuilder> builder = checker->newPropertyBuilder();
        builder->parse("E<>* P.B");
        EXPECT_TRUE(model->hasErrors()) << "the query is refused before it reaches a checker";
        model->clearErrors();
    }
}

namespace
{
    // ---------------------------------------------------------------- trace options

    /** P: A (x <= 2) loops by x >= 1, resetting x; no edge enters B. */
    std::string resetLoop()
    {
        return oneProcess("clock x;", {{"A", "x <= 2"}, {"B", ""}}, {{"A", "A", "x >= 1", "", "x = 0"}});
    }

    /**
     * P: l1 (x <= 2) -(x == 2, x := 0)-> l2 (y <= 2) -(y == 2, y := 0)-> l1.
     * In l2 x is 0 and y is 2 on every run; the loop resets both clocks, and
     * only drift moves x against y.
     */
    std::string driftOnlyGoal()
    {
        return benchmodels::document(
            "clock x, y;",
            benchmodels::templateXml("T", "", "", {{"l1", "x <= 2"}, {"l2", "y <= 2"}}, "l1",
                                     {{"l1", "l2", "x == 2", "", "x = 0"}, {"l2", "l1", "y == 2", "", "y = 0"}}),
            "P = T();", "P");
    }

    TEST_F(RobustReachabilityTest, OnlyTheChecksThatGiveAnOptimalTraceCarryTheCriterion)
    {
        // A -(x == 2)-> C, or round the loop first: C is reached fastest
        // and in fewest steps directly.
        const std::string model =
            oneProcess("clock x;", {{"A", "x <= 2"}, {"B", ""}, {"C", ""}},
                       {{"A", "C", "x == 2", "", ""}, {"A", "A", "x >= 1", "", "x = 0"}});
        options.reuse = true;
        options.traceKind = 2;
        for (int32_t criterion : {1, 3}) {
            options.traceCriterion = criterion;
            load(model);
            const auto carried = [criterion] {
                return criterion == 1 ? ModelChecker::getTauClockIndex() != -1
                                      : ModelChecker::getDepthVariable() != nullptr;
            };
            // A robust query after a plain one and the other way round: each
            // compiles the model as its own check needs it.
            for (const char* query : {"E<> P.C", "E<>* P.C", "A[]* not P.B", "A[] not P.B", "E<> P.C", "E<>* P.C"}) {
                base::Pointer<TestJob> j = run(query);
                const bool robust = std::string(query).find('*') != std::string::npos;
                EXPECT_EQ(!robust, carried()) << query << " (criterion " << criterion << ")";
                EXPECT_EQ(criterion, checker->getOptions().traceCriterion) << "the options stay as they were set";
                if (std::string(query) == "E<> P.C") {
                    ASSERT_TRUE(j->getTrace()) << query;
                    EXPECT_EQ(1, j->getTrace()->length()) << "the optimal trace";
                }
            }
        }
    }

    std::string trainGate2() { return benchmodels::trainGate(2); }
    std::string trainGate3() { return benchmodels::trainGate(3); }

    /** A robust query, its answer under trace 1, and whether an exact run reaches its goal. */
    struct TraceOptionCase
    {
        const char* name;
        std::string (*model)();
        const char* query;
        char verdict;
        bool runReachesGoal;
    };

    const TraceOptionCase traceOptionCases[] = {
        // The loop bounds and resets x: nothing drifts, B stays unreached.
        {"ResetLoopGoal", resetLoop, "E<>* P.B", 'F', false},
        {"ResetLoopSafety", resetLoop, "A[]* not P.B", 'T', false},
        {"DriftOnlyGoal", driftOnlyGoal, "E<>* P.l2 and x == 1 and y == 2", 'T', false},
        {"DriftOnlySafety", driftOnlyGoal, "A[]* not (P.l2 and x == 1 and y == 2)", 'F', false},
        // q holds 0 .. N: the whole state space is searched, its loops analysed.
        {"TrainGateUnreachable", trainGate2, "E<>* q[1] < 0 and Train(2).x < 5", 'F', false},
        {"TrainGateReached", trainGate2, "E<>* Train(1).Cross", 'T', true},
        {"TrainGateCounterexample", trainGate2, "A[]* not Train(2).Cross", 'F', true},
#ifdef NDEBUG
        // Three trains take a few tenths of a second each in an optimised
        // build; two show the same in the sanitizer build.
        {"ThreeTrainsUnreachable", trainGate3, "E<>* q[2] < 0 and Train(2).x < 5", 'F', false},
#endif
    };

    /** A case, the protocol's trace option (0 none, 1 some, 2 shortest, 3 fastest) and the extrapolation option. */
    using TraceOptionParameter = std::tuple<TraceOptionCase, int32_t, int32_t>;

    class RobustTraceOptionTest : public RobustReachabilityTest,
                                  public ::testing::WithParamInterface<TraceOptionParameter>
    {
    protected:
        /** What a check under one trace option leaves. */
        struct Outcome
        {
            char verdict;
            std::string text;
            base::Pointer<Trace> trace;
            /** Transitions the search recorded: the same search records the same. */
            size_t recorded;
        };

        Outcome check(const TraceOptionCase& c, int32_t traceOption)
        {
            // The trace kind and criterion the server's trace option sets.
            static const int32_t kindAndCriterion[4][2] = {{0, 0}, {1, 0}, {2, 3}, {2, 1}};
            options.traceKind = kindAndCriterion[traceOption][0];
            options.traceCriterion = kindAndCriterion[traceOption][1];
            load(c.model());
            base::Pointer<TestJob> j = run(c.query);
            expectPoolDistinct();
            const auto* store = dynamic_cast<const MemoryTraceStore*>(checker->getTraceStore());
            return {letter(j->getStatus()), checker->getResultText(), j->getTrace(),
                    store != nullptr ? store->size() : 0};
        }
    };

    TEST_P(RobustTraceOptionTest, EveryTraceOptionAnswersAsTraceOne)
    {
        const TraceOptionCase& c = std::get<0>(GetParam());
        const int32_t traceOption = std::get<1>(GetParam());
        options.extrapolation = std::get<2>(GetParam());

        const Outcome some = check(c, 1);
        EXPECT_EQ(c.verdict, some.verdict);
        EXPECT_EQ("", some.text) << "the search is complete";
        const Outcome outcome = traceOption == 1 ? some : check(c, traceOption);
        EXPECT_EQ(c.verdict, outcome.verdict);
        EXPECT_EQ(some.text, outcome.text);
        // The robust search ends at its first goal: an option that asks for
        // the shortest or fastest trace changes nothing in it.
        const bool found = c.verdict == (c.query[0] == 'E' ? 'T' : 'F');
        if (traceOption == 0) {
            EXPECT_FALSE(outcome.trace);
            return;
        }
        EXPECT_EQ(some.recorded, outcome.recorded) << "the search went another way";
        ASSERT_EQ(found, bool(outcome.trace));
        if (!found) {
            return;
        }
        EXPECT_EQ(some.trace->length(), outcome.trace->length());
        if (c.runReachesGoal) {
            // The trace is a run of the model: it rebuilds into exact zones up to a goal state.
            base::Pointer<TestJob> goal = job(c.query);
            checker->compileProperty(goal.get());
            SymbolicState* initial = checker->getSystem()->getInitialState(nullptr);
            base::Pointer<Path> last = checker->getSymbolicTrace(initial, outcome.trace, goal->getExpression(0));
            initial->recycle();
            EXPECT_TRUE(last) << "the trace does not rebuild into a run to the goal";
        }
    }

    std::string traceOptionName(const ::testing::TestParamInfo<TraceOptionParameter>& info)
    {
        return std::string(std::get<0>(info.param).name) + "Trace" + std::to_string(std::get<1>(info.param)) +
               "Extrapolation" + std::to_string(std::get<2>(info.param));
    }

    INSTANTIATE_TEST_SUITE_P(Cases, RobustTraceOptionTest,
                             ::testing::Combine(::testing::ValuesIn(traceOptionCases), ::testing::Values(0, 1, 2, 3),
                                                ::testing::Values(0, 2)),
                             traceOptionName);
}
