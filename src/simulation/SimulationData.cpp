#include "simulation/SimulationData.h"

#include "simulation/Histogram.h"

#include <cmath>
#include <cstdint>
#include <iomanip>

void writeSimulationPlot(const std::vector<SimulationData>& data, std::ostream& out, const std::string& xLabel)
{
    if (data.empty() || data.front().runs.empty()) {
        return;
    }
    out << "P 'Simulations (" << data.front().runs.size() << ")' '" << xLabel << "' 'value'\\\n";
    const float hueStep = static_cast<float>(360.0 / data.size());
    float hue = 0;
    for (const SimulationData& element : data) {
        const size_t count = element.runs.size();
        if (count > 0) {
            const float valueStep = 0.4f / static_cast<float>(count);
            float value = 1.0f;
            for (size_t r = 0; r < count; ++r) {
                out << "D '" << (r == 0 ? element.name : std::string()) << "' ";
                // Every shade scaled to the same brightness.
                const uint32_t c = hsvToRgb(hue, 1.0f, value);
                float rgb[3] = {static_cast<float>(c >> 16), static_cast<float>((c >> 8) & 0xFF),
                                static_cast<float>(c & 0xFF)};
                const float length = rgb[0] * rgb[0] + rgb[1] * rgb[1] + rgb[2] * rgb[2];
                const float f = static_cast<float>(255 / std::sqrt(static_cast<double>(length)));
                uint32_t colour = 0;
                for (float component : rgb) {
                    float scaled = std::roundf(component * f);
                    if (scaled > 255) {
                        scaled = 255;
                    }
                    colour = colour * 256 + static_cast<uint32_t>(scaled);
                }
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
