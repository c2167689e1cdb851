/*
 * Tests System's runtime operations on a small two-process network: building the initial state
 * from the state pool, running the before, edge and after updates with and without buffering,
 * checking invariants picked by mask or group, and stepping a clock zone back across a transition.
 * The fixture adds state variable c with range [0, 10] and an initial value of 20, which lies
 * outside that range. Two helper expressions either record the order in which updates run or throw
 * as a failing invariant does. The tests recycle the states they get, so the pool size can be
 * checked across calls.
 */
#include "runtime/ClockExpression.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include "dbm/Bound.h"
#include "StateNetwork.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using dbm::boundLE;
    using dbm::boundLT;

    /** The unconstrained zone of three clocks cut by the constraints. */
    dbm::fed_t zoneOf(const std::vector<constraint_t>& constraints)
    {
        // Dimension 3 covers the reference clock 0 and clocks 1 and 2, which the tests' comments
        // call x and y. Each constraint (i, j, b) bounds clock i minus clock j, so {1, 0,
        // boundLE(5)} is x <= 5. An empty list leaves the zone unconstrained.
        dbm::fed_t zone(3);
        zone.setUnconstrained();
        zone.constrainList(constraints.data(), constraints.size());
        return zone;
    }

    /** variable := variable * 10 + digit: the digits tell the order of the updates. */
    class AppendDigit : public TrivialExpression
    {
    public:
        AppendDigit(Variable* variable, int32_t digit) : variable(variable), digit(digit) {}
        void accept(::ExpressionVisitor&) override {}
        int32_t evaluate(PublicState* state) override
        {
            // With order starting at 0, digits 1, 2, 3 and 4 applied in turn give 1, 12, 123 and
            // then 1234. Any other order would give a different number.
            variable->setValue(state, variable->getValue(state) * 10 + digit);
            return 1;
        }

    private:
        Variable* variable;
        int32_t digit;
    };

    /** Throws as a failing compiled invariant does. */
    class Failing : public TrivialExpression
    {
    public:
        void accept(::ExpressionVisitor&) override {}
        // Throws whatever the state is, so any invariant or update holding it fails on evaluation.
        int32_t evaluate(PublicState*) override { throw CannotEvaluateExpression("Division by zero", 1, 2); }
    };

    /** The two-process network and c in [0, 10] with the refused initial value 20. */
    class SystemOperationsTest : public TwoProcessTest
    {
    protected:
        // The initial value 20 is outside [0, 10], so the first test can check what the initial
        // state holds when an initial value is refused.
        SystemOperationsTest() { c = system->addStateVariable("c", 0, 10, 20); }

        void setInvariant(Process* process, Expression* invariant)
        {
            // Sets the invariant on locations[0], which is the location the initial state puts
            // each process in.
            process->locations[0]->setInvariant(invariant, "inv");
        }

        StateVariable* c = nullptr;
    };
}

TEST_F(SystemOperationsTest, InitialStateFromARecycledState)
{
    SymbolicState* old = system->allocateState();
    old->setLocation(0, p->locations[1]);
    old->setLocation(1, q->locations[1]);
    old->zone.setUnconstrained();
    b->setValue(old, 7);
    old->traceIndex = 12;
    old->store = 1;
    // Recycling returns the dirtied state to the pool, so the next getInitialState must hand back
    // this same object with every field reset.
    old->recycle();

    SymbolicState* state = system->getInitialState(nullptr);
    // Reusing the pooled object is what makes the checks below meaningful: the locations,
    // variables, trace index, store and zone are all overwritten.
    EXPECT_EQ(state, old);
    EXPECT_EQ(state->getLocation(0), p->locations[0]);
    EXPECT_EQ(state->getLocation(1), q->locations[0]);
    EXPECT_EQ(a->getValue(state), 3);
    EXPECT_EQ(b->getValue(state), 0);
    EXPECT_EQ(c->getValue(state), 0) << "a refused initial value leaves the variable at 0";
    EXPECT_EQ(m->getValue(state), 2);
    EXPECT_EQ(state->traceIndex, -1) << "the initial state has no parent in the trace store";
    EXPECT_EQ(state->store, 0);
    // The initial zone must equal the zone where every one of the three clocks is 0.
    dbm::fed_t zero(3);
    zero.setToZero();
    EXPECT_EQ(state->zone.relation(zero), dbm::Equal);
    state->recycle();
}

