/*
 * Tests a clock valuation paired with a discrete state. The tests check that clock constraints are
 * tested with a tolerance that applies only to non-strict bounds. They check that tighten only
 * tests and never moves clocks, that the clock setters work, and that copies do not share storage.
 * They also check that createInitial builds the start state from the network and refuses it when
 * an invariant fails. The fixture's two clocks come after the reference clock 0, so x1 is index 1
 * and x2 is index 2.
 */
#include "runtime/ConcreteState.h"

#include "dbm/Bound.h"
#include "StateNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    class ConcreteStateTest : public StateNetworkTest
    {
    protected:
        // The two clocks added here make three clocks in all, because index 0 is the reference
        // clock that is always zero.
        ConcreteStateTest()
        {
            system->addClock("x1");
            system->addClock("x2");
            process = buildProcess(*system, "P", {"A"}, {});
        }

        Process* process = nullptr;
    };
}

TEST_F(ConcreteStateTest, ConstraintsUseTheToleranceOnlyForNonStrictBounds)
{
    struct Case
    {
        double x1;
        uint32_t i, j;
        int32_t bound;
        bool holds;
    };
    // Each row tests x_i - x_j against bound, with clock 0 reading zero. The tolerance lies
    // between 1e-15 and 1e-13: x1 = 5 + 1e-15 still meets <= 5, but 5 + 1e-13 does not. A strict <
    // 5 fails at exactly 5 and holds only once x1 is just below it.
    const Case cases[] = {
        {5.0, 1, 0, dbm::boundLE(5), true},
        {5.0 + 1e-15, 1, 0, dbm::boundLE(5), true},
        {5.0 + 1e-13, 1, 0, dbm::boundLE(5), false},
        {5.0, 1, 0, dbm::boundLT(5), false},
        {5.0 - 1e-15, 1, 0, dbm::boundLT(5), true},
        {5.0, 0, 1, dbm::boundLE(-5), true},       // x1 >= 5
        {5.0 - 1e-15, 0, 1, dbm::boundLE(-5), true},
        {5.0, 0, 1, dbm::boundLT(-5), false},      // x1 > 5
        {5.0, 1, 2, dbm::boundLE(2), true},        // x1 - x2 <= 2 with x2 = 3
        {5.0, 1, 2, dbm::boundLT(2), false},
        {5.0, 1, 0, dbm::infinity, true},
    };
    ConcreteState state(system.get());
    // x2 stays at 3 in every row, so the i=1, j=2 rows compare x1 - x2 = 5 - 3 = 2 with the bound
    // 2.
    state.setClockValue(2, 3.0);
    for (const Case& c : cases) {
        state.setClockValue(1, c.x1);
        const constraint_t constraint{c.i, c.j, c.bound};
        // The streamed pointer difference is the row index, so a failure names its row.
        EXPECT_EQ(state.tighten(&constraint, 1), c.holds) << &c - cases;
        EXPECT_EQ(state.satisfies(c.i, c.j, c.bound), c.holds) << &c - cases;
        double value = 0;
        state.getClockValue(1, &value);
        EXPECT_EQ(value, c.x1) << "tighten changed the valuation";
    }
}

// tighten(array, n) tests the first n constraints and changes nothing. With n = 0 it holds with
// nothing to test, n = 1 checks x1 = 5 <= 6, and n = 3 fails on x2 = 1 < 1.
TEST_F(ConcreteStateTest, TightenIsATestOfEveryConstraint)
{
    ConcreteState state(system.get());
    state.setClockValue(1, 5.0);
    state.setClockValue(2, 1.0);
    const constraint_t constraints[] = {{1, 0, dbm::boundLE(6)}, {2, 0, dbm::boundLT(1)}, {0, 1, dbm::boundLE(-2)}};
    EXPECT_TRUE(state.tighten(constraints, 0));
    EXPECT_TRUE(state.tighten(constraints, 1));
    EXPECT_FALSE(state.tighten(constraints, 3));
    EXPECT_EQ(state.readValuation()[1], 5.0);
    EXPECT_EQ(state.readValuation()[2], 1.0);
}

// A fresh state has every clock at zero. reset(1, 3) overwrites the earlier 0.25, copyClock takes
// the destination first, and a concrete state gives itself as its concrete view and no symbolic
// one.
TEST_F(ConcreteStateTest, ClockOperations)
{
    ConcreteState state(system.get());
    ASSERT_EQ(state.getClockCount(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(state.readValuation()[k], 0.0);
    }
    state.setClockValue(1, 0.25);
    state.reset(1, 3);
    EXPECT_EQ(state.readValuation()[1], 3.0);
    state.copyClock(2, 1);
    EXPECT_EQ(state.readValuation()[2], 3.0);
    EXPECT_EQ(state.getConcreteState(), &state);
    EXPECT_EQ(state.getSymbolicState(), nullptr);
}

// The copy constructor and assign both copy clocks and variables, so later writes to one state
// never show in the other.
TEST_F(ConcreteStateTest, CopiesAreIndependent)
{
    StateVariable* v = system->addStateVariable("v", 0, 10, 0);
    ConcreteState state(system.get());
    state.setLocation(0, process->locations[0]);
    v->setValue(&state, 4);
    state.setClockValue(1, 1.5);
    ConcreteState copy(state);
    EXPECT_TRUE(copy.sameDiscretePart(state));
    EXPECT_EQ(copy.readValuation()[1], 1.5);
    copy.setClockValue(1, 2.5);
    v->setValue(&copy, 5);
    EXPECT_EQ(state.readValuation()[1], 1.5);
    EXPECT_EQ(state.getVariables()[0], 4);
    state.assign(copy);
    EXPECT_EQ(state.readValuation()[1], 2.5);
    EXPECT_EQ(state.getVariables()[0], 5);
}

// createInitial takes each variable's initial value, each process's initial location and all
// clocks at zero. P keeps its first location, and Q starts at D because its initial location is
// set.
TEST_F(ConcreteStateTest, CreateInitial)
{
    system->addStateVariable("a", 0, 10, 7);
    system->addStateVariable("outside", 0, 10, 11); // refused: stays 0
    system->addMetaVariable("m", 0, 10, 2);
    Process* q = buildProcess(*system, "Q", {"C", "D"}, {});
    q->initial = q->locations[1];
    std::unique_ptr<ConcreteState> state = ConcreteState::createInitial(system.get());
    EXPECT_EQ(state->getVariables()[0], 7);
    EXPECT_EQ(state->getVariables()[1], 0);
    EXPECT_EQ(state->getMetaVariables()[0], 2);
    EXPECT_EQ(state->getLocation(0), process->locations[0]);
    EXPECT_EQ(state->getLocation(1), q->locations[1]);
    EXPECT_EQ(state->readValuation()[1], 0.0);
}

TEST_F(ConcreteStateTest, CreateInitialRefusesAViolatedInvariant)
{
    // The invariant 0 - x1 < 0 means x1 > 0, which fails at the all-zero start, so createInitial
    // must throw.
    process->locations[0]->setInvariant(new ClockGuard(0, 1, dbm::boundLT(0)), "x1 > 0");
    try {
        ConcreteState::createInitial(system.get());
        FAIL() << "no exception";
    } catch (const InitialStateUndefinedException& e) {
        EXPECT_STREQ(e.what(), "The initial state is undefined");
    }
    // With the non-strict x1 >= 0, the zero start meets the invariant and a state is returned.
    process->locations[0]->setInvariant(new ClockGuard(0, 1, dbm::boundLE(0)), "x1 >= 0");
    EXPECT_NE(ConcreteState::createInitial(system.get()), nullptr);
}
