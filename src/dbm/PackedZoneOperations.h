#ifndef KORVAL_DBM_PACKEDZONEOPERATIONS_H
#define KORVAL_DBM_PACKEDZONEOPERATIONS_H

#include "dbm/Bound.h"
#include "dbm/PackedZone.h"
#include "dbm/RawZoneRelations.h"

#include <cstdint>

// Queries on packed zones (PackedZone.h) that the state stores run against
// every stored zone that a new zone meets: they compare constraint by
// constraint where that decides the question and decode into the caller's
// scratch matrix only where it does not. Raw matrices are closed and
// non-empty. A packed form with format code 2 or 3 ends the program
// (dbm_fatalInvalidPacked) with the query's operation word.

/** Encodings of dbm_packedGetEncoding. */
namespace dbm {
namespace packed {
enum Encoding : uint32_t
{
    ENCODING_DIM1 = 0,
    ENCODING_COPY32 = 1,
    ENCODING_GRAPH32_BITS = 2,
    ENCODING_GRAPH32_COUPLES = 3, // also the unconstrained zone dim | 0x60000
    ENCODING_COPY16 = 4,
    ENCODING_GRAPH16_BITS = 5,
    ENCODING_GRAPH16_COUPLES = 6,
    ENCODING_INVALID = 7
};
} // namespace packed
} // namespace dbm

/** The dimension of a packed zone. */
inline uint32_t dbm_packedGetDimension(const dbm::packeddbm_t* packed)
{
    return packed[0] & dbm::packed::DIMENSION_MASK;
}

/** Size of a packed zone in words, header included. */
uint32_t dbm_packedGetSize(const dbm::packeddbm_t* packed);

/** The encoding code of a packed zone (dbm::packed::Encoding). */
uint32_t dbm_packedGetEncoding(const dbm::packeddbm_t* packed);

/** The raw zone and the packed zone are the same zone. */
bool dbm_packedIsEqual(const dbm::bound_t* dbm, uint32_t dim, const dbm::packeddbm_t* packed);

/**
 * As dbm_packedIsEqual with the raw zone's minimal graph and its count
 * given (dbm_markMinimalGraph). The first comparison with a minimal-graph
 * form removes the constraints x_i >= 0 from the graph and stores the
 * reduced count, so one graph serves all comparisons.
 */
bool dbm_packedIsEqualAnalyzed(const dbm::bound_t* dbm, uint32_t dim, uint32_t* bitMatrix, uint32_t* count,
                               const dbm::packeddbm_t* packed);

/**
 * Equality by decoding minimal-graph forms into scratch (dim^2 words). No
 * header test: the caller guarantees dim >= 2 and equal dimensions.
 */
bool dbm_packedIsEqualByUnpacking(const dbm::bound_t* dbm, uint32_t dim, const dbm::packeddbm_t* packed,
                                  dbm::bound_t* scratch);

/**
 * Relation of the raw zone to the packed zone. With a scratch matrix
 * (dim^2 words) the exact dbm::relcode_t; without, Subset when the raw zone
 * is included in the packed one (also when equal), else Different.
 */
dbm::relcode_t dbm_packedRelation(const dbm::bound_t* dbm, uint32_t dim, const dbm::packeddbm_t* packed,
                                  dbm::bound_t* scratch);

/**
 * As dbm_packedRelation, except that a minimal-graph form that includes the
 * raw zone answers Subset without testing equality.
 */
dbm::relcode_t dbm_packedRelationSubsetFirst(const dbm::bound_t* dbm, uint32_t dim, const dbm::packeddbm_t* packed,
                                             dbm::bound_t* scratch);

/** The packed zone contains the valuation with every clock 0. */
bool dbm_packedContainsZero(const dbm::packeddbm_t* packed);

/** dbm becomes the convex union of itself and the packed zone (same dimension). */
void dbm_packedConvexUnion(dbm::bound_t* dbm, uint32_t dim, const dbm::packeddbm_t* packed, dbm::bound_t* scratch);

/**
 * The full minimal graph of a packed zone into bitMatrix; returns its
 * count, as dbm_markMinimalGraph of the decoded zone. Decodes the zone into
 * dbm (dim^2 words) unless decoded tells that dbm already holds it.
 */
uint32_t dbm_packedGetMinimalGraph(uint32_t* bitMatrix, const dbm::packeddbm_t* packed, bool decoded,
                                   dbm::bound_t* dbm);

#endif
