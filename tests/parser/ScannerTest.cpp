/*
 * Tests the tokens the scanner gives in the old, new and property syntaxes, along with its error
 * reports, token ranges, line records, saturating positions and start token. Most cases go through
 * scanShown and compare shown token strings. The RecordingBuilder records each builder call, such
 * as handleError, setPosition, addPosition and isType, as text, and the tests filter these with
 * callsOf. Tests that check exact positions offset from ScannerRun::start, because the character
 * position is global and keeps growing across text parts.
 */
#include "RecordingBuilder.h"
#include "ScannerRun.h"

#include "parser/Keywords.h"
#include "parser/ScannerInput.h"
#include "parser/ScannerState.h"
#include "parser/Tokens.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace parser_test;
using ZALT::SYNTAX_MASK_NEW;
using ZALT::SYNTAX_MASK_OLD;
using ZALT::SYNTAX_MASK_PROPERTY;

namespace
{
    // One table row: errors holds bare message keys, which expectCases wraps as handleError("...")
    // calls before comparing.
    struct TokenCase
    {
        int32_t syntax;
        std::string text;
        std::string tokens;
        std::vector<std::string> errors;
    };

    const char* syntaxName(int32_t syntax)
    {
        // Any mask other than old or new is named "property".
        return syntax == SYNTAX_MASK_OLD ? "old" : syntax == SYNTAX_MASK_NEW ? "new" : "property";
    }

    void expectCases(const std::vector<TokenCase>& cases)
    {
        for (const TokenCase& c : cases) {
            // Each case gets its own builder, so errors from one case never show up in the next.
            RecordingBuilder builder;
            EXPECT_EQ(c.tokens, scanShown(builder, c.syntax, c.text))
                << syntaxName(c.syntax) << " syntax: \"" << c.text << '"';
            std::vector<std::string> errors;
            for (const std::string& call : builder.callsOf("handleError")) {
                errors.push_back(call);
            }
            std::vector<std::string> expected;
            for (const std::string& error : c.errors) {
                expected.push_back("handleError(\"" + error + "\")");
            }
            EXPECT_EQ(expected, errors) << syntaxName(c.syntax) << " syntax: \"" << c.text << '"';
        }
    }

    // The three syntax masks, for loops that must hold in every syntax.
    const int32_t syntaxes[] = {SYNTAX_MASK_OLD, SYNTAX_MASK_NEW, SYNTAX_MASK_PROPERTY};
}

TEST(ScannerTest, AssignmentsAndComparisonsPerSyntax)
{
    // ":=" assigns in the old and property syntaxes, while "=<" and "=>" compare only in the old
    // one and are unknown symbols elsewhere. A lone '&' comes back as a character token, unlike
    // '|', which is T_OR.
    expectCases({
        {SYNTAX_MASK_NEW, "x = 5;", "T_ID(x) T_ASSIGNMENT T_NAT(5) ';'", {}},
        {SYNTAX_MASK_OLD, "x := 5;", "T_ID(x) T_ASSIGNMENT T_NAT(5) ';'", {}},
        {SYNTAX_MASK_PROPERTY, "x := 5", "T_ID(x) T_ASSIGNMENT T_NAT(5)", {}},
        {SYNTAX_MASK_OLD, "x =< 5", "T_ID(x) T_LEQ T_NAT(5)", {}},
        {SYNTAX_MASK_OLD, "x => 5", "T_ID(x) T_GEQ T_NAT(5)", {}},
        {SYNTAX_MASK_NEW, "x =< 5", "T_ID(x) T_ERROR T_NAT(5)", {"$Unknown_symbol"}},
        {SYNTAX_MASK_PROPERTY, "x => 5", "T_ID(x) T_ERROR T_NAT(5)", {"$Unknown_symbol"}},
        {SYNTAX_MASK_NEW, "a<=b>=c==d!=e<f>g", "T_ID(a) T_LEQ T_ID(b) T_GEQ T_ID(c) T_EQ T_ID(d) T_NEQ T_ID(e) T_LT T_ID(f) T_GT T_ID(g)", {}},
        {SYNTAX_MASK_NEW, "+= -= *= /= %= |= &= ^= <<= >>=",
         "T_ASSPLUS T_ASSMINUS T_ASSMULT T_ASSDIV T_ASSMOD T_ASSOR T_ASSAND T_ASSXOR T_ASSLSHIFT T_ASSRSHIFT", {}},
        {SYNTAX_MASK_NEW, "a<?b>?c", "T_ID(a) T_MIN T_ID(b) T_MAX T_ID(c)", {}},
        {SYNTAX_MASK_NEW, "+-*/%|&^<<>>", "T_PLUS T_MINUS T_MULT T_DIV T_MOD T_OR '&' T_XOR T_LSHIFT T_RSHIFT", {}},
        {SYNTAX_MASK_NEW, "|| && ! ++ -- -> -u->",
         "T_BOOL_OR T_BOOL_AND T_EXCLAM T_INCREMENT T_DECREMENT T_ARROW T_UNCONTROL_ARROW", {}},
        {SYNTAX_MASK_NEW, ".,;:{}[ ]()?'", "'.' ',' ';' ':' '{' '}' '[' ']' '(' ')' '?' '''", {}},
    });
}

