/*
 * Operations on zones held as raw dim × dim bound matrices, row-major, with entry (i, j) at i *
 * dim + j bounding x_i - x_j and clock 0 as the reference. Closure is kept by pivot and tightenRow
 * from RawKernels.h: a full pass through every clock, one pass through each marked clock, or an
 * incremental step for one tightened entry. The constraining operations tighten entries first,
 * collect the touched clocks in a TightenedEntries on the caller's stack, then pick the cheapest
 * of those closures. Emptiness is reported by returning false and, in most operations, by writing
 * -1 into entry (0, 0) through markEmpty. The delay, reset and clock-set functions rewrite rows
 * and columns directly.
 */
#include "dbm/RawZone.h"

#include "base/WordArray.h"
#include "dbm/RawKernels.h"

#include <algorithm>
#include <cstring>

using dbm::bound_t;
using dbm::infinity;
using dbm::leZero;
using namespace dbm::kernel;

void dbm_copy(bound_t* destination, const bound_t* source, uint32_t dim)
{
    // The size_t product keeps dim * dim from wrapping in 32 bits once dim reaches 65536.
    dbm_copyMatrixWords(destination, source, static_cast<size_t>(dim) * dim);
}

void dbm_copyWordsLarge(bound_t* destination, const bound_t* source, size_t n)
{
    // memcpy, so the two ranges must not overlap.
    std::memcpy(destination, source, n * sizeof(bound_t));
}

// --- Closures ---------------------------------------------------------------

bool dbm_close(bound_t* dbm, uint32_t dim)
{
    // Pivots through every clock in index order; the first pivot that drives a diagonal entry
    // below "<= 0" proves a negative cycle, and the zone is marked empty at once.
    for (uint32_t k = 0; k < dim; ++k) {
        if (pivot<true>(dbm, dim, k) != dim) {
            return markEmpty(dbm);
        }
    }
    return true;
}

bool dbm_closeClock(bound_t* dbm, uint32_t dim, uint32_t k)
{
    if (dim == 0) {
        return true;
    }
    if (pivot<true>(dbm, dim, k) != dim) {
        return markEmpty(dbm);
    }
    return true;
}

// Only the marked clocks are pivoted, in increasing order; unlike dbm_close, failure here leaves
// (0, 0) unwritten.
bool dbm_closeClocks(bound_t* dbm, uint32_t dim, const uint32_t* clocks)
{
    if (dim <= 1) {
        return true;
    }
    const uint32_t words = dbm_bitWords(dim);
    for (uint32_t w = 0; w < words; ++w) {
        // bits &= bits - 1 drops the lowest set bit, and ctz gives its index: a word 1 holding
        // 0b101 yields clocks 32 and 34.
        for (uint32_t bits = clocks[w]; bits != 0; bits &= bits - 1) {
            const uint32_t k = (w << 5) + static_cast<uint32_t>(__builtin_ctz(bits));
            if (pivot<true>(dbm, dim, k) != dim) {
                return false;
            }
        }
    }
    return true;
}

void dbm_closeConstraint(bound_t* dbm, uint32_t dim, uint32_t i, uint32_t j)
{
    // With two clocks there is no third clock to route a path through, so the tightened entry
    // changes nothing else short of a negative cycle.
    if (dim <= 2) {
        return;
    }
    const size_t n = dim;
    const bound_t c = dbm[i * n + j];
    const bound_t* rowJ = dbm + j * n;
    // Row i through the new edge to j.
    tightenRow(dbm + i * n, rowJ, c, dim);
    // Every other row that reaches i now reaches j, and from j the rest. A
    // row whose entry (r, j) does not improve gains nothing elsewhere: its
    // old paths through j were already at least as tight. Row j itself
    // cannot improve (that would be a negative cycle, which the caller has
    // ruled out).
    bound_t* rowR = dbm;
    for (uint32_t r = 0; r < dim; ++r, rowR += n) {
        const bound_t a = rowR[i];
        // Row i passes this test but gains nothing: its diagonal is "<= 0", so s equals c and is
        // not below (i, j).
        if (a == infinity || r == j) {
            continue;
        }
        const bound_t s = dbm::addFinite(a, c);
        if (s < rowR[j]) {
            rowR[j] = s;
            tightenRow(rowR, rowJ, s, dim);
        }
    }
}

