/*
 * Reduces per-run samples to fixed-width buckets and writes them as plot text for several charts.
 * compute() records minimum, maximum, sum and run counts, derives a bucket width from the
 * requested width or bar count, caps the bucket count at maxBuckets, and counts every sample into
 * a bucket. Each write method then emits a "P" title line, its "D" series, a green mean marker and
 * the "C" comment lines, reading only the fields compute() set. The confidence plots turn bucket
 * counts or partial sums into exact binomial limits through binomialLowerLimit and
 * binomialUpperLimit.
 */
#include "simulation/Histogram.h"

#include <boost/math/distributions/binomial.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    /** A double to unsigned, saturating at 0 and the largest value (NaN gives 0). */
    uint32_t saturate(double value) noexcept
    {
        // Written as a negated comparison so NaN, which fails every comparison, also gives 0 along
        // with zero and negative values.
        if (!(value > 0.0)) {
            return 0;
        }
        // 4294967295 is the largest uint32_t; converting a double at or above it to uint32_t would
        // be undefined, so such values saturate instead.
        if (value >= 4294967295.0) {
            return std::numeric_limits<uint32_t>::max();
        }
        return static_cast<uint32_t>(value);
    }

    // Keeps a plotted probability inside [0, 1].
    double clamp01(double value) noexcept { return std::min(1.0, std::max(0.0, value)); }

    /** "D 'name' style 0xRRGGBB n", the points follow. */
    void seriesStart(std::ostream& out, const char* name, const char* style, const char* colour, uint32_t points)
    {
        // For example seriesStart(out, "count", "b", "0000FF", 3) writes "D 'count' b 0x0000FF 3",
        // and the three points follow on the same line.
        out << "D '" << name << "' " << style << " 0x" << colour << ' ' << points;
    }

    void point(std::ostream& out, double x, double y) { out << ' ' << x << ' ' << y; }

    // Every plot line ends with a backslash before its newline.
    void lineEnd(std::ostream& out) { out << " \\\n"; }

    void plotLine(std::ostream& out, const char* title, const std::string& xLabel, const char* yLabel)
    {
        out << "P '" << title << "' '" << xLabel << "' '" << yLabel << "'\\\n";
    }
}

// Out-of-range input (no trials, or more successes than trials) gives the widest lower limit, 0;
// otherwise each tail gets alpha / 2, so alpha 0.05 asks for a 0.025 bound.
double binomialLowerLimit(int32_t n, uint32_t k, double alpha)
{
    if (n <= 0 || k > static_cast<uint32_t>(n)) {
        return 0.0;
    }
    return boost::math::binomial_distribution<>::find_lower_bound_on_p(n, k, alpha / 2);
}

// The mirror of the lower limit: bad input gives 1.
double binomialUpperLimit(int32_t n, uint32_t k, double alpha)
{
    if (n <= 0 || k > static_cast<uint32_t>(n)) {
        return 1.0;
    }
    return boost::math::binomial_distribution<>::find_upper_bound_on_p(n, k, alpha / 2);
}

