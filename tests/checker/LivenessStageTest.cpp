// The stages of the liveness checker on compiled models: the delay filters,
// the two detectors and the checker's own wiring and stacks.

#include "CheckerFixture.h"

#include "base/PropertyKeys.h"
#include "checker/DFSStack.h"
#include "checker/LivenessChecker.h"
#include "checker/LivenessDelayFilters.h"
#include "checker/LivenessDetectors.h"
#include "checker/ResultSinks.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/PassedList.h"
#include "storage/WaitingStack.h"

#include <memory>
#include <vector>

using namespace checkertest;
using benchmodels::EdgeText;
using benchmodels::LocationText;

namespace
{
    /** Keeps the successors that reach it and returns their states to the pool. */
    class KeepZones : public pipeline::Sink<Successor>
    {
    public:
        bool tryPut(Successor* successor) override
        {
            // The zone is copied before the state goes back to the pool, so the kept zones stay
            // valid after recycling.
            zones.push_back(successor->state->zone);
            successor->state->recycle();
            return true;
        }
        std::vector<dbm::fed_t> zones;
    };

    class RecordPairs : public pipeline::Sink<IndexPair>
    {
    public:
        bool tryPut(IndexPair* pair) override
        {
            // Each pair is stored by value, since the detector's pair object is reused.
            pairs.push_back(*pair);
            return true;
        }
        std::vector<IndexPair> pairs;
    };

    class LivenessStageTest : public CheckerFixture
    {
    protected:
        /** The initial state with the given trace index; the caller owns it. */
        SymbolicState* initial(int32_t index)
        {
            SymbolicState* state = checker->getSystem()->getInitialState(nullptr);
            // The detectors report the state's trace index, so a distinct index can be matched in
            // the recorded pair.
            state->traceIndex = index;
            return state;
        }

        /** P with location A (committed or not, with the invariant) and B, and the edges. */
        void loadA(bool committed, const std::string& invariant, const std::vector<EdgeText>& edges)
        {
            // A has no edge of its own unless given one. The location's third field makes A
            // committed when asked.
            load(oneProcess("clock x;", {{"A", invariant, committed}, {"B", ""}}, edges));
        }
    };

    TEST_F(LivenessStageTest, AnUrgentSuccessorIsNeitherDelayedNorReportedUnbounded)
    {
        for (bool committed : {false, true}) {
            loadA(committed, "", {{"A", "B", "", "", ""}});
            base::Pointer<Expression> always(new Constant(1));
            ConvexDelayFilter convex;
            RestrictedDelayFilter restricted;
            for (pipeline::Filter<Successor, Successor>* filter :
                 {static_cast<pipeline::Filter<Successor, Successor>*>(&convex),
                  static_cast<pipeline::Filter<Successor, Successor>*>(&restricted)}) {
                KeepZones kept;
                filter->setProperty(&base::keys::EXPRESSION, always.get());
                filter->setSink(&kept);
                Successor successor(initial(-1), ConstEdgeArray());
                // The filters forward the successor to KeepZones, which returns its state to the
                // pool.
                EXPECT_TRUE(filter->tryPut(&successor));
                ASSERT_EQ(1u, kept.zones.size());
                // The expression always holds and A has no invariant. An uncommitted A therefore
                // lets the zone grow without bound, while a committed A stops time and keeps the
                // zone bounded.
                EXPECT_EQ(!committed, kept.zones[0].isUnbounded()) << "committed " << committed;
            }

            // A zone that lets time diverge, in a state where time may not pass.
            UnboundednessDetector detector;
            RecordPairs pairs;
            detector.setSink(&pairs);
            SymbolicState* state = initial(7);
            // up makes the zone unbounded above. The detector reports such a zone only where time
            // may pass, as the pair of index 7 and 7.
            state->zone.up();
            Successor successor(state, ConstEdgeArray());
            EXPECT_TRUE(detector.tryPut(&successor));
            if (committed) {
                EXPECT_TRUE(pairs.pairs.empty());
            } else {
                ASSERT_EQ(1u, pairs.pairs.size());
                EXPECT_EQ(7, pairs.pairs[0].first);
                EXPECT_EQ(7, pairs.pairs[0].second);
            }
            // The detector does not take the state, so the test returns it.
            state->recycle();
        }
    }

