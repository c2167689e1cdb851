/*
 * Tests how the scanner takes its input: FILE streams read through a buffer that must grow for
 * long words, caller memory scanned in place, byte copies, switching, flushing and deleting
 * buffers, and read failures that are thrown. Each test builds a ScannerRun, which puts the
 * builder and syntax into ZALT::parseContext and begins a text part, then makes a buffer current
 * with the zalt__ calls and drains zalt_lex. ScannerRun's destructor deletes whatever buffer is
 * current at that point. StreamCloser is declared before the run, so the buffer reading a stream
 * goes before the stream is closed.
 */
#include "RecordingBuilder.h"
#include "ScannerRun.h"

#include "model/TypeException.h"
#include "parser/Keywords.h"
#include "parser/ScannerInput.h"
#include "parser/ScannerState.h"
#include "parser/Tokens.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace parser_test;
using ZALT::SYNTAX_MASK_NEW;
using ZALT::SYNTAX_MASK_PROPERTY;

namespace
{
    /** Scans the whole stream as one text part through a 16384-byte buffer. */
    std::vector<ScannedToken> scanStream(RecordingBuilder& builder, int32_t syntax, FILE* stream)
    {
        // The run has to exist before the buffer because its constructor begins the text part. Its
        // destructor runs when this function returns, after tokens() has been copied out, and
        // deletes the buffer made current on the next line.
        ScannerRun run(builder, syntax);
        // Switching to the new buffer makes it the one zalt_lex reads. Its 16384 bytes are the
        // size the tests below try to cross.
        zalt__switch_to_buffer(zalt__create_buffer(stream, 16384));
        return run.tokens();
    }

    // Closes the temporary stream however the test leaves, including an ASSERT that returns early.
    struct StreamCloser
    {
        FILE* stream;
        ~StreamCloser() { std::fclose(stream); }
    };
}

TEST(ScannerInputTest, TokensAcrossStreamReadsComeWhole)
{
    // Words of many lengths, so that tokens lie across the boundaries of the
    // 8192-byte reads and of the 16384-byte buffer.
    std::string text;
    std::vector<std::string> expected;
    // Builds at least 50000 bytes. For i = 1 the name is "v", one 'b' and "1", giving "vb1",
    // followed by " <= ". For i = 0 the name is "v0", followed by a newline.
    for (int i = 0; text.size() < 50000; ++i) {
        // The repeated letter runs 0 to 22 times, so names are 2 to about 28 bytes long and their
        // ends fall at many offsets.
        const std::string name = "v" + std::string(static_cast<size_t>(i % 23), 'a' + i % 26) + std::to_string(i);
        text += name + (i % 7 == 0 ? "\n" : " <= ");
        expected.push_back("T_ID(" + name + ")");
        // Only the " <= " separator gives a token. A newline gives none in the new syntax.
        if (i % 7 != 0) {
            expected.push_back("T_LEQ");
        }
    }
    FILE* stream = streamOf(text);
    StreamCloser closer{stream};
    RecordingBuilder builder;
    const std::vector<ScannedToken> tokens = scanStream(builder, SYNTAX_MASK_NEW, stream);
    std::vector<std::string> shown;
    for (const ScannedToken& token : tokens) {
        shown.push_back(token.show());
    }
    EXPECT_EQ(expected, shown);
    // Every byte was stepped over once.
    const int32_t first = tokens.front().range.start;
    EXPECT_EQ(first + static_cast<int32_t>(text.size()), ZALT::characterPosition());
}

// A 20000-byte word cannot fit in the 16384-byte buffer, so the buffer has to grow. The token text
// is cut to 4000 bytes, but its range still covers all 20000, and the limit is reported once.
TEST(ScannerInputTest, OverlongWordInAStreamGrowsTheBuffer)
{
    const std::string word(20000, 'q');
    FILE* stream = streamOf("a " + word + " b");
    StreamCloser closer{stream};
    RecordingBuilder builder;
    const std::vector<ScannedToken> tokens = scanStream(builder, SYNTAX_MASK_NEW, stream);
    ASSERT_EQ(3u, tokens.size());
    EXPECT_EQ("T_ID(a)", tokens[0].show());
    EXPECT_EQ(T_ID, tokens[1].code);
    EXPECT_EQ(std::string(4000, 'q'), tokens[1].text);
    EXPECT_EQ(tokens[1].range.start + 20000, tokens[1].range.end);
    EXPECT_EQ("T_ID(b)", tokens[2].show());
    EXPECT_EQ((std::vector<std::string>{"handleError(\"$Identifier_is_too_long._Limit_length_is_4000.\")"}),
              builder.callsOf("handleError"));
}

