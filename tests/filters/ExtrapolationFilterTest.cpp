/*
 * Tests the three extrapolation stages. Each test hands a stage a system and an ExtrapolationInfo
 * and prepares it. It then either checks the constants the stage derived or pushes one state
 * through it as a single successor and checks the zone that reaches the collector. The first
 * fixture compiles XML models, so constants come from real guards; it recycles every state it
 * creates and calls clearChannels before and after each test. The local tests use the hand-built
 * network of ExtrapolationNetworkTest, whose setUp also prepares the stage, so each test adds
 * constants and flags before calling it.
 */
#include "ExtrapolationNetwork.h"

#include "../../bench/models/CompiledModel.h"
#include "../../bench/models/ModelGenerator.h"

#include "base/Exceptions.h"
#include "filters/ExtrapolationFilter.h"
#include "filters/LULocalExtrapolationFilter.h"
#include "filters/LocalExtrapolationFilter.h"

#include <functional>
#include <memory>

namespace
{
    using benchmodels::templateXml;

    // --- The global filter on compiled models -------------------------------

    /** One template T with clocks x and y, locations A and B, one edge A -> B with the guard. */
    std::string guardedModel(const std::string& guard)
    {
        return benchmodels::document("", templateXml("T", "", "clock x, y;", {{"A", "", false}, {"B", "", false}}, "A",
                                                     {{"A", "B", guard, "", ""}}),
                                     "", "T");
    }

    class CompiledExtrapolationTest : public ::testing::Test
    {
    protected:
        CompiledExtrapolationTest() { clearChannels(); }
        // States are recycled while the compiled model they came from still exists; only then is
        // the model dropped.
        ~CompiledExtrapolationTest() override
        {
            for (SymbolicState* state : states) {
                state->recycle();
            }
            compiled.reset();
            clearChannels();
        }

        System* compile(const std::string& xml)
        {
            compiled = std::make_unique<benchmodels::CompiledModel>(xml);
            return compiled->system.get();
        }

        // Looks the clock up by its process-qualified name. A missing or non-clock variable
        // records a failure and yields 0, the reference clock, so the test can go on.
        uint32_t clock(const std::string& name) const
        {
            auto* variable = dynamic_cast<ClockVariable*>(compiled->system->findVariable(name));
            EXPECT_NE(variable, nullptr) << name;
            return variable ? static_cast<uint32_t>(variable->getClock()) : 0;
        }

        // Unlike the network fixture's setUp, this does not call prepare; each test calls it
        // itself after setUp.
        template <class Stage>
        void setUp(Stage& stage)
        {
            ExtrapolationInfo property;
            stage.setProperty(&base::keys::SYSTEM, compiled->system.get());
            stage.setProperty(&base::keys::EXPRESSION_INFO, &property);
            stage.setSink(&out);
        }

        /** The initial state (every process in its initial location) with x, y >= 0 and the constraints. */
        SymbolicState* stateWith(std::initializer_list<constraint_t> constraints)
        {
            // Each state is kept in states so the destructor recycles it. setUnconstrained leaves
            // only every clock >= 0, and a failed constrain, reported as false, marks a constraint
            // set that empties the zone.
            SymbolicState* state = compiled->system->getInitialState(nullptr);
            states.push_back(state);
            state->zone.setUnconstrained();
            for (const constraint_t& c : constraints) {
                EXPECT_TRUE(state->zone.constrain(c.i, c.j, c.bound));
            }
            return state;
        }

        /** The state through the stage as one successor, which must pass. */
        static void send(pipeline::Sink<Successor>& stage, SymbolicState* state)
        {
            // The successor carries a one-entry edge array holding only a null; the stage must
            // accept it, since tryPut has to return true.
            Edge* const none[1] = {nullptr};
            Successor item(state, ConstEdgeArray(none));
            EXPECT_TRUE(stage.tryPut(&item));
        }

        // The point lists the reference clock first, then the clocks by index, so {0, 6, 0} is x =
        // 6, y = 0.
        bool contains(SymbolicState* state, std::initializer_list<int32_t> point) const
        {
            std::vector<int32_t> valuation(point);
            return state->zone.containsIntPoint(valuation.data(), static_cast<uint32_t>(valuation.size()));
        }

        std::unique_ptr<benchmodels::CompiledModel> compiled;
        std::vector<SymbolicState*> states;
        Collector out;
    };

