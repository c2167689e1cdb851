#include "dbm/RawZoneExtrapolation.h"

#include "dbm/RawKernels.h"
#include "dbm/RawZone.h"

using dbm::bound_t;
using dbm::boundConstant;
using dbm::infinity;
using dbm::leZero;
using dbm::minusInfinityConstant;
using namespace dbm::kernel;

namespace {

/** The lower bound of a clock above its constant c: "< -c", or ">= 0" for a negative c. */
inline bound_t lowerBoundAbove(int32_t c)
{
    return c >= 0 ? dbm::boundLT(-c) : leZero;
}

/**
 * Extra_M with the constants of the rows (M or L) and of the columns (M or
 * U) apart: Extra_LU. Returns whether a closure pass is needed.
 */
bool extrapolateRows(bound_t* dbm, uint32_t dim, const int32_t* rowMax, const int32_t* columnMax)
{
    bool changed = false;
    // Lower bounds of clocks above their constants.
    for (uint32_t j = 1; j < dim; ++j) {
        if (boundConstant(dbm[j]) < -columnMax[j]) {
            dbm[j] = lowerBoundAbove(columnMax[j]);
            changed |= columnMax[j] != minusInfinityConstant;
        }
    }
    bound_t* row = dbm + dim;
    for (uint32_t i = 1; i < dim; ++i, row += dim) {
        const int32_t max = rowMax[i];
        // Column 0 first: unused columns copy the row's upper bound.
        for (uint32_t j = 0; j < dim; ++j) {
            if (j == i) {
                continue;
            }
            const bound_t b = row[j];
            if (columnMax[j] == minusInfinityConstant) {
                row[j] = row[0];
            } else if (b != infinity && boundConstant(b) > max) {
                row[j] = infinity;
                changed |= max != minusInfinityConstant;
            } else if (boundConstant(b) < -columnMax[j]) {
                row[j] = dbm::boundLT(-columnMax[j]);
                changed = true;
            }
        }
    }
    return changed;
}

} // namespace

void dbm_closeUsedClocks(bound_t* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper)
{
    for (uint32_t k = 0; k < dim; ++k) {
        if (lower[k] != minusInfinityConstant || upper[k] != minusInfinityConstant) {
            pivot<false>(dbm, dim, k);
        }
    }
}

void dbm_extrapolateM(bound_t* dbm, uint32_t dim, const int32_t* max)
{
    if (dim > 1 && extrapolateRows(dbm, dim, max, max)) {
        dbm_closeUsedClocks(dbm, dim, max, max);
    }
}

void dbm_extrapolateLU(bound_t* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper)
{
    if (dim > 1 && extrapolateRows(dbm, dim, lower, upper)) {
        dbm_closeUsedClocks(dbm, dim, lower, upper);
    }
}

void dbm_extrapolateMPlus(bound_t* dbm, uint32_t dim, const int32_t* max)
{
    if (dim <= 1) {
        return;
    }
    bool changed = false;
    const size_t n = dim;
    bound_t* row = dbm + n;
    for (size_t i = 1; i < n; ++i, row += n) {
        const int32_t m = max[i];
        if (boundConstant(dbm[i]) < -m) {
            // Above its constant in the whole zone: only that lower bound is kept.
            row[0] = infinity;
            dbm[i] = lowerBoundAbove(m);
            for (size_t j = 1; j < n; ++j) {
                if (j == i) {
                    continue;
                }
                row[j] = infinity;
                bound_t& column = dbm[j * n + i];
                if (column != infinity) {
                    column = infinity;
                    changed = true;
                }
            }
        } else {
            for (size_t j = 0; j < n; ++j) {
                if (j != i && row[j] != infinity && boundConstant(row[j]) > m) {
                    row[j] = infinity;
                    changed = true;
                }
            }
        }
    }
    if (changed) {
        dbm_closeUsedClocks(dbm, dim, max, max);
    }
}

void dbm_extrapolateLUPlus(bound_t* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper)
{
    if (dim <= 1) {
        return;
    }
    bool changed = false;
    const size_t n = dim;
    bound_t* row = dbm + n;
    // Row 0 keeps the input's bounds until every other row is done.
    for (size_t i = 1; i < n; ++i, row += n) {
        const int32_t l = lower[i];
        if (boundConstant(dbm[i]) < -l) {
            for (size_t j = 0; j < n; ++j) {
                if (j != i) {
                    row[j] = infinity;
                }
            }
            continue;
        }
        for (size_t j = 0; j < n; ++j) {
            if (j != i && row[j] != infinity &&
                (l < boundConstant(row[j]) || boundConstant(dbm[j]) < -upper[j])) {
                row[j] = infinity;
                changed = true;
            }
        }
    }
    for (size_t j = 1; j < n; ++j) {
        if (boundConstant(dbm[j]) < -upper[j]) {
            dbm[j] = lowerBoundAbove(upper[j]);
        }
    }
    if (changed) {
        dbm_closeUsedClocks(dbm, dim, lower, upper);
    }
}

