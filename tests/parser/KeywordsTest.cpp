#include "parser/Keywords.h"
#include "parser/Tokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using ZALT::isKeyword;
using ZALT::Keyword;
using ZALT::Keywords;

TEST(KeywordsTest, ElementNameCheckRefusesOldPropertyAndReservedWordsOnly)
{
    struct Case
    {
        const char* word;
        bool keyword;
    };
    const Case cases[] = {
        {"state", true},       // old-syntax bit
        {"deadlock", true},    // property bit
        {"control", true},     // reserved name, carries the property bit
        {"refinement", true},  // reserved name
        {"assert", false},     // new syntax only: a fine element name
        {"select", false},     // new syntax only
        {"Control", false},    // case counts
        {"break", false},      // no record at all
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.keyword, isKeyword(c.word, ZALT::SYNTAX_MASK_NAMES)) << c.word;
    }
}

TEST(KeywordsTest, LookupMatchesExactlyTheGivenBytes)
{
    const Keyword* pr = Keywords::lookup("Pr", 2);
    ASSERT_NE(nullptr, pr);
    EXPECT_EQ(T_PROBA, pr->token);
    EXPECT_STREQ("Pr", pr->word);
    // The length decides, not a NUL behind the word.
    EXPECT_EQ(pr, Keywords::lookup("Prx", 2));

    const Keyword* longest = Keywords::lookup("implementation", 14);
    ASSERT_NE(nullptr, longest);
    EXPECT_EQ(T_IMPLEMENTATION, longest->token);
    EXPECT_EQ(ZALT::SYNTAX_PROPERTY | ZALT::SYNTAX_RESERVED, longest->mask);

    const Keyword* underscored = Keywords::lookup("before_update", 13);
    ASSERT_NE(nullptr, underscored);
    EXPECT_EQ(T_BEFORE, underscored->token);
}

TEST(KeywordsTest, LookupRefusesEveryOtherWord)
{
    const char* const words[] = {
        "pr", "PR", "a", "", "abcdefghijklmno", // other case, too short, too long
        "implementations", "an", "andx", "Pma", "Pmaxx", "before_updat", "elsee", "t", "IO_",
    };
    for (const char* word : words) {
        EXPECT_EQ(nullptr, Keywords::lookup(word, std::strlen(word))) << '"' << word << '"';
    }
}

TEST(KeywordsTest, EveryWordHasItsOwnSlot)
{
    // Words of every length the table holds, from all parts of it: each is
    // found under its own record, so no two words share a slot.
    const char* const words[] = {"or", "and", "Pmax", "gantt", "random", "control", "priority",
                                 "broadcast", "control_t", "simulation", "consistency", "after_update",
                                 "before_update", "implementation", "refinement"};
    for (const char* word : words) {
        const size_t length = std::strlen(word);
        ASSERT_LT(Keywords::hash(word, length), Keywords::SLOTS) << word;
        const Keyword* keyword = Keywords::lookup(word, length);
        ASSERT_NE(nullptr, keyword) << word;
        EXPECT_STREQ(word, keyword->word);
    }
}
