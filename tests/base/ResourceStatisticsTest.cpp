/*
 * Compares the figures from base::getProcessStatistics and base::getHostStatistics with the
 * kernel's own values in /proc. It also checks the unit conversion of base::setHostMemory with
 * amounts too large for 32 bits. Memory figures are in KB, as matching /proc's kB values shows.
 * Times are in milliseconds, as the comparison with time(nullptr) * 1000 shows. The tests need
 * Linux's /proc.
 */
#include "base/ResourceStatistics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

namespace
{
    /** A figure in KB from a "Key: value kB" file of /proc, -1 when it is missing. */
    long long procFigure(const char* path, const std::string& key)
    {
        std::ifstream file(path);
        std::string line;
        while (std::getline(file, line)) {
            // Requires the colon right after the key, so a key that is only the prefix of a longer
            // one does not match.
            if (line.compare(0, key.size() + 1, key + ":") == 0) {
                // stoll skips the spaces after the colon and stops at the kB suffix.
                return std::stoll(line.substr(key.size() + 1));
            }
        }
        // Also reached when the file cannot be opened, since getline then fails at once.
        return -1;
    }

    void expectClose(long long actual, long long expected, const char* what)
    {
        // Memory moves a little between two readings; a wrong unit is off
        // by a factor of 4 or 1024.
        EXPECT_GE(actual, expected - expected / 4) << what;
        EXPECT_LE(actual, expected + expected / 4) << what;
    }
}

TEST(ResourceStatisticsTest, ProcessFiguresArePlausible)
{
    // Spend some processor time so that the user time is not 0.
    std::clock_t start = std::clock();
    // volatile keeps the loop from being optimised away, so processor time is really spent.
    volatile unsigned sink = 0;
    // Busy for CLOCKS_PER_SEC / 20, that is 50 ms of processor time, leaving slack for the 40 ms
    // user time check below.
    while (std::clock() - start < CLOCKS_PER_SEC / 20) {
        for (unsigned i = 0; i < 100000; ++i) {
            sink = sink + i;
        }
    }

    base::ProcessStatistics p;
    base::getProcessStatistics(p);
    long long virtualKB = procFigure("/proc/self/status", "VmSize");
    long long residentKB = procFigure("/proc/self/status", "VmRSS");

    EXPECT_GT(p.residentMemory, 0);
    EXPECT_LE(p.residentMemory, p.virtualMemory);
    ASSERT_NE(virtualKB, -1);
    expectClose(p.virtualMemory, virtualKB, "virtual memory");
    expectClose(p.residentMemory, residentKB, "resident memory");
    // reserved is expected to stay 0.
    EXPECT_EQ(p.reserved, 0);
    EXPECT_GE(p.userTime, 40);
    EXPECT_GE(p.systemTime, 0);
    // User plus system time, in ms, cannot exceed the processor seconds read afterwards, allowing
    // 20 ms of slack.
    EXPECT_LE(p.userTime + p.systemTime, static_cast<int64_t>(base::processorSeconds() * 1000) + 20);

    // The wall clock is milliseconds since the epoch and must lie within 2 s of time().
    long long now = static_cast<long long>(std::time(nullptr)) * 1000;
    EXPECT_GE(p.wallClock, now - 2000);
    EXPECT_LE(p.wallClock, now + 2000);
}

TEST(ResourceStatisticsTest, WallClockAdvancesInMilliseconds)
{
    base::ProcessStatistics before;
    base::ProcessStatistics after;
    base::getProcessStatistics(before);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    base::getProcessStatistics(after);
    EXPECT_GE(after.wallClock - before.wallClock, 200);
    EXPECT_LT(after.wallClock - before.wallClock, 2000);
}

TEST(ResourceStatisticsTest, HostFiguresMatchTheMachine)
{
    base::HostStatistics h;
    base::getHostStatistics(h);
    ASSERT_NE(procFigure("/proc/meminfo", "MemTotal"), -1);
    // Physical memory is MemTotal in KB exactly, with no rounding.
    EXPECT_EQ(h.physicalMemory, procFigure("/proc/meminfo", "MemTotal"));
    EXPECT_EQ(h.swapTotal, procFigure("/proc/meminfo", "SwapTotal"));
    EXPECT_GT(h.freeMemory, 0);
    EXPECT_LE(h.freeMemory, h.physicalMemory);
    EXPECT_GE(h.swapFree, 0);
    EXPECT_LE(h.swapFree, h.swapTotal);
    EXPECT_EQ(h.reserved, 0);
    // The combined figures are plain sums of their parts.
    EXPECT_EQ(h.physicalPlusSwap, h.physicalMemory + h.swapTotal);
    EXPECT_EQ(h.freePlusSwapFree, h.freeMemory + h.swapFree);
}

TEST(ResourceStatisticsTest, LargeAmountsDoNotOverflow)
{
    base::HostStatistics h;
    // 64 GiB of memory, 6 GiB of it free, in pages of 4 KiB; 8 GiB of swap
    // counted in bytes.
    base::setHostMemory(h, 16777216, 1572864, 0, 0, 4096);
    EXPECT_EQ(h.physicalMemory, 67108864);
    EXPECT_EQ(h.freeMemory, 6291456);
    // One page of 1 byte rounds down to 0 KB, so freePlusSwapFree is swapFree alone: 5368709120 /
    // 1024 = 5242880.
    base::setHostMemory(h, 1, 1, 8589934592ull, 5368709120ull, 1);
    EXPECT_EQ(h.swapTotal, 8388608);
    EXPECT_EQ(h.swapFree, 5242880);
    EXPECT_EQ(h.freePlusSwapFree, 5242880);
}
