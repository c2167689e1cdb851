/*
 * Exercises the single stages that turn a symbolic state into successors: TransitionFilter,
 * LazyCopyFilter, SuccessorFilter and DelayFilter, plus the query, blocking, transition-matching,
 * canonising and state-extracting filters. Models are assembled with the FilterNetworkTest helpers
 * addProcess and finish. Each stage is either fed by hand through feed, which wraps a state and an
 * edge list into a Successor, or reached through chain, which wires transition to copy to
 * successor to delay to the collector out. chain prepares only transition and copy; the successor
 * filter takes its space mode as a property. Tests read out's items for states, edges, zones and
 * flush markers.
 */
#include "FilterNetwork.h"

#include "base/PropertyKeys.h"
#include "filters/CanonizeZoneFilter.h"
#include "filters/DelayFilter.h"
#include "filters/LazyCopyFilter.h"
#include "filters/QueryFilter.h"
#include "filters/SuccessorFilter.h"
#include "filters/SuccessorToSymbolicStateFilter.h"
#include "filters/TransitionFilter.h"

namespace
{
    // An edge list that is empty, consisting only of its null end.
    Edge* const noEdges[1] = {nullptr};

    /** The chain transition -> copy -> successor -> delay -> collector. */
    class StageTest : public FilterNetworkTest
    {
    protected:
        // mode is the SPACEOPT value handed to the successor filter, 1 by default.
        void chain(int mode = 1)
        {
            transition.setProperty(&base::keys::SYSTEM, system.get());
            successor.setProperty(&base::keys::SPACEOPT, &mode);
            transition.setSink(&copy);
            copy.setSink(&successor);
            successor.setSink(&delay);
            delay.setSink(&out);
            // Prepared last, after every sink is in place.
            transition.prepare();
            copy.prepare();
        }

        /** A successor {state, edges} straight into a stage. */
        static bool feed(pipeline::Sink<Successor>& stage, SymbolicState* state, std::vector<Edge*> edges)
        {
            // Stages read the edge list up to a null entry, so the terminator is appended here.
            // The Successor lives on this call's stack and is valid only while the stage's tryPut
            // runs.
            edges.push_back(nullptr);
            Successor item(state, ConstEdgeArray(edges.data()));
            return stage.tryPut(&item);
        }

        // ClockGuard(1, 0, le(c)) bounds x - 0 <= c, so upTo(3) means x <= 3. exactly(c) adds 0 -
        // x <= -c, which pins x to c.
        base::Pointer<Expression> upTo(int32_t c) { return new ClockGuard(1, 0, le(c)); }
        base::Pointer<Expression> exactly(int32_t c) { return new BothGuards({1, 0, le(c)}, {0, 1, le(-c)}); }

        TransitionFilter transition;
        LazyCopyFilter copy;
        SuccessorFilter successor;
        DelayFilter delay;
    };

    TEST_F(StageTest, LazyCopyClonesForAllButTheLastThenFlushes)
    {
        // Three edges leave A: two to B and a self loop. Each becomes one transition.
        Process* p = addProcess("P", {"A", "B"}, {{0, 1}, {0, 1}, {0, 0}});
        finish();
        transition.setProperty(&base::keys::SYSTEM, system.get());
        transition.setSink(&copy);
        copy.setSink(&out);
        transition.prepare();

        SymbolicState* state = initial();
        EXPECT_TRUE(transition.tryPut(state));
        // Three transitions followed by one flush marker.
        ASSERT_EQ(out.items.size(), 4u);
        const std::vector<std::vector<Edge*>> expected{{edgeOf(p, 0)}, {edgeOf(p, 1)}, {edgeOf(p, 2)}, {}};
        EXPECT_EQ(out.transitions(), expected);
        // The first two go out on fresh clones. Only the last transition gets the original state.
        EXPECT_NE(out.items[0].state, state);
        EXPECT_NE(out.items[1].state, state);
        EXPECT_NE(out.items[0].state, out.items[1].state);
        EXPECT_EQ(out.items[2].state, state);
        EXPECT_TRUE(out.items[3].flush);
    }

    TEST_F(StageTest, LazyCopyRecyclesAStateWithoutTransitions)
    {
        addProcess("P", {"A", "B"}, {{1, 0}});
        finish();
        copy.setSink(&out);
        SymbolicState* state = initial();
        // Given an empty edge list at once, the copy stage has no transition to pass on and
        // forwards nothing, not even a flush.
        EXPECT_TRUE(feed(copy, state, {}));
        EXPECT_TRUE(out.items.empty());
    }

