#ifndef KORVAL_DBM_PACKEDKERNELS_H
#define KORVAL_DBM_PACKEDKERNELS_H

// Readers of the packed forms shared by the decoder and the queries on
// packed zones; not part of the library's interface. The handlers are
// templates on the format code, so each of the eight table entries is a
// straight loop over one layout.

#include "dbm/Bound.h"
#include "dbm/PackedZone.h"
#include "dbm/RawKernels.h"
#include "dbm/RawZone.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace dbm {
namespace packed {

/** 16-bit entries share the words of the form. */
typedef int16_t half_t __attribute__((may_alias));

inline const half_t* halves(const uint32_t* words)
{
    return reinterpret_cast<const half_t*>(words);
}

inline half_t* halves(uint32_t* words)
{
    return reinterpret_cast<half_t*>(words);
}

/** A 16-bit copy entry as a bound (32766 is infinity). */
inline bound_t fromCopyHalf(int32_t entry)
{
    return entry == HALF_INFINITY ? infinity : entry;
}

/** A bound as a 16-bit copy entry; the zone's magnitude must allow it. */
inline half_t toCopyHalf(bound_t bound)
{
    return static_cast<half_t>(bound == infinity ? HALF_INFINITY : bound);
}

/** Flat position of the first entry of run r of a copy form (the entry after diagonal (r, r)). */
inline size_t runStart(uint32_t dim, uint32_t r)
{
    return static_cast<size_t>(r) * (dim + 1) + 1;
}

/** Entry k of a copy form. */
template <bool half>
inline bound_t copyEntry(const uint32_t* entries, size_t k)
{
    if (half) {
        return fromCopyHalf(halves(entries)[k]);
    }
    return static_cast<bound_t>(entries[k]);
}

/** Bound k of a minimal-graph form (always finite). */
template <bool half>
inline bound_t graphBound(const uint32_t* bounds, uint32_t k)
{
    if (half) {
        return halves(bounds)[k];
    }
    return static_cast<bound_t>(bounds[k]);
}

/** The parts of a minimal-graph form. */
struct Graph
{
    uint32_t dim;
    uint32_t count;
    const uint32_t* bounds;
    const uint32_t* positions;
    uint32_t coupleCode;

    explicit Graph(const uint32_t* packed)
    {
        const uint32_t header = packed[0];
        const bool countWord = (header & COUNT_IN_WORD) != 0;
        dim = header & DIMENSION_MASK;
        count = countWord ? packed[1] : header >> COUNT_SHIFT;
        bounds = packed + (countWord ? 2 : 1);
        positions = bounds + ((header & HALF_ENTRIES) ? (count + 1) >> 1 : count);
        coupleCode = (header >> COUPLE_CODE_SHIFT) & 3;
    }
};

/**
 * Calls f(i, j, p, bound) for every stored constraint of a bit-matrix form,
 * in position order (p = i * dim + j); stops early when f returns false and
 * then returns false. i and j are computed only when indices is set.
 */
template <bool half, bool indices, typename F>
inline bool forEachInBits(const Graph& g, F f)
{
    const uint32_t* bits = g.positions;
    uint32_t k = 0;
    uint32_t row = 0;
    uint32_t rowStart = 0;
    for (uint32_t w = 0; k < g.count; ++w) {
        for (uint32_t word = bits[w]; word != 0; word &= word - 1) {
            const uint32_t p = (w << 5) + static_cast<uint32_t>(__builtin_ctz(word));
            if (indices) {
                while (p - rowStart >= g.dim) {
                    ++row;
                    rowStart += g.dim;
                }
            }
            if (!f(row, p - rowStart, p, graphBound<half>(g.bounds, k))) {
                return false;
            }
            ++k;
        }
    }
    return true;
}

/** As forEachInBits for the couple forms with width code e. */
template <bool half, uint32_t e, typename F>
inline bool forEachInCouples(const Graph& g, F f)
{
    constexpr uint32_t width = 8u << e;
    constexpr uint32_t indexBits = 4u << e;
    constexpr uint32_t perWord = 32 / width;
    constexpr uint32_t mask = (1u << indexBits) - 1;
    const uint32_t* words = g.positions;
    for (uint32_t k = 0; k < g.count; ++words) {
        uint32_t word = *words;
        for (uint32_t s = 0; s < perWord && k < g.count; ++s, ++k) {
            const uint32_t i = word & mask;
            const uint32_t j = (word >> indexBits) & mask;
            if constexpr (perWord > 1) {
                word >>= width % 32;
            }
            if (!f(i, j, i * g.dim + j, graphBound<half>(g.bounds, k))) {
                return false;
            }
        }
    }
    return true;
}

/** Visits the stored constraints of a minimal-graph form of the given format code. */
template <uint32_t format, bool indices, typename F>
inline bool forEachConstraint(const Graph& g, F f)
{
    constexpr bool half = (format & 1) != 0;
    if ((format & 2) == 0) {
        return forEachInBits<half, indices>(g, f);
    }
    switch (g.coupleCode) {
    case 0:
        return forEachInCouples<half, 0>(g, f);
    case 1:
        return forEachInCouples<half, 1>(g, f);
    default:
        return forEachInCouples<half, 2>(g, f);
    }
}

/** Decodes a copy form of dimension dim >= 2 into d. */
template <bool half>
inline void unpackCopy(bound_t* d, const uint32_t* packed, uint32_t dim)
{
    const uint32_t* entries = packed + 1;
    for (uint32_t r = 0; r + 1 < dim; ++r) {
        bound_t* run = d + runStart(dim, r);
        run[-1] = leZero;
        const size_t from = static_cast<size_t>(r) * dim;
        for (uint32_t k = 0; k < dim; ++k) {
            run[k] = copyEntry<half>(entries, from + k);
        }
    }
    d[static_cast<size_t>(dim) * dim - 1] = leZero;
}

/**
 * Decodes a minimal-graph form: the unconstrained zone with the stored
 * bounds written in, closed through every clock that can be the middle of
 * a path of finite entries (the row clock of a stored entry not in row 0,
 * and its column clock).
 */
template <uint32_t format>
inline void unpackGraph(bound_t* d, const uint32_t* packed, uint32_t dim)
{
    const Graph g(packed);
    dbm_setUnconstrained(d, dim);
    if (g.count == 0) {
        return;
    }
    DBM_STACK_CLOCKS(clocks, dim);
    forEachConstraint<format, true>(g, [d, clocks](uint32_t i, uint32_t j, uint32_t p, bound_t b) {
        d[p] = b;
        if (i != 0) {
            kernel::setBit(clocks, i);
            kernel::setBit(clocks, j);
        }
        return true;
    });
    // A stored zone is never empty.
    dbm_closeClocks(d, dim, clocks);
}

/** Bit matrices larger than this many words go to the heap instead of the stack. */
constexpr uint32_t STACK_BIT_MATRIX_LIMIT = 16384;

} // namespace packed
} // namespace dbm

/**
 * Declares name: scratch for the bit matrix of a minimal graph of dim
 * clocks, on the caller's stack unless the dimension is huge.
 */
#define DBM_BIT_MATRIX(name, dim)                                                                                     \
    std::unique_ptr<uint32_t[]> name##OnHeap;                                                                         \
    uint32_t* const name = dbm_bitMatrixWords(dim) <= dbm::packed::STACK_BIT_MATRIX_LIMIT                             \
                               ? DBM_STACK_WORDS(dbm_bitMatrixWords(dim))                                             \
                               : (name##OnHeap.reset(new uint32_t[dbm_bitMatrixWords(dim)]), name##OnHeap.get())

#endif
