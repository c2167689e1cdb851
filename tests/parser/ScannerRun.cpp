/*
 * Helpers that drive the scanner and turn its tokens into the tests' text notation. ScannerRun's
 * constructor fills the shared ZALT::parseContext and begins a text part, and tokens() calls
 * zalt_lex until it returns 0. Its destructor deletes the current buffer and resets the context,
 * so the caller must make a buffer current between construction and tokens(). scanText and
 * scanShown wrap that sequence for in-memory text. streamOf makes temporary FILE streams, and
 * tokenName and show map codes through namedTokens.
 */
#include "ScannerRun.h"

#include <charconv>
#include <stdexcept>

namespace parser_test
{
    // Codes from T_ASSIGNMENT onward index namedTokens, so T_ASSIGNMENT + 1 gives "T_ASSPLUS". A
    // newline is shown escaped, other codes 1 to 127 as the quoted character, and anything else as
    // "code N".
    std::string tokenName(int code)
    {
        const int named = static_cast<int>(sizeof(namedTokens) / sizeof(namedTokens[0]));
        if (code >= T_ASSIGNMENT && code < T_ASSIGNMENT + named) {
            return namedTokens[code - T_ASSIGNMENT];
        }
        if (code == '\n') {
            return "'\\n'";
        }
        if (code > 0 && code < 128) {
            return std::string("'") + static_cast<char>(code) + "'";
        }
        return "code " + std::to_string(code);
    }

    std::string ScannedToken::show() const
    {
        std::string text = tokenName(code);
        switch (code) {
        case T_ID:
        case T_TYPENAME:
            return text + "(" + this->text + ")";
        case T_NAT:
            return text + "(" + std::to_string(number) + ")";
        case T_FLOATING: {
            char digits[32];
            // to_chars with no format gives the shortest form that reads back to the same value.
            // For example, 1.5 gives "1.5", 2e10 gives "2e+10" and 0.0015 gives "0.0015", which is
            // what the tests spell out.
            const auto result = std::to_chars(digits, digits + sizeof(digits), floating);
            return text + "(" + std::string(digits, result.ptr) + ")";
        }
        default:
            return text;
        }
    }

    std::string show(const std::vector<ScannedToken>& tokens)
    {
        std::string text;
        for (const ScannedToken& token : tokens) {
            // The blank goes only between tokens, so an empty list gives an empty string.
            text += (text.empty() ? "" : " ") + token.show();
        }
        return text;
    }

    ScannerRun::ScannerRun(RecordingBuilder& builder, int32_t syntax, const std::string& path)
    {
        // Builder, syntax and start token must be set before beginTextPart, which reports the
        // part's first line to the builder. A start token of 0 means no extra token is returned
        // first.
        ZALT::parseContext.builder = &builder;
        ZALT::parseContext.syntax = syntax;
        ZALT::parseContext.startToken = 0;
        ZALT::beginTextPart(&builder, path);
        // Taken after beginTextPart, so it is the position of the part's first byte.
        first = ZALT::characterPosition();
    }

    ScannerRun::~ScannerRun()
    {
        zalt__delete_buffer(zalt_current_buffer());
        // Resets the shared context so the builder pointer does not outlive this run.
        ZALT::parseContext = ZALT::ParseContext();
    }

    std::vector<ScannedToken> ScannerRun::tokens(size_t limit)
    {
        std::vector<ScannedToken> found;
        for (;;) {
            ZALT_STYPE value;
            ScannedToken token;
            // zalt_lex fills the range directly. A code of 0 ends the input.
            token.code = zalt_lex(&value, &token.range);
            if (token.code == 0) {
                return found;
            }
            // Only the member of the value that matches the token code is read.
            if (token.code == T_ID || token.code == T_TYPENAME) {
                token.text = value.string;
            } else if (token.code == T_NAT) {
                token.number = value.number;
            } else if (token.code == T_FLOATING) {
                token.floating = value.floating;
            }
            // The check comes before the push, so the token after limit throws instead of being
            // stored. This stops a scanner that never ends.
            if (found.size() == limit) {
                throw std::logic_error("the scanner gives more tokens than expected");
            }
            found.push_back(token);
        }
    }

    std::vector<ScannedToken> scanText(RecordingBuilder& builder, int32_t syntax, const std::string& text)
    {
        ScannerRun run(builder, syntax);
        zalt__scan_bytes(text.data(), static_cast<int>(text.size()));
        return run.tokens();
    }

    std::string scanShown(RecordingBuilder& builder, int32_t syntax, const std::string& text)
    {
        return show(scanText(builder, syntax, text));
    }

    FILE* streamOf(const std::string& bytes)
    {
        // The stream is rewound after writing so that the scanner reads from the first byte.
        FILE* stream = std::tmpfile();
        if (stream == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
            throw std::runtime_error("cannot write a temporary stream");
        }
        std::rewind(stream);
        return stream;
    }
}
