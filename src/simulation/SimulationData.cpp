/*
 * Builds and plots the curves of a simulate query. appendSimulationPoint thins a run's samples as
 * they arrive: it drops repeats, moves the last point when a sample continues the last segment or
 * the recent points fit in one sampling step, and otherwise appends, first restoring the last
 * dropped sample through appendDroppedSample so the curve keeps its corner. writeSimulationPlot
 * writes one line series per run, every expression in its own hue.
 */
#include "simulation/SimulationData.h"

#include "base/Exceptions.h"
#include "simulation/Histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>

void writeSimulationPlot(const std::vector<SimulationData>& data, std::ostream& out, const std::string& xLabel)
{
    if (data.empty() || data.front().runs.empty()) {
        return;
    }
    // The title counts the runs of the first expression.
    out << "P 'Simulations (" << data.front().runs.size() << ")' '" << xLabel << "' 'value'\\\n";
    // Hues are spread evenly: three expressions get 0, 120 and 240 degrees.
    const float hueStep = static_cast<float>(360.0 / data.size());
    float hue = 0;
    for (const SimulationData& element : data) {
        const size_t count = element.runs.size();
        if (count > 0) {
            // Brightness falls by 0.4 over the runs: four runs get 1.0, 0.9, 0.8, 0.7.
            const float valueStep = 0.4f / static_cast<float>(count);
            float value = 1.0f;
            for (size_t r = 0; r < count; ++r) {
                // Only the first run carries the expression's name, so a legend lists it once.
                out << "D '" << (r == 0 ? element.name : std::string()) << "' ";
                // Every shade scaled to the same brightness.
                const uint32_t c = hsvToRgb(hue, 1.0f, value);
                float rgb[3] = {static_cast<float>(c >> 16), static_cast<float>((c >> 8) & 0xFF),
                                static_cast<float>(c & 0xFF)};
                const float length = rgb[0] * rgb[0] + rgb[1] * rgb[1] + rgb[2] * rgb[2];
                // Rescales the colour to Euclidean length 255: (128, 255, 0) has length about
                // 285.3, f about 0.894, giving (114, 228, 0).
                const float f = static_cast<float>(255 / std::sqrt(static_cast<double>(length)));
                uint32_t colour = 0;
                for (float component : rgb) {
                    float scaled = std::roundf(component * f);
                    if (scaled > 255) {
                        scaled = 255;
                    }
                    colour = colour * 256 + static_cast<uint32_t>(scaled);
                }
                // setw applies to the colour only; the stream returns to decimal before the point
                // count.
                out << "l 0x" << std::hex << std::nouppercase << std::setfill('0') << std::setw(6) << colour
                    << std::dec << ' ' << element.runs[r].size();
                for (const SimulationPoint& p : element.runs[r]) {
                    out << ' ' << p.time << ' ' << p.value;
                }
                out << " \\\n";
                value -= valueStep;
            }
        }
        hue += hueStep;
    }
}

namespace
{
    /** Differences below this are rounding noise. */
    constexpr double tolerance = 1e-9;

    // Strictly within 1e-9 of zero.
    bool negligible(double d) { return -tolerance < d && d < tolerance; }
    bool within(double d, double step) { return -step <= d && d <= step; }
}

bool appendSimulationPoint(std::vector<SimulationPoint>& run, const SampleRecord& record, double t, double v,
                           double step)
{
    // A non-finite value throws before the run is touched.
    if (!std::isfinite(v)) {
        throw CannotEvaluateExpression("Overflow on observed variable", 0, std::numeric_limits<int32_t>::max());
    }
    const size_t n = run.size();
    // A repeat of the last point is not added.
    if (n >= 1 && negligible(t - run[n - 1].time) && negligible(v - run[n - 1].value)) {
        return false;
    }
    if (n >= 2) {
        SimulationPoint& p1 = run[n - 1];
        SimulationPoint& p2 = run[n - 2];
        const double w = p1.time - p2.time;
        const double d = p1.value - p2.value;
        const double o = t - p2.time;
        const double e = v - p2.value;
        // Zero cross product means p2, p1 and the new point lie on one line: p2 (0,0), p1 (1,1),
        // new (2,2) gives w 1, d 1, o 2, e 2 and cross 2 - 2 = 0.
        const double cross = w * e - d * o;
        if ((-tolerance <= cross && cross <= tolerance) || (within(w, step) && within(o, step))) {
            const double dot = w * o + d * e;
            // Non-negative dot product means the same direction; in the example dot is 4 and 8 >
            // 2, so p1 becomes (2,2).
            if (dot >= 0) {
                // Further along the same direction: the last point moves out; otherwise nothing new.
                if (o * o + e * e > w * w + d * d) {
                    p1 = {t, v};
                    return true;
                }
                return false;
            }
            if (n >= 3) {
                // A turn back within one sampling step: the turn replaces the older point.
                const SimulationPoint& p3 = run[n - 3];
                // The widest time span from p3 to any later point; when one step covers it, the
                // old p2 is overwritten and the run keeps p3, p1 and the new point.
                const double m = std::max({std::fabs(t - p3.time), std::fabs(p1.time - p3.time),
                                           std::fabs(p2.time - p3.time)});
                if (step >= m) {
                    p2 = p1;
                    p1 = {t, v};
                    return true;
                }
            }
        }
    }
    // Before a real new point, the last dropped sample is restored so the curve does not cut the
    // corner it marked.
    appendDroppedSample(run, record);
    run.push_back({t, v});
    return true;
}

void appendDroppedSample(std::vector<SimulationPoint>& run, const SampleRecord& record)
{
    // A recorded sample is already in the curve.
    if (record.recorded) {
        return;
    }
    // A sample dropped as a repeat is already the last point.
    if (!run.empty() && negligible(record.t - run.back().time) && negligible(record.v - run.back().value)) {
        return;
    }
    run.push_back({record.t, record.v});
}
