// Probability comparisons and MITL probabilities checked through the model
// checker as the server checks them. Models whose runs reach their goals at
// fixed times make the numbers of runs and the decisions exact.

#include "CheckerFixture.h"

#include "base/PropertyKeys.h"
#include "base/RandomGenerator.h"
#include "checker/ProbaCompareChecker.h"
#include "checker/ResultSinks.h"
#include "runtime/ConcreteState.h"

using namespace checkertest;

namespace
{
    /** P reaches B between time 1 and 2 and never C. */
    std::string reachesB()
    {
        // A's invariant x <= 2 and the guard x >= 1 make every run leave A somewhere in [1, 2] and
        // enter B. C has no incoming edge, so <> P.C fails on every run.
        return oneProcess("clock x;", {{"A", "x <= 2"}, {"B", ""}, {"C", ""}}, {{"A", "B", "x >= 1", "", ""}});
    }

    /** Slow leaves W at time 50, Fast at time 10. */
    std::string slowAndFast()
    {
        // Both processes come from one template. The invariant c <= d and the guard c >= d force
        // each to leave W exactly at d, so Fast enters G at 10 and Slow at 50.
        return benchmodels::document(
            "clock x, y;",
            benchmodels::templateXml("S", "clock &c, const int d", "", {{"W", "c <= d"}, {"G", ""}}, "W",
                                     {{"W", "G", "c >= d", "", ""}}),
            "Slow = S(x, 50); Fast = S(y, 10);", "Slow, Fast");
    }

    /** P reaches C after two steps at time 4; D never. */
    std::string twoSteps()
    {
        // The invariant x <= 2 and the guard x >= 2 pin each step at 2 time units, and the reset
        // restarts x. A -> B happens at 2 and B -> C at 4. D has no incoming edge.
        return oneProcess("clock x;", {{"A", "x <= 2"}, {"B", "x <= 2"}, {"C", ""}, {"D", ""}},
                          {{"A", "B", "x >= 2", "", "x = 0"}, {"B", "C", "x >= 2", "", ""}});
    }

    /** L is entered at once and blocks time without a way out. */
    std::string timeLock()
    {
        // A -> L has no guard and resets x. L's invariant x <= 5 then caps time, and L has no
        // outgoing edge, so every run stops there time-locked.
        return oneProcess("clock x;", {{"A", "x <= 1"}, {"L", "x <= 5"}, {"B", ""}}, {{"A", "L", "", "", "x = 0"}});
    }

    class ComparisonMitlTest : public CheckerFixture
    {
    protected:
        ComparisonMitlTest()
        {
            // Each test starts from the statistical defaults with parametric comparisons off, so a
            // comparison gives one test and an empty series unless a test turns them on. The fixed
            // seed makes the run counts repeat exactly.
            options.setStatisticalDefaults();
            options.smcParametric = false;
            base::RandomGenerator::setSeed(20261215);
        }

        // Returns the message of the exception that run throws. If nothing is thrown, it records a
        // failure and returns an empty string, so the caller's comparison with the expected
        // message fails as well.
        std::string refusal(const std::string& query)
        {
            try {
                run(query);
            } catch (const std::exception& e) {
                return e.what();
            }
            ADD_FAILURE() << query << " was not refused";
            return "";
        }
    };

    TEST_F(ComparisonMitlTest, ComparisonsDecideAfterTheRunsTheirTestsNeed)
    {
        load(reachesB());
        struct Case
        {
            const char* query;
            char verdict;
            const char* text;
        };
        // Each pair takes one run per formula, so 30 pairs show as 60 runs and 291 pairs as 582.
        // When both sides hold on the same runs, as in B against B, or C against C where both
        // fail, no pair is discordant and only the concordance test ends. [] not P.C holds on
        // every run while [] P.A fails once A is left by time 2, so the left side wins. A step
        // bound of 0 keeps only the initial state, where A holds and B does not.
        const Case cases[] = {
            // The ratio test decides after 30 discordant pairs.
            {"Pr[<=10](<> P.B) >= Pr[<=10](<> P.C)", 'T',
             "(60 runs) Pr(..)/Pr(..) >= 1.1 with confidence 0.95.\n"},
            {"Pr[<=10](<> P.C) >= Pr[<=10](<> P.B)", 'F',
             "(60 runs) Pr(..)/Pr(..) <= 0.9 with confidence 0.95.\n"},
            // The concordance test finds equal probabilities after 291 pairs.
            {"Pr[<=10](<> P.B) >= Pr[<=10](<> P.B)", 'T',
             "(582 runs) Pr(..)/Pr(..) >= 1.1 with confidence 0.95.\n"},
            {"Pr[<=10](<> P.C) >= Pr[#<=3](<> P.C)", 'T',
             "(582 runs) Pr(..)/Pr(..) >= 1.1 with confidence 0.95.\n"},
            // Box formulas hold on runs that never reach the negation; each formula has its own bound.
            {"Pr[<=10]([] not P.C) >= Pr[<=10]([] P.A)", 'T',
             "(60 runs) Pr(..)/Pr(..) >= 1.1 with confidence 0.95.\n"},
            {"Pr[#<=0]([] P.A) >= Pr[<=10]([] P.A)", 'T',
             "(60 runs) Pr(..)/Pr(..) >= 1.1 with confidence 0.95.\n"},
            {"Pr[#<=0](<> P.B) >= Pr[x<=10](<> P.B)", 'F',
             "(60 runs) Pr(..)/Pr(..) <= 0.9 with confidence 0.95.\n"},
        };
        for (const Case& c : cases) {
            base::Pointer<TestJob> j = run(c.query);
            EXPECT_EQ(c.verdict, letter(j->getStatus())) << c.query;
            EXPECT_EQ(c.text, checker->getResultText()) << c.query;
            // With parametric comparisons off, no per-bound series is filled.
            EXPECT_EQ(0, j->comparison.count) << c.query;
        }
    }