TEST(ScannerTest, TypeNamesComeFromTheBuilder)
{
    RecordingBuilder builder;
    // The scanner asks the builder isType for every identifier in order, and returns T_TYPENAME
    // only for the names it accepts.
    builder.typeNames = {"x"};
    EXPECT_EQ("T_TYPENAME(x) T_ASSIGNMENT T_NAT(5) ';' T_ID(y)", scanShown(builder, SYNTAX_MASK_NEW, "x = 5; y"));
    EXPECT_EQ((std::vector<std::string>{"isType(\"x\")", "isType(\"y\")"}), builder.callsOf("isType"));
}

TEST(ScannerTest, LongestMatchAndItsFallbacks)
{
    // Blanks split compound tokens: "A[] +" is T_AG then T_PLUS, but "A[]+" is T_AG_PLUS. When a
    // longer form fails to complete, the shorter tokens are kept. For example, "A<x" gives 'A'
    // then T_LT, "-ux" is no arrow, "1.5e+" leaves "e+" without exponent digits, and ".5" is not a
    // real. "0x1F" gives no hex number. A '$' is unknown on its own, but it is allowed inside an
    // identifier.
    expectCases({
        {SYNTAX_MASK_PROPERTY, "x-->y", "T_ID(x) T_LEADSTO T_ID(y)", {}},
        {SYNTAX_MASK_PROPERTY, "A[] +", "T_AG T_PLUS", {}},
        {SYNTAX_MASK_PROPERTY, "A[]+ E<>+ A[]* E<>*", "T_AG_PLUS T_EF_PLUS T_AG_MULT T_EF_MULT", {}},
        {SYNTAX_MASK_PROPERTY, "A<> E[] [] <> #", "T_AF T_EG T_BOX T_DIAMOND T_HASH", {}},
        {SYNTAX_MASK_NEW, "a[]", "T_ID(a) T_BOX", {}},
        {SYNTAX_MASK_NEW, "0x1F", "T_NAT(0) T_ID(x1F)", {}},
        {SYNTAX_MASK_NEW, "$a", "T_ERROR T_ID(a)", {"$Unknown_symbol"}},
        {SYNTAX_MASK_NEW, "a$b#c", "T_ID(a$b#c)", {}},
        {SYNTAX_MASK_PROPERTY, "A<x", "'A' T_LT T_ID(x)", {}},
        {SYNTAX_MASK_PROPERTY, "E[", "'E' '['", {}},
        {SYNTAX_MASK_NEW, "-ux", "T_MINUS T_ID(ux)", {}},
        {SYNTAX_MASK_NEW, "1.5e+", "T_FLOATING(1.5) T_ID(e) T_PLUS", {}},
        {SYNTAX_MASK_NEW, ".5", "'.' T_NAT(5)", {}},
        {SYNTAX_MASK_PROPERTY, "A E U R W X MITL", "'A' 'E' 'U' 'R' 'W' T_MITL_NEXT T_MITL", {}},
        {SYNTAX_MASK_PROPERTY, "Ax E1 MITLx U_ X2", "T_ID(Ax) T_ID(E1) T_ID(MITLx) T_ID(U_) T_ID(X2)", {}},
        {SYNTAX_MASK_PROPERTY, "a/\\b\\/c", "T_ID(a) T_MITL_AND T_ID(b) T_MITL_OR T_ID(c)", {}},
        {SYNTAX_MASK_NEW, "a \\  b", "T_ID(a) '\\' T_ID(b)", {}},
        {SYNTAX_MASK_NEW, "\"@`~\x7f", "T_ERROR T_ERROR T_ERROR T_ERROR T_ERROR",
         {"$Unknown_symbol", "$Unknown_symbol", "$Unknown_symbol", "$Unknown_symbol", "$Unknown_symbol"}},
        {SYNTAX_MASK_NEW, "a\rb", "T_ID(a) T_ERROR T_ID(b)", {"$Unknown_symbol"}},
    });
}

