#ifndef KORVAL_CHECKER_HISTOGRAM_H
#define KORVAL_CHECKER_HISTOGRAM_H

#include <cstdint>
#include <memory>
#include <string>

/**
 * The samples of a statistical query (run lengths, durations, per-run
 * extremes) reduced to buckets: bucket i covers
 * [minimum + i * bucketWidth, minimum + (i + 1) * bucketWidth). Every job
 * holds one; the checker of the query fills it and the answer plots it.
 */
struct Histogram
{
    /** The x-axis label of the plots. */
    std::string title;
    /** Samples are real numbers; otherwise whole numbers with whole bucket widths. */
    bool timeValued = false;
    /** One counter per bucket; null until the histogram is filled. */
    std::unique_ptr<uint32_t[]> counts;
    /** All runs made. */
    int32_t runs = 0;
    /** Runs that gave no sample. */
    int32_t runsNotSampled = 0;
    uint32_t largestCount = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    double bucketWidth = 0.0;
    double sum = 0.0;
    uint32_t bucketCount = 0;

    Histogram() = default;
    explicit Histogram(std::string title) : title(std::move(title)) {}
};

#endif
