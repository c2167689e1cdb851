#ifndef KORVAL_DBM_PACKEDZONE_H
#define KORVAL_DBM_PACKEDZONE_H

#include "base/DataAllocator.h"
#include "dbm/Bound.h"

#include <cstdint>

// Packed zones: the compact form in which the state stores keep every
// explored closed zone. A packed form is an array of 32-bit words that
// starts with a header word h:
//
//   bits  0-15  dimension (clocks including the reference clock)
//   bit  16     entries are 16-bit integers (clear: 32-bit words)
//   bit  17     minimal-graph forms: positions as index couples (clear: bit matrix)
//   bit  18     minimal-graph form (clear: copy of the matrix)
//   bits 19-20  couple width code e: a couple takes 8 << e bits
//   bit  21     the constraint count is the word after the header
//   bits 22-31  the constraint count when it is below 1024
//
// The format code (h >> 16) & 7 selects the form: 0 and 1 copy the
// off-diagonal entries (32/16 bits), 4 and 5 keep a minimal set of
// constraints with their positions as a bit matrix, 6 and 7 with the
// positions as (row, column) couples; 2 and 3 are invalid and reading one
// ends the program (dbm_fatalInvalidPacked). In the 16-bit copy forms 32766
// stands for infinity. The constraints x_i >= 0 are never stored: a decoder
// starts from the unconstrained zone, which holds them.
//
// Two one-word forms: the header 1 is the zone of dimension 1, and the
// header dim | 0x60000 (couples, count 0) the unconstrained zone of dim.
//
// Bit matrices of minimal graphs (here and in the federation algorithms)
// have dbm_bitMatrixWords(dim) words; bit p & 31 of word p >> 5 stands for
// the entry at the flat position p = i * dim + j.

namespace dbm {

/** A word of a packed zone; a packed zone is passed as a pointer to its header. */
typedef uint32_t packeddbm_t;

/** Allocation callback of the encoders: room for n words (null when there is none). */
typedef uint32_t* (*packalloc_t)(uint32_t n, void* context);

/** Release callback (n words); accepted by the encoders for symmetry, never called by them. */
typedef void (*packfree_t)(uint32_t* block, uint32_t n, void* context);

namespace packed {

constexpr uint32_t DIMENSION_MASK = 0xffff;
constexpr uint32_t HALF_ENTRIES = 1u << 16;
constexpr uint32_t COUPLES = 1u << 17;
constexpr uint32_t MINIMAL_GRAPH = 1u << 18;
constexpr uint32_t COUPLE_CODE_SHIFT = 19;
constexpr uint32_t COUNT_IN_WORD = 1u << 21;
constexpr uint32_t COUNT_SHIFT = 22;
/** Counts from this value on go into the word after the header. */
constexpr uint32_t HEADER_COUNT_LIMIT = 1024;

/** The format code of a header. */
constexpr uint32_t formatOf(uint32_t header)
{
    return (header >> 16) & 7;
}

/** Format codes. */
enum Format : uint32_t
{
    COPY32 = 0,
    COPY16 = 1,
    GRAPH32_BITS = 4,
    GRAPH16_BITS = 5,
    GRAPH32_COUPLES = 6,
    GRAPH16_COUPLES = 7
};

/** The header of the one-word unconstrained zone of a dimension. */
constexpr uint32_t unconstrainedHeader(uint32_t dim)
{
    return dim | MINIMAL_GRAPH | COUPLES;
}

/** The 16-bit entry that stands for infinity in the copy forms. */
constexpr int32_t HALF_INFINITY = 32766;
/** The largest magnitude (dbm_boundMagnitude) that the 16-bit entries hold. */
constexpr int32_t HALF_MAGNITUDE_LIMIT = 32765;

/** Couple width code for a dimension: indices of 4, 8 or 16 bits. */
constexpr uint32_t coupleCodeFor(uint32_t dim)
{
    return dim <= 16 ? 0 : dim <= 256 ? 1 : 2;
}

} // namespace packed
} // namespace dbm

/** Words of the bit matrix of a minimal graph: ceil(dim^2 / 32). */
inline uint32_t dbm_bitMatrixWords(uint32_t dim)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(dim) * dim + 31) >> 5);
}

/**
 * Marks a minimal set of constraints of a closed non-empty zone that, taken
 * alone and closed, give back the zone. Clocks whose differences are fixed
 * form a class kept as a cycle; between classes only the constraints that no
 * third class implies are marked. Returns the number of marked constraints.
 */
uint32_t dbm_markMinimalGraph(const dbm::bound_t* dbm, uint32_t dim, uint32_t* bitMatrix);

/**
 * Removes the constraints x_i >= 0 (entries (0, i) holding "<= 0") from a
 * minimal graph; returns the count left.
 */
uint32_t dbm_unmarkZeroLowerBounds(const dbm::bound_t* dbm, uint32_t dim, uint32_t* bitMatrix, uint32_t count);

/**
 * Puts back the constraints x_i >= 0 that the minimal graph of the zone
 * has, so that a graph read from a packed form equals dbm_markMinimalGraph
 * of the decoded zone. Returns the count after.
 */
uint32_t dbm_restoreZeroLowerBounds(uint32_t* bitMatrix, const dbm::bound_t* dbm, uint32_t dim, uint32_t count);

/** Writes the first n marked positions, in increasing order, as row | column << 16. */
void dbm_listMarkedEntries(const uint32_t* bitMatrix, uint32_t n, uint32_t* out, uint32_t dim);

/**
 * Packs a closed non-empty zone: a minimal-graph form when minimalGraph is
 * set, else a copy; 16-bit entries when use16 is set and every entry fits.
 * The smallest form of the mode is chosen; dimensions 1 and 2 have forms of
 * their own that ignore both flags. Allocates reserved words plus the form
 * through alloc (throws std::bad_alloc when it returns null), writes the
 * form behind the reserved words, which belong to the caller, and returns
 * the start of the allocation.
 */
uint32_t* dbm_pack(const dbm::bound_t* dbm, uint32_t dim, bool minimalGraph, bool use16,
                   void* context = nullptr, dbm::packalloc_t alloc = base_newWords,
                   dbm::packfree_t free = base_deleteWords, uint32_t reserved = 0);

/**
 * As dbm_pack in the minimal-graph mode, with the graph and its count
 * already computed by dbm_markMinimalGraph. The constraints x_i >= 0 are
 * removed from the caller's bit matrix.
 */
uint32_t* dbm_packAnalyzed(const dbm::bound_t* dbm, uint32_t dim, uint32_t* bitMatrix, uint32_t count,
                           bool use16, void* context = nullptr, dbm::packalloc_t alloc = base_newWords,
                           dbm::packfree_t free = base_deleteWords, uint32_t reserved = 0);

/** Decodes a packed zone into dbm (dim^2 words, closed); returns the dimension. */
uint32_t dbm_unpack(dbm::bound_t* dbm, const dbm::packeddbm_t* packed);

/**
 * Ends the program on an invalid packed form (format code 2 or 3): one line
 * on standard error naming the program, its version and the operation
 * ("to read", "to test", "to compare with", "to compute relation with"),
 * then exit status 2.
 */
[[noreturn]] void dbm_fatalInvalidPacked(const char* operation = "to read");

#endif
