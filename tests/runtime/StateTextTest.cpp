/*
 * Checks the text a SymbolicState writes. writeState gives a locations line, the zone's
 * constraints as "i j value" lines each followed by ".", a closing ".", and a line of variable
 * values. With minimal set it writes fewer constraints that still rebuild the same zone. printZone
 * renders a zone as clock comparisons, and print adds location names. Tests build a TextNetwork
 * per model and parse the constraint section back with constraintLines, so constraint sets can be
 * compared instead of exact strings.
 */
#include "runtime/SymbolicState.h"

#include "dbm/Bound.h"
#include "StateNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    using dbm::boundLE;
    using dbm::boundLT;

    /**
     * A network of P (one location) and Q (four locations), the given clocks
     * after the reference clock, state variables u and w in [-10, 10].
     */
    struct TextNetwork
    {
        // Each TextNetwork owns its system, so two networks in one test keep separate clocks and
        // tau clock indices.
        base::Pointer<System> system{new System};
        StateVariable* u = nullptr;
        StateVariable* w = nullptr;

        explicit TextNetwork(const std::vector<std::string>& clocks)
        {
            // The reference clock t(0) is registered first, so the given clocks get indices from 1
            // upward.
            system->addClock("t(0)");
            for (const std::string& name : clocks) {
                system->addClock(name);
            }
            u = system->addStateVariable("u", -10, 10, 5);
            w = system->addStateVariable("w", -10, 10, -1);
            buildProcess(*system, "P", {"A"}, {});
            // P's single location is index 0 and Q's D is index 3, which is why written states
            // begin with the locations line "0 3 ".
            buildProcess(*system, "Q", {"A", "B", "C", "D"}, {});
        }

        /** P at A, Q at D, u = 5, w = -1, the zone cut by the constraints. */
        SymbolicState* make(const std::vector<constraint_t>& constraints)
        {
            SymbolicState* state = system->getInitialState(nullptr);
            state->setLocation(1, system->processes[1]->locations[3]);
            state->zone.setUnconstrained();
            // An empty constraint list leaves the zone unconstrained.
            state->zone.constrainList(constraints.data(), constraints.size());
            return state;
        }
    };

    std::string stateText(SymbolicState* state, bool minimal)
    {
        std::ostringstream out;
        state->writeState(out, minimal);
        return out.str();
    }

    std::string zoneText(SymbolicState* state)
    {
        std::ostringstream out;
        state->printZone(out);
        return out.str();
    }

    /** The constraint lines "i j value" of a state text (between the first "." and the blank marker). */
    std::vector<constraint_t> constraintLines(const std::string& text)
    {
        std::vector<constraint_t> result;
        std::istringstream in(text);
        std::string line;
        std::getline(in, line); // locations
        std::getline(in, line); // "."
        // A lone "." where a constraint line would stand closes the section. After each constraint
        // line, the "." that follows it is consumed at the end of the loop.
        while (std::getline(in, line) && line != ".") {
            std::istringstream fields(line);
            constraint_t c{};
            int32_t value = 0;
            fields >> c.i >> c.j >> value;
            // Written values carry the strict bit flipped, and ^ 1 restores the encoded bound. For
            // example, x < 4 is written as 9 and reads back as boundLT(4).
            c.bound = value ^ 1;
            result.push_back(c);
            std::getline(in, line); // "."
        }
        return result;
    }

    class StateTextTest : public ::testing::Test
    {
    protected:
        StateTextTest() { clearChannels(); }
        ~StateTextTest() override { clearChannels(); }
    };
}

TEST_F(StateTextTest, AllConstraintsOfAZeroZone)
{
    TextNetwork network({"x"});
    SymbolicState* state = network.make({});
    state->zone.setToZero();
    // With clocks t and x at zero, all four entries, diagonal included, are <= 0 and written as 0.
    // Each is followed by ".", then come the closing "." and the values "5 -1 ".
    EXPECT_EQ(stateText(state, false), "0 3 \n.\n0 0 0\n.\n0 1 0\n.\n1 0 0\n.\n1 1 0\n.\n.\n5 -1 \n.\n");
    state->recycle();
}

