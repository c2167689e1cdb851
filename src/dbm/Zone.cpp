/*
 * Implements zone_t, a handle whose word is either an empty marker that still carries a dimension
 * or a pointer to a reference-counted block holding a dim by dim bound matrix. Operations change
 * the matrix through the raw kernels, with copy-on-write. A private block is uninterned and
 * changed in place. A shared block is first read to see whether the operation would change
 * anything, and is copied only when it would, often continuing from the first entry that changes.
 * Operations that can leave no point call becomeEmpty with the dimension, so later queries still
 * know it. Queries settle empty and identical handles before comparing matrices.
 */
#include "dbm/Zone.h"

#include "base/BitUtilities.h"
#include "base/WordArray.h"
#include "dbm/RawKernels.h"
#include "dbm/RawZone.h"
#include "dbm/RawZoneExtrapolation.h"

#include <algorithm>

namespace dbm {

using kernel::TightenedEntries;

namespace {

// Row-major index. The cast to size_t comes before the multiplication, so the product of two large
// dimensions does not wrap in 32 bits.
inline size_t at(uint32_t i, uint32_t j, uint32_t dim)
{
    return static_cast<size_t>(i) * dim + j;
}

inline size_t cells(uint32_t dim)
{
    return static_cast<size_t>(dim) * dim;
}

inline void copyMatrix(bound_t* destination, const bound_t* source, uint32_t dim)
{
    dbm_copyMatrixWords(destination, source, cells(dim));
}

// A block seen by more than one handle must not be written in place; writers go through
// copyShared.
inline bool isShared(const zoneblock_t* b)
{
    return b->refCount > 1;
}

/** A finite bound moved by delta (twice a constant); infinity stays. */
inline bound_t shifted(bound_t b, int32_t delta)
{
    // As this file reads bounds, a bound is twice its constant plus 1 when non-strict, so adding
    // an even delta keeps the strictness. For example "<= 3" is 7, and shifted by 2 * 2 it becomes
    // 11, which is "<= 5".
    return b == infinity ? b : b + delta;
}

/** A block of the dimension with one reference and no matrix written. */
zoneblock_t* newBlock(uint32_t dim)
{
    // info records the dimension. Callers must write every cell of the matrix, since none is
    // initialised here.
    zoneblock_t* b = zone_t::allocateBlock(dim);
    b->info = dim;
    b->refCount = 1;
    return b;
}

/**
 * Whether the relaxation of row k (row) or column k of a closed matrix
 * relaxes the entry at index idx of that line: the entry is strict and no
 * path through another clock gives the strict bound. Relaxing one entry of
 * the line never decides another (the tests read the line's entries with
 * bit 0 set), so the tests can be made on the unchanged matrix.
 */
bool isRelaxable(const bound_t* m, uint32_t dim, uint32_t k, uint32_t idx, bool row)
{
    // Row k holds the entries (k, idx) and column k holds (idx, k). Entries that are infinite or
    // already non-strict have nothing to relax.
    const bound_t c = row ? m[at(k, idx, dim)] : m[at(idx, k, dim)];
    if (c == infinity || !isStrict(c)) {
        return false;
    }
    const bound_t relaxed = c | 1;
    for (uint32_t j = 0; j < dim; ++j) {
        if (j == k) {
            continue;
        }
        const bound_t a = row ? m[at(j, idx, dim)] : m[at(idx, j, dim)];
        const bound_t b = row ? m[at(k, j, dim)] : m[at(j, k, dim)];
        // The path through j is a plus relaxed b minus 1, which keeps a's strictness. Example: c =
        // "< 5" (10) relaxes to 11; with a = "< 2" (4) and b = "< 3" (6), 4 + 7 - 1 = 10 < 11, so
        // a path still forces "< 5" and the entry stays strict. With a = "<= 2" (5) the sum is 11,
        // which does not block.
        if (a != infinity && b != infinity && a + (b | 1) - 1 < relaxed) {
            return false;
        }
    }
    return true;
}

/**
 * The handle discipline of operations with a change test: a shared block
 * that unchanged(matrix, dim) finds unchanged stays shared; otherwise the
 * block is made private (copied when shared) and change(matrix, dim) runs
 * on it.
 */
template <class Unchanged, class Change>
void changeUnlessUnchanged(zone_t& z, Unchanged unchanged, Change change)
{
    // Empty zones have no block, so every operation routed through here needs a non-empty handle.
    assert(!z.isEmpty());
    const zoneblock_t* b = z.getBlock();
    const uint32_t dim = b->dimension();
    // Only shared blocks are tested, because a private block costs no copy and the kernel may as
    // well run directly on it.
    if (isShared(b) && unchanged(b->matrix(), dim)) {
        return;
    }
    // For a shared block this is the point where the copy is made.
    change(z.getMutableMatrix(), dim);
}

/** Whether every i < dim other than skip satisfies the test. */
template <class Test>
bool allClocks(uint32_t dim, uint32_t skip, Test test)
{
    // A skip of dim excludes no clock, which is how assignValue and relaxLine use it.
    for (uint32_t i = 0; i < dim; ++i) {
        if (i != skip && !test(i)) {
            return false;
        }
    }
    return true;
}

// The test for operations that are never checked first: a shared block is always copied.
constexpr auto never = [](const bound_t*, uint32_t) { return false; };

} // namespace

// --- Making zones -------------------------------------------------------------

zone_t zone_t::unconstrained(uint32_t dim)
{
    zone_t z = empty(dim);
    z.setUnconstrained();
    return z;
}

zone_t zone_t::zero(uint32_t dim)
{
    zone_t z = empty(dim);
    z.setZero();
    return z;
}

zone_t zone_t::fromRaw(const bound_t* matrix, uint32_t dim)
{
    zone_t z = empty(dim);
    z.assignRaw(matrix, dim);
    return z;
}

// Row 0 holds the lower bounds, so (0, i) = "< -values[i]" means x_i > values[i]. For example,
// values[1] = 3 gives boundLT(-3). A clock whose value is minusInfinityConstant only keeps x_i >=
// 0. Every upper bound and every difference is infinity.
zone_t zone_t::strictlyAbove(const int32_t* values, uint32_t dim)
{
    zoneblock_t* b = newBlock(dim);
    bound_t* m = b->matrix();
    m[0] = leZero;
    for (uint32_t i = 1; i < dim; ++i) {
        m[i] = values[i] == minusInfinityConstant ? leZero : boundLT(-values[i]);
    }
    // This fills rows 1 and up, diagonal cells included, with infinity; the loop below puts "<= 0"
    // back on the diagonal.
    base_fillWords(m + dim, cells(dim) - dim, infinity);
    for (uint32_t i = 1; i < dim; ++i) {
        m[at(i, i, dim)] = leZero;
    }
    return adopt(b);
}

bound_t* zone_t::getMutableMatrix()
{
    // A private block is uninterned before it is written. A shared one is replaced by a private
    // copy, and the old block keeps its other references.
    assert(!isEmpty());
    zoneblock_t* b = block();
    if (!isShared(b)) {
        unintern(b);
        return b->matrix();
    }
    return copyShared();
}

bound_t* zone_t::replaceWithNewBlock(uint32_t dim)
{
    // Allocated before the old reference goes: a failed allocation leaves
    // the handle as it was.
    zoneblock_t* b = newBlock(dim);
    // The handle gives up its reference first and then takes the new block's pointer as its word.
    dropReference();
    word = reinterpret_cast<uintptr_t>(b);
    return b->matrix();
}

// --- Delay and past -------------------------------------------------------------

void zone_t::up()
{
    assert(!isEmpty());
    zoneblock_t* b = block();
    const uint32_t dim = b->dimension();
    if (!isShared(b)) {
        unintern(b);
        dbm_up(b->matrix(), dim);
        return;
    }
    const bound_t* m = b->matrix();
    // A shared block is copied only at the first finite upper bound (i, 0). Entries before it
    // already are infinity, so the copy only has to clear the rest of column 0 from i onwards.
    for (uint32_t i = 1; i < dim; ++i) {
        if (m[at(i, 0, dim)] != infinity) {
            bound_t* c = copyShared();
            for (; i < dim; ++i) {
                c[at(i, 0, dim)] = infinity;
            }
            return;
        }
    }
}

void zone_t::upStopped(const uint32_t* stopped)
{
    changeUnlessUnchanged(*this, never, [stopped](bound_t* m, uint32_t dim) { dbm_upStopped(m, dim, stopped); });
}

void zone_t::down()
{
    assert(!isEmpty());
    zoneblock_t* b = block();
    const uint32_t dim = b->dimension();
    if (!isShared(b)) {
        unintern(b);
        // The private path passes 1 to dbm_down; the copy path below writes c[i] itself and passes
        // i + 1.
        dbm_down(b->matrix(), dim, 1);
        return;
    }
    // The past lowers (0, i) to the minimum of column i below row 0 when the
    // clock has a positive lower bound; columns are not changed otherwise,
    // so the first clock that moves is where the copy takes over.
    const bound_t* m = b->matrix();
    for (uint32_t i = 1; i < dim; ++i) {
        const bound_t lower = m[i];
        // An entry above "< 0" is skipped, since that clock has no positive lower bound to lower.
        if (lower > lsZero) {
            continue;
        }
        bound_t least = leZero;
        for (uint32_t j = 1; j < dim; ++j) {
            // The minimum runs over the column below row 0, diagonal included, starting from "<=
            // 0". Example: with (0, i) = "<= -3" and (2, i) = "<= -1", least is "<= -1", which
            // differs from the current entry, so the copy is made.
            least = std::min(least, m[at(j, i, dim)]);
        }
        if (least != lower) {
            bound_t* c = copyShared();
            c[i] = least;
            dbm_down(c, dim, i + 1);
            return;
        }
    }
}

void zone_t::downStopped(const uint32_t* stopped)
{
    changeUnlessUnchanged(*this, never, [stopped](bound_t* m, uint32_t dim) { dbm_downStopped(m, dim, stopped); });
}

// --- Clock updates ----------------------------------------------------------------

void zone_t::unconstrainClock(uint32_t k)
{
    changeUnlessUnchanged(
        *this,
        [k](const bound_t* m, uint32_t dim) {
            return allClocks(dim, k, [&](uint32_t i) {
                // The zone is already unconstrained in k when row k is all infinity and column k
                // equals column 0, meaning x_k is only bounded below by 0 through each clock.
                return m[at(k, i, dim)] == infinity && m[at(i, k, dim)] == m[at(i, 0, dim)];
            });
        },
        [k](bound_t* m, uint32_t dim) { dbm_unconstrainClock(m, dim, k); });
}

void zone_t::unboundAbove(uint32_t k)
{
    changeUnlessUnchanged(
        *this,
        [k](const bound_t* m, uint32_t dim) {
            // No clock is bounded above relative to x_k except through its own diagonal.
            return allClocks(dim, k, [&](uint32_t i) { return m[at(k, i, dim)] == infinity; });
        },
        [k](bound_t* m, uint32_t dim) { dbm_unboundAbove(m, dim, k); });
}

void zone_t::unboundBelow(uint32_t k)
{
    changeUnlessUnchanged(
        *this,
        [k](const bound_t* m, uint32_t dim) {
            // Column k equals column 0: x_k adds no lower bound beyond x_k >= 0.
            return allClocks(dim, k, [&](uint32_t i) { return m[at(i, k, dim)] == m[at(i, 0, dim)]; });
        },
        [k](bound_t* m, uint32_t dim) { dbm_unboundBelow(m, dim, k); });
}

void zone_t::unboundAllAbove()
{
    // dbm_isUnboundAllAbove checks that (0, 0) is "<= 0" and that rows 1 and up are infinity apart
    // from their diagonal entries.
    changeUnlessUnchanged(*this, dbm_isUnboundAllAbove, dbm_unboundAllAbove);
}

void zone_t::unboundAllBelow()
{
    assert(!isEmpty());
    zoneblock_t* b = block();
    const uint32_t dim = b->dimension();
    if (!isShared(b)) {
        unintern(b);
        dbm_unboundAllBelow(b->matrix(), dim);
        return;
    }
    // first packs the first entry that would change as i | j << 16, so 0 means nothing changes.
    const uint32_t first = dbm_testUnboundAllBelow(b->matrix(), dim);
    if (first == 0) {
        return;
    }
    bound_t* c = copyShared();
    uint32_t j = first >> 16;
    // Only the first row resumes at the decoded column; the increment resets j to 1 for every
    // later row. For example, first = 2 | 3 << 16 starts at (2, 3) and then continues at (3, 1).
    // Each entry (i, j) with j >= 1 and j != i takes row i's entry in column 0.
    for (uint32_t i = first & 0xffff; i < dim; ++i, j = 1) {
        bound_t* row = c + at(i, 0, dim);
        for (; j < dim; ++j) {
            if (j != i) {
                row[j] = row[0];
            }
        }
    }
}

void zone_t::assignValue(uint32_t x, int32_t value)
{
    // Unchanged when the zone already is what the assignment writes.
    changeUnlessUnchanged(
        *this,
        [x, value](const bound_t* m, uint32_t dim) {
            // The scan skips no clock, x included. Example: for value 3 and (0, i) = "<= -1"
            // (encoding -1), (x, i) must already be -1 + 6 = 5, which is "<= 2". For i = x the
            // test asks (0, x) to be "<= -3", so that the diagonal comes out as "<= 0".
            return allClocks(dim, dim, [&](uint32_t i) {
                return m[at(x, i, dim)] == shifted(m[at(0, i, dim)], 2 * value) &&
                       m[at(i, x, dim)] == shifted(m[at(i, 0, dim)], -2 * value);
            });
        },
        [x, value](bound_t* m, uint32_t dim) { dbm_assignValue(m, dim, x, value); });
}

void zone_t::assignClock(uint32_t x, uint32_t y)
{
    // Assigning a clock to itself changes nothing.
    if (x == y) {
        return;
    }
    changeUnlessUnchanged(
        *this,
        [x, y](const bound_t* m, uint32_t dim) {
            // x := y leaves the zone alone when row and column x already equal those of y; clock x
            // is skipped, since its diagonal cell cannot match (y, x).
            return allClocks(dim, x, [&](uint32_t i) {
                return m[at(x, i, dim)] == m[at(y, i, dim)] && m[at(i, x, dim)] == m[at(i, y, dim)];
            });
        },
        [x, y](bound_t* m, uint32_t dim) { dbm_assignClock(m, dim, x, y); });
}

void zone_t::assignClockPlus(uint32_t x, uint32_t y, int32_t value)
{
    assert(x != y && value != 0);
    changeUnlessUnchanged(
        *this,
        [x, y, value](const bound_t* m, uint32_t dim) {
            // Like assignValue, with y's row and column shifted by the value in place of row and
            // column 0.
            return allClocks(dim, x, [&](uint32_t g) {
                return m[at(x, g, dim)] == shifted(m[at(y, g, dim)], 2 * value) &&
                       m[at(g, x, dim)] == shifted(m[at(g, y, dim)], -2 * value);
            });
        },
        [x, y, value](bound_t* m, uint32_t dim) { dbm_updateClock(m, dim, x, y, value); });
}

void zone_t::updateClock(uint32_t x, uint32_t y, int32_t value)
{
    // Unlike most updates this accepts an empty zone and leaves it empty.
    if (isEmpty()) {
        return;
    }
    if (x != y) {
        if (value != 0) {
            assignClockPlus(x, y, value);
        } else {
            assignClock(x, y);
        }
    } else if (value != 0) {
        // x := x + value is never tested first, so a shared block is always copied.
        changeUnlessUnchanged(*this, never, [x, value](bound_t* m, uint32_t dim) { dbm_shiftClock(m, dim, x, value); });
    }
}

void zone_t::exchangeClocks(uint32_t a, uint32_t b)
{
    changeUnlessUnchanged(
        *this,
        [a, b](const bound_t* m, uint32_t dim) { return m[at(a, b, dim)] == leZero && m[at(b, a, dim)] == leZero; },
        [a, b](bound_t* m, uint32_t dim) { dbm_exchangeClocks(m, dim, a, b); });
}

// --- Strictness ---------------------------------------------------------------------

void zone_t::makeNonStrict()
{
    assert(!isEmpty());
    zoneblock_t* b = block();
    const uint32_t dim = b->dimension();
    if (!isShared(b)) {
        unintern(b);
        dbm_relaxAll(b->matrix(), dim);
        return;
    }
    const size_t n = cells(dim);
    const bound_t* m = b->matrix();
    // The first and last words are diagonal entries and are skipped. The copy starts at the first
    // strict finite entry; the entries before it have nothing to relax.
    for (size_t p = 1; p + 1 < n; ++p) {
        if (m[p] != infinity && isStrict(m[p])) {
            bound_t* c = copyShared();
            for (; p + 1 < n; ++p) {
                c[p] = relax(c[p]);
            }
            return;
        }
    }
}

void zone_t::relaxLine(uint32_t k, bool row)
{
    // On a copy the entries before the first relaxable one are tested again
    // and stay: the raw pass gives the same matrix.
    changeUnlessUnchanged(
        *this,
        [k, row](const bound_t* m, uint32_t dim) {
            // Every entry of the line is tested, the diagonal included.
            return allClocks(dim, dim, [&](uint32_t i) { return !isRelaxable(m, dim, k, i, row); });
        },
        [k, row](bound_t* m, uint32_t dim) {
            if (row) {
                dbm_relaxUpperBounds(m, dim, k);
            } else {
                dbm_relaxLowerBounds(m, dim, k);
            }
        });
}

void zone_t::makeRowNonStrict(uint32_t k)
{
    relaxLine(k, true);
}

void zone_t::makeColumnNonStrict(uint32_t k)
{
    relaxLine(k, false);
}

void zone_t::relaxBounds()
{
    const uint32_t dim = getDimension();
    // No unchanged test: a shared block is always copied.
    bound_t* m = getMutableMatrix();
    for (uint32_t j = 1; j < dim; ++j) {
        // Row 0 entries, which hold the lower bounds, become strict.
        m[j] = strict(m[j]);
    }
    for (uint32_t i = 1; i < dim; ++i) {
        bound_t* row = m + at(i, 0, dim);
        for (uint32_t j = 0; j < dim; ++j) {
            if (j != i && !isStrict(row[j])) {
                // A non-strict entry "<= c" (2c + 1) becomes 2c + 2, which as this file reads the
                // encoding is "< c + 1".
                row[j] += 1;
            }
        }
    }
}

bool zone_t::makeBoundsStrict(bool (*makeStrict)(bound_t*, uint32_t))
{
    const uint32_t dim = getDimension();
    // The raw function closes the matrix and returns false when it is empty; the handle then
    // becomes the empty zone of the same dimension.
    if (!makeStrict(getMutableMatrix(), dim)) {
        becomeEmpty(dim);
        return false;
    }
    return true;
}

bool zone_t::makeUpperStrict()
{
    return makeBoundsStrict(dbm_makeUpperBoundsStrict);
}

bool zone_t::makeLowerStrict()
{
    return makeBoundsStrict(dbm_makeLowerBoundsStrict);
}

// --- Constraining -------------------------------------------------------------------

bool zone_t::constrain(uint32_t i, uint32_t j, bound_t b)
{
    assert(!isEmpty());
    const zoneblock_t* blk = block();
    const uint32_t dim = blk->dimension();
    const bound_t* m = blk->matrix();
    // A bound no tighter than the current entry changes nothing, and no copy is made.
    if (b >= m[at(i, j, dim)]) {
        return true;
    }
    // The constraint and the opposite entry leave no point. Example: x_i - x_j < 2 against (j, i)
    // = "<= -2", which means x_i - x_j >= 2.
    if (complement(b) >= m[at(j, i, dim)]) {
        becomeEmpty(dim);
        return false;
    }
    // The copy is made only after both early exits, so a constraint that changes nothing or
    // empties the zone never copies a shared block.
    bound_t* w = getMutableMatrix();
    w[at(i, j, dim)] = b;
    dbm_closeConstraint(w, dim, i, j);
    return true;
}

bool zone_t::constrainList(const constraint_t* constraints, size_t n)
{
    return constrainMany(nullptr, constraints, n);
}

bool zone_t::constrainIndexed(const uint32_t* table, const constraint_t* constraints, size_t n)
{
    return constrainMany(table, constraints, n);
}

bool zone_t::constrainMany(const uint32_t* table, const constraint_t* constraints, size_t n)
{
    assert(!isEmpty());
    zoneblock_t* b = block();
    if (isShared(b)) {
        return constrainListShared(table, constraints, n);
    }
    unintern(b);
    const uint32_t dim = b->dimension();
    // A null table means the constraints name clocks directly; otherwise table maps each
    // constraint index to a clock.
    const bool nonEmpty = table == nullptr ? dbm_constrainList(b->matrix(), dim, constraints, n)
                                           : dbm_constrainIndexed(b->matrix(), dim, table, constraints, n);
    if (!nonEmpty) {
        becomeEmpty(dim);
    }
    return nonEmpty;
}

bool zone_t::constrainListShared(const uint32_t* table, const constraint_t* constraints, size_t n)
{
    zoneblock_t* shared = block();
    const uint32_t dim = shared->dimension();
    const bound_t* m = shared->matrix();
    auto clockOf = [table](uint32_t c) { return table == nullptr ? c : table[c]; };

    // First pass on the shared matrix: is any constraint tighter, and does
    // one of them alone leave no point?
    size_t first = n;
    size_t tighter = 0;
    for (size_t k = 0; k < n; ++k) {
        const uint32_t i = clockOf(constraints[k].i);
        const uint32_t j = clockOf(constraints[k].j);
        const bound_t b = constraints[k].bound;
        if (b < m[at(i, j, dim)]) {
            if (complement(b) >= m[at(j, i, dim)]) {
                becomeEmpty(dim);
                return false;
            }
            // tighter counts the constraints that tighten an entry, and first keeps the earliest
            // one so the second pass can start there.
            if (tighter++ == 0) {
                first = k;
            }
        }
    }
    if (tighter == 0) {
        return true;
    }

    // The shared block keeps its other references, so it can still be read
    // to find the tighter constraints again.
    bound_t* c = copyShared();
    // A single constraint that passed the pairwise test cannot empty a closed zone, so the
    // incremental closure needs no emptiness check.
    if (tighter == 1) {
        const uint32_t i = clockOf(constraints[first].i);
        const uint32_t j = clockOf(constraints[first].j);
        c[at(i, j, dim)] = constraints[first].bound;
        dbm_closeConstraint(c, dim, i, j);
        return true;
    }
    DBM_STACK_CLOCKS(clocks, dim);
    for (size_t k = first; k < n; ++k) {
        const uint32_t i = clockOf(constraints[k].i);
        const uint32_t j = clockOf(constraints[k].j);
        const bound_t b = constraints[k].bound;
        // Tightness is tested against the shared matrix m, which is never written. The std::min
        // keeps the tightest bound when several constraints hit one entry.
        if (b < m[at(i, j, dim)]) {
            bound_t& entry = c[at(i, j, dim)];
            entry = std::min(entry, b);
            kernel::setBit(clocks, i);
            kernel::setBit(clocks, j);
        }
    }
    // dbm_closeClocks closes only through the clocks that were marked, and reports when the result
    // is empty.
    if (!dbm_closeClocks(c, dim, clocks)) {
        becomeEmpty(dim);
        return false;
    }
    return true;
}

bool zone_t::restrictClockToValue(uint32_t x, int32_t value)
{
    assert(!isEmpty());
    const zoneblock_t* b = block();
    const uint32_t dim = b->dimension();
    const bound_t* m = b->matrix();
    const bound_t upper = m[at(x, 0, dim)];
    const bound_t lower = m[at(0, x, dim)];
    bound_t g = boundLE(value);
    bound_t h = boundLE(-value);
    // Already x = value: both bounds are at least as tight as the equality.
    if (g >= upper && h >= lower) {
        return true;
    }
    g = std::min(g, upper);
    h = std::min(h, lower);
    // Example: value 5 with upper "<= 3" gives g = "<= 3" and h = "<= -5". complement(g) is "< -3"
    // (-6), and -6 < -9 fails, so the zone is empty.
    if (complement(g) < h) {
        bound_t* w = getMutableMatrix();
        w[at(x, 0, dim)] = g;
        w[at(0, x, dim)] = h;
        // Closing through clock 0 and x suffices, since only the entries (x, 0) and (0, x)
        // changed.
        if (dbm_closeClock(w, dim, 0) && dbm_closeClock(w, dim, x)) {
            return true;
        }
    }
    becomeEmpty(dim);
    return false;
}

bool zone_t::zeroOtherClocks(uint32_t k)
{
    // Unlike the asserting updates, an empty zone just returns false.
    if (isEmpty()) {
        return false;
    }
    const uint32_t dim = getDimension();
    bound_t* m = getMutableMatrix();
    DBM_STACK_CLOCKS(clocks, dim);
    TightenedEntries tightened(clocks);
    for (uint32_t j = 0; j < dim; ++j) {
        if (j == k) {
            continue;
        }
        for (uint32_t i = 0; i < dim; ++i) {
            // Entries that involve k, diagonal entries and entries already at "<= 0" are skipped.
            // Setting (j, i) to "<= 0" for every other pair, with 0 among them, forces every clock
            // other than k to 0.
            if (i == k || i == j || m[at(j, i, dim)] <= leZero) {
                continue;
            }
            m[at(j, i, dim)] = leZero;
            // The opposite entry at "< 0" or tighter contradicts x_j - x_i <= 0.
            if (m[at(i, j, dim)] <= lsZero) {
                return kernel::markEmpty(m);
            }
            tightened.add(j, i);
        }
    }
    // The matrix is closed through the recorded entries only.
    if (!tightened.close(m, dim)) {
        return kernel::markEmpty(m);
    }
    return true;
}

// --- Intersection -----------------------------------------------------------------------

bool zone_t::intersectMatrix(const bound_t* matrix, uint32_t dim)
{
    // Returns true only when the caller should take the other matrix as it is, because it lies
    // strictly inside this zone.
    assert(!isEmpty() && dim == getDimension());
    zoneblock_t* b = block();
    if (!isShared(b)) {
        unintern(b);
        if (!dbm_intersection(b->matrix(), matrix, dim)) {
            becomeEmpty(dim);
        }
        return false;
    }
    // With Equal or Subset this zone is already the intersection; with Superset the other matrix
    // is, and the caller adopts it without a copy here.
    switch (dbm_relation(b->matrix(), matrix, dim)) {
    case Equal:
    case Subset:
        return false;
    case Superset:
        return true;
    case Different:
        break;
    }
    // The exact intersection below finds the cases that the quick test lets
    // through.
    if (!dbm_mayIntersect(b->matrix(), matrix, dim)) {
        becomeEmpty(dim);
        return false;
    }
    if (!dbm_intersection(copyShared(), matrix, dim)) {
        becomeEmpty(dim);
    }
    return false;
}

bool zone_t::intersectRaw(const bound_t* matrix)
{
    if (isEmpty()) {
        return false;
    }
    const uint32_t dim = getDimension();
    if (intersectMatrix(matrix, dim)) {
        // The other matrix is strictly inside: it is written into a fresh block, as the shared one
        // is not copied.
        copyMatrix(replaceWithNewBlock(dim), matrix, dim);
    }
    return !isEmpty();
}

bool zone_t::intersect(const zone_t& other)
{
    if (isEmpty()) {
        return false;
    }
    if (other.isEmpty()) {
        becomeEmpty(getDimension());
        return false;
    }
    // The same block intersected with itself is unchanged.
    if (word == other.word) {
        return true;
    }
    // When other lies inside, the handle takes other's block instead of a copy.
    if (intersectMatrix(other.getMatrix(), getDimension())) {
        *this = other;
    }
    return !isEmpty();
}

// --- Convex union -------------------------------------------------------------------------

void zone_t::convexUnionMatrix(const bound_t* matrix, uint32_t dim)
{
    assert(!isEmpty() && dim == getDimension());
    // A matrix of dimension 1 or less has only its one diagonal entry.
    if (dim <= 1) {
        return;
    }
    zoneblock_t* b = block();
    if (!isShared(b)) {
        unintern(b);
        dbm_convexUnion(b->matrix(), matrix, dim);
        return;
    }
    const size_t last = cells(dim) - 1;
    const bound_t* m = b->matrix();
    for (size_t p = 1; p < last; ++p) {
        // The convex union is the entry-wise maximum. A shared block is copied at the first entry
        // where matrix is looser, and the maximum runs only from there; earlier entries are
        // already at least as loose.
        if (matrix[p] > m[p]) {
            bound_t* c = copyShared();
            for (; p < last; ++p) {
                c[p] = std::max(c[p], matrix[p]);
            }
            return;
        }
    }
}

void zone_t::convexUnionRaw(const bound_t* matrix)
{
    // The union with an empty zone is the given matrix itself; getDimension still works on an
    // empty handle.
    if (isEmpty()) {
        assignRaw(matrix, getDimension());
    } else {
        convexUnionMatrix(matrix, getDimension());
    }
}

void zone_t::convexUnion(const zone_t& other)
{
    if (other.isEmpty() || word == other.word) {
        return;
    }
    if (isEmpty()) {
        *this = other;
        return;
    }
    convexUnionMatrix(other.getMatrix(), getDimension());
}

// --- Whole zones ----------------------------------------------------------------------------

void zone_t::assignRaw(const bound_t* matrix, uint32_t dim)
{
    // The block is reused only when it has the same dimension. An identical matrix changes
    // nothing, and a private block is overwritten in place.
    if (!isEmpty()) {
        zoneblock_t* b = block();
        if (b->dimension() == dim) {
            if (base_areWordsEqual(b->matrix(), matrix, cells(dim))) {
                return;
            }
            if (!isShared(b)) {
                unintern(b);
                copyMatrix(b->matrix(), matrix, dim);
                return;
            }
        }
    }
    copyMatrix(replaceWithNewBlock(dim), matrix, dim);
}

void zone_t::setUniform(bool zero)
{
    const uint32_t dim = getDimension();
    auto write = [zero, dim](bound_t* m) {
        if (zero) {
            base_fillWords(m, cells(dim), leZero);
        } else {
            dbm_setUnconstrained(m, dim);
        }
    };
    if (isEmpty()) {
        // Dimension 1 uses unitZone rather than a new block.
        if (dim == 1) {
            *this = unitZone();
        } else {
            write(replaceWithNewBlock(dim));
        }
        return;
    }
    zoneblock_t* b = block();
    if (!isShared(b)) {
        unintern(b);
        write(b->matrix());
        return;
    }
    const bound_t* m = b->matrix();
    // A shared block that already holds the target matrix keeps being shared.
    const bool unchanged = zero ? base_anyDiffers(reinterpret_cast<const uint32_t*>(m), cells(dim), leZero) == 0
                                : dbm_isUnconstrained(m, dim);
    if (!unchanged) {
        // Nothing of the old matrix survives: a new block, not a copy.
        write(replaceWithNewBlock(dim));
    }
}

void zone_t::setUnconstrained()
{
    setUniform(false);
}

void zone_t::setZero()
{
    setUniform(true);
}

void zone_t::changeClocks(const int32_t* oldOf, uint32_t newDim)
{
    // The empty zone stays empty, now with the new dimension.
    if (isEmpty()) {
        word = emptyWord(newDim);
        return;
    }
    if (newDim < 2) {
        *this = unitZone();
        return;
    }
    const zoneblock_t* old = block();
    // The old matrix is read while the new block is filled, so the old reference is dropped only
    // afterwards.
    zoneblock_t* b = newBlock(newDim);
    dbm_changeClocks(b->matrix(), old->matrix(), newDim, old->dimension(), oldOf);
    dropReference();
    word = reinterpret_cast<uintptr_t>(b);
}

uint32_t zone_t::shrinkExpand(const uint32_t* oldClocks, const uint32_t* newClocks, size_t words,
                              uint32_t* positions)
{
    // Identical clock sets keep the zone and its dimension; positions is not written then.
    if (words == 0 || base_areWordsEqual(oldClocks, newClocks, words)) {
        return getDimension();
    }
    uint32_t newDim = 0;
    for (size_t w = 0; w < words; ++w) {
        // The new dimension is the number of bits set across the words of newClocks.
        newDim += static_cast<uint32_t>(__builtin_popcount(newClocks[w]));
    }
    if (isEmpty()) {
        base_indexSetBits(newClocks, words, positions);
        word = emptyWord(newDim);
        return newDim;
    }
    if (newDim < 2) {
        *this = unitZone();
        // Fewer than two clocks leave only clock 0, at position 0.
        positions[0] = 0;
        return newDim;
    }
    const zoneblock_t* old = block();
    zoneblock_t* b = newBlock(newDim);
    dbm_shrinkExpand(old->matrix(), b->matrix(), old->dimension(), oldClocks, newClocks, words, positions);
    dropReference();
    word = reinterpret_cast<uintptr_t>(b);
    return newDim;
}

// --- Relations and queries ------------------------------------------------------------------

void zone_t::copyTo(bound_t* destination, uint32_t dim) const
{
    // An empty zone is written as a matrix whose first word is -1, below "<= 0", which
    // dbm_hasNegativeDiagonal reports as empty.
    if (isEmpty()) {
        destination[0] = -1;
    } else {
        copyMatrix(destination, block()->matrix(), dim);
    }
}

bool zone_t::relationWithoutMatrices(const zone_t& other, relcode_t& r) const
{
    // The order matters. Equal words decide first, a dimension mismatch makes zones unrelated
    // before emptiness is looked at, and an empty zone is then a subset of any zone of its
    // dimension.
    if (word == other.word) {
        r = Equal;
    } else if (getDimension() != other.getDimension()) {
        r = Different;
    } else if (isEmpty()) {
        r = Subset;
    } else if (other.isEmpty()) {
        r = Superset;
    } else {
        return false;
    }
    return true;
}

relcode_t zone_t::relation(const zone_t& other) const
{
    relcode_t r;
    if (relationWithoutMatrices(other, r)) {
        return r;
    }
    return dbm_relation(block()->matrix(), other.block()->matrix(), getDimension());
}

bool zone_t::isSubsetOf(const zone_t& other) const
{
    relcode_t r;
    if (relationWithoutMatrices(other, r)) {
        // Equal has the Subset bit set, so the mask test also accepts equal zones.
        return (r & Subset) != 0;
    }
    return dbm_isSubsetOrEqual(block()->matrix(), other.block()->matrix(), getDimension());
}

bool zone_t::equals(const zone_t& other) const
{
    if (word == other.word) {
        return true;
    }
    // Different words where either side is empty mean one zone is empty and the other is not, or
    // the two differ.
    if (isEmpty() || other.isEmpty()) {
        return false;
    }
    const uint32_t dim = getDimension();
    return dim == other.getDimension() &&
           base_areWordsEqual(block()->matrix(), other.block()->matrix(), cells(dim));
}

relcode_t zone_t::relationRaw(const bound_t* matrix, uint32_t dim) const
{
    // A dimension mismatch is tested before emptiness, as in relationWithoutMatrices.
    if (dim != getDimension()) {
        return Different;
    }
    if (isEmpty()) {
        return Subset;
    }
    return dbm_relation(block()->matrix(), matrix, dim);
}

bool zone_t::strictlyContainsRaw(const bound_t* matrix) const
{
    return !isEmpty() && dbm_relation(block()->matrix(), matrix, getDimension()) == Superset;
}

bool zone_t::isStrictSubsetOfRaw(const bound_t* matrix) const
{
    return isEmpty() || dbm_relation(block()->matrix(), matrix, getDimension()) == Subset;
}

bool zone_t::equalsRaw(const bound_t* matrix) const
{
    return !isEmpty() && base_areWordsEqual(block()->matrix(), matrix, cells(getDimension()));
}

bool zone_t::intersects(const zone_t& other) const
{
    if (isEmpty() || other.isEmpty()) {
        return false;
    }
    const uint32_t dim = getDimension();
    // Equal words share a non-empty block and so intersect. Zones of different dimensions are
    // reported as not intersecting.
    return word == other.word ||
           (dim == other.getDimension() && dbm_intersects(block()->matrix(), other.block()->matrix(), dim));
}

bool zone_t::intersectsRaw(const bound_t* matrix, uint32_t dim) const
{
    return !isEmpty() && dbm_intersects(block()->matrix(), matrix, dim);
}

bool zone_t::hasBoundAbove(uint32_t i, uint32_t j, bound_t b) const
{
    // True when the entry (i, j) is looser than b.
    return !isEmpty() && b < (*this)(i, j);
}

bool zone_t::containsRealPoint(const double* valuation) const
{
    return !isEmpty() && dbm_containsRealPoint(valuation, block()->matrix(), getDimension());
}

bool zone_t::containsRealPoint(const double* valuation, uint32_t dim) const
{
    return !isEmpty() && dbm_containsRealPoint(valuation, block()->matrix(), dim);
}

bool zone_t::containsIntPoint(const int32_t* valuation) const
{
    return !isEmpty() && dbm_containsIntPoint(valuation, block()->matrix(), getDimension());
}

bool zone_t::containsIntPoint(const int32_t* valuation, uint32_t dim) const
{
    return !isEmpty() && dbm_containsIntPoint(valuation, block()->matrix(), dim);
}

bool zone_t::containsZero() const
{
    return !isEmpty() && dbm_containsZero(block()->matrix(), getDimension());
}

bool zone_t::hasNoFixedClock() const
{
    if (isEmpty()) {
        return false;
    }
    const uint32_t dim = getDimension();
    const bound_t* m = block()->matrix();
    for (uint32_t i = 1; i < dim; ++i) {
        const bound_t upper = m[at(i, 0, dim)];
        const bound_t lower = m[i];
        // A fixed clock has non-strict bounds "<= c" (2c + 1) and "<= -c" (-2c + 1), which sum to
        // 2. Example: c = 4 gives 9 and -7, and 9 == 2 - (-7).
        if (!isStrict(upper) && !isStrict(lower) && upper == 2 - lower) {
            return false;
        }
    }
    return true;
}

int32_t zone_t::maxUpperValue(uint32_t k) const
{
    // An empty zone gives minusInfinityConstant; with clock 0 alone there is no finite upper
    // bound.
    if (isEmpty()) {
        return minusInfinityConstant;
    }
    const uint32_t dim = getDimension();
    if (dim <= 1) {
        return infinityConstant;
    }
    const bound_t* m = block()->matrix();
    bool bounded = false;
    int32_t largest = 0;
    for (uint32_t i = 1; i < dim; ++i) {
        const bound_t upper = m[at(i, 0, dim)];
        if (upper == infinity) {
            continue;
        }
        // Strictness is ignored here. Example: (i, 0) = "<= 7" and (i, k) = "<= 2" give 5. For i =
        // k the diagonal constant is 0, so k's own upper constant counts.
        const int32_t value = boundConstant(upper) - boundConstant(m[at(i, k, dim)]);
        if (!bounded || value > largest) {
            largest = value;
            bounded = true;
        }
    }
    return bounded ? largest : infinityConstant;
}

} // namespace dbm
