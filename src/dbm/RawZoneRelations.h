#ifndef KORVAL_DBM_RAWZONERELATIONS_H
#define KORVAL_DBM_RAWZONERELATIONS_H

#include "dbm/Bound.h"

#include <cstdint>

// Read-only queries on raw zones (see RawZone.h): relation and inclusion of
// two zones, intersection, emptiness and validity, membership of points,
// boundedness and the magnitude of the entries. They are the inner loops of
// the coverage tests of the passed lists, so each is one pass over the words
// with an early exit. The two-matrix tests take closed matrices of the same
// dimension; comparing zones of different dimensions is the caller's
// business.

namespace dbm {

/**
 * Relation of a first zone A to a second zone B. Bit 0 stands for A
 * including B and bit 1 for B including A, so inclusion is a mask test.
 */
enum relcode_t : uint32_t
{
    Different = 0,
    Superset = 1,
    Subset = 2,
    Equal = 3
};

} // namespace dbm

/** Relation of A to B (closed matrices; exact only for closed ones). */
dbm::relcode_t dbm_relation(const dbm::bound_t* a, const dbm::bound_t* b, uint32_t dim);

/** A is included in B. */
bool dbm_isSubsetOrEqual(const dbm::bound_t* a, const dbm::bound_t* b, uint32_t dim);

/** A and B (closed, non-empty) have a common point. */
bool dbm_intersects(const dbm::bound_t* a, const dbm::bound_t* b, uint32_t dim);

/**
 * The quick, necessary part of dbm_intersects: false when a pair of opposite
 * entries, one from each zone, leaves no point, which proves the zones
 * disjoint. True does not prove a common point once there are more than two
 * clocks besides clock 0: use it where an exact intersection follows anyway.
 */
bool dbm_mayIntersect(const dbm::bound_t* a, const dbm::bound_t* b, uint32_t dim);

/** Some diagonal entry is below "<= 0": the zone is empty. */
bool dbm_hasNegativeDiagonal(const dbm::bound_t* dbm, uint32_t dim);

/** No entry can be tightened through any clock. */
bool dbm_isClosed(const dbm::bound_t* dbm, uint32_t dim);

/** Closed, every diagonal entry at least "<= 0", every row-0 entry at most "<= 0". */
bool dbm_isValid(const dbm::bound_t* dbm, uint32_t dim);

/** No diagonal entry is above "<= 0". */
bool dbm_isDiagonalValid(const dbm::bound_t* dbm, uint32_t dim);

/** The valuation with every clock 0 lies in the (closed) zone. */
bool dbm_containsZero(const dbm::bound_t* dbm, uint32_t dim);

/** The integer valuation (dim values, index 0 the reference clock) satisfies every entry. */
bool dbm_containsIntPoint(const int32_t* valuation, const dbm::bound_t* dbm, uint32_t dim);

/** Tolerance of dbm_containsRealPoint. */
constexpr double dbm_realPointTolerance = 1e-14;

/**
 * The real valuation (dim values, index 0 the reference clock) satisfies
 * every entry: a non-strict bound may be exceeded by less than the
 * tolerance, a strict one must hold by more than the tolerance.
 */
bool dbm_containsRealPoint(const double* valuation, const dbm::bound_t* dbm, uint32_t dim);

/** No clock has an upper bound (closed zone). */
bool dbm_isUnbounded(const dbm::bound_t* dbm, uint32_t dim);

/** The matrix is exactly the unconstrained zone. */
bool dbm_isUnconstrained(const dbm::bound_t* dbm, uint32_t dim);

/** dbm_unboundAllAbove would change nothing. */
bool dbm_isUnboundAllAbove(const dbm::bound_t* dbm, uint32_t dim);

/**
 * 0 when dbm_unboundAllBelow would change nothing, else the first position
 * (i, j) it would change as i | j << 16 (never 0, since j >= 1).
 */
uint32_t dbm_testUnboundAllBelow(const dbm::bound_t* dbm, uint32_t dim);

/**
 * A figure at least the magnitude of every finite entry (the bitwise OR of
 * the magnitudes): 32765 or less means every finite entry fits 16 bits with
 * 32766 left for infinity.
 */
int32_t dbm_boundMagnitude(const dbm::bound_t* dbm, uint32_t dim);

#endif