    TEST_F(CompiledExtrapolationTest, AGuardGivesItsClockTheGlobalConstantAndAZoneAboveItIsWidened)
    {
        compile(guardedModel("x <= 5"));
        const uint32_t x = clock("T.x");
        const uint32_t y = clock("T.y");
        ExtrapolationFilter filter;
        setUp(filter);
        filter.prepare();
        // There is one constant per clock, reference clock included: index 0 holds 0, x gets 5
        // from its guard, and y, read nowhere, gets noBound.
        ASSERT_EQ(filter.getConstants().size(), 3u);
        EXPECT_EQ(filter.getConstants()[0], 0);
        EXPECT_EQ(filter.getConstants()[x], 5);
        EXPECT_EQ(filter.getConstants()[y], ExtrapolationInfo::noBound);
        EXPECT_TRUE(filter.getDiagonals().empty());

        // At A: x >= 7 becomes x > 5.
        SymbolicState* state = stateWith({{0, x, le(-7)}});
        send(filter, state);
        EXPECT_EQ(state->zone.size(), 1u);
        // The constraint 0 - x <= -7 is relaxed to 0 - x < -5, so every x above the constant 5 is
        // kept and x = 5 is not.
        EXPECT_EQ(state->zone.maxLowerBoundEntry(x), lt(-5));
        EXPECT_EQ(state->zone.maxUpperBoundEntry(x), dbm::infinity);
        EXPECT_TRUE(contains(state, {0, 6, 0}));
        EXPECT_FALSE(contains(state, {0, 5, 0}));
    }

    TEST_F(CompiledExtrapolationTest, TheGlobalFilterKeepsADifferenceConstraintExactOnBothSides)
    {
        compile(guardedModel("x - y < 2"));
        const uint32_t x = clock("T.x");
        const uint32_t y = clock("T.y");
        ExtrapolationFilter filter;
        setUp(filter);
        filter.prepare();
        const std::vector<constraint_t>& diagonals = filter.getDiagonals();
        // The guard's difference is kept as a diagonal constraint in exactly its encoded form, x -
        // y < 2.
        EXPECT_NE(std::find(diagonals.begin(), diagonals.end(), constraint_t{x, y, lt(2)}), diagonals.end());

        // Far above every constant, on either side of x - y < 2.
        struct Case
        {
            int32_t difference;
            std::vector<int32_t> inside;
            std::vector<int32_t> outside;
        };
        // With x, y >= 10 and x - y fixed to the difference, the zone may grow along its side of 2
        // but never cross it. Difference 1 must exclude x - y = 5, and difference 3 must exclude x
        // - y = 1.
        const Case cases[] = {
            {1, {0, 40, 39}, {0, 40, 35}},
            {3, {0, 40, 37}, {0, 40, 39}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.difference);
            SymbolicState* state = stateWith({{0, x, le(-10)}, {0, y, le(-10)}, {x, y, le(c.difference)},
                                              {y, x, le(-c.difference)}});
            send(filter, state);
            EXPECT_TRUE(state->zone.containsIntPoint(c.inside.data(), 3));
            EXPECT_FALSE(state->zone.containsIntPoint(c.outside.data(), 3));
        }
    }

    TEST_F(CompiledExtrapolationTest, LocalFiltersRefuseDifferenceConstraints)
    {
        // The check is done for a strict and a non-strict diagonal. Each iteration compiles the
        // model afresh and builds new filters, since each one is prepared only once.
        for (const char* guard : {"x - y < 2", "y - x >= 3"}) {
            SCOPED_TRACE(guard);
            compile(guardedModel(guard));
            LocalExtrapolationFilter local;
            LULocalExtrapolationFilter lowerUpper;
            setUp(local);
            setUp(lowerUpper);
            for (const std::function<void()>& prepare :
                 {std::function<void()>([&] { local.prepare(); }), std::function<void()>([&] { lowerUpper.prepare(); })}) {
                try {
                    prepare();
                    ADD_FAILURE() << "prepared";
                } catch (const RuntimeException& e) {
                    // Both local filters must throw at prepare with this exact message.
                    EXPECT_STREQ(e.what(), "$Local_extrapolation_is_used_with_diagonal_constraints");
                }
            }
        }
    }

    TEST_F(CompiledExtrapolationTest, InFischerAClockIsFreedWhereItsProcessIsIdle)
    {
        System* system = compile(benchmodels::fischer(2));
        const uint32_t x1 = clock("P1.x");
        const uint32_t x2 = clock("P2.x");
        ExtrapolationFilter filter;
        setUp(filter);
        filter.prepare();
        // Each process's clock has the constant 2 from Fischer's guards.
        EXPECT_EQ(filter.getConstants()[x1], 2);
        EXPECT_EQ(filter.getConstants()[x2], 2);

        // P1 idle, P2 in req: only x2 is still read (by the guard leaving req).
        SymbolicState* state = stateWith({{x1, 0, le(1)}, {x2, 0, le(1)}, {x1, x2, le(0)}, {x2, x1, le(0)}});
        // Process index 1 is moved to its location 1. The zone x1 = x2 <= 1 then loses x1's upper
        // bound, since nothing reads x1 where P1 is, while x2 keeps its bound, so x1 = 30, x2 = 1
        // lies inside.
        state->setLocation(1, system->processes[1]->locations[1]);
        send(filter, state);
        EXPECT_EQ(state->zone.maxUpperBoundEntry(x1), dbm::infinity);
        EXPECT_EQ(state->zone.maxUpperBoundEntry(x2), le(1));
        EXPECT_TRUE(contains(state, {0, 30, 1}));
    }

