/*
 * Tests the global channel table: clearChannels restarts numbering at 1, addChannel returns the
 * new number, and printChannels writes the count followed by one line per channel with its name,
 * first flag and zero-based position.
 */
#include "runtime/ChannelTable.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
    std::string printed()
    {
        std::ostringstream out;
        printChannels(out);
        return out.str();
    }
}

TEST(ChannelTableTest, NumbersFromOneAfterEveryClear)
{
    clearChannels();
    // Clearing twice in a row must still leave a valid, empty table.
    clearChannels();
    EXPECT_EQ(getChannelCount(), 0u);
    EXPECT_EQ(printed(), "Number of channels: 0\n");
    EXPECT_EQ(addChannel(false, true, "b"), 1);
    EXPECT_EQ(printed(), "Number of channels: 1\n  b (false, 0)\n");
    // The second argument of addChannel is what getChannel reports as broadcast; the first is the
    // one that is printed.
    EXPECT_TRUE(getChannel(1).broadcast);
    EXPECT_FALSE(getChannel(1).urgent);

    clearChannels();
    EXPECT_EQ(addChannel(true, false, "c[0]"), 1);
    EXPECT_EQ(addChannel(false, false, "c[1]"), 2);
    EXPECT_EQ(addChannel(true, true, "d"), 3);
    EXPECT_EQ(printed(), "Number of channels: 3\n  c[0] (true, 0)\n  c[1] (false, 1)\n  d (true, 2)\n");
    EXPECT_EQ(getChannel(3).name, "d");
    // getChannel numbers from 1 while the printed position counts from 0, so channel 2 prints as
    // position 1.
    EXPECT_EQ(getChannel(2).number, 2);
    // Leaves the global table empty for whatever test runs next.
    clearChannels();
}
