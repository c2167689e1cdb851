/*
 * Checks the base exception classes. The printf-style ones format into a message cut to 255
 * characters, copy argument text as it is, and can be caught as their bases. The others carry a
 * state and channel, a position pair or a fixed text.
 */
#include "base/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

TEST(ExceptionsTest, KorvalFamilyFormatsPrintfStyle)
{
    RuntimeException e("Invalid theta+delta = %g", 1.5);
    EXPECT_STREQ(e.what(), "Invalid theta+delta = 1.5");
    SystemException s("Location %s.%s has unbounded delay but no positive rate.", "P", "L");
    EXPECT_STREQ(s.what(), "Location P.L has unbounded delay but no positive rate.");
    InvalidOptionsException o("%d", 7);
    EXPECT_STREQ(o.what(), "7");
}

TEST(ExceptionsTest, LongMessageIsCutTo255Characters)
{
    // 300 characters passed through %s are cut to the first 255.
    std::string text(300, 'a');
    SystemException e("%s", text.c_str());
    EXPECT_EQ(std::string(e.what()), std::string(255, 'a'));
    // A field width of 300 is cut in the same way.
    RuntimeException r("%300d", 1);
    EXPECT_EQ(std::string(r.what()).size(), 255u);
}

TEST(ExceptionsTest, FormatCharactersInArgumentsAreNotInterpreted)
{
    // The argument is inserted literally, and only the format string is parsed.
    SystemException e("%s", "%s%n%d");
    EXPECT_STREQ(e.what(), "%s%n%d");
}

TEST(ExceptionsTest, FamiliesCatchAsTheirBases)
{
    try {
        throw SuccessorException("state", "chan", "$Combinatorial_explosion_caused_overflow");
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "$Combinatorial_explosion_caused_overflow");
        // A SuccessorException caught as a RuntimeException still has its state and channel.
        auto& successor = dynamic_cast<const SuccessorException&>(e);
        EXPECT_EQ(successor.getState(), "state");
        EXPECT_EQ(successor.getChannel(), "chan");
    }
    EXPECT_THROW(throw Bug("Internal error"), std::logic_error);
    EXPECT_THROW(throw RuntimeError("x"), std::runtime_error);
}

TEST(ExceptionsTest, BugFromFormat)
{
    // A Bug can also take a boost::format object.
    Bug bug(boost::format("Unsupported %1% %2%") % "property" % 3);
    EXPECT_STREQ(bug.what(), "Unsupported property 3");
}

TEST(ExceptionsTest, ExpressionErrorsCarryTheirPositions)
{
    CompileError c("x", 10, 20);
    EXPECT_STREQ(c.what(), "x");
    // The position is returned as a pair of the two numbers given.
    EXPECT_EQ(c.getPosition(), std::make_pair(10, 20));
    CannotEvaluateExpression d("Division by zero", 3, 4);
    EXPECT_EQ(d.getPosition(), std::make_pair(3, 4));
}

TEST(ExceptionsTest, InitialStateUndefinedHasFixedText)
{
    EXPECT_STREQ(InitialStateUndefinedException().what(), "The initial state is undefined");
}
