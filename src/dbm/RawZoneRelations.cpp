#include "dbm/RawZoneRelations.h"

#include "base/BitUtilities.h"

#include <alloca.h>
#include <algorithm>
#include <cstddef>

using dbm::bound_t;
using dbm::infinity;
using dbm::leZero;

namespace {

// The scans below work in blocks of eight words combined without branches,
// which the compiler vectorises, and decide at the end of each block.

/** The first position in [from, end) where a and b differ, or end. */
inline size_t firstDifference(const bound_t* a, const bound_t* b, size_t from, size_t end)
{
    size_t p = from;
    for (; p + 8 <= end; p += 8) {
        uint32_t differs = 0;
        for (size_t q = 0; q < 8; ++q) {
            differs |= static_cast<uint32_t>(a[p + q] ^ b[p + q]);
        }
        if (differs != 0) {
            break;
        }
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
    for (; p + 8 <= end; p += 8) {
        uint32_t above = 0;
        for (size_t q = 0; q < 8; ++q) {
            above |= static_cast<uint32_t>(lower[p + q] > upper[p + q]);
        }
        if (above != 0) {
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
    // cycle below "<= 0".
    for (uint32_t i = 1; i < dim; ++i) {
        const bound_t* rowA = a + static_cast<size_t>(i) * dim;
        const bound_t* rowB = b + static_cast<size_t>(i) * dim;
        for (uint32_t j = 0; j < i; ++j) {
            const size_t opposite = static_cast<size_t>(j) * dim + i;
            if (rowA[j] != infinity && dbm::complement(rowA[j]) >= b[opposite]) {
                return false;
            }
            if (rowB[j] != infinity && dbm::complement(rowB[j]) >= a[opposite]) {
                return false;
            }
        }
    }
    return true;
}

namespace {

/**
 * Whether the entry-wise minimum of a and b has no cycle below "<= 0", by
 * Bellman-Ford from a virtual source, so that no scratch matrix is needed.
 * A bound (c, strict) weighs c * (dim + 1) - strict: a simple cycle has at
 * most dim edges, so its weight is negative exactly when its constants sum
 * below 0, or to 0 with a strict edge.
 */
bool minimumHasNoNegativeCycle(const bound_t* a, const bound_t* b, uint32_t dim)
{
    int64_t* distance = static_cast<int64_t*>(alloca(static_cast<size_t>(dim) * sizeof(int64_t)));
    for (uint32_t k = 0; k < dim; ++k) {
        distance[k] = 0;
    }
    const int64_t scale = static_cast<int64_t>(dim) + 1;
    // Without a negative cycle every shortest path has at most dim edges,
    // so a round without change comes within dim + 1 rounds.
    for (uint32_t round = 0; round <= dim; ++round) {
        bool changed = false;
        const bound_t* rowA = a;
        const bound_t* rowB = b;
        for (uint32_t i = 0; i < dim; ++i, rowA += dim, rowB += dim) {
            const int64_t from = distance[i];
            for (uint32_t j = 0; j < dim; ++j) {
                const bound_t w = std::min(rowA[j], rowB[j]);
                if (w == infinity || j == i) {
                    continue;
                }
                const int64_t to = from + dbm::boundConstant(w) * scale - (dbm::isStrict(w) ? 1 : 0);
                if (to < distance[j]) {
                    distance[j] = to;
                    changed = true;
                }
            }
        }
        if (!changed) {
            return true;
        }
    }
    return false;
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
