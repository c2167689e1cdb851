#ifndef KORVAL_TESTS_FILTERS_EXTRAPOLATIONNETWORK_H
#define KORVAL_TESTS_FILTERS_EXTRAPOLATIONNETWORK_H

#include "FilterNetwork.h"

#include "base/PropertyKeys.h"
#include "runtime/ExtrapolationInfo.h"

#include <initializer_list>
#include <vector>

/** x_i - x_j < c, encoded. */
inline int32_t lt(int32_t c)
{
    return c * 2;
}

/**
 * Clocks x (1) and y (2); processes P (A, B) and Q (C, D) without clock
 * guards, so every constant a test needs is given to a location's own
 * information by hand. Zones are built from constraints and sent through a
 * stage as one successor.
 */
class ExtrapolationNetworkTest : public FilterNetworkTest
{
protected:
    ExtrapolationNetworkTest()
    {
        y = system->addClock("y");
        p = addProcess("P", {"A", "B"}, {{0, 1}});
        q = addProcess("Q", {"C", "D"}, {{0, 1}});
    }

    Location* at(Process* process, size_t number) { return process->locations[number]; }

    /** A state at the given location numbers of P and Q whose zone is x, y >= 0 and the constraints. */
    SymbolicState* stateWith(int inP, int inQ, std::initializer_list<constraint_t> constraints)
    {
        SymbolicState* state = initial({inP, inQ});
        state->zone.setUnconstrained();
        for (const constraint_t& c : constraints) {
            EXPECT_TRUE(state->zone.constrain(c.i, c.j, c.bound));
        }
        return state;
    }

    /** The zone x, y (and any further clock) >= 0 and the constraints. */
    dbm::fed_t zone(std::initializer_list<constraint_t> constraints) const
    {
        dbm::fed_t result(static_cast<uint32_t>(system->clocks.size()));
        result.setUnconstrained();
        for (const constraint_t& c : constraints) {
            result.constrain(c.i, c.j, c.bound);
        }
        return result;
    }

    /** Sends the state through the stage (its sink the collector) as one successor. */
    void send(pipeline::Sink<Successor>& stage, SymbolicState* state)
    {
        Edge* const none[1] = {nullptr};
        Successor item(state, ConstEdgeArray(none));
        EXPECT_TRUE(stage.tryPut(&item));
        ASSERT_FALSE(out.items.empty());
        EXPECT_EQ(out.items.back().state, state);
    }

    /** The state's zone holds exactly the valuations of the expected one. */
    static ::testing::AssertionResult sameZone(SymbolicState* state, const dbm::fed_t& expected)
    {
        if (state->zone.exactRelation(expected) == dbm::relcode_t(3)) {
            return ::testing::AssertionSuccess();
        }
        SymbolicState* shown = state->cloneDiscrete();
        shown->zone = expected;
        ::testing::AssertionResult failure = ::testing::AssertionFailure()
                                             << "zone " << zoneOf(state) << ", expected " << zoneOf(shown);
        shown->recycle();
        return failure;
    }

    /** Hands the system and the property's constants to a stage, links it to the collector and prepares it. */
    template <class Stage>
    void setUp(Stage& stage, const ExtrapolationInfo& property = ExtrapolationInfo())
    {
        stage.setProperty(&base::keys::SYSTEM, system.get());
        stage.setProperty(&base::keys::EXPRESSION_INFO, const_cast<ExtrapolationInfo*>(&property));
        stage.setSink(&out);
        stage.prepare();
    }

    uint32_t clockX() const { return 1; }
    uint32_t clockY() const { return 2; }

    ClockVariable* y = nullptr;
    Process* p = nullptr;
    Process* q = nullptr;
};

#endif
