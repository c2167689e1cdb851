#ifndef KORVAL_PARSER_PARSEENTRIES_H
#define KORVAL_PARSER_PARSEENTRIES_H

// The ways into the textual parser. Each prepares the scanner's input, sets
// the syntax, the builder and the part of the grammar, runs the parser and
// releases the input again, also when the parse throws. They return 0 when
// the parser accepted the text, -1 when it did not; the errors found in the
// text are in the model through the builder in both cases. Only one parse
// runs at a time in the process, and no builder operation may start another.

#include "parser/ParserBuilder.h"

#include <cstddef>
#include <cstdio>
#include <string>

/** Which part of the grammar a text is read as. */
enum grammar_part_t {
    S_XTA = 0,             // a whole model
    S_DECLARATION = 1,     // global declarations
    S_LOCAL_DECL = 2,      // a template's local declarations
    S_INST = 3,            // instantiations
    S_SYSTEM = 4,          // the system part: declarations and the system line
    S_PARAMETERS = 5,      // a template's parameter list
    S_INVARIANT = 6,       // a location's invariant
    S_EXPONENTIALRATE = 7, // a location's exponential rate
    S_SELECT = 8,          // an edge's select list
    S_GUARD = 9,           // an edge's guard
    S_SYNC = 10,           // an edge's synchronisation
    S_ASSIGN = 11,         // an edge's update
    S_EXPRESSION = 12,     // one expression, left on the builder's stack
    S_EXPRESSION_LIST = 13,
    S_PROPERTY = 14,
    S_XTA_PROCESS = 15,    // one textual process
    S_PROBABILITY = 16,    // an edge's probability weight
    S_INSTANCELINE = 17,   // labels of scenario charts
    S_MESSAGE = 18,
    S_UPDATE = 19,
    S_CONDITION = 20
};

/** Longest text the in-memory entries accept: the scanner copies it with
    two NUL bytes behind it and counts its length in an int. */
constexpr size_t MAX_PARSED_TEXT_LENGTH = 2147483647 - 2;

/** One text part (up to its first NUL) in the new or the old syntax, read
    as the given part of the grammar; errors carry the path. A text longer
    than MAX_PARSED_TEXT_LENGTH is refused with ZALT::TypeException. */
int32_t parseXTA(const char* text, ZALT::ParserBuilder* builder, bool newSyntax, grammar_part_t part,
                 std::string path);

/** A whole model text. */
int32_t parseXTA(const char* text, ZALT::ParserBuilder* builder, bool newSyntax);

/** A whole model read from the stream, which stays open. */
int32_t parseXTA(FILE* stream, ZALT::ParserBuilder* builder, bool newSyntax);

/** Query text. */
int32_t parseProperty(const char* text, ZALT::ParserBuilder* builder);

/** Queries read from the stream, which stays open. */
int32_t parseProperty(FILE* stream, ZALT::ParserBuilder* builder);

#endif
