#ifndef KORVAL_BASE_HASH_H
#define KORVAL_BASE_HASH_H

#include <cstddef>
#include <cstdint>

// Hashes of word arrays. Zones, location vectors and stored states are
// hashed with base_hashWords; the iteration order of every table built on
// it follows from these exact values, so the function must not change.
// The initial value lets callers chain the hashes of several arrays.

/** Hash of n 32-bit words; an empty array hashes to the initial value. */
uint32_t base_hashWords(const uint32_t* words, size_t n, uint32_t initial);

/** The same mixing over n 16-bit values. */
uint32_t base_hashHalfWords(const uint16_t* values, size_t n, uint32_t initial);

/** The same mixing over n bytes. */
uint32_t base_hashBytes(const void* bytes, size_t n, uint32_t initial);

/**
 * The mixing step of the word hashes: scrambles the three words in place.
 * Callers that combine hashes of their own (a, b, then c = 0) read c.
 */
inline void base_mixWords(uint32_t& a, uint32_t& b, uint32_t& c) noexcept
{
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}

#endif
