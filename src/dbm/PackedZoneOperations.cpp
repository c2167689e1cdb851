#include "dbm/PackedZoneOperations.h"

#include "base/WordArray.h"
#include "dbm/PackedKernels.h"
#include "dbm/RawKernels.h"
#include "dbm/RawZone.h"

using dbm::bound_t;
using dbm::leZero;
using dbm::relcode_t;
using dbm::kernel::setBit;
using dbm::kernel::testBit;
using namespace dbm::packed;

// Every query dispatches on the format code through a table of eight
// handlers, one per code; the entries of the invalid codes 2 and 3 end the
// program with the query's operation word.

namespace {

const char* const TO_COMPARE = "to compare with";
const char* const TO_RELATE = "to compute relation with";
const char* const TO_TEST = "to test";
const char* const TO_READ = "to read";

constexpr bool isCopy(uint32_t format)
{
    return format <= COPY16;
}

constexpr bool isInvalid(uint32_t format)
{
    return format == 2 || format == 3;
}

/**
 * Calls f(a, stored) for every off-diagonal entry of the raw zone a and the
 * stored entry of a copy form, in stored order, one run of dim entries at a
 * time; after each run, stops when done() holds.
 */
template <bool half, typename F, typename Done>
inline void forEachCopyEntry(const bound_t* a, uint32_t dim, const uint32_t* packed, F f, Done done)
{
    const uint32_t* entries = packed + 1;
    for (uint32_t r = 0; r + 1 < dim; ++r) {
        const bound_t* run = a + runStart(dim, r);
        const size_t from = static_cast<size_t>(r) * dim;
        for (uint32_t k = 0; k < dim; ++k) {
            f(run[k], copyEntry<half>(entries, from + k));
        }
        if (done()) {
            return;
        }
    }
}

template <bool half>
bool copyEqual(const bound_t* a, uint32_t dim, const uint32_t* packed)
{
    uint32_t differences = 0;
    forEachCopyEntry<half>(
        a, dim, packed, [&differences](bound_t x, bound_t y) { differences |= static_cast<uint32_t>(x ^ y); },
        [&differences] { return differences != 0; });
    return differences == 0;
}

/** Entry-wise relation of the raw zone to a copy form, as dbm_relation. */
template <bool half>
relcode_t copyRelation(const bound_t* a, uint32_t dim, const uint32_t* packed)
{
    uint32_t below = 0; // a is tighter somewhere: a does not include the packed zone
    uint32_t above = 0; // a is weaker somewhere: a is not included
    forEachCopyEntry<half>(
        a, dim, packed,
        [&](bound_t x, bound_t y) {
            below |= static_cast<uint32_t>(x < y);
            above |= static_cast<uint32_t>(x > y);
        },
        [&] { return (below & above) != 0; });
    return static_cast<relcode_t>((below ^ 1) | (above ^ 1) << 1);
}

template <bool half>
bool copyIncludes(const bound_t* a, uint32_t dim, const uint32_t* packed)
{
    uint32_t above = 0;
    forEachCopyEntry<half>(
        a, dim, packed, [&above](bound_t x, bound_t y) { above |= static_cast<uint32_t>(x > y); },
        [&above] { return above != 0; });
    return above == 0;
}

[[noreturn]] void invalid(const char* operation)
{
    dbm_fatalInvalidPacked(operation);
}

// --- Equality ------------------------------------------------------------------

/**
 * A minimal-graph form against the raw zone's graph without the
 * constraints x_i >= 0 (bits and its count): the same positions with the
 * same bounds.
 */
template <uint32_t format>
bool graphEqual(const bound_t* a, uint32_t dim, const uint32_t* bits, uint32_t count, const uint32_t* packed)
{
    const Graph g(packed);
    if constexpr ((format & 2) != 0) {
        if (g.count == 0) {
            return dbm_isUnconstrained(a, dim);
        }
        return count == g.count &&
               forEachConstraint<format, false>(g, [a, bits](uint32_t, uint32_t, uint32_t p, bound_t c) {
                   return c == a[p] && testBit(bits, p);
               });
    }
    return count == g.count && base_areWordsEqual(bits, g.positions, dbm_bitMatrixWords(dim)) &&
           forEachConstraint<format, false>(g, [a](uint32_t, uint32_t, uint32_t p, bound_t c) { return c == a[p]; });
}

typedef bool (*EqualHandler)(const bound_t* a, uint32_t dim, const uint32_t* packed);

template <uint32_t format>
bool equalHandler(const bound_t* a, uint32_t dim, const uint32_t* packed)
{
    if constexpr (isCopy(format)) {
        return copyEqual<format == COPY16>(a, dim, packed);
    }
    if constexpr (isInvalid(format)) {
        invalid(TO_COMPARE);
    }
    if ((format & 2) != 0 && Graph(packed).count == 0) {
        return dbm_isUnconstrained(a, dim); // no graph needed
    }
    DBM_BIT_MATRIX(bits, dim);
    uint32_t count = dbm_markMinimalGraph(a, dim, bits);
    count = dbm_unmarkZeroLowerBounds(a, dim, bits, count);
    return graphEqual<format>(a, dim, bits, count, packed);
}

typedef bool (*AnalyzedEqualHandler)(const bound_t* a, uint32_t dim, uint32_t* bits, uint32_t* count,
                                     const uint32_t* packed);

template <uint32_t format>
bool analyzedEqualHandler(const bound_t* a, uint32_t dim, uint32_t* bits, uint32_t* count, const uint32_t* packed)
{
    if constexpr (isCopy(format)) {
        return copyEqual<format == COPY16>(a, dim, packed);
    }
    if constexpr (isInvalid(format)) {
        invalid(TO_COMPARE);
    }
    *count = dbm_unmarkZeroLowerBounds(a, dim, bits, *count);
    return graphEqual<format>(a, dim, bits, *count, packed);
}

#define DBM_PACKED_HANDLERS(handler)                                                                                  \
    {                                                                                                                 \
        handler<0>, handler<1>, handler<2>, handler<3>, handler<4>, handler<5>, handler<6>, handler<7>                \
    }

const EqualHandler equalHandlers[8] = DBM_PACKED_HANDLERS(equalHandler);
const AnalyzedEqualHandler analyzedEqualHandlers[8] = DBM_PACKED_HANDLERS(analyzedEqualHandler);

// --- Relation ------------------------------------------------------------------

/**
 * A relation handler answers for the raw zone against the packed zone and
 * tells through settled whether the answer is final: a copy form's always
 * is, a minimal-graph form's when it met a stored bound weaker than the raw
 * zone's entry (so the packed zone is not included in the raw one).
 */
typedef relcode_t (*RelationHandler)(const bound_t* a, uint32_t dim, const uint32_t* packed, bool exact,
                                     bool* settled);

template <uint32_t format>
relcode_t relationHandler(const bound_t* a, uint32_t dim, const uint32_t* packed, bool exact, bool* settled)
{
    if constexpr (isCopy(format)) {
        *settled = true;
        if (exact) {
            return copyRelation<format == COPY16>(a, dim, packed);
        }
        return copyIncludes<format == COPY16>(a, dim, packed) ? dbm::Subset : dbm::Different;
    }
    if constexpr (isInvalid(format)) {
        invalid(TO_RELATE);
    }
    // A stored bound tighter than the raw entry shows that the raw zone is
    // not included. Without a scratch matrix that ends the scan; with one,
    // the scan goes on for a weaker stored bound, which settles Different
    // without decoding.
    bool weaker = false;
    bool tighter = false;
    forEachConstraint<format, false>(Graph(packed), [&](uint32_t, uint32_t, uint32_t p, bound_t c) {
        const bound_t entry = a[p];
        weaker |= entry < c;
        tighter |= c < entry;
        return !tighter || (exact && !weaker);
    });
    *settled = weaker;
    return tighter ? dbm::Different : dbm::Subset;
}

const RelationHandler relationHandlers[8] = DBM_PACKED_HANDLERS(relationHandler);

/** The common entry of the relations; subsetFirst lets an unsettled Subset stand. */
relcode_t relation(const bound_t* a, uint32_t dim, const uint32_t* packed, bound_t* scratch, bool subsetFirst)
{
    const uint32_t header = packed[0];
    if (header == 1) {
        if (dim == 1 && a[0] == leZero) {
            return scratch != nullptr ? dbm::Equal : dbm::Subset;
        }
        return dbm::Different;
    }
    if ((header & DIMENSION_MASK) != dim) {
        return dbm::Different;
    }
    bool settled = false;
    const relcode_t answer = relationHandlers[formatOf(header)](a, dim, packed, scratch != nullptr, &settled);
    if (scratch == nullptr || settled || (subsetFirst && answer == dbm::Subset)) {
        return answer;
    }
    // Every stored bound met equals the raw entry: equality, or the packed
    // zone inside the raw one, is still open.
    dbm_unpack(scratch, packed);
    return dbm_relation(a, scratch, dim);
}

// --- Zero valuation ----------------------------------------------------------------

typedef bool (*ZeroHandler)(const uint32_t* packed);

template <uint32_t format>
bool zeroHandler(const uint32_t* packed)
{
    if constexpr (isCopy(format)) {
        // The first dim entries: row 0 after the diagonal, then (1, 0).
        const uint32_t dim = packed[0] & DIMENSION_MASK;
        for (uint32_t k = 0; k < dim; ++k) {
            if (copyEntry<format == COPY16>(packed + 1, k) <= 0) {
                return false;
            }
        }
        return true;
    }
    if constexpr (isInvalid(format)) {
        invalid(TO_TEST);
    }
    return forEachConstraint<format, false>(Graph(packed),
                                            [](uint32_t, uint32_t, uint32_t, bound_t c) { return c > 0; });
}

const ZeroHandler zeroHandlers[8] = DBM_PACKED_HANDLERS(zeroHandler);

// --- Minimal graph -------------------------------------------------------------------

typedef uint32_t (*GraphHandler)(uint32_t* bits, const uint32_t* packed, bool decoded, bound_t* dbm);

template <uint32_t format>
uint32_t graphHandler(uint32_t* bits, const uint32_t* packed, bool decoded, bound_t* dbm)
{
    const uint32_t dim = packed[0] & DIMENSION_MASK;
    if constexpr (isCopy(format)) {
        if (!decoded) {
            unpackCopy<format == COPY16>(dbm, packed, dim);
        }
        return dbm_markMinimalGraph(dbm, dim, bits);
    }
    if constexpr (isInvalid(format)) {
        invalid(TO_READ);
    }
    const Graph g(packed);
    if (!decoded) {
        unpackGraph<format>(dbm, packed, dim);
    }
    if constexpr ((format & 2) == 0) {
        base_copyWords(bits, g.positions, dbm_bitMatrixWords(dim));
    } else {
        dbm::kernel::clearWords(bits, dbm_bitMatrixWords(dim));
        if (g.count == 0) {
            // The graph of the unconstrained zone: every x_i >= 0.
            for (uint32_t i = 1; i < dim; ++i) {
                setBit(bits, i);
            }
            return dim == 0 ? 0 : dim - 1;
        }
        forEachConstraint<format, false>(g, [bits](uint32_t, uint32_t, uint32_t p, bound_t) {
            setBit(bits, p);
            return true;
        });
    }
    return dbm_restoreZeroLowerBounds(bits, dbm, dim, g.count);
}

const GraphHandler graphHandlers[8] = DBM_PACKED_HANDLERS(graphHandler);

template <bool half>
void copyUnion(bound_t* d, uint32_t dim, const uint32_t* packed)
{
    const uint32_t* entries = packed + 1;
    for (uint32_t r = 0; r + 1 < dim; ++r) {
        bound_t* run = d + runStart(dim, r);
        const size_t from = static_cast<size_t>(r) * dim;
        for (uint32_t k = 0; k < dim; ++k) {
            const bound_t stored = copyEntry<half>(entries, from + k);
            run[k] = run[k] < stored ? stored : run[k];
        }
    }
}

} // namespace

