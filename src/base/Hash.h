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

#endif