// --- Constraining and intersection ------------------------------------------

bool dbm::kernel::TightenedEntries::close(bound_t* dbm, uint32_t dim) const
{
    // One change gets the O(dim^2) incremental closure; several get one pivot per marked clock;
    // none leaves the matrix as it was.
    if (changes == 1) {
        dbm_closeConstraint(dbm, dim, lastI, lastJ);
        return true;
    }
    return changes == 0 || dbm_closeClocks(dbm, dim, clocks);
}

namespace {

/**
 * Tightens one entry; false when the opposite entry leaves no point. The
 * caller decides what "changed" means for marking and closing.
 */
inline bool tightenEntry(bound_t* dbm, uint32_t dim, uint32_t i, uint32_t j, bound_t b, bool& changed)
{
    bound_t& entry = dbm[static_cast<size_t>(i) * dim + j];
    // A bound no tighter than the entry leaves the zone unchanged, and changed is cleared so that
    // nothing is marked or closed.
    if (b >= entry) {
        changed = false;
        return true;
    }
    entry = b;
    changed = true;
    // The entry stays written even on false; the point set is empty when the new bound and the
    // opposite entry (j, i) form a negative cycle.
    return dbm::complement(b) < dbm[static_cast<size_t>(j) * dim + i];
}

/** dbm_constrainList and dbm_constrainIndexed; table may be null. */
inline bool constrainAll(bound_t* dbm, uint32_t dim, const uint32_t* table, const constraint_t* constraints,
                         size_t n, uint32_t* clocks)
{
    TightenedEntries tightened(clocks);
    for (size_t c = 0; c < n; ++c) {
        // The table maps the constraint's clock indices to matrix indices.
        const uint32_t i = table ? table[constraints[c].i] : constraints[c].i;
        const uint32_t j = table ? table[constraints[c].j] : constraints[c].j;
        bool changed;
        // Stops at the first contradiction; entries already tightened stay, but markEmpty flags
        // the whole matrix.
        if (!tightenEntry(dbm, dim, i, j, constraints[c].bound, changed)) {
            return markEmpty(dbm);
        }
        if (changed) {
            tightened.add(i, j);
        }
    }
    return tightened.close(dbm, dim);
}

} // namespace

bool dbm_constrain(bound_t* dbm, uint32_t dim, uint32_t i, uint32_t j, bound_t bound)
{
    bool changed;
    if (!tightenEntry(dbm, dim, i, j, bound, changed)) {
        return markEmpty(dbm);
    }
    if (changed) {
        dbm_closeConstraint(dbm, dim, i, j);
    }
    return true;
}

bool dbm_constrainList(bound_t* dbm, uint32_t dim, const constraint_t* constraints, size_t n)
{
    // Returns before the bit vector is allocated.
    if (n == 0) {
        return true;
    }
    // The bit vector is allocated with alloca in this frame, so it lives until this function
    // returns.
    DBM_STACK_CLOCKS(clocks, dim);
    return constrainAll(dbm, dim, nullptr, constraints, n, clocks);
}

bool dbm_constrainIndexed(bound_t* dbm, uint32_t dim, const uint32_t* table, const constraint_t* constraints,
                          size_t n)
{
    if (n == 0) {
        return true;
    }
    DBM_STACK_CLOCKS(clocks, dim);
    return constrainAll(dbm, dim, table, constraints, n, clocks);
}

// Tightens without closing and without marking empty on failure; the caller gathers clocks over
// several calls and closes through them later, for example with dbm_closeClocks.
bool dbm_constrainEntryMarked(bound_t* dbm, uint32_t dim, uint32_t i, uint32_t j, bound_t bound,
                              uint32_t* clocks)
{
    bool changed;
    if (!tightenEntry(dbm, dim, i, j, bound, changed)) {
        return false;
    }
    if (changed) {
        setBit(clocks, i);
        setBit(clocks, j);
    }
    return true;
}