uint32_t dbm_packedGetSize(const dbm::packeddbm_t* packed)
{
    const uint32_t header = packed[0];
    if (header <= 1) {
        return 1;
    }
    const uint32_t dim = header & DIMENSION_MASK;
    const uint32_t format = formatOf(header);
    if (isCopy(format)) {
        const uint32_t entries = dim * (dim - 1);
        return 1 + (format == COPY16 ? entries / 2 : entries);
    }
    if (isInvalid(format)) {
        invalid(TO_READ);
    }
    const Graph g(packed);
    const uint32_t base = static_cast<uint32_t>(g.positions - packed);
    if ((format & 2) == 0) {
        return base + dbm_bitMatrixWords(dim);
    }
    return base + static_cast<uint32_t>((static_cast<uint64_t>(g.count) * (8u << g.coupleCode) + 31) / 32);
}

uint32_t dbm_packedGetEncoding(const dbm::packeddbm_t* packed)
{
    static const uint32_t encodings[8] = {ENCODING_COPY32,        ENCODING_COPY16,       ENCODING_INVALID,
                                          ENCODING_INVALID,       ENCODING_GRAPH32_BITS, ENCODING_GRAPH16_BITS,
                                          ENCODING_GRAPH32_COUPLES, ENCODING_GRAPH16_COUPLES};
    const uint32_t header = packed[0];
    return header == 1 ? ENCODING_DIM1 : encodings[formatOf(header)];
}

