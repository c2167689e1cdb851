/*
 * Checks the decorators that wrap a SymbolicState and redirect its reads, writes and clock
 * operations: into caller-supplied arrays, into a buffer applied by commit, or nowhere. It also
 * checks the functions that gather guard, invariant and source-invariant constraints into a vector
 * without touching the zone. Every test starts from the two-process network's initial state with
 * the zone x <= 5 and returns that state to the pool when the fixture is destroyed.
 */
#include "runtime/StateDecorator.h"

#include "dbm/Bound.h"
#include "runtime/SymbolicState.h"
#include "StateNetwork.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using dbm::boundLE;
    using dbm::boundLT;

    /** The two-process network in its initial state, with x <= 5 as the zone. */
    class StateDecoratorTest : public TwoProcessTest
    {
    protected:
        // Clock 1 is x in TwoProcessTest, so constrain(1, 0, boundLE(5)) cuts an unconstrained
        // zone to x - t(0) <= 5, that is x <= 5.
        StateDecoratorTest()
        {
            state = system->getInitialState(nullptr);
            state->zone.setUnconstrained();
            state->zone.constrain(1, 0, boundLE(5));
        }
        ~StateDecoratorTest() override { state->recycle(); }

        SymbolicState* state = nullptr;
    };
}

TEST_F(StateDecoratorTest, ConstDecoratorIgnoresClockChanges)
{
    // The fed_t copy shares the zone's node, so comparing nodes afterwards shows whether anything
    // wrote or copied the zone.
    const dbm::fed_t before = state->zone;
    ConstStateDecorator decorator(*state);
    const constraint_t beyond{1, 0, boundLT(0)};
    // x < 0 and x > 7 (0 - x < -7) both contradict x <= 5, yet the const decorator is expected to
    // answer true to each.
    EXPECT_TRUE(decorator.tighten(&beyond, 1));
    EXPECT_TRUE(decorator.satisfies(0, 1, boundLT(-7)));
    decorator.reset(1, 3);
    decorator.copyClock(1, 2);
    EXPECT_EQ(state->zone.getNode(), before.getNode()) << "the zone was neither changed nor copied";
    EXPECT_EQ(decorator.getSymbolicState(), nullptr);
    EXPECT_EQ(decorator.getConcreteState(), nullptr);
    // Locations are still read from the wrapped state: Q, process 1, sits at its first location.
    EXPECT_EQ(decorator.getLocation(1), q->locations[0]);
    EXPECT_EQ(decorator.getSystem(), system.get());
}

TEST_F(StateDecoratorTest, SimulatingDecoratorWritesOnlyItsCopies)
{
    a->setValue(state, 4);
    m->setValue(state, 1);
    // The arrays start uninitialised; reading 4 back shows the decorator has copied the state's
    // values into them.
    int32_t variables[2];
    int32_t metas[1];
    SimulatingStateDecorator decorator(*state, variables, metas);
    EXPECT_EQ(a->getValue(&decorator), 4) << "the copies start from the state";
    EXPECT_TRUE(a->setValue(&decorator, 9));
    EXPECT_TRUE(m->setValue(&decorator, 7));
    EXPECT_EQ(a->getValue(&decorator), 9);
    EXPECT_EQ(m->getValue(&decorator), 7);
    // a is state variable 0 and m meta variable 0, so the writes land in index 0 of the caller's
    // arrays.
    EXPECT_EQ(variables[0], 9);
    EXPECT_EQ(metas[0], 7);
    EXPECT_EQ(a->getValue(state), 4);
    EXPECT_EQ(m->getValue(state), 1);
}

TEST_F(StateDecoratorTest, ModestStateCommitsBufferedWrites)
{
    // a = 0 beforehand; a := 1, then b := a reads the value from before.
    a->setValue(state, 0);
    std::vector<int32_t> buffer(2);
    ModestState modest(*state, buffer.data(), 2);
    Assign(a, 1).evaluate(&modest);
    // b := a reads a through the ModestState and gets 0, not the buffered 1. Every assignment
    // before a commit therefore sees the values from before them.
    Assign(b, base::Pointer<Expression>(a)).evaluate(&modest);
    Assign(m, 5).evaluate(&modest);
    EXPECT_EQ(a->getValue(state), 0) << "nothing reaches the state before the commit";
    EXPECT_EQ(m->getValue(state), 5) << "meta variables are not buffered";
    // Clock resets are not buffered; they act on the wrapped state, which getSymbolicState returns
    // as the same object.
    modest.reset(2, 4);
    EXPECT_EQ(modest.getSymbolicState(), state) << "clocks act on the wrapped state";
    // commit copies the buffer into the state: a becomes 1 and b keeps the 0 it read earlier.
    modest.commit();
    EXPECT_EQ(a->getValue(state), 1);
    EXPECT_EQ(b->getValue(state), 0);
}