TEST_F(SystemOperationsTest, FailingInitialInvariantReturnsTheStateToThePool)
{
    // x > 0 cannot hold where every clock is 0.
    setInvariant(p, new ClockGuard(0, 1, boundLT(0)));
    // The refused state should land back in the pool, so the pool ends one state larger than
    // before the call.
    const size_t pooled = system->statePool.size();
    EXPECT_THROW(system->getInitialState(nullptr), InitialStateUndefinedException);
    EXPECT_EQ(system->statePool.size(), pooled + 1);

    // One mask byte per process: 0 skips P's invariant and 1 checks Q's. This lets the initial
    // state be built despite x > 0.
    const uint8_t withoutP[] = {0, 1};
    SymbolicState* state = system->getInitialState(withoutP);
    EXPECT_EQ(state->getLocation(0), p->locations[0]);
    EXPECT_FALSE(state->zone.isEmpty());
    state->recycle();

    // An evaluation error passes unchanged, the state going back all the same.
    setInvariant(q, new Failing);
    EXPECT_THROW(system->getInitialState(withoutP), CannotEvaluateExpression);
    EXPECT_EQ(system->statePool.size(), pooled + 1);
}

TEST_F(SystemOperationsTest, UpdatesRunBeforeEdgesAfterInOrder)
{
    // The upper bound 100000 leaves room for the four-digit trace 1234.
    StateVariable* order = system->addStateVariable("order", 0, 100000, 0);
    system->addBeforeUpdate(new AppendDigit(order, 1));
    edge->setAssignment(new AppendDigit(order, 2), "");
    other->setAssignment(new AppendDigit(order, 3), "");
    system->addAfterUpdate(new AppendDigit(order, 4));
    // A third process R whose edge has no assignment, so executeUpdates must step over a null
    // assignment without failing.
    Edge* withoutAssignment = buildProcess(*system, "R", {"E"}, {{0, 0}})->edges.front().get();
    withoutAssignment->assignment = nullptr;

    // Buffered, every update reads the values from before the transition.
    const struct
    {
        bool buffered;
        int32_t expected;
    } cases[] = {{false, 1234}, {true, 4}};
    for (const auto& test : cases) {
        system->bufferedUpdates = test.buffered;
        SymbolicState* state = system->getInitialState(nullptr);
        // The edge list ends at nullptr.
        Edge* edges[] = {edge, other, withoutAssignment, nullptr};
        system->executeUpdates(*state, edges);
        EXPECT_EQ(order->getValue(state), test.expected) << "buffered " << test.buffered;
        state->recycle();
    }
}

TEST_F(SystemOperationsTest, BufferedUpdatesReadTheOldValuesAndCommitAtTheEnd)
{
    // a = 0 beforehand; the edge does a := 1, b := a.
    edge->setAssignment(sequence({new Assign(a, 1), new Assign(b, base::Pointer<Expression>(a))}), "a = 1, b = a");
    const struct
    {
        bool buffered;
        int32_t b;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& test : cases) {
        system->bufferedUpdates = test.buffered;
        SymbolicState* state = system->getInitialState(nullptr);
        // The fixture's initial a is 3, so it is set to 0 here to match the case table.
        a->setValue(state, 0);
        Edge* edges[] = {edge, nullptr};
        system->executeUpdates(*state, edges);
        EXPECT_EQ(a->getValue(state), 1);
        EXPECT_EQ(b->getValue(state), test.b) << "buffered " << test.buffered;
        state->recycle();
    }
}

TEST_F(SystemOperationsTest, FailingBufferedUpdateLeavesTheVariables)
{
    system->bufferedUpdates = true;
    edge->setAssignment(sequence({new Assign(a, 5), new Assign(b, 99)}), "a = 5, b = 99");
    other->setAssignment(new Assign(a, 6), "a = 6");
    SymbolicState* state = system->getInitialState(nullptr);
    Edge* failing[] = {edge, nullptr};
    // The update fails, and with buffering on, neither a nor b is written. Both keep their initial
    // values 3 and 0.
    EXPECT_THROW(system->executeUpdates(*state, failing), CannotEvaluateExpression);
    EXPECT_EQ(a->getValue(state), 3);
    EXPECT_EQ(b->getValue(state), 0);

    // The buffer is kept and serves the next transition.
    const int32_t* buffer = system->updateBuffer.data();
    Edge* succeeding[] = {other, nullptr};
    system->executeUpdates(*state, succeeding);
    // A successful buffered transition commits its value.
    EXPECT_EQ(a->getValue(state), 6);
    EXPECT_EQ(system->updateBuffer.data(), buffer);
    state->recycle();
}

