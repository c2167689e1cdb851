#ifndef KORVAL_BASE_WORDARRAY_H
#define KORVAL_BASE_WORDARRAY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copying, filling and comparing arrays of 32-bit words: on the hot path of
// every zone and state operation, so inline and without allocation.

/** Copies n words; the arrays do not overlap. */
inline void base_copyWords(uint32_t* destination, const uint32_t* source, size_t n)
{
    if (n != 0) {
        std::memcpy(destination, source, n * sizeof(uint32_t));
    }
}

inline void base_copyWords(int32_t* destination, const int32_t* source, size_t n)
{
    if (n != 0) {
        std::memcpy(destination, source, n * sizeof(int32_t));
    }
}

/** Sets n words to the value. */
inline void base_fillWords(uint32_t* destination, size_t n, uint32_t value)
{
    for (size_t i = 0; i < n; ++i) {
        destination[i] = value;
    }
}

inline void base_fillWords(int32_t* destination, size_t n, int32_t value)
{
    for (size_t i = 0; i < n; ++i) {
        destination[i] = value;
    }
}

/**
 * True when a and b are the same pointer (also both null, whatever n is);
 * false when exactly one is null; otherwise whether the n words are equal.
 */
inline bool base_areWordsEqual(const uint32_t* a, const uint32_t* b, size_t n)
{
    if (a == b) {
        return true;
    }
    if (a == nullptr || b == nullptr) {
        return false;
    }
    return n == 0 || std::memcmp(a, b, n * sizeof(uint32_t)) == 0;
}

inline bool base_areWordsEqual(const int32_t* a, const int32_t* b, size_t n)
{
    return base_areWordsEqual(reinterpret_cast<const uint32_t*>(a),
                              reinterpret_cast<const uint32_t*>(b), n);
}

#endif