// The property syntax is used so that the newline shows up as a '\n' token. The NUL becomes one
// T_ERROR, and scanning goes on with "b".
TEST(ScannerInputTest, NulInsideAStreamIsAnUnknownSymbol)
{
    FILE* stream = streamOf(std::string("a\0b\n", 4));
    StreamCloser closer{stream};
    RecordingBuilder builder;
    EXPECT_EQ("T_ID(a) T_ERROR T_ID(b) '\\n'", show(scanStream(builder, SYNTAX_MASK_PROPERTY, stream)));
    EXPECT_EQ((std::vector<std::string>{"handleError(\"$Unknown_symbol\")"}), builder.callsOf("handleError"));
}

// An empty stream gives no tokens and sends no setPosition report.
TEST(ScannerInputTest, EmptyStreamEndsAtOnce)
{
    FILE* stream = streamOf("");
    StreamCloser closer{stream};
    RecordingBuilder builder;
    EXPECT_TRUE(scanStream(builder, SYNTAX_MASK_NEW, stream).empty());
    EXPECT_TRUE(builder.callsOf("setPosition").empty());
}

// zalt__scan_buffer takes memory only if it is at least two bytes long and its last two bytes are
// both NUL. Each array here breaks that rule in a different way: noEnd has no NUL, oneNul has a
// NUL only at the end, nulFirst has 'b' in the next-to-last byte, and tooShort holds one byte.
TEST(ScannerInputTest, ScanBufferRefusesMemoryWithoutTwoNulsAtItsEnd)
{
    RecordingBuilder builder;
    ScannerRun run(builder, SYNTAX_MASK_NEW);
    // Makes a current buffer first, so the test can check that each refusal leaves it current and
    // still scannable.
    zalt__scan_bytes("x", 1);
    zalt_buffer_state* current = zalt_current_buffer();
    ASSERT_NE(nullptr, current);

    char noEnd[] = {'a', 'b', 'c'};
    char oneNul[] = {'a', 'b', '\0'};
    char nulFirst[] = {'\0', 'b', '\0'};
    char tooShort[] = {'\0'};
    EXPECT_EQ(nullptr, zalt__scan_buffer(noEnd, sizeof(noEnd)));
    EXPECT_EQ(nullptr, zalt__scan_buffer(oneNul, sizeof(oneNul)));
    EXPECT_EQ(nullptr, zalt__scan_buffer(nulFirst, sizeof(nulFirst)));
    EXPECT_EQ(nullptr, zalt__scan_buffer(tooShort, sizeof(tooShort)));
    EXPECT_EQ(current, zalt_current_buffer());
    EXPECT_EQ("T_ID(x)", show(run.tokens()));
}

TEST(ScannerInputTest, ScanBufferReadsCallerMemoryInPlace)
{
    // The two trailing NULs are the end marks, so only "a b" is scanned.
    char memory[] = {'a', ' ', 'b', '\0', '\0'};
    RecordingBuilder builder;
    ScannerRun run(builder, SYNTAX_MASK_NEW);
    zalt_buffer_state* buffer = zalt__scan_buffer(memory, sizeof(memory));
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(buffer, zalt_current_buffer());
    EXPECT_EQ("T_ID(a) T_ID(b)", show(run.tokens()));
    // The memory is the caller's: deleting the buffer leaves it alone.
    zalt__delete_buffer(buffer);
    // Deleting the current buffer leaves none current, while the caller's array keeps its bytes.
    EXPECT_EQ(nullptr, zalt_current_buffer());
    EXPECT_EQ('a', memory[0]);
}

TEST(ScannerInputTest, SwitchingKeepsTheScanStateOfEachBuffer)
{
    RecordingBuilder builder;
    ScannerRun run(builder, SYNTAX_MASK_NEW);
    // Each zalt__scan_bytes call makes its new buffer current. The first buffer keeps its read
    // place after "a", so switching back resumes at "b".
    zalt_buffer_state* first = zalt__scan_bytes("a b", 3);
    ZALT_STYPE value;
    ZALT_LTYPE range;
    ASSERT_EQ(T_ID, zalt_lex(&value, &range));
    EXPECT_STREQ("a", value.string);

    zalt_buffer_state* second = zalt__scan_bytes("c", 1);
    ASSERT_EQ(T_ID, zalt_lex(&value, &range));
    EXPECT_STREQ("c", value.string);

    zalt__switch_to_buffer(first);
    ASSERT_EQ(T_ID, zalt_lex(&value, &range));
    EXPECT_STREQ("b", value.string);
    EXPECT_EQ(0, zalt_lex(&value, &range));
    // Deleting a buffer that is not current leaves the current one in place. ScannerRun's
    // destructor then deletes first.
    zalt__delete_buffer(second);
    EXPECT_EQ(first, zalt_current_buffer());
}

