#include "dbm/RawZoneRelations.h"

#include "base/BitUtilities.h"

#include <alloca.h>
#include <algorithm>
#include <cstddef>
#include <cstring>

using dbm::bound_t;
using dbm::infinity;
using dbm::leZero;

namespace {

// The scans below compare 16 words at a time in vector registers (the
// compiler's generic vectors, SSE2 on x86-64) and decide once per block.

typedef int32_t Lanes __attribute__((vector_size(16)));

constexpr size_t block = 16;

inline Lanes load(const bound_t* words)
{
    Lanes lanes;
    std::memcpy(&lanes, words, sizeof lanes);
    return lanes;
}

inline bool anyLane(Lanes lanes)
{
    return (lanes[0] | lanes[1] | lanes[2] | lanes[3]) != 0;
}

/** Lanes set where the block of a and b differ. */
inline Lanes blockDiffers(const bound_t* a, const bound_t* b)
{
    return (load(a) != load(b)) | (load(a + 4) != load(b + 4)) | (load(a + 8) != load(b + 8)) |
           (load(a + 12) != load(b + 12));
}

/** Lanes set where the block of lower is above upper. */
inline Lanes blockAbove(const bound_t* lower, const bound_t* upper)
{
    return (load(lower) > load(upper)) | (load(lower + 4) > load(upper + 4)) |
           (load(lower + 8) > load(upper + 8)) | (load(lower + 12) > load(upper + 12));
}

/** The first position in [from, end) where a and b differ, or end. */
inline size_t firstDifference(const bound_t* a, const bound_t* b, size_t from, size_t end)
{
    size_t p = from;
    while (p + block <= end && !anyLane(blockDiffers(a + p, b + p))) {
        p += block;
    }
    while (p < end && a[p] == b[p]) {
        ++p;
    }
    return p;
}

/** lower[p] <= upper[p] for every position p in [from, end). */
inline bool allAtMost(const bound_t* lower, const bound_t* upper, size_t from, size_t end)
{
    size_t p = from;
    for (; p + block <= end; p += block) {
        if (anyLane(blockAbove(lower + p, upper + p))) {
            return false;
        }
    }
    for (; p < end; ++p) {
        if (lower[p] > upper[p]) {
            return false;
        }
    }
    return true;
}

/**
 * Rows 1 to dim - 1 are infinity except their diagonal entries "<= 0"
 * (dim >= 2). Read in runs: the dim words after each diagonal entry but the
 * last are the rest of its row and the start of the next row.
 */
bool rowsAreUnbounded(const bound_t* dbm, uint32_t dim)
{
    if (dbm[dim] != infinity) {
        return false;
    }
    const bound_t* diagonal = dbm + dim + 1;
    for (uint32_t i = 1; i + 1 < dim; ++i, diagonal += dim + 1) {
        if (*diagonal != leZero ||
            base_anyDiffers(reinterpret_cast<const uint32_t*>(diagonal + 1), dim, infinity) != 0) {
            return false;
        }
    }
    return *diagonal == leZero;
}

} // namespace

dbm::relcode_t dbm_relation(const bound_t* a, const bound_t* b, uint32_t dim)
{
    if (dim <= 1 || a == b) {
        return dbm::Equal;
    }
    // The first and the last word are diagonal entries: not compared.
    const size_t end = static_cast<size_t>(dim) * dim - 1;
    const size_t p = firstDifference(a, b, 1, end);
    if (p == end) {
        return dbm::Equal;
    }
    if (a[p] > b[p]) {
        return allAtMost(b, a, p + 1, end) ? dbm::Superset : dbm::Different;
    }
    return allAtMost(a, b, p + 1, end) ? dbm::Subset : dbm::Different;
}

bool dbm_isSubsetOrEqual(const bound_t* a, const bound_t* b, uint32_t dim)
{
    if (dim <= 1 || a == b) {
        return true;
    }
    return allAtMost(a, b, 1, static_cast<size_t>(dim) * dim - 1);
}

