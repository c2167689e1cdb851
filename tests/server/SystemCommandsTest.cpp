/*
 * Checks getSystemInfo against /proc/meminfo: the answer is ok, then total, physical and swap,
 * then "."; physical and swap equal MemTotal and SwapTotal and total is their sum. The call also
 * switches progress on without resetting the model checker slot.
 */
#include "server/Server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
    /** A figure of /proc/meminfo in KB, -1 when it is missing. */
    long long meminfo(const std::string& key)
    {
        std::ifstream file("/proc/meminfo");
        std::string name;
        long long value;
        std::string unit;
        // Each line is read as a name and a number, getline drops the rest such as the unit, and
        // the loop ends at the first line that does not fit or at the end of the file.
        while (file >> name >> value) {
            std::getline(file, unit);
            if (name == key + ":") {
                return value;
            }
        }
        return -1;
    }
}

TEST(SystemCommandsTest, SystemInfoAnswersMemoryAndSwapAndSwitchesProgressOn)
{
    std::istringstream in;
    std::ostringstream out;
    Server server(in, out);
    ASSERT_FALSE(server.getOptions().progress);
    server.getSystemInfo();

    std::istringstream answer(out.str());
    std::string ok, end;
    unsigned long long total = 0, physical = 0, swap = 0;
    answer >> ok >> total >> physical >> swap >> end;
    EXPECT_EQ(ok, "ok");
    EXPECT_EQ(end, ".");
    EXPECT_EQ(out.str(), "ok\n" + std::to_string(total) + " " + std::to_string(physical) + " " +
                             std::to_string(swap) + "\n.\n");
    EXPECT_EQ(total, physical + swap);
    ASSERT_NE(meminfo("MemTotal"), -1);
    EXPECT_EQ(static_cast<long long>(physical), meminfo("MemTotal"));
    EXPECT_EQ(static_cast<long long>(swap), meminfo("SwapTotal"));
    EXPECT_TRUE(server.getOptions().progress);
    EXPECT_EQ(server.getModelCheckerSlot().getResetCount(), 0u);
}
