// The R piece and the plot text of statistical answers: which pieces a job
// gets, in which order.

#include "checker/AbstractJob.h"
#include "server/StatisticalAnswer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
    // A minimal concrete job: its property entry carries only the given type and an empty
    // expression, and progress and error do nothing, so each answer depends only on the fields a
    // test sets, such as value, histogram, comparison and run counts.
    class Job : public AbstractJob
    {
    public:
        explicit Job(int32_t type) : AbstractJob(PropertyBuilder::entry_t{1, 0, type, ZALT::expression_t()}) {}
        void progress() override {}
        void error(const char*) override {}
    };

    // Every call formats with the statistical defaults, so the expected texts below hold only for
    // those settings.
    VerifierOptions defaults()
    {
        VerifierOptions options;
        options.setStatisticalDefaults();
        return options;
    }

    /** The titles of the plot lines, in order. */
    std::vector<std::string> plotTitles(const std::string& text)
    {
        // A line is kept when it starts with "P '", since rfind at position 0 checks only the
        // start; the title runs from index 3 to the next quote, so "P 'Frequency Histogram' 'x'
        // 'y'" yields Frequency Histogram.
        std::vector<std::string> titles;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("P '", 0) == 0) {
                titles.push_back(line.substr(3, line.find('\'', 3) - 3));
            }
        }
        return titles;
    }

    // The newline is kept; with no newline, npos + 1 wraps to 0 and the result is empty.
    std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

    TEST(StatisticalAnswerTest, EstimateWithRunLengths)
    {
        Job job(PT_PROB_ESTIMATE_DIAMOND);
        job.value = 1.0;
        job.histogram.compute(true, 0, 0.0, {1.0, 1.5, 2.0}, 3, "run duration in time");
        const std::string text = statisticalResultText(job, defaults());
        // Every line of the answer ends in a backslash before the newline.
        EXPECT_EQ("R [0.95,1]\\\n", firstLine(text));
        const std::vector<std::string> expected = {
            "Probability Density Distribution", "Probability Density Confidence Intervals",
            "Probability Distribution",         "Probability Confidence Intervals",
            "Cumulative Probability Distribution", "Cumulative Probability Confidence Intervals",
            "Frequency Histogram"};
        EXPECT_EQ(expected, plotTitles(text));
        // The label handed to compute becomes the x-axis title of the density plot.
        EXPECT_NE(std::string::npos, text.find("' 'run duration in time' 'probability density'\\\n"));
    }

    TEST(StatisticalAnswerTest, PiecesByTypeAndData)
    {
        struct Case
        {
            const char* name;
            int32_t type;
            double value;
            bool histogram;
            std::string rPiece;
            size_t plots;
        };
        // Without histogram data only the R piece is written; a hypothesis test, a negative value
        // or a symbolic type gives no text at all, while an expectation with data gives R, the
        // value and five plots.
        const Case cases[] = {
            {"estimate without samples", PT_PROB_ESTIMATE_DIAMOND, 0.02, false, "R [0,0.07]\\\n", 0},
            {"box estimate near 1", PT_PROB_ESTIMATE_BOX, 0.98, false, "R [0.93,1]\\\n", 0},
            {"hypothesis test", PT_PROB_TEST_DIAMOND, 0.5, false, "", 0},
            {"failed estimate", PT_PROB_ESTIMATE_DIAMOND, -1.0, false, "", 0},
            {"expected value", PT_EXPECTATION, 3.5, true, "R 3.5\\\n", 5},
            {"symbolic", PT_EF, 0.0, false, "", 0},
        };
        for (const Case& c : cases) {
            Job job(c.type);
            job.value = c.value;
            if (c.histogram) {
                job.histogram.compute(false, 0, 0.0, {3, 4}, 2, "max: x");
            }
            const std::string text = statisticalResultText(job, defaults());
            // With an empty rPiece this compares an empty prefix and always passes, so the exact
            // check below carries those cases.
            EXPECT_EQ(c.rPiece, text.substr(0, c.rPiece.size())) << c.name;
            EXPECT_EQ(c.plots, plotTitles(text).size()) << c.name;
            if (c.plots == 0) {
                EXPECT_EQ(c.rPiece, text) << c.name;
            }
        }
    }

    TEST(StatisticalAnswerTest, ComparisonPlot)
    {
        Job job(PT_PROB_COMPARE);
        job.value = 1.0;
        job.comparison.values = {0.0, 0.5, 1.0};
        job.comparison.minimum = 1.0;
        job.comparison.maximum = 2.0;
        job.comparison.width = 0.5;
        job.comparison.count = 3;
        // The D line gives the count 3, then x y pairs with x starting at minimum and growing by
        // width: (1, 0), (1.5, 0.5), (2, 1).
        EXPECT_EQ("P 'Probability comparison' 'values' 'probability'\\\n"
                  "D 'comparison' b 0xA0A0A0 3 1 0 1.5 0.5 2 1 \\\n"
                  "C value 0.0 means less-than is true.\\\n"
                  "C value 0.5 means probabilities are indistuinguishable.\\\n"
                  "C value 1.0 means greater-than is true.\\\n",
                  statisticalResultText(job, defaults()));
        // A negative result still shows the series.
        job.value = -1.0;
        EXPECT_EQ(1u, plotTitles(statisticalResultText(job, defaults())).size());
    }

    TEST(StatisticalAnswerTest, AcceptedRunsOfASimulation)
    {
        struct Case
        {
            int32_t accepted;
            int32_t runs;
            const char* lowerPrefix;
            const char* upperPrefix;
        };
        const Case cases[] = {{10, 10, "R [0.69", ",1]"}, {0, 10, "R [0,0.30", "]"}, {0, 0, "R [0,1]", "]"}};
        for (const Case& c : cases) {
            Job job(PT_SIMULATE_FILTER);
            job.hasPredicate = true;
            job.acceptedRuns = c.accepted;
            job.simulatedRuns = c.runs;
            const std::string text = statisticalResultText(job, defaults());
            // Position 0 from rfind means the text starts with the prefix: all runs accepted gives
            // an upper end of 1, none accepted gives a lower end of 0, and no runs at all gives
            // [0,1].
            EXPECT_EQ(0u, text.rfind(c.lowerPrefix, 0)) << text;
            EXPECT_NE(std::string::npos, text.find(std::string(c.upperPrefix) + "\\\n")) << text;
        }
    }

    TEST(StatisticalAnswerTest, SimulationPlotShadesEachExpression)
    {
        // Six expressions: hues 60 apart; only the first two were observed.
        std::vector<SimulationData> data(6);
        data[0].name = "x";
        data[0].runs = {{{0, 0}, {1, 1}}, {{0, 0}}};
        data[1].name = "n";
        data[1].runs = {{{0, 2}}};
        std::ostringstream out;
        writeSimulationPlot(data, out, "time");
        // Each run becomes its own D line with its point count and x y pairs; only the first run
        // of an expression carries its name.
        EXPECT_EQ("P 'Simulations (2)' 'time' 'value'\\\n"
                  "D 'x' l 0xff0000 2 0 0 1 1 \\\n"
                  "D '' l 0xff0000 1 0 0 \\\n"
                  "D 'n' l 0xb4b400 1 0 2 \\\n",
                  out.str());

        std::ostringstream none;
        writeSimulationPlot({}, none, "time");
        data[0].runs.clear();
        // Nothing is written for no expressions, nor once the first expression has no runs, even
        // though the second still has one.
        writeSimulationPlot(data, none, "time");
        EXPECT_EQ("", none.str());
    }
}
