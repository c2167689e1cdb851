#ifndef KORVAL_TYPECHECKER_MODELENTRIES_H
#define KORVAL_TYPECHECKER_MODELENTRIES_H

// The model library's ways to fill a model from text and check it. Each
// reads into the caller's model, adds what it reads and every error and
// warning to it, and runs the type checker when the model then holds no
// error. Faults of the text are recorded in the model, never thrown.
//
// Positions: a model that holds no text yet is numbered from 0, so the
// same document always gets the same positions; a model that holds text
// already is numbered on above its last line, so its earlier line records
// stay valid.

#include "model/System.h"

#include <cstdint>
#include <cstdio>

/** An XML model document in memory: the reader's result, 0, or -1 when no
    reader could be made for it. */
int32_t parseXMLBuffer(const char* buffer, ZALT::TimedAutomataSystem* system, bool newSyntax);

/** An XML model document read from a file: as parseXMLBuffer. */
int32_t parseXMLFile(const char* path, ZALT::TimedAutomataSystem* system, bool newSyntax);

/** A textual model: true when the model holds no error afterwards. */
bool parseXTA(const char* text, ZALT::TimedAutomataSystem* system, bool newSyntax);

/** A textual model read from an open file, which stays open: as above. */
bool parseXTA(FILE* file, ZALT::TimedAutomataSystem* system, bool newSyntax);

/** One expression over the model's global names, typed when the model
    holds no error; the empty expression when none was read. */
ZALT::expression_t parseExpression(const char* text, ZALT::TimedAutomataSystem* system, bool newSyntax);

#endif
