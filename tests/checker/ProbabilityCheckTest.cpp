// Probability queries run through the model checker as the server runs
// them. Models whose runs always or never reach the goal make the number of
// runs and the estimates exact.

#include "CheckerFixture.h"

#include "base/RandomGenerator.h"

#include <cstdlib>
#include <sstream>

using namespace checkertest;
using benchmodels::EdgeText;
using benchmodels::LocationText;

namespace
{
    /** Every run reaches B between time 1 and 2. */
    std::string alwaysReaches()
    {
        // Invariant x <= 2 forces the edge out of A by time 2, and its guard x >= 1 allows it no
        // earlier than time 1; the queries below name the process P.
        return oneProcess("clock x;", {{"A", "x <= 2"}, {"B", ""}}, {{"A", "B", "x >= 1", "", ""}});
    }

    /** Every run goes to C and stays there; B is never reached. */
    std::string neverReaches()
    {
        // The only edge out of A goes to C, which has no edge out, so the invariant x <= 2 sends
        // every run to C before time 2.
        return oneProcess("clock x;", {{"A", "x <= 2"}, {"B", ""}, {"C", ""}}, {{"A", "C", "", "", ""}});
    }

    class ProbabilityCheckTest : public CheckerFixture
    {
    protected:
        // Each test starts from the statistical defaults and one fixed seed, so the random runs,
        // and with them the counts and texts expected below, repeat from one execution to the
        // next.
        ProbabilityCheckTest()
        {
            options.setStatisticalDefaults();
            base::RandomGenerator::setSeed(20261214);
        }
    };

    // When every run ends the same way, each run moves the sequential test by the same step:
    // ln(0.95/0.05)/ln(0.51/0.49) ≈ 2.944/0.040 ≈ 73.6, so the decision falls on run 74 whichever
    // way it goes.
    TEST_F(ProbabilityCheckTest, HypothesisTestsDecideAfterExactly74Runs)
    {
        struct Case
        {
            std::string model;
            const char* query;
            char verdict;
            const char* text;
        };
        // Each case gives the expected letter of the job status and the exact result text; the
        // bound 0.5 shows in the hypotheses as 0.51 and 0.49.
        const Case cases[] = {
            {alwaysReaches(), "Pr[<=10](<> P.B) >= 0.5", 'T', "(74 runs) H0: Pr(<> ...) >= 0.51\nwith confidence 0.95.\n"},
            {neverReaches(), "Pr[<=10](<> P.B) >= 0.5", 'F', "(74 runs) H1: Pr(<> ...) <= 0.49\nwith confidence 0.95.\n"},
            // Box: a run fails where it reaches the negated formula.
            {alwaysReaches(), "Pr[<=10]([] P.A) >= 0.5", 'F', "(74 runs) H1: Pr([] ...) <= 0.49\nwith confidence 0.95.\n"},
            {neverReaches(), "Pr[<=10]([] not P.B) >= 0.5", 'T', "(74 runs) H0: Pr([] ...) >= 0.51\nwith confidence 0.95.\n"},
            // At most p is the test of the dual formula with at least 1 - p.
            {neverReaches(), "Pr[<=10](<> P.B) <= 0.5", 'T', "(74 runs) H0: Pr([] ...) >= 0.51\nwith confidence 0.95.\n"},
            {alwaysReaches(), "Pr[#<=5](<> P.B) >= 0.5", 'T', "(74 runs) H0: Pr(<> ...) >= 0.51\nwith confidence 0.95.\n"},
        };
        // Each case loads its model afresh before it runs its query.
        for (const Case& c : cases) {
            load(c.model);
            base::Pointer<TestJob> j = run(c.query);
            EXPECT_EQ(c.verdict, letter(j->getStatus())) << c.query;
            EXPECT_EQ(c.text, checker->getResultText()) << c.query;
        }
    }

    // 738 fits ln(2/0.05)/(2·0.05²) = ln 40/0.005 ≈ 737.8, rounded up; [0.95,1] is the estimate 1
    // widened by 0.05 and clamped at 1.
    TEST_F(ProbabilityCheckTest, EstimatesMake738RunsAndKeepTheRunLengths)
    {
        load(alwaysReaches());
        base::Pointer<TestJob> j = run("Pr[<=10](<> P.B)");
        EXPECT_EQ('T', letter(j->getStatus()));
        EXPECT_EQ("(738 runs) Pr(<> ...) in [0.95,1]\nwith confidence 0.95.\n", checker->getResultText());
        EXPECT_EQ(1.0, j->value);
        const Histogram& h = j->histogram;
        // counts must be set before the histogram fields below are read.
        ASSERT_TRUE(h.counts);
        EXPECT_EQ("run duration in time", h.title);
        EXPECT_TRUE(h.timeValued);
        EXPECT_EQ(738, h.runs);
        // Every run reached B, so every run gave a duration sample.
        EXPECT_EQ(0, h.runsNotSampled);
        // The goal is reached when A is left, between time 1 and 2.
        EXPECT_GE(h.minimum, 1.0);
        EXPECT_LE(h.maximum, 2.0);

        // A step bound records run lengths in steps rather than in time.
        base::Pointer<TestJob> steps = run("Pr[#<=3](<> P.B)");
        EXPECT_EQ(1.0, steps->value);
        EXPECT_EQ("run length in steps", steps->histogram.title);
        EXPECT_FALSE(steps->histogram.timeValued);
        EXPECT_EQ(1.0, steps->histogram.minimum); // one transition each
        EXPECT_EQ(1.0, steps->histogram.maximum);

        // A bound on a clock titles the histogram with that clock's name.
        base::Pointer<TestJob> clock = run("Pr[x<=10](<> P.B)");
        EXPECT_EQ(1.0, clock->value);
        EXPECT_EQ("x", clock->histogram.title);
    }

