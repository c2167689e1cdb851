// The cuts the successor stages keep of extra conditions: one evaluation
// per source and condition, reused only where evaluating again would give
// the same, and then leaving the very zones an evaluation leaves: the same
// list in the same order, on a node shared or not as evaluation leaves it.

#include "CompiledModel.h"
#include "FilterNetwork.h"

#include "../../bench/models/ModelGenerator.h"

#include "base/PropertyKeys.h"
#include "filters/ConditionCache.h"
#include "filters/DeadlockHelper.h"
#include "filters/FilterConfiguration.h"
#include "filters/SuccessorFilter.h"
#include "runtime/ClockExpression.h"
#include "runtime/Edge.h"
#include "runtime/Process.h"
#include "runtime/Variable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
    using benchmodels::EdgeText;

    /** Evaluates the condition it wraps and counts the evaluations. */
    class Counting : public Expression
    {
    public:
        explicit Counting(base::Pointer<Expression> wrapped) : inner(std::move(wrapped))
        {
            isTrivial = inner->isTrivial;
            isConvex = inner->isConvex;
            reads = inner->reads;
        }
        void accept(ExpressionVisitor& visitor) override { inner->accept(visitor); }
        base::Pointer<Expression> negate() override { return inner->negate(); }
        int32_t evaluate(PublicState* state) override
        {
            ++evaluations;
            return inner->evaluate(state);
        }

        int evaluations = 0;

    private:
        base::Pointer<Expression> inner;
    };

    /**
     * P's edges from A carry the guards the conditions are made of: a window
     * of x, a lower bound of y, a difference, a bound read from v, and x > 4.
     * S broadcasts on b when x >= 1; R receives when y <= 2 or when y >= 1,
     * V when y <= 3 and W when y <= 4.
     */
    std::string model()
    {
        std::string templates = benchmodels::templateXml(
            "TP", "", "", {{"A", ""}, {"B", ""}}, "A",
            {{"A", "B", "x >= 1 && x <= 3", "", ""},
             {"A", "B", "y >= 2", "", ""},
             {"A", "B", "x - y <= 1", "", ""},
             {"A", "B", "x >= v", "", ""},
             {"A", "B", "x > 4", "", ""}});
        templates += benchmodels::templateXml("TS", "", "", {{"A", ""}, {"B", ""}}, "A", {{"A", "B", "x >= 1", "b!", ""}});
        templates += benchmodels::templateXml("TR", "", "", {{"A", ""}, {"B", ""}}, "A",
                                              {{"A", "B", "y <= 2", "b?", ""}, {"A", "B", "y >= 1", "b?", ""}});
        for (const char* bound : {"3", "4"}) {
            templates += benchmodels::templateXml(std::string("TR") + bound, "", "", {{"A", ""}, {"B", ""}}, "A",
                                                  {{"A", "B", std::string("y <= ") + bound, "b?", ""}});
        }
        return benchmodels::document("clock x, y; int[0,3] v = 1; broadcast chan b;", templates,
                                     "P = TP(); S = TS(); R = TR(); V = TR3(); W = TR4();", "P, S, R, V, W");
    }

    class ConditionCacheTest : public ::testing::Test
    {
    protected:
        ConditionCacheTest() : compiled(model()), system(compiled.system.get())
        {
            EXPECT_TRUE(compiled.faults.empty()) << compiled.faults.front();
        }

        Edge* edge(size_t process, size_t k) const { return system->processes[process]->edges[k].get(); }
        /** Where P's edge k is not enabled. */
        base::Pointer<Expression> notEnabled(size_t k) const { return edge(0, k)->guard->negate(); }

        /** A source state with the zones given as lists of constraints (i, j, bound), one list a zone. */
        SymbolicState* source(const std::vector<std::vector<std::tuple<uint32_t, uint32_t, int32_t>>>& zones)
        {
            SymbolicState* state = system->getInitialState(nullptr);
            dbm::fed_t all(state->zone.getDimension());
            for (const auto& constraints : zones) {
                dbm::fed_t zone(state->zone.getDimension());
                zone.setUnconstrained();
                for (const auto& [i, j, bound] : constraints) {
                    zone.constrain(i, j, bound);
                }
                all.unionWith(zone);
            }
            state->zone = all;
            sources.push_back(state);
            return state;
        }

        /**
         * The condition through the cache and by evaluation, each on a copy
         * of the source made before either runs: the same answer, and the
         * same zones on a node kept or replaced alike.
         */
        void expectAsEvaluated(Expression& cached, Expression& evaluated, SymbolicState* from,
                               const std::string& what)
        {
            SymbolicState* viaCache = from->clone();
            SymbolicState* viaEvaluation = from->clone();
            const bool held = cache.holds(cached, *viaCache);
            EXPECT_EQ(evaluated.evaluate(viaEvaluation) != 0, held) << what;
            if (held) {
                EXPECT_TRUE(viaCache->zone.hasSameZones(viaEvaluation->zone))
                    << what << ": " << zoneText(viaCache) << " against " << zoneText(viaEvaluation);
            }
            EXPECT_EQ(viaEvaluation->zone.isShared(), viaCache->zone.isShared()) << what;
            EXPECT_EQ(viaEvaluation->zone.getNode() == from->zone.getNode(),
                      viaCache->zone.getNode() == from->zone.getNode())
                << what << ": the source's node kept by one and not the other";
            viaCache->recycle();
            viaEvaluation->recycle();
        }

        void TearDown() override
        {
            cache.clear();
            for (SymbolicState* state : sources) {
                state->recycle();
            }
        }

        CompiledModel compiled;
        System* system;
        ConditionCache cache;
        std::vector<SymbolicState*> sources;
    };

    constexpr int32_t le(int32_t c) { return dbm::boundLE(c); }

    TEST_F(ConditionCacheTest, AReusedCutIsWhatEvaluatingAgainGives)
    {
        // x is clock 1 and y clock 2: (i, j, b) bounds x_i - x_j.
        const std::vector<std::pair<const char*, SymbolicState*>> zones{
            {"unbounded", source({{}})},
            {"a box", source({{{1, 0, le(5)}, {2, 0, le(4)}}})},
            {"two zones", source({{{1, 0, le(1)}}, {{0, 1, le(-2)}, {0, 2, le(-1)}}})},
            {"x <= 2", source({{{1, 0, le(2)}}})},
        };
        const std::vector<std::pair<const char*, base::Pointer<Expression>>> conditions{
            {"a negated window", notEnabled(0)},
            {"three negated guards", makeConjunction({notEnabled(0), notEnabled(1), notEnabled(2)})},
            {"a bound read from v", notEnabled(3)},
            {"x <= 4", notEnabled(4)},
            {"nowhere", makeConjunction(edge(0, 4)->guard, notEnabled(4))},
        };
        for (const auto& [zoneName, from] : zones) {
            for (const auto& [conditionName, condition] : conditions) {
                const std::string what = std::string(conditionName) + " on " + zoneName;
                base::Pointer<Counting> counted(new Counting(condition));
                const base::Pointer<Expression> otherRecord = counted; // the class's other transitions
                for (int copy = 0; copy < 4; ++copy) {
                    expectAsEvaluated(*counted, *condition, from, what + ", copy " + std::to_string(copy));
                }
                EXPECT_EQ(1, counted->evaluations) << what << ": evaluated once for four copies of one source";
            }
        }
    }

    TEST_F(ConditionCacheTest, AnotherZoneDiscretePartOrSharingIsEvaluatedAgain)
    {
        SymbolicState* from = source({{{1, 0, le(5)}, {2, 0, le(4)}}});
        const base::Pointer<Expression> condition = makeConjunction({notEnabled(0), notEnabled(3)});
        base::Pointer<Counting> counted(new Counting(condition));
        const base::Pointer<Expression> otherRecord = counted;
        expectAsEvaluated(*counted, *condition, from, "first");
        ASSERT_EQ(1, counted->evaluations);

        struct Change
        {
            const char* what;
            std::function<void(SymbolicState&)> apply;
        };
        Variable* v = system->findVariable("v");
        ASSERT_NE(nullptr, v);
        const std::vector<Change> changes{
            {"another value of v", [v](SymbolicState& s) { ASSERT_TRUE(v->setValue(&s, 3)); }},
            {"another location", [this](SymbolicState& s) { s.setLocation(0, system->processes[0]->locations[1]); }},
            {"a narrower zone", [](SymbolicState& s) { s.zone.constrain(2, 0, le(3)); }},
        };
        int expected = 1;
        for (const Change& change : changes) {
            SymbolicState* changed = from->clone();
            change.apply(*changed);
            sources.push_back(changed);
            // Once on the changed source, then once more back on the first.
            expectAsEvaluated(*counted, *condition, changed, change.what);
            EXPECT_EQ(++expected, counted->evaluations) << change.what;
            expectAsEvaluated(*counted, *condition, changed, std::string(change.what) + ", again");
            EXPECT_EQ(expected, counted->evaluations) << change.what << ": the last cut is kept";
            expectAsEvaluated(*counted, *condition, from, std::string(change.what) + ", then the first");
            EXPECT_EQ(++expected, counted->evaluations) << change.what;
        }

        // The same valuations with the zones listed in another order: the
        // cuts list theirs in another order too.
        SymbolicState* lowFirst = source({{{0, 1, le(-2)}}, {{1, 0, le(1)}}});
        SymbolicState* highFirst = source({{{1, 0, le(1)}}, {{0, 1, le(-2)}}});
        ASSERT_FALSE(lowFirst->zone.hasSameZones(highFirst->zone));
        expectAsEvaluated(*counted, *condition, lowFirst, "low zone first");
        expectAsEvaluated(*counted, *condition, highFirst, "high zone first");
        expected += 2;
        EXPECT_EQ(expected, counted->evaluations);

        // A zone whose node nobody else holds: operations on it keep another
        // order, so the cut of the shared node is not reused for it.
        SymbolicState* alone = from->clone();
        alone->zone = from->zone.copyInOrder();
        SymbolicState* evaluated = from->clone();
        evaluated->zone = from->zone.copyInOrder();
        ASSERT_FALSE(alone->zone.isShared());
        const bool held = cache.holds(*counted, *alone);
        EXPECT_EQ(++expected, counted->evaluations);
        EXPECT_EQ(condition->evaluate(evaluated) != 0, held);
        EXPECT_TRUE(alone->zone.hasSameZones(evaluated->zone));
        alone->recycle();
        evaluated->recycle();
    }

    TEST_F(ConditionCacheTest, ConjunctionsOnASharedConditionMeetItsCut)
    {
        // As a broadcast candidate adds the negated guards of the receivers
        // it leaves out to its priority class's condition.
        SymbolicState* from = source({{{1, 0, le(6)}, {2, 0, le(6)}}});
        base::Pointer<Counting> shared(
            new Counting(makeConjunction({notEnabled(0), notEnabled(1), notEnabled(4)})));
        for (size_t k : {2u, 3u, 4u}) {
            const base::Pointer<Expression> extended = makeConjunction(shared, notEnabled(k));
            const base::Pointer<Expression> evaluated =
                makeConjunction(makeConjunction({notEnabled(0), notEnabled(1), notEnabled(4)}), notEnabled(k));
            for (int copy = 0; copy < 2; ++copy) {
                expectAsEvaluated(*extended, *evaluated, from, "with the negated guard " + std::to_string(k));
            }
        }
        EXPECT_EQ(1, shared->evaluations);
    }

    TEST_F(ConditionCacheTest, ConditionsThatWriteOrThatNoOneElseHoldsAreEvaluatedEachTime)
    {
        SymbolicState* from = source({{{1, 0, le(5)}}});
        Counting* writing = new Counting(notEnabled(0));
        writing->writes.insert(0);
        const base::Pointer<Expression> writer(writing);
        for (int copy = 0; copy < 3; ++copy) {
            expectAsEvaluated(*writer, *notEnabled(0), from, "writes");
        }
        EXPECT_EQ(3, writing->evaluations);

        // Held by the caller alone: it cannot come again.
        Counting alone(notEnabled(0));
        for (int copy = 0; copy < 3; ++copy) {
            expectAsEvaluated(alone, *notEnabled(0), from, "held by no one");
        }
        EXPECT_EQ(3, alone.evaluations);
        EXPECT_EQ(0u, cache.size());
    }

    TEST_F(ConditionCacheTest, CutsOfConditionsNobodyHoldsAnyMoreAreDropped)
    {
        SymbolicState* from = source({{{1, 0, le(5)}}});
        for (int k = 0; k < 1000; ++k) {
            const base::Pointer<Expression> condition = notEnabled(static_cast<size_t>(k % 5));
            const base::Pointer<Expression> held = condition; // two holders: worth a cut
            SymbolicState* copy = from->clone();
            cache.holds(*condition, *copy);
            copy->recycle();
        }
        EXPECT_LE(cache.size(), 128u) << "the cache grows with the conditions alive, not with those met";

        std::vector<base::Pointer<Expression>> alive;
        for (int k = 0; k < 300; ++k) {
            alive.push_back(notEnabled(0));
            SymbolicState* copy = from->clone();
            const base::Pointer<Expression> caller = alive.back();
            cache.holds(*caller, *copy);
            copy->recycle();
        }
        EXPECT_GE(cache.size(), 300u) << "a condition still held keeps its cut";
        cache.clear();

        // The last of a class's records takes the cut away with it: a long
        // condition does not outlive its transitions.
        const base::Pointer<Expression> lastRecord = notEnabled(0);
        for (int others = 2; others >= 0; --others) {
            std::vector<base::Pointer<Expression>> otherRecords(static_cast<size_t>(others), lastRecord);
            SymbolicState* copy = from->clone();
            cache.holds(*lastRecord, *copy);
            copy->recycle();
            EXPECT_EQ(others > 0 ? 1u : 0u, cache.size()) << others << " other records";
        }
    }

    /** The same successors in the same order, on the same zones; both sinks let go of them. */
    void expectSameItems(Collector& cached, Collector& evaluated)
    {
        ASSERT_EQ(evaluated.items.size(), cached.items.size());
        for (size_t k = 0; k < cached.items.size(); ++k) {
            EXPECT_EQ(evaluated.items[k].zone, cached.items[k].zone);
            EXPECT_EQ(evaluated.items[k].edges, cached.items[k].edges);
            EXPECT_TRUE(cached.items[k].state->zone.hasSameZones(evaluated.items[k].state->zone)) << k;
        }
        cached.release();
        evaluated.release();
    }

    /** Gives every successor of a list its own unshared condition: evaluated as written. */
    base::Pointer<Expression> unshared(const base::Pointer<Expression>& condition)
    {
        return base::Pointer<Expression>(new Counting(condition));
    }

    /**
     * A successor of the source through two stages alike: under the shared
     * condition, and under a condition of its own that evaluates the plain one.
     */
    void putToBoth(SuccessorFilter& cachedStage, SuccessorFilter& literalStage, SymbolicState* from,
                   Edge* const* transition, const base::Pointer<Expression>& shared,
                   const base::Pointer<Expression>& plain)
    {
        Successor viaCache(from->clone(), ConstEdgeArray(transition));
        viaCache.extra = shared;
        cachedStage.tryPut(&viaCache);
        Successor viaEvaluation(from->clone(), ConstEdgeArray(transition));
        viaEvaluation.extra = unshared(plain);
        literalStage.tryPut(&viaEvaluation);
    }

    TEST_F(ConditionCacheTest, TheRecordsOfOneClassCutTheirSourceOnce)
    {
        SymbolicState* from = source({{{1, 0, le(6)}, {2, 0, le(6)}}});
        const base::Pointer<Expression> plain = makeConjunction({notEnabled(0), notEnabled(1), notEnabled(2)});
        base::Pointer<Counting> condition(new Counting(plain));
        Edge* step[2] = {edge(0, 4), nullptr};
        BlockingSuccessorFilter blocking;
        BlockingSuccessorFilter literal;
        Collector cached;
        Collector evaluated;
        blocking.setSink(&cached);
        literal.setSink(&evaluated);
        blocking.prepare();
        literal.prepare();
        for (int record = 0; record < 5; ++record) {
            putToBoth(blocking, literal, from, step, condition, plain);
        }
        EXPECT_EQ(1, condition->evaluations) << "once for the five records";
        EXPECT_EQ(5u, evaluated.items.size());
        expectSameItems(cached, evaluated);
    }

    TEST_F(ConditionCacheTest, ABroadcastStageCutsOneSourcePerConditionOnce)
    {
        SymbolicState* from = source({{{1, 0, le(6)}, {2, 0, le(6)}}});
        const base::Pointer<Expression> plain = makeConjunction({notEnabled(0), notEnabled(2)});
        base::Pointer<Counting> condition(new Counting(plain));
        Edge* first[3] = {edge(1, 0), edge(2, 0), nullptr};
        Edge* second[3] = {edge(1, 0), edge(2, 1), nullptr};
        SuccessorFilterBroadcast broadcast;
        SuccessorFilterBroadcast literal;
        Collector cached;
        Collector evaluated;
        for (auto [stage, sink] : {std::make_pair(&broadcast, &cached), std::make_pair(&literal, &evaluated)}) {
            stage->setProperty(&base::keys::SYSTEM, system);
            stage->setSink(sink);
            stage->prepare();
        }
        for (int source = 0; source < 2; ++source) {
            for (Edge** transition : {first, second}) {
                putToBoth(broadcast, literal, from, transition, condition, plain);
            }
            broadcast.tryPut(nullptr);
            literal.tryPut(nullptr);
            EXPECT_EQ(source + 1, condition->evaluations) << "once per source: its flush forgets the cut";
        }
        ASSERT_FALSE(evaluated.items.empty());
        expectSameItems(cached, evaluated);
    }
}

