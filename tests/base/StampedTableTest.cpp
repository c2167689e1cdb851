/*
 * Tests base::StampedTable, whose clear forgets every entry at once. An entry counts as present
 * only when touched since the last clear, and a stale entry reads back as a default Entry. The
 * second test uses 8-bit stamps to check that a round counter coming back around does not make an
 * old entry current again.
 */
#include "base/StampedTable.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
    struct Entry
    {
        // Non-zero default, so a reset to a default Entry is visible.
        int32_t first = -1;
        int32_t count = 0;
    };
}

TEST(StampedTableTest, EntriesLastUntilTheNextClear)
{
    base::StampedTable<Entry> table;
    table.resize(4);
    // contains reports only entries reached through operator[] since the last clear.
    EXPECT_FALSE(table.contains(2));
    table[2].first = 7;
    ++table[2].count;
    ++table[2].count;
    EXPECT_TRUE(table.contains(2));
    EXPECT_FALSE(table.contains(1));
    EXPECT_EQ(table[2].first, 7);
    EXPECT_EQ(table[2].count, 2);

    table.clear();
    EXPECT_FALSE(table.contains(2));
    EXPECT_EQ(table[2].first, -1);
    EXPECT_EQ(table[2].count, 0);

    // Growing keeps no entry alive; a smaller size keeps the room.
    table[3].count = 5;
    table.resize(8);
    EXPECT_EQ(table.size(), 8u);
    EXPECT_EQ(table[3].count, 0);
    table.resize(2);
    EXPECT_EQ(table.size(), 8u);
}

TEST(StampedTableTest, AWrappedRoundCounterRevivesNoEntry)
{
    // With 8-bit stamps the rounds come back to the same number after 255 clears.
    base::StampedTable<Entry, uint8_t> table;
    table.resize(3);
    for (int start = 0; start < 3; ++start) {
        table[1].count = 9;
        for (int k = 0; k < 255; ++k) {
            table.clear();
            ASSERT_FALSE(table.contains(1)) << start << " " << k;
        }
        // After 255 clears the 8-bit stamp is back at its old value, yet the entry still reads as
        // default.
        EXPECT_EQ(table[1].count, 0) << start;
        table.clear();
    }
}
