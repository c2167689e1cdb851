/*
 * Tests the deadlock predicate DeadlockExpr and its negation NotDeadlockExpr. Each one evaluates
 * on a symbolic state, narrows the state's zone to the part where no transition can fire or where
 * one can, and returns 1 exactly when that part is non-empty. Parameterised cases compile small
 * models, delay the initial zone and compare both results and zone texts with expected
 * constraints. A randomised test checks on random locations and federations that the two parts are
 * disjoint, lie inside the zone and together cover it. Fixture tests built on FilterNetworkTest
 * log each edge's update through Note to pin down the order of examination and to check that
 * failures leave the caller's state and the state pool as they were.
 */
#include "CompiledModel.h"
#include "FilterNetwork.h"

#include "../../bench/models/ModelGenerator.h"
#include "../dbm/RandomFederations.h"

#include "base/Exceptions.h"
#include "filters/DeadlockExpr.h"
#include "filters/FilterConfiguration.h"
#include "runtime/ConcreteState.h"

#include <memory>

namespace
{
    using benchmodels::EdgeText;
    using benchmodels::LocationText;
    using benchmodels::templateXml;

    // By default a location has no invariant and is not committed, so at("B") is a plain location.
    LocationText at(const char* name, const char* invariant = "", bool committed = false)
    {
        return {name, invariant, committed};
    }

    // Empty strings mean no guard, no synchronisation and no update, so step("A", "B") is an
    // unconditional edge.
    EdgeText step(const char* from, const char* to, const char* guard = "", const char* sync = "",
                  const char* update = "")
    {
        return {from, to, guard, sync, update};
    }

    /** A template named S (and R when given), instantiated once each. */
    struct ModelText
    {
        std::string declaration;
        std::vector<LocationText> locations;
        std::vector<EdgeText> edges;
        std::vector<LocationText> otherLocations = {};
        std::vector<EdgeText> otherEdges = {};

        // The first location of each list is passed as the initial one, so neither list may be
        // empty when used. R is added only when otherLocations is non-empty, giving the system
        // line "S" or "S, R".
        std::string xml() const
        {
            std::string templates = templateXml("S", "", "", locations, locations.front().name, edges);
            std::string system = "S";
            if (!otherLocations.empty()) {
                templates += templateXml("R", "", "", otherLocations, otherLocations.front().name, otherEdges);
                system += ", R";
            }
            return benchmodels::document(declaration, templates, "", system);
        }
    };

    /** Lets time pass in the zone, committed locations or not, then applies the invariants. */
    void delayed(SymbolicState* state)
    {
        state->zone.up();
        state->getSystem()->checkInvariants(*state, nullptr);
    }

    // The deadlocked and enabled fields hold the zone text each predicate must leave behind. The
    // text "false" stands for an empty part and also selects the expected result 0.
    struct PartCase
    {
        const char* name;
        ModelText model;
        const char* deadlocked;
        const char* enabled;
    };

