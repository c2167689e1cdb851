#include "base/DebugUtilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    unsigned setBits(const std::vector<uint32_t>& words)
    {
        unsigned count = 0;
        for (uint32_t w : words) {
            count += static_cast<unsigned>(__builtin_popcount(w));
        }
        return count;
    }

    /** Sets the terminal flag for one test and puts it back afterwards. */
    class TerminalFlag
    {
    public:
        explicit TerminalFlag(bool dumb) : saved(base_dumbTerminal) { base_dumbTerminal = dumb; }
        ~TerminalFlag() { base_dumbTerminal = saved; }

    private:
        bool saved;
    };

    /** A pseudo-terminal: the handle is its slave side, output is read from the master. */
    class PseudoTerminal
    {
    public:
        PseudoTerminal()
        {
            master = posix_openpt(O_RDWR | O_NOCTTY);
            if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
                int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
                if (slave >= 0) {
                    handle = fdopen(slave, "w");
                }
            }
        }
        ~PseudoTerminal()
        {
            if (handle != nullptr) {
                std::fclose(handle);
            }
            if (master >= 0) {
                close(master);
            }
        }

        FILE* handle = nullptr;

        std::string output()
        {
            std::string text;
            int flags = fcntl(master, F_GETFL);
            fcntl(master, F_SETFL, flags | O_NONBLOCK);
            char buffer[64];
            ssize_t got;
            while ((got = read(master, buffer, sizeof buffer)) > 0) {
                text.append(buffer, static_cast<size_t>(got));
            }
            return text;
        }

    private:
        int master = -1;
    };
}

TEST(DebugUtilitiesTest, SpinnerCyclesOnATerminal)
{
    PseudoTerminal terminal;
    ASSERT_NE(terminal.handle, nullptr);
    {
        TerminalFlag flag(false);
        for (int i = 0; i < 5; ++i) {
            base_spin(terminal.handle);
        }
    }
    // The spinner's position is process-wide: find where this run started.
    std::string wheel = "|\b/\b-\b\\\b";
    std::string output = terminal.output();
    ASSERT_EQ(output.size(), 10u);
    std::string cycle = wheel + wheel;
    size_t start = cycle.find(output.substr(0, 2));
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(output, (wheel + wheel + wheel).substr(start, 10));
    EXPECT_EQ(output.substr(0, 2), output.substr(8, 2));   // five calls: back where it began
}

TEST(DebugUtilitiesTest, SpinnerIsSilentOnADumbTerminalOrAFile)
{
    PseudoTerminal terminal;
    ASSERT_NE(terminal.handle, nullptr);
    {
        TerminalFlag flag(true);
        base_spin(terminal.handle);
    }
    EXPECT_EQ(terminal.output(), "");

    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    TerminalFlag flag(false);
    base_spin(file);
    EXPECT_EQ(std::ftell(file), 0);
    std::fclose(file);
}

TEST(DebugUtilitiesTest, RandomBitsSetExactlyK)
{
    srandom(7);
    struct Case
    {
        size_t words;
        size_t k;
        uint32_t mask;
        unsigned expected;
    };
    const Case cases[] = {
        {2, 0, 0, 0},     {2, 1, 0, 1},     {2, 31, 0, 31},   {2, 40, 0, 40},
        {2, 64, 0, 64},   {2, 70, 0, 64},   {3, 33, 0, 33},   {1, 5, 0xFFFFFFFFu, 5},
        {2, 40, 0xFFFFu, 40},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            std::vector<uint32_t> words(c.words, 0xA5A5A5A5u);
            base_randomBits(words.data(), c.words, c.k, c.mask);
            EXPECT_EQ(setBits(words), c.expected) << c.words << " words, k " << c.k;
        }
    }
    // With the full mask the budget is spent from the least significant end.
    uint32_t word = 0;
    base_randomBits(&word, 1, 5, 0xFFFFFFFFu);
    EXPECT_EQ(word, 0x1Fu);
}

TEST(DebugUtilitiesTest, RandomWordsFollowTheCLibraryGenerator)
{
    std::vector<uint32_t> first(6), second(6);
    srandom(11);
    base_randomWords(first.data(), first.size());
    srandom(11);
    base_randomWords(second.data(), second.size());
    EXPECT_EQ(first, second);
    EXPECT_NE(first[0], first[1]);
}

TEST(DebugUtilitiesTest, MoveBitsBelow)
{
    struct Case
    {
        std::vector<uint32_t> words;
        size_t position;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        // Bits 6 and 7 move down past the set bits 4 and 5 to 3 and 2.
        {{0xF0}, 6, {0x3C}},
        // Across a word boundary, nearest first.
        {{0, 3}, 32, {0xC0000000u, 0}},
        // From a later word as well as from the word of the position.
        {{0x80000000u, 1}, 4, {0xC, 0}},
        // No room below: bits are lost.
        {{0x7}, 1, {0x1}},
        // Nothing at or above the position: nothing changes.
        {{0x5}, 3, {0x5}},
        // The position beyond the last word: nothing changes.
        {{0xFFFFFFFFu}, 32, {0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words = c.words;
        base_moveBitsBelow(words.data(), words.size(), c.position);
        EXPECT_EQ(words, c.expected) << "position " << c.position;
    }
    base_moveBitsBelow(nullptr, 0, 0);
}

TEST(DebugUtilitiesTest, ShortPath)
{
    struct Case
    {
        const char* path;
        const char* prefix;
        const char* expected;
    };
    const Case cases[] = {
        {"a/b/c/file", "x", "c/file"},
        {"a/b/c/file", "c", "b/c/file"},
        {"a/b/cat/file", "ca", "b/cat/file"},
        {"a/b/c/file", "cat", "c/file"},     // a longer prefix does not match
        {"b/c/file", "c", "b/c/file"},       // no parent left: the whole path
        {"c/file", "c", "c/file"},           // the directory starts the path
        {"file", "x", "file"},
        {"", "x", ""},
        {"/file", "x", "/file"},
    };
    for (const Case& c : cases) {
        const char* result = base_shortPath(c.path, c.prefix);
        EXPECT_STREQ(result, c.expected) << c.path << " / " << c.prefix;
        // A pointer into the path, not a copy.
        EXPECT_EQ(result, c.path + (std::string(c.path).size() - std::string(c.expected).size()));
    }
}
