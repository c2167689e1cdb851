/*
 * Checks how a Positions table maps a global position to the record of the line that holds it, and
 * how an error built from two such records prints its span. Before each test the fixture adds
 * three records for one text in rising order. Tests then call find over the whole table or over a
 * record range, add further records, or print errors through the stream operator.
 */
#include "model/Error.h"
#include "model/Position.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

using ZALT::Positions;
// Qualified: the C library has an error_t of its own.
using Error = ZALT::error_t;
using ZALT::position_t;

namespace
{
    // One text of three lines starting at global positions 1, 11 and 25.
    class PositionsTest : public ::testing::Test
    {
    protected:
        // Runs before each test, so every test starts from these same three records.
        void SetUp() override
        {
            // The tests read the third argument back as line, the fourth as path and the second as
            // offset.
            positions.add(1, 0, 1, "p");
            positions.add(11, 10, 2, "p");
            positions.add(25, 24, 3, "p");
        }

        Positions positions;
    };

    // Renders an error through its stream operator, so a test can compare the whole message.
    std::string text(const Error& error)
    {
        std::ostringstream out;
        out << error;
        return out.str();
    }
}

TEST(PositionTest, DefaultIsTheNoPositionPair)
{
    position_t position;
    EXPECT_EQ(position.start, 0);
    EXPECT_EQ(position.end, 2147483647);
}

TEST_F(PositionsTest, FindGivesTheLastLineStartingAtOrBeforeThePosition)
{
    const struct
    {
        uint32_t position;
        uint32_t line;
    } cases[] = {{0, 1}, {1, 1}, {10, 1}, {11, 2}, {24, 2}, {25, 3}, {1000, 3}, {4294967295u, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(positions.find(c.position).line, c.line);
    }
}

TEST_F(PositionsTest, FindSkipsTheGapBetweenTexts)
{
    // This record opens a second text "q" at 40, so 39 still falls in the last line of "p".
    positions.add(40, 0, 1, "q");
    EXPECT_EQ(positions.find(39).path, "p");
    EXPECT_EQ(positions.find(40).path, "q");
    EXPECT_EQ(positions.find(40).offset, 0u);
}

TEST_F(PositionsTest, FindWithinRecordRange)
{
    EXPECT_EQ(positions.find(30, 0, 2).line, 2u);
    EXPECT_EQ(positions.find(5, 1, 3).line, 2u);  // before all searched: the first searched
}

TEST_F(PositionsTest, AddingAtTheSamePositionIsAccepted)
{
    positions.add(25, 0, 1, "empty text");
    EXPECT_EQ(positions.size(), 4u);
}

// A failed add must leave the table as it was, so the size and lookups are checked afterwards.
TEST_F(PositionsTest, AddingBelowTheLastRecordThrowsAndKeepsTheTable)
{
    try {
        positions.add(24, 0, 1, "q");
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Positions must be monotonically increasing");
    }
    EXPECT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions.find(1000).line, 3u);
}

TEST(PositionTest, FindInEmptyTableThrows)
{
    Positions positions;
    try {
        positions.find(0);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "No positions have been added");
    }
}

TEST_F(PositionsTest, ErrorNamesPathLinesAndColumns)
{
    // Columns count from the line's global start: 13 - 11 = 2 and 27 - 25 = 2.
    Error error(positions.find(13), positions.find(27), 13, 27, "m");
    EXPECT_EQ(text(error), "m in p at line 2 column 2 to line 3 column 2");
}

TEST(PositionTest, ErrorWithoutPathLeavesOutThePath)
{
    Positions positions;
    positions.add(1, 0, 1, "");
    positions.add(11, 10, 2, "");
    // An empty path drops the "in <path>" part of the message. Columns are still 3 - 1 = 2 and 12
    // - 11 = 1.
    Error error(positions.find(3), positions.find(12), 3, 12, "$Type_error");
    EXPECT_EQ(text(error), "$Type_error at line 1 column 2 to line 2 column 1");
}

TEST_F(PositionsTest, ErrorWithoutSourcePositionWrapsTheColumns)
{
    const position_t none;
    Error error(positions.find(none.start), positions.find(none.end), none.start, none.end, "m");
    // Start column: 0 - 1 modulo 2^32; end column: 2147483647 - 25.
    EXPECT_EQ(text(error), "m in p at line 1 column 4294967295 to line 3 column 2147483622");
}