    /**
     * The deadlocked and the not-deadlocked part of the delayed initial
     * state ("false" for nothing).
     */
    const PartCase partCases[] = {
        {"guard beyond the invariant",
         {"clock x;", {at("A", "x <= 5"), at("B")}, {step("A", "B", "x >= 7")}},
         "x<=5",
         "false"},
        {"guard bounded above",
         {"clock x;", {at("A"), at("B")}, {step("A", "B", "x <= 3")}},
         "x>3",
         "x<=3"},
        {"committed location: no past",
         {"clock x;", {at("A", "", true), at("B")}, {step("A", "B", "x >= 2")}},
         "x<2",
         "x>=2"},
        {"taken after waiting",
         {"clock x;", {at("A"), at("B")}, {step("A", "B", "x >= 3")}},
         "false",
         "true"},
        {"no transition at all",
         {"clock x;", {at("A", "x <= 4")}, {}},
         "x<=4",
         "false"},
        {"target invariant",
         {"clock x;", {at("A"), at("B", "x <= 1")}, {step("A", "B")}},
         "x>1",
         "x<=1"},
        {"two edges, the later one reached by waiting",
         {"clock x;", {at("A", "x <= 8"), at("B"), at("C")}, {step("A", "B", "x >= 2 && x <= 3"), step("A", "C", "x == 7")}},
         "x>7, x<=8",
         "x<=7"},
        {"handshake: both guards count",
         {"clock x; chan c;", {at("A"), at("B")}, {step("A", "B", "x >= 1", "c!")},
          {at("A"), at("B")}, {step("A", "B", "x <= 4", "c?")}},
         "x>4",
         "x<=4"},
        // With priorities a transition counts only where no higher one is
        // enabled: a two-sided guard fails on either side of its window.
        {"priorities: the lower transition outside the higher one's window",
         {"clock x; chan a, b; chan priority a < b;", {at("A"), at("B"), at("C")},
          {step("A", "B", "x <= 5", "a!"), step("A", "C", "x >= 1 && x <= 3", "b!")},
          {at("A")}, {step("A", "A", "", "a?"), step("A", "A", "", "b?")}},
         "x>5",
         "x<=5"},
        {"priorities: the higher handshake's guards on both sides",
         {"clock x; chan a, b; chan priority a < b;", {at("A", "x <= 6"), at("B"), at("C")},
          {step("A", "B", "", "a!"), step("A", "C", "x >= 1", "b!")},
          {at("A")}, {step("A", "A", "", "a?"), step("A", "A", "x <= 3", "b?")}},
         "false",
         "x<=6"},
    };

