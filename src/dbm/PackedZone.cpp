/*
 * Packs a closed zone matrix into compact word forms through a caller's allocator, and unpacks
 * them. Dimensions up to 2 get a fixed small form. Larger zones are stored either as a copy of
 * every off-diagonal entry or as their minimal graph: the constraints that no other path implies,
 * found by grouping clocks whose differences are fixed and testing paths between the class
 * representatives. The graph's marks live in a bit matrix, which is pruned of row-0 entries and
 * then sized against the other forms to pick the smallest. Decoding reads the format code in the
 * header and dispatches through a handler table.
 */
#include "dbm/PackedZone.h"

#include "base/Version.h"
#include "dbm/PackedKernels.h"
#include "dbm/RawKernels.h"
#include "dbm/RawZone.h"
#include "dbm/RawZoneRelations.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

using dbm::bound_t;
using dbm::infinity;
using dbm::leZero;
using dbm::packalloc_t;
using dbm::kernel::setBit;
using dbm::kernel::testBit;
using namespace dbm::packed;

namespace {

// Ends a class chain in next; it differs from 0, which findClasses uses for a clock not yet placed
// in a class.
constexpr uint32_t END_OF_CLASS = 0xffffffffu;

/**
 * Classes of clocks whose differences are fixed in a closed zone. Fills the
 * representatives in increasing order (clock 0 first) and, for every clock,
 * the next member of its class (END_OF_CLASS after the last); returns the
 * number of representatives.
 */
uint32_t findClasses(const bound_t* dbm, uint32_t dim, uint32_t* representatives, uint32_t* next)
{
    // A claimed clock holds a later member (an index of at least 1) or END_OF_CLASS, so 0 only
    // means unclaimed, and clock 0 is always the first representative.
    dbm::kernel::clearWords(next, dim); // 0: not yet in a class
    uint32_t r = 0;
    for (uint32_t k = 0; k < dim; ++k) {
        if (next[k] != 0) {
            continue;
        }
        representatives[r++] = k;
        const bound_t* rowK = dbm + static_cast<size_t>(k) * dim;
        uint32_t last = k;
        // Example: when (k, g) has constant 3 and (g, k) has -3, x_k - x_g is pinned to 3 and g is
        // chained after k's last member; the shifts drop the strictness bits.
        for (uint32_t g = k + 1; g < dim; ++g) {
            // x_g - x_k is fixed when the constants of the opposite entries cancel.
            if (next[g] == 0 && (rowK[g] >> 1) + (dbm[static_cast<size_t>(g) * dim + k] >> 1) == 0) {
                next[last] = g;
                last = g;
            }
        }
        next[last] = END_OF_CLASS;
    }
    return r;
}

/** Sets bit p; returns 1 when it was clear. */
inline uint32_t markNew(uint32_t* bits, uint32_t p)
{
    const uint32_t wasClear = testBit(bits, p) ? 0 : 1;
    setBit(bits, p);
    return wasClear;
}

/**
 * implied[j] := 1 where (a, g) + (g, j) <= (a, j) with (g, j) finite; rowA
 * and rowG are the rows of a and g, ag = (a, g) is finite. Written without
 * branches on the data, as the closure's row step, so that it vectorises;
 * the wrapped sums with an infinite (g, j) are discarded.
 */
inline void markImplied(uint32_t* __restrict implied, const bound_t* __restrict rowA, const bound_t* __restrict rowG,
                        bound_t ag, uint32_t dim)
{
    // ag + gj - ((ag | gj) & 1), as in dbm::addFinite.
    const uint32_t nonStrict = static_cast<uint32_t>(ag & 1);
    // Bit 0 is set for a non-strict bound, with the constant above it. A non-strict ag gives ag -
    // 1 + gj, a strict one ag + (gj without bit 0): (<= 3) + (<= 2) is 7 - 1 + 5 = 11, that is <=
    // 5.
    const uint32_t base = static_cast<uint32_t>(ag) - nonStrict;
    const uint32_t keep = nonStrict != 0 ? ~0u : ~1u;
    for (uint32_t j = 0; j < dim; ++j) {
        const bound_t gj = rowG[j];
        const bound_t sum = static_cast<bound_t>(base + (static_cast<uint32_t>(gj) & keep));
        implied[j] |= static_cast<uint32_t>(gj != infinity) & static_cast<uint32_t>(sum <= rowA[j]);
    }
}

/** The minimal graph for dim >= 3. */
uint32_t dbm_analyzeMinimalGraph(const bound_t* dbm, uint32_t dim, uint32_t* bits)
{
    dbm::kernel::clearWords(bits, dbm_bitMatrixWords(dim));
    uint32_t* const representatives = DBM_STACK_WORDS(dim);
    uint32_t* const next = DBM_STACK_WORDS(dim);
    // Only representatives take part below, since each member's difference to its representative
    // is fixed.
    const uint32_t r = findClasses(dbm, dim, representatives, next);

    // Between classes: a constraint (a, b) stays unless a third class g
    // implies it, (a, g) + (g, b) <= (a, b). For one a, the test runs
    // through each g over a whole row at once.
    uint32_t* const implied = DBM_STACK_WORDS(dim);
    uint32_t count = 0;
    for (uint32_t ai = 0; ai < r; ++ai) {
        const uint32_t a = representatives[ai];
        const bound_t* rowA = dbm + static_cast<size_t>(a) * dim;
        // implied is reset for each source class a and records, per column, whether some third
        // class makes (a, column) redundant.
        dbm::kernel::clearWords(implied, dim);
        for (uint32_t gi = 0; gi < r; ++gi) {
            const uint32_t g = representatives[gi];
            const bound_t ag = rowA[g];
            if (gi != ai && ag != infinity) {
                // With j = g, (a, g) + (g, g) <= (a, g) would mark g as implied by itself, so its
                // earlier value is put back after the row step.
                const uint32_t throughItself = implied[g]; // g is not a third class for (a, g)
                markImplied(implied, rowA, dbm + static_cast<size_t>(g) * dim, ag, dim);
                implied[g] = throughItself;
            }
        }
        for (uint32_t bi = 0; bi < r; ++bi) {
            const uint32_t b = representatives[bi];
            // A finite entry between two classes is kept only when no third class implied it;
            // infinite entries get no mark.
            if (bi != ai && rowA[b] != infinity && implied[b] == 0) {
                setBit(bits, a * dim + b);
                ++count;
            }
        }
    }

    // Inside a class: the cycle c0 -> c1 -> ... -> cm -> c0 fixes every difference.
    for (uint32_t ci = 0; ci < r; ++ci) {
        const uint32_t c0 = representatives[ci];
        if (next[c0] == END_OF_CLASS) {
            continue;
        }
        // Members are chained in increasing order and the last one links back to c0: class {1, 3,
        // 4} gives (1, 3), (3, 4) and (4, 1).
        uint32_t from = c0;
        for (uint32_t to = next[c0]; to != END_OF_CLASS; from = to, to = next[to]) {
            count += markNew(bits, from * dim + to);
        }
        count += markNew(bits, from * dim + c0);
    }
    return count;
}

/** Allocates reserved + words words; a failed callback is out of memory. */
uint32_t* allocate(uint64_t words, uint32_t reserved, void* context, packalloc_t alloc)
{
    // The reserved words ahead of the form are left to the caller; the sum is checked in 64 bits
    // because the callback takes a 32-bit count.
    const uint64_t total = words + reserved;
    if (total > 0xffffffffu) {
        throw std::bad_alloc();
    }
    uint32_t* block = alloc(static_cast<uint32_t>(total), context);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

/** The one-word form of the unconstrained zone. */
uint32_t* packUnconstrained(uint32_t dim, void* context, packalloc_t alloc, uint32_t reserved)
{
    uint32_t* block = allocate(1, reserved, context, alloc);
    block[reserved] = unconstrainedHeader(dim);
    return block;
}

/** Dimensions 1 and 2: the smallest form, whatever the caller's flags. */
uint32_t* dbm_packSmall(const bound_t* dbm, uint32_t dim, void* context, packalloc_t alloc, uint32_t reserved)
{
    // Dimensions 0 and 1 are a single header word holding the dimension, which dbm_unpack
    // recognises as a header of at most 1.
    if (dim <= 1) {
        uint32_t* block = allocate(1, reserved, context, alloc);
        block[reserved] = dim;
        return block;
    }
    const bound_t lower = dbm[1]; // (0, 1)
    const bound_t upper = dbm[2]; // (1, 0)
    // (0, 1) at leZero with no upper bound on x_1 is the unconstrained zone, stored as one word.
    if (lower == leZero && upper == infinity) {
        return packUnconstrained(2, context, alloc, reserved);
    }
    // x ^ (x >> 31) turns a negative x into -x - 1, so -7 gives 6; or-ing both results is at least
    // the larger, and infinity is skipped because it is written as HALF_INFINITY.
    int32_t magnitude = lower ^ (lower >> 31);
    if (upper != infinity) {
        magnitude |= upper ^ (upper >> 31);
    }
    if (magnitude <= HALF_MAGNITUDE_LIMIT) {
        uint32_t* block = allocate(2, reserved, context, alloc);
        uint32_t* form = block + reserved;
        form[0] = 2 | HALF_ENTRIES;
        half_t* entries = halves(form + 1);
        entries[0] = toCopyHalf(lower);
        entries[1] = toCopyHalf(upper);
        return block;
    }
    uint32_t* block = allocate(3, reserved, context, alloc);
    uint32_t* form = block + reserved;
    form[0] = 2;
    form[1] = static_cast<uint32_t>(lower);
    form[2] = static_cast<uint32_t>(upper);
    return block;
}

uint64_t copySize(uint32_t dim, bool half)
{
    // dim * (dim - 1) is always even, so halving loses nothing: dimension 3 gives 6 entries, 7
    // words at 32 bits or 4 at 16.
    const uint64_t entries = static_cast<uint64_t>(dim) * (dim - 1);
    return 1 + (half ? entries / 2 : entries);
}

/** The copy forms: the dim - 1 runs of dim entries between the diagonal entries. */
template <bool half>
uint32_t* writeCopy(const bound_t* dbm, uint32_t dim, void* context, packalloc_t alloc, uint32_t reserved)
{
    uint32_t* block = allocate(copySize(dim, half), reserved, context, alloc);
    uint32_t* form = block + reserved;
    form[0] = dim | (half ? HALF_ENTRIES : 0);
    // Run r starts right after diagonal (r, r) and ends before the next one, so dimension 3 copies
    // positions 1..3 and 5..7, skipping 0, 4 and 8.
    for (uint32_t r = 0; r + 1 < dim; ++r) {
        const bound_t* run = dbm + runStart(dim, r);
        const size_t to = static_cast<size_t>(r) * dim;
        if (half) {
            half_t* entries = halves(form + 1) + to;
            for (uint32_t k = 0; k < dim; ++k) {
                entries[k] = toCopyHalf(run[k]);
            }
        } else {
            std::memcpy(form + 1 + to, run, dim * sizeof(bound_t));
        }
    }
    return block;
}

uint32_t* dbm_writeCopy32(const bound_t* dbm, uint32_t dim, void* context, packalloc_t alloc, uint32_t reserved)
{
    return writeCopy<false>(dbm, dim, context, alloc, reserved);
}

uint32_t* dbm_writeCopy16(const bound_t* dbm, uint32_t dim, void* context, packalloc_t alloc, uint32_t reserved)
{
    return writeCopy<true>(dbm, dim, context, alloc, reserved);
}

/** Words of a minimal-graph form before its positions: header, count word, bounds. */
uint64_t graphBaseSize(uint32_t n, bool half)
{
    // Bounds of a 16-bit form round up to whole words: 5 bounds take 3 words.
    return 1 + (n >= HEADER_COUNT_LIMIT ? 1 : 0) + (half ? (static_cast<uint64_t>(n) + 1) / 2 : n);
}

uint64_t couplesSize(uint32_t n, uint32_t e)
{
    // Each couple takes 8 << e bits, so code 0 packs four per word, 1 two and 2 one; 5 couples at
    // code 0 are 40 bits, rounded up to 2 words.
    return (static_cast<uint64_t>(n) * (8u << e) + 31) / 32;
}

/**
 * The minimal-graph forms: header and count, the bounds of the n marked
 * positions in position order, then the bit matrix or the couples.
 */
template <bool half, bool couples>
uint32_t* writeGraph(const bound_t* dbm, uint32_t dim, const uint32_t* bits, uint32_t n, uint64_t size,
                     void* context, packalloc_t alloc, uint32_t reserved)
{
    const uint32_t e = coupleCodeFor(dim);
    uint32_t* block = allocate(size, reserved, context, alloc);
    uint32_t* form = block + reserved;
    uint32_t header = dim | MINIMAL_GRAPH | (half ? HALF_ENTRIES : 0) | (couples ? COUPLES | e << COUPLE_CODE_SHIFT : 0);
    uint32_t* bounds = form + 1;
    // Small counts ride in the header; from HEADER_COUNT_LIMIT up the count takes its own word
    // before the bounds, as graphBaseSize assumes.
    if (n < HEADER_COUNT_LIMIT) {
        header |= n << COUNT_SHIFT;
    } else {
        header |= COUNT_IN_WORD;
        *bounds++ = n;
    }
    form[0] = header;
    const uint32_t boundWords = half ? (n + 1) / 2 : n;
    if (half) {
        // The last word is zeroed before the loop fills its first half, so an odd count leaves a
        // zero in the unused half.
        bounds[boundWords - 1] = 0; // the zero half-word after an odd count
    }
    uint32_t* positions = bounds + boundWords;

    const uint32_t width = 8u << e;
    const uint32_t indexBits = 4u << e;
    uint32_t couple = 0;
    uint32_t shift = 0;
    uint32_t row = 0;
    uint32_t rowStart = 0;
    uint32_t k = 0;
    for (uint32_t w = 0; k < n; ++w) {
        for (uint32_t word = bits[w]; word != 0 && k < n; word &= word - 1, ++k) {
            const uint32_t p = (w << 5) + static_cast<uint32_t>(__builtin_ctz(word));
            if (half) {
                halves(bounds)[k] = static_cast<half_t>(dbm[p]);
            } else {
                bounds[k] = static_cast<uint32_t>(dbm[p]);
            }
            if (couples) {
                while (p - rowStart >= dim) {
                    ++row;
                    rowStart += dim;
                }
                // The row goes in the low indexBits and the column above it: at code 0, entry (2,
                // 1) is 2 | 1 << 4 = 18 in the next free byte.
                couple |= (row | (p - rowStart) << indexBits) << shift;
                shift += width;
                if (shift == 32) {
                    *positions++ = couple;
                    couple = 0;
                    shift = 0;
                }
            }
        }
    }
    if (couples) {
        // A partly filled last word of couples is still stored; the bit-matrix form instead copies
        // the whole matrix after the bounds.
        if (shift != 0) {
            *positions = couple;
        }
    } else {
        std::memcpy(positions, bits, dbm_bitMatrixWords(dim) * sizeof(uint32_t));
    }
    return block;
}

uint32_t* dbm_writeGraph32Bits(const bound_t* dbm, uint32_t dim, const uint32_t* bits, uint32_t n, uint64_t size,
                               void* context, packalloc_t alloc, uint32_t reserved)
{
    return writeGraph<false, false>(dbm, dim, bits, n, size, context, alloc, reserved);
}

uint32_t* dbm_writeGraph16Bits(const bound_t* dbm, uint32_t dim, const uint32_t* bits, uint32_t n, uint64_t size,
                               void* context, packalloc_t alloc, uint32_t reserved)
{
    return writeGraph<true, false>(dbm, dim, bits, n, size, context, alloc, reserved);
}

uint32_t* dbm_writeGraph32Couples(const bound_t* dbm, uint32_t dim, const uint32_t* bits, uint32_t n,
                                  uint64_t size, void* context, packalloc_t alloc, uint32_t reserved)
{
    return writeGraph<false, true>(dbm, dim, bits, n, size, context, alloc, reserved);
}

uint32_t* dbm_writeGraph16Couples(const bound_t* dbm, uint32_t dim, const uint32_t* bits, uint32_t n,
                                  uint64_t size, void* context, packalloc_t alloc, uint32_t reserved)
{
    return writeGraph<true, true>(dbm, dim, bits, n, size, context, alloc, reserved);
}

/**
 * Writes the smallest form for a minimal graph of n >= 1 constraints
 * (dim >= 3). Ties go to the bit matrix over couples and to the copy over
 * couples.
 */
uint32_t* dbm_packChooseEncoding(const bound_t* dbm, uint32_t dim, const uint32_t* bits, uint32_t n, bool half,
                                 void* context, packalloc_t alloc, uint32_t reserved)
{
    const uint64_t copy = copySize(dim, half);
    const uint64_t base = graphBaseSize(n, half);
    const uint64_t bitMatrix = base + dbm_bitMatrixWords(dim);
    const uint64_t couples = base + couplesSize(n, coupleCodeFor(dim));
    // The bit matrix wins when smaller than the copy and couples are not strictly smaller;
    // otherwise the copy wins unless couples are strictly smaller.
    if (bitMatrix < copy) {
        if (couples < bitMatrix) {
            return half ? dbm_writeGraph16Couples(dbm, dim, bits, n, couples, context, alloc, reserved)
                        : dbm_writeGraph32Couples(dbm, dim, bits, n, couples, context, alloc, reserved);
        }
        return half ? dbm_writeGraph16Bits(dbm, dim, bits, n, bitMatrix, context, alloc, reserved)
                    : dbm_writeGraph32Bits(dbm, dim, bits, n, bitMatrix, context, alloc, reserved);
    }
    if (copy <= couples) {
        return half ? dbm_writeCopy16(dbm, dim, context, alloc, reserved)
                    : dbm_writeCopy32(dbm, dim, context, alloc, reserved);
    }
    return half ? dbm_writeGraph16Couples(dbm, dim, bits, n, couples, context, alloc, reserved)
                : dbm_writeGraph32Couples(dbm, dim, bits, n, couples, context, alloc, reserved);
}

bool fitsHalf(const bound_t* dbm, uint32_t dim, bool use16)
{
    return use16 && dbm_boundMagnitude(dbm, dim) <= HALF_MAGNITUDE_LIMIT;
}

// --- Decoding ----------------------------------------------------------------

typedef void (*UnpackHandler)(bound_t* dbm, const uint32_t* packed, uint32_t dim);

[[noreturn]] void unpackInvalid(bound_t*, const uint32_t*, uint32_t)
{
    dbm_fatalInvalidPacked("to read");
}

// Indexed by the header's format code: 0 and 1 are the 32- and 16-bit copies, 2 and 3 end the
// process, 4 to 7 are the graph forms.
const UnpackHandler unpackHandlers[8] = {
    unpackCopy<false>,           unpackCopy<true>,           unpackInvalid,
    unpackInvalid,               unpackGraph<GRAPH32_BITS>,  unpackGraph<GRAPH16_BITS>,
    unpackGraph<GRAPH32_COUPLES>, unpackGraph<GRAPH16_COUPLES>,
};

} // namespace

uint32_t dbm_markMinimalGraph(const bound_t* dbm, uint32_t dim, uint32_t* bitMatrix)
{
    if (dim <= 1) {
        bitMatrix[0] = 0;
        return 0;
    }
    if (dim == 2) {
        // (0, 1) always; (1, 0) when x_1 has an upper bound.
        const bool bounded = dbm[2] != infinity;
        // Position p is i * dim + j, so (0, 1) is bit 1 and (1, 0) bit 2: 6 marks both, 2 only (0,
        // 1).
        bitMatrix[0] = bounded ? 6 : 2;
        return bounded ? 2 : 1;
    }
    return dbm_analyzeMinimalGraph(dbm, dim, bitMatrix);
}

uint32_t dbm_unmarkZeroLowerBounds(const bound_t* dbm, uint32_t dim, uint32_t* bitMatrix, uint32_t count)
{
    for (uint32_t i = 1; i < dim; ++i) {
        // Bit i is the entry (0, i); its mark is dropped only when that entry's encoded value is
        // above 0, and the count drops with it.
        if (dbm[i] > 0 && testBit(bitMatrix, i)) {
            bitMatrix[i >> 5] &= ~(1u << (i & 31));
            --count;
        }
    }
    return count;
}

uint32_t dbm_restoreZeroLowerBounds(uint32_t* bitMatrix, const bound_t* dbm, uint32_t dim, uint32_t count)
{
    if (dim == 0) {
        return count;
    }
    uint32_t* const representatives = DBM_STACK_WORDS(dim);
    uint32_t* const next = DBM_STACK_WORDS(dim);
    const uint32_t r = findClasses(dbm, dim, representatives, next);
    for (uint32_t ri = 1; ri < r; ++ri) {
        const uint32_t target = representatives[ri];
        // representatives[0] is clock 0, so targets are the other classes whose (0, target) is
        // leZero and not yet marked.
        if (dbm[target] != leZero || testBit(bitMatrix, target)) {
            continue;
        }
        bool implied = false;
        for (uint32_t gi = 1; gi < r && !implied; ++gi) {
            const uint32_t g = representatives[gi];
            const bound_t lower = dbm[g];
            const bound_t step = dbm[static_cast<size_t>(g) * dim + target];
            // An encoded sum below 2 means a constant of at most 0, so the path from 0 through g
            // already gives (0, target) and no mark is needed.
            implied = gi != ri && lower != infinity && step != infinity && dbm::addFinite(lower, step) < 2;
        }
        if (!implied) {
            setBit(bitMatrix, target);
            ++count;
        }
    }
    // The cycle of clock 0's class starts with (0, c1).
    if (next[0] != END_OF_CLASS) {
        // markNew keeps the count right when (0, c1) is already marked.
        count += markNew(bitMatrix, next[0]);
    }
    return count;
}

void dbm_listMarkedEntries(const uint32_t* bitMatrix, uint32_t n, uint32_t* out, uint32_t dim)
{
    uint32_t k = 0;
    for (uint32_t w = 0; k < n; ++w) {
        for (uint32_t word = bitMatrix[w]; word != 0 && k < n; word &= word - 1) {
            const uint32_t p = (w << 5) + static_cast<uint32_t>(__builtin_ctz(word));
            // Row goes in the low 16 bits and column in the high 16: with dimension 5, position 7
            // is (1, 2), written as 1 | 2 << 16.
            out[k++] = (p / dim) | ((p % dim) << 16);
        }
    }
}

uint32_t* dbm_pack(const bound_t* dbm, uint32_t dim, bool minimalGraph, bool use16, void* context,
                   packalloc_t alloc, dbm::packfree_t, uint32_t reserved)
{
    if (dim <= 2) {
        return dbm_packSmall(dbm, dim, context, alloc, reserved);
    }
    if (!minimalGraph) {
        return fitsHalf(dbm, dim, use16) ? dbm_writeCopy16(dbm, dim, context, alloc, reserved)
                                         : dbm_writeCopy32(dbm, dim, context, alloc, reserved);
    }
    DBM_BIT_MATRIX(bits, dim);
    uint32_t n = dbm_analyzeMinimalGraph(dbm, dim, bits);
    // Pruning comes before the zero test, so a zone whose only marks were such row-0 entries is
    // stored as the unconstrained form.
    n = dbm_unmarkZeroLowerBounds(dbm, dim, bits, n);
    if (n == 0) {
        return packUnconstrained(dim, context, alloc, reserved);
    }
    return dbm_packChooseEncoding(dbm, dim, bits, n, fitsHalf(dbm, dim, use16), context, alloc, reserved);
}

uint32_t* dbm_packAnalyzed(const bound_t* dbm, uint32_t dim, uint32_t* bitMatrix, uint32_t count, bool use16,
                           void* context, packalloc_t alloc, dbm::packfree_t, uint32_t reserved)
{
    // The caller's marks are pruned in place first, so a count that falls to 0 yields the
    // unconstrained form before the small form is tried.
    const uint32_t n = dbm_unmarkZeroLowerBounds(dbm, dim, bitMatrix, count);
    if (n == 0) {
        return packUnconstrained(dim, context, alloc, reserved);
    }
    if (dim <= 2) {
        return dbm_packSmall(dbm, dim, context, alloc, reserved);
    }
    return dbm_packChooseEncoding(dbm, dim, bitMatrix, n, fitsHalf(dbm, dim, use16), context, alloc, reserved);
}

uint32_t dbm_unpack(bound_t* dbm, const dbm::packeddbm_t* packed)
{
    const uint32_t header = packed[0];
    // Headers 0 and 1 are the dimension-0 and dimension-1 forms; one entry is written and the
    // header doubles as the dimension.
    if (header <= 1) {
        dbm[0] = leZero;
        return header;
    }
    const uint32_t dim = header & DIMENSION_MASK;
    unpackHandlers[formatOf(header)](dbm, packed, dim);
    return dim;
}

void dbm_fatalInvalidPacked(const char* operation)
{
    // One write of the whole line; the operation words are the library's own.
    static const char prefix[] = "\033[1;31m" KORVAL_PRODUCT " " KORVAL_VERSION " fatal error: invalid encoded DBM ";
    static const char suffix[] = "\033[0;0m\n";
    // Room for the prefix, at most 64 bytes of the operation and the suffix; the NULs counted by
    // sizeof leave spare bytes.
    char line[sizeof prefix + 64 + sizeof suffix];
    size_t length = sizeof prefix - 1;
    std::memcpy(line, prefix, length);
    const size_t operationLength = strnlen(operation, 64);
    std::memcpy(line + length, operation, operationLength);
    length += operationLength;
    std::memcpy(line + length, suffix, sizeof suffix - 1);
    length += sizeof suffix - 1;
    // The escape codes colour the message bold red and reset it; a short or failed write is
    // ignored before the exit with status 2.
    const ssize_t written = ::write(STDERR_FILENO, line, length);
    (void)written;
    std::exit(2);
}