    TEST_F(ComparisonMitlTest, InvalidComparisonSettingsAreRefusedBeforeAnyRun)
    {
        struct Case
        {
            double deltaMinus, deltaPlus, u0, u1;
            const char* message;
        };
        const Case cases[] = {
            {0.01, 0.01, 1, 1, "u0 and u1 must respect u0 < u1"},
            {0.01, 0.01, 1.2, 1.1, "u0 and u1 must respect u0 < u1"},
            {0.01, 0, 0.9, 1.1, "Invalid theta+delta = 1"},
            {0.99, 0.01, 0.9, 1.1, "Invalid theta-delta = 0"},
            {0.01, 0.01, 0, 1.1, "u0 must be > 0"},
            {0.01, 0.01, 0.9, -1, "u1 must be > 0"},
        };
        for (const Case& c : cases) {
            // Resetting the defaults before each case means only that case's four settings differ
            // from the defaults. Every case is expected to be refused before any run.
            options.setStatisticalDefaults();
            options.deltaMinus = c.deltaMinus;
            options.deltaPlus = c.deltaPlus;
            options.u0 = c.u0;
            options.u1 = c.u1;
            load(reachesB());
            EXPECT_EQ(c.message, refusal("Pr[<=10](<> P.B) >= Pr[<=10](<> P.C)"));
        }
    }

    TEST_F(ComparisonMitlTest, ParametricComparisonsDecideEveryBoundFromTheSameRuns)
    {
        options.smcParametric = true;
        load(slowAndFast());
        // Slow reaches G at 50; Fast stays in W until 10.
        base::Pointer<TestJob> j = run("Pr[<=100](<> Slow.G) >= Pr[<=100]([] Fast.W)");
        EXPECT_EQ('T', letter(j->getStatus()));
        EXPECT_EQ("(582 runs) Pr(..)/Pr(..) >= 1.1 with confidence 0.95.\n", checker->getResultText());
        const ComparisonSeries& series = j->comparison;
        EXPECT_EQ("time", series.title);
        // A width of 0.5 over bounds up to 100 gives 100 / 0.5 = 200 bounds.
        ASSERT_EQ(200, series.count);
        ASSERT_EQ(200u, series.values.size());
        // Plotted at the bounds decided: 0.5, 1.0, ..., 100.0.
        EXPECT_EQ(0.5, series.minimum);
        EXPECT_EQ(0.5, series.width);
        EXPECT_EQ(100.0, series.maximum);
        for (int i = 0; i < 200; ++i) {
            // Here i = 0 gives bound 0.5 and i = 199 gives 100. Below 10 only the right side holds
            // (0.0). From 10 to below 50 neither holds (0.5, a tie). From 50 the left side alone
            // holds (1.0). For example, bound 20 expects 0.5.
            const double bound = (i + 1) * 0.5;
            const double expected = bound < 10 ? 0.0 : bound < 50 ? 0.5 : 1.0;
            EXPECT_EQ(expected, series.values[static_cast<size_t>(i)]) << "bound " << bound;
        }

        // Unequal bounds, or a step bound against a time bound: one test only.
        for (const char* query : {"Pr[<=100](<> Slow.G) >= Pr[<=99]([] Fast.W)",
                                  "Pr[#<=100](<> Slow.G) >= Pr[<=100]([] Fast.W)"}) {
            // A count of 0 means these queries were decided by a single test with no series.
            EXPECT_EQ(0, run(query)->comparison.count) << query;
        }
    }