void Histogram::compute(bool timed, int bars, double width, const std::vector<double>& samples, int total,
                        const std::string& label)
{
    // An empty sample set leaves every field, including counts, as it was.
    if (samples.empty()) {
        return;
    }
    // One pass finds minimum, maximum and sum.
    minimum = maximum = samples.front();
    sum = 0.0;
    for (double s : samples) {
        minimum = std::min(minimum, s);
        maximum = std::max(maximum, s);
        sum += s;
    }
    runs = total;
    // Runs that produced no sample; with 10 runs and 7 samples this is 3.
    runsNotSampled = total - static_cast<int32_t>(samples.size());
    timeValued = timed;
    title = label;
    // A negative or NaN width falls back to 0, meaning "derive it".
    if (!(width > 0.0)) {
        width = 0.0;
    }

    const double range = maximum - minimum;
    double w = width;
    if (width == 0.0) {
        // With no bar count the bucket count is ceil(sqrt(samples)): 50 samples give 8.
        const double k = bars != 0 ? static_cast<double>(static_cast<unsigned>(bars))
                                   : std::ceil(std::sqrt(static_cast<double>(samples.size())));
        if (timeValued) {
            // Real-valued samples split the range exactly; a zero range would give width 0, so
            // tinyWidth stands in.
            w = range / k;
            if (w == 0.0) {
                w = tinyWidth;
            }
        } else {
            // Whole-number samples get a whole width of at least 1: range 17 over 8 bars gives
            // round(2.125) = 2.
            w = std::round(range / k);
            if (w < 1.0) {
                w = 1.0;
            }
        }
    }
    // All samples (nearly) equal: one bucket holds them all.
    if (range < tinyWidth) {
        bucketCount = 1;
        bucketWidth = tinyWidth;
    } else {
        // A width far below the range would ask for billions of counters:
        // widen it to stay within the cap.
        if (range / w > maxBuckets) {
            // Range 1e6 with width 1 would need a million buckets; the width becomes 10, rounded
            // up for whole numbers so it stays whole.
            w = range / maxBuckets;
            if (!timeValued) {
                w = std::ceil(w);
            }
        }
        bucketWidth = w;
        // Range 17 with width 2 gives ceil(8.5) = 9 buckets, clamped to between 1 and maxBuckets.
        bucketCount = std::max<uint32_t>(1, std::min<uint32_t>(maxBuckets, saturate(std::ceil(range / w))));
    }

    // The trailing () zero-initialises every counter.
    counts.reset(new uint32_t[bucketCount]());
    for (double s : samples) {
        // The maximum can land one past the end: range 16, width 2 gives 8 buckets but index 8 for
        // the maximum, which the next check moves to bucket 7.
        uint32_t i = saturate(std::floor((s - minimum) / bucketWidth));
        if (i >= bucketCount) {
            i = bucketCount - 1;
        }
        ++counts[i];
    }
    // The tallest bar, used as the height of the mean marker in the frequency and probability
    // plots.
    largestCount = *std::max_element(counts.get(), counts.get() + bucketCount);
}

void Histogram::writeAverageLine(std::ostream& out, double mean, double zero, double top)
{
    // Writes "2 x0 y0 x1 y1": a two-point vertical segment at the mean.
    out << "2 " << mean << ' ' << zero << ' ' << mean << ' ' << top;
}

void Histogram::writeMeanMarker(std::ostream& out, double top) const
{
    out << "D 'average' pl 0x00DD00 ";
    writeAverageLine(out, mean(), 0, top);
    lineEnd(out);
}

std::ostream& Histogram::comments(std::ostream& out, double alpha, double epsilon) const
{
    // The plain plots pass -1, so only the confidence plots print the alpha, epsilon and bucket
    // line.
    if (alpha > 0) {
        out << "C Parameters: \u03b1=" << alpha << ", \u03b5=" << epsilon << ", bucket width=" << bucketWidth
            << ", bucket count=" << bucketCount << ".\\\n";
    }
    // Fraction of runs without a sample; the displayed probability is 1 minus this.
    const double notSampled = static_cast<double>(runsNotSampled) / runs;
    out << "C Runs: " << runs << " in total, " << (runs - runsNotSampled) << " displayed, " << runsNotSampled
        << " remaining.\\\n";
    out << "C Probability sums: " << (1 - notSampled) << " displayed, " << notSampled << " remaining.\\\n";
    out << "C Minimum, maximum, average: " << minimum << ", " << maximum << ", " << mean() << ".\\\n";
    return out;
}

