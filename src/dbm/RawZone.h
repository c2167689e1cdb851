#ifndef KORVAL_DBM_RAWZONE_H
#define KORVAL_DBM_RAWZONE_H

#include "base/WordArray.h"
#include "dbm/Bound.h"

#include <cstddef>
#include <cstdint>

// Raw zones: a clock zone as a dim x dim matrix of encoded bounds in
// row-major order, owned by the caller and changed in place. Entry (i, j),
// at index i * dim + j, bounds x_i - x_j; clock 0 is the reference clock
// whose value is always 0, so (i, 0) is the upper bound of clock i and
// (0, j) the negated lower bound of clock j. dim counts clock 0 and is at
// least 1.
//
// Closed form: every entry is the tightest bound implied by the others.
// Every operation here except the closures expects closed input and, unless
// said otherwise, leaves a closed matrix.
//
// Empty zones are values: an operation that finds the zone empty returns
// false. The direct tests of one new bound, dbm_close, dbm_closeClock and
// dbm_restrictClockToValue then write -1 into entry (0, 0); dbm_closeClocks
// and the operations that end in it leave a diagonal entry below "<= 0"
// instead. After false the rest of the matrix is meaningless: discard it.
//
// Preconditions, not checked (these functions run millions of times per
// check): clock indices are below dim; bit vectors and tables are as long as
// dim requires; matrices do not overlap unless an operation says so; bounds
// and constants keep every sum within the finite range of Bound.h. Nothing
// throws and nothing is allocated on the heap; scratch bit vectors live on
// the stack.
//
// Clock bit vectors: arrays of uint32 words, clock k is bit (k & 31) of word
// k >> 5.

/** Words of a clock bit vector for dim clocks. */
inline uint32_t dbm_bitWords(uint32_t dim)
{
    return (dim + 31) >> 5;
}

/** Copies a matrix of dim x dim words. */
void dbm_copy(dbm::bound_t* destination, const dbm::bound_t* source, uint32_t dim);

/** Matrices of this many words and more are copied with dbm_copyWordsLarge. */
constexpr size_t DBM_LARGE_COPY_WORDS = 180;

/** Copies n words with one plain block memory copy. */
void dbm_copyWordsLarge(dbm::bound_t* destination, const dbm::bound_t* source, size_t n);

/** Copies the n words of a matrix, large ones with dbm_copyWordsLarge. */
inline void dbm_copyMatrixWords(dbm::bound_t* destination, const dbm::bound_t* source, size_t n)
{
    if (n >= DBM_LARGE_COPY_WORDS) {
        dbm_copyWordsLarge(destination, source, n);
    } else {
        base_copyWords(destination, source, n);
    }
}

// --- Closures ---------------------------------------------------------------

/** Full closure; false when empty (entry (0, 0) then reads -1). */
bool dbm_close(dbm::bound_t* dbm, uint32_t dim);

/** One pivot step through clock k; false when empty ((0, 0) then -1). */
bool dbm_closeClock(dbm::bound_t* dbm, uint32_t dim, uint32_t k);

/**
 * Pivot steps through every marked clock in increasing order; restores
 * closure after any set of tightened entries whose clocks are all marked.
 * False when empty ((0, 0) is not written).
 */
bool dbm_closeClocks(dbm::bound_t* dbm, uint32_t dim, const uint32_t* clocks);

/**
 * Restores closure in O(dim^2) after entry (i, j) alone was tightened.
 * The caller has tested that (j, i) + (i, j) is not below "<= 0".
 */
void dbm_closeConstraint(dbm::bound_t* dbm, uint32_t dim, uint32_t i, uint32_t j);

// --- Constraining and intersection (all close the result) ------------------

/** Intersects with x_i - x_j bounded by bound; false when empty. */
bool dbm_constrain(dbm::bound_t* dbm, uint32_t dim, uint32_t i, uint32_t j, dbm::bound_t bound);

/** Intersects with every constraint of the list; false when empty. */
bool dbm_constrainList(dbm::bound_t* dbm, uint32_t dim, const constraint_t* constraints, size_t n);

/** As dbm_constrainList with each constraint's clocks mapped through table. */
bool dbm_constrainIndexed(dbm::bound_t* dbm, uint32_t dim, const uint32_t* table,
                          const constraint_t* constraints, size_t n);

/**
 * Tightens entry (i, j) without closing and marks i and j in clocks, so that
 * several entries can be tightened before one dbm_closeClocks. False (with
 * (0, 0) not written) when the opposite entry makes the zone empty; a bound
 * that is not tighter changes and marks nothing.
 */
bool dbm_constrainEntryMarked(dbm::bound_t* dbm, uint32_t dim, uint32_t i, uint32_t j,
                              dbm::bound_t bound, uint32_t* clocks);

