/*
 * Tests the text printers of base/Printers.h and the FILE-backed stream buffer
 * io::FileStreamBuffer. Each printer has an ostream form and a FILE* form. Helpers capture the
 * output of either as a string, so the tests compare exact text, including terminal escape
 * sequences, and then check that both forms write identical text. The FileStreamBuffer tests write
 * through a std::ostream to a real file and read it back by path to see what reached the file.
 */
#include "base/FileStreamBuffer.h"
#include "base/Printers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
    // Escape sequences the printers emit, matched literally; BOLD carries a trailing space because
    // the int diff output puts no other separator before a differing value.
    const std::string R = "\33[0;0m";
    const std::string B = "\33[0;34m";
    const std::string RED = "\33[0;31m";
    const std::string BOLD = "\33[1;31m ";

    // Runs a printer on a fresh string stream and returns what it wrote, so format flags such as
    // std::hex set in one call never carry into the next.
    template <class Print>
    std::string text(Print print)
    {
        std::ostringstream out;
        print(out);
        return out.str();
    }

    // FILE counterpart of text: writes to an anonymous temporary file, rewinds it and reads every
    // character back until EOF; std::tmpfile files are removed when closed.
    std::string fileText(const std::function<void(FILE*)>& print)
    {
        FILE* file = std::tmpfile();
        EXPECT_NE(file, nullptr);
        print(file);
        std::rewind(file);
        std::string result;
        for (int c; (c = std::fgetc(file)) != EOF;) {
            result += static_cast<char>(c);
        }
        std::fclose(file);
        return result;
    }

    size_t occurrences(const std::string& haystack, const std::string& needle)
    {
        size_t count = 0;
        for (size_t at = haystack.find(needle); at != std::string::npos;
             at = haystack.find(needle, at + 1)) {
            ++count;
        }
        return count;
    }

    // Reads a file through its own descriptor, past any buffer of a FILE.
    std::string contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

TEST(PrintersTest, SizeText)
{
    struct Case
    {
        uint64_t bytes;
        const char* text;
    };
    // Units step by 1024 and the single decimal is cut off, not rounded: 2047 / 1024 = 1.999
    // prints 1.9kB, and 1023999 / 1024 = 999.99 prints 999.9kB.
    const Case cases[] = {
        {0, "0B"},
        {999, "999B"},
        {1000, "0.9kB"},   // the digit stops at 9
        {1023, "0.9kB"},
        {1024, "1.0kB"},
        {1536, "1.5kB"},
        {2047, "1.9kB"},
        {1023999, "999.9kB"},
        {1024000, "0.9MB"},
        {16777216, "16.0MB"},
        {5ull << 29, "2.5GB"},
        {1ull << 40, "1.0TB"},
        {1ull << 50, "1024.0TB"},   // no unit beyond terabytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text([&](std::ostream& out) { base_printSize(out, c.bytes); }), c.text)
            << c.bytes;
        // The FILE form must give the same text for every case.
        EXPECT_EQ(fileText([&](FILE* f) { base_printSize(f, c.bytes); }), c.text);
    }
}

TEST(PrintersTest, SizeLine)
{
    // The line shows the raw byte count, then the scaled size after a tab; exactly 1024 bytes
    // print no scaled part, while 1025 add 1.0kB.
    EXPECT_EQ(text([](std::ostream& out) { base_printSizeLine(out, "Total", 16777216); }),
              "Total: 16777216B\t= 16.0MB\n");
    EXPECT_EQ(text([](std::ostream& out) { base_printSizeLine(out, "Used", 1024); }),
              "Used: 1024B\n");
    EXPECT_EQ(text([](std::ostream& out) { base_printSizeLine(out, "Used", 1025); }),
              "Used: 1025B\t= 1.0kB\n");
}

TEST(PrintersTest, BitsLeastSignificantFirstWithBlueUpperHalves)
{
    // 0x80000011 printed from bit 0 upward: bits 0 and 4 give the leading 1000 1000 and bit 31 the
    // final 0001. Nibbles alternate between reset and blue, starting with reset, and a reset ends
    // the output.
    EXPECT_EQ(text([](std::ostream& out) { base_printBits(out, 0x80000011u); }),
              R + "1000" + B + "1000" + R + "0000" + B + "0000" + R + "0000" + B + "0000" + R +
                  "0000" + B + "0001" + R);
    // Several words print as each word's bits joined by one space, with nothing after the last.
    EXPECT_EQ(text([](std::ostream& out) {
                  const uint32_t words[] = {1, 2};
                  base_printBitWords(out, words, 2);
              }),
              text([](std::ostream& out) { base_printBits(out, 1); }) + " " +
                  text([](std::ostream& out) { base_printBits(out, 2); }));
}