void Histogram::writeFrequencyHistogram(std::ostream& out) const
{
    plotLine(out, "Frequency Histogram", title, "count");
    seriesStart(out, "count", "b", "0000FF", bucketCount);
    for (uint32_t i = 0; i < bucketCount; ++i) {
        // Each bar is placed at its bucket's start and its height is the raw count.
        out << ' ' << bucketStart(i) << ' ' << counts[i];
    }
    lineEnd(out);
    writeMeanMarker(out, largestCount);
    comments(out, -1.0, -1.0);
}

void Histogram::writeCumulativeDistribution(std::ostream& out) const
{
    plotLine(out, "Cumulative Probability Distribution", title, "probability");
    // bucketCount + 1 points: the fraction of runs below each bucket start, ending after the last
    // bucket. Counts {2, 3} with 10 runs give 0, 0.2, 0.5.
    seriesStart(out, "cumulative", "l", "000000", bucketCount + 1);
    uint64_t below = 0;
    for (uint32_t i = 0; i <= bucketCount; ++i) {
        point(out, bucketStart(i), static_cast<double>(below) / runs);
        if (i < bucketCount) {
            below += counts[i];
        }
    }
    lineEnd(out);
    // The marker rises to the final cumulative value, the displayed probability.
    writeMeanMarker(out, 1 - static_cast<double>(runsNotSampled) / runs);
    comments(out, -1.0, -1.0);
}

void Histogram::writeProbabilityDistribution(std::ostream& out) const
{
    plotLine(out, "Probability Distribution", title, "probability");
    seriesStart(out, "probability", "b", "0000FF", bucketCount);
    for (uint32_t i = 0; i < bucketCount; ++i) {
        // Each bar is the share of all runs, not of sampled runs, that fell in the bucket.
        point(out, bucketStart(i), clamp01(static_cast<double>(counts[i]) / runs));
    }
    lineEnd(out);
    writeMeanMarker(out, static_cast<double>(largestCount) / runs);
    comments(out, -1.0, -1.0);
}

void Histogram::writeDensityDistribution(std::ostream& out) const
{
    plotLine(out, "Probability Density Distribution", title, "probability density");
    seriesStart(out, "density", "b", "0000FF", bucketCount);
    for (uint32_t i = 0; i < bucketCount; ++i) {
        // Dividing by runs times width makes the bar areas sum to the displayed probability.
        point(out, bucketStart(i), std::max(0.0, counts[i] / (static_cast<double>(runs) * bucketWidth)));
    }
    lineEnd(out);
    writeMeanMarker(out, static_cast<double>(largestCount) / runs / bucketWidth);
    comments(out, -1.0, -1.0);
}

void Histogram::writeCumulativeConfidence(std::ostream& out, const double* alpha, const double* epsilon) const
{
    plotLine(out, "Cumulative Probability Confidence Intervals", title, "probability");
    // Three series over the same partial sums S_0 .. S_n.
    struct Series
    {
        const char* name;
        const char* style;
        const char* colour;
        int which; // 0 upper, 1 estimate, 2 lower
    };
    // Each series walks the same partial sums; which selects upper limit, point estimate or lower
    // limit.
    static const Series series[] = {{"upper limit", "k", "0000DD", 0},
                                    {"cumulative probability", "l", "000000", 1},
                                    {"lower limit", "k", "DD0000", 2}};
    for (const Series& s : series) {
        seriesStart(out, s.name, s.style, s.colour, bucketCount + 1);
        uint32_t below = 0;
        for (uint32_t i = 0; i <= bucketCount; ++i) {
            double y;
            switch (s.which) {
            // Upper and lower limits are taken over the running count below the bucket start, out
            // of all runs.
            case 0: y = binomialUpperLimit(runs, below, *alpha); break;
            case 1: y = static_cast<double>(below) / runs; break;
            default: y = binomialLowerLimit(runs, below, *alpha); break;
            }
            point(out, bucketStart(i), y);
            if (i < bucketCount) {
                below += counts[i];
            }
        }
        lineEnd(out);
    }
    writeMeanMarker(out, 1 - static_cast<double>(runsNotSampled) / runs);
    comments(out, *alpha, *epsilon);
}