TEST(ScannerTest, KeywordsDependOnTheSyntax)
{
    // The same word can be a keyword token in one syntax and an identifier in another: const is
    // T_OLDCONST, T_CONST or an identifier, depending on the syntax.
    expectCases({
        {SYNTAX_MASK_OLD, "const", "T_OLDCONST", {}},
        {SYNTAX_MASK_NEW, "const", "T_CONST", {}},
        {SYNTAX_MASK_PROPERTY, "const", "T_ID(const)", {}},
        {SYNTAX_MASK_OLD, "for sup Pr", "T_ID(for) T_ID(sup) T_ID(Pr)", {}},
        {SYNTAX_MASK_NEW, "for sup Pr", "T_FOR T_ID(sup) T_ID(Pr)", {}},
        {SYNTAX_MASK_PROPERTY, "for sup Pr", "T_ID(for) T_SUP T_PROBA", {}},
        {SYNTAX_MASK_PROPERTY, "bool clock int scalar true", "T_ID(bool) T_ID(clock) T_INT T_SCALAR T_TRUE", {}},
        {SYNTAX_MASK_OLD, "state commit urgent", "T_STATE T_COMMIT T_URGENT", {}},
        {SYNTAX_MASK_NEW, "IO LABELS progress", "T_IO T_LABELS T_PROGRESS", {}},
    });
    // Words that are no keyword tokens in any syntax, whatever the grammar
    // calls them.
    const char* const names[] = {"break", "continue", "switch", "case", "control", "control_t",
                                 "simulation", "consistency", "implementation", "refinement"};
    // Every listed word in every syntax, each with a fresh builder.
    for (int32_t syntax : syntaxes) {
        for (const char* name : names) {
            RecordingBuilder builder;
            EXPECT_EQ(std::string("T_ID(") + name + ")", scanShown(builder, syntax, name))
                << syntaxName(syntax) << ": " << name;
        }
    }
}

