/*
 * Tests CSDecorator, which wraps a concrete state together with clock rates. tighten tells whether
 * constraints hold now and records when they next start holding (lower) or stop holding (upper),
 * with a DELTA shift for strict bounds and a boundary flag at a limit; the wrapped state is never
 * changed. The fixture adds clocks x and y to the StateNetworkTest system.
 */
#include "simulation/CSDecorator.h"

#include "../runtime/StateNetwork.h"

#include "dbm/Bound.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Clock 0 is the reference clock; every rates array below gives it 1.
    constexpr uint32_t X = 1;
    constexpr uint32_t Y = 2;

    /** x_i - x_j bounded: the constraint a compiled guard hands to tighten. */
    constraint_t le(uint32_t i, uint32_t j, int32_t c) { return {i, j, dbm::boundLE(c)}; }
    constraint_t lt(uint32_t i, uint32_t j, int32_t c) { return {i, j, dbm::boundLT(c)}; }

    // lower is -1.0 when no start time is learnt (holding now, or never reached), and upper is inf
    // when holding never ends.
    struct TimingCase
    {
        const char* what;
        std::vector<constraint_t> constraints;
        double x;
        double y;
        double rateX;
        double rateY;
        bool holds;
        double lower;
        double upper;
        bool boundary;
    };

    class CSDecoratorTest : public StateNetworkTest
    {
    protected:
        CSDecoratorTest()
        {
            system->addClock("x");
            system->addClock("y");
        }
    };

    TEST_F(CSDecoratorTest, TimesAtWhichConstraintsHoldAndStopHolding)
    {
        const double shift = CSDecorator::DELTA;
        // Worked: x <= 5 from 1 at rate 1 stops after 4; x <= 5 from 6 at rate -1 starts after 1;
        // with x at rate 1 and y at rate 2, x <= 5 from 1 ends at 4 and y <= 3 from 0 ends at 1.5,
        // and the earlier end wins; y >= 2 starts after 2 while x >= 5 already holds, so the later
        // start, 2, is kept.
        const std::vector<TimingCase> cases = {
            {"x <= 5 at 1", {le(X, 0, 5)}, 1, 0, 1, 1, true, -1.0, 4, false},
            {"x < 5 at 1", {lt(X, 0, 5)}, 1, 0, 1, 1, true, -1.0, 4 - shift, false},
            {"x >= 4 at 1", {le(0, X, -4)}, 1, 0, 1, 1, false, 3, inf, false},
            {"x > 4 at 1", {lt(0, X, -4)}, 1, 0, 1, 1, false, 3 + shift, inf, false},
            {"x <= 5 at its limit", {le(X, 0, 5)}, 5, 0, 1, 1, true, -1.0, inf, true},
            {"x <= 5 at 6, falling", {le(X, 0, 5)}, 6, 0, -1, 1, false, 1, inf, false},
            {"x <= 5 at 3, stopped", {le(X, 0, 5)}, 3, 0, 0, 1, true, -1.0, inf, false},
            {"y >= 2 at 0, then x >= 5 at 5", {le(0, Y, -2), le(0, X, -5)}, 5, 0, 1, 1, false, 2, inf, false},
            {"x - y <= 2 moving away", {le(X, Y, 2)}, 3, 0, 1, 0, false, -1.0, inf, false},
            {"x - y <= 2 closing in", {le(X, Y, 2)}, 3, 0, 0, 1, false, 1, inf, false},
            {"x - y <= 2 until it is left", {le(X, Y, 2)}, 1, 0, 1, 0, true, -1.0, 1, false},
            {"x >= 4 at 6, falling", {le(0, X, -4)}, 6, 0, -1, 1, true, -1.0, 2, false},
            {"x >= 4 at its limit, falling", {le(0, X, -4)}, 4, 0, -1, 1, true, -1.0, inf, true},
            {"x >= 4 at 3, falling", {le(0, X, -4)}, 3, 0, -1, 1, false, -1.0, inf, false},
            {"x > 4 at 6, falling", {lt(0, X, -4)}, 6, 0, -1, 1, true, -1.0, 2 - shift, false},
            {"x < 5 at 5", {lt(X, 0, 5)}, 5, 0, 1, 1, false, -1.0, inf, false},
            {"x <= 5 at 3, falling", {le(X, 0, 5)}, 3, 0, -1, 1, true, -1.0, inf, false},
            {"x <= 5 at its limit, falling", {le(X, 0, 5)}, 5, 0, -1, 1, true, -1.0, inf, false},
            {"x > 4 met exactly, rising", {lt(0, X, -4)}, 4, 0, 1, 1, false, shift, inf, false},
            {"x >= 4 met exactly, rising", {le(0, X, -4)}, 4, 0, 1, 1, true, 0, inf, false},
            {"no constraint", {}, 1, 0, 1, 1, true, -1.0, inf, false},
            {"upper bounds of two clocks", {le(X, 0, 5), le(Y, 0, 3)}, 1, 0, 1, 2, true, -1.0, 1.5, false},
        };
        for (const TimingCase& c : cases) {
            SCOPED_TRACE(c.what);
            ConcreteState state(system.get());
            state.setClockValue(X, c.x);
            state.setClockValue(Y, c.y);
            const double rates[] = {1.0, c.rateX, c.rateY};
            CSDecorator timing(state, rates);
            EXPECT_EQ(timing.tighten(c.constraints.data(), c.constraints.size()), c.holds);
            EXPECT_DOUBLE_EQ(timing.getLower(), c.lower);
            EXPECT_DOUBLE_EQ(timing.getUpper(), c.upper);
            EXPECT_EQ(timing.isBoundary(), c.boundary);
            // A test, never a change.
            EXPECT_EQ(state.readValuation()[X], c.x);
            EXPECT_EQ(state.readValuation()[Y], c.y);
        }
    }

    TEST_F(CSDecoratorTest, NeverPrunesAndForwardsTheData)
    {
        StateVariable* v = system->addStateVariable("v", 0, 10, 7);
        ConcreteState state(system.get());
        state.getVariables()[0] = 7;
        state.setClockValue(X, 9);
        const double rates[] = {1.0, 1.0, 1.0};
        CSDecorator timing(state, rates);
        // satisfies answers true even with x at 9, so no constraint prunes the state here.
        EXPECT_TRUE(timing.satisfies(X, 0, dbm::boundLE(5)));
        EXPECT_EQ(v->getValue(&timing), 7);
        EXPECT_EQ(timing.getConcreteState(), &state);
        // Bounds learnt from one evaluation are forgotten on reset.
        const constraint_t late = le(0, X, -12);
        // x >= 12 from 9 at rate 1 starts holding after 3.
        EXPECT_FALSE(timing.tighten(&late, 1));
        EXPECT_DOUBLE_EQ(timing.getLower(), 3);
        timing.resetBounds();
        EXPECT_DOUBLE_EQ(timing.getLower(), -1.0);
        EXPECT_DOUBLE_EQ(timing.getUpper(), inf);
        EXPECT_FALSE(timing.isBoundary());
    }
}
