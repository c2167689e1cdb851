#include "CompiledModel.h"
#include "FilterNetwork.h"

#include "../../bench/models/ModelGenerator.h"

#include "base/Exceptions.h"
#include "filters/FilterConfiguration.h"
#include "filters/Path.h"
#include "filters/TraceStore.h"
#include "runtime/Edge.h"
#include "runtime/Process.h"

#include <sstream>

namespace
{
    using benchmodels::EdgeText;
    using benchmodels::LocationText;

    /** "from->to" of a one-edge transition, "" for the empty one. */
    std::string stepName(ConstEdgeArray edges)
    {
        return edges[0] == nullptr ? "" : edges[0]->source->name + "->" + edges[0]->target->name;
    }

    /**
     * The clock guard x <= 1 || y >= 3, which the modelling language does
     * not allow but a zone must be able to split by: the zone becomes the
     * union of its two parts.
     */
    class SplittingGuard : public Expression
    {
    public:
        SplittingGuard() { isTrivial = false; }
        void accept(ExpressionVisitor&) override {}
        base::Pointer<Expression> negate() override { throw Bug("not needed by the tests"); }
        int32_t evaluate(PublicState* state) override
        {
            dbm::fed_t& zone = state->getSymbolicState()->zone;
            dbm::fed_t high = zone;
            high.constrain(0, 2, le(-3));
            zone.constrain(1, 0, le(1));
            zone.unionWith(high);
            return zone.isEmpty() ? 0 : 1;
        }
    };

    /**
     * One process over clocks x and y. From A: a guard that splits the zone
     * (x <= 1 in the model, made to split after compilation) into B (committed), from where C (committed) resets y; or D, whose
     * invariant keeps x below the guard towards E; from E either F or G,
     * the latter only for x <= 3.
     */
    std::string traceModel()
    {
        const std::vector<LocationText> locations = {
            {"A", "", false},  {"B", "", true}, {"C", "", true}, {"D", "x <= 5", false},
            {"E", "", false}, {"F", "", false}, {"G", "", false}};
        const std::vector<EdgeText> edges = {
            {"A", "B", "x <= 1", "", "x = 0"},
            {"B", "C", "", "", "y = 0"},
            {"A", "D", "x >= 2", "", ""},
            {"D", "E", "x >= 10", "", ""},
            {"E", "F", "", "", ""},
            {"E", "G", "x <= 3", "", ""},
        };
        return benchmodels::document("clock x, y;", benchmodels::templateXml("S", "", "", locations, "A", edges), "",
                                     "S");
    }

    /**
     * A compiled model, its initial state, the default registry and the two
     * lists of a replay; traces are recorded by naming their steps.
     */
    class ReplayTest : public ::testing::Test
    {
    protected:
        explicit ReplayTest(const std::string& xml) : compiled(xml) {}

        /** The interned transition a step's name stands for. */
        virtual ConstEdgeArray transition(const std::string& name) = 0;

        /** The trace of the named steps, recorded in a trace store. */
        base::Pointer<Trace> trace(const std::vector<std::string>& steps)
        {
            base::Pointer<MemoryTraceStore> store(new MemoryTraceStore);
            int index = store->add(ConstEdgeArray(), -1);
            for (const std::string& name : steps) {
                index = store->add(transition(name), index);
            }
            return store->createTrace(index);
        }

        /** Empties the lists; every state the replays made is back in the pool. */
        void releaseLists()
        {
            frontier.clear();
            targets.clear();
            EXPECT_EQ(system->statePool.size(), pooled);
        }

        CompiledModel compiled;
        System* system = nullptr;
        SymbolicState* initial = nullptr;
        size_t pooled = 0;
        FilterConfiguration registry;
        PathList frontier;
        PathList targets;
    };

    class PathTest : public ReplayTest
    {
    protected:
        PathTest() : ReplayTest(traceModel())
        {
            if (!compiled.faults.empty()) {
                return;
            }
            system = compiled.system.get();
            for (const base::Pointer<Edge>& edge : system->processes[0]->edges) {
                if (edge->target->name == "B") {
                    edge->guard = new SplittingGuard;
                }
            }
            initial = system->getInitialState(nullptr);
            pooled = fillStatePool(system, 64);
        }

        void SetUp() override { ASSERT_EQ(compiled.faults, std::vector<std::string>{}); }

        void TearDown() override
        {
            if (system == nullptr) {
                return;
            }
            releaseLists();
            // The initial state is untouched.
            EXPECT_EQ(initial->getLocationOf(0)->name, "A");
            EXPECT_EQ(zoneText(initial), "x<=0, x-y<=0, y<=0, y-x<=0");
            initial->recycle();
        }