/** destination := destination intersected with source; false when empty. */
bool dbm_intersection(dbm::bound_t* destination, const dbm::bound_t* source, uint32_t dim);

// --- Delay and past ---------------------------------------------------------

/** Delay: every upper bound (i, 0), i >= 1, becomes infinity. */
void dbm_up(dbm::bound_t* dbm, uint32_t dim);

/** Past: relaxes the lower bound of every clock j >= first (normally 1). */
void dbm_down(dbm::bound_t* dbm, uint32_t dim, uint32_t first);

/** Delay in which the clocks marked in stopped do not advance. */
void dbm_upStopped(dbm::bound_t* dbm, uint32_t dim, const uint32_t* stopped);

/**
 * Past in which the clocks marked in stopped stand still: a closed zone
 * that holds every valuation from which letting time pass (running clocks
 * advancing together, the marked clocks and clock 0 not) reaches the zone.
 * With stopped clocks the exact past need not be a zone, and the result may
 * then be larger: it keeps the bounds that such a delay cannot change
 * (between running clocks, between stopped clocks, stopped clocks against
 * clock 0, upper bounds of running clocks, running - stopped upper bounds),
 * relaxes each running clock's lower bound to >= 0 and drops each stopped -
 * running bound, and closes. With no clock marked it is dbm_down.
 */
void dbm_downStopped(dbm::bound_t* dbm, uint32_t dim, const uint32_t* stopped);

// --- Clock updates (none can make a zone empty) -----------------------------

/** Clock k (k >= 1) keeps only x_k >= 0. */
void dbm_unconstrainClock(dbm::bound_t* dbm, uint32_t dim, uint32_t k);

/** Row k becomes infinity (off the diagonal). */
void dbm_unboundAbove(dbm::bound_t* dbm, uint32_t dim, uint32_t k);

/** Column k becomes column 0 (off the diagonal). */
void dbm_unboundBelow(dbm::bound_t* dbm, uint32_t dim, uint32_t k);

/** Rows 1 to dim - 1 become infinity with their diagonal "<= 0". */
void dbm_unboundAllAbove(dbm::bound_t* dbm, uint32_t dim);

/** Every entry (i, j) with j >= 1, j != i, becomes (i, 0). */
void dbm_unboundAllBelow(dbm::bound_t* dbm, uint32_t dim);

/** x := y. */
void dbm_assignClock(dbm::bound_t* dbm, uint32_t dim, uint32_t x, uint32_t y);

/** x := value (x >= 1). */
void dbm_assignValue(dbm::bound_t* dbm, uint32_t dim, uint32_t x, int32_t value);

/** x_k := x_k + value. */
void dbm_shiftClock(dbm::bound_t* dbm, uint32_t dim, uint32_t k, int32_t value);

/** x := y + value. */
void dbm_updateClock(dbm::bound_t* dbm, uint32_t dim, uint32_t x, uint32_t y, int32_t value);

/** Swaps the roles of clocks x and y. */
void dbm_exchangeClocks(dbm::bound_t* dbm, uint32_t dim, uint32_t x, uint32_t y);

/** Intersects with x = value and closes; false when empty ((0, 0) and (x, x) then -1). */
bool dbm_restrictClockToValue(dbm::bound_t* dbm, uint32_t dim, uint32_t x, int32_t value);

/** Writes the unconstrained zone: every clock non-negative, nothing else known. */
void dbm_setUnconstrained(dbm::bound_t* dbm, uint32_t dim);

/** destination := the smallest zone containing destination and source. */
void dbm_convexUnion(dbm::bound_t* destination, const dbm::bound_t* source, uint32_t dim);

// --- Clock-set changes ------------------------------------------------------

/**
 * The clocks of a matrix are the set positions of a clock-set bit vector in
 * increasing order. For every position p set in newClocks: positions[p] :=
 * its new index, newToOld[new index] := its old index when p is set in
 * oldClocks, else -1. Returns the new dimension.
 */
uint32_t dbm_computeClockMapping(const uint32_t* oldClocks, const uint32_t* newClocks, size_t words,
                                 uint32_t* positions, int32_t* newToOld);

/**
 * Writes destination (dimension newDim) from source (dimension oldDim):
 * clock k of the destination copies old clock newToOld[k], or is a new,
 * unconstrained clock when that is -1.
 */
void dbm_changeClocks(dbm::bound_t* destination, const dbm::bound_t* source, uint32_t newDim,
                      uint32_t oldDim, const int32_t* newToOld);

/** dbm_computeClockMapping and dbm_changeClocks in one; returns the new dimension. */
uint32_t dbm_shrinkExpand(const dbm::bound_t* source, dbm::bound_t* destination, uint32_t oldDim,
                          const uint32_t* oldClocks, const uint32_t* newClocks, size_t words,
                          uint32_t* positions);

#endif