TEST(ScannerTest, Numbers)
{
    const std::string tenThousandDigits(10000, '9');
    const std::string leadingZeros = std::string(10000, '0') + "42";
    // 2147483647 is the largest T_NAT. 2147483648 is T_POS_NEG_MAX even with leading zeros, and
    // anything larger overflows, as does any run of 10000 nines. Leading zeros are dropped, so
    // 10000 zeros then "42" is 42. Without a dot, "1e5" is a number and then an identifier.
    expectCases({
        {SYNTAX_MASK_NEW, "007 0 000", "T_NAT(7) T_NAT(0) T_NAT(0)", {}},
        {SYNTAX_MASK_NEW, "2147483647", "T_NAT(2147483647)", {}},
        {SYNTAX_MASK_NEW, "2147483648 0002147483648", "T_POS_NEG_MAX T_POS_NEG_MAX", {}},
        {SYNTAX_MASK_NEW, "2147483649", "T_ERROR", {"$Overflow"}},
        {SYNTAX_MASK_NEW, "99999999999", "T_ERROR", {"$Overflow"}},
        {SYNTAX_MASK_NEW, "21474836480", "T_ERROR", {"$Overflow"}},
        {SYNTAX_MASK_NEW, tenThousandDigits, "T_ERROR", {"$Overflow"}},
        {SYNTAX_MASK_NEW, leadingZeros, "T_NAT(42)", {}},
        {SYNTAX_MASK_NEW, "3.25 1. 1.5e-3 2.E10 1.e5", "T_FLOATING(3.25) T_FLOATING(1) T_FLOATING(0.0015) "
                                                       "T_FLOATING(2e+10) T_FLOATING(1e+05)", {}},
        {SYNTAX_MASK_NEW, "1e5", "T_NAT(1) T_ID(e5)", {}},
        // A real too large for a double is refused, not infinity; a tiny
        // one is a plain zero.
        {SYNTAX_MASK_NEW, "1.e999", "T_ERROR", {"$Overflow"}},
        {SYNTAX_MASK_NEW, "1.0e-999", "T_FLOATING(0)", {}},
        {SYNTAX_MASK_NEW, tenThousandDigits + ".0", "T_ERROR", {"$Overflow"}},
    });
}

TEST(ScannerTest, ErrorsAreReportedAtTheOffendingToken)
{
    RecordingBuilder builder;
    ScannerRun run(builder, SYNTAX_MASK_NEW);
    const int32_t p = run.start();
    // The 14 bytes put the number from offset 3 to 14, so its setPosition report must come right
    // before the overflow error.
    zalt__scan_bytes("ab 99999999999", 14);
    run.tokens();
    const std::vector<std::string>& calls = builder.calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ("handleError(\"$Overflow\")", calls.back());
    EXPECT_EQ("setPosition(" + std::to_string(p + 3) + ", " + std::to_string(p + 14) + ")", calls[calls.size() - 2]);
}

TEST(ScannerTest, OverlongWordIsReportedAndCut)
{
    RecordingBuilder builder;
    // A 4001-byte word is cut to 4000 bytes and reported once. Exactly 4000 bytes gives no report.
    const std::string word(4001, 'w');
    const std::vector<ScannedToken> tokens = scanText(builder, SYNTAX_MASK_NEW, word + " v");
    ASSERT_EQ(2u, tokens.size());
    EXPECT_EQ(T_ID, tokens[0].code);
    EXPECT_EQ(std::string(4000, 'w'), tokens[0].text);
    EXPECT_EQ("T_ID(v)", tokens[1].show());
    EXPECT_EQ((std::vector<std::string>{"handleError(\"$Identifier_is_too_long._Limit_length_is_4000.\")"}),
              builder.callsOf("handleError"));
    // The builder is asked about the whole word.
    EXPECT_EQ("isType(\"" + word + "\")", builder.callsOf("isType").front());

    RecordingBuilder exact;
    EXPECT_EQ(std::string(4000, 'w'), scanText(exact, SYNTAX_MASK_NEW, std::string(4000, 'w')).at(0).text);
    EXPECT_TRUE(exact.callsOf("handleError").empty());
}