        /** "A->B": the edge from A to B. */
        ConstEdgeArray transition(const std::string& name) override
        {
            for (const base::Pointer<Edge>& edge : system->processes[0]->edges) {
                if (edge->source->name + "->" + edge->target->name == name) {
                    Edge* const edges[2] = {edge.get(), nullptr};
                    return ConstEdgeArray::intern(edges);
                }
            }
            throw Bug("no such edge");
        }

        base::Pointer<Path> build(const std::vector<std::string>& steps, base::Pointer<Expression> goal = nullptr,
                                  bool lists = false)
        {
            return buildSymbolicTrace(&registry, initial, trace(steps), goal, lists ? &frontier : nullptr,
                                      lists ? &targets : nullptr);
        }
    };

    TEST_F(PathTest, ALengthZeroTraceGivesTheDelayedInitialState)
    {
        base::Pointer<Path> first = build({});
        ASSERT_TRUE(first);
        EXPECT_EQ(first->getParent(), nullptr);
        EXPECT_EQ(stepName(first->getEdges()), "");
        EXPECT_EQ(zoneText(first->getState()), "x-y<=0, y-x<=0");

        // The goal is tried on a copy: the node keeps its whole zone.
        base::Pointer<Path> atFour = build({}, new ClockGuard(0, 1, le(-4)));
        ASSERT_TRUE(atFour);
        EXPECT_EQ(zoneText(atFour->getState()), "x-y<=0, y-x<=0");
        EXPECT_FALSE(build({}, new Constant(0)));
    }

    TEST_F(PathTest, AStepThatSplitsTheZoneGivesOneNodePerZoneWithTheSameParent)
    {
        PathList last;
        replayTrace(&registry, initial, trace({"A->B"}), last, nullptr, nullptr);
        ASSERT_EQ(last.size(), 2u);
        EXPECT_EQ(last.front()->getParent(), last.back()->getParent());
        EXPECT_EQ(stepName(last.front()->getEdges()), "A->B");
        std::vector<std::string> zones{zoneText(last.front()->getState()), zoneText(last.back()->getState())};
        std::sort(zones.begin(), zones.end());
        EXPECT_EQ(zones, (std::vector<std::string>{"x<=0, x-y<=0, y<=1, y-x<=1", "y>=3, x<=0, x-y<=-3"}));

        // With a goal, the first last node that satisfies it.
        base::Pointer<Path> chosen = build({"A->B"}, new ClockGuard(0, 2, le(-3)));
        ASSERT_TRUE(chosen);
        EXPECT_EQ(zoneText(chosen->getState()), "y>=3, x<=0, x-y<=-3");
        EXPECT_FALSE(build({"A->B"}, new ClockGuard(2, 0, le(-1))));
    }

    TEST_F(PathTest, OfEqualZonesTheEarlierNodeStays)
    {
        PathList split;
        replayTrace(&registry, initial, trace({"A->B"}), split, nullptr, nullptr);
        ASSERT_EQ(split.size(), 2u);

        // Both parts reset y: the two successors are equal.
        PathList last;
        replayTrace(&registry, initial, trace({"A->B", "B->C"}), last, nullptr, nullptr);
        ASSERT_EQ(last.size(), 1u);
        EXPECT_EQ(zoneText(last.front()->getState()), "x<=0, x-y<=0, y<=0, y-x<=0");
        EXPECT_EQ(zoneText(last.front()->getParent()->getState()), zoneText(split.front()->getState()));
    }

    TEST_F(PathTest, LinkForwardReturnsTheFirstNodeWithEveryNextLinkSet)
    {
        base::Pointer<Path> last = build({"A->B", "B->C"});
        ASSERT_TRUE(last);
        Path* first = Path::linkForward(last.get());
        EXPECT_EQ(first->getParent(), nullptr);
        std::vector<std::string> steps;
        const Path* node = first;
        for (; node->getNext() != nullptr; node = node->getNext()) {
            EXPECT_EQ(node->getNext()->getParent(), node);
            steps.push_back(stepName(node->getNext()->getEdges()));
        }
        EXPECT_EQ(node, last.get());
        EXPECT_EQ(steps, (std::vector<std::string>{"A->B", "B->C"}));
    }

    TEST_F(PathTest, AStepWithoutZoneGivesNullAndWritesNothing)
    {
        ::testing::internal::CaptureStdout();
        base::Pointer<Path> none = build({"A->D", "D->E", "E->F"});
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(none);
    }

