/*
 * Tests the distance filter and its calculator, which estimate how many steps a successor is from
 * a goal. Goal exposes only the set of variables it reads. From that set the filter seeds edge
 * distances at the edges that write those variables or enter a goal location, spreads them
 * backwards through each process and across channel partners, and rewrites the "#dist" variable of
 * each successor it forwards. Setting changes environment variables for one scope, and these
 * variables select the costs, the edge cost and a Graphviz map file. The tests cover saturating
 * arithmetic, parsing of settings, seeding, the estimate under different costs, pass-through when
 * disabled, the end marker and the map file.
 */
#include "CompiledModel.h"
#include "FilterNetwork.h"

#include "../../bench/models/ModelGenerator.h"

#include "base/PropertyKeys.h"
#include "filters/DistanceFilter.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/Variable.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
    using benchmodels::templateXml;
    using distance::infinite;

    /** A goal that reads the given variables; the filter only looks at what it reads. */
    class Goal : public Expression
    {
    public:
        explicit Goal(std::set<uint32_t> variables) { reads = std::move(variables); }
        void accept(ExpressionVisitor&) override {}
        base::Pointer<Expression> negate() override { return this; }
        int32_t evaluate(PublicState*) override { return 0; }
    };

    /** Sets an environment variable for one scope and restores the earlier state. */
    class Setting
    {
    public:
        // Only the pointer to the name is kept, so the name must outlive the Setting; the tests
        // pass string literals. A null value unsets the variable for the scope.
        Setting(const char* name, const char* value) : name(name)
        {
            const char* old = std::getenv(name);
            had = old != nullptr;
            if (had) {
                previous = old;
            }
            if (value != nullptr) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
        // Restores the previous value if there was one and otherwise unsets the variable, so
        // settings do not leak into later tests.
        ~Setting()
        {
            if (had) {
                setenv(name, previous.c_str(), 1);
            } else {
                unsetenv(name);
            }
        }

    private:
        const char* name;
        bool had = false;
        std::string previous;
    };

    // These lookups throw when a name is missing, so a misspelt process, location or edge fails
    // the test instead of dereferencing nothing.
    Process& process(System& system, const std::string& name)
    {
        for (const base::Pointer<Process>& p : system.processes) {
            if (p->name == name) {
                return *p;
            }
        }
        throw std::runtime_error("no process " + name);
    }

    Location& location(System& system, const std::string& processName, const std::string& name)
    {
        for (Location* l : process(system, processName).locations) {
            if (l->name == name) {
                return *l;
            }
        }
        throw std::runtime_error("no location " + name);
    }

    Edge& edge(System& system, const std::string& processName, const std::string& from, const std::string& to)
    {
        // Returns the first edge with matching endpoints; in the model built below each such pair
        // occurs once.
        for (const base::Pointer<Edge>& e : process(system, processName).readEdges()) {
            if (e->source->name == from && e->target->name == to) {
                return *e;
            }
        }
        throw std::runtime_error("no edge " + from + "->" + to);
    }

    /** The index of the variable that tests for the location. */
    uint32_t locationVariable(System& system, const Location& at)
    {
        for (const base::Pointer<Variable>& v : system.variables) {
            const auto* l = dynamic_cast<const LocationVariable*>(v.get());
            if (l != nullptr && l->getLocation() == &at) {
                return v->getIndex();
            }
        }
        throw std::runtime_error("no location variable");
    }

    /**
     * P: A -> B -> L, U -> L with U unreachable, and a step on c! from A to A;
     * Q: A -> B receiving c and writing v, B -> C.
     */
    std::string distanceNetwork()
    {
        // The document is assembled by hand here; the system line instantiates both templates
        // directly.
        std::string xml = "<nta><declaration>chan c; int v;</declaration>";
        xml += templateXml("P", "", "", {{"A", "", false}, {"B", "", false}, {"L", "", false}, {"U", "", false}},
                           "A", {{"A", "B", "", "", ""}, {"B", "L", "", "", ""}, {"U", "L", "", "", ""},
                                 {"A", "A", "", "c!", ""}});
        xml += templateXml("Q", "", "", {{"A", "", false}, {"B", "", false}, {"C", "", false}}, "A",
                           {{"A", "B", "", "c?", "v = 5"}, {"B", "C", "", "", ""}});
        return xml + "<system>system P, Q;</system></nta>";
    }

    class DistanceFilterTest : public ::testing::Test
    {
    protected:
        DistanceFilterTest() : compiled(distanceNetwork())
        {
            EXPECT_EQ(compiled.faults, std::vector<std::string>{});
            system = compiled.system.get();
            // The distance variable must be added before "#dist" can be looked up; the filter
            // writes its estimates there.
            system->addDistanceVariable();
            dist = system->findVariable("#dist");
            filter.setSink(&out);
        }
        ~DistanceFilterTest() override { out.release(); }

        // Passing target = false leaves TARGET_ORDER unset, which keeps the filter disabled.
        // prepare() may be called again in a test and then re-reads the settings.
        void prepare(std::set<uint32_t> reads, bool target = true)
        {
            filter.setProperty(&base::keys::SYSTEM, system);
            // The goal is kept in a member so it stays alive as long as the filter that holds it.
            goal = new Goal(std::move(reads));
            filter.setProperty(&base::keys::EXPRESSION, goal.get());
            if (target) {
                filter.setProperty(&base::keys::TARGET_ORDER, nullptr);
            }
            filter.prepare();
        }

        /** Sends a successor over the given edges from a state whose "#dist" is parent; its new "#dist". */
        int32_t send(std::vector<Edge*> edges, int32_t parent)
        {
            // The edge list ends with a null pointer, which is how the successor finds its end.
            // Exactly one forwarded item is expected each time, because the filter never drops a
            // real successor.
            SymbolicState* state = system->getInitialState(nullptr);
            dist->setValue(state, parent);
            edges.push_back(nullptr);
            Successor successor(state, ConstEdgeArray(edges.data()));
            const size_t before = out.items.size();
            filter.tryPut(&successor);
            EXPECT_EQ(out.items.size(), before + 1) << "the successor was dropped";
            return dist->getValue(state);
        }

        uint32_t goalAt(const std::string& p, const std::string& l)
        {
            return locationVariable(*system, location(*system, p, l));
        }

        CompiledModel compiled;
        System* system = nullptr;
        Variable* dist = nullptr;
        base::Pointer<Expression> goal;
        DistanceFilter filter;
        Collector out;
    };

    TEST(DistanceArithmeticTest, SumsAndProductsSaturateBelowInfinity)
    {
        // Results are capped at infinite - 1, so a saturated sum remains distinguishable from
        // infinite itself. 1 << 20 squared is 2^40, far beyond 32 bits, and is capped the same
        // way.
        EXPECT_EQ(distance::sat(1, 3), 4);
        EXPECT_EQ(distance::sat(infinite - 5, 10), infinite - 1);
        EXPECT_EQ(distance::sat(infinite - 1, 1), infinite - 1);
        EXPECT_EQ(distance::sat(5, -1), infinite - 1); // a sum below x counts as an overflow
        EXPECT_EQ(distance::satMul(1 << 20, 1 << 20), infinite - 1);
        EXPECT_EQ(distance::satMul(6, 7), 42);
    }

    TEST(DistanceSettingTest, NumbersTextAndOutOfRangeValues)
    {
        const char* name = "KORVAL_DIST_TEST_SETTING";
        struct Case
        {
            const char* text;
            int32_t expected;
        };
        // An unset variable gives the default 9, text that is not a number gives 0, and signed
        // numbers are taken as written.
        const Case cases[] = {{nullptr, 9}, {"abc", 0}, {"7", 7}, {"-2", -2}};
        for (const Case& c : cases) {
            Setting setting(name, c.text);
            EXPECT_EQ(distance::readSetting(name, 9), c.expected) << (c.text ? c.text : "unset");
        }
        Setting huge("KORVAL_DIST_EDGE", "99999999999");
        testing::internal::CaptureStderr();
        // An out-of-range number falls back to the default. The error appears once although the
        // setting is read twice.
        EXPECT_EQ(distance::readSetting("KORVAL_DIST_EDGE", 3), 3);
        EXPECT_EQ(distance::readSetting("KORVAL_DIST_EDGE", 3), 3);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error reading \"KORVAL_DIST_EDGE\" variable\n");
    }

    TEST_F(DistanceFilterTest, ALocationGoalSeedsTheEdgesEnteringIt)
    {
        // With the default edge cost 3, B -> L enters L and gets 1, A -> B gets 1 + 3 = 4, and B
        // takes the smallest distance of its outgoing edges, 1.
        prepare({goalAt("P", "L")});
        ASSERT_TRUE(filter.isEnabled());
        EXPECT_EQ(edge(*system, "P", "B", "L").distance, 1);
        EXPECT_EQ(edge(*system, "P", "A", "B").distance, 1 + 3);
        EXPECT_EQ(location(*system, "P", "B").distance, 1);
        // U is reached by no fireable chain: its edge and itself stay infinite.
        EXPECT_FALSE(location(*system, "P", "U").distanceMark);
        EXPECT_EQ(edge(*system, "P", "U", "L").distance, infinite);
        EXPECT_EQ(location(*system, "P", "U").distance, infinite);
    }

    TEST_F(DistanceFilterTest, AVariableGoalSeedsItsWritersAndTheirPartners)
    {
        // v is written only by Q's A -> B, which gets 1. P's A -> A is its partner on c and gets
        // one more, 2. Q's B -> C leads to no writer and stays infinite.
        prepare({system->findVariable("v")->getIndex()});
        ASSERT_TRUE(filter.isEnabled());
        EXPECT_EQ(edge(*system, "Q", "A", "B").distance, 1);
        EXPECT_EQ(edge(*system, "P", "A", "A").distance, 1 + 1);
        EXPECT_EQ(edge(*system, "Q", "B", "C").distance, infinite);
    }

    TEST_F(DistanceFilterTest, TheEstimateFollowsTheCostSettings)
    {
        Edge* ab = &edge(*system, "P", "A", "B");
        Edge* bl = &edge(*system, "P", "B", "L");
        {
            Setting base("KORVAL_DIST_COST", "0");
            Setting factor("KORVAL_DIST_XCOST", "0");
            prepare({goalAt("P", "L")});
            // With both costs 0, the estimate is the target location's distance and ignores the
            // parent's 17.
            EXPECT_EQ(send({ab}, 17), 1); // the smallest target-location distance, B's
            EXPECT_EQ(send({bl}, 17), infinite); // L has no outgoing edge toward the goal
        }
        Setting base("KORVAL_DIST_COST", nullptr);
        Setting factor("KORVAL_DIST_XCOST", nullptr);
        prepare({goalAt("P", "L")});
        // With the defaults, a parent of 0 gives 2 * 1 = 2 and a parent of 10 gives 10 + 1 = 11.
        EXPECT_EQ(send({ab}, 0), 2 * 1);   // a first successor: twice its goal distance
        EXPECT_EQ(send({ab}, 10), 10 + 1); // later: the parent's value plus its own
    }

    // The estimate looks at the moved processes only; a successor it judges
    // hopeless may still enable the goal for another process, so it is
    // explored last instead of being dropped.
    TEST_F(DistanceFilterTest, HopelessSuccessorsComeLastButAreKept)
    {
        prepare({goalAt("P", "L")});
        Edge* bc = &edge(*system, "Q", "B", "C");
        Edge* ab = &edge(*system, "P", "A", "B");
        EXPECT_EQ(send({bc}, 0), infinite);
        // An infinite parent keeps the successor infinite rather than letting the sum wrap around.
        EXPECT_EQ(send({ab}, infinite), infinite);
    }

    TEST_F(DistanceFilterTest, WithoutSeedOrTargetOrderSuccessorsPassUnchanged)
    {
        Edge* ab = &edge(*system, "P", "A", "B");
        Setting edgeCost("KORVAL_DIST_EDGE", "5");
        // TARGET_ORDER is not set here, so the filter is disabled even though the goal could be
        // seeded.
        prepare({goalAt("P", "L")}, false);
        EXPECT_FALSE(filter.isEnabled());
        EXPECT_EQ(filter.getCalculator(), nullptr); // nothing analysed, no setting read
        // A disabled filter forwards the successor with "#dist" untouched: 6 stays 6.
        EXPECT_EQ(send({ab}, 6), 6);

        // A goal over nothing any edge writes: no estimate at all.
        DistanceFilter unseeded;
        unseeded.setSink(&out);
        base::Pointer<Expression> none = new Goal({});
        unseeded.setProperty(&base::keys::SYSTEM, system);
        unseeded.setProperty(&base::keys::EXPRESSION, none.get());
        unseeded.setProperty(&base::keys::TARGET_ORDER, nullptr);
        unseeded.prepare();
        EXPECT_FALSE(unseeded.isEnabled());
        ASSERT_NE(unseeded.getCalculator(), nullptr);
        // Here the calculator exists and has read the edge cost 5 from the setting still in scope.
        // Nothing writes what the goal reads, so the filter stays disabled.
        EXPECT_EQ(unseeded.getCalculator()->edgeCost, 5);
    }

    TEST_F(DistanceFilterTest, TheEndMarkerIsAbsorbed)
    {
        prepare({goalAt("P", "L")});
        Edge* none[] = {nullptr};
        // A successor with an empty edge list is the end marker. It is consumed with false and not
        // forwarded.
        Successor marker(system->getInitialState(nullptr), ConstEdgeArray(none));
        EXPECT_FALSE(filter.tryPut(&marker));
        EXPECT_TRUE(out.items.empty());
    }

    TEST_F(DistanceFilterTest, AnOutOfRangeEdgeCostFallsBackToTheDefault)
    {
        Setting huge("KORVAL_DIST_EDGE", "99999999999");
        testing::internal::CaptureStderr();
        prepare({goalAt("P", "L")});
        testing::internal::GetCapturedStderr(); // reported once per process: covered above
        // The out-of-range value is replaced by the default 3, so A -> B is again 1 + 3 = 4.
        EXPECT_EQ(filter.getCalculator()->edgeCost, 3);
        EXPECT_EQ(edge(*system, "P", "A", "B").distance, 4);
    }

    TEST_F(DistanceFilterTest, TheMapFileDescribesTheAnalysis)
    {
        char path[] = "/tmp/korval-distance-map-XXXXXX";
        // mkstemp creates a unique file. It is closed at once because the filter opens the map by
        // path during prepare(), while the setting is in scope.
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        {
            Setting map("KORVAL_DIST_MAP", path);
            prepare({goalAt("P", "L")});
        }
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        // The file is removed before any check, so a failing check leaves no file behind.
        std::remove(path);
        const std::string graph = text.str();
        EXPECT_EQ(graph.rfind("digraph distances {\n  params[shape=box,label=\"Edge distance       = 3\\n", 0), 0u)
            << graph;
        // L and E match P's four locations and four edges.
        EXPECT_NE(graph.find("    proc0[label=\"P\\n(L=4,E=4)\\n[1:inf]\"];\n"), std::string::npos) << graph;
        // Q only matters through its partner on c: relevant, at the cost of one crossing.
        EXPECT_NE(graph.find("Analysing clocks   : 0\"];\n"), std::string::npos) << graph;
        EXPECT_NE(graph.find("    proc1[label=\"Q\\n(L=3,E=2)\\n[8:inf]\"];\n"), std::string::npos) << graph;
        // P and Q are linked through a node for channel c, the only way Q bears on the goal.
        EXPECT_NE(graph.find("    proc0 -> chan1;\n"), std::string::npos) << graph;
        EXPECT_NE(graph.find("    chan1 -> proc1;\n"), std::string::npos) << graph;
        EXPECT_EQ(graph.substr(graph.size() - 2), "}\n");
    }

    TEST(DistanceGraphTest, IrrelevantProcessesAreListedThreeToALine)
    {
        std::string xml = "<nta><declaration>int v;</declaration>";
        xml += templateXml("T", "", "", {{"A", "", false}, {"B", "", false}}, "A", {{"A", "B", "", "", ""}});
        xml += "<system>A = T(); B = T(); C = T(); D = T(); system A, B, C, D;</system></nta>";
        CompiledModel compiled(xml);
        ASSERT_EQ(compiled.faults, std::vector<std::string>{});
        DistanceCalculator calculator(compiled.system.get());
        Goal goal({compiled.system->findVariable("v")->getIndex()});
        // Nothing writes v, so seeding fails and all four processes are listed as irrelevant,
        // three per line in the map label.
        EXPECT_FALSE(calculator.seed(goal)); // nothing writes v
        std::ostringstream out;
        calculator.writeGraph(out);
        EXPECT_NE(out.str().find("Irrelevant processes:\\nA, B, C,\\nD.\"];\n"), std::string::npos) << out.str();
    }
}