TEST_F(StateTextTest, BoundsAreWrittenWithTheStrictBitFlipped)
{
    TextNetwork network({"x"});
    // 0 - x <= -2, that is x >= 2, is written as -4, and the strict 0 - x < -2 as -3.
    const struct
    {
        constraint_t constraint;
        const char* line;
    } cases[] = {
        {{1, 0, boundLT(4)}, "1 0 9"},
        {{1, 0, boundLE(4)}, "1 0 8"},
        {{0, 1, boundLE(-2)}, "0 1 -4"},
        {{0, 1, boundLT(-2)}, "0 1 -3"},
    };
    for (const auto& test : cases) {
        SymbolicState* state = network.make({test.constraint});
        for (bool minimal : {false, true}) {
            // Searching with a leading newline and a trailing "\n.\n" matches a whole constraint
            // line, so "1 0 9" cannot match inside a longer one.
            EXPECT_NE(stateText(state, minimal).find(std::string("\n") + test.line + "\n.\n"), std::string::npos)
                << test.line << (minimal ? " minimal" : " all");
        }
        state->recycle();
    }
}

TEST_F(StateTextTest, MinimalConstraintsGiveBackTheZone)
{
    TextNetwork network({"x", "y", "z"});
    // The zone is x <= 5, y - x <= 2, y > 1 and z == y. Closed, it has finite bounds in all 16
    // entries of its 4 x 4 matrix, for example y <= 7 and x - y < 4.
    const std::vector<constraint_t> constraints = {
        {1, 0, boundLE(5)}, {2, 1, boundLE(2)}, {0, 2, boundLT(-1)}, {3, 2, boundLE(0)}, {2, 3, boundLE(0)}};
    SymbolicState* state = network.make(constraints);
    const std::vector<constraint_t> all = constraintLines(stateText(state, false));
    const std::vector<constraint_t> minimal = constraintLines(stateText(state, true));
    EXPECT_EQ(all.size(), 16u) << "every entry of the closed zone is finite";
    EXPECT_LT(minimal.size(), all.size());
    // Both the full and the minimal set must rebuild exactly the state's zone.
    for (const std::vector<constraint_t>* lines : {&all, &minimal}) {
        dbm::fed_t rebuilt(4);
        rebuilt.setUnconstrained();
        rebuilt.constrainList(lines->data(), lines->size());
        EXPECT_EQ(rebuilt.relation(state->zone), dbm::Equal);
    }
    state->recycle();
}

TEST_F(StateTextTest, TauClockIsNeverWritten)
{
    // "#tau" before x, so that a minimal graph would bound x through it.
    TextNetwork network({});
    // Registering the tau clock before x gives it index 1 and moves x to index 2.
    network.system->addTauClock();
    network.system->addClock("x");
    ASSERT_EQ(network.system->tauClockIndex, 1);
    // The constraints say tau == x and tau <= 5, so the only bound on x comes through the tau
    // clock.
    SymbolicState* state = network.make({{1, 2, boundLE(0)}, {2, 1, boundLE(0)}, {1, 0, boundLE(5)}});
    for (bool minimal : {false, true}) {
        const std::vector<constraint_t> lines = constraintLines(stateText(state, minimal));
        for (const constraint_t& c : lines) {
            EXPECT_TRUE(c.i != 1 && c.j != 1) << c.i << " " << c.j << (minimal ? " minimal" : " all");
        }
        // Leaving the clock out must not lose what it implied about x.
        const constraint_t xUpTo5{2, 0, boundLE(5)};
        EXPECT_NE(std::find(lines.begin(), lines.end(), xUpTo5), lines.end()) << (minimal ? "minimal" : "all");
    }
    EXPECT_EQ(state->zone.size(), 1u);
    EXPECT_EQ((*state->zone.begin())(1, 2), boundLE(0)) << "the state's own zone is not changed";
    state->recycle();

    // The index belongs to that system: another model's clock 1 is written.
    TextNetwork other({"z"});
    // A system without a tau clock reports -1, so its clock 1, z, is written like any other.
    EXPECT_EQ(other.system->tauClockIndex, -1);
    SymbolicState* plain = other.make({{1, 0, boundLE(5)}});
    for (bool minimal : {false, true}) {
        const std::vector<constraint_t> lines = constraintLines(stateText(plain, minimal));
        const constraint_t zUpTo5{1, 0, boundLE(5)};
        EXPECT_NE(std::find(lines.begin(), lines.end(), zUpTo5), lines.end()) << (minimal ? "minimal" : "all");
    }
    plain->recycle();
}