TEST(ScannerInputTest, FlushedBufferRereadsItsStream)
{
    FILE* stream = streamOf("one two");
    StreamCloser closer{stream};
    RecordingBuilder builder;
    ScannerRun run(builder, SYNTAX_MASK_NEW);
    // A 16384-byte buffer takes in all of "one two" on its first read.
    zalt_buffer_state* buffer = zalt__create_buffer(stream, 16384);
    zalt__switch_to_buffer(buffer);
    ZALT_STYPE value;
    ZALT_LTYPE range;
    ASSERT_EQ(T_ID, zalt_lex(&value, &range));
    EXPECT_STREQ("one", value.string);
    // The whole stream is in the buffer now; a flush drops it and the
    // next token is read from the stream's current place.
    std::rewind(stream);
    // The flush drops the buffered bytes, so the next read starts from the rewound stream and
    // "one" is scanned again.
    zalt__flush_buffer(buffer);
    EXPECT_EQ("T_ID(one) T_ID(two)", show(run.tokens()));
}

TEST(ScannerInputTest, ReadFailureIsThrown)
{
    // On systems where opening a folder as a stream succeeds, reading from it fails. That read
    // failure is what this test needs.
    FILE* directory = std::fopen(".", "r");
    if (directory == nullptr) {
        GTEST_SKIP() << "this system does not open folders as streams";
    }
    StreamCloser closer{directory};
    RecordingBuilder builder;
    ScannerRun run(builder, SYNTAX_MASK_NEW);
    zalt__switch_to_buffer(zalt__create_buffer(directory, 16384));
    try {
        run.tokens();
        FAIL() << "reading a folder succeeded";
    } catch (const ZALT::TypeException& e) {
        // The read failure reaches the caller as a TypeException carrying the scanner's own
        // message.
        EXPECT_STREQ("input in flex scanner failed", e.what());
    }
    // Deletes the failed buffer while the folder stream is still open.
    zalt__delete_buffer(zalt_current_buffer());

    // The failed read leaves nothing behind for the next text.
    RecordingBuilder next;
    // A fresh ScannerRun on fresh text must scan normally after the failure.
    EXPECT_EQ("T_ID(a) T_NAT(1)", scanShown(next, SYNTAX_MASK_NEW, "a 1"));
}

// Every literal the scanner source passes to YY_FATAL_ERROR is fed to ZALT::throwScannerFailure.
// Each one must throw a TypeException whose text is in the set, and every text in the set must
// come up at least once.
TEST(ScannerInputTest, EveryFailureOfTheGeneratedScannerHasItsMessage)
{
    // The messages the generated code can raise, read from it, must all
    // come out under the texts this system gives its input failures.
    const std::set<std::string> messages = {
        "out of dynamic memory in zalt_ensure_buffer_stack()",
        "out of dynamic memory in zalt__create_buffer()",
        "out of dynamic memory in zalt__scan_bytes()",
        "out of dynamic memory in zalt__scan_buffer()",
        "fatal error - scanner input buffer overflow",
        "input in flex scanner failed",
        "fatal flex scanner internal error--end of buffer missed",
        "bad buffer in zalt__scan_bytes()",
        "out of dynamic memory in yy_get_next_buffer()",
        "flex scanner jammed",
        "fatal flex scanner internal error--no action found",
    };
    // KORVAL_GENERATED_SCANNER is the path of the scanner source. The test stops if that file
    // cannot be opened.
    std::ifstream file(KORVAL_GENERATED_SCANNER);
    ASSERT_TRUE(file) << KORVAL_GENERATED_SCANNER;
    std::stringstream source;
    source << file.rdbuf();
    const std::string code = source.str();
    // Captures the text between the first pair of quotes after YY_FATAL_ERROR(, with any blanks
    // allowed before the opening quote.
    const std::regex call("YY_FATAL_ERROR\\(\\s*\"([^\"]*)\"");
    std::set<std::string> seen;
    for (std::sregex_iterator it(code.begin(), code.end(), call), end; it != end; ++it) {
        const std::string generated = (*it)[1];
        try {
            ZALT::throwScannerFailure(generated.c_str());
            // Reached only if throwScannerFailure returned instead of throwing.
            ADD_FAILURE() << "nothing thrown for " << generated;
        } catch (const ZALT::TypeException& e) {
            EXPECT_EQ(1u, messages.count(e.what())) << generated << " became " << e.what();
            seen.insert(e.what());
        }
    }
    // Comparing both ways means no listed message can go unused.
    EXPECT_EQ(messages, seen);
}