    TEST_F(ComparisonMitlTest, ParametricStepBoundsCountSteps)
    {
        options.smcParametric = true;
        // With width 1 and a step bound of 4, the series has five bounds, 1 to 5 steps. At step 1
        // neither C nor D is reached (a tie, 0.5). From step 2 only C is reached (1.0).
        options.bucketWidth = 1;
        load(twoSteps());
        // C is reached at step 2, at time 4.
        base::Pointer<TestJob> j = run("Pr[#<=4](<> P.C) >= Pr[#<=4](<> P.D)");
        EXPECT_EQ('T', letter(j->getStatus()));
        const ComparisonSeries& series = j->comparison;
        EXPECT_EQ("steps", series.title);
        EXPECT_EQ(1.0, series.minimum);
        EXPECT_EQ(1.0, series.width);
        EXPECT_EQ(std::vector<double>({0.5, 1.0, 1.0, 1.0, 1.0}), series.values);
    }

    TEST_F(ComparisonMitlTest, TheNumberOfParametricBoundsIsCapped)
    {
        options.smcParametric = true;
        struct Case
        {
            double width;
            uint32_t count;
            int32_t bounds;
            double step;
        };
        // Width 0 with 7 buckets splits bound 1 into sevenths. Width 0.25 gives 0.25 to 1.25, five
        // bounds. Width 1e-9 would need about 1e9 bounds and is held at maxBounds. Width 2 exceeds
        // the bound 1, so no series is made.
        const Case cases[] = {
            {0, 7, 7, 1.0 / 7},
            {0.25, 0, 5, 0.25}, // the bounds go one width past the query's
            {1e-9, 0, ProbaCompareChecker::maxBounds, 1.0 / ProbaCompareChecker::maxBounds},
            {2, 0, 0, 0.0}, // a width beyond the bound: one test, no series
        };
        for (const Case& c : cases) {
            options.bucketWidth = c.width;
            options.bucketCount = c.count;
            load(reachesB());
            // A holds at once: the first formula holds at every bound, the second at none.
            base::Pointer<TestJob> j = run("Pr[<=1](<> P.A) >= Pr[<=1](<> P.C)");
            EXPECT_EQ('T', letter(j->getStatus())) << c.width << " " << c.count;
            EXPECT_EQ(c.bounds, j->comparison.count) << c.width << " " << c.count;
            if (c.bounds == 0) {
                EXPECT_TRUE(j->comparison.values.empty());
                continue;
            }
            EXPECT_DOUBLE_EQ(c.step, j->comparison.width) << c.width << " " << c.count;
            EXPECT_EQ(static_cast<size_t>(c.bounds), j->comparison.values.size());
            // The last bound, like every bound here, sees only the left formula hold, which is
            // recorded as 1.0.
            EXPECT_EQ(1.0, j->comparison.values.back());
        }
    }

    TEST_F(ComparisonMitlTest, PairsStopAtTheRunLimit)
    {
        load(reachesB());
        base::Pointer<TestJob> j = job("Pr[<=10](<> P.B) >= Pr[<=10](<> P.B)");
        // The checker is wired by hand, as the model checker wires it. It gets the compiled job, a
        // stop sink, a run limit and the system, job, alpha and beta properties, and all of these
        // are set before prepare.
        checker->compileProperty(j.get());
        ProbaCompareChecker comparison;
        SimpleStop stop;
        comparison.setSink(&stop);
        comparison.runLimit = 10;
        System* system = checker->getSystem().get();
        // alpha and beta are passed by address, so they are locals that must outlive tryPut.
        double alpha = 0.05, beta = 0.05;
        comparison.setProperty(&base::keys::SYSTEM, system);
        comparison.setProperty(&base::keys::JOB, j.get());
        comparison.setProperty(&base::keys::ALPHA, &alpha);
        comparison.setProperty(&base::keys::BETA, &beta);
        comparison.prepare();
        std::unique_ptr<ConcreteState> initial = ConcreteState::createInitial(system);
        try {
            // Equal formulas need many concordant pairs, far more than the limit of 10 runs
            // allows. The pair loop is therefore expected to throw before a decision is reached.
            comparison.tryPut(initial.get());
            ADD_FAILURE() << "no limit";
        } catch (const RuntimeException& e) {
            EXPECT_STREQ("Overflow in the number of runs: 12", e.what());
        }
        // unprepare is still called after the exception, and the number of runs counted stops at
        // the limit of 10.
        comparison.unprepare();
        EXPECT_EQ(10, comparison.getTotalRuns());
    }