TEST(ScannerTest, EveryByteOfAMultiByteLetterIsUnknown)
{
    // Each byte of the multi-byte letter is reported as its own unknown symbol.
    expectCases({
        {SYNTAX_MASK_NEW, "\xc3\xa9", "T_ERROR T_ERROR", {"$Unknown_symbol", "$Unknown_symbol"}},
        {SYNTAX_MASK_PROPERTY, "x\xc3\xa9y", "T_ID(x) T_ERROR T_ERROR T_ID(y)", {"$Unknown_symbol", "$Unknown_symbol"}},
    });
}

TEST(ScannerTest, Comments)
{
    // In the new syntax a line comment swallows its newline. In the property syntax the newline
    // survives as a token. Block comments do not nest, and "//" or a spaced "* /" inside them do
    // nothing.
    expectCases({
        {SYNTAX_MASK_NEW, "a // b c\nd", "T_ID(a) T_ID(d)", {}},
        {SYNTAX_MASK_PROPERTY, "a // b\nc", "T_ID(a) '\\n' T_ID(c)", {}},
        {SYNTAX_MASK_PROPERTY, "a /* b\nc */ d", "T_ID(a) T_ID(d)", {}},
        {SYNTAX_MASK_NEW, "a /* // */ b /**/ c /* * / */", "T_ID(a) T_ID(b) T_ID(c)", {}},
    });
}

TEST(ScannerTest, UnclosedCommentIsReportedOnceAndTheNextTextStartsNormal)
{
    RecordingBuilder builder;
    // An unclosed comment ends the input with one report.
    EXPECT_EQ("T_ID(a)", scanShown(builder, SYNTAX_MASK_NEW, "a /* b\nc"));
    EXPECT_EQ((std::vector<std::string>{"handleError(\"$Comment_not_closed\")"}), builder.callsOf("handleError"));

    // The comment does not reach into the next text: "*/" there is two
    // operators.
    RecordingBuilder next;
    EXPECT_EQ("T_ID(c) T_MULT T_DIV T_ID(d)", scanShown(next, SYNTAX_MASK_NEW, "c */ d"));
    EXPECT_TRUE(next.callsOf("handleError").empty());
}

TEST(ScannerTest, UnclosedCommentIsReportedAtTheLastTextItConsumed)
{
    RecordingBuilder builder;
    ScannerRun run(builder, SYNTAX_MASK_NEW);
    const int32_t p = run.start();
    zalt__scan_bytes("a /*", 4);
    run.tokens();
    const std::vector<std::string>& calls = builder.calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ("setPosition(" + std::to_string(p + 2) + ", " + std::to_string(p + 4) + ")", calls[calls.size() - 2]);
    EXPECT_EQ("handleError(\"$Comment_not_closed\")", calls.back());
}

TEST(ScannerTest, StartTokenComesFirstWithoutMovingThePosition)
{
    RecordingBuilder builder;
    ScannerRun run(builder, SYNTAX_MASK_NEW);
    const int32_t p = run.start();
    // Set after the run's constructor, which cleared it to 0.
    ZALT::parseContext.startToken = T_NEW_GUARD;
    zalt__scan_bytes("x", 1);
    const size_t callsBefore = builder.calls.size();

    ZALT_STYPE value;
    ZALT_LTYPE range;
    // The start token is handed out once, without moving the position and without calling the
    // builder. The first real token then starts at the part's first byte.
    EXPECT_EQ(T_NEW_GUARD, zalt_lex(&value, &range));
    EXPECT_EQ(0, ZALT::parseContext.startToken);
    EXPECT_EQ(p, ZALT::characterPosition());
    EXPECT_EQ(callsBefore, builder.calls.size());
    EXPECT_EQ(T_ID, zalt_lex(&value, &range));
    EXPECT_EQ(p, range.start);
    EXPECT_EQ(p + 1, range.end);
}