TEST(PrintersTest, BitDiffMarksDifferingBitsRed)
{
    // 0x11 and 0x10 differ only in bit 0, which is printed first and in red.
    std::string diff = text([](std::ostream& out) { base_printBitDiff(out, 0x00000011u, 0x00000010u); });
    // The +1 terms count the two digit characters: red 1, reset, then bit 1 as a plain 0.
    EXPECT_EQ(diff.substr(0, RED.size() + 1 + R.size() + 1), RED + "1" + R + "0");
    EXPECT_EQ(occurrences(diff, RED), 1u);
    // Bit 4 is equal in both words: blue, as the upper half of a byte.
    EXPECT_NE(diff.find(B + "1"), std::string::npos);

    const uint32_t a[] = {0xF, 0};
    const uint32_t b[] = {0x7, 1};
    // Two lines: first each word of a against b, then each word of b against a, words joined by a
    // space on each line.
    std::string both = text([&](std::ostream& out) { base_printBitWordsDiff(out, a, b, 2); });
    size_t lineEnd = both.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    EXPECT_EQ(both.substr(0, lineEnd),
              text([&](std::ostream& out) { base_printBitDiff(out, a[0], b[0]); }) + " " +
                  text([&](std::ostream& out) { base_printBitDiff(out, a[1], b[1]); }));
    EXPECT_EQ(both.substr(lineEnd + 1),
              text([&](std::ostream& out) { base_printBitDiff(out, b[0], a[0]); }) + " " +
                  text([&](std::ostream& out) { base_printBitDiff(out, b[1], a[1]); }) + "\n");
    // 0xF against 0x7 differ in bit 3 and 0 against 1 in bit 0, two red marks per line and four in
    // all.
    EXPECT_EQ(occurrences(both, RED), 4u);
}

TEST(PrintersTest, BitMatrixAndBitSet)
{
    const uint32_t identity = 0b1001;   // 2 x 2, row after row
    // Every cell is followed by a space and every row by a newline; bit i is the cell at row i /
    // n, column i % n, so 0b1001 fills cells 0 and 3.
    EXPECT_EQ(text([&](std::ostream& out) { base_printBitMatrix(out, &identity, 2); }),
              "1 0 \n0 1 \n");
    // 7 x 7: flat position 32 (row 4, column 4) is bit 0 of the second word.
    const uint32_t wide[] = {0, 1};
    std::string rows;
    for (int r = 0; r < 7; ++r) {
        rows += r == 4 ? "0 0 0 0 1 0 0 \n" : "0 0 0 0 0 0 0 \n";
    }
    EXPECT_EQ(text([&](std::ostream& out) { base_printBitMatrix(out, wide, 7); }), rows);

    // Words 5 and 1 set bits 0 and 2 of word 0 and bit 0 of word 1, flat position 32. The number
    // in parentheses is the word count, not the count of set bits.
    const uint32_t set[] = {5, 1};
    EXPECT_EQ(text([&](std::ostream& out) { base_printBitSet(out, set, 2); }), "(2){ 0 2 32 }");
    EXPECT_EQ(text([&](std::ostream& out) { base_printBitSet(out, set, 0); }), "(0){ }");
}

TEST(PrintersTest, NumberArrays)
{
    const int32_t ints[] = {-1, 26};
    // Values follow the stream's base flag, and a negative value prints as its 32-bit two's
    // complement: -1 is ffffffff in hex and 37777777777 in octal.
    EXPECT_EQ(text([&](std::ostream& out) { base_printInts(out, ints, 2); }), "(2)[ -1 26 ]");
    EXPECT_EQ(text([&](std::ostream& out) { base_printInts(out << std::hex, ints, 2); }),
              "(2)[ ffffffff 1a ]");
    EXPECT_EQ(text([&](std::ostream& out) { base_printInts(out << std::oct, ints, 1); }),
              "(1)[ 37777777777 ]");
    const double doubles[] = {1.5, -2};
    // Doubles use the stream's default format, so -2 shows without a decimal point.
    EXPECT_EQ(text([&](std::ostream& out) { base_printDoubles(out, doubles, 2); }),
              "(2)[ 1.5 -2 ]");

    const int32_t a[] = {1, 2, 3};
    const int32_t b[] = {1, 5, 3};
    // Each array gets its own line; equal values print plainly, and a differing value is wrapped
    // in bold red and closed with a reset.
    EXPECT_EQ(text([&](std::ostream& out) { base_printIntDiff(out, a, b, 3); }),
              "[ 1" + BOLD + "2" + R + " 3 ]\n[ 1" + BOLD + "5" + R + " 3 ]\n");
}