bool dbm_intersection(bound_t* destination, const bound_t* source, uint32_t dim)
{
    // A one-clock matrix holds only (0, 0), which both sides keep at "<= 0".
    if (dim <= 1) {
        return true;
    }
    DBM_STACK_CLOCKS(clocks, dim);
    TightenedEntries tightened(clocks);
    for (uint32_t i = 0; i < dim; ++i) {
        bound_t* rowD = destination + static_cast<size_t>(i) * dim;
        const bound_t* rowS = source + static_cast<size_t>(i) * dim;
        for (uint32_t k = 0; k < dim; ++k) {
            const bound_t s = rowS[k];
            if (s < rowD[k]) {
                rowD[k] = s;
                // The opposite entry may already have been lowered earlier in this scan; if not,
                // the pair is tested again when (k, i) is reached.
                if (dbm::complement(s) >= destination[static_cast<size_t>(k) * dim + i]) {
                    return markEmpty(destination);
                }
                tightened.add(i, k);
            }
        }
    }
    return tightened.close(destination, dim);
}

// --- Delay and past ---------------------------------------------------------

void dbm_up(bound_t* dbm, uint32_t dim)
{
    // Walks column 0 below the diagonal, removing every upper bound x_i - x_0.
    bound_t* entry = dbm + dim;
    for (uint32_t i = 1; i < dim; ++i, entry += dim) {
        *entry = infinity;
    }
}

void dbm_down(bound_t* dbm, uint32_t dim, uint32_t first)
{
    for (uint32_t j = first; j < dim; ++j) {
        // A bound of "<= 0" or weaker says only x_j >= 0, so the past cannot lower it.
        if (dbm[j] > dbm::lsZero) {
            continue; // no lower bound above 0 to relax
        }
        bound_t lower = leZero;
        const bound_t* entry = dbm + dim + j;
        // The new lower bound is the tightest (i, j) over all clocks: from x_1 - x_2 <= -2, x_2
        // stays at least 2 going back, so (0, 2) becomes "<= -2". Clocks below first are left
        // alone.
        for (uint32_t i = 1; i < dim; ++i, entry += dim) {
            lower = std::min(lower, *entry);
        }
        dbm[j] = lower;
    }
}

void dbm_upStopped(bound_t* dbm, uint32_t dim, const uint32_t* stopped)
{
    for (uint32_t i = 1; i < dim; ++i) {
        if (testBit(stopped, i)) {
            // Running clocks drift away from the stopped one.
            for (uint32_t j = 1; j < dim; ++j) {
                if (j != i && !testBit(stopped, j)) {
                    dbm[static_cast<size_t>(j) * dim + i] = infinity;
                }
            }
        } else {
            dbm[static_cast<size_t>(i) * dim] = infinity;
        }
    }
}

void dbm_downStopped(bound_t* dbm, uint32_t dim, const uint32_t* stopped)
{
    if (dim <= 1) {
        return;
    }
    // One word per clock index; only the running clocks are listed.
    uint32_t* const running = DBM_STACK_WORDS(dim);
    uint32_t runningCount = 0;
    for (uint32_t i = 1; i < dim; ++i) {
        if (!testBit(stopped, i)) {
            running[runningCount++] = i;
        }
    }
    if (runningCount == dim - 1) {
        dbm_down(dbm, dim, 1); // nothing stands still: the exact past
        return;
    }
    // Going back in time lowers the running clocks together and leaves the
    // stopped ones and clock 0 alone. So every bound between clocks that
    // move alike, the upper bounds of running clocks and the running -
    // stopped upper bounds still hold, while a running clock's lower bound
    // falls to >= 0 and the stopped - running bounds are lost. What follows
    // is the closure of that relaxed matrix, written directly: a running
    // clock can only be reached from clock 0 or another running clock, so
    // its new lower bound comes from the running rows alone, and a stopped
    // clock reaches it only through clock 0.
    for (uint32_t r = 0; r < runningCount; ++r) {
        const uint32_t i = running[r];
        if (dbm[i] > dbm::lsZero) {
            continue; // ">= 0" already, and closure keeps every running row at or above that
        }
        bound_t lower = leZero;
        for (uint32_t q = 0; q < runningCount; ++q) {
            lower = std::min(lower, dbm[static_cast<size_t>(running[q]) * dim + i]);
        }
        dbm[i] = lower;
    }
    // Each stopped row's entries toward running clocks are rebuilt through clock 0 as (k, 0) + (0,
    // r), which needs the new lower bounds from the loop above first.
    bound_t* row = dbm + dim;
    for (uint32_t k = 1; k < dim; ++k, row += dim) {
        if (testBit(stopped, k)) {
            const bound_t upper = row[0];
            for (uint32_t r = 0; r < runningCount; ++r) {
                row[running[r]] = dbm::addBounds(upper, dbm[running[r]]);
            }
        }
    }
}