TEST(ScannerTest, TokenRangesAndPositionSteps)
{
    RecordingBuilder builder;
    ScannerRun run(builder, SYNTAX_MASK_NEW, "/nta/declaration");
    const int32_t p = run.start();
    EXPECT_EQ((std::vector<std::string>{"addPosition(" + std::to_string(p) + ", 0, 1, \"/nta/declaration\")"}),
              builder.calls);
    builder.calls.clear();
    zalt__scan_bytes("ab cd", 5);
    const std::vector<ScannedToken> tokens = run.tokens();
    ASSERT_EQ(2u, tokens.size());
    EXPECT_EQ(p, tokens[0].range.start);
    EXPECT_EQ(p + 2, tokens[0].range.end);
    EXPECT_EQ(p + 3, tokens[1].range.start);
    EXPECT_EQ(p + 5, tokens[1].range.end);
    const auto at = [](int32_t start, int32_t end) {
        return "setPosition(" + std::to_string(start) + ", " + std::to_string(end) + ")";
    };
    // Every stretch gets a setPosition call, including the blank from p + 2 to p + 3.
    EXPECT_EQ((std::vector<std::string>{at(p, p + 2), at(p + 2, p + 3), at(p + 3, p + 5)}),
              builder.callsOf("setPosition"));
    EXPECT_EQ(p + 5, ZALT::characterPosition());
    EXPECT_EQ(5, ZALT::textOffset());
}