bool dbm_mayIntersect(const bound_t* a, const bound_t* b, uint32_t dim)
{
    // Every pair of opposite entries, one from each zone, must not form a
    // cycle below "<= 0". An infinite entry needs no test of its own: its
    // complement lies below every bound. Each row is decided as a whole,
    // without a branch per pair.
    for (uint32_t i = 1; i < dim; ++i) {
        const bound_t* rowA = a + static_cast<size_t>(i) * dim;
        const bound_t* rowB = b + static_cast<size_t>(i) * dim;
        const bound_t* columnA = a + i;
        const bound_t* columnB = b + i;
        uint32_t disjoint = 0;
        for (uint32_t j = 0; j < i; ++j, columnA += dim, columnB += dim) {
            disjoint |= static_cast<uint32_t>(dbm::complement(rowA[j]) >= *columnB) |
                        static_cast<uint32_t>(dbm::complement(rowB[j]) >= *columnA);
        }
        if (disjoint != 0) {
            return false;
        }
    }
    return true;
}

namespace {

/**
 * Whether the entry-wise minimum of a and b has no cycle below "<= 0": a
 * Bellman-Ford search from clock 0 that needs no scratch matrix.
 *
 * A bound (c, strict) weighs c * (dim + 1) - strict: a simple cycle has at
 * most dim edges, so its weight is negative exactly when its constants sum
 * below 0, or to 0 with a strict edge. The search starts from a's row 0,
 * the shortest distances within a (closed), so that only rows where b is
 * tighter than a start out active, and afterwards only rows whose distance
 * fell: zones that overlap much cost little more than one scan.
 */
bool minimumHasNoNegativeCycle(const bound_t* a, const bound_t* b, uint32_t dim)
{
    const size_t n = dim;
    const int64_t scale = static_cast<int64_t>(dim) + 1;
    auto weight = [scale](bound_t w) {
        return static_cast<int64_t>(dbm::boundConstant(w)) * scale - (dbm::isStrict(w) ? 1 : 0);
    };
    int64_t* distance = static_cast<int64_t*>(alloca(n * sizeof(int64_t)));
    const uint32_t words = (dim + 31) >> 5;
    uint32_t* active = static_cast<uint32_t*>(alloca(2 * words * sizeof(uint32_t)));
    uint32_t* next = active + words;
    for (uint32_t w = 0; w < words; ++w) {
        active[w] = 0;
    }
    for (uint32_t j = 0; j < dim; ++j) {
        distance[j] = weight(a[j]);
    }
    bool any = false;
    for (uint32_t i = 0; i < dim; ++i) {
        if (!allAtMost(a + i * n, b + i * n, 0, n)) {
            active[i >> 5] |= 1u << (i & 31);
            any = true;
        }
    }
    // Without a negative cycle every shortest path has fewer than dim edges,
    // so the distances settle within dim rounds.
    for (uint32_t round = 0; any; ++round) {
        if (round > dim) {
            return false;
        }
        any = false;
        for (uint32_t w = 0; w < words; ++w) {
            next[w] = 0;
        }
        for (uint32_t w = 0; w < words; ++w) {
            for (uint32_t bits = active[w]; bits != 0; bits &= bits - 1) {
                const uint32_t i = (w << 5) + static_cast<uint32_t>(__builtin_ctz(bits));
                const bound_t* rowA = a + i * n;
                const bound_t* rowB = b + i * n;
                const int64_t from = distance[i];
                for (uint32_t j = 0; j < dim; ++j) {
                    const bound_t edge = std::min(rowA[j], rowB[j]);
                    if (edge == infinity || j == i) {
                        continue;
                    }
                    const int64_t to = from + weight(edge);
                    if (to < distance[j]) {
                        distance[j] = to;
                        next[j >> 5] |= 1u << (j & 31);
                        any = true;
                    }
                }
            }
        }
        std::swap(active, next);
    }
    return true;
}

} // namespace

bool dbm_intersects(const bound_t* a, const bound_t* b, uint32_t dim)
{
    if (!dbm_mayIntersect(a, b, dim)) {
        return false;
    }
    // A shortest cycle through both zones alternates between their (closed)
    // entries over distinct clocks: with three clocks or fewer (clock 0
    // included) it has two edges, and the pairs above have decided. With
    // more, a longer cycle may close where every pair passes.
    return dim <= 3 || minimumHasNoNegativeCycle(a, b, dim);
}

bool dbm_hasNegativeDiagonal(const bound_t* dbm, uint32_t dim)
{
    const bound_t* diagonal = dbm;
    for (uint32_t i = 0; i < dim; ++i, diagonal += dim + 1) {
        if (*diagonal < leZero) {
            return true;
        }
    }
    return false;
}

