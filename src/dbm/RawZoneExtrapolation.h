#ifndef KORVAL_DBM_RAWZONEEXTRAPOLATION_H
#define KORVAL_DBM_RAWZONEEXTRAPOLATION_H

#include "dbm/Bound.h"

#include <cstdint>

// Wholesale transforms of raw zones (see RawZone.h): extrapolation by
// maximal constants, which keeps the symbolic state space finite, the
// closure through the clocks those constants use, relaxation of strict
// bounds and its opposite, and the intersection of topological closures.
//
// Constant arrays hold one int32 per clock (index 0 the reference clock,
// read like any other): M is the largest constant a clock is compared with;
// L and U the largest in lower-bound (x > c, x >= c) and upper-bound
// (x < c, x <= c) tests. dbm::minusInfinityConstant marks a clock that
// nothing tests: it loses its constraints and is never a closure pivot.
//
// The extrapolations and relaxations expect a closed, non-empty zone, cannot
// make it empty and close the result themselves (only through the used
// clocks, and only when something changed).

/** Extra_M. */
void dbm_extrapolateM(dbm::bound_t* dbm, uint32_t dim, const int32_t* max);

/** Extra+_M. */
void dbm_extrapolateMPlus(dbm::bound_t* dbm, uint32_t dim, const int32_t* max);

/** Extra_LU. */
void dbm_extrapolateLU(dbm::bound_t* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper);

/** Extra+_LU. */
void dbm_extrapolateLUPlus(dbm::bound_t* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper);

/** Closure through every clock k with lower[k] or upper[k] not minus infinity; no emptiness test. */
void dbm_closeUsedClocks(dbm::bound_t* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper);

/** Every strict finite bound becomes non-strict (the topological closure). */
void dbm_relaxAll(dbm::bound_t* dbm, uint32_t dim);

/** Relaxes row k (the bounds on x_k - x_i) as far as closure allows. */
void dbm_relaxUpperBounds(dbm::bound_t* dbm, uint32_t dim, uint32_t k);

/** Relaxes column k (the bounds on x_i - x_k) as far as closure allows. */
void dbm_relaxLowerBounds(dbm::bound_t* dbm, uint32_t dim, uint32_t k);

/** Every non-strict upper bound (i, 0) becomes strict, then closure; false when empty. */
bool dbm_makeUpperBoundsStrict(dbm::bound_t* dbm, uint32_t dim);

/** Every non-strict lower bound (0, i) becomes strict, then closure; false when empty. */
bool dbm_makeLowerBoundsStrict(dbm::bound_t* dbm, uint32_t dim);

/**
 * destination := relax(a) intersected with relax(b), closed; false when
 * empty. The destination must be neither a nor b.
 */
bool dbm_relaxedIntersection(dbm::bound_t* destination, const dbm::bound_t* a, const dbm::bound_t* b,
                             uint32_t dim);

#endif