TEST_F(StateDecoratorTest, ConstraintRecorderAppendsInTighteningOrder)
{
    const dbm::fed_t before = state->zone;
    const constraint_t first{2, 0, boundLE(3)};
    const constraint_t second{0, 1, boundLT(-1)};
    // The guard tightens y <= 3 first, then x > 1, encoded as 0 - x < -1.
    p->edges.front()->setGuard(new Constant(1), new BothGuards(first, second), "y <= 3 && x > 1");
    const constraint_t earlier{3, 0, boundLE(9)};
    // collected already holds one constraint, to show that new ones are appended after it rather
    // than written over it.
    std::vector<constraint_t> collected{earlier};
    Edge* edges[] = {p->edges.front().get(), nullptr};
    collectGuardConstraints(*state, collected, ConstEdgeArray(edges));
    EXPECT_EQ(collected, (std::vector<constraint_t>{earlier, first, second}));
    EXPECT_EQ(state->zone.getNode(), before.getNode());

    // Reads see the state itself.
    a->setValue(state, 6);
    ConstraintRecorder recorder(*state, collected);
    EXPECT_EQ(a->getValue(&recorder), 6);
}

TEST_F(StateDecoratorTest, ResetIndicatorRecordsResetsAndCopies)
{
    double clocks[] = {0.0, 1.5, 2.5, 3.5};
    double* resets = clocks;
    int32_t variables[2];
    int32_t metas[1];
    // Clock values go through the pointer in resets into the local doubles, so copyClock(2, 3)
    // puts clocks[3]'s 3.5 into clocks[2]. The zone keeps x <= 5 in dimension 3 (t, x, y).
    ResetIndicator indicator(*state, variables, metas, &resets);
    indicator.reset(2, 0);
    EXPECT_EQ(clocks[2], 0.0);
    indicator.copyClock(2, 3);
    EXPECT_EQ(clocks[2], 3.5);
    indicator.reset(1, 7);
    EXPECT_EQ(clocks[1], 7.0);
    const constraint_t x5{1, 0, boundLE(5)};
    dbm::fed_t expected(3);
    expected.setUnconstrained();
    expected.constrainList(&x5, 1);
    EXPECT_EQ(state->zone.relation(expected), dbm::Equal) << "the state's clocks stay";
}

TEST_F(StateDecoratorTest, InvariantConstraintsOfTheSelectedProcesses)
{
    const constraint_t onP{1, 0, boundLE(4)};
    const constraint_t onQ{2, 0, boundLE(8)};
    p->locations[0]->setInvariant(new ClockGuard(onP.i, onP.j, onP.bound), "x <= 4");
    q->locations[0]->setInvariant(new ClockGuard(onQ.i, onQ.j, onQ.bound), "y <= 8");
    q->group = 2;
    const uint8_t onlyQ[] = {0, 1};
    // Group -1 selects every process, any other group selects only its members, and a mask wins
    // over the group. With onlyQ, group 0 still yields Q's invariant.
    const struct
    {
        const char* name;
        const uint8_t* mask;
        int32_t group;
        std::vector<constraint_t> expected;
    } cases[] = {
        {"every process", nullptr, -1, {onP, onQ}},
        {"one group", nullptr, 2, {onQ}},
        {"a group without members", nullptr, 0, {}},
        {"mask before group", onlyQ, 0, {onQ}},
    };
    for (const auto& test : cases) {
        std::vector<constraint_t> collected;
        collectInvariantConstraints(*state, collected, test.mask, test.group);
        EXPECT_EQ(collected, test.expected) << test.name;
    }
}

TEST_F(StateDecoratorTest, SourceInvariantsOfSendersAndInternalEdgesOnly)
{
    const constraint_t onP{1, 0, boundLE(4)};
    const constraint_t onQ{2, 0, boundLE(8)};
    p->locations[0]->setInvariant(new ClockGuard(onP.i, onP.j, onP.bound), "x <= 4");
    q->locations[0]->setInvariant(new ClockGuard(onQ.i, onQ.j, onQ.bound), "y <= 8");
    Edge* sender = p->edges.front().get();
    Edge* receiver = q->edges.front().get();
    // The sync constants give the direction: 1 for sender c!, -1 for receiver c?, and later 0 for
    // an internal edge.
    sender->setSync(new Constant(1), {1}, "c!");
    receiver->setSync(new Constant(-1), {-1}, "c?");
    Edge* edges[] = {sender, receiver, nullptr};
    std::vector<constraint_t> collected;
    collectSourceInvariantConstraints(*state, collected, ConstEdgeArray(edges));
    EXPECT_EQ(collected, (std::vector<constraint_t>{onP}));

    // Once Q's edge has no synchronisation, its source invariant joins P's, in edge order.
    receiver->setSync(new Constant(0), {}, "tau");
    collected.clear();
    collectSourceInvariantConstraints(*state, collected, ConstEdgeArray(edges));
    EXPECT_EQ(collected, (std::vector<constraint_t>{onP, onQ}));
}
