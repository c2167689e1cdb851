// Expectation and simulate queries run through the model checker as the
// server runs them. The models leave no choice: every location is left
// exactly when its invariant runs out, so every run is the same run.

#include "CheckerFixture.h"

#include "base/RandomGenerator.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

using namespace checkertest;

namespace
{
    using Points = std::vector<std::pair<double, double>>;

    /** A at time 1 sets i to 2, B at time 2 sets it back to 1; C then stays for ever. x is reset at 1 only. */
    std::string upAndDown()
    {
        return oneProcess("clock x; int i;", {{"A", "x <= 1"}, {"B", "x <= 1"}, {"C", ""}},
                          {{"A", "B", "x >= 1", "", "i = 2, x = 0"}, {"B", "C", "x >= 1", "", "i = 1"}});
    }

    /** Once a time unit i becomes 2i + 1 and x is reset. */
    std::string doubling()
    {
        return oneProcess("clock x; int i;", {{"A", "x <= 1"}}, {{"A", "A", "x >= 1", "", "i = 2 * i + 1, x = 0"}});
    }

    /** B is reached at time 1. */
    std::string simulationReachesB()
    {
        return oneProcess("clock x;", {{"A", "x <= 1"}, {"B", ""}}, {{"A", "B", "x >= 1", "", ""}});
    }

    /** C is reached at time 1; B never. */
    std::string missesB()
    {
        return oneProcess("clock x;", {{"A", "x <= 1"}, {"B", ""}, {"C", ""}}, {{"A", "C", "x >= 1", "", ""}});
    }

    /** Time cannot pass beyond 1 in A, and A has no way out. */
    std::string timeLocked() { return oneProcess("clock x;", {{"A", "x <= 1"}}, {}); }

    Points pointsOf(const std::vector<SimulationPoint>& run)
    {
        Points out;
        for (const SimulationPoint& p : run) {
            out.emplace_back(p.time, p.value);
        }
        return out;
    }

    class SimulationCheckTest : public CheckerFixture
    {
    protected:
        SimulationCheckTest()
        {
            options.setStatisticalDefaults();
            base::RandomGenerator::setSeed(20261215);
        }
    };

    TEST_F(SimulationCheckTest, ExpectationsTakeTheExtremeOfEveryRun)
    {
        load(upAndDown());
        struct Case
        {
            const char* query;
            const char* text;
            double value;
            bool timeValued;
            const char* title;
        };
        const Case cases[] = {
            {"E[<=10; 3](max: i)", "(3 runs) E(max) = 2\n", 2.0, false, "max: i"},
            {"E[<=10; 3](min: i)", "(3 runs) E(min) = 0\n", 0.0, false, "min: i"},
            // Only the states of the run count: x is at most 1 in them (9.1 after the bound).
            {"E[<=10; 2](max: x)", "(2 runs) E(max) = 1\n", 1.0, true, "max: x"},
            // The state reached at the bound belongs to the run.
            {"E[<=1; 3](max: i)", "(3 runs) E(max) = 2\n", 2.0, false, "max: i"},
            // A step bound of 0 leaves the initial state alone, 1 adds the state after the first step.
            {"E[#<=0; 3](max: i)", "(3 runs) E(max) = 0\n", 0.0, false, "max: i"},
            {"E[#<=1; 3](max: i)", "(3 runs) E(max) = 2\n", 2.0, false, "max: i"},
            {"E[x<=1; 3](max: i)", "(3 runs) E(max) = 2\n", 2.0, false, "max: i"},
        };
        for (const Case& c : cases) {
            base::Pointer<TestJob> j = run(c.query);
            EXPECT_EQ('T', letter(j->getStatus())) << c.query;
            EXPECT_EQ(c.text, checker->getResultText()) << c.query;
            EXPECT_EQ(c.value, j->value) << c.query;
            const Histogram& h = j->histogram;
            ASSERT_TRUE(h.counts) << c.query;
            EXPECT_EQ(c.title, h.title) << c.query;
            EXPECT_EQ(c.timeValued, h.timeValued) << c.query;
            EXPECT_EQ(c.value, h.minimum) << c.query;
            EXPECT_EQ(c.value, h.maximum) << c.query;
            EXPECT_EQ(0, h.runsNotSampled) << c.query;
        }
    }

