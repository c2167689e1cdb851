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
        intervalPiece(out, std::min(1.0, std::max(0.0, value - epsilon)),
                      std::min(1.0, std::max(0.0, value + epsilon)));
    }

    bool isEstimate(int32_t type) { return type == PT_PROB_ESTIMATE_BOX || type == PT_PROB_ESTIMATE_DIAMOND; }

    /** What the bound of a simulate query measures. */
    std::string simulationAxis(const AbstractJob& job)
    {
        switch (job.getBoundKind()) {
        case 0: return "steps";
        case 1: return "time";
        default: return job.getLastSubformula().toString();
        }
    }

    void comparisonIfAny(const AbstractJob& job, std::ostream& out)
    {
        if (job.getComparison().count() > 0) {
            writeComparisonPlot(job, out);
        }
    }
}

void writeComparisonPlot(const AbstractJob& job, std::ostream& out)
{
    const ComparisonSeries& series = job.getComparison();
    out << "P 'Probability comparison' '" << series.title << "' 'probability'\\\n";
    out << "D 'comparison' b 0xA0A0A0 " << series.count();
    for (uint32_t i = 0; i < series.count(); ++i) {
        out << ' ' << (series.first + i * series.step) << ' ' << series.values[i];
    }
    out << " \\\n";
    out << "C value 0.0 means less-than is true.\\\n";
    out << "C value 0.5 means probabilities are indistuinguishable.\\\n";
    out << "C value 1.0 means greater-than is true.\\\n";
}

std::string statisticalResultText(const AbstractJob& job, const VerifierOptions& options)
{
    std::ostringstream out;
    const int32_t type = job.getPropertyType();
    const Histogram& histogram = job.getHistogram();
    const double value = job.getValue();
    if (type == PT_SIMULATE || type == PT_SIMULATE_FILTER) {
        if (job.acceptance) {
            const int32_t runs = static_cast<int32_t>(std::min<uint32_t>(job.totalRuns, 0x7fffffff));
            intervalPiece(out, binomialLowerLimit(runs, job.acceptedRuns, options.alpha),
                          binomialUpperLimit(runs, job.acceptedRuns, options.alpha));
        }
        if (!job.getSimulationData().empty() && !job.getSimulationData().front().runs.empty()) {
            writeSimulationPlot(job.getSimulationData(), out, simulationAxis(job));
        }
    } else if (histogram.counts && histogram.bucketWidth > 0) {
        if (isEstimate(type) || type == PT_MITL) {
            estimatePiece(out, value, options.epsilon);
        } else if (type == PT_EXPECTATION) {
            out << "R " << value << "\\\n";
        }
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
        if (isEstimate(type)) {
            estimatePiece(out, value, options.epsilon);
        }
        comparisonIfAny(job, out);
    }
    return out.str();
}