    TEST_F(PathTest, ASpuriousTraceLeavesItsFrontierAndTheRelaxedTargets)
    {
        EXPECT_FALSE(build({"A->D", "D->E", "E->F"}, nullptr, true));
        // The nodes the failing step was taken from...
        ASSERT_EQ(frontier.size(), 1u);
        EXPECT_EQ(frontier.front()->getState()->getLocationOf(0)->name, "D");
        EXPECT_EQ(zoneText(frontier.front()->getState()), "x>=2, y>=2, x<=5, x-y<=0, y<=5, y-x<=0");
        // ...and where the step, taken from D with any clock values, leads by the end of the trace.
        ASSERT_EQ(targets.size(), 1u);
        Path* target = targets.front().get();
        EXPECT_EQ(target->getState()->getLocationOf(0)->name, "F");
        EXPECT_EQ(stepName(target->getEdges()), "E->F");
        EXPECT_EQ(zoneText(target->getState()), "x>=10");
        EXPECT_EQ(target->getParent()->getParent(), nullptr);

        // A continuation that fails again leaves no relaxed target.
        EXPECT_FALSE(build({"A->D", "D->E", "E->G"}, nullptr, true));
        EXPECT_EQ(frontier.size(), 1u);
        EXPECT_TRUE(targets.empty());

        // A trace that can be followed leaves both lists empty.
        EXPECT_TRUE(build({"A->B"}, nullptr, true));
        EXPECT_TRUE(targets.empty());
    }

    TEST_F(PathTest, TheFullReplayAgreesWithTheSimpleOneWhereNothingIsBlocked)
    {
        // Location and zone of every node of the three lists.
        const auto replayed = [&](const std::vector<std::string>& steps) {
            PathList last;
            replayTrace(&registry, initial, trace(steps), last, &frontier, &targets);
            std::vector<std::string> nodes;
            for (const PathList* list : {&last, &frontier, &targets}) {
                for (const base::Pointer<Path>& node : *list) {
                    nodes.push_back(node->getState()->getLocationOf(0)->name + ": " + zoneText(node->getState()));
                }
                nodes.push_back("|");
            }
            return nodes;
        };
        const std::vector<std::vector<std::string>> traces = {
            {"A->B", "B->C"}, {"A->D", "D->E", "E->F"}, {"A->D", "D->E", "E->G"}, {}};
        for (const std::vector<std::string>& steps : traces) {
            const std::vector<std::string> simple = replayed(steps);
            system->hasPriorities = true;
            const std::vector<std::string> full = replayed(steps);
            system->hasPriorities = false;
            EXPECT_EQ(full, simple);
        }
    }

    /**
     * P: A -> B needs v == 1, A -> C sets it, C -> A, and C -> B sends on c.
     * Q: Q0 -> Q1 (committed) -> Q2, and Q2 -> Q0 receives on c.
     */
    std::string discreteModel()
    {
        const std::string p = benchmodels::templateXml(
            "S", "", "", {{"A", ""}, {"B", ""}, {"C", ""}}, "A",
            {{"A", "B", "v == 1", "", ""},
             {"A", "C", "", "", "v = 1"},
             {"C", "A", "", "", ""},
             {"C", "B", "", "c!", ""}});
        const std::string q = benchmodels::templateXml("R", "", "", {{"Q0", ""}, {"Q1", "", true}, {"Q2", ""}}, "Q0",
                                                       {{"Q0", "Q1", "", "", ""}, {"Q1", "Q2", "", "", ""},
                                                        {"Q2", "Q0", "", "c?", ""}});
        return benchmodels::document("clock x; int[0,3] v; chan c;", p + q, "P = S(); Q = R();", "P, Q");
    }

    class DiscreteStepTest : public ReplayTest
    {
    protected:
        DiscreteStepTest() : ReplayTest(discreteModel()) {}

        void SetUp() override
        {
            ASSERT_EQ(compiled.faults, std::vector<std::string>{});
            system = compiled.system.get();
            initial = system->getInitialState(nullptr);
            pooled = fillStatePool(system, 64);
        }

        void TearDown() override
        {
            if (initial == nullptr) {
                return;
            }
            releaseLists();
            initial->recycle();
        }

        /** "P:A->C" for one edge, "P:C->B|Q:Q2->Q0" for a handshake, sender first. */
        ConstEdgeArray transition(const std::string& text) override
        {
            std::vector<Edge*> edges;
            std::istringstream parts(text);
            std::string part;
            while (std::getline(parts, part, '|')) {
                const size_t colon = part.find(':');
                Edge* found = nullptr;
                for (const base::Pointer<Process>& process : system->processes) {
                    for (const base::Pointer<Edge>& edge : process->edges) {
                        if (process->name + ":" + edge->source->name + "->" + edge->target->name == part) {
                            found = edge.get();
                        }
                    }
                }
                if (colon == std::string::npos || found == nullptr) {
                    throw Bug("no such edge: " + part);
                }
                edges.push_back(found);
            }
            edges.push_back(nullptr);
            return ConstEdgeArray::intern(edges.data());
        }