void Histogram::writeProbabilityConfidence(std::ostream& out, const double* alpha, const double* epsilon) const
{
    plotLine(out, "Probability Confidence Intervals", title, "probability");
    seriesStart(out, "upper limit", "b", "A0A0FF", bucketCount);
    for (uint32_t i = 0; i < bucketCount; ++i) {
        // Each bar is the interval of that bucket's own count out of all runs.
        point(out, bucketStart(i), clamp01(binomialUpperLimit(runs, counts[i], *alpha)));
    }
    lineEnd(out);
    seriesStart(out, "lower limit", "b", "0000FF", bucketCount);
    for (uint32_t i = 0; i < bucketCount; ++i) {
        point(out, bucketStart(i), clamp01(binomialLowerLimit(runs, counts[i], *alpha)));
    }
    lineEnd(out);
    // The binomial upper limit grows with k, so the largest count's limit is the tallest upper
    // bar.
    writeMeanMarker(out, binomialUpperLimit(runs, largestCount, *alpha));
    comments(out, *alpha, *epsilon);
}

void Histogram::writeDensityConfidence(std::ostream& out, const double* alpha, const double* epsilon) const
{
    plotLine(out, "Probability Density Confidence Intervals", title, "probability density");
    seriesStart(out, "upper limit", "b", "A0A0FF", bucketCount);
    for (uint32_t i = 0; i < bucketCount; ++i) {
        // Dividing the probability limits by the width turns them into density limits.
        point(out, bucketStart(i), binomialUpperLimit(runs, counts[i], *alpha) / bucketWidth);
    }
    lineEnd(out);
    seriesStart(out, "lower limit", "b", "0000FF", bucketCount);
    for (uint32_t i = 0; i < bucketCount; ++i) {
        point(out, bucketStart(i), binomialLowerLimit(runs, counts[i], *alpha) / bucketWidth);
    }
    lineEnd(out);
    writeMeanMarker(out, binomialUpperLimit(runs, largestCount, *alpha) / bucketWidth);
    comments(out, *alpha, *epsilon);
}

uint32_t hsvToRgb(float h, float s, float v)
{
    // Saturation above 1 is capped; value above 1 gives full brightness 255, otherwise v * 255
    // truncated.
    s = std::min(s, 1.0f);
    const uint8_t V = v > 1 ? 255 : static_cast<uint8_t>(static_cast<int>(v * 255));
    if (h < 0 || h > 360) {
        return V * 65536u + V * 256u + V;
    }
    // Sector 0 to 5 of the colour wheel; a hue of exactly 360 gives sector 6, which the switch
    // sends to the default (V, V, V).
    const int i = static_cast<int>(std::floor(h / 60.0));
    float frac = static_cast<float>(h / 60.0 - i);
    // In even sectors the falling component must rise instead, so the fraction is mirrored.
    if (i % 2 == 0) {
        frac = 1 - frac;
    }
    const int p = static_cast<int>(std::roundf(V * (1 - s)));
    const int x = static_cast<int>(std::roundf(V * (1 - s * frac)));
    int r, g, b;
    // For hue 90, s 1, v 1: sector 1, frac 0.5, p 0, x round(127.5) = 128, giving r 128, g 255, b
    // 0, that is 0x80FF00.
    switch (i) {
    case 0: r = V; g = x; b = p; break;
    case 1: r = x; g = V; b = p; break;
    case 2: r = p; g = V; b = x; break;
    case 3: r = p; g = x; b = V; break;
    case 4: r = x; g = p; b = V; break;
    case 5: r = V; g = p; b = x; break;
    default: r = g = b = V; break;
    }
    // Packs the three components as 0x00RRGGBB.
    return static_cast<uint32_t>(r) * 65536u + static_cast<uint32_t>(g) * 256u + static_cast<uint32_t>(b);
}