    TEST_F(ProbabilityCheckTest, EstimatesOfRunsThatNeverReachTheGoal)
    {
        load(neverReaches());
        // No run reaches B, so the estimate is 0 and its interval [-0.05,0.05] is clamped below to
        // [0,0.05].
        base::Pointer<TestJob> diamond = run("Pr[<=10](<> P.B)");
        EXPECT_EQ('T', letter(diamond->getStatus()));
        EXPECT_EQ(0.0, diamond->value);
        EXPECT_EQ("(738 runs) Pr(<> ...) in [0,0.05]\nwith confidence 0.95.\n", checker->getResultText());
        EXPECT_FALSE(diamond->histogram.counts); // no run gave a sample

        // The box of the negation holds on every run, so the same runs give 1.
        base::Pointer<TestJob> box = run("Pr[<=10]([] not P.B)");
        EXPECT_EQ(1.0, box->value);
        EXPECT_EQ("(738 runs) Pr([] ...) in [0.95,1]\nwith confidence 0.95.\n", checker->getResultText());

        // The until form stops a run where its left side fails.
        load(alwaysReaches());
        // x < 0 is false from the start, so every run stops at once without reaching B, and the
        // value is 0 although B is always reached.
        base::Pointer<TestJob> until = run("Pr[<=10](x < 0 U P.B)");
        EXPECT_EQ(0.0, until->value);
    }

    TEST_F(ProbabilityCheckTest, AStepBoundOfZeroTestsTheInitialStateOnly)
    {
        load(alwaysReaches());
        // With zero steps only the initial location is judged: the run starts in A, not in B.
        EXPECT_EQ(0.0, run("Pr[#<=0](<> P.B)")->value);
        EXPECT_EQ(1.0, run("Pr[#<=0](<> P.A)")->value);
        // A time bound of zero is refused instead of run, unlike a step bound of zero.
        EXPECT_EQ("$Invalid_bound_value", refusal("Pr[<=0](<> P.B)"));
    }

    TEST_F(ProbabilityCheckTest, InvalidSettingsAreRefusedBeforeAnyRun)
    {
        load(alwaysReaches());
        // With the query bound 0.5, deltaPlus 0.5 makes theta+delta 1, which is refused before any
        // run.
        options.deltaPlus = 0.5;
        load(alwaysReaches());
        EXPECT_EQ("Invalid theta+delta = 1", refusal("Pr[<=10](<> P.B) >= 0.5"));

        options.setStatisticalDefaults();
        // deltaMinus 0.5 likewise makes theta-delta 0.
        options.deltaMinus = 0.5;
        load(alwaysReaches());
        EXPECT_EQ("Invalid theta-delta = 0", refusal("Pr[<=10](<> P.B) >= 0.5"));

        options.setStatisticalDefaults();
        // With ε = 1e-6 the run count ln 40/(2·10⁻¹²) ≈ 1.84444e+12 is refused as an overflow.
        options.epsilon = 1e-6;
        load(alwaysReaches());
        EXPECT_EQ("Overflow in the number of runs: 1.84444e+12", refusal("Pr[<=10](<> P.B)"));

        // The checker is still usable afterwards.
        options.setStatisticalDefaults();
        load(alwaysReaches());
        EXPECT_EQ('T', verdict("Pr[<=10](<> P.B) >= 0.5"));
    }

