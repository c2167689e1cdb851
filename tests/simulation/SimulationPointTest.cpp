// The curves of simulate queries: which samples become points of a run.

#include "base/Exceptions.h"
#include "simulation/SimulationData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
    using Points = std::vector<std::pair<double, double>>;

    // Only time and value are kept, so runs compare as plain (t, v) pairs.
    Points pointsOf(const std::vector<SimulationPoint>& run)
    {
        Points out;
        for (const SimulationPoint& p : run) {
            out.emplace_back(p.time, p.value);
        }
        return out;
    }

    /** Samples (t, v) in order as the simulator does, then closes the run. */
    Points curve(const Points& samples, double step)
    {
        std::vector<SimulationPoint> run;
        SampleRecord record;
        for (const auto& s : samples) {
            // record still holds the previous sample here: t and v are moved on only after the
            // call, and recorded says whether that sample became a point.
            record.recorded = appendSimulationPoint(run, record, s.first, s.second, step);
            record.t = s.first;
            record.v = s.second;
        }
        // Closes the run: a final sample that was not kept is added, so the constant case {0,5},
        // {1,5}, {2.5,5}, {4,5} ends at (4,5).
        appendDroppedSample(run, record);
        return pointsOf(run);
    }

    TEST(SimulationPointTest, CurvesKeepOnlyThePointsThatShapeThem)
    {
        struct Case
        {
            const char* what;
            Points samples;
            double step;
            Points expected;
        };
        // In the two "dropped sample" cases time goes back from 2 to 1, and both samples are kept.
        const Case cases[] = {
            {"a constant keeps its first sample and a last point moved forward",
             {{0, 5}, {1, 5}, {2.5, 5}, {4, 5}}, 0.0, {{0, 5}, {4, 5}}},
            {"repeats add nothing, also not when the next point comes",
             {{0, 0}, {0, 0}, {1, 1}, {1, 1}, {2, 3}, {2, 3}, {3, 7}}, 0.0, {{0, 0}, {1, 1}, {2, 3}, {3, 7}}},
            {"a straight line keeps its ends", {{0, 0}, {1, 2}, {2, 4}, {3, 6}}, 0.0, {{0, 0}, {3, 6}}},
            {"a corner stays", {{0, 0}, {1, 1}, {2, 1}}, 0.0, {{0, 0}, {1, 1}, {2, 1}}},
            {"a corner within one sampling step is smoothed away", {{0, 0}, {1, 1}, {2, 1}}, 10.0, {{0, 0}, {2, 1}}},
            {"a vertical jump keeps both values", {{0, 0}, {1, 0}, {1, 1}, {2, 1}}, 0.0,
             {{0, 0}, {1, 0}, {1, 1}, {2, 1}}},
            {"a dropped sample comes back before the next corner",
             {{0, 0}, {2, 0}, {1, 0}, {3, 3}}, 0.0, {{0, 0}, {2, 0}, {1, 0}, {3, 3}}},
            {"the last dropped sample ends the curve", {{0, 0}, {2, 0}, {1, 0}}, 0.0, {{0, 0}, {2, 0}, {1, 0}}},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.expected, curve(c.samples, c.step)) << c.what;
        }
    }

    TEST(SimulationPointTest, ATurnWithinOneStepReplacesTheOlderPoint)
    {
        // record is the last point (2,10), as if that sample had just been appended.
        const std::vector<SimulationPoint> start = {{0, 0}, {1, 0}, {2, 10}};
        SampleRecord record;
        record.t = 2;
        record.v = 10;

        std::vector<SimulationPoint> wide = start;
        // The span back to (0,0) is 2.5 − 0 = 2.5, which fits a step of 2.5, so the middle point
        // (1,0) is removed; with a step of 2.4 below it stays.
        EXPECT_TRUE(appendSimulationPoint(wide, record, 2.5, -10, 2.5));
        EXPECT_EQ((Points{{0, 0}, {2, 10}, {2.5, -10}}), pointsOf(wide));

        // The span back to the third point from the end no longer fits in a step.
        std::vector<SimulationPoint> narrow = start;
        EXPECT_TRUE(appendSimulationPoint(narrow, record, 2.5, -10, 2.4));
        EXPECT_EQ((Points{{0, 0}, {1, 0}, {2, 10}, {2.5, -10}}), pointsOf(narrow));
    }

    TEST(SimulationPointTest, ValuesThatAreNoNumbersAreRefused)
    {
        for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
            // One point before the refused value, so the size check below shows that nothing was
            // appended.
            std::vector<SimulationPoint> run = {{0, 1}};
            try {
                // A default record and a step of 0; only the value is bad.
                appendSimulationPoint(run, SampleRecord(), 1, v, 0.0);
                ADD_FAILURE() << v << " was accepted";
            } catch (const CannotEvaluateExpression& e) {
                EXPECT_STREQ("Overflow on observed variable", e.what());
            }
            // The value is refused before the run is touched, so the run keeps its single point.
            EXPECT_EQ(1u, run.size());
        }
    }
}
