/*
 * Tests how System builds and keeps its tables: processes registered as constants, variables with
 * their indices and per-kind index lists, adding and removing the time clock, bit variables packed
 * 32 to a slot, the distance and depth variables, chaining of before-updates, mapping variable
 * sets to clocks and slots, and locations. For locations, it checks the count limit and that their
 * addresses stay fixed as more are added.
 */
#include "runtime/System.h"

#include "base/Exceptions.h"
#include "TestNetwork.h"
#include "TestState.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

using base::Pointer;

TEST(SystemTest, FreshSystemIsEmpty)
{
    System system;
    // -1 means no time clock has been added.
    EXPECT_EQ(system.timeClock, -1);
    EXPECT_TRUE(system.integerOnly);
    EXPECT_TRUE(system.variables.empty());
    EXPECT_EQ(system.intCount, 0);
    EXPECT_EQ(system.metaCount, 0);
    EXPECT_FALSE(system.getBeforeUpdate());
    EXPECT_FALSE(system.getAfterUpdate());
}

TEST(SystemTest, ProcessIsTheConstantOfItsIndex)
{
    System system;
    Pointer<Process> first(new Process(0, "P"));
    Pointer<Process> second(new Process(0, "Q"));
    // addProcess numbers processes in the order added, ignoring the 0 passed to each constructor.
    // It returns a constant that evaluates to that number.
    Variable* zero = system.addProcess(first);
    Variable* one = system.addProcess(second);
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(second->index, 1);
    TestState state;
    EXPECT_TRUE(zero->isConstant());
    EXPECT_EQ(zero->evaluate(&state), 0);
    EXPECT_EQ(one->evaluate(&state), 1);
    EXPECT_EQ(system.findProcess("Q"), second.get());
    EXPECT_EQ(system.findProcess("R"), nullptr);
}

