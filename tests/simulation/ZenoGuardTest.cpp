/*
 * Checks the guard that refuses a run taking ZenoGuard::zenoSteps steps while simulated time
 * barely moves. step returns false on refusal and takes the clock as a callback, which the cases
 * show it calls about once per zenoSteps steps. The helper counts those reads and returns the
 * number of the refused step.
 */
#include "simulation/ZenoGuard.h"

#include <gtest/gtest.h>

namespace
{
    /** Steps until the guard refuses one, at most limit; counts the clock reads. */
    int64_t stepsUntilZeno(ZenoGuard& guard, double perStep, int64_t limit, int& reads)
    {
        double clock = 0.0;
        for (int64_t n = 1; n <= limit; ++n) {
            clock += perStep;
            // The lambda reads the clock only when the guard calls it, so reads counts only the
            // checks.
            if (!guard.step([&] {
                    ++reads;
                    return clock;
                })) {
                return n;
            }
        }
        return -1;
    }

    TEST(ZenoGuardTest, ARunWhoseClockStandsStillIsZenoAfterAMillionSteps)
    {
        struct Case
        {
            double perStep;
            int64_t zenoAt; // -1: never within three million steps
            int reads;
        };
        const Case cases[] = {
            {0.0, ZenoGuard::zenoSteps + 1, 1},
            {5e-7, ZenoGuard::zenoSteps + 1, 1},
            // More than 1 per million steps: the reference moves on at every check.
            {2e-6, -1, 2},
        };
        for (const Case& c : cases) {
            ZenoGuard guard;
            int reads = 0;
            EXPECT_EQ(c.zenoAt, stepsUntilZeno(guard, c.perStep, 3 * int64_t(ZenoGuard::zenoSteps), reads))
                << c.perStep;
            EXPECT_EQ(c.reads, reads) << c.perStep;
        }
        EXPECT_EQ("Run exceeds 1000000 steps: probably Zeno behavior.\n", ZenoGuard::message());
    }

    TEST(ZenoGuardTest, EveryRunStartsAfresh)
    {
        ZenoGuard guard;
        int reads = 0;
        ASSERT_EQ(-1, stepsUntilZeno(guard, 0.0, ZenoGuard::zenoSteps, reads));
        // reset starts the step count again, so a second full window of zenoSteps steps passes.
        guard.reset();
        EXPECT_EQ(-1, stepsUntilZeno(guard, 0.0, ZenoGuard::zenoSteps, reads));
        // No read happened in either window: the clock is read only after zenoSteps steps.
        EXPECT_EQ(0, reads);
        // The count continues after the second window, so the very next step is the one refused.
        EXPECT_EQ(1, stepsUntilZeno(guard, 0.0, 1, reads));
    }
}
