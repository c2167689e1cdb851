/*
 * Builds the text that follows a check's "M" piece from the job's results. Simulate queries get a
 * binomial confidence interval over the accepted runs when there is a predicate, then a simulation
 * plot when there are runs. Answers with a filled histogram get an estimate interval or a value,
 * then the density, probability, cumulative and frequency plots. Any other answer gets at most an
 * estimate interval. Every branch except the simulate one ends with the comparison plot when the
 * job holds comparison points.
 */
#include "server/StatisticalAnswer.h"

#include "checker/AbstractJob.h"
#include "runtime/PropertyType.h"
#include "simulation/Histogram.h"
#include "simulation/SimulationData.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace
{
    void intervalPiece(std::ostream& out, double lower, double upper)
    {
        out << "R [" << lower << "," << upper << "]\\\n";
    }

    /** The estimate plus and minus epsilon, within [0, 1]. */
    void estimatePiece(std::ostream& out, double value, double epsilon)
    {
        // Both ends are clamped separately: value 0.97 with epsilon 0.05 gives 0.92 and 1.02,
        // which is written as R [0.92,1].
        intervalPiece(out, std::min(1.0, std::max(0.0, value - epsilon)),
                      std::min(1.0, std::max(0.0, value + epsilon)));
    }

    bool isEstimate(int32_t type) { return type == PT_PROB_ESTIMATE_BOX || type == PT_PROB_ESTIMATE_DIAMOND; }

    /** What the bound of a simulate query measures. */
    std::string simulationAxis(const AbstractJob& job)
    {
        // Kinds 0 and 1 name the axis outright; any other kind labels it with the text of the
        // query's last subformula.
        switch (job.boundKind) {
        case 0: return "steps";
        case 1: return "time";
        default: return job.getLastSubformula().toString();
        }
    }

    void comparisonIfAny(const AbstractJob& job, std::ostream& out)
    {
        if (job.comparison.count > 0) {
            writeComparisonPlot(job, out);
        }
    }
}

void writeComparisonPlot(const AbstractJob& job, std::ostream& out)
{
    const ComparisonSeries& series = job.comparison;
    // The count is the number of points; never read past the values kept.
    const uint32_t n = static_cast<uint32_t>(
        std::min<size_t>(static_cast<size_t>(std::max(0, series.count)), series.values.size()));
    out << "P 'Probability comparison' '" << series.title << "' 'probability'\\\n";
    out << "D 'comparison' b 0xA0A0A0 " << n;
    for (uint32_t i = 0; i < n; ++i) {
        // Point i sits at minimum + i * width, so minimum 0.1 and width 0.2 put the third point (i
        // = 2) at 0.5.
        out << ' ' << (series.minimum + i * series.width) << ' ' << series.values[i];
    }
    out << " \\\n";
    out << "C value 0.0 means less-than is true.\\\n";
    out << "C value 0.5 means probabilities are indistuinguishable.\\\n";
    out << "C value 1.0 means greater-than is true.\\\n";
}

std::string statisticalResultText(const AbstractJob& job, const VerifierOptions& options)
{
    std::ostringstream out;
    const int32_t type = job.getType();
    const Histogram& histogram = job.histogram;
    const double value = job.value;
    if (type == PT_SIMULATE || type == PT_SIMULATE_FILTER) {
        if (job.hasPredicate) {
            // A negative accepted count is read as 0 before the binomial limits are taken.
            const uint32_t accepted = static_cast<uint32_t>(std::max(0, job.acceptedRuns));
            intervalPiece(out, binomialLowerLimit(job.simulatedRuns, accepted, options.alpha),
                          binomialUpperLimit(job.simulatedRuns, accepted, options.alpha));
        }
        if (!job.simulationData.empty() && !job.simulationData.front().runs.empty()) {
            writeSimulationPlot(job.simulationData, out, simulationAxis(job));
        }
    } else if (histogram.counts && histogram.bucketWidth > 0) {
        if (isEstimate(type) || type == PT_MITL) {
            estimatePiece(out, value, options.epsilon);
        } else if (type == PT_EXPECTATION) {
            out << "R " << value << "\\\n";
        }
        // Only estimates get confidence bands on density and probability, but the cumulative band
        // below is written for every type that reaches this branch.
        const bool confidence = isEstimate(type);
        histogram.writeDensityDistribution(out);
        if (confidence) {
            histogram.writeDensityConfidence(out, &options.alpha, &options.epsilon);
        }
        histogram.writeProbabilityDistribution(out);
        if (confidence) {
            histogram.writeProbabilityConfidence(out, &options.alpha, &options.epsilon);
        }
        histogram.writeCumulativeDistribution(out);
        histogram.writeCumulativeConfidence(out, &options.alpha, &options.epsilon);
        histogram.writeFrequencyHistogram(out);
        comparisonIfAny(job, out);
    } else if (value < 0 || std::isnan(value)) {
        comparisonIfAny(job, out);
    } else {
        // Without a histogram only estimates get an interval; other types write no R piece.
        if (isEstimate(type)) {
            estimatePiece(out, value, options.epsilon);
        }
        comparisonIfAny(job, out);
    }
    return out.str();
}