namespace
{
    /**
     * As the priority filter emits one class: every transition of the source
     * on a copy of it, under one condition that all of them share.
     */
    class SharedConditionStage : public pipeline::AbstractFilter<Successor, Successor>
    {
    public:
        bool tryPut(Successor* successor) override
        {
            if (successor->edges[0] != nullptr) {
                pending.push_back(successor->edges.intern());
                return true;
            }
            for (ConstEdgeArray transition : pending) {
                Successor item(successor->state->clone(), transition);
                item.extra = shared;
                sink->tryPut(&item);
            }
            pending.clear();
            successor->state->recycle();
            sink->tryPut(nullptr);
            return true;
        }

        static base::Pointer<Expression> shared;

    private:
        std::vector<ConstEdgeArray> pending;
    };

    base::Pointer<Expression> SharedConditionStage::shared;

    TEST_F(ConditionCacheTest, TheEnablingZonesOfBroadcastCandidatesCutTheirClassConditionOnce)
    {
        // Each candidate that leaves a receiver out adds the receiver's
        // negated guard to the class's condition: one condition apiece,
        // all built on the same one.
        base::Pointer<Counting> condition(new Counting(makeConjunction({notEnabled(0), notEnabled(2)})));
        SharedConditionStage::shared = condition;
        FilterConfiguration registry;
        registry.set("copy-filter", [](const FilterConfiguration*) -> pipeline::Connectable* {
            return new SharedConditionStage();
        });
        registry.set("successor-filter", [](const FilterConfiguration*) -> pipeline::Connectable* {
            return SuccessorFilterBroadcast::newInstance();
        });
        DeadlockHelper helper(&registry);
        struct Zones : pipeline::Sink<dbm::fed_t>
        {
            bool tryPut(dbm::fed_t* zone) override
            {
                texts.push_back(zone->isEmpty() ? "false" : std::to_string(zone->size()));
                return true;
            }
            std::vector<std::string> texts;
        } zones;
        helper.setSink(&zones);
        helper.setProperty(&base::keys::SYSTEM, system);
        helper.prepare();

        SymbolicState* from = source({{{1, 0, le(6)}, {2, 0, le(6)}}});
        for (int state = 1; state <= 2; ++state) {
            EXPECT_TRUE(helper.tryPut(from));
            // Once where the broadcast stage applies it, once where the
            // source reaches it by delay, however many candidates there are.
            EXPECT_EQ(2 * state, condition->evaluations) << "state " << state;
        }
        EXPECT_GT(zones.texts.size(), 4u) << "the steps of P and the candidates of the broadcast";
        SharedConditionStage::shared = nullptr;
    }
}