bool dbm_isClosed(const bound_t* dbm, uint32_t dim)
{
    const size_t n = dim;
    for (size_t k = 0; k < n; ++k) {
        const bound_t* rowK = dbm + k * n;
        for (size_t i = 0; i < n; ++i) {
            const bound_t* rowI = dbm + i * n;
            const bound_t ik = rowI[k];
            if (ik == infinity) {
                continue;
            }
            for (size_t j = 0; j < n; ++j) {
                if (rowK[j] != infinity && rowI[j] > dbm::addFinite(ik, rowK[j])) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool dbm_isValid(const bound_t* dbm, uint32_t dim)
{
    if (!dbm_isClosed(dbm, dim)) {
        return false;
    }
    for (uint32_t i = 0; i < dim; ++i) {
        if (dbm[static_cast<size_t>(i) * dim + i] < leZero || dbm[i] > leZero) {
            return false;
        }
    }
    return true;
}

bool dbm_isDiagonalValid(const bound_t* dbm, uint32_t dim)
{
    const bound_t* diagonal = dbm;
    for (uint32_t i = 0; i < dim; ++i, diagonal += dim + 1) {
        if (*diagonal > leZero) {
            return false;
        }
    }
    return true;
}

bool dbm_containsZero(const bound_t* dbm, uint32_t dim)
{
    for (uint32_t j = 1; j < dim; ++j) {
        if (dbm[j] < leZero) {
            return false;
        }
    }
    return true;
}

bool dbm_containsIntPoint(const int32_t* valuation, const bound_t* dbm, uint32_t dim)
{
    // Computed in 64 bits: the difference of two int32 values may not fit.
    const bound_t* entry = dbm;
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j, ++entry) {
            const int64_t difference = static_cast<int64_t>(valuation[i]) - valuation[j];
            if (*entry != infinity && difference * 2 + 1 > *entry) {
                return false;
            }
        }
    }
    return true;
}

bool dbm_containsRealPoint(const double* valuation, const bound_t* dbm, uint32_t dim)
{
    const bound_t* entry = dbm;
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j, ++entry) {
            const bound_t b = *entry;
            if (b == infinity) {
                continue;
            }
            const double bound = valuation[j] + static_cast<double>(dbm::boundConstant(b));
            if (dbm::isStrict(b) ? bound - valuation[i] <= dbm_realPointTolerance
                                 : valuation[i] - bound >= dbm_realPointTolerance) {
                return false;
            }
        }
    }
    return true;
}

bool dbm_isUnbounded(const bound_t* dbm, uint32_t dim)
{
    const bound_t* upper = dbm + dim;
    for (uint32_t i = 1; i < dim; ++i, upper += dim) {
        if (*upper != infinity) {
            return false;
        }
    }
    return true;
}

bool dbm_isUnconstrained(const bound_t* dbm, uint32_t dim)
{
    if (base_anyDiffers(reinterpret_cast<const uint32_t*>(dbm), dim, leZero) != 0) {
        return false;
    }
    return dim == 1 || rowsAreUnbounded(dbm, dim);
}

bool dbm_isUnboundAllAbove(const bound_t* dbm, uint32_t dim)
{
    if (dbm[0] != leZero) {
        return false;
    }
    return dim <= 1 || rowsAreUnbounded(dbm, dim);
}

uint32_t dbm_testUnboundAllBelow(const bound_t* dbm, uint32_t dim)
{
    const bound_t* row = dbm;
    for (uint32_t i = 0; i < dim; ++i, row += dim) {
        for (uint32_t j = 1; j < dim; ++j) {
            if (j != i && row[j] != row[0]) {
                return i | (j << 16);
            }
        }
    }
    return 0;
}

int32_t dbm_boundMagnitude(const bound_t* dbm, uint32_t dim)
{
    // The last word of an odd-sized matrix is a diagonal entry and small.
    const size_t n = (static_cast<size_t>(dim) * dim) & ~static_cast<size_t>(1);
    int32_t magnitude = 0;
    for (size_t p = 0; p < n; ++p) {
        const bound_t e = dbm[p];
        if (e != infinity) {
            magnitude |= e ^ (e >> 31);
        }
    }
    return magnitude;
}
