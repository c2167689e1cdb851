#ifndef KORVAL_TESTS_PARSER_GRAMMARRUN_H
#define KORVAL_TESTS_PARSER_GRAMMARRUN_H

#include "RecordingBuilder.h"

#include "parser/ParseEntries.h"

#include <string>
#include <vector>

namespace parser_test
{
    /** An error as the grammar reported it: its text and its range as
        offsets into the parsed text. */
    struct ReportedError
    {
        std::string message;
        int64_t start;
        int64_t end;

        bool operator==(const ReportedError& other) const
        {
            return message == other.message && start == other.start && end == other.end;
        }
    };

    std::ostream& operator<<(std::ostream& out, const ReportedError& error);

    /** One parse of a text part into a recording builder. */
    struct GrammarRun
    {
        RecordingBuilder builder;
        int32_t result = 0;

        GrammarRun(const std::string& text, grammar_part_t part, bool newSyntax = true);

        /** The builder's calls without positions, type-name questions and
            line records: what was built. */
        std::vector<std::string> built() const;

        /** The calls of the operation, as RecordingBuilder::callsOf. */
        std::vector<std::string> callsOf(const std::string& operation) const { return builder.callsOf(operation); }

        /** The reported errors, placed relative to the text's first byte. */
        std::vector<ReportedError> errors() const;

        /** The global position of the text's first byte. */
        int64_t textStart() const;

        /** The range of the last setPosition before the first call of the
            operation, relative to the text's first byte. */
        std::pair<int64_t, int64_t> spanOf(const std::string& operation) const;
    };

    /** The text count times over. */
    inline std::string repeated(const std::string& text, int count)
    {
        std::string result;
        for (int i = 0; i < count; ++i) {
            result += text;
        }
        return result;
    }

    /** The expression tree that the builder calls describe, written as
        OPERATOR(operands...), names bare, numbers in decimal; the text is
        read as the given part of the grammar in the given syntax. */
    std::string tree(const std::string& expression, grammar_part_t part = S_EXPRESSION, bool newSyntax = true);
}

#endif