TEST(SystemTest, VariablesKnowTheirIndex)
{
    System system;
    system.addClock("t(0)");
    system.addStateVariable("x", 0, 5, 2);
    system.addMetaVariable("m", -1, 1, 0);
    system.addStaticVariable("s", 0, 9);
    // Each variable's index matches its position, and its reads set holds only that index.
    for (size_t i = 0; i < system.variables.size(); ++i) {
        EXPECT_EQ(system.variables[i]->getIndex(), i);
        EXPECT_EQ(system.variables[i]->reads, (std::set<uint32_t>{static_cast<uint32_t>(i)}));
    }
    EXPECT_EQ(system.stateVariables, (std::vector<int32_t>{1}));
    EXPECT_EQ(system.metaVariables, (std::vector<int32_t>{2}));
    // Initialised variables are the state and meta ones; the clock and the static are left out.
    EXPECT_EQ(system.initialisedVariables, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(system.findVariable("m"), system.variables[2].get());
    std::ostringstream out;
    system.printVariableTable(out);
    // Each line starts with the index and kind. Clocks and statics print fewer fields than state
    // and meta variables.
    EXPECT_EQ(out.str(), "0:clock:0:t(0)\n1:var:0:5:2:0:x\n2:meta:-1:1:0:0:m\n3:static:0:9:s\n");
}

TEST(SystemTest, TimeClockComesAndGoes)
{
    System system;
    system.addClock("t(0)");
    system.addStateVariable("x", 0, 1, 0);
    const size_t variables = system.variables.size();
    const size_t clocks = system.clocks.size();
    // Without a time clock, the removal does nothing.
    system.removeTimeClock(); // without "#time": nothing
    EXPECT_EQ(system.variables.size(), variables);

    ClockVariable* time = system.addTimeClock();
    EXPECT_EQ(system.timeClock, 1);
    EXPECT_EQ(time->getClock(), 1);
    // clocks holds variable indices: the time clock is variable 2 but clock 1.
    EXPECT_EQ(system.clocks.back(), static_cast<int32_t>(variables));
    system.removeTimeClock();
    EXPECT_EQ(system.timeClock, -1);
    EXPECT_EQ(system.variables.size(), variables);
    EXPECT_EQ(system.clocks.size(), clocks);
    EXPECT_EQ(system.variables.back()->getName(), "x");
}

TEST(SystemTest, RemovingTimeClockRefusesToDropAnotherVariable)
{
    System system;
    system.addTimeClock();
    system.addMetaVariable("#depth", 0, 10, 0);
    // The last variable is #depth, not the time clock, so removal throws Bug and leaves both the
    // variables and timeClock as they were.
    EXPECT_THROW(system.removeTimeClock(), Bug);
    EXPECT_EQ(system.variables.size(), 2u);
    EXPECT_EQ(system.timeClock, 0);

    System clocks;
    clocks.addTimeClock();
    clocks.addClock("#tau");
    // The same refusal applies when another clock was added after the time clock.
    EXPECT_THROW(clocks.removeTimeClock(), Bug);
    EXPECT_EQ(clocks.clocks.size(), 2u);
}

TEST(SystemTest, BitVariablesPack32ToASlot)
{
    System system;
    system.addStateVariable("before", 0, 1, 0);
    std::vector<bool> bits(33, false);
    bits[32] = true;
    bits[1] = true;
    // before takes slot 0, bits 0 to 31 fill slot 1 and bit 32 starts slot 2, so intCount becomes
    // 3.
    std::vector<Variable*> b = system.addStateBitVariables("b", 0, bits);
    ASSERT_EQ(b.size(), 33u);
    EXPECT_EQ(system.intCount, 3);
    EXPECT_EQ(b[0]->getName(), "b[0]");
    EXPECT_EQ(b[32]->getName(), "b[32]");
    EXPECT_EQ(system.stateVariables.size(), 34u);
    EXPECT_EQ(system.initialisedVariables.size(), 34u);

    TestState state;
    EXPECT_TRUE(b[32]->setValue(&state, 1));
    EXPECT_EQ(state.variables[2], 1); // bit 0 of the second slot of the array
    EXPECT_TRUE(b[31]->setValue(&state, 1));
    // b[31] is the top bit of slot 1.
    EXPECT_EQ(static_cast<uint32_t>(state.variables[1]), 0x80000000u);
    // Initial values come from the bits vector: only bits 1 and 32 are set.
    EXPECT_EQ(b[32]->getInitialValue(), 1);
    EXPECT_EQ(b[1]->getInitialValue(), 1);
    EXPECT_EQ(b[2]->getInitialValue(), 0);

    // An empty bit list adds no variable and no slot.
    EXPECT_TRUE(system.addStateBitVariables("none", 0, {}).empty());
    EXPECT_EQ(system.intCount, 3);
    std::vector<Variable*> meta = system.addMetaBitVariables("f", 5, std::vector<bool>(2, true));
    // Names count from the start index, so 5 and 6 give f[5] and f[6]. Both bits share one meta
    // slot.
    EXPECT_EQ(meta[1]->getName(), "f[6]");
    EXPECT_EQ(system.metaCount, 1);
}

TEST(SystemTest, DistanceAndDepthAreAddedOnce)
{
    System system;
    system.addDistanceVariable();
    // A second call finds the variable already there and adds nothing, so only two variables
    // exist.
    system.addDistanceVariable();
    system.addDepthVariable();
    system.addDepthVariable();
    ASSERT_EQ(system.variables.size(), 2u);
    Variable* dist = system.findVariable("#dist");
    ASSERT_NE(dist, nullptr);
    EXPECT_EQ(dist->getLower(), INT_MIN);
    EXPECT_EQ(dist->getUpper(), INT_MAX);

    // One increment in the after-update: evaluating it moves "#depth" by one.
    TestState state;
    // The increment evaluates to 0 and moves #depth from 0 to 1. #depth sits in meta slot 1, after
    // #dist in slot 0.
    EXPECT_EQ(system.getAfterUpdate()->evaluate(&state), 0);
    EXPECT_EQ(system.findVariable("#depth")->getValue(&state), 1);
    EXPECT_EQ(state.metaVariables[1], 1);
}

TEST(SystemTest, UpdatesRunInTheOrderAdded)
{
    System system;
    Pointer<Expression> e1(new Touching({}, {1}));
    Pointer<Expression> e2(new Touching({}, {2}));
    system.addBeforeUpdate(e1);
    // A single before-update is stored as it is.
    EXPECT_EQ(system.getBeforeUpdate(), e1);
    // A second one joins the first in a CommaExpression: the first part runs first, and the writes
    // of both are merged.
    system.addBeforeUpdate(e2);
    auto* comma = dynamic_cast<CommaExpression*>(system.getBeforeUpdate().get());
    ASSERT_NE(comma, nullptr);
    EXPECT_EQ(comma->getFirst(), e1.get());
    EXPECT_EQ(comma->getSecond(), e2.get());
    EXPECT_EQ(comma->writes, (std::set<uint32_t>{1, 2}));
    EXPECT_FALSE(system.getAfterUpdate());
}

TEST(SystemTest, ClocksAndSlotsOfVariableSets)
{
    System system;
    system.addClock("t(0)");                 // variable 0, clock 0
    system.addStateVariable("x", 0, 1, 0);   // variable 1, slot 0
    system.addClock("y");                    // variable 2, clock 1
    system.addMetaVariable("m", 0, 1, 0);    // variable 3
    system.addStateVariable("z", 0, 1, 0);   // variable 4, slot 1
    // The clock variables 0 and 2 map to clocks 0 and 1, and the state variables 1 and 4 map to
    // slots 0 and 1. The meta variable 3 and the unknown index 99 add nothing.
    std::set<uint32_t> all{0, 1, 2, 3, 4, 99};
    EXPECT_EQ(system.getClocks(all), (std::set<uint32_t>{0, 1}));
    EXPECT_EQ(system.getStateSlots(all), (std::set<uint32_t>{0, 1}));
    system.truncateVariables(3);
    EXPECT_EQ(system.variables.size(), 3u);
    EXPECT_EQ(system.stateVariables.size(), 2u);
}

TEST(SystemTest, LocationLimit)
{
    System system;
    // 16777216 is 2^24. One location more throws RuntimeError with the message below.
    EXPECT_NO_THROW(system.reserveLocations(16777216));
    try {
        system.reserveLocations(16777217);
        ADD_FAILURE() << "accepted";
    } catch (const RuntimeError& error) {
        EXPECT_STREQ(error.what(), "Cannot handle systems with more than 16777216 locations");
    }
}

TEST(SystemTest, LocationsNeverMove)
{
    System system;
    system.reserveLocations(2);
    Location* first = system.addLocation(0, 0, "A", false, true);
    first->setInvariant(new Constant(1), "true");
    std::vector<Location*> addresses{first};
    // Adding far past the reservation must not move earlier locations. Each id equals its order of
    // addition.
    for (int k = 1; k < 5000; ++k) { // far beyond the reservation
        addresses.push_back(system.addLocation(0, k, "L", false, false));
    }
    for (size_t id = 0; id < addresses.size(); ++id) {
        EXPECT_EQ(system.getLocationAt(id), addresses[id]);
        EXPECT_EQ(addresses[id]->id, static_cast<int32_t>(id));
    }
    EXPECT_EQ(first->name, "A");
    EXPECT_TRUE(first->urgent);
    EXPECT_EQ(first->invariantText, "true");
    EXPECT_EQ(system.getNumberOfLocations(), 5000u);
}