TEST(PrintersTest, FileTwinsWriteTheSameText)
{
    const uint32_t words[] = {0x12345678u, 0x9ABCDEF0u};
    const uint32_t others[] = {0x12345679u, 0x9ABCDEF0u};
    const int32_t ints[] = {4, -4};
    const int32_t otherInts[] = {4, 5};
    const double doubles[] = {0.25};
    struct Case
    {
        const char* name;
        std::function<void(std::ostream&)> toStream;
        std::function<void(FILE*)> toFile;
    };
    const Case cases[] = {
        {"bits", [&](std::ostream& o) { base_printBits(o, words[0]); },
         [&](FILE* f) { base_printBits(f, words[0]); }},
        {"bit diff", [&](std::ostream& o) { base_printBitDiff(o, words[0], others[0]); },
         [&](FILE* f) { base_printBitDiff(f, words[0], others[0]); }},
        {"bit words", [&](std::ostream& o) { base_printBitWords(o, words, 2); },
         [&](FILE* f) { base_printBitWords(f, words, 2); }},
        {"bit words diff", [&](std::ostream& o) { base_printBitWordsDiff(o, words, others, 2); },
         [&](FILE* f) { base_printBitWordsDiff(f, words, others, 2); }},
        {"bit matrix", [&](std::ostream& o) { base_printBitMatrix(o, words, 8); },
         [&](FILE* f) { base_printBitMatrix(f, words, 8); }},
        {"bit set", [&](std::ostream& o) { base_printBitSet(o, words, 2); },
         [&](FILE* f) { base_printBitSet(f, words, 2); }},
        {"ints", [&](std::ostream& o) { base_printInts(o, ints, 2); },
         [&](FILE* f) { base_printInts(f, ints, 2); }},
        {"doubles", [&](std::ostream& o) { base_printDoubles(o, doubles, 1); },
         [&](FILE* f) { base_printDoubles(f, doubles, 1); }},
        {"int diff", [&](std::ostream& o) { base_printIntDiff(o, ints, otherInts, 2); },
         [&](FILE* f) { base_printIntDiff(f, ints, otherInts, 2); }},
    };
    for (const Case& c : cases) {
        std::string expected = text(c.toStream);
        // The non-empty check stops the comparison from passing when both forms print nothing.
        EXPECT_FALSE(expected.empty()) << c.name;
        EXPECT_EQ(fileText(c.toFile), expected) << c.name;
    }
}

TEST(FileStreamBufferTest, WritesThroughAndFlushesWhenDestroyed)
{
    // mkstemp creates a unique file and fills in the Xs of the template in place; its descriptor
    // is closed because the test writes through a FILE opened by path.
    char path[] = "/tmp/korval-streamXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    FILE* file = std::fopen(path, "w");
    ASSERT_NE(file, nullptr);
    {
        // The buffer writes to the FILE as characters arrive, and leaving this block destroys it.
        io::FileStreamBuffer buffer(file);
        std::ostream out(&buffer);
        out << "zone " << 42 << '\n' << "end";
    }
    // The handle is still open, yet nothing was held back in its buffer.
    EXPECT_EQ(contents(path), "zone 42\nend");
    // A successful fputc shows the handle stayed open after the buffer was destroyed.
    EXPECT_NE(std::fputc('!', file), EOF);   // not closed
    std::fclose(file);
    // fclose flushes the '!', so the file now holds both writes.
    EXPECT_EQ(contents(path), "zone 42\nend!");
    std::remove(path);
}

TEST(FileStreamBufferTest, EndOfFileIsNoCharacter)
{
    // Inherits the constructors and makes the protected overflow public so the test can call it
    // directly.
    struct Exposed : io::FileStreamBuffer
    {
        using io::FileStreamBuffer::FileStreamBuffer;
        using io::FileStreamBuffer::overflow;
    };
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        Exposed buffer(file);
        EXPECT_EQ(buffer.overflow('a'), 'a');
        // overflow(EOF) writes nothing and reports success with a value other than EOF, as
        // std::streambuf expects.
        EXPECT_NE(buffer.overflow(EOF), EOF);
    }
    EXPECT_EQ(std::ftell(file), 1);   // only the 'a'
    std::fclose(file);
}