    TEST_F(SimulationCheckTest, RunCountsBelowOneAreRefused)
    {
        load(upAndDown());
        EXPECT_EQ("$Invalid_run_value", refusal("E[<=10; 0](max: i)"));
        EXPECT_EQ("$Invalid_run_value", refusal("E[<=10; -2](max: i)"));
        EXPECT_EQ("$Invalid_run_value", refusal("simulate 0 [<=10] { i }"));
        EXPECT_EQ("$Invalid_run_value", refusal("simulate 0 [<=10] { i } : 1 : P.C"));
        EXPECT_EQ("$Invalid_bound_value", refusal("E[<=0; 3](max: i)"));
        // The checker goes on.
        EXPECT_EQ('T', verdict("E[<=10; 1](max: i)"));
    }

    TEST_F(SimulationCheckTest, SimulationsRecordOneCurvePerRunAndExpression)
    {
        load(doubling());
        base::Pointer<TestJob> j = run("simulate 2 [#<=3] { i, x, 1 }");
        EXPECT_EQ('T', letter(j->getStatus()));
        EXPECT_EQ("", checker->getResultText());
        EXPECT_EQ(2, j->simulatedRuns);
        ASSERT_EQ(3u, j->simulationData.size());
        EXPECT_EQ("i", j->simulationData[0].name);
        EXPECT_FALSE(j->simulationData[0].isClock);
        EXPECT_TRUE(j->simulationData[1].isClock);
        for (const SimulationData& data : j->simulationData) {
            ASSERT_EQ(2u, data.runs.size()) << data.name;
            EXPECT_EQ(data.runs[0].size(), data.runs[1].size()) << data.name;
        }
        // Sampled before each step and after each delay: the delay leaves i
        // alone, so it adds no point; x rises during the delays.
        EXPECT_EQ((Points{{0, 0}, {1, 1}, {2, 3}, {3, 7}}), pointsOf(j->simulationData[0].runs[1]));
        EXPECT_EQ((Points{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}}),
                  pointsOf(j->simulationData[1].runs[0]));
        EXPECT_EQ((Points{{0, 1}, {3, 1}}), pointsOf(j->simulationData[2].runs[0]));