TEST_F(SystemOperationsTest, GroupInvariantsSelectByMaskByteOneOrByGroup)
{
    setInvariant(p, new ClockGuard(0, 1, boundLT(0))); // x > 0: false in the initial zone
    // P is masked out so that building the initial state does not trip the false invariant.
    SymbolicState* state = system->getInitialState(std::vector<uint8_t>{0, 1}.data());
    const uint8_t one[] = {1, 0};
    const uint8_t two[] = {2, 0};
    // Mask byte 1 selects P, so its false invariant fails the check. Byte 2 does not select it.
    EXPECT_FALSE(system->checkGroupInvariants(*state, 0, one));
    EXPECT_TRUE(system->checkGroupInvariants(*state, 0, two));
    EXPECT_FALSE(system->checkGroupInvariants(*state, -1, nullptr)) << "every process is in group -1";
    // With no mask, group 0 selects no process here, so nothing is checked.
    EXPECT_TRUE(system->checkGroupInvariants(*state, 0, nullptr));
    p->group = 3;
    // Once P is in group 3, asking for group 3 selects P and its false invariant.
    EXPECT_FALSE(system->checkGroupInvariants(*state, 3, nullptr));
    state->recycle();
}

TEST_F(SystemOperationsTest, StepBackUndoesResetsAndCopies)
{
    // Each case pairs an edge update with a target zone and the zone expected after stepping back.
    struct Case
    {
        std::string name;
        base::Pointer<Expression> update;
        // Constraints in zoneOf form for the zone reached after the transition.
        std::vector<constraint_t> target;
        std::vector<constraint_t> expected; // empty: the empty zone
    };
    // In every case the source invariant y <= 6 and the guard y >= 2 hold.
    const std::vector<Case> cases = {
        {"reset to the target's value",
         sequence({new Assign(a, 9), new Assign(x, 5)}),
         {{1, 0, boundLE(5)}, {0, 1, boundLE(-5)}, {2, 0, boundLE(8)}},
         {{2, 0, boundLE(6)}, {0, 2, boundLE(-2)}}},
        {"reset to another value", new Assign(x, 5),
         {{1, 0, boundLE(3)}, {0, 1, boundLE(-3)}},
         {}},
        {"copy of another clock", new ClockCopy(1, 2), {{1, 0, boundLE(2)}}, {{2, 0, boundLE(2)}, {0, 2, boundLE(-2)}}},
        {"two resets undone last first",
         sequence({new Assign(x, 0),
                   new Assign(x, 7)}),
         {{1, 0, boundLE(7)}, {0, 1, boundLE(-7)}, {2, 0, boundLE(4)}},
         {{2, 0, boundLE(4)}, {0, 2, boundLE(-2)}}},
        {"two resets, target of the first",
         sequence({new Assign(x, 0),
                   new Assign(x, 7)}),
         {{1, 0, boundLE(0)}},
         {}},
        {"copy of a clock into itself changes nothing", new ClockCopy(1, 1), {{1, 0, boundLE(2)}},
         {{1, 0, boundLE(2)}, {2, 0, boundLE(6)}, {0, 2, boundLE(-2)}}},
        {"copy from the reference clock is a reset to 0", new ClockCopy(1, 0), {{0, 1, boundLT(0)}}, {}},
    };
    // Source invariant y <= 6. Together with the guard y >= 2, every non-empty expected zone has y
    // in [2, 6]. For example, case one gives y <= 8 from the target, intersected to [2, 6].
    setInvariant(p, new ClockGuard(2, 0, boundLE(6)));
    edge->setGuard(new Constant(1), new ClockGuard(0, 2, boundLE(-2)), "y >= 2");
    for (const Case& test : cases) {
        edge->setAssignment(test.update, test.name);
        SymbolicState* state = system->getInitialState(nullptr);
        // The source zone is left unconstrained, so only the invariant, the guard and the undone
        // updates shape the result.
        state->zone.setUnconstrained();
        // The node pointer is recorded to show that stepBack leaves the source zone's storage as
        // it was.
        const dbm::fednode_t* sourceNode = state->zone.getNode();
        dbm::fed_t zone = zoneOf(test.target);
        Edge* edges[] = {edge, nullptr};
        // No extra expression, group -1 and no mask: the invariants of every process are applied.
        system->stepBack(*state, edges, zone, nullptr, -1, nullptr);
        if (test.expected.empty()) {
            EXPECT_TRUE(zone.isEmpty()) << test.name;
        } else {
            EXPECT_EQ(zone.relation(zoneOf(test.expected)), dbm::Equal) << test.name;
        }
        // The source state is only read.
        EXPECT_EQ(a->getValue(state), 3) << test.name;
        EXPECT_EQ(state->zone.getNode(), sourceNode) << test.name;
        EXPECT_EQ(state->zone.relation(zoneOf({})), dbm::Equal) << test.name;
        state->recycle();
    }
}