        static std::string locations(const Path& node)
        {
            return node.getState()->getLocationOf(0)->name + " " + node.getState()->getLocationOf(1)->name;
        }
    };

    TEST_F(DiscreteStepTest, AStepIsReplayedOnlyWhereTheModelTakesIt)
    {
        struct Case
        {
            std::vector<std::string> steps;
            // Followed: the locations of the last node. Else those of the
            // node the failing step was taken from.
            bool followed;
            std::string where;
        };
        const Case cases[] = {
            {{"P:A->C", "P:C->A", "P:A->B"}, true, "B Q0"},
            {{"P:A->B"}, false, "A Q0"},                 // v == 1 does not hold
            {{"P:A->C", "P:C->A", "P:C->A"}, false, "A Q0"},  // P is not in C
            {{"Q:Q0->Q1", "P:A->C"}, false, "A Q1"},     // Q is committed
            {{"Q:Q0->Q1", "Q:Q1->Q2", "P:A->C", "P:C->B|Q:Q2->Q0"}, true, "B Q0"},
            {{"Q:Q0->Q1", "Q:Q1->Q2", "P:A->C", "P:C->B"}, false, "C Q2"},  // half a handshake
        };
        for (const Case& c : cases) {
            std::string text;
            for (const std::string& step : c.steps) {
                text += step + " ";
            }
            // With the lists, a step that cannot be taken makes the trace spurious.
            base::Pointer<Path> last = buildSymbolicTrace(&registry, initial, trace(c.steps), nullptr, &frontier,
                                                          &targets);
            EXPECT_EQ(c.followed, bool(last)) << text;
            EXPECT_TRUE(targets.empty()) << text;
            if (c.followed != bool(last)) {
                continue;
            }
            if (c.followed) {
                EXPECT_EQ(c.where, locations(*last)) << text;
                continue;
            }
            EXPECT_EQ(frontier.size(), 1u) << text;
            if (!frontier.empty()) {
                EXPECT_EQ(c.where, locations(*frontier.front())) << text;
            }
            // Without them the replay gives nothing either.
            EXPECT_FALSE(buildSymbolicTrace(&registry, initial, trace(c.steps), nullptr, nullptr, nullptr)) << text;
        }
    }

    class PathNodeTest : public FilterNetworkTest
    {};

    TEST_F(PathNodeTest, SubsumedNodesOfOneDiscreteStateAreRemoved)
    {
        addProcess("P", {"A", "B"}, {});
        finish();
        // Zones x <= k; the node in B is never compared with those in A.
        const auto node = [&](int32_t bound, int location) {
            SymbolicState* state = initial({location});
            state->zone.up();
            state->zone.constrain(1, 0, le(bound));
            return base::Pointer<Path>(new Path(nullptr, ConstEdgeArray(), state));
        };
        struct Case
        {
            std::vector<std::pair<int32_t, int>> nodes; // (bound, location)
            std::vector<size_t> kept;
        };
        const Case cases[] = {
            {{{5, 0}, {3, 0}}, {0}},
            {{{3, 0}, {5, 0}}, {1}},
            {{{5, 0}, {5, 0}, {2, 1}, {5, 0}}, {0, 2}},
            {{{3, 0}, {9, 1}, {4, 0}, {3, 1}}, {1, 2}},
        };
        for (const Case& c : cases) {
            PathList nodes;
            std::vector<Path*> made;
            for (const auto& n : c.nodes) {
                nodes.push_back(node(n.first, n.second));
                made.push_back(nodes.back().get());
            }
            removeSubsumed(nodes);
            std::vector<Path*> expected;
            for (size_t k : c.kept) {
                expected.push_back(made[k]);
            }
            std::vector<Path*> kept;
            for (const base::Pointer<Path>& n : nodes) {
                kept.push_back(n.get());
            }
            EXPECT_EQ(kept, expected);
        }
    }

    TEST(PathChainTest, ALongPathIsReleasedWithoutDeepRecursion)
    {
        base::Pointer<Path> last;
        for (int k = 0; k < 1000000; ++k) {
            last = new Path(last, ConstEdgeArray(), nullptr);
        }
        Path* first = Path::linkForward(last.get());
        EXPECT_EQ(first->getParent(), nullptr);
        last = nullptr;
    }
}