TEST(ScannerTest, LineRecords)
{
    struct Case
    {
        int32_t syntax;
        std::string text;
        std::string tokens;
        // (position after the text part's start, offset, line) of each record
        std::vector<std::vector<int32_t>> lines;
    };
    const Case cases[] = {
        {SYNTAX_MASK_NEW, "a\nb", "T_ID(a) T_ID(b)", {{2, 2, 2}}},
        {SYNTAX_MASK_NEW, "a\n\n\nb", "T_ID(a) T_ID(b)", {{4, 4, 4}}},
        {SYNTAX_MASK_PROPERTY, "a\n\n\nb", "T_ID(a) '\\n' T_ID(b)", {{4, 4, 4}}},
        {SYNTAX_MASK_NEW, "a\r\n\r\nb", "T_ID(a) T_ID(b)", {{5, 5, 3}}},
        {SYNTAX_MASK_PROPERTY, "a\r\n\r\nb", "T_ID(a) '\\n' T_ID(b)", {{5, 5, 3}}},
        {SYNTAX_MASK_PROPERTY, "a\\\nb", "T_ID(a) T_ID(b)", {{3, 3, 2}}},
        {SYNTAX_MASK_NEW, "a\\ \t\nb", "T_ID(a) T_ID(b)", {{5, 5, 2}}},
        {SYNTAX_MASK_PROPERTY, "a\\\r\nb", "T_ID(a) '\\' '\\n' T_ID(b)", {{4, 4, 2}}},
        {SYNTAX_MASK_PROPERTY, "a/*\n\n*/b", "T_ID(a) T_ID(b)", {{4, 4, 2}, {5, 5, 3}}},
        {SYNTAX_MASK_NEW, "\n\na\n", "T_ID(a)", {{2, 2, 3}, {4, 4, 4}}},
    };
    for (const Case& c : cases) {
        RecordingBuilder builder;
        ScannerRun run(builder, c.syntax, "p");
        const int32_t p = run.start();
        // Drops the record beginTextPart made, so only line records are compared.
        builder.calls.clear();
        zalt__scan_bytes(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(c.tokens, show(run.tokens())) << '"' << c.text << '"';
        std::vector<std::string> expected;
        for (const std::vector<int32_t>& line : c.lines) {
            expected.push_back("addPosition(" + std::to_string(p + line[0]) + ", " + std::to_string(line[1]) + ", " +
                               std::to_string(line[2]) + ", \"p\")");
        }
        EXPECT_EQ(expected, builder.callsOf("addPosition")) << '"' << c.text << '"';
    }
}

TEST(ScannerTest, TextPartsGetDisjointIncreasingPositions)
{
    RecordingBuilder builder;
    const std::vector<ScannedToken> first = scanText(builder, SYNTAX_MASK_NEW, "a b");
    const std::vector<ScannedToken> second = scanText(builder, SYNTAX_MASK_NEW, "c");
    ASSERT_EQ(2u, first.size());
    ASSERT_EQ(1u, second.size());
    // Each new text part starts beyond the end of the previous one.
    EXPECT_GT(second[0].range.start, first[1].range.end);
}

TEST(ScannerTest, PositionsStopAtTheLargestInsteadOfWrapping)
{
    const int32_t saved = ZALT::characterPosition();
    const int32_t top = std::numeric_limits<int32_t>::max();
    // After this, beginTextPart moves to top - 3. "ab" then spans top - 3 to top - 1, the blank
    // reaches top, and everything after that stays at top.
    ZALT::setCharacterPosition(top - 4);
    RecordingBuilder builder;
    const std::vector<ScannedToken> tokens = scanText(builder, SYNTAX_MASK_NEW, "ab cdef\ng");
    // The global position is restored before any ASSERT can return, so later tests do not start
    // near the limit.
    ZALT::setCharacterPosition(saved);

    ASSERT_EQ(3u, tokens.size());
    EXPECT_EQ(top - 3, tokens[0].range.start);
    EXPECT_EQ(top - 1, tokens[0].range.end);
    EXPECT_EQ(top, tokens[1].range.start);
    EXPECT_EQ(top, tokens[1].range.end);
    EXPECT_EQ(top, tokens[2].range.start);
    // The line record after the saturated text still lies at the top.
    EXPECT_EQ("addPosition(" + std::to_string(top) + ", 8, 2, \"\")", builder.callsOf("addPosition").back());
}

TEST(ScannerTest, CharacterPositionCanBeSetButNotNegative)
{
    const int32_t saved = ZALT::characterPosition();
    // The text part starts one past 10, at 11. After scanning "x" the position is 12.
    ZALT::setCharacterPosition(10);
    RecordingBuilder builder;
    const std::vector<ScannedToken> tokens = scanText(builder, SYNTAX_MASK_NEW, "x");
    ASSERT_EQ(1u, tokens.size());
    EXPECT_EQ(11, tokens[0].range.start);  // one more at the start of the text part
    // The refused negative value leaves the position at 12.
    EXPECT_THROW(ZALT::setCharacterPosition(-1), std::invalid_argument);
    EXPECT_EQ(12, ZALT::characterPosition());
    ZALT::setCharacterPosition(saved);
}

TEST(ScannerTest, EmptyTextEndsAtOnce)
{
    for (int32_t syntax : syntaxes) {
        RecordingBuilder builder;
        ScannerRun run(builder, syntax);
        const int32_t p = run.start();
        builder.calls.clear();
        // Calls are cleared after beginTextPart, so an empty text must make no builder call at all
        // and leave the position at the part's start.
        zalt__scan_bytes("", 0);
        EXPECT_TRUE(run.tokens().empty());
        EXPECT_TRUE(builder.calls.empty());
        EXPECT_EQ(p, ZALT::characterPosition());
    }
}

TEST(ScannerTest, ScansWithoutABuilder)
{
    // No builder: no reports and no type names, but the same tokens.
    ZALT::parseContext = ZALT::ParseContext();
    ZALT::beginTextPart(nullptr, "");
    const int32_t p = ZALT::characterPosition();
    zalt__scan_bytes("x \xc3 /*", 7);
    ZALT_STYPE value;
    ZALT_LTYPE range;
    EXPECT_EQ(T_ID, zalt_lex(&value, &range));
    EXPECT_EQ(T_ERROR, zalt_lex(&value, &range));
    // The unclosed comment ends the input without a report. The position still moves past all 7
    // bytes.
    EXPECT_EQ(0, zalt_lex(&value, &range));
    zalt__delete_buffer(zalt_current_buffer());
    EXPECT_EQ(p + 7, ZALT::characterPosition());
}