    TEST_F(StageTest, LazyCopyForgetsAStreamCutShortWhenPreparedAgain)
    {
        Process* p = addProcess("P", {"A", "B"}, {{0, 1}, {1, 0}});
        finish();
        copy.setSink(&out);
        SymbolicState* first = initial();
        // The copy stage holds the latest transition until it knows whether another follows. This
        // one is never followed, and the test recycles the state itself.
        feed(copy, first, {edgeOf(p, 0)}); // held back; its stream is abandoned
        first->recycle();
        // Preparing again must drop the held transition; otherwise it would come out ahead of the
        // second state's.
        copy.prepare();
        // initial({1}) starts P at B, so the second state differs from the first.
        SymbolicState* second = initial({1});
        feed(copy, second, {edgeOf(p, 1)});
        // The empty edge list ends the stream, releasing the held transition on the original state
        // and then the flush marker.
        feed(copy, second, {});
        const std::vector<std::vector<Edge*>> expected{{edgeOf(p, 1)}, {}};
        EXPECT_EQ(out.transitions(), expected);
        EXPECT_EQ(out.items[0].state, second);
    }

    TEST_F(StageTest, StoreFlagByModeAndTarget)
    {
        // A -> K (committed, no loop entry), A -> L (loop entry), A -> B (plain).
        Process* p = addProcess("P", {"A", "K", "L", "B"}, {{0, 1}, {0, 2}, {0, 3}});
        finish();
        p->locations[1]->setCommitted(true);
        p->locations[2]->setLoopEntry(true);
        // Clears the loop-entry flag on every location but L, so only the edge into L reaches a
        // loop entry.
        for (Location* location : {p->locations[0], p->locations[1], p->locations[3]}) {
            location->setLoopEntry(false);
        }

        // The fields give the expected store flag of the successors reaching K, L and B, and of
        // the one fed without edges, under each mode. Mode 0 stores all four, mode 1 skips only
        // the committed target, and modes 2 and 3 keep only the loop entry and the edgeless item.
        struct Case
        {
            int mode;
            int32_t committedTarget;
            int32_t loopEntry;
            int32_t plain;
            int32_t empty;
        };
        // Mode 3 keeps loop entries: storing nothing would never end a search around a cycle.
        const Case cases[] = {{0, 1, 1, 1, 1}, {1, 0, 1, 1, 1}, {2, 0, 1, 0, 1}, {3, 0, 1, 0, 1}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.mode);
            SuccessorFilter filter;
            int mode = c.mode;
            filter.setProperty(&base::keys::SPACEOPT, &mode);
            filter.setSink(&out);
            // Each feed takes a fresh initial state, so the four flags are read from four distinct
            // states.
            feed(filter, initial(), {edgeOf(p, 0)});
            feed(filter, initial(), {edgeOf(p, 1)});
            feed(filter, initial(), {edgeOf(p, 2)});
            feed(filter, initial(), {});
            ASSERT_EQ(out.items.size(), 4u);
            EXPECT_EQ(out.items[0].state->store, c.committedTarget);
            EXPECT_EQ(out.items[1].state->store, c.loopEntry);
            EXPECT_EQ(out.items[2].state->store, c.plain);
            EXPECT_EQ(out.items[3].state->store, c.empty);
            // Confirms that the plain edge moved P to B.
            EXPECT_EQ(out.items[2].state->getLocationOf(0), p->locations[3]);
            out.release();
        }
    }

    TEST_F(StageTest, RecordedSourceIsNarrowedByTheGuardsBeforeTheResets)
    {
        // x >= 2 and x <= 4, then x := 0.
        base::Pointer<Expression> guard(new BothGuards({1, 0, le(4)}, {0, 1, le(-2)}));
        Process* p = addProcess("P", {"A", "B"}, {{0, 1, 0, true, guard, new Assign(x, 0)}});
        finish();
        // The successor filter writes into this state the source as cut by the guard, before the
        // reset is applied. The test recycles it at the end.
        SymbolicState* record = system->allocateState();
        successor.setProperty(&base::keys::RECORD_SOURCE, record);
        successor.setSink(&out);

        SymbolicState* state = initial();
        state->delay();
        ASSERT_TRUE(feed(successor, state, {edgeOf(p, 0)}));
        // The delayed zone cut to the guard's 2 <= x <= 4, still in A.
        EXPECT_EQ(zoneOf(record), "x>=2, x<=4");
        EXPECT_EQ(record->getLocationOf(0), p->locations[0]);
        // After x := 0 the successor's zone is x <= 0, now in B.
        EXPECT_EQ(out.items[0].zone, "x<=0");
        EXPECT_EQ(out.items[0].state->getLocationOf(0), p->locations[1]);
        record->recycle();
    }

    TEST_F(StageTest, HandshakeRefusedWhenTheReceiverGuardFailsAfterTheSender)
    {
        const int32_t c = addChannel(false, false, "c");
        Process* p = addProcess("P", {"A", "B"}, {{0, 1, c, true, upTo(3)}});
        // A channel number marks the sender's edge and its negation the receiver's. Q's guard 0 -
        // x <= -5 requires x >= 5.
        Process* q = addProcess("Q", {"A", "B"}, {{0, 1, -c, true, new ClockGuard(0, 1, le(-5))}});
        finish();
        chain();
        SymbolicState* state = initial();
        state->delay();
        // The transition filter still answers true, although nothing comes out.
        EXPECT_TRUE(transition.tryPut(state));
        // The sender's guard x <= 3 leaves nothing for the receiver's x >= 5;
        // the flush marker is absorbed by the successor filter.
        EXPECT_TRUE(out.items.empty());
        (void)p;
        (void)q;
    }

    TEST_F(StageTest, NullItemAnswers)
    {
        finish();
        SuccessorFilter plain;
        BlockingSuccessorFilter blocking;
        FilterSuccessorByTransition byTransition{ConstEdgeArray(noEdges)};
        plain.setSink(&out);
        blocking.setSink(&out);
        byTransition.setSink(&out);
        // A null item is the flush marker. The plain and blocking filters answer true and pass
        // nothing on, while the transition matcher answers false.
        EXPECT_TRUE(plain.tryPut(nullptr));
        EXPECT_TRUE(blocking.tryPut(nullptr));
        EXPECT_FALSE(byTransition.tryPut(nullptr));
        EXPECT_TRUE(out.items.empty());
    }

    TEST_F(StageTest, FilterByTransitionPassesOnlyTheWantedOne)
    {
        Process* p = addProcess("P", {"A", "B"}, {{0, 1}, {0, 0}});
        finish();
        // Only the self loop A->A is wanted. The matcher compares each successor's edges with this
        // null-terminated list.
        Edge* wanted[2] = {edgeOf(p, 1), nullptr};
        FilterSuccessorByTransition filter{ConstEdgeArray(wanted)};
        filter.setSink(&out);
        // The unwanted edge is refused with false and never reaches out.
        EXPECT_FALSE(feed(filter, initial(), {edgeOf(p, 0)}));
        EXPECT_TRUE(feed(filter, initial(), {edgeOf(p, 1)}));
        const std::vector<std::vector<Edge*>> expected{{edgeOf(p, 1)}};
        EXPECT_EQ(out.transitions(), expected);
    }

    TEST_F(StageTest, BlockingFilterAppliesTheExtraCondition)
    {
        Process* p = addProcess("P", {"A", "B"}, {{0, 1}});
        finish();
        BlockingSuccessorFilter filter;
        filter.setSink(&out);
        Edge* edges[2] = {edgeOf(p, 0), nullptr};

        SymbolicState* narrowed = initial();
        narrowed->delay();
        Successor first(narrowed, ConstEdgeArray(edges));
        // The extra condition x <= 7 cuts the delayed, unbounded zone, which is what out records.
        first.extra = upTo(7);
        EXPECT_TRUE(filter.tryPut(&first));
        SymbolicState* refused = initial();
        Successor second(refused, ConstEdgeArray(edges));
        // Constant(0) never holds, so the second successor is refused.
        second.extra = new Constant(0);
        EXPECT_FALSE(filter.tryPut(&second));
        ASSERT_EQ(out.items.size(), 1u);
        EXPECT_EQ(out.items[0].zone, "x<=7");
    }

    TEST_F(StageTest, DelayUpToTheInvariant)
    {
        // The guard pins x to 2 on entering B, and B's invariant x <= 5 caps the later delay,
        // giving 2 <= x <= 5.
        Process* p = addProcess("P", {"A", "B"}, {{0, 1, 0, true, exactly(2)}});
        p->locations[1]->setInvariant(upTo(5), "x <= 5");
        finish();
        chain();
        SymbolicState* state = initial();
        state->delay();
        transition.tryPut(state);
        // The successor filter absorbs the copy stage's flush marker.
        ASSERT_EQ(out.items.size(), 1u);
        EXPECT_EQ(out.items[0].zone, "x>=2, x<=5");
        EXPECT_EQ(out.items[0].state->getLocationOf(0), p->locations[1]);
    }

    TEST_F(StageTest, DelayTableOfUrgencyAndInvariants)
    {
        // u is the urgent channel. P sends on it from A and Q receives from C.
        const int32_t u = addChannel(true, false, "u");
        // P: A (plain), K (committed, x <= 30), N (committed, x >= 1); Q: C, D; the urgent pair leaves A and C.
        Process* p = addProcess("P", {"A", "K", "N"}, {{0, 1, u}});
        Process* q = addProcess("Q", {"C", "D"}, {{0, 1, -u}});
        p->locations[1]->setCommitted(true);
        p->locations[1]->setInvariant(upTo(30), "x <= 30");
        p->locations[2]->setCommitted(true);
        p->locations[2]->setInvariant(new ClockGuard(0, 1, le(-1)), "x >= 1");
        finish();
        delay.setSink(&out);

        struct Case
        {
            const char* name;
            std::vector<int> at;
            bool delayedFirst;
            // The expected zone text after the delay; an empty text means no clock bound remains.
            const char* zone; // null: dropped
        };
        // With P in A and Q in C the urgent handshake is enabled, so time stays at x = 0. With Q
        // in D only the sender is ready, so the zone is left unbounded. In committed K, the x <=
        // 10 set before feeding survives although the invariant allows 30. In committed N, the
        // initial clock 0 lies outside x >= 1, so the state is dropped with false.
        const Case cases[] = {
            {"urgent sender and receiver enabled: no delay", {0, 0}, false, "x<=0"},
            {"urgent sender alone: time passes", {0, 1}, false, ""},
            {"committed: the upper bound x <= 10 is kept", {1, 1}, true, "x<=10"},
            {"committed and outside the invariant: dropped", {2, 1}, false, nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SymbolicState* state = initial(c.at);
            if (c.delayedFirst) {
                state->delay();
                // The delayed state is cut to x <= 10, which the committed case must keep as it
                // is.
                ASSERT_TRUE(state->tighten(std::vector<constraint_t>{{1, 0, le(10)}}.data(), 1));
            }
            const bool passed = feed(delay, state, {});
            EXPECT_EQ(passed, c.zone != nullptr);
            if (c.zone != nullptr) {
                ASSERT_EQ(out.items.size(), 1u);
                EXPECT_EQ(out.items[0].zone, c.zone);
            } else {
                EXPECT_TRUE(out.items.empty());
            }
            out.release();
        }
        (void)q;
    }

    TEST_F(StageTest, QueryFilterPassesOnlyStatesThatSatisfyThePredicate)
    {
        finish();
        QueryFilter query;
        query.setSink(&out);
        // Constant(0) as the predicate rejects every state, so nothing reaches out. Constant(1)
        // then lets the next state through.
        query.setProperty(&base::keys::EXPRESSION, static_cast<Expression*>(new Constant(0)));
        EXPECT_FALSE(feed(query, initial(), {}));
        EXPECT_TRUE(out.items.empty());
        query.setProperty(&base::keys::EXPRESSION, static_cast<Expression*>(new Constant(1)));
        EXPECT_TRUE(feed(query, initial(), {}));
        EXPECT_EQ(out.items.size(), 1u);
    }

    TEST_F(StageTest, CanonizeAndStateFiltersPassTheStateOn)
    {
        finish();
        CanonizeZoneFilter canonize;
        SuccessorToSymbolicStateFilter toState;
        canonize.setSink(&out);
        // StateSink keeps the last state and answers false, so the state filter's false answer can
        // be seen to come from its sink.
        struct StateSink : pipeline::Sink<SymbolicState>
        {
            bool tryPut(SymbolicState* state) override
            {
                got = state;
                return false;
            }
            SymbolicState* got = nullptr;
        } states;
        toState.setSink(&states);
        SymbolicState* state = initial();
        EXPECT_TRUE(feed(canonize, state, {}));
        // Canonising passes the same state object on.
        EXPECT_EQ(out.items.at(0).state, state);
        SymbolicState* other = initial();
        EXPECT_FALSE(feed(toState, other, {}));
        EXPECT_EQ(states.got, other);
        // Only StateSink saw other, so the test recycles it itself.
        other->recycle();
    }
}
