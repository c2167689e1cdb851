#ifndef KORVAL_BASE_DEBUGUTILITIES_H
#define KORVAL_BASE_DEBUGUTILITIES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Small aids for developers: a terminal spinner, random test bit vectors
// and a shortener for source paths in messages. Nothing in the verifier's
// answers depends on them.

/**
 * True when TERM is set to exactly "dumb"; read once during static
 * initialisation. Such a terminal gets no spinner.
 */
extern bool base_dumbTerminal;

/**
 * On a terminal that is not dumb: writes the next of "|", "/", "-", "\"
 * followed by a backspace and flushes. Otherwise nothing.
 */
void base_spin(FILE* out);

/** Fills n words with values of the C library's random generator. */
void base_randomWords(uint32_t* words, size_t n);

/**
 * Fills n words with random bits, each word drawn with the mask's bits set,
 * so that exactly k bits are set in all (or every bit, when k exceeds 32n).
 */
void base_randomBits(uint32_t* words, size_t n, size_t k, uint32_t mask);

/**
 * Clears every bit at or above the position and sets as many clear bits
 * below it, nearest first; bits that find no room below are lost.
 */
void base_moveBitsBelow(uint32_t* words, size_t n, size_t position);

/**
 * The tail of a source path worth showing: the last directory and the file
 * name, or one directory more when the last directory name begins with the
 * prefix. A pointer into the path, not a copy.
 */
const char* base_shortPath(const char* path, const char* prefix);

#endif
