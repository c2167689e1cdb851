/*
 * Fills and checks dense index tables for set bits, steps a double to the nearest neighbour that
 * survives rounding by doubling the step, tests a word array against one value, and sorts; every
 * function works only on memory the caller passes.
 */
#include "base/BitUtilities.h"

#include <algorithm>
#include <cmath>

uint32_t base_indexSetBits(const uint32_t* bits, size_t n, uint32_t* table)
{
    uint32_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        // Clearing the lowest set bit with word & (word - 1) and finding it with ctz visits set
        // bits lowest first; for bits {0b1010}, table[1] = 0, table[3] = 1, and 2 is returned.
        for (uint32_t word = bits[i]; word != 0; word &= word - 1) {
            table[32 * i + static_cast<uint32_t>(__builtin_ctz(word))] = count++;
        }
    }
    return count;
}

bool base_checkIndexTable(const uint32_t* bits, size_t n, const uint32_t* table, uint32_t count)
{
    uint32_t seen = 0;
    for (size_t i = 0; i < n; ++i) {
        for (uint32_t word = bits[i]; word != 0; word &= word - 1) {
            if (table[32 * i + static_cast<uint32_t>(__builtin_ctz(word))] != seen++) {
                return false;
            }
        }
    }
    return seen == count;
}

double base_nextAbove(double x, double step)
{
    if (std::isinf(x)) {
        return x;
    }
    double r = x + step;
    // Not a number never compares greater: stop rather than double forever.
    while (!(r > x) && !std::isnan(r)) {
        step += step;
        r = x + step;
    }
    return r;
}

double base_nextBelow(double x, double step)
{
    if (std::isinf(x)) {
        return x;
    }
    double r = x - step;
    while (!(r < x) && !std::isnan(r)) {
        step += step;
        r = x - step;
    }
    return r;
}

uint32_t base_anyDiffers(const uint32_t* words, size_t n, uint32_t value)
{
    // The n % 8 leading words are checked singly so the loop below reads only whole groups of
    // eight.
    size_t head = n % 8;
    for (size_t i = 0; i < head; ++i) {
        if (words[i] != value) {
            return words[i] ^ value;
        }
    }
    uint32_t differs = 0;
    for (size_t i = head; i < n; i += 8) {
        differs |= (words[i] ^ value) | (words[i + 1] ^ value) | (words[i + 2] ^ value) |
                   (words[i + 3] ^ value) | (words[i + 4] ^ value) | (words[i + 5] ^ value) |
                   (words[i + 6] ^ value) | (words[i + 7] ^ value);
    }
    return differs;
}

void base_sortUnsigned(uint32_t* values, size_t n)
{
    std::sort(values, values + n);
}
