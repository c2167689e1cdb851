// Bucket rules of the histogram of a statistical answer and the plot text
// the client draws from it.

#include "simulation/Histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    // Inclusive at both ends: range(0, 9) gives the ten values 0 through 9.
    std::vector<double> range(int from, int to)
    {
        std::vector<double> values(static_cast<size_t>(to - from + 1));
        std::iota(values.begin(), values.end(), from);
        return values;
    }

    /** The lines of a plot text, each without its backslash and newline; fails on a line without them. */
    std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find("\\\n", start);
            EXPECT_NE(std::string::npos, end) << "unterminated line in: " << text.substr(start);
            if (end == std::string::npos) {
                break;
            }
            out.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return out;
    }

    // rfind from position 0 can only match at the start, which makes it a prefix test.
    bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

    TEST(HistogramTest, BucketRules)
    {
        struct Case
        {
            const char* name;
            bool timeValued;
            int bars;
            double width;
            std::vector<double> samples;
            double bucketWidth;
            std::vector<uint32_t> counts;
        };
        // Equal samples get the smallest width, 2.220446049250313e-16, so all three fall in one
        // bucket. Times 0 and 1 with four bars give width 0.25, with 1.0 counted in the last
        // bucket. A given width of 5 above the range 2 makes one bucket. {0, 1, 2}: sqrt(3) rounds
        // up to 2 bars and 2 / 2 gives width 1, so 2 is lowered into the second bucket, which then
        // counts 2.
        const Case cases[] = {
            {"equal samples", false, 0, 0.0, {3, 3, 3}, 2.220446049250313e-16, {3}},
            // sqrt(10) rounds up to 4 bars, 9 / 4 rounds to 2: five buckets, 9 in the last.
            {"0 to 9 in steps", false, 0, 0.0, range(0, 9), 2.0, {2, 2, 2, 2, 2}},
            // 10 / 4 = 2.5 rounds to 3: four buckets, 10 lowered into the last.
            {"0 to 10 in steps", false, 0, 0.0, range(0, 10), 3.0, {3, 3, 3, 2}},
            {"times with four bars", true, 4, 0.0, {0.0, 1.0}, 0.25, {1, 0, 0, 1}},
            {"width above the range", true, 0, 5.0, {1.0, 2.0, 3.0}, 5.0, {3}},
            {"whole-number width at least 1", false, 0, 0.0, {0, 1, 2}, 1.0, {1, 2}},
        };
        for (const Case& c : cases) {
            Histogram h;
            // The run count passed equals the sample count, so every run has a sample here.
            h.compute(c.timeValued, c.bars, c.width, c.samples, static_cast<int>(c.samples.size()), "t");
            ASSERT_TRUE(h.counts) << c.name;
            EXPECT_DOUBLE_EQ(c.bucketWidth, h.bucketWidth) << c.name;
            EXPECT_EQ(c.counts, std::vector<uint32_t>(h.counts.get(), h.counts.get() + h.bucketCount)) << c.name;
            // largestCount must equal the tallest bucket in the table.
            EXPECT_EQ(*std::max_element(c.counts.begin(), c.counts.end()), h.largestCount) << c.name;
        }
    }

    TEST(HistogramTest, EmptySamplesLeaveTheRecord)
    {
        Histogram h;
        // No samples with 10 runs leaves counts null, the title at "values" and runs at 0.
        h.compute(true, 0, 0.0, {}, 10, "t");
        EXPECT_FALSE(h.counts);
        EXPECT_EQ("values", h.title);
        EXPECT_EQ(0, h.runs);
    }

    TEST(HistogramTest, TinyWidthIsWidenedToTheBucketCap)
    {
        Histogram h;
        // A width of 1e-12 over the range 10 would need 1e13 buckets. It is widened until at most
        // maxBuckets cover 0 to 10, with the end samples in the first and last bucket.
        h.compute(true, 0, 1e-12, {0.0, 5.0, 10.0}, 3, "t");
        EXPECT_LE(h.bucketCount, Histogram::maxBuckets);
        EXPECT_GE(h.bucketWidth * h.bucketCount, 10.0 - 1e-9);
        EXPECT_EQ(1u, h.counts[0]);
        EXPECT_EQ(1u, h.counts[h.bucketCount - 1]);

        Histogram steps;
        // A million and one step values force the same widening for whole-number samples.
        steps.compute(false, 0, 1e-12, range(0, 1000000), 1000001, "t");
        EXPECT_LE(steps.bucketCount, Histogram::maxBuckets);
        EXPECT_EQ(steps.bucketWidth, std::floor(steps.bucketWidth)); // whole numbers stay whole
    }

    TEST(HistogramTest, NegativeWidthCountsAsNone)
    {
        Histogram h;
        // Gives the same five buckets of width 2 as the "0 to 9 in steps" case with no width.
        h.compute(false, 0, -3.0, range(0, 9), 10, "t");
        EXPECT_EQ(5u, h.bucketCount);
        EXPECT_DOUBLE_EQ(2.0, h.bucketWidth);
    }

    TEST(HistogramTest, CommentsCountRunsWithoutSamples)
    {
        Histogram h;
        // With 10 runs and 4 samples, 4 are displayed and 6 remain, giving probabilities 0.4 and
        // 0.6. The average is (1 + 2 + 3 + 6) / 4 = 3.
        h.compute(false, 0, 0.0, {1, 2, 3, 6}, 10, "steps");
        std::ostringstream out;
        h.comments(out, -1.0, -1.0);
        const std::vector<std::string> text = lines(out.str());
        ASSERT_EQ(3u, text.size());
        EXPECT_EQ("C Runs: 10 in total, 4 displayed, 6 remaining.", text[0]);
        EXPECT_EQ("C Probability sums: 0.4 displayed, 0.6 remaining.", text[1]);
        EXPECT_EQ("C Minimum, maximum, average: 1, 6, 3.", text[2]);
    }

    TEST(HistogramTest, ParameterLineOnlyFromConfidenceWritersWithPositiveAlpha)
    {
        Histogram h;
        // Two bars over the range 0 to 1 give bucket width 0.5 and two buckets, which the expected
        // parameter line repeats.
        h.compute(true, 2, 0.0, {0.0, 1.0, 1.0}, 4, "run duration in time");
        const double alpha = 0.05, epsilon = 0.01, none = 0.0;
        const std::string parameters = "C Parameters: \xce\xb1=0.05, \xce\xb5=0.01, bucket width=0.5, bucket count=2.";
        struct Writer
        {
            const char* name;
            std::function<void(std::ostream&, const double*)> write;
            bool confidence;
        };
        const Writer writers[] = {
            {"frequency", [&](std::ostream& o, const double*) { h.writeFrequencyHistogram(o); }, false},
            {"cumulative", [&](std::ostream& o, const double*) { h.writeCumulativeDistribution(o); }, false},
            {"probability", [&](std::ostream& o, const double*) { h.writeProbabilityDistribution(o); }, false},
            {"density", [&](std::ostream& o, const double*) { h.writeDensityDistribution(o); }, false},
            {"cumulative confidence",
             [&](std::ostream& o, const double* a) { h.writeCumulativeConfidence(o, a, &epsilon); }, true},
            {"probability confidence",
             [&](std::ostream& o, const double* a) { h.writeProbabilityConfidence(o, a, &epsilon); }, true},
            {"density confidence",
             [&](std::ostream& o, const double* a) { h.writeDensityConfidence(o, a, &epsilon); }, true},
        };
        for (const Writer& w : writers) {
            // Each writer runs once with alpha 0.05 and once with alpha 0.
            for (const double* a : {&alpha, &none}) {
                std::ostringstream out;
                w.write(out, a);
                const std::vector<std::string> text = lines(out.str());
                ASSERT_FALSE(text.empty()) << w.name;
                EXPECT_TRUE(startsWith(text[0], "P '")) << w.name;
                EXPECT_NE(std::string::npos, text[0].find("' 'run duration in time' '")) << w.name;
                const bool expected = w.confidence && *a > 0;
                EXPECT_EQ(expected, std::find(text.begin(), text.end(), parameters) != text.end())
                    << w.name << " alpha " << *a;
                // The average series is the fourth line from the end, or the fifth when the
                // parameter line follows it.
                EXPECT_TRUE(startsWith(text[text.size() - (expected ? 5 : 4)], "D 'average' pl 0x00DD00 2 ")) << w.name;
            }
        }
    }

    TEST(HistogramTest, FrequencyAndCumulativeSeries)
    {
        Histogram h;
        // Ten samples from 20 runs give five buckets of width 2 with two samples each.
        h.compute(false, 0, 0.0, range(0, 9), 20, "run length in steps");
        std::ostringstream frequency;
        h.writeFrequencyHistogram(frequency);
        const std::vector<std::string> f = lines(frequency.str());
        EXPECT_EQ("P 'Frequency Histogram' 'run length in steps' 'count'", f[0]);
        // After the colour, 5 is the point count, then each bucket's start and count: 0 2, 2 2,
        // and so on.
        EXPECT_EQ("D 'count' b 0x0000FF 5 0 2 2 2 4 2 6 2 8 2 ", f[1]);
        // The average 4.5 is drawn as a vertical line from 0 up to the largest count, 2.
        EXPECT_EQ("D 'average' pl 0x00DD00 2 4.5 0 4.5 2 ", f[2]);

        std::ostringstream cumulative;
        h.writeCumulativeDistribution(cumulative);
        const std::vector<std::string> c = lines(cumulative.str());
        // Each bucket adds 2 / 20 = 0.1, so the curve stops at 0.5 because 10 of the 20 runs have
        // no sample.
        EXPECT_EQ("D 'cumulative' l 0x000000 6 0 0 2 0.1 4 0.2 6 0.3 8 0.4 10 0.5 ", c[1]);
        EXPECT_EQ("D 'average' pl 0x00DD00 2 4.5 0 4.5 0.5 ", c[2]);
    }

    TEST(HistogramTest, ConfidenceLimitsBracketTheEstimate)
    {
        Histogram h;
        h.compute(false, 0, 0.0, range(0, 9), 10, "steps");
        const double alpha = 0.05, epsilon = 0.05;
        for (uint32_t i = 0; i < h.bucketCount; ++i) {
            // Each bucket holds 2 of 10 runs, so p = 0.2, and the limits must lie strictly on
            // either side of it.
            const double p = static_cast<double>(h.counts[i]) / h.runs;
            EXPECT_LT(binomialLowerLimit(h.runs, h.counts[i], alpha), p);
            EXPECT_GT(binomialUpperLimit(h.runs, h.counts[i], alpha), p);
        }
        // Zero successes pin the lower limit at 0, and all successes pin the upper limit at 1.
        EXPECT_EQ(0.0, binomialLowerLimit(10, 0, alpha));
        EXPECT_EQ(1.0, binomialUpperLimit(10, 10, alpha));
        // No trials or impossible counts are no library error: the whole range.
        EXPECT_EQ(0.0, binomialLowerLimit(0, 0, alpha));
        EXPECT_EQ(1.0, binomialUpperLimit(0, 0, alpha));
        EXPECT_EQ(1.0, binomialUpperLimit(3, 4, alpha));
        std::ostringstream out;
        h.writeCumulativeConfidence(out, &alpha, &epsilon);
        const std::vector<std::string> text = lines(out.str());
        // At x = 0 the cumulative value is 0, yet the upper limit already starts at 0.3. At x = 2
        // the value 0.2 lies above a lower limit that starts at 0.02.
        EXPECT_TRUE(startsWith(text[1], "D 'upper limit' k 0x0000DD 6 0 0.3"));
        EXPECT_TRUE(startsWith(text[2], "D 'cumulative probability' l 0x000000 6 0 0 2 0.2"));
        EXPECT_TRUE(startsWith(text[3], "D 'lower limit' k 0xDD0000 6 0 0 2 0.02"));
    }

    TEST(HistogramTest, HsvToRgb)
    {
        struct Case
        {
            float hue;
            uint32_t rgb;
        };
        // Hues 0, 60, 120 and 240 give pure red, yellow, green and blue; 360 and the out-of-range
        // -1 and 400 all give white.
        const Case cases[] = {{0, 0xFF0000}, {60, 0xFFFF00}, {120, 0x00FF00}, {240, 0x0000FF}, {360, 0xFFFFFF},
                              {-1, 0xFFFFFF}, {400, 0xFFFFFF}};
        for (const Case& c : cases) {
            EXPECT_EQ(c.rgb, hsvToRgb(c.hue, 1.0f, 1.0f)) << c.hue;
        }
        // Zero saturation gives grey: value 0.5 becomes 0x7F in each channel, i.e. 127 from 0.5 ×
        // 255 = 127.5.
        EXPECT_EQ(0x7F7F7Fu, hsvToRgb(90, 0.0f, 0.5f));
    }
}
