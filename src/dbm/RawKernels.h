#ifndef KORVAL_DBM_RAWKERNELS_H
#define KORVAL_DBM_RAWKERNELS_H

// Inner loops shared by the raw zone operations; not part of the library's
// interface.

#include "dbm/Bound.h"

#include <alloca.h>
#include <cstdint>

namespace dbm {
namespace kernel {

/**
 * row[k] := min(row[k], a + via[k]) over every k with via[k] finite; a must
 * be finite. This is the body of every closure: written without branches on
 * the data so that the compiler can vectorise it. The sum of a and an
 * infinite via[k] may wrap; it is computed on unsigned words and discarded.
 */
inline void tightenRow(bound_t* __restrict row, const bound_t* __restrict via, bound_t a, uint32_t dim)
{
    // a + v - ((a | v) & 1): for a non-strict a the sum is a - 1 + v, for a
    // strict one a + (v with its strictness bit cleared).
    if (a & 1) {
        const uint32_t base = static_cast<uint32_t>(a) - 1;
        for (uint32_t k = 0; k < dim; ++k) {
            const bound_t v = via[k];
            const bound_t s = static_cast<bound_t>(base + static_cast<uint32_t>(v));
            const bound_t current = row[k];
            row[k] = (v != infinity && s < current) ? s : current;
        }
    } else {
        const uint32_t base = static_cast<uint32_t>(a);
        for (uint32_t k = 0; k < dim; ++k) {
            const bound_t v = via[k];
            const bound_t s = static_cast<bound_t>(base + (static_cast<uint32_t>(v) & ~1u));
            const bound_t current = row[k];
            row[k] = (v != infinity && s < current) ? s : current;
        }
    }
}

/**
 * One pivot step of the closure through clock k: every row i != k with a
 * finite (i, k) is tightened through row k. With checkDiagonal, returns the
 * first row whose diagonal falls below "<= 0", else dim.
 */
template <bool checkDiagonal>
inline uint32_t pivot(bound_t* dbm, uint32_t dim, uint32_t k)
{
    const bound_t* rowK = dbm + static_cast<size_t>(k) * dim;
    bound_t* rowI = dbm;
    for (uint32_t i = 0; i < dim; ++i, rowI += dim) {
        if (i == k) {
            continue;
        }
        const bound_t ik = rowI[k];
        if (ik != infinity) {
            tightenRow(rowI, rowK, ik, dim);
        }
        if (checkDiagonal && rowI[i] < leZero) {
            return i;
        }
    }
    return dim;
}

inline void setBit(uint32_t* bits, uint32_t k)
{
    bits[k >> 5] |= 1u << (k & 31);
}

inline bool testBit(const uint32_t* bits, uint32_t k)
{
    return (bits[k >> 5] >> (k & 31)) & 1u;
}

inline void clearWords(uint32_t* words, uint32_t n)
{
    for (uint32_t w = 0; w < n; ++w) {
        words[w] = 0;
    }
}

/**
 * The entries tightened before one closure pass: their clocks are marked in
 * a caller's bit vector (cleared, on the caller's stack). One entry is
 * closed in O(dim^2), more through the marked clocks.
 */
struct TightenedEntries
{
    uint32_t* clocks;
    uint32_t changes = 0;
    uint32_t lastI = 0;
    uint32_t lastJ = 0;

    explicit TightenedEntries(uint32_t* cleared) : clocks(cleared) {}

    void add(uint32_t i, uint32_t j)
    {
        setBit(clocks, i);
        setBit(clocks, j);
        ++changes;
        lastI = i;
        lastJ = j;
    }

    /** Restores closure; false when the zone is empty ((0, 0) not written). */
    bool close(bound_t* dbm, uint32_t dim) const;
};

/** Marks the zone empty the way the direct emptiness tests do. */
inline bool markEmpty(bound_t* dbm)
{
    dbm[0] = -1;
    return false;
}

} // namespace kernel
} // namespace dbm

/** n words of scratch on the caller's stack frame (a macro: the frame must be the caller's). */
#define DBM_STACK_WORDS(n) static_cast<uint32_t*>(alloca(static_cast<size_t>(n) * sizeof(uint32_t)))

/** Declares name: a cleared clock bit vector for dim clocks on the caller's stack. */
#define DBM_STACK_CLOCKS(name, dim)                                                                                   \
    uint32_t* const name = DBM_STACK_WORDS(dbm_bitWords(dim));                                                       \
    dbm::kernel::clearWords(name, dbm_bitWords(dim))

#endif
