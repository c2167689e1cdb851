/*
 * Checks that a TypeException built from a filled boost::format reports the filled text through
 * what(), and that one built from a plain string, even an empty one, reports it unchanged.
 */
#include "model/TypeException.h"

#include <gtest/gtest.h>

#include <stdexcept>

using ZALT::TypeException;

TEST(TypeExceptionTest, FormatGivesTheFilledKey)
{
    try {
        throw TypeException(boost::format("$Duplicate_definition_of %1%") % "x");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "$Duplicate_definition_of x");
    }
}

TEST(TypeExceptionTest, TextIsKeptExactly)
{
    EXPECT_STREQ(TypeException("TODO").what(), "TODO");
    EXPECT_STREQ(TypeException("").what(), "");
}