        // Over time, a constant is two points from the start to the last sample.
        base::Pointer<TestJob> timed = run("simulate 1 [<=5] { 1 }");
        const Points constant = pointsOf(timed->simulationData[0].runs[0]);
        ASSERT_EQ(2u, constant.size());
        EXPECT_EQ((std::pair<double, double>(0, 1)), constant[0]);
        EXPECT_GE(constant[1].first, 5.0);
        EXPECT_EQ(1.0, constant[1].second);
    }

    TEST_F(SimulationCheckTest, AcceptingRunsAreCountedAndKept)
    {
        struct Case
        {
            std::string model;
            const char* query;
            char verdict;
            const char* text;
            int32_t tried;
            size_t kept;
        };
        const Case cases[] = {
            {simulationReachesB(), "simulate 10 [<=10] { x } : 3 : P.B", 'T',
             "Tried 3 runs in total and found 3 accepting runs.", 3, 3},
            {missesB(), "simulate 10 [<=10] { x } : 3 : P.B", 'F',
             "Tried 10 runs in total and found 0 accepting runs.", 10, 0},
            // Without a target every run is tried.
            {simulationReachesB(), "simulate 4 [<=10] { x } : P.B", 'T', "Tried 4 runs in total and found 4 accepting runs.", 4,
             4},
            // B is reached at time 1: outside a bound of 0 steps; A holds from the start.
            {simulationReachesB(), "simulate 2 [#<=0] { x } : P.B", 'F', "Tried 2 runs in total and found 0 accepting runs.", 2,
             0},
            {simulationReachesB(), "simulate 2 [#<=0] { x } : P.A", 'T', "Tried 2 runs in total and found 2 accepting runs.", 2,
             2},
        };
        for (const Case& c : cases) {
            load(c.model);
            base::Pointer<TestJob> j = run(c.query);
            EXPECT_EQ(c.verdict, letter(j->getStatus())) << c.query;
            EXPECT_EQ(c.text, checker->getResultText()) << c.query;
            EXPECT_EQ(c.tried, j->simulatedRuns) << c.query;
            EXPECT_EQ(static_cast<int32_t>(c.kept), j->acceptedRuns) << c.query;
            ASSERT_EQ(1u, j->simulationData.size());
            EXPECT_EQ(c.kept, j->simulationData[0].runs.size()) << c.query;
        }
    }

    TEST_F(SimulationCheckTest, RunSlotsGrowWithTheRunsMade)
    {
        load(simulationReachesB());
        base::Pointer<TestJob> j = run("simulate 100000000 [<= 1] { x } : 1 : true");
        EXPECT_EQ('T', letter(j->getStatus()));
        EXPECT_EQ("Tried 1 runs in total and found 1 accepting runs.", checker->getResultText());
        ASSERT_EQ(1u, j->simulationData.size());
        EXPECT_EQ(1u, j->simulationData[0].runs.size());
        EXPECT_LE(j->simulationData[0].runs.capacity(), 16u);
    }

    TEST_F(SimulationCheckTest, QueriesWhoseKeptRunsWouldPassThePointBoundAreRefusedBeforeRunning)
    {
        load(doubling());
        struct Case
        {
            const char* query;
            uint64_t limit; // 0: the default bound
            bool refused;
        };
        const Case cases[] = {
            // Each kept run records at least one point per expression.
            {"simulate 100000000 [<=1] { i }", 0, true},
            {"simulate 3000000 [<=1] { i, x }", 0, true},
            {"simulate 2147483647 [<=1] { i, x, 1 }", 0, true},
            {"simulate 11 [#<=3] { i }", 10, true},
            {"simulate 6 [#<=3] { i, x }", 10, true},
            // Only accepted runs are kept: the target bounds them.
            {"simulate 100000000 [<=1] { i } : 1 : true", 0, false},
            {"simulate 100 [#<=1] { i } : 5 : true", 10, false},
            {"simulate 10 [#<=0] { i }", 10, false},
        };
        for (const Case& c : cases) {
            checker->setSimulationPointLimit(c.limit);
            if (c.refused) {
                EXPECT_NE(std::string::npos, refusal(c.query).find("Simulation refused")) << c.query;
            } else {
                EXPECT_EQ('T', verdict(c.query)) << c.query;
            }
        }
    }

    TEST_F(SimulationCheckTest, ARunThatTakesThePointsPastTheBoundEndsTheCheckWithTheWholeRunsSoFar)
    {
        load(doubling());
        // Ten runs of one expression pass the check before the runs; four
        // points of i a run: the third run passes ten points and is dropped.
        checker->setSimulationPointLimit(10);
        base::Pointer<TestJob> j = run("simulate 10 [#<=3] { i }");
        EXPECT_EQ('T', letter(j->getStatus()));
        EXPECT_EQ("Stopped after 2 of 10 runs: the recorded points reached the bound of 10 for one check.",
                  checker->getResultText());
        EXPECT_EQ(2, j->simulatedRuns);
        ASSERT_EQ(1u, j->simulationData.size());
        ASSERT_EQ(2u, j->simulationData[0].runs.size());
        for (const std::vector<SimulationPoint>& points : j->simulationData[0].runs) {
            EXPECT_EQ((Points{{0, 0}, {1, 1}, {2, 3}, {3, 7}}), pointsOf(points));
        }

        // With an acceptance predicate the note follows the count of runs.
        j = run("simulate 10 [#<=3] { i } : i > 6");
        EXPECT_EQ("Tried 2 runs in total and found 2 accepting runs. Stopped after 2 of 10 runs: the recorded "
                  "points reached the bound of 10 for one check.",
                  checker->getResultText());

        // Within the bound nothing is said.
        checker->setSimulationPointLimit(0);
        j = run("simulate 100 [#<=3] { i }");
        EXPECT_EQ("", checker->getResultText());
        EXPECT_EQ(100u, j->simulationData[0].runs.size());
    }

    TEST_F(SimulationCheckTest, ProgressIsReportedOnlyWhenAskedFor)
    {
        for (bool progress : {false, true}) {
            options.progress = progress;
            load(simulationReachesB());
            for (const char* query : {"E[<=10; 3](max: x)", "simulate 3 [<=10] { x }"}) {
                base::Pointer<TestJob> j = run(query);
                EXPECT_EQ('T', letter(j->getStatus())) << query;
                // At least one step per run.
                EXPECT_EQ(progress, j->ticks >= 3) << query << " " << j->ticks;
                EXPECT_EQ(progress, j->ticks != 0) << query << " " << j->ticks;
            }
        }
    }

    TEST_F(SimulationCheckTest, FaultsOfRunsEndInErrorWithTheirReport)
    {
        load(timeLocked());
        for (const char* query : {"E[<=10; 3](max: x)", "simulate 2 [<=10] { x }", "simulate 2 [<=10] { x } : 1 : x > 5"}) {
            base::Pointer<TestJob> j = run(query);
            EXPECT_EQ('E', letter(j->getStatus())) << query;
            const std::string text = checker->getResultText();
            EXPECT_NE(std::string::npos, text.find("is time-locked.")) << query << ": " << text;
            EXPECT_EQ(std::string::npos, text.find("runs")) << query << ": " << text;
            EXPECT_FALSE(j->histogram.counts) << query;
        }
    }

    TEST_F(SimulationCheckTest, ObservedValuesMustBeNumbers)
    {
        load(doubling());
        base::Pointer<TestJob> j = run("simulate 1 [<=3] { exp(1000.0 * x) }");
        EXPECT_EQ('E', letter(j->getStatus()));
        ASSERT_TRUE(model->hasErrors());
        EXPECT_EQ("Overflow on observed variable", model->getErrors()[0].message);
        model->clearErrors();
    }

    TEST_F(SimulationCheckTest, DumpStateWritesTheLastSamplesOfEveryRun)
    {
        char folder[] = "/tmp/korval-tail-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(folder));
        char previous[4096];
        ASSERT_NE(nullptr, ::getcwd(previous, sizeof previous));
        ASSERT_EQ(0, ::chdir(folder));
        ::setenv("KORVAL_DUMP_STATE", "", 1);
        load(doubling());
        base::Pointer<TestJob> j = run("simulate 2 [#<=3] { i, x }");
        ::unsetenv("KORVAL_DUMP_STATE");
        std::ifstream in("simulation_tail.log");
        std::stringstream tail;
        tail << in.rdbuf();
        std::remove("simulation_tail.log");
        ASSERT_EQ(0, ::chdir(previous));
        ::rmdir(folder);
        EXPECT_EQ('T', letter(j->getStatus()));
        EXPECT_EQ(" 3 7 3 0\n 3 7 3 0\n", tail.str());
    }
}

namespace
{
    TEST_F(SimulationCheckTest, CompilingASimulationWritesTheObservationFields)
    {
        load(doubling());
        const struct
        {
            const char* query;
            size_t observed;
        } cases[] = {
            {"simulate 2 [#<=3] { i, x, 1 }", 3},
            {"simulate 2 [<=3] { x } : 3 : i > 2", 1},
            {"simulate 2 [<=3] { i, x } : i > 2", 2},
        };
        for (const auto& c : cases) {
            base::Pointer<TestJob> j = job(c.query);
            const base::Pointer<System> system = checker->getSystem();
            // Left over from an earlier compilation: both are written afresh.
            system->observationMark = true;
            system->observationSummary = true;
            checker->compileProperty(j.get());
            EXPECT_EQ(c.observed, j->simulationData.size()) << c.query;
            EXPECT_FALSE(system->observationMark) << c.query << ": cleared before each observed expression";
            EXPECT_FALSE(system->observationSummary) << c.query << ": no observed expression set the mark";
        }
    }
}