    TEST_F(ProbabilityCheckTest, FaultsOfRunsEndInErrorWithTheirReport)
    {
        // Zero-time loop: time cannot pass in A and the loop keeps firing.
        const std::string zeno =
            oneProcess("clock x;", {{"A", "x <= 0"}, {"B", ""}}, {{"A", "A", "", "", "x = 0"}});
        // L is reached at once and blocks time at 5 without a way out.
        const std::string timeLock =
            oneProcess("clock x;", {{"A", "x <= 1"}, {"L", "x <= 5"}, {"B", ""}}, {{"A", "L", "", "", "x = 0"}});
        // Each representation and extrapolation pair is checked on the time-locked model and then
        // on the two models without faults.
        struct Setting
        {
            int32_t representation;
            int32_t extrapolation;
        };
        for (Setting s : {Setting{1, 0}, Setting{2, 0}, Setting{3, 0}, Setting{1, 4}}) {
            options.representation = s.representation;
            options.extrapolation = s.extrapolation;
            load(timeLock);
            base::Pointer<TestJob> locked = run("Pr[<=10](<> P.B) >= 0.5");
            EXPECT_EQ('E', letter(locked->getStatus())) << s.representation << " " << s.extrapolation;
            // A time-lock ends the check with an error that names it, with no run count in the
            // text and no histogram.
            EXPECT_NE(std::string::npos, checker->getResultText().find("is time-locked.")) << checker->getResultText();
            EXPECT_EQ(std::string::npos, checker->getResultText().find("runs)"));
            EXPECT_FALSE(locked->histogram.counts);
            // The letters of runs without faults do not depend on the zone settings either.
            load(alwaysReaches());
            EXPECT_EQ('T', verdict("Pr[<=10](<> P.B) >= 0.5"));
            EXPECT_EQ('T', verdict("Pr[<=10](<> P.B)"));
            load(neverReaches());
            EXPECT_EQ('F', verdict("Pr[<=10](<> P.B) >= 0.5"));
        }
        // The Zeno model is checked under representation 1 and extrapolation 0 only.
        options.representation = 1;
        options.extrapolation = 0;
        load(zeno);
        base::Pointer<TestJob> z = run("Pr[<=10](<> P.B)");
        EXPECT_EQ('E', letter(z->getStatus()));
        // The run is cut at the step limit named in the text, with an error letter and no
        // histogram.
        EXPECT_EQ("Run exceeds 1000000 steps: probably Zeno behavior.\n", checker->getResultText());
        EXPECT_FALSE(z->histogram.counts);
    }

    TEST_F(ProbabilityCheckTest, DumpStateWritesEveryRun)
    {
        load(alwaysReaches());
        ::setenv("KORVAL_DUMP_STATE", "", 1);
        // The dump goes to standard error while KORVAL_DUMP_STATE is set, so stderr is captured
        // only around the run, and the variable is cleared before any assertion.
        testing::internal::CaptureStderr();
        base::Pointer<TestJob> j = run("Pr[<=10](<> P.B) >= 0.5");
        const std::string dump = testing::internal::GetCapturedStderr();
        ::unsetenv("KORVAL_DUMP_STATE");
        EXPECT_EQ('T', letter(j->getStatus()));
        std::istringstream lines(dump);
        std::string line;
        int count = 0;
        while (std::getline(lines, line)) {
            // Each captured line must start with "1 " and mention P.B; at one line per run, the
            // count below is the 74 runs of the hypothesis test.
            EXPECT_EQ(0u, line.rfind("1 ", 0)) << line;
            EXPECT_NE(std::string::npos, line.find("P.B")) << line;
            ++count;
        }
        EXPECT_EQ(74, count);
    }

    TEST_F(ProbabilityCheckTest, TinyBucketWidthStaysWithinTheBucketCap)
    {
        // A width of 1e-12 over durations between 1 and 2 would ask for about 10^12 buckets; the
        // histogram must still hold at most maxBuckets and at least two.
        options.bucketWidth = 1e-12;
        load(alwaysReaches());
        base::Pointer<TestJob> j = run("Pr[<=10](<> P.B)");
        EXPECT_EQ('T', letter(j->getStatus()));
        ASSERT_TRUE(j->histogram.counts);
        EXPECT_LE(j->histogram.bucketCount, Histogram::maxBuckets);
        EXPECT_GE(j->histogram.bucketCount, 2u);
    }
}

namespace
{
    TEST(ProbabilityAnswerTest, EstimateIntervalsAreClampedToProbabilities)
    {
        // probabilityAnswer is called directly, with no model and no runs.
        VerifierOptions options;
        options.setStatisticalDefaults();
        struct Case
        {
            int32_t type;
            int32_t r;
            double p;
            const char* text;
        };
        // Estimates print p ± 0.05 clamped to [0,1]: 0.02 gives [-0.03,0.07], shown as [0,0.07],
        // and 0.98 gives [0.93,1.03], shown as [0.93,1]; an estimate with r 3 gives no text, while
        // the tests print H0 with p + 0.01 for r 0 and H1 with p - 0.01 for r 3.
        const Case cases[] = {
            {PT_PROB_ESTIMATE_DIAMOND, 0, 0.02, "Pr(<> ...) in [0,0.07]\nwith confidence 0.95.\n"},
            {PT_PROB_ESTIMATE_BOX, 1, 0.98, "Pr([] ...) in [0.93,1]\nwith confidence 0.95.\n"},
            {PT_PROB_ESTIMATE_DIAMOND, 0, 0.5, "Pr(<> ...) in [0.45,0.55]\nwith confidence 0.95.\n"},
            {PT_PROB_ESTIMATE_DIAMOND, 3, 0.5, ""},
            {PT_PROB_TEST_BOX, 0, 0.3, "H0: Pr([] ...) >= 0.31\nwith confidence 0.95.\n"},
            {PT_PROB_TEST_DIAMOND, 3, 0.3, "H1: Pr(<> ...) <= 0.29\nwith confidence 0.95.\n"},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.text, probabilityAnswer(c.type, c.r, c.p, options)) << c.type << " " << c.p;
        }
    }
}
