// Verdicts and traces of E<> and A[] queries, run through the model checker
// as the server runs them.

#include "CheckerFixture.h"

#include "checker/ReachabilityFilter.h"
#include "filters/TraceStore.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "storage/PassedWaitingList.h"

#include <cstring>
#include <memory>

using namespace checkertest;
using benchmodels::EdgeText;
using benchmodels::LocationText;

namespace
{
    class ReachabilityVerdictTest : public CheckerFixture
    {
    };

    TEST_F(ReachabilityVerdictTest, ReachabilityAndSafetyOnAGuardedStep)
    {
        load(guardedStep());
        struct Case
        {
            const char* query;
            char expected;
        };
        const Case cases[] = {
            {"E<> P.B", 'T'},       {"A[] not P.B", 'F'},   {"A[] true", 'T'},
            {"A[] false", 'F'},     {"E<> false", 'F'},     {"E<> P.B and x < 2", 'F'},
            {"E<> P.B and x > 100", 'T'}, {"A[] P.A or x >= 2", 'T'}, {"A[] P.A imply x < 2", 'F'},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.expected, verdict(c.query)) << c.query;
        }
    }

    TEST_F(ReachabilityVerdictTest, TracesEndInTheGoalState)
    {
        options.traceKind = 1;
        load(guardedStep());

        base::Pointer<TestJob> none = run("A[] true");
        EXPECT_EQ('T', letter(none->getStatus()));
        EXPECT_FALSE(none->getTrace());

        base::Pointer<TestJob> initial = run("A[] false");
        EXPECT_EQ('F', letter(initial->getStatus()));
        ASSERT_TRUE(initial->getTrace());
        EXPECT_EQ(0, initial->getTrace()->length());

        base::Pointer<TestJob> step = run("E<> P.B");
        EXPECT_EQ('T', letter(step->getStatus()));
        base::Pointer<Trace> trace = step->getTrace();
        ASSERT_TRUE(trace);
        ASSERT_EQ(1, trace->length());
        trace->reset();
        Edge* const* edges = trace->current().get();
        ASSERT_NE(nullptr, edges[0]);
        EXPECT_EQ(nullptr, edges[1]);
        EXPECT_EQ("B", edges[0]->target->name);

        // The trace rebuilds into exact zones: from A at x >= 0 to B at x >= 2.
        SymbolicState* initialState = checker->getSystem()->getInitialState(nullptr);
        base::Pointer<Path> last = checker->getSymbolicTrace(initialState, trace, step->getExpression(0));
        initialState->recycle();
        ASSERT_TRUE(last);
        EXPECT_EQ("B", last->getState()->getLocationOf(0)->name);
        EXPECT_FALSE(last->getState()->zone.intersectsConstraint(1, 0, dbm::boundLT(2)));
        Path* first = Path::linkForward(last.get());
        EXPECT_EQ("A", first->getState()->getLocationOf(0)->name);
        EXPECT_EQ(last.get(), first->getNext());

        // A counterexample in the initial state rebuilds into the initial state.
        SymbolicState* again = checker->getSystem()->getInitialState(nullptr);
        base::Pointer<Path> start = checker->getSymbolicTrace(again, initial->getTrace(), initial->getExpression(0));
        again->recycle();
        ASSERT_TRUE(start);
        EXPECT_EQ(nullptr, start->getParent());
        EXPECT_EQ("A", start->getState()->getLocationOf(0)->name);
    }

    /**
     * B is committed and entered at x <= 1 or at 3 <= x <= 4; C needs x == 2
     * in B. Only the convex hull of B's zones reaches C.
     */
    std::string hullOnlyTarget()
    {
        return oneProcess("clock x;", {{"A", ""}, {"B", "", true}, {"C", ""}},
                          {{"A", "B", "x <= 1", "", ""}, {"A", "B", "x >= 3 && x <= 4", "", ""},
                           {"B", "C", "x == 2", "", ""}});
    }

    TEST_F(ReachabilityVerdictTest, ConvexHullResultsAreExactOnlyWhenTheTraceIsConfirmed)
    {
        struct Case
        {
            int32_t representation;
            int32_t traceKind;
            const char* query;
            char expected;
        };
        const Case cases[] = {
            {3, 0, "E<> P.C", 'M'},      // found in a hull, not confirmed
            // The spurious target is removed and the search goes on; the
            // removed hull might have held real states, so the search that
            // then misses C proves nothing.
            {3, 1, "E<> P.C", 'M'},
            {3, 2, "E<> P.C", 'M'},
            {0, 0, "E<> P.C", 'F'},
            {3, 0, "E<> P.B", 'M'},
            {3, 1, "E<> P.B", 'T'},      // confirmed by replay
            {3, 0, "A[] not P.C", 'N'},
            {3, 1, "A[] not P.C", 'N'},
            {3, 1, "A[] not P.B", 'F'},
            {3, 2, "E<> P.B", 'T'},      // without a criterion the first goal is checked as with trace kind 1
            {3, 1, "sup{P.B}: x", 'M'},  // extreme values of hull zones
        };
        for (const Case& c : cases) {
            options = VerifierOptions();
            options.representation = c.representation;
            options.traceKind = c.traceKind;
            load(hullOnlyTarget());
            EXPECT_EQ(c.expected, verdict(c.query)) << c.query << " representation " << c.representation
                                                    << " trace kind " << c.traceKind;
        }
    }

    /**
     * Two instances share gx. Pa(1) reaches l2 only after Pa(2) resets gx
     * on l0 -> l3 while Pa(1) waits in l4 (entered at gx > 5). The hulls of
     * the other interleavings reach l2 on traces no real run follows, and
     * their removal takes real states with them.
     */
    std::string sharedReset()
    {
        return benchmodels::document(
            "typedef int[1,2] id_t; clock gx, gy;",
            benchmodels::templateXml("Pa", "const id_t pid", "", {{"l0", ""}, {"l2", ""}, {"l3", ""}, {"l4", ""}},
                                     "l0",
                                     {{"l0", "l3", "", "", "gx = 0"},
                                      {"l0", "l4", "gx > 5", "", ""},
                                      {"l4", "l2", "gx == 1", "", ""},
                                      {"l3", "l0", "gy == 5", "", ""}}),
            "", "Pa");
    }

    TEST_F(ReachabilityVerdictTest, ConvexHullNeverDeniesAReachableGoal)
    {
        struct Case
        {
            const char* query;
            char exact;   // representations 0 and 1, every trace kind
            char hull[3];   // representation 3 with trace kinds 0, 1 and 2
        };
        const Case cases[] = {
            {"E<> Pa(1).l2", 'T', {'M', 'M', 'M'}},
            {"A[] not Pa(1).l2", 'F', {'N', 'N', 'N'}},
            {"E<> Pa(1).l2 and gx > 1", 'T', {'M', 'M', 'M'}},
            {"E<> Pa(1).l4 and gx < 5", 'T', {'M', 'T', 'T'}},
            {"A[] Pa(1).l4 imply gx > 5", 'F', {'N', 'F', 'F'}},
            {"E<> Pa(1).l2 and Pa(2).l2", 'F', {'F', 'F', 'F'}},   // not even a hull holds it
        };
        for (const Case& c : cases) {
            for (int32_t representation : {0, 1, 3}) {
                // Trace kind 2 without a criterion stops at the first goal;
                // with the fastest (1) or shortest (3) trace it keeps the
                // cheapest goal and checks it once the list is empty.
                const int32_t settings[][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 3}};
                for (const auto& setting : settings) {
                    const int32_t traceKind = setting[0];
                    options = VerifierOptions();
                    options.representation = representation;
                    options.traceKind = traceKind;
                    options.traceCriterion = setting[1];
                    load(sharedReset());
                    const char expected = representation == 3 ? c.hull[traceKind] : c.exact;
                    base::Pointer<TestJob> job = run(c.query);
                    EXPECT_EQ(expected, letter(job->getStatus())) << c.query << " representation " << representation
                                                                  << " trace kind " << traceKind << " criterion "
                                                                  << setting[1];
                    // A goal found for certain comes with a trace that rebuilds to it.
                    const bool foundForCertain = c.query[0] == 'E' ? expected == 'T' : expected == 'F';
                    if (traceKind != 0 && foundForCertain) {
                        ASSERT_TRUE(job->getTrace()) << c.query;
                        SymbolicState* initial = checker->getSystem()->getInitialState(nullptr);
                        base::Pointer<Path> last =
                            checker->getSymbolicTrace(initial, job->getTrace(), job->getExpression(0));
                        initial->recycle();
                        EXPECT_TRUE(last) << c.query << " representation " << representation << " trace kind "
                                          << traceKind;
                    }
                }
            }
        }
    }

    /**
     * Two instances of A walk a cycle that counts v through its range and
     * resets y; B moves between l0 and l2 on guards over x and y. Under
     * convex hulls a depth-first search reaches goals whose traces are
     * spurious, more of them than one search refines away.
     */
    std::string longRefinement()
    {
        const std::vector<LocationText> a = {{"l0", ""}, {"l1", ""}, {"l2", ""}, {"l3", ""}, {"l4", ""}};
        return benchmodels::document("clock x, y; int[-2,1] v; typedef int[1,2] id_t;",
                                     benchmodels::templateXml("A", "const id_t pid", "", a, "l0",
                                                              {{"l1", "l2", "", "", "v = v < 1 ? v + 1 : -2"},
                                                               {"l2", "l3", "", "", ""},
                                                               {"l3", "l4", "", "", ""},
                                                               {"l4", "l1", "", "", "y = 0"},
                                                               {"l0", "l4", "", "", ""},
                                                               {"l1", "l0", "", "", ""}}) +
                                         benchmodels::templateXml("B", "", "", {{"l0", ""}, {"l2", ""}}, "l0",
                                                                  {{"l2", "l0", "x < 3", "", ""},
                                                                   {"l0", "l2", "y > 1", "", ""}}),
                                     "", "A, B");
    }

    /**
     * Like the model above, with an urgent and a committed location and a
     * second counter. Depth-first, every state reached once v is at its
     * lower end is a goal of inf: v; each refinement puts back a state whose
     * successors rebuild the dropped hull one step deeper, for ever.
     */
    std::string endlessRefinement()
    {
        const std::vector<LocationText> a = {
            {"l0", ""}, {"l1", ""}, {"l2", "", false, true}, {"l3", ""}, {"l4", "", true}};
        return benchmodels::document("clock x, y; int[-2,1] v, w; typedef int[1,2] id_t;",
                                     benchmodels::templateXml("A", "const id_t pid", "", a, "l0",
                                                              {{"l0", "l1", "y <= 2", "", ""},
                                                               {"l1", "l2", "y > 2", "", "x = 0, v = v < 1 ? v + 1 : -2"},
                                                               {"l2", "l3", "", "", "w = w < 1 ? w + 1 : -2"},
                                                               {"l3", "l4", "", "", ""},
                                                               {"l0", "l4", "", "", "y = 0"},
                                                               {"l4", "l1", "", "", "y = 0"},
                                                               {"l1", "l1", "y == 5", "", ""},
                                                               {"l0", "l4", "y >= 1", "", ""},
                                                               {"l1", "l0", "w < 1", "", "x = 0"}}) +
                                         benchmodels::templateXml("B", "", "", {{"l0", "x < 2"}, {"l2", ""}}, "l0",
                                                                  {{"l2", "l0", "y >= 2", "", ""},
                                                                   {"l0", "l2", "y > 1", "", "v = -1"}}),
                                     "", "A, B");
    }

    TEST_F(ReachabilityVerdictTest, ConvexHullRefinementEnds)
    {
        struct Case
        {
            std::string (*model)();
            const char* query;
            char exact;      // representation 0
            char hull[3];    // representation 3 with trace kind 1, search orders 0, 1 and 2
            bool givesUp;    // depth-first, the search stops refining at an unconfirmed goal
        };
        const Case cases[] = {
            {longRefinement, "E<> v == -2 && B.l2 && x - y > 2", 'T', {'T', 'M', 'T'}, true},
            {longRefinement, "A[] not (v == -2 && B.l2 && x - y > 2)", 'F', {'F', 'N', 'F'}, true},
            {longRefinement, "inf: v", 'T', {'M', 'M', 'M'}, true},
            {longRefinement, "E<> B.l2 && x < 1", 'F', {'F', 'F', 'F'}, false},
            {endlessRefinement, "inf: v", 'T', {'M', 'M', 'M'}, true},
            {endlessRefinement, "E<> B.l2 && v == 1", 'T', {'T', 'M', 'M'}, false},
        };
        // Far above what these checks explore; a search that refines for
        // ever passes it and ends with WorkBoundReached instead of hanging.
        constexpr int32_t workBound = 5000;
        const Ticking ticking(workBound);
        for (const Case& c : cases) {
            for (int32_t representation : {0, 3}) {
                for (int32_t order = 0; order <= 2; ++order) {
                    options = VerifierOptions();
                    options.representation = representation;
                    options.searchOrder = order;
                    options.traceKind = 1;
                    load(c.model());
                    base::Pointer<BoundedJob> job = jobOf<BoundedJob>(c.query, workBound);
                    checker->check(job.get());
                    const char expected = representation == 3 ? c.hull[order] : c.exact;
                    EXPECT_EQ(expected, letter(job->getStatus()))
                        << c.query << " representation " << representation << " order " << order;
                    // No trace is kept of a goal the search gave up on.
                    if (representation == 3 && order == 1 && c.givesUp) {
                        EXPECT_FALSE(job->getTrace()) << c.query << " order " << order;
                    }
                }
            }
        }
    }

    /**
     * Pd leaves l0 only at time 0 (x is never reset) and only with v0 == -2,
     * which no run reaches at time 0: Pa and Pc share v0 and gx, and Pc's
     * urgent l4 stops time. So Pd.l2 is unreachable; the hulls reach it,
     * and only on traces that no run follows.
     */
    std::string sharedCounter()
    {
        const std::string pa = benchmodels::templateXml(
            "Pa", "", "", {{"l0", ""}, {"l3", ""}, {"l4", ""}}, "l0",
            {{"l0", "l3", "gx == 2", "", ""}, {"l0", "l0", "", "", "v0 = 1"},
             {"l4", "l3", "gx < 1 && v0 - 1 >= -2", "", "v0 = v0 - 1"}, {"l3", "l4", "", "", ""}});
        const std::string pb =
            benchmodels::templateXml("Pb", "", "", {{"l0", ""}, {"l2", ""}}, "l0", {{"l0", "l2", "gx > 3", "", ""}});
        const std::string pc = benchmodels::templateXml(
            "Pc", "", "", {{"l0", ""}, {"l1", ""}, {"l2", ""}, {"l4", "", false, true}}, "l0",
            {{"l0", "l1", "v0 != -1", "", ""}, {"l1", "l2", "v0 - 1 >= -2", "", "gx = 0, v0 = v0 - 1"},
             {"l0", "l4", "", "", ""}, {"l2", "l1", "gx >= 4", "", ""}, {"l2", "l0", "v0 != -2", "", ""}});
        const std::string pd = benchmodels::templateXml(
            "Pd", "", "clock x;", {{"l0", ""}, {"l1", ""}, {"l2", ""}}, "l0",
            {{"l0", "l1", "x == 0 && v0 == -2", "", ""},
             {"l1", "l2", "", "", ""},
             {"l2", "l0", "x > 3", "", "gx = 0"}});
        return benchmodels::document("clock gx; int[-2,1] v0 = -1;", pa + pb + pc + pd, "", "Pa, Pb, Pc, Pd");
    }

    TEST_F(ReachabilityVerdictTest, ConvexHullConfirmsOnlyGoalsThatARunReaches)
    {
        struct Case
        {
            const char* query;
            char exact;
            const char* hull;   // the letters allowed under convex hulls
        };
        const Case cases[] = {
            {"E<> Pd.l2 and Pa.l4", 'F', "FM"},
            {"A[] not (Pd.l2 and Pa.l4)", 'T', "TN"},
            {"E<> Pd.l1", 'F', "FM"},
            // Reachable: a confirmed goal is a definite answer.
            {"E<> Pc.l2 and v0 == -1", 'T', "TM"},
            {"A[] not (Pa.l4 and v0 == -1 and gx < 1)", 'F', "FN"},
        };
        for (const Case& c : cases) {
            for (int32_t representation : {0, 1, 3}) {
                // Trace kind and criterion: with the fastest or the shortest
                // trace, kind 2 keeps the cheapest goal and checks it last.
                const int32_t settings[][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 3}};
                for (const auto& setting : settings) {
                    for (int32_t order : {0, 1}) {
                        const int32_t traceKind = setting[0];
                        options = VerifierOptions();
                        options.representation = representation;
                        options.traceKind = traceKind;
                        options.traceCriterion = setting[1];
                        options.searchOrder = order;
                        load(sharedCounter());
                        base::Pointer<TestJob> job = run(c.query);
                        const char answer = letter(job->getStatus());
                        const std::string where = std::string(c.query) + " representation " +
                                                  std::to_string(representation) + " trace kind " +
                                                  std::to_string(traceKind) + " criterion " +
                                                  std::to_string(setting[1]) + " order " + std::to_string(order);
                        if (representation != 3) {
                            EXPECT_EQ(c.exact, answer) << where;
                        } else {
                            EXPECT_NE(nullptr, std::strchr(c.hull, answer)) << where << " answers " << answer;
                        }
                        // A definite goal under hulls comes with a trace that
                        // rebuilds, step by step, into a run to the goal.
                        const bool goal = c.query[0] == 'E' ? answer == 'T' : answer == 'F';
                        if (goal && traceKind != 0) {
                            ASSERT_TRUE(job->getTrace()) << where;
                            SymbolicState* initial = checker->getSystem()->getInitialState(nullptr);
                            base::Pointer<Path> last =
                                checker->getSymbolicTrace(initial, job->getTrace(), job->getExpression(0));
                            initial->recycle();
                            EXPECT_TRUE(last) << where;
                        }
                    }
                }
            }
        }
    }

    TEST_F(ReachabilityVerdictTest, EveryStateKeptAfterARefinementHasItsWayFromTheInitialState)
    {
        // The states put back for a spurious goal, and all explored from
        // them, lead back along the trace store to the entry of this
        // search's initial state (0 in a new store), never to a root of
        // their own: otherwise the traces of their goals skip their start.
        const int32_t settings[][2] = {{1, 0}, {2, 0}, {2, 1}};
        for (int32_t order = 0; order <= 2; ++order) {
            for (const auto& setting : settings) {
                options = VerifierOptions();
                options.representation = 3;
                options.searchOrder = order;
                options.traceKind = setting[0];
                options.traceCriterion = setting[1];
                load(sharedCounter());
                run("E<> Pd.l2 and Pa.l4");
                const std::string where = "order " + std::to_string(order) + " trace kind " +
                                          std::to_string(setting[0]) + " criterion " + std::to_string(setting[1]);
                ReachabilityFilter* search = checker->getReachabilityPipeline();
                ASSERT_TRUE(search->isRefined()) << where;
                TraceStore* store = checker->getTraceStore();
                std::unique_ptr<pipeline::Source<SymbolicStateReference*>> stored(
                    search->getPassedWaitingList()->enumerate());
                ASSERT_TRUE(stored);
                SymbolicState* state = checker->getSystem()->allocateState();
                SymbolicStateReference* reference;
                size_t count = 0;
                size_t astray = 0;
                while (stored->tryGet(reference)) {
                    reference->getState(state);
                    reference->release(false);
                    ++count;
                    int32_t root = state->traceIndex;
                    while (root != -1 && store->parent(root) != -1) {
                        root = store->parent(root);
                    }
                    astray += root != 0 ? 1 : 0;
                }
                state->recycle();
                EXPECT_GT(count, 0u) << where;
                EXPECT_EQ(0u, astray) << where << ", of " << count << " states";
            }
        }
    }

    TEST_F(ReachabilityVerdictTest, WithoutTraceKindNoTraceIsKept)
    {
        load(guardedStep());
        base::Pointer<TestJob> found = run("E<> P.B");
        EXPECT_EQ('T', letter(found->getStatus()));
        EXPECT_FALSE(found->getTrace());
    }
}