bool dbm_packedIsEqual(const bound_t* dbm, uint32_t dim, const dbm::packeddbm_t* packed)
{
    const uint32_t header = packed[0];
    if (header == 1) {
        return dim == 1 && dbm[0] == leZero;
    }
    return (header & DIMENSION_MASK) == dim && equalHandlers[formatOf(header)](dbm, dim, packed);
}

bool dbm_packedIsEqualAnalyzed(const bound_t* dbm, uint32_t dim, uint32_t* bitMatrix, uint32_t* count,
                               const dbm::packeddbm_t* packed)
{
    const uint32_t header = packed[0];
    if (header == 1) {
        return dim == 1 && dbm[0] == leZero;
    }
    return (header & DIMENSION_MASK) == dim &&
           analyzedEqualHandlers[formatOf(header)](dbm, dim, bitMatrix, count, packed);
}

bool dbm_packedIsEqualByUnpacking(const bound_t* dbm, uint32_t dim, const dbm::packeddbm_t* packed,
                                  bound_t* scratch)
{
    switch (formatOf(packed[0])) {
    case COPY32:
        return copyEqual<false>(dbm, dim, packed);
    case COPY16:
        return copyEqual<true>(dbm, dim, packed);
    case 2:
    case 3:
        invalid(TO_COMPARE);
    default:
        dbm_unpack(scratch, packed);
        return base_areWordsEqual(dbm, scratch, static_cast<size_t>(dim) * dim);
    }
}