// --- Clock updates ----------------------------------------------------------

void dbm_unconstrainClock(bound_t* dbm, uint32_t dim, uint32_t k)
{
    // Row k becomes infinity, so x_k has no upper bound; each (i, k) copies (i, 0), leaving only
    // x_k >= 0. For i = 0 this writes (0, 0), "<= 0".
    bound_t* rowK = dbm + static_cast<size_t>(k) * dim;
    for (uint32_t i = 0; i < dim; ++i) {
        if (i != k) {
            rowK[i] = infinity;
            bound_t* rowI = dbm + static_cast<size_t>(i) * dim;
            rowI[k] = rowI[0];
        }
    }
}

void dbm_unboundAbove(bound_t* dbm, uint32_t dim, uint32_t k)
{
    bound_t* rowK = dbm + static_cast<size_t>(k) * dim;
    // Only row k is cleared; the lower bound and the column are kept.
    for (uint32_t i = 0; i < dim; ++i) {
        if (i != k) {
            rowK[i] = infinity;
        }
    }
}

void dbm_unboundBelow(bound_t* dbm, uint32_t dim, uint32_t k)
{
    bound_t* rowI = dbm;
    // Each x_i - x_k is bounded by x_i - x_0, since x_k >= 0 is all that remains below.
    for (uint32_t i = 0; i < dim; ++i, rowI += dim) {
        if (i != k) {
            rowI[k] = rowI[0];
        }
    }
}

void dbm_unboundAllAbove(bound_t* dbm, uint32_t dim)
{
    const size_t n = dim;
    // Everything from row 1 on becomes infinity and the diagonal is restored; row 0, the lower
    // bounds, is kept.
    base_fillWords(dbm + n, n * n - n, infinity);
    for (size_t i = 1; i < n; ++i) {
        dbm[i * n + i] = leZero;
    }
}

void dbm_unboundAllBelow(bound_t* dbm, uint32_t dim)
{
    bound_t* rowI = dbm;
    for (uint32_t i = 0; i < dim; ++i, rowI += dim) {
        const bound_t upper = rowI[0];
        for (uint32_t j = 1; j < dim; ++j) {
            // For i = 0 this sets row 0 to (0, 0), so every lower bound falls to x_j >= 0; column
            // 0 and the diagonal stay.
            if (j != i) {
                rowI[j] = upper;
            }
        }
    }
}

void dbm_assignClock(bound_t* dbm, uint32_t dim, uint32_t x, uint32_t y)
{
    if (x == y) {
        return;
    }
    const size_t n = dim;
    bound_t* rowX = dbm + x * n;
    const bound_t* rowY = dbm + y * n;
    // At i = y the diagonal of y is copied into both (x, y) and (y, x), so x - y is fixed at 0.
    for (size_t i = 0; i < n; ++i) {
        if (i != x) {
            rowX[i] = rowY[i];
            dbm[i * n + x] = dbm[i * n + y];
        }
    }
}

