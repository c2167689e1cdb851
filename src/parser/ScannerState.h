#ifndef KORVAL_PARSER_SCANNERSTATE_H
#define KORVAL_PARSER_SCANNERSTATE_H

#include "model/Position.h"
#include "parser/Keywords.h"

#include <cstdint>
#include <string>

namespace ZALT
{
    class ParserBuilder;

    /**
     * What the running parse tells the scanner. The entry functions set it
     * before a parse; there is one for the whole process, so only one parse
     * runs at a time and no builder operation may start another.
     */
    struct ParseContext
    {
        /** The builder of the running parse; the scanner makes no builder
            calls while it is null. */
        ParserBuilder* builder = nullptr;
        /** Which language is read (SYNTAX_MASK_NEW, _OLD or _PROPERTY). */
        int32_t syntax = SYNTAX_MASK_NEW;
        /** Handed to the grammar before the first token of the input, to
            choose the part of the grammar; 0 when none is pending. */
        int32_t startToken = 0;
    };

    extern ParseContext parseContext;

    /*
     * Source positions. One character position numbers every byte of every
     * text the process reads, plus one at the start of each text part, so
     * positions grow over all texts. It never wraps: the counters stop at
     * INT32_MAX. Offset and line count within the current text part.
     */

    /** The current global character position. */
    int32_t characterPosition() noexcept;

    /** Moves the character position, for a caller that starts a new run of
        texts low (an earlier model's positions are then no longer valid).
        Throws std::invalid_argument for a negative position. */
    void setCharacterPosition(int32_t position);

    /** The range of the token the scanner matched last; (0, INT32_MAX)
        before the first. */
    position_t lastTokenRange() noexcept;

    /** Bytes stepped over since the start of the current text part. */
    int32_t textOffset() noexcept;

    /**
     * Steps over length bytes of text: sets the builder's range to them,
     * advances position and offset, and returns the position before the
     * step. The builder may be null.
     */
    int32_t stepPosition(ParserBuilder* builder, int32_t length);

    /** As stepPosition, and the stepped range becomes the last token range. */
    int32_t stepToken(ParserBuilder* builder, int32_t length);

    /** Count more lines end here: the next line starts at the current
        position, which is recorded with the builder. */
    void addLines(ParserBuilder* builder, int32_t count);

    /** Starts a text part: one position more, line 1, offset 0, the given
        path, the last token an empty range at its start; the builder
        records the first line. */
    void beginTextPart(ParserBuilder* builder, const std::string& path);
}

#endif
