#ifndef KORVAL_TESTS_PARSER_SCANNERRUN_H
#define KORVAL_TESTS_PARSER_SCANNERRUN_H

#include "RecordingBuilder.h"

#include "parser/ScannerInput.h"
#include "parser/ScannerState.h"
#include "parser/Tokens.h"

#include <cstdio>
#include <string>
#include <vector>

namespace parser_test
{
    /** One token as the scanner returned it. */
    struct ScannedToken
    {
        int code = 0;
        std::string text;     // T_ID, T_TYPENAME
        int32_t number = 0;   // T_NAT
        double floating = 0;  // T_FLOATING
        ZALT::position_t range;

        /** The token in the tests' notation: its name, and its value in
            parentheses for identifiers, type names and numbers, as in
            T_ID(x), T_NAT(5), ';'. */
        std::string show() const;
    };

    /** The grammar's name of a token code ("'('" for character tokens). */
    std::string tokenName(int code);

    /** The tokens, shown and joined by blanks. */
    std::string show(const std::vector<ScannedToken>& tokens);

    /**
     * Sets up the scanner for one text part as a parse entry does (builder,
     * syntax, no start token, a new text part) and restores the context
     * when it ends; the input buffer is whatever the caller makes current.
     * The deleting of the current buffer at the end is done here too, also
     * when scanning throws.
     */
    class ScannerRun
    {
    public:
        ScannerRun(RecordingBuilder& builder, int32_t syntax, const std::string& path = "");
        ~ScannerRun();
        ScannerRun(const ScannerRun&) = delete;
        ScannerRun& operator=(const ScannerRun&) = delete;

        /** The position of the text part's first byte. */
        int32_t start() const { return first; }

        /** Tokens up to, not including, the end of input (at most limit). */
        std::vector<ScannedToken> tokens(size_t limit = 1000000);

    private:
        int32_t first;
    };

    /** Scans a whole in-memory text as one text part. */
    std::vector<ScannedToken> scanText(RecordingBuilder& builder, int32_t syntax, const std::string& text);

    /** scanText shown. */
    std::string scanShown(RecordingBuilder& builder, int32_t syntax, const std::string& text);

    /** A temporary stream holding the bytes, positioned at its start. */
    FILE* streamOf(const std::string& bytes);

    /** Names of the named tokens in code order, from T_ASSIGNMENT (258). */
    inline const char* const namedTokens[] = {
            "T_ASSIGNMENT", "T_ASSPLUS", "T_ASSMINUS", "T_ASSMULT", "T_ASSDIV", "T_ASSMOD", "T_ASSOR", "T_ASSAND",
            "T_ASSXOR", "T_ASSLSHIFT", "T_ASSRSHIFT", "T_EXCLAM", "T_INCREMENT", "T_DECREMENT", "T_PLUS",
            "T_MINUS", "T_MULT", "T_DIV", "T_MOD", "T_OR", "T_XOR", "T_LSHIFT", "T_RSHIFT", "T_BOOL_AND",
            "T_BOOL_OR", "T_KW_AND", "T_KW_OR", "T_KW_IMPLY", "T_KW_NOT", "T_SUP", "T_INF", "T_COS", "T_SIN",
            "T_EXP", "T_LOG", "T_SQRT", "T_RANDOM", "T_FORALL", "T_EXISTS", "T_SUM", "T_LT", "T_LEQ", "T_EQ",
            "T_NEQ", "T_GEQ", "T_GT", "T_FOR", "T_WHILE", "T_DO", "T_BREAK", "T_CONTINUE", "T_SWITCH", "T_IF",
            "T_ELSE", "T_CASE", "T_DEFAULT", "T_RETURN", "T_ASSERT", "T_PRIORITY", "T_TYPEDEF", "T_STRUCT",
            "T_CONST", "T_OLDCONST", "T_URGENT", "T_BROADCAST", "T_TRUE", "T_FALSE", "T_META", "T_SYSTEM",
            "T_PROCESS", "T_STATE", "T_BRANCH", "T_COMMIT", "T_INIT", "T_TRANS", "T_SELECT", "T_GUARD", "T_SYNC",
            "T_ASSIGN", "T_BEFORE", "T_AFTER", "T_PROGRESS", "T_ARROW", "T_UNCONTROL_ARROW", "T_IO", "T_LABELS",
            "T_DEADLOCK", "T_EF", "T_EG", "T_AF", "T_AG", "T_LEADSTO", "T_RESULTSET", "T_EF_PLUS", "T_AG_PLUS",
            "T_EF_MULT", "T_AG_MULT", "T_SCENARIO", "T_CONTROL", "T_CONTROL_T", "T_SIMULATION", "T_SIMULATE",
            "T_CONSISTENCY", "T_SPECIFICATION", "T_IMPLEMENTATION", "T_REFINEMENT", "T_GANTT", "T_PMAX", "T_PROBA",
            "T_DIAMOND", "T_BOX", "T_HASH", "T_ERROR", "T_ID", "T_TYPENAME", "T_NAT", "T_FLOATING",
            "T_POS_NEG_MAX", "T_BOOL", "T_INT", "T_CHAN", "T_CLOCK", "T_VOID", "T_SCALAR", "T_NEW",
            "T_NEW_DECLARATION", "T_NEW_LOCAL_DECL", "T_NEW_INST", "T_NEW_SYSTEM", "T_NEW_PARAMETERS",
            "T_NEW_INVARIANT", "T_NEW_GUARD", "T_NEW_SYNC", "T_NEW_ASSIGN", "T_NEW_SELECT", "T_EXPONENTIALRATE",
            "T_OLD", "T_OLD_DECLARATION", "T_OLD_LOCAL_DECL", "T_OLD_INST", "T_OLD_PARAMETERS", "T_OLD_INVARIANT",
            "T_OLD_GUARD", "T_OLD_ASSIGN", "T_PROPERTY", "T_EXPRESSION", "T_EXPRESSION_LIST", "T_XTA_PROCESS",
            "T_PROBABILITY", "T_INSTANCELINE", "T_MESSAGE", "T_UPDATE", "T_CONDITION", "T_MITL", "T_MITL_AND",
            "T_MITL_OR", "T_MITL_NEXT", "T_MAX", "T_MIN", "UOPERATOR"
    };
}

#endif