TEST_F(SystemOperationsTest, StepBackSelectsSourceInvariantsAndAddsTheExpression)
{
    // y <= 6, on P's initial location.
    setInvariant(p, new ClockGuard(2, 0, boundLE(6)));  // y <= 6
    // x <= 4, on Q's initial location.
    setInvariant(q, new ClockGuard(1, 0, boundLE(4)));  // x <= 4
    const uint8_t onlyQ[] = {0, 1};
    // 0 - y < -1, that is y > 1.
    base::Pointer<Expression> yAbove1(new ClockGuard(0, 2, boundLT(-1)));
    const struct
    {
        const char* name;
        const uint8_t* mask;
        int32_t group;
        Expression* expression;
        std::vector<constraint_t> expected;
    } cases[] = {
        {"every process", nullptr, -1, nullptr, {{2, 0, boundLE(6)}, {1, 0, boundLE(4)}}},
        {"a group selects none", nullptr, 0, nullptr, {}},
        {"mask", onlyQ, 0, nullptr, {{1, 0, boundLE(4)}}},
        {"expression", onlyQ, -1, yAbove1.get(), {{1, 0, boundLE(4)}, {0, 2, boundLT(-1)}}},
    };
    for (const auto& test : cases) {
        SymbolicState* state = system->getInitialState(nullptr);
        dbm::fed_t zone = zoneOf({});
        Edge* edges[] = {edge, other, nullptr};
        // Starting from the unconstrained zone, the result shows exactly which source invariants
        // were applied and whether the expression was added. Group 0 with no mask applies none, a
        // mask byte of 1 applies Q's, and the expression is intersected with the rest.
        system->stepBack(*state, edges, zone, test.expression, test.group, test.mask);
        EXPECT_EQ(zone.relation(zoneOf(test.expected)), dbm::Equal) << test.name;
        state->recycle();
    }
}

TEST_F(SystemOperationsTest, StepBackCutsByADisjunctionAndNothingSurvivesAFalseCondition)
{
    // y < 1 or y > 3: read as a list of constraints both would hold, which
    // leaves nothing.
    base::Pointer<Expression> outside(
        new OrExpr(new ClockGuard(2, 0, boundLT(1)), new ClockGuard(0, 2, boundLT(-3))));
    // A constant 0 is a condition that never holds, so stepping back under it must leave an empty
    // zone.
    base::Pointer<Expression> never(new Constant(0));
    // Expected is the union of the two halves, y < 1 and y > 3, which is a federation of two zones
    // rather than a single zone.
    dbm::fed_t expected = zoneOf({{2, 0, boundLT(1)}});
    expected.unionWith(zoneOf({{0, 2, boundLT(-3)}}));
    SymbolicState* state = system->getInitialState(nullptr);
    // A copy of the source zone, used to check afterwards that stepBack did not change it.
    const dbm::fed_t source = state->zone;
    Edge* edges[] = {edge, other, nullptr};

    dbm::fed_t zone = zoneOf({});
    system->stepBack(*state, edges, zone, outside.get(), -1, nullptr);
    EXPECT_EQ(zone.relation(expected), dbm::Equal);

    zone = zoneOf({});
    system->stepBack(*state, edges, zone, never.get(), -1, nullptr);
    EXPECT_TRUE(zone.isEmpty());

    EXPECT_EQ(state->zone.relation(source), dbm::Equal); // the source is only read
    state->recycle();
}