relcode_t dbm_packedRelation(const bound_t* dbm, uint32_t dim, const dbm::packeddbm_t* packed, bound_t* scratch)
{
    return relation(dbm, dim, packed, scratch, false);
}

relcode_t dbm_packedRelationSubsetFirst(const bound_t* dbm, uint32_t dim, const dbm::packeddbm_t* packed,
                                        bound_t* scratch)
{
    return relation(dbm, dim, packed, scratch, true);
}

bool dbm_packedContainsZero(const dbm::packeddbm_t* packed)
{
    const uint32_t header = packed[0];
    return header == 1 || zeroHandlers[formatOf(header)](packed);
}

void dbm_packedConvexUnion(bound_t* dbm, uint32_t dim, const dbm::packeddbm_t* packed, bound_t* scratch)
{
    if (dim <= 1) {
        return;
    }
    const uint32_t format = formatOf(packed[0]);
    switch (format) {
    case COPY32:
        copyUnion<false>(dbm, dim, packed);
        return;
    case COPY16:
        copyUnion<true>(dbm, dim, packed);
        return;
    case 2:
    case 3:
        invalid(TO_READ);
    default:
        if (Graph(packed).count == 0) {
            dbm_setUnconstrained(dbm, dim);
        } else {
            dbm_unpack(scratch, packed);
            dbm_convexUnion(dbm, scratch, dim);
        }
    }
}

uint32_t dbm_packedGetMinimalGraph(uint32_t* bitMatrix, const dbm::packeddbm_t* packed, bool decoded,
                                   bound_t* dbm)
{
    const uint32_t header = packed[0];
    if (header <= 1) {
        bitMatrix[0] = 0;
        if (!decoded) {
            dbm[0] = leZero;
        }
        return 0;
    }
    return graphHandlers[formatOf(header)](bitMatrix, packed, decoded, dbm);
}