namespace
{
    class SearchOrderTest : public CheckerFixture
    {
    };

    TEST_F(SearchOrderTest, EveryOrderAndCriterionFindsTheGoalWithATrace)
    {
        // B is reached directly (x >= 5) or through C (x >= 1, then x >= 3).
        const std::string model =
            oneProcess("clock x;", {{"A", ""}, {"B", ""}, {"C", ""}},
                       {{"A", "B", "x >= 5", "", ""}, {"A", "C", "x >= 1", "", ""}, {"C", "B", "x >= 3", "", ""}});
        struct Case
        {
            int32_t order;
            int32_t traceKind;
            int32_t criterion;
            int length; // of the trace to B; 0 when any trace will do
        };
        const Case cases[] = {
            {0, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 0}, {3, 2, 1, 2}, {3, 2, 3, 1},
            {4, 2, 1, 2}, {4, 2, 3, 1}, {5, 1, 3, 0}, {0, 2, 1, 2}, {0, 2, 3, 1}, {1, 2, 2, 0},
        };
        for (const Case& c : cases) {
            options = VerifierOptions();
            options.searchOrder = c.order;
            options.traceKind = c.traceKind;
            options.traceCriterion = c.criterion;
            load(model);
            base::Pointer<TestJob> found = run("E<> P.B");
            EXPECT_EQ('T', letter(found->getStatus())) << c.order << "/" << c.criterion;
            ASSERT_TRUE(found->getTrace()) << c.order << "/" << c.criterion;
            if (c.length != 0) {
                EXPECT_EQ(c.length, found->getTrace()->length()) << c.order << "/" << c.criterion;
            } else {
                EXPECT_GE(found->getTrace()->length(), 1);
            }
            EXPECT_EQ('F', verdict("A[] not P.B")) << c.order << "/" << c.criterion;
        }
    }
}