void dbm_assignValue(bound_t* dbm, uint32_t dim, uint32_t x, int32_t value)
{
    const size_t n = dim;
    bound_t* rowX = dbm + x * n;
    const bound_t upper = dbm::boundLE(value);
    const bound_t lower = dbm::boundLE(-value);
    // Both bounds are set before the loop, because its i = x step reads them and writes (x, x) as
    // their sum.
    rowX[0] = upper;
    dbm[x] = lower;
    bound_t* rowI = dbm + n;
    for (size_t i = 1; i < n; ++i, rowI += n) {
        const bound_t lowerI = dbm[i];
        rowX[i] = lowerI == infinity ? infinity : dbm::addFinite(upper, lowerI);
        const bound_t upperI = rowI[0];
        rowI[x] = upperI == infinity ? infinity : dbm::addFinite(upperI, lower);
    }
}

void dbm_shiftClock(bound_t* dbm, uint32_t dim, uint32_t k, int32_t value)
{
    if (value == 0) {
        return;
    }
    const size_t n = dim;
    // Bounds carry their value doubled above the strictness bit, so adding value * 2 moves the
    // value and keeps strictness.
    const bound_t delta = value * 2;
    bound_t* rowK = dbm + k * n;
    // At i = k the diagonal gets +delta and then -delta, ending unchanged.
    for (size_t i = 0; i < n; ++i) {
        if (rowK[i] != infinity) {
            rowK[i] += delta;
        }
        bound_t& column = dbm[i * n + k];
        if (column != infinity) {
            column -= delta;
        }
    }
}

void dbm_updateClock(bound_t* dbm, uint32_t dim, uint32_t x, uint32_t y, int32_t value)
{
    if (x == y) {
        dbm_shiftClock(dbm, dim, x, value);
        return;
    }
    // With value 0 there is nothing to add, so the plain copy is used.
    if (value == 0) {
        dbm_assignClock(dbm, dim, x, y);
        return;
    }
    const size_t n = dim;
    const bound_t delta = value * 2;
    bound_t* rowX = dbm + x * n;
    const bound_t* rowY = dbm + y * n;
    for (size_t i = 0; i < n; ++i) {
        const bound_t upper = rowY[i];
        rowX[i] = upper == infinity ? upper : upper + delta;
        const bound_t lower = dbm[i * n + y];
        dbm[i * n + x] = lower == infinity ? lower : lower - delta;
    }
    // The loop wrote (x, x) twice, once from row y and once from column y; it is reset here. Entry
    // (x, y) ends as (y, y) + delta, "x - y <= value".
    rowX[x] = leZero;
}

void dbm_exchangeClocks(bound_t* dbm, uint32_t dim, uint32_t x, uint32_t y)
{
    const size_t n = dim;
    bound_t* row = dbm;
    for (size_t i = 0; i < n; ++i, row += n) {
        // Columns are swapped first, so the row swap that follows also carries the already-swapped
        // (x, y) and (y, x) entries into place.
        std::swap(row[x], row[y]);
    }
    std::swap_ranges(dbm + x * n, dbm + x * n + n, dbm + y * n);
}

bool dbm_restrictClockToValue(bound_t* dbm, uint32_t dim, uint32_t x, int32_t value)
{
    const size_t n = dim;
    bound_t& upper = dbm[x * n];
    bound_t& lower = dbm[x];
    bool changed = false;
    const bound_t u = dbm::boundLE(value);
    if (u < upper) {
        upper = u;
        // A new upper bound that crosses the lower bound leaves no value; the diagonal of x and
        // (0, 0) are both written as -1.
        if (dbm::complement(u) >= lower) {
            dbm[x * n + x] = -1;
            return markEmpty(dbm);
        }
        changed = true;
    }
    const bound_t l = dbm::boundLE(-value);
    if (l < lower) {
        lower = l;
        if (dbm::complement(l) >= upper) {
            dbm[x * n + x] = -1;
            return markEmpty(dbm);
        }
        changed = true;
    }
    if (!changed) {
        return true;
    }
    // Both bounds of x may have moved: close through clock 0, then x.
    if (pivot<true>(dbm, dim, 0) != dim || pivot<true>(dbm, dim, x) != dim) {
        return markEmpty(dbm);
    }
    return true;
}

