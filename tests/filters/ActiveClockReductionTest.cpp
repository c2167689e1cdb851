#include "ExtrapolationNetwork.h"

#include "filters/ActiveClockReductionFilter.h"

namespace
{
    class ActiveClockReductionTest : public ExtrapolationNetworkTest
    {
    protected:
        ActiveClockReductionFilter reduction;
    };

    TEST_F(ActiveClockReductionTest, AClockIsKeptWhereSomeCurrentLocationReadsIt)
    {
        finish();
        at(p, 0)->extrapolation.addUpperBound(1, 3);          // A reads x
        at(p, 1)->extrapolation.addConstraint({1, 2, lt(2)}); // B compares x - y
        at(q, 1)->extrapolation.addLowerBound(2, 4);          // D reads y
        setUp(reduction);

        // x in [1, 2], y in [3, 4] with every combination of locations.
        const std::initializer_list<constraint_t> box{{1, 0, le(2)}, {0, 1, le(-1)}, {2, 0, le(4)}, {0, 2, le(-3)}};
        const std::initializer_list<constraint_t> xOnly{{1, 0, le(2)}, {0, 1, le(-1)}};
        struct Case
        {
            int inP;
            int inQ;
            dbm::fed_t expected;
        };
        const Case cases[] = {
            {0, 0, zone(xOnly)}, // y is dead in A and C
            {1, 0, zone(box)},   // a difference names both clocks
            {0, 1, zone(box)},   // x from P, y from Q: the union over the processes
            {1, 1, zone(box)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.inP) + "," + std::to_string(c.inQ));
            SymbolicState* state = stateWith(c.inP, c.inQ, box);
            send(reduction, state);
            EXPECT_TRUE(sameZone(state, c.expected));
        }
    }

    // Nothing reads x or y here: both are freed, "#tau" never is (added as a
    // plain clock of that name here, as a model checker may add it).
    TEST_F(ActiveClockReductionTest, TauAndTheClocksOfThePropertyAreNeverFreed)
    {
        const uint32_t tau = static_cast<uint32_t>(system->addClock("#tau")->getClock());
        finish();
        const std::initializer_list<constraint_t> bounded{{1, 0, le(2)}, {2, 0, le(4)}, {tau, 0, le(6)}};

        setUp(reduction);
        SymbolicState* state = stateWith(0, 0, bounded);
        send(reduction, state);
        EXPECT_TRUE(sameZone(state, zone({{tau, 0, le(6)}})));

        ExtrapolationInfo property;
        property.addLowerBound(2, 1);
        setUp(reduction, property);
        state = stateWith(1, 1, bounded);
        send(reduction, state);
        EXPECT_TRUE(sameZone(state, zone({{2, 0, le(4)}, {tau, 0, le(6)}})));
    }

    TEST_F(ActiveClockReductionTest, ZonesPassUnchangedWhenEveryClockIsActive)
    {
        finish();
        ExtrapolationInfo property;
        property.addUpperBound(1, 1);
        property.addUpperBound(2, 1);
        setUp(reduction, property);

        // Two zones, one of them shared with a copy that must not change either.
        SymbolicState* state = stateWith(0, 0, {{1, 0, le(2)}, {1, 2, lt(0)}});
        const dbm::fed_t other = zone({{0, 2, le(-7)}});
        state->zone.unionWith(other);
        const dbm::fed_t before = state->zone;
        ASSERT_EQ(before.size(), 2u);
        send(reduction, state);
        EXPECT_EQ(state->zone.size(), 2u);
        EXPECT_TRUE(sameZone(state, before));
        EXPECT_TRUE(other.exactRelation(zone({{0, 2, le(-7)}})) == dbm::relcode_t(3));
    }

    TEST_F(ActiveClockReductionTest, PreparingAgainStartsFromEmptySets)
    {
        finish();
        at(p, 0)->extrapolation.addUpperBound(1, 3);
        at(q, 1)->extrapolation.addConstraint({2, 1, le(0)});
        setUp(reduction);
        std::vector<std::vector<uint32_t>> first;
        for (size_t id = 0; id < system->getNumberOfLocations(); ++id) {
            first.push_back(reduction.getActiveClocks(id));
        }
        // A, B, C, D in the location table's order.
        const std::vector<std::vector<uint32_t>> expected{{1}, {}, {}, {1, 2}};
        EXPECT_EQ(first, expected);
        reduction.prepare();
        for (size_t id = 0; id < system->getNumberOfLocations(); ++id) {
            EXPECT_EQ(reduction.getActiveClocks(id), first[id]);
        }
    }

    TEST_F(ActiveClockReductionTest, HandingBackItsOwnCopyOfThePropertyChangesNothing)
    {
        finish();
        ExtrapolationInfo property;
        property.addUpperBound(2, 5);
        setUp(reduction, property);
        reduction.setProperty(&base::keys::EXPRESSION_INFO, const_cast<ExtrapolationInfo*>(&reduction.getPropertyInfo()));
        EXPECT_EQ(reduction.getPropertyInfo(), property);
    }
}