    TEST_F(ComparisonMitlTest, FaultsOfRunsEndInErrorWithTheirReport)
    {
        options.smcParametric = true;
        load(timeLock());
        for (const char* query : {"Pr[<=10](<> P.B) >= Pr[<=10](<> P.B)", "MITL (X P.B)"}) {
            base::Pointer<TestJob> j = run(query);
            EXPECT_EQ('E', letter(j->getStatus())) << query;
            // Both the comparison and the MITL run hit L's time lock. The job ends in error with
            // the lock reported and no run count in the text.
            EXPECT_NE(std::string::npos, checker->getResultText().find("is time-locked.")) << checker->getResultText();
            EXPECT_EQ(std::string::npos, checker->getResultText().find("runs)")) << query;
            EXPECT_EQ(0, j->comparison.count) << query;
        }
    }

    TEST_F(ComparisonMitlTest, MitlEstimatesPlanTheirRunsFromAlphaAndEpsilon)
    {
        struct Case
        {
            double alpha, epsilon;
            int32_t runs;
            const char* text;
        };
        const Case cases[] = {
            {0.05, 0.05, 738, "(738 runs) Pr(MITL ) in [0.95,1]\nwith confidence 0.95.\n"},
            {0.01, 0.1, 265, "(265 runs) Pr(MITL ) in [0.9,1]\nwith confidence 0.99.\n"},
        };
        for (const Case& c : cases) {
            options.alpha = c.alpha;
            options.epsilon = c.epsilon;
            load(reachesB());
            // The atom holds initially: decided at the first step, over time 0.
            base::Pointer<TestJob> j = run("MITL P.A");
            EXPECT_EQ('T', letter(j->getStatus()));
            EXPECT_EQ(c.text, checker->getResultText());
            EXPECT_EQ(1.0, j->value);
            const Histogram& h = j->histogram;
            ASSERT_TRUE(h.counts);
            EXPECT_EQ("run duration in time", h.title);
            EXPECT_TRUE(h.timeValued);
            EXPECT_EQ(c.runs, h.runs);
            EXPECT_EQ(0, h.runsNotSampled);
            // Every run is decided at time 0, so the duration histogram is a single point at 0.
            EXPECT_EQ(0.0, h.minimum);
            EXPECT_EQ(0.0, h.maximum);
        }
        options.alpha = 0.05;
        // By the same count, epsilon 1e-6 would need about 1.84e12 runs, so the query is refused
        // before running.
        options.epsilon = 1e-6;
        load(reachesB());
        EXPECT_EQ("Overflow in the number of runs: 1.84444e+12", refusal("MITL P.A"));
    }

    TEST_F(ComparisonMitlTest, MitlRunsAreDecidedWhereTheirFormulaFolds)
    {
        load(reachesB());
        // B is entered between 1 and 2, and the until is decided over that state.
        base::Pointer<TestJob> reached = run("MITL (P.A U[0;5] P.B)");
        // Every run reaches B within [0, 5], and the runs end when B is entered at a time in [1,
        // 2]. That is what the histogram's bounds check.
        EXPECT_EQ(1.0, reached->value);
        ASSERT_TRUE(reached->histogram.counts);
        EXPECT_GE(reached->histogram.minimum, 1.0);
        EXPECT_LE(reached->histogram.maximum, 2.0);
        EXPECT_EQ(0, reached->histogram.runsNotSampled);

        struct Case
        {
            const char* query;
            double value;
        };
        const Case cases[] = {
            {"MITL (P.A U[0;0] P.B)", 0.0},  // the first step already takes longer
            {"MITL (P.A U[3;5] P.B)", 0.0},  // A is left too early
            {"MITL (X P.B)", 1.0},
            {"MITL (X (X P.B))", 0.0},       // the run ends with the wait in B, one step short
            {"MITL (P.C \\/ (X P.B))", 1.0},
            {"MITL (P.A /\\ P.C)", 0.0},
            {"MITL (P.C R[0;1] P.A)", 1.0},  // A holds until past 1
            {"MITL (P.C R[0;5] P.A)", 0.0},
        };
        for (const Case& c : cases) {
            base::Pointer<TestJob> j = run(c.query);
            EXPECT_EQ('T', letter(j->getStatus())) << c.query;
            EXPECT_EQ(c.value, j->value) << c.query;
            // In these cases a histogram is allocated exactly when some run satisfied the formula,
            // so a value of 0 leaves counts null.
            EXPECT_EQ(c.value == 0.0, !j->histogram.counts) << c.query;
        }
    }

    TEST_F(ComparisonMitlTest, MitlIsRefusedOnModelsWithRealsWhileComparisonsRun)
    {
        // The update x = 1.5 gives the clock a non-integer value. MITL is refused on such a model,
        // while the comparison still runs and holds.
        load(oneProcess("clock x;", {{"A", "x <= 2"}, {"B", ""}}, {{"A", "B", "x >= 1", "", "x = 1.5"}}));
        EXPECT_EQ("$Property_cannot_be_checked_on_this_system", refusal("MITL P.A"));
        EXPECT_EQ('T', verdict("Pr[<=10](<> P.B) >= Pr[<=10](<> P.A)"));
    }
}
