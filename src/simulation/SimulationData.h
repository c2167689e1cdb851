#ifndef KORVAL_SIMULATION_SIMULATIONDATA_H
#define KORVAL_SIMULATION_SIMULATIONDATA_H

#include "base/Object.h"
#include "runtime/Expression.h"

#include <ostream>
#include <string>
#include <vector>

/** One observation of a simulated run: when, and the observed value. */
struct SimulationPoint
{
    double time;
    double value;
};

/** One observed expression of a simulate query and its series, one per run. */
struct SimulationData
{
    std::string name;
    bool isClock = false;
    base::Pointer<Expression> expression;
    std::vector<std::vector<SimulationPoint>> runs;
};

/** The last sample taken of one observed expression during a run. */
struct SampleRecord
{
    /** Whether that sample is in the run's curve. */
    bool recorded = true;
    double t = 0.0;
    double v = 0.0;
};

/**
 * Adds the sample (t, v) to a run's curve, keeping the curve small: a
 * repeat of the last point is dropped, and a point that continues the last
 * segment in a straight line, or whose segments all fit in one sampling
 * step, moves the last point instead of adding one. When a new point is
 * added after dropped samples, the last dropped one (record) is added
 * first so the curve keeps its shape (appendDroppedSample). True when the sample is in the curve.
 * A NaN or infinite value throws CannotEvaluateExpression.
 */
bool appendSimulationPoint(std::vector<SimulationPoint>& run, const SampleRecord& record, double t, double v,
                           double step);

/** Adds the record's sample when it was dropped and is not already the last point. */
void appendDroppedSample(std::vector<SimulationPoint>& run, const SampleRecord& record);

/**
 * The plot of a simulate query: one line series per run, every expression
 * in its own hue and its runs in darkening shades of it. xLabel names what
 * the run bound measures. Leaves the stream's fill character at '0'.
 */
void writeSimulationPlot(const std::vector<SimulationData>& data, std::ostream& out, const std::string& xLabel);

#endif
