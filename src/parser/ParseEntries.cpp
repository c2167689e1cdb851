/*
 * Implements the parse entries: each one fills the scanner's input from a text or a stream, then
 * runs zalt_parse with a syntax mask, start token and builder stored in the shared parseContext.
 * scanText and scanStream make the current buffer, and a CurrentBuffer built right after it
 * deletes that buffer on every exit. run fills parseContext and resets its builder pointer through
 * a local destructor. The start token, looked up by grammar_part_t in startTokens, selects which
 * part of the grammar is read.
 */
#include "parser/ParseEntries.h"

#include "model/TypeException.h"
#include "parser/Keywords.h"
#include "parser/ScannerInput.h"
#include "parser/ScannerState.h"
#include "parser/Tokens.h"

#include <cstring>

// run maps a zero result to 0 and every other result to -1.
int zalt_parse();

namespace
{
    using ZALT::parseContext;

    /** The start tokens of the grammar parts, new and old syntax. */
    struct StartTokens
    {
        int32_t newSyntax;
        int32_t oldSyntax;
    };

    // Rows are indexed by grammar_part_t, so their order must match the enum values 0 to 20. A row
    // that repeats one token uses the same start in both syntaxes.
    constexpr StartTokens startTokens[] = {
        {T_NEW, T_OLD},                           // whole model
        {T_NEW_DECLARATION, T_OLD_DECLARATION},   // declaration
        {T_NEW_LOCAL_DECL, T_OLD_LOCAL_DECL},     // local declaration
        {T_NEW_INST, T_OLD_INST},                 // instantiation
        {T_NEW_SYSTEM, T_NEW_SYSTEM},             // system
        {T_NEW_PARAMETERS, T_OLD_PARAMETERS},     // parameters
        {T_NEW_INVARIANT, T_OLD_INVARIANT},       // invariant
        {T_EXPONENTIALRATE, T_EXPONENTIALRATE},   // exponential rate
        {T_NEW_SELECT, T_NEW_SELECT},             // select
        {T_NEW_GUARD, T_OLD_GUARD},               // guard
        {T_NEW_SYNC, T_NEW_SYNC},                 // sync
        {T_NEW_ASSIGN, T_OLD_ASSIGN},             // assignment
        {T_EXPRESSION, T_EXPRESSION},             // expression
        {T_EXPRESSION_LIST, T_EXPRESSION_LIST},   // expression list
        {T_PROPERTY, T_PROPERTY},                 // property
        {T_XTA_PROCESS, T_XTA_PROCESS},           // process
        {T_PROBABILITY, T_PROBABILITY},           // probability
        {T_INSTANCELINE, T_INSTANCELINE},         // instance line
        {T_MESSAGE, T_MESSAGE},                   // message
        {T_UPDATE, T_UPDATE},                     // update
        {T_CONDITION, T_CONDITION},               // condition
    };

    /** Runs the parser over the current buffer; the builder is cleared
        afterwards, also when the parse throws. */
    int32_t run(ZALT::ParserBuilder* builder, int32_t syntax, int32_t startToken, const std::string& path)
    {
        struct Clear
        {
            // The destructor also runs when the parse throws, so parseContext never keeps a
            // builder past this call.
            ~Clear() { parseContext.builder = nullptr; }
        } clear;
        // Every field is set before the parse starts.
        parseContext.syntax = syntax;
        parseContext.startToken = startToken;
        parseContext.builder = builder;
        ZALT::beginTextPart(builder, path);
        return zalt_parse() == 0 ? 0 : -1;
    }

    int32_t runParser(ZALT::ParserBuilder* builder, bool newSyntax, grammar_part_t part, const std::string& path)
    {
        // Rejects values outside 0..20 that a cast to the enum could produce. For example, part 21
        // fails because 21 >= 21.
        if (static_cast<int>(part) < 0 || static_cast<size_t>(part) >= std::size(startTokens)) {
            throw ZALT::TypeException("$Unknown_grammar_part");
        }
        const StartTokens& tokens = startTokens[part];
        // The new syntax uses mask 10 and the old syntax mask 9.
        return run(builder, newSyntax ? ZALT::SYNTAX_MASK_NEW : ZALT::SYNTAX_MASK_OLD,
                   newSyntax ? tokens.newSyntax : tokens.oldSyntax, path);
    }

    int32_t runPropertyParser(ZALT::ParserBuilder* builder)
    {
        // Queries always start at T_PROPERTY with an empty path, whatever syntax the model uses.
        return run(builder, ZALT::SYNTAX_MASK_PROPERTY, T_PROPERTY, std::string());
    }

    /** Deletes the current buffer when the parse is over, however it ends. */
    struct CurrentBuffer
    {
        CurrentBuffer() = default;
        // Copying is deleted so the buffer is deleted exactly once.
        CurrentBuffer(const CurrentBuffer&) = delete;
        CurrentBuffer& operator=(const CurrentBuffer&) = delete;
        // Deletes whichever buffer is current when the object is destroyed.
        ~CurrentBuffer() { zalt__delete_buffer(zalt_current_buffer()); }
    };

    /** Makes a copy of the text the current buffer. */
    void scanText(const char* text)
    {
        // Only the text up to the first NUL is read.
        const size_t length = std::strlen(text);
        // The limit keeps the int cast below from overflowing, with room for the two NUL bytes the
        // scanner appends.
        if (length > MAX_PARSED_TEXT_LENGTH) {
            throw ZALT::TypeException("$Text_too_long");
        }
        zalt__scan_bytes(text, static_cast<int>(length));
    }

    void scanStream(FILE* stream)
    {
        // Reads the stream through a 16384-byte buffer and leaves the stream open.
        zalt__switch_to_buffer(zalt__create_buffer(stream, 16384));
    }
}

int32_t parseXTA(const char* text, ZALT::ParserBuilder* builder, bool newSyntax, grammar_part_t part,
                 std::string path)
{
    // scanText runs before CurrentBuffer exists, so a too-long text throws before any buffer is
    // created and nothing is deleted. Once the buffer is made, its guard covers a throw from the
    // parse.
    scanText(text);
    CurrentBuffer buffer;
    return runParser(builder, newSyntax, part, path);
}

int32_t parseXTA(const char* text, ZALT::ParserBuilder* builder, bool newSyntax)
{
    return parseXTA(text, builder, newSyntax, S_XTA, std::string());
}

int32_t parseXTA(FILE* stream, ZALT::ParserBuilder* builder, bool newSyntax)
{
    scanStream(stream);
    CurrentBuffer buffer;
    return runParser(builder, newSyntax, S_XTA, std::string());
}

int32_t parseProperty(const char* text, ZALT::ParserBuilder* builder)
{
    scanText(text);
    CurrentBuffer buffer;
    return runPropertyParser(builder);
}

int32_t parseProperty(FILE* stream, ZALT::ParserBuilder* builder)
{
    scanStream(stream);
    CurrentBuffer buffer;
    return runPropertyParser(builder);
}
