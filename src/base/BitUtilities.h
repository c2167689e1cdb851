#ifndef KORVAL_BASE_BITUTILITIES_H
#define KORVAL_BASE_BITUTILITIES_H

#include <cstddef>
#include <cstdint>

// Bit vectors (clock k is bit k & 31 of word k >> 5) and small number
// utilities of the zone library. They allocate nothing.

/**
 * For every set bit b of the n-word vector, lowest first, table[b] := the
 * number of set bits before it. Entries of clear bits are not written.
 * Returns the number of set bits.
 */
uint32_t base_indexSetBits(const uint32_t* bits, size_t n, uint32_t* table);

/** Whether table and count are what base_indexSetBits would make of bits. */
bool base_checkIndexTable(const uint32_t* bits, size_t n, const uint32_t* table, uint32_t count);

/**
 * The first value above x of the form x + step * 2^k (k = 0, 1, ...): the
 * least increase of x that survives rounding. x itself for an infinity.
 * The step must be positive.
 */
double base_nextAbove(double x, double step);

/** The mirror of base_nextAbove: the first value below x of the form x - step * 2^k. */
double base_nextBelow(double x, double step);

/** Zero exactly when all n words equal the value (and for n = 0). */
uint32_t base_anyDiffers(const uint32_t* words, size_t n, uint32_t value);

/** Sorts n unsigned values in increasing order, in place. */
void base_sortUnsigned(uint32_t* values, size_t n);

#endif