void dbm_relaxAll(bound_t* dbm, uint32_t dim)
{
    const size_t n = static_cast<size_t>(dim) * dim;
    for (size_t p = 1; p < n; ++p) {
        const bound_t b = dbm[p];
        dbm[p] = b | static_cast<bound_t>(b != infinity);
    }
}

void dbm_relaxUpperBounds(bound_t* dbm, uint32_t dim, uint32_t k)
{
    // In a closed zone the only bound below the relaxed one is the strict
    // bound itself, reached through a path whose last step is strict: the
    // first such path found is the minimum.
    const size_t n = dim;
    bound_t* rowK = dbm + k * n;
    for (size_t i = 0; i < n; ++i) {
        const bound_t b = rowK[i];
        if (b == infinity || !dbm::isStrict(b)) {
            continue;
        }
        const bound_t relaxed = b | 1;
        rowK[i] = relaxed;
        for (size_t j = 0; j < n; ++j) {
            const bound_t ji = dbm[j * n + i];
            const bound_t kj = rowK[j];
            if (ji != infinity && kj != infinity) {
                const bound_t s = ji + (kj | 1) - 1;
                if (s < relaxed) {
                    rowK[i] = s;
                    break;
                }
            }
        }
    }
}

void dbm_relaxLowerBounds(bound_t* dbm, uint32_t dim, uint32_t k)
{
    const size_t n = dim;
    for (size_t i = 0; i < n; ++i) {
        bound_t* rowI = dbm + i * n;
        const bound_t b = rowI[k];
        if (b == infinity || !dbm::isStrict(b)) {
            continue;
        }
        const bound_t relaxed = b | 1;
        rowI[k] = relaxed;
        for (size_t j = 0; j < n; ++j) {
            const bound_t ij = rowI[j];
            const bound_t jk = dbm[j * n + k];
            if (ij != infinity && jk != infinity) {
                const bound_t s = ij + (jk | 1) - 1;
                if (s < relaxed) {
                    rowI[k] = s;
                    break;
                }
            }
        }
    }
}

namespace {

/**
 * Makes the non-strict bounds (i, 0) (upper) or (0, i) (lower) strict and
 * closes the result.
 */
template <bool upperBounds>
bool makeBoundsStrict(bound_t* dbm, uint32_t dim)
{
    if (dim <= 1) {
        return true;
    }
    DBM_STACK_CLOCKS(clocks, dim);
    TightenedEntries tightened(clocks);
    for (uint32_t i = 1; i < dim; ++i) {
        bound_t& entry = upperBounds ? dbm[static_cast<size_t>(i) * dim] : dbm[i];
        const bound_t opposite = upperBounds ? dbm[i] : dbm[static_cast<size_t>(i) * dim];
        if (dbm::isStrict(entry)) {
            continue; // infinity is strict too
        }
        entry = dbm::strict(entry);
        if (dbm::complement(entry) >= opposite) {
            return markEmpty(dbm);
        }
        // Clock 0 is marked with the first change: several changes close
        // through it too.
        if (upperBounds) {
            tightened.add(i, 0);
        } else {
            tightened.add(0, i);
        }
    }
    return tightened.close(dbm, dim);
}

} // namespace

bool dbm_makeUpperBoundsStrict(bound_t* dbm, uint32_t dim)
{
    return makeBoundsStrict<true>(dbm, dim);
}

bool dbm_makeLowerBoundsStrict(bound_t* dbm, uint32_t dim)
{
    return makeBoundsStrict<false>(dbm, dim);
}

bool dbm_relaxedIntersection(bound_t* destination, const bound_t* a, const bound_t* b, uint32_t dim)
{
    if (dim == 0) {
        return true;
    }
    DBM_STACK_CLOCKS(clocks, dim);
    TightenedEntries tightened(clocks);
    size_t p = 0;
    for (uint32_t j = 0; j < dim; ++j) {
        for (uint32_t k = 0; k < dim; ++k, ++p) {
            destination[p] = dbm::relax(a[p]);
            // Infinity becomes 0x7fffffff, above every bound.
            const bound_t f = b[p] | 1;
            if (f < destination[p]) {
                destination[p] = f;
                // Against A's relaxed entry, not yet lowered by B: the
                // closure catches the remaining empty cases.
                if (dbm::complement(f) >= (a[static_cast<size_t>(k) * dim + j] | 1)) {
                    return markEmpty(destination);
                }
                tightened.add(j, k);
            }
        }
    }
    return tightened.close(destination, dim);
}
