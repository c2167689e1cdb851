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

/**
 * The plot of a simulate query: one line series per run, every expression
 * in its own hue and its runs in darkening shades of it. xLabel names what
 * the run bound measures. Leaves the stream's fill character at '0'.
 */
void writeSimulationPlot(const std::vector<SimulationData>& data, std::ostream& out, const std::string& xLabel);

#endif