    // --- The local filters on hand-built networks ---------------------------

    class LocalExtrapolationTest : public ExtrapolationNetworkTest
    {
    };

    TEST_F(LocalExtrapolationTest, AStateUsesTheLargestConstantOfItsCurrentLocations)
    {
        finish();
        at(p, 0)->extrapolation.addUpperBound(1, 3);  // A: x 3
        at(q, 0)->extrapolation.addLowerBound(1, 10); // C: x 10
        at(q, 1)->extrapolation.addLowerBound(2, 1);  // D: y 1
        LocalExtrapolationFilter filter;
        setUp(filter);

        // x in [7, 8], y in [2, 4].
        const std::initializer_list<constraint_t> box{{1, 0, le(8)}, {0, 1, le(-7)}, {2, 0, le(4)}, {0, 2, le(-2)}};
        // inP and inQ are location numbers within P and Q. expected is built by zone(), which
        // starts from every clock >= 0.
        struct Case
        {
            int inP;
            int inQ;
            dbm::fed_t expected;
        };
        const Case cases[] = {
            {0, 0, zone({{1, 0, le(8)}, {0, 1, le(-7)}})}, // max(3, 10) keeps x; no location reads y
            {0, 1, zone({{0, 1, lt(-3)}, {0, 2, lt(-1)}})}, // A alone: x > 3; D: y > 1
            {1, 1, zone({{0, 2, lt(-1)}})},                 // B reads nothing: x is free
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.inP) + "," + std::to_string(c.inQ));
            // Only the current locations' constants apply. Case 0,1 traces A's x constant 3
            // against x in [7, 8]: both bounds lie above 3, so x becomes x > 3; D's y constant 1
            // turns y in [2, 4] into y > 1.
            SymbolicState* state = stateWith(c.inP, c.inQ, box);
            send(filter, state);
            EXPECT_TRUE(sameZone(state, c.expected));
        }
    }

    TEST_F(LocalExtrapolationTest, ListsHoldTheReferenceClockOnlyWithAPositiveConstant)
    {
        finish();
        at(p, 0)->extrapolation.addUpperBound(2, 6);
        at(p, 1)->extrapolation.addLowerBound(0, 4);
        at(p, 1)->extrapolation.addUpperBound(1, 2);
        LocalExtrapolationFilter local;
        setUp(local);
        using Entry = LocalExtrapolationFilter::Entry;
        // Entries are clock and constant per location id. Clock 0 with the positive constant 4
        // stays in B's list, and C and D, given nothing, have empty lists.
        const std::vector<std::vector<Entry>> expected{{{2, 6}}, {{0, 4}, {1, 2}}, {}, {}};
        std::vector<std::vector<Entry>> lists;
        for (size_t id = 0; id < system->getNumberOfLocations(); ++id) {
            lists.push_back(local.getConstants(id));
        }
        EXPECT_EQ(lists, expected);
        // setUp has already prepared the filter, so this second prepare must leave every list
        // unchanged.
        local.prepare();
        for (size_t id = 0; id < system->getNumberOfLocations(); ++id) {
            EXPECT_EQ(local.getConstants(id), expected[id]);
        }
    }

    TEST_F(LocalExtrapolationTest, APropertyDifferenceIsRefusedByBothLocalFilters)
    {
        finish();
        ExtrapolationInfo property;
        // The property constraint x - y <= 0 is a diagonal, so the prepare inside setUp throws for
        // both local filters.
        property.addConstraint({1, 2, le(0)});
        LocalExtrapolationFilter local;
        LULocalExtrapolationFilter lowerUpper;
        EXPECT_THROW(setUp(local, property), RuntimeException);
        EXPECT_THROW(setUp(lowerUpper, property), RuntimeException);
    }

    TEST_F(LocalExtrapolationTest, LowerAndUpperConstantsAreSeparateUnlessTheFlagIsOff)
    {
        // The tau clock is added before finish so that system->clocks, and with it the dimension
        // zone() builds, includes it.
        const uint32_t tau = static_cast<uint32_t>(system->addTauClock()->getClock());
        finish();
        at(p, 0)->extrapolation.addLowerBound(1, 4); // A: x lower 4, upper 9
        at(p, 0)->extrapolation.addUpperBound(1, 9);
        at(q, 0)->extrapolation.addLowerBound(1, 6); // C: x lower 6, upper 2
        at(q, 0)->extrapolation.addUpperBound(1, 2);
        at(q, 0)->extrapolation.addLowerBound(tau, 4); // C: #tau lower 4, upper 9
        at(q, 0)->extrapolation.addUpperBound(tau, 9);
        using Entry = LULocalExtrapolationFilter::Entry;

        struct Case
        {
            bool lowerUpper;
            std::vector<Entry> inA;
            std::vector<Entry> inC;
            dbm::fed_t expected;
        };
        // x in [7, 8] with A and C current: L = 6 < 8 drops the upper bound (U = 9
        // keeps the lower one); with one constant per location both are 9 and
        // nothing changes.
        const Case cases[] = {
            {true, {{1, 4, 9}}, {{1, 6, 2}, {tau, 4, 9}}, zone({{0, 1, le(-7)}})},
            {false, {{1, 9, 9}}, {{1, 6, 6}, {tau, 4, 9}}, zone({{1, 0, le(8)}, {0, 1, le(-7)}})},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.lowerUpper);
            LULocalExtrapolationFilter filter;
            bool flag = c.lowerUpper;
            // The flag must be set before setUp, because setUp prepares the filter and the lists
            // are built there.
            filter.setProperty(&base::keys::EXTRAPOLATE_LU, &flag);
            setUp(filter);
            EXPECT_EQ(filter.getConstants(static_cast<size_t>(at(p, 0)->id)), c.inA);
            EXPECT_EQ(filter.getConstants(static_cast<size_t>(at(q, 0)->id)), c.inC);
            SymbolicState* state = stateWith(0, 0, {{1, 0, le(8)}, {0, 1, le(-7)}});
            send(filter, state);
            EXPECT_TRUE(sameZone(state, c.expected));
        }
    }

    // --- The drift step, the same in all three filters ----------------------

    TEST_F(LocalExtrapolationTest, DriftAddsTheZoneBeyondAllConstantsToAZoneUnboundedInEveryClock)
    {
        // The network has no constants of its own, so the property's constant 5 for x and y is the
        // only one every filter sees.
        finish();
        // x and y have the constant 5 everywhere.
        ExtrapolationInfo property;
        for (uint32_t c : {1u, 2u}) {
            property.addLowerBound(c, 5);
            property.addUpperBound(c, 5);
        }
        // A fresh filter is made for every case, since the drift flag is read when setUp prepares
        // it.
        const std::vector<std::pair<const char*, std::function<pipeline::AbstractFilter<Successor, Successor>*()>>>
            filters{{"global", [] { return new ExtrapolationFilter(); }},
                    {"local", [] { return new LocalExtrapolationFilter(); }},
                    {"lower/upper", [] { return new LULocalExtrapolationFilter(); }}};
        struct Case
        {
            const char* zone;
            bool drift;
            std::initializer_list<constraint_t> constraints;
            bool grows;
        };
        const Case cases[] = {
            {"x = y >= 1", true, {{1, 2, le(0)}, {2, 1, le(0)}, {0, 1, le(-1)}}, true},
            {"x = y >= 1", false, {{1, 2, le(0)}, {2, 1, le(0)}, {0, 1, le(-1)}}, false},
            {"x = y in [1, 3]", true, {{1, 2, le(0)}, {2, 1, le(0)}, {0, 1, le(-1)}, {1, 0, le(3)}}, false},
            {"x >= 1 holds it already", true, {{0, 1, le(-1)}}, false},
        };
        // The point x = 6, y = 20 lies above both constants and off the line x = y, so no zone
        // with x = y holds it unless drift adds it.
        const int32_t beyond[] = {0, 6, 20}; // above both constants, x != y
        for (const auto& [name, make] : filters) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(name) + ": " + c.zone + (c.drift ? " with drift" : ""));
                std::unique_ptr<pipeline::AbstractFilter<Successor, Successor>> filter(make());
                bool drift = c.drift;
                filter->setProperty(&base::keys::FENWA_DRIFT, &drift);
                setUp(*filter, property);
                // The zone x = y >= 1 is unbounded in every clock. Bounding x to [1, 3] stops it
                // from growing, and x >= 1 alone already holds the point without drift adding a
                // second zone.
                SymbolicState* state = stateWith(0, 0, c.constraints);
                const dbm::fed_t before = state->zone;
                send(*filter, state);
                EXPECT_EQ(state->zone.size(), c.grows ? 2u : 1u);
                // The point is inside afterwards exactly when drift added it or the zone already
                // held it.
                EXPECT_EQ(state->zone.containsIntPoint(beyond, 3), c.grows || before.containsIntPoint(beyond, 3));
                // Extrapolation, with or without drift, never removes a valuation the zone had.
                EXPECT_TRUE(before.isSubsetOf(state->zone));
                out.release();
            }
        }
    }
}
