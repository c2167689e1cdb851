#ifndef KORVAL_BASE_PRINTERS_H
#define KORVAL_BASE_PRINTERS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>

// Developer printers: words as coloured bit strings, number arrays and byte
// sizes. Only the size text is part of the system's own output (the word
// allocator's statistics); the rest serve debugging. Every printer has a
// twin that writes the same text to a C file handle and flushes it.
//
// Bits are written least significant first; the upper half of each byte is
// blue, and bits that differ from the word compared with are red.

/** One word as 32 characters "0"/"1", least significant bit first. */
std::ostream& base_printBits(std::ostream& out, uint32_t word);
void base_printBits(FILE* out, uint32_t word);

/** The bits of a, with every bit that differs from b in red. */
std::ostream& base_printBitDiff(std::ostream& out, uint32_t a, uint32_t b);
void base_printBitDiff(FILE* out, uint32_t a, uint32_t b);

/** n words as bits, separated by blanks. */
std::ostream& base_printBitWords(std::ostream& out, const uint32_t* words, size_t n);
void base_printBitWords(FILE* out, const uint32_t* words, size_t n);

/** a against b on one line, then b against a on the next. */
std::ostream& base_printBitWordsDiff(std::ostream& out, const uint32_t* a, const uint32_t* b,
                                     size_t n);
void base_printBitWordsDiff(FILE* out, const uint32_t* a, const uint32_t* b, size_t n);

/** An n x n bit matrix stored row after row as consecutive bits: one line per row. */
std::ostream& base_printBitMatrix(std::ostream& out, const uint32_t* bits, size_t n);
void base_printBitMatrix(FILE* out, const uint32_t* bits, size_t n);

/** "(n){ i j ... }" with the indices of the set bits of n words. */
std::ostream& base_printBitSet(std::ostream& out, const uint32_t* words, size_t n);
void base_printBitSet(FILE* out, const uint32_t* words, size_t n);

/** "(n)[ v ... ]"; unsigned when the stream is in hexadecimal or octal mode. */
std::ostream& base_printInts(std::ostream& out, const int32_t* values, size_t n);
void base_printInts(FILE* out, const int32_t* values, size_t n);

/** "(n)[ v ... ]" of doubles. */
std::ostream& base_printDoubles(std::ostream& out, const double* values, size_t n);
void base_printDoubles(FILE* out, const double* values, size_t n);

/** Two lines "[ ... ]": a against b, then b against a, differing entries in bold red. */
std::ostream& base_printIntDiff(std::ostream& out, const int32_t* a, const int32_t* b, size_t n);
void base_printIntDiff(FILE* out, const int32_t* a, const int32_t* b, size_t n);

/**
 * A byte count as a short size with a 1024-based unit and one digit after
 * the point, rounded down past 9: 999 "999B", 1536 "1.5kB", 2047 "1.9kB",
 * 16777216 "16.0MB". Terabytes are the largest unit.
 */
std::ostream& base_printSize(std::ostream& out, uint64_t bytes);
void base_printSize(FILE* out, uint64_t bytes);

/**
 * "label: <bytes>B", then, when bytes exceed 1024, a tab, "= " and the
 * short size; then a line feed.
 */
std::ostream& base_printSizeLine(std::ostream& out, const char* label, uint64_t bytes);

#endif