    TEST_F(LivenessStageTest, DelayFiltersRefuseWhereTheExpressionFailsAndStopWhereItEnds)
    {
        loadA(false, "", {});
        base::Pointer<TestJob> j = job("E[] x <= 3 || x >= 5");
        checker->compileProperty(j.get());
        base::Pointer<Expression> gap = j->getExpression(0);
        // x <= 3 || x >= 5 is a union of two intervals, so the expression is not convex and
        // restricted delay must stop at the gap.
        ASSERT_FALSE(gap->isConvex);
        base::Pointer<Expression> never(new Constant(0));

        RestrictedDelayFilter restricted;
        KeepZones kept;
        restricted.setSink(&kept);
        restricted.setProperty(&base::keys::EXPRESSION, gap.get());
        Successor start(initial(-1), ConstEdgeArray());
        EXPECT_TRUE(restricted.tryPut(&start));
        ASSERT_EQ(1u, kept.zones.size());
        // From x = 0 delaying stays within x <= 3; beyond it lies the gap.
        EXPECT_FALSE(kept.zones[0].isUnbounded());
        EXPECT_EQ(dbm::boundLE(3), kept.zones[0].maxUpperBoundEntry(1));

        // The pool size is taken now. Both filters must hand a refused state back, leaving the
        // size unchanged.
        const size_t pooled = checker->getSystem()->statePool.size();
        for (pipeline::Filter<Successor, Successor>* filter :
             {static_cast<pipeline::Filter<Successor, Successor>*>(new ConvexDelayFilter),
              static_cast<pipeline::Filter<Successor, Successor>*>(new RestrictedDelayFilter)}) {
            // The unique_ptr deletes each filter at the end of its iteration. The expression never
            // holds, so each filter refuses the initial state.
            std::unique_ptr<pipeline::Filter<Successor, Successor>> owned(filter);
            filter->setProperty(&base::keys::EXPRESSION, never.get());
            filter->setSink(&kept);
            Successor refused(initial(-1), ConstEdgeArray());
            EXPECT_FALSE(filter->tryPut(&refused));
        }
        EXPECT_EQ(pooled, checker->getSystem()->statePool.size()) << "refused states went back to the pool";
    }

    TEST_F(LivenessStageTest, DeadlockDetectorReportsOnlyStatesThatCanNeitherMoveNorLeave)
    {
        struct Case
        {
            const char* what;
            std::string invariant;
            std::vector<EdgeText> edges;
            bool deadlocked;
        };
        // The invariant x <= 5 bounds delay. A guard of x >= 3 can be met within that bound, but x
        // >= 7 cannot, so that state is as stuck as one with no edge.
        const Case cases[] = {
            {"no transition, bounded by the invariant", "x <= 5", {}, true},
            {"a transition after some delay", "x <= 5", {{"A", "B", "x >= 3", "", ""}}, false},
            {"a transition the invariant never allows", "x <= 5", {{"A", "B", "x >= 7", "", ""}}, true},
        };
        for (const Case& c : cases) {
            loadA(false, c.invariant, c.edges);
            // The detector is built from the checker's configuration and needs the system set
            // before prepare.
            DeadlockDetector detector(checker->getConfiguration());
            RecordPairs pairs;
            detector.setSink(&pairs);
            detector.setProperty(&base::keys::SYSTEM, checker->getSystem().get());
            detector.prepare();
            SymbolicState* state = initial(3);
            // Delay first makes the zone unbounded. Applying the invariant afterwards cuts it back
            // to x <= 5, which is the zone whose enabled edges are checked.
            state->delay();
            checker->getSystem()->checkInvariants(*state, nullptr);
            Successor successor(state, ConstEdgeArray());
            EXPECT_TRUE(detector.tryPut(&successor));
            EXPECT_EQ(c.deadlocked ? 1u : 0u, pairs.pairs.size()) << c.what;
            if (!pairs.pairs.empty()) {
                EXPECT_EQ(3, pairs.pairs[0].first);
                EXPECT_EQ(3, pairs.pairs[0].second);
            }
            detector.unprepare();
            state->recycle();
        }
    }