void dbm_setUnconstrained(bound_t* dbm, uint32_t dim)
{
    const size_t n = dim;
    // Row 0 holds "<= 0" (every clock >= 0), the other rows infinity except their diagonal: no
    // bound but nonnegativity.
    base_fillWords(dbm, n, leZero);
    base_fillWords(dbm + n, n * n - n, infinity);
    for (size_t i = 1; i < n; ++i) {
        dbm[i * n + i] = leZero;
    }
}

void dbm_convexUnion(bound_t* destination, const bound_t* source, uint32_t dim)
{
    if (dim <= 1) {
        return;
    }
    // The first and last words are the diagonal entries (0, 0) and (dim-1, dim-1); the other
    // diagonal entries are "<= 0" in both closed non-empty matrices, so max leaves them unchanged.
    const size_t last = static_cast<size_t>(dim) * dim - 1;
    for (size_t p = 1; p < last; ++p) {
        destination[p] = std::max(destination[p], source[p]);
    }
}

// --- Clock-set changes ------------------------------------------------------

uint32_t dbm_computeClockMapping(const uint32_t* oldClocks, const uint32_t* newClocks, size_t words,
                                 uint32_t* positions, int32_t* newToOld)
{
    uint32_t newCount = 0;
    int32_t oldCount = 0;
    for (size_t w = 0; w < words; ++w) {
        uint32_t oldBits = oldClocks[w];
        uint32_t newBits = newClocks[w];
        const uint32_t base = static_cast<uint32_t>(w << 5);
        // Walks the union of both clock sets in increasing order: old {0, 1, 3} and new {0, 2, 3}
        // give new 0 ← old 0, new 1 ← -1, new 2 ← old 2, and the count 3. Positions of clocks that
        // are only in the old set are not written.
        while ((oldBits | newBits) != 0) {
            const uint32_t b = static_cast<uint32_t>(__builtin_ctz(oldBits | newBits));
            const uint32_t bit = 1u << b;
            if (newBits & bit) {
                positions[base + b] = newCount;
                newToOld[newCount] = (oldBits & bit) ? oldCount : -1;
                ++newCount;
            }
            if (oldBits & bit) {
                ++oldCount;
            }
            oldBits &= ~bit;
            newBits &= ~bit;
        }
    }
    return newCount;
}

void dbm_changeClocks(bound_t* destination, const bound_t* source, uint32_t newDim, uint32_t oldDim,
                      const int32_t* newToOld)
{
    destination[0] = leZero;
    if (newDim < 2) {
        return;
    }
    const size_t n = newDim;
    const size_t m = oldDim;
    for (size_t k = 1; k < n; ++k) {
        // A clock with no old counterpart starts with only x_k >= 0.
        destination[k] = newToOld[k] < 0 ? leZero : source[newToOld[k]];
    }
    bound_t* row = destination + n;
    for (size_t j = 1; j < n; ++j, row += n) {
        if (newToOld[j] < 0) {
            // A new clock's row has no bound; only its diagonal is set below.
            base_fillWords(row, n, infinity);
        } else {
            const bound_t* old = source + static_cast<size_t>(newToOld[j]) * m;
            row[0] = old[0];
            for (size_t k = 1; k < n; ++k) {
                // Toward a new clock k, x_j - x_k is bounded by x_j - x_0, because x_k >= 0.
                row[k] = newToOld[k] < 0 ? row[0] : old[newToOld[k]];
            }
        }
        row[j] = leZero;
    }
}

uint32_t dbm_shrinkExpand(const bound_t* source, bound_t* destination, uint32_t oldDim, const uint32_t* oldClocks,
                          const uint32_t* newClocks, size_t words, uint32_t* positions)
{
    // One entry for each of the words * 32 possible clock indices, on this frame's stack.
    int32_t* newToOld = reinterpret_cast<int32_t*>(DBM_STACK_WORDS(words * 32));
    const uint32_t newDim = dbm_computeClockMapping(oldClocks, newClocks, words, positions, newToOld);
    // For a new dimension of 0 nothing is written to the destination.
    if (newDim >= 2) {
        dbm_changeClocks(destination, source, newDim, oldDim, newToOld);
    } else if (newDim == 1) {
        destination[0] = leZero;
    }
    return newDim;
}
