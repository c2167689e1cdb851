#ifndef KORVAL_SIMULATION_HISTOGRAM_H
#define KORVAL_SIMULATION_HISTOGRAM_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

/**
 * The per-run samples of a statistical check (run lengths, run durations,
 * per-run extremes) reduced to buckets, and the plot text the client draws
 * from them. Every line of plot text ends with a backslash and a newline:
 * "P 'title' 'x label' 'y label'", then its "D" series lines, then its "C"
 * comment lines.
 */
struct Histogram
{
    /** The most buckets one histogram allocates; a narrower requested width is widened to fit. */
    static constexpr uint32_t maxBuckets = 100000;
    /** The width of a histogram whose samples are all equal. */
    static constexpr double tinyWidth = 2.220446049250313e-16;

    explicit Histogram(std::string title = "values") : title(std::move(title)) {}

    std::string title;
    /** Samples are real numbers; otherwise whole numbers and so are bucket widths. */
    bool timeValued = false;
    /** One counter per bucket; null until compute() saw a sample. */
    std::unique_ptr<uint32_t[]> counts;
    int32_t runs = 0;
    int32_t runsNotSampled = 0;
    uint32_t largestCount = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    double bucketWidth = 0.0;
    double sum = 0.0;
    uint32_t bucketCount = 0;

    /**
     * Fills the record from the samples of runs runs. A width of 0 derives
     * the width from the bar count (0: the square root of the sample count).
     * A negative width counts as 0. Empty samples leave the record as it is.
     */
    void compute(bool timeValued, int bars, double width, const std::vector<double>& samples, int runs,
                 const std::string& title);

    /** The x coordinate of bucket i. */
    double bucketStart(uint32_t i) const noexcept { return minimum + i * bucketWidth; }
    double mean() const noexcept { return sum / (runs - runsNotSampled); }

    /** The two points of the mean marker: (mean, zero) and (mean, top). */
    static void writeAverageLine(std::ostream& out, double mean, double zero, double top);
    /** The comment lines; the parameter line only when alpha > 0. */
    std::ostream& comments(std::ostream& out, double alpha, double epsilon) const;

    void writeFrequencyHistogram(std::ostream& out) const;
    void writeCumulativeDistribution(std::ostream& out) const;
    void writeProbabilityDistribution(std::ostream& out) const;
    void writeDensityDistribution(std::ostream& out) const;
    void writeCumulativeConfidence(std::ostream& out, const double* alpha, const double* epsilon) const;
    void writeProbabilityConfidence(std::ostream& out, const double* alpha, const double* epsilon) const;
    void writeDensityConfidence(std::ostream& out, const double* alpha, const double* epsilon) const;

private:
    void writeMeanMarker(std::ostream& out, double top) const;
};

/**
 * The exact (Clopper-Pearson) two-sided interval of a binomial proportion
 * with k successes in n trials, each tail alpha / 2. No trials: [0, 1].
 */
double binomialLowerLimit(int32_t n, uint32_t k, double alpha);
double binomialUpperLimit(int32_t n, uint32_t k, double alpha);

/** Hue in degrees, saturation and value in [0, 1] to 0x00RRGGBB; a hue outside [0, 360] gives grey. */
uint32_t hsvToRgb(float hue, float saturation, float value);

#endif