TEST_F(StateTextTest, MetaVariablesExceptTheHiddenOnes)
{
    TextNetwork network({"x"});
    // #depth and #dist surround the meta variable k. The values line lists u, w and k but not
    // #depth, even after #depth is set to 8.
    network.system->addDepthVariable();
    MetaVariable* k = network.system->addMetaVariable("k", 0, 10, 4);
    network.system->addDistanceVariable();
    SymbolicState* state = network.make({});
    k->setValue(state, 4);
    network.system->findVariable("#depth")->setValue(state, 8);
    const std::string text = stateText(state, true);
    // The last 12 characters are the closing "." of the constraints, then the values u = 5, w = -1
    // and k = 4, then ".".
    EXPECT_EQ(text.substr(text.size() - 12), ".\n5 -1 4 \n.\n");
    state->recycle();
}

TEST_F(StateTextTest, OnlyTheFirstZoneInTheStateTextAllInTheZoneText)
{
    TextNetwork network({"x"});
    SymbolicState* state = network.make({{1, 0, boundLE(1)}});
    SymbolicState* second = network.make({{0, 1, boundLE(-3)}});
    const std::string low = stateText(state, false);
    const std::string high = stateText(second, false);
    // The union gives a federation of two DBMs, x <= 1 and x >= 3, whose order is not fixed;
    // lowFirst picks the matching expectations.
    state->zone.unionWith(second->zone);
    ASSERT_EQ(state->zone.size(), 2u);
    const bool lowFirst = (*state->zone.begin())(1, 0) == boundLE(1);
    // writeState writes only the federation's first DBM, so its text equals that of the single-DBM
    // state it came from.
    EXPECT_EQ(stateText(state, false), lowFirst ? low : high);
    EXPECT_EQ(zoneText(state), lowFirst ? "(x<=1) or (x>=3)" : "(x>=3) or (x<=1)");
    second->recycle();
    state->recycle();
}

TEST_F(StateTextTest, StateWithoutZoneWritesNoConstraints)
{
    TextNetwork network({"x"});
    SymbolicState* state = network.make({});
    // An empty zone writes no constraint lines, only the two "." markers, and printZone writes
    // nothing.
    state->zone.setEmpty();
    for (bool minimal : {false, true}) {
        EXPECT_EQ(stateText(state, minimal), "0 3 \n.\n.\n5 -1 \n.\n");
    }
    EXPECT_EQ(zoneText(state), "");
    state->recycle();
}

TEST_F(StateTextTest, ZoneText)
{
    TextNetwork one({"x"});
    TextNetwork two({"x", "y"});
    // Printed bounds come row by row, and bounds no tighter than x >= 0 are left out. In the last
    // case x - y < 3 with y <= 1 gives x < 4, and y <= 1 with x >= 0 gives y - x <= 1.
    const struct
    {
        TextNetwork* network;
        std::vector<constraint_t> constraints;
        const char* text;
    } cases[] = {
        {&one, {{1, 0, boundLE(5)}}, "x<=5"},
        {&one, {{0, 1, boundLT(0)}}, "x>0"},
        {&one, {{0, 1, boundLE(-2)}, {1, 0, boundLT(4)}}, "x>=2, x<4"},
        {&one, {}, ""},
        {&two, {{1, 2, boundLE(0)}, {2, 1, boundLE(0)}}, "x-y<=0, y-x<=0"},
        {&two, {{1, 2, boundLT(3)}, {2, 0, boundLE(1)}}, "x<4, x-y<3, y<=1, y-x<=1"},
    };
    for (const auto& test : cases) {
        SymbolicState* state = test.network->make(test.constraints);
        EXPECT_EQ(zoneText(state), test.text);
        state->recycle();
    }
}

TEST_F(StateTextTest, PrintedState)
{
    TextNetwork network({"x"});
    SymbolicState* state = network.make({{1, 0, boundLE(5)}});
    std::ostringstream out;
    state->print(out);
    // print writes a blank line, the location names in parentheses, then the zone text and each
    // variable as name=value.
    EXPECT_EQ(out.str(), "\n( P.A Q.D )\nx<=5 u=5 w=-1 \n");
    const uint8_t onlyQ[] = {0, 1};
    std::ostringstream masked;
    // The mask {0, 1} drops P from the location list but keeps the zone and every variable.
    state->print(masked, onlyQ);
    EXPECT_EQ(masked.str(), "\n( Q.D )\nx<=5 u=5 w=-1 \n");
    state->recycle();
}