    class LivenessCheckerTest : public LivenessStageTest
    {
    protected:
        /** A checker for the query on the loaded model, set up as the model checker sets it up. */
        std::unique_ptr<LivenessChecker> newChecker(const std::string& query)
        {
            // The job is kept in current, and the sink in sink, so both outlive the returned
            // checker.
            current = job(query);
            checker->compileProperty(current.get());
            std::unique_ptr<LivenessChecker> liveness(LivenessChecker::newInstance(checker->getConfiguration()));
            checker->configureChecker(liveness.get());
            // As a liveness run compiles the model: lower/upper extrapolation
            // may drop the upper bounds of invariants, which time divergence reads.
            bool lowerUpper = false;
            // Lower/upper extrapolation is turned off, so the invariant bounds that the
            // time-divergence check reads are kept.
            liveness->setProperty(&base::keys::EXTRAPOLATE_LU, &lowerUpper);
            sink.reset(new TraceStopSink(liveness.get()));
            liveness->setSink(sink.get());
            liveness->setProperty(&base::keys::JOB, current.get());
            base::Pointer<Expression> expression = current->getExpression(0);
            liveness->setProperty(&base::keys::EXPRESSION, expression.get());
            return liveness;
        }

        base::Pointer<TestJob> current;
        std::unique_ptr<TraceStopSink> sink;
    };

    TEST_F(LivenessCheckerTest, ASecondPrepareLeavesTheFanOutWithFourSinks)
    {
        // The self-loop on A resets x between 1 and 2, giving an infinite run on which P.A always
        // holds.
        loadA(false, "x <= 2", {{"A", "A", "x >= 1", "", "x = 0"}});
        std::unique_ptr<LivenessChecker> liveness = newChecker("E[] P.A");
        liveness->prepare();
        // The second prepare must not add sinks again, so the fan-out still has four. The search
        // then still finds the run.
        liveness->prepare();
        EXPECT_EQ(4u, liveness->getFanOut().getSinkCount());
        Successor start(initial(-1), ConstEdgeArray());
        liveness->tryPut(&start);
        EXPECT_TRUE(sink->isFound());
        liveness->unprepare();
    }

    TEST_F(LivenessCheckerTest, AfterAFoundResultBothStacksAreEmptyAndFinishedSubtreesStayPassed)
    {
        // From A the search first takes A -> B (the later edge), whose only
        // way on leaves the expression, then A -> C, where time diverges.
        load(oneProcess("clock x;", {{"A", "x <= 1"}, {"B", "x <= 1"}, {"C", ""}, {"D", ""}},
                        {{"A", "C", "", "", ""}, {"A", "B", "", "", ""}, {"B", "D", "", "", ""}}));
        std::unique_ptr<LivenessChecker> liveness = newChecker("E[] not P.D");
        liveness->prepare();
        Successor start(initial(-1), ConstEdgeArray());
        liveness->tryPut(&start);
        EXPECT_TRUE(sink->isFound());
        // Once the run is found, both the path stack and the waiting stack are emptied.
        EXPECT_TRUE(liveness->getPathStack().empty());
        EXPECT_EQ(0, liveness->getWaitingStack().size());
        auto* passed = dynamic_cast<CSSPassedList*>(liveness->getPassedList());
        ASSERT_NE(nullptr, passed);
        EXPECT_EQ(1u, passed->getStoredCount()) << "B was finished before C was found";
        liveness->unprepare();
        // unprepare also clears the passed list, dropping B's stored state.
        EXPECT_EQ(0u, passed->getStoredCount());
    }

    TEST_F(LivenessCheckerTest, ALassoClosedByAnInnerStateReportsItsHead)
    {
        // A -> B -> A: the loop head is the initial state; with a trace store
        // the pair names the head's entry and the successor's.
        options.traceKind = 1;
        load(oneProcess("clock x;", {{"A", "x <= 1"}, {"B", "x <= 1"}},
                        {{"A", "B", "", "", "x = 0"}, {"B", "A", "", "", "x = 0"}}));
        std::unique_ptr<LivenessChecker> liveness = newChecker("E[] true");
        liveness->prepare();
        // The initial state is added with parent -1 as the root entry. Its index becomes the
        // state's trace index.
        SymbolicState* state = initial(checker->getTraceStore()->add(ConstEdgeArray(), -1));
        const int32_t root = state->traceIndex;
        Successor start(state, ConstEdgeArray());
        liveness->tryPut(&start);
        ASSERT_TRUE(sink->isFound());
        EXPECT_EQ(root, sink->getFirst());
        // The trace from the loop head to the successor that closes the lasso is expected to have
        // length 2.
        EXPECT_EQ(2, checker->getTraceStore()->createTrace(sink->getFirst(), sink->getSecond())->length())
            << sink->getFirst() << " " << sink->getSecond();
        liveness->unprepare();
    }
}