    // Found by gtest through argument-dependent lookup, so failure messages show the case's name
    // instead of a byte dump of the struct.
    void PrintTo(const PartCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class DeadlockPartTest : public ::testing::TestWithParam<PartCase>
    {};

    TEST_P(DeadlockPartTest, DeadlockedAndEnabledParts)
    {
        const PartCase& c = GetParam();
        // An empty faults list means the model text compiled; any fault message shows up in the
        // assertion output.
        CompiledModel compiled(c.model.xml());
        ASSERT_EQ(compiled.faults, std::vector<std::string>{});
        System* system = compiled.system.get();
        FilterConfiguration registry;
        // With the alias, the predicate's copy stage is the priority filter. A lower-priority
        // transition then counts only where no higher one is enabled, which the two priority cases
        // depend on.
        if (system->hasPriorities) {
            registry.alias("copy-filter", "priority-filter"); // as the model checker configures it
        }
        base::Pointer<Expression> deadlock(new DeadlockExpr(&registry, system));
        base::Pointer<Expression> notDeadlock(new NotDeadlockExpr(&registry, system));

        // The delayed initial zone is what gets split. For "guard bounded above" it is x >= 0; the
        // edge fires for x <= 3, so the deadlocked part is x > 3 and the enabled part x <= 3.
        SymbolicState* state = system->getInitialState(nullptr);
        delayed(state);
        const std::string before = zoneText(state);
        // The returned pool size is the baseline. After both clones are recycled the pool must be
        // back at it, so evaluation neither leaks pooled states nor keeps any.
        const size_t pooled = fillStatePool(system, 8);

        // Each predicate gets its own clone because evaluation replaces the clone's zone with its
        // part; sharing one state would make the second result depend on the first.
        SymbolicState* d = state->clone();
        EXPECT_EQ(deadlock->evaluate(d), std::string(c.deadlocked) != "false" ? 1 : 0);
        EXPECT_EQ(zoneText(d), c.deadlocked);
        SymbolicState* n = state->clone();
        EXPECT_EQ(notDeadlock->evaluate(n), std::string(c.enabled) != "false" ? 1 : 0);
        EXPECT_EQ(zoneText(n), c.enabled);

        // Evaluating the clones must not touch the original, whose zone text was recorded before
        // any evaluation.
        EXPECT_EQ(zoneText(state), before);
        d->recycle();
        n->recycle();
        EXPECT_EQ(system->statePool.size(), pooled);
        state->recycle();
    }

    // gtest test names may contain only letters, digits and underscores, so every other character
    // becomes '_'. For example "handshake: both guards count" becomes
    // "handshake__both_guards_count". The cast to unsigned char keeps isalnum defined for bytes
    // above 127.
    INSTANTIATE_TEST_SUITE_P(Cases, DeadlockPartTest, ::testing::ValuesIn(partCases),
                             [](const ::testing::TestParamInfo<PartCase>& info) {
                                 std::string name;
                                 for (const char* p = info.param.name; *p != '\0'; ++p) {
                                     name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                                 }
                                 return name;
                             });

    /** Models over two clocks with several locations each, for the partition property. */
    std::vector<ModelText> partitionModels()
    {
        // The first model mixes invariants, clock resets and a difference guard in one process.
        // The second adds a second process, a binary and an urgent channel, a committed location
        // and an integer guard, so the partition is checked under synchronisation and urgency too.
        return {
            {"clock x, y;",
             {at("A", "x <= 6"), at("B", "y <= 3"), at("C")},
             {step("A", "B", "x >= 2 && y <= 4", "", "y = 0"),
              step("A", "C", "x - y >= 1 && y < 2"),
              step("B", "A", "x >= 4", "", "x = 0"),
              step("B", "C", "y > 2")}},
            {"clock x, y; chan c; urgent chan u; int v;",
             {at("A"), at("B", "", true), at("C", "x <= 5")},
             {step("A", "B", "y >= 3", "c!", "x = 0"),
              step("B", "C", "v == 0", "u!", "v = 1"),
              step("C", "A", "x >= 1 && y <= 7")},
             {at("A", "y <= 9"), at("B")},
             {step("A", "B", "x <= 4", "c?"), step("B", "A", "", "u?", "y = 0"), step("B", "B", "y >= 2 && x <= 1")}},
        };
    }

    TEST(DeadlockPartitionTest, PartsOfRandomZonesAreDisjointAndMakeUpTheZone)
    {
        // A fixed seed makes every run draw the same locations and federations, so a failure can
        // be reproduced.
        testfed::RandomFederations random(20261214);
        for (const ModelText& text : partitionModels()) {
            CompiledModel compiled(text.xml());
            ASSERT_EQ(compiled.faults, std::vector<std::string>{});
            System* system = compiled.system.get();
            const uint32_t dim = static_cast<uint32_t>(system->clocks.size());
            FilterConfiguration registry;
            base::Pointer<Expression> deadlock(new DeadlockExpr(&registry, system));
            // Going through negate() checks that the negation of DeadlockExpr is a NotDeadlockExpr
            // and not some generic negation wrapper.
            base::Pointer<Expression> notDeadlock = deadlock->negate();
            ASSERT_NE(dynamic_cast<NotDeadlockExpr*>(notDeadlock.get()), nullptr);

            SymbolicState* state = system->getInitialState(nullptr);
            const size_t pooled = fillStatePool(system, 8);
            for (int round = 0; round < 150; ++round) {
                // Every combination of locations, then a random zone.
                for (size_t p = 0; p < system->processes.size(); ++p) {
                    const Process& process = *system->processes[p];
                    state->setLocation(static_cast<int32_t>(p),
                                       process.locations[random.below(static_cast<uint32_t>(process.locations.size()))]);
                }
                // The boolean argument alternates between rounds so both kinds of federation are
                // drawn. The zone is copied first to check afterwards that the original state was
                // not changed.
                state->zone = random.federation(dim, 3, round % 2 == 0);
                const dbm::fed_t zone = state->zone;

                SymbolicState* d = state->clone();
                const int32_t isDeadlocked = deadlock->evaluate(d);
                SymbolicState* n = state->clone();
                const int32_t isEnabled = notDeadlock->evaluate(n);

                SCOPED_TRACE(zoneText(state));
                // A predicate reports true exactly when the part it leaves behind is non-empty.
                EXPECT_EQ(isDeadlocked, d->zone.isEmpty() ? 0 : 1);
                EXPECT_EQ(isEnabled, n->zone.isEmpty() ? 0 : 1);
                EXPECT_FALSE(d->zone.intersects(n->zone));
                EXPECT_TRUE(n->zone.isSubsetOf(zone));
                EXPECT_TRUE(d->zone.isSubsetOf(zone));
                dbm::fed_t both = d->zone;
                both.unionWith(n->zone);
                // Disjointness, containment in the zone and covering it together make the two
                // parts a partition of the original federation.
                EXPECT_TRUE(zone.isSubsetOf(both));
                // Compared with exactRelation rather than as text, so an equal federation written
                // with different DBMs still passes.
                EXPECT_EQ(state->zone.exactRelation(zone), dbm::Equal);
                d->recycle();
                n->recycle();
                // ASSERT rather than EXPECT stops the loop at the first round that leaks or
                // over-fills the pool, instead of repeating the failure up to 150 times.
                ASSERT_EQ(system->statePool.size(), pooled);
            }
            state->recycle();
        }
    }

    /** Clocks; an expression that notes its edge's number in a log when the edge's update runs. */
    class DeadlockOrderTest : public FilterNetworkTest
    {
    protected:
        // Used as an edge update. On a symbolic state it appends its edge number to the shared log
        // and then throws if that number equals failing, so the log also records the edge that
        // failed.
        class Note : public TrivialExpression
        {
        public:
            Note(std::vector<int>& log, int number) : log(log), number(number) {}
            void accept(ExpressionVisitor&) override {}
            int32_t evaluate(PublicState* state) override
            {
                // Only the update of the successor itself, not its replay in the step back.
                if (dynamic_cast<SymbolicState*>(state) == nullptr) {
                    return 1;
                }
                log.push_back(number);
                if (number == failing) {
                    throw CannotEvaluateExpression("Division by zero", 1, 2);
                }
                return 1;
            }
            // Shared by every Note. A test sets it to make one edge's update throw; -1 matches no
            // edge.
            static int failing;

        private:
            std::vector<int>& log;
            int number;
        };

        // Every edge built here differs from the others only in its guard and its number. The log
        // therefore shows in which order the transitions were examined.
        EdgeSpec noted(int number, base::Pointer<Expression> guard = nullptr)
        {
            EdgeSpec edge{0, 1};
            edge.guard = guard;
            edge.update = new Note(log, number);
            return edge;
        }

        // failing is reset before the base teardown so a test that makes an edge fail cannot
        // affect the tests that run after it.
        void TearDown() override
        {
            Note::failing = -1;
            FilterNetworkTest::TearDown();
        }

        std::vector<int> log;
        FilterConfiguration registry;
    };

    int DeadlockOrderTest::Note::failing = -1;

    /** The sink of a helper under test: counts the enabling zones, answers as told. */
    struct ZoneCounter : pipeline::Sink<dbm::fed_t>
    {
        // Called once for each enabling zone the helper passes on. Returning false tells the
        // helper to stop.
        bool tryPut(dbm::fed_t*) override
        {
            ++count;
            return answer;
        }
        int count = 0;
        bool answer = true;
    };

    TEST_F(DeadlockOrderTest, ClockFreeTransitionsAreExaminedFirstLatestFirst)
    {
        // Edges 0 and 2 carry clock guards and edges 1 and 3 are clock-free. The expected log 3,
        // 1, 0, 2 takes the clock-free ones from the latest back, then the clock-guarded ones in
        // order.
        addProcess("P", {"A", "B"},
                   {noted(0, new ClockGuard(1, 0, le(3))), noted(1), noted(2, new ClockGuard(0, 1, le(-1))), noted(3)});
        finish();
        DeadlockHelper helper(&registry);
        ZoneCounter zones;
        helper.setSink(&zones);
        // The helper needs the system set before prepare(), which builds what tryPut uses.
        helper.setProperty(&base::keys::SYSTEM, system.get());
        helper.prepare();

        SymbolicState* state = initial();
        state->zone.up();
        const std::string zone = zoneOf(state);
        // All four transitions produce an enabling zone, hence four calls to the sink.
        EXPECT_TRUE(helper.tryPut(state));
        EXPECT_EQ(log, (std::vector<int>{3, 1, 0, 2}));
        EXPECT_EQ(zones.count, 4);

        // A refused zone stops the examination; the copy stage still
        // finishes the transition it holds back.
        log.clear();
        zones.answer = false;
        EXPECT_FALSE(helper.tryPut(state));
        EXPECT_EQ(log, (std::vector<int>{3, 1}));
        // Even a refused examination leaves the state's zone as it was given.
        EXPECT_EQ(zoneOf(state), zone);
        state->recycle();
    }

    TEST_F(DeadlockOrderTest, DeadlockStopsOnceNothingIsLeftNotDeadlockExaminesAll)
    {
        addProcess("P", {"A", "B"}, {noted(0, new ClockGuard(1, 0, le(3))), noted(1), noted(2), noted(3)});
        finish();
        DeadlockExpr deadlock(&registry, system.get());
        NotDeadlockExpr notDeadlock(&registry, system.get());

        SymbolicState* state = initial();
        state->zone.up();
        SymbolicState* copy = state->clone();
        // Edge 3 has no guard and so enables the whole zone. The deadlocked part is already empty,
        // and the examination ends after edge 2, which the copy stage still finishes.
        EXPECT_EQ(deadlock.evaluate(copy), 0);
        EXPECT_EQ(log, (std::vector<int>{3, 2}));
        EXPECT_TRUE(copy->zone.isEmpty());

        log.clear();
        copy->zone = state->zone;
        // The negation stops at no enabled transition and examines all four: clock-free 3, 2, 1,
        // then the clock-guarded 0. Its zone ends up equal to the whole zone.
        EXPECT_EQ(notDeadlock.evaluate(copy), 1);
        EXPECT_EQ(log, (std::vector<int>{3, 2, 1, 0}));
        EXPECT_EQ(copy->zone.exactRelation(state->zone), dbm::Equal);
        copy->recycle();
        state->recycle();
    }

    TEST_F(DeadlockOrderTest, AFailingUpdatePropagatesAndLeavesNothingBehind)
    {
        addProcess("P", {"A", "B"}, {noted(0, new ClockGuard(1, 0, le(3))), noted(1), noted(2)});
        finish();
        DeadlockExpr deadlock(&registry, system.get());
        NotDeadlockExpr notDeadlock(&registry, system.get());

        SymbolicState* state = initial();
        state->zone.up();
        const std::string zone = zoneOf(state);
        // Edge 1 is clock-free, so it is examined after 2 and before the clock-guarded 0.
        Note::failing = 1;
        // Fails on the transition that the copy stage releases at the end...
        EXPECT_THROW(deadlock.evaluate(state), CannotEvaluateExpression);
        EXPECT_EQ(zoneOf(state), zone);
        // ...and here while the copy stage still holds the next one.
        EXPECT_THROW(notDeadlock.evaluate(state), CannotEvaluateExpression);
        EXPECT_EQ(zoneOf(state), zone);

        // Nothing held back from the failed evaluation is taken from the next state.
        Note::failing = -1;
        log.clear();
        SymbolicState* other = initial();
        other->zone.up();
        EXPECT_EQ(notDeadlock.evaluate(other), 1);
        // Only this evaluation's transitions appear, in the usual order: clock-free 2 then 1, then
        // the clock-guarded 0.
        EXPECT_EQ(log, (std::vector<int>{2, 1, 0}));
        other->recycle();
        state->recycle();
    }

    TEST_F(DeadlockOrderTest, AFailingDataGuardLeavesTheCallersStateAlone)
    {
        addProcess("P", {"A", "B"}, {noted(0)});
        struct Failing : TrivialExpression
        {
            void accept(ExpressionVisitor&) override {}
            int32_t evaluate(PublicState*) override { throw CannotEvaluateExpression("Index out of range", 4, 7); }
        };
        // The data guard of edge 0 throws when evaluated. The test then checks that both the zone
        // and the location are back as before the call, even though evaluation had started to
        // explore the edge.
        edgeOf(system->processes[0].get(), 0)->dataGuard = new Failing;
        finish();
        DeadlockExpr deadlock(&registry, system.get());

        SymbolicState* state = initial();
        state->zone.up();
        const std::string zone = zoneOf(state);
        EXPECT_THROW(deadlock.evaluate(state), CannotEvaluateExpression);
        EXPECT_EQ(zoneOf(state), zone);
        EXPECT_EQ(state->getLocationOf(0)->name, "A");
        state->recycle();
    }

    TEST_F(DeadlockOrderTest, AStateWithoutTransitionsIsWhollyDeadlocked)
    {
        addProcess("P", {"A", "B"}, {});
        finish();
        DeadlockExpr deadlock(&registry, system.get());
        base::Pointer<Expression> notDeadlock = deadlock.negate();

        SymbolicState* state = initial();
        state->zone.up();
        // Bounding the zone gives a finite zone whose text can be compared exactly after
        // evaluation.
        state->zone.constrain(1, 0, le(9));
        const std::string zone = zoneOf(state);
        SymbolicState* copy = state->clone();
        // With no transitions the whole zone is deadlocked: the result is 1 and the zone is
        // unchanged. The same copy can then be fed to the negation, which empties it and returns
        // 0.
        EXPECT_EQ(deadlock.evaluate(copy), 1);
        EXPECT_EQ(zoneOf(copy), zone);
        EXPECT_EQ(notDeadlock->evaluate(copy), 0);
        EXPECT_TRUE(copy->zone.isEmpty());
        copy->recycle();
        state->recycle();
    }

    TEST_F(DeadlockOrderTest, NormaliseAndMisuseAreRefused)
    {
        addProcess("P", {"A", "B"}, {noted(0)});
        finish();
        DeadlockExpr deadlock(&registry, system.get());
        NotDeadlockExpr notDeadlock(&registry, system.get());
        // Neither flag is set, so callers cannot treat the predicate as a plain per-state test or
        // as a single convex constraint.
        EXPECT_FALSE(deadlock.isTrivial);
        EXPECT_FALSE(deadlock.isConvex);
        try {
            deadlock.normalise();
            ADD_FAILURE() << "no exception";
        } catch (const Bug& e) {
            EXPECT_STREQ(e.what(), "DeadlockExpr::normalise() is not implemented");
        }
        try {
            notDeadlock.normalise();
            ADD_FAILURE() << "no exception";
        } catch (const Bug& e) {
            EXPECT_STREQ(e.what(), "NotDeadlockExpr::normalise() is not implemented");
        }

        // A concrete state is answered as an error, not a failure of the server.
        ConcreteState concrete(system.get());
        // Only symbolic states have a zone to split, so a concrete state is rejected with a
        // runtime error.
        EXPECT_THROW(deadlock.evaluate(&concrete), RuntimeError);

        // Without a copy stage the predicate cannot work.
        registry.remove("copy-filter");
        // Construction succeeds without a copy-filter entry; the Bug is raised only on evaluation.
        // A null system, by contrast, is refused already in the constructor.
        DeadlockExpr incomplete(&registry, system.get());
        SymbolicState* state = initial();
        EXPECT_THROW(incomplete.evaluate(state), Bug);
        state->recycle();
        EXPECT_THROW(DeadlockExpr(&registry, nullptr), Bug);
    }
}
