// Subtraction: a raw matrix, a zone or a federation removed from a
// federation or a zone, exactly. A zone A that meets the subtrahend B is
// split along B's cut list, the constraints of B's minimal graph without the
// lower bounds x_i >= 0 that every zone has: with c1, c2, ... the cut
// constraints in the order chosen, the k-th piece is
// A & c1 & ... & c(k-1) & !ck, so the pieces are pairwise disjoint and
// their union is A - B. Each piece costs one copy of the matrix and one
// single-constraint closure.
//
// Only the cut constraints on which B is tighter than A take part, so the
// driver decides membership in the cut list for those alone: directly when
// no two clocks of B have a fixed difference (a constraint is then minimal
// when no third clock implies it), else from the minimal graph, analysed
// once per subtrahend.

#include "dbm/Federation.h"

#include "dbm/FederationKernels.h"
#include "dbm/PackedZone.h"
#include "dbm/RawKernels.h"
#include "dbm/RawZone.h"

#include <memory>

namespace dbm {

using fedkernel::assertSameDimension;
using fedkernel::ZoneList;

namespace {

/** Scratch up to this many words lives on the stack, more on the heap. */
constexpr uint32_t stackScratchWords = 8192;

/** Score of a cut along an infinite entry of A: the least possible, chosen at once. */
constexpr int64_t leastScore = -2147483646;

inline size_t at(uint32_t i, uint32_t j, uint32_t dim)
{
    return static_cast<size_t>(i) * dim + j;
}

/** A work list entry: column j in the high 16 bits, row i in the low ones. */
inline uint32_t workEntry(uint32_t p, uint32_t dim)
{
    return (p % dim) << 16 | (p / dim);
}

/**
 * How much cutting along (i, j) of B cuts off A, smaller for a better
 * choice: a cut that some clock k shows to follow from B's other
 * constraints and A's is put last, one that only trims A is preferred by
 * how far B's bound lies inside A's.
 */
int64_t cutScore(const bound_t* a, const bound_t* b, uint32_t dim, uint32_t i, uint32_t j)
{
    const bound_t aij = a[at(i, j, dim)];
    if (aij == infinity) {
        return leastScore;
    }
    const int64_t bij = b[at(i, j, dim)] | 1;
    for (uint32_t k = 0; k < dim; ++k) {
        if (k == i || k == j) {
            continue;
        }
        const bound_t bkj = b[at(k, j, dim)];
        const bound_t aik = a[at(i, k, dim)];
        if (bkj != infinity && aik != infinity && bij - (bkj | 1) - (aik | 1) >= 0) {
            return infinity;
        }
        const bound_t bik = b[at(i, k, dim)];
        const bound_t akj = a[at(k, j, dim)];
        if (bik != infinity && akj != infinity && bij - (akj | 1) - (bik | 1) >= 0) {
            return infinity;
        }
    }
    return bij - aij;
}

/** Pushes a list node on the chain of pieces. */
inline void pushPiece(fdbm_t* n, fdbm_t::Pieces& out) noexcept
{
    n->next = out.chain;
    out.chain = n;
    ++out.count;
}

/**
 * Splits the zone of list node a along the work list: n >= 1 cut
 * constraints of B on which B is tighter than A, in increasing position.
 * The entries are examined in turn: a remainder of A outside one of them is
 * a whole piece; one that no longer cuts leaves the list (the remainder
 * lies in B when the list runs empty); of the others the best scored is
 * cut next. The list node is consumed. On an allocation failure out holds
 * the pieces made so far and the rest of A, whose union is A.
 */
void splitAlong(fdbm_t* a, const bound_t* b, uint32_t dim, uint32_t* work, uint32_t n, fdbm_t::Pieces& out)
{
    try {
        for (;;) {
            const bound_t* m = a->zone.getMatrix();
            uint32_t best = 0;
            int64_t bestScore = INT64_MAX;
            for (uint32_t k = 0; k < n;) {
                const uint32_t i = work[k] & 0xffff;
                const uint32_t j = work[k] >> 16;
                const bound_t bij = b[at(i, j, dim)];
                if (m[at(j, i, dim)] <= complement(bij)) {
                    // What is left of A lies wholly outside B.
                    pushPiece(a, out);
                    return;
                }
                if (bij >= m[at(i, j, dim)]) {
                    // The constraint no longer cuts A.
                    work[k] = work[--n];
                    if (n == 0) {
                        // What is left of A satisfies every cut constraint: it lies inside B.
                        fdbm_t::release(a);
                        return;
                    }
                    continue;
                }
                if (bestScore != leastScore) {
                    const int64_t score = cutScore(m, b, dim, i, j);
                    if (score < bestScore) {
                        bestScore = score;
                        best = k;
                    }
                }
                ++k;
            }
            const uint32_t i = work[best] & 0xffff;
            const uint32_t j = work[best] >> 16;
            work[best] = work[--n];
            bound_t* w = a->zone.getMutableMatrix();
            if (n == 0) {
                // The last cut: what is left of A outside it is the last piece.
                w[at(j, i, dim)] = complement(b[at(i, j, dim)]);
                dbm_closeConstraint(w, dim, j, i);
                pushPiece(a, out);
                return;
            }
            fdbm_t* piece = fdbm_t::create(out.chain);
            try {
                piece->zone = zone_t::fromRaw(w, dim);
            } catch (...) {
                fdbm_t::release(piece);
                throw;
            }
            bound_t* p = piece->zone.getMutableMatrix();
            p[at(j, i, dim)] = complement(b[at(i, j, dim)]);
            dbm_closeConstraint(p, dim, j, i);
            out.chain = piece;
            ++out.count;
            w[at(i, j, dim)] = b[at(i, j, dim)];
            dbm_closeConstraint(w, dim, i, j);
        }
    } catch (...) {
        // Every piece and A itself are closed and non-empty at each point
        // where an allocation can fail, and together they make up A.
        pushPiece(a, out);
        throw;
    }
}

/** Words of scratch for the cuts of one subtrahend: the minimal graph's bit matrix and the work list. */
inline size_t cutScratchWords(uint32_t dim)
{
    return dbm_bitMatrixWords(dim) + static_cast<size_t>(dim) * dim;
}

/** Scratch for CutFinder in the caller's frame; heap is a std::unique_ptr<uint32_t[]> of the caller. */
#define CUT_SCRATCH(heap, dim)                                                                                            (cutScratchWords(dim) <= stackScratchWords ? DBM_STACK_WORDS(cutScratchWords(dim))                                                                              : ((heap).reset(new uint32_t[cutScratchWords(dim)]), (heap).get()))

/** The cut constraints of one subtrahend B on which B is tighter than a given zone. */
class CutFinder
{
public:
    CutFinder(const bound_t* subtrahend, uint32_t dimension) : b(subtrahend), dim(dimension) {}

    /** Whether the finder has its scratch. */
    bool ready() const { return work != nullptr; }

    /** Gives the finder cutScratchWords(dim) words (CUT_SCRATCH), kept for every zone. */
    void attach(uint32_t* scratch)
    {
        bits = scratch;
        work = scratch + dbm_bitMatrixWords(dim);
    }

    /**
     * Writes the work list for A (the cut constraints on which B is
     * tighter, in increasing position) and returns its length; 0 when A
     * lies in B.
     */
    uint32_t collect(const bound_t* a)
    {
        const uint32_t cells = dim * dim;
        uint32_t n = 0;
        for (uint32_t p = 1; p < cells; ++p) {
            if (b[p] < a[p]) {
                work[n++] = p;
            }
        }
        // A single tighter entry is a cut constraint: A would lie in B otherwise.
        if (n >= 2) {
            uint32_t kept = 0;
            for (uint32_t k = 0; k < n; ++k) {
                if (isCut(work[k])) {
                    work[kept++] = work[k];
                }
            }
            n = kept;
        }
        for (uint32_t k = 0; k < n; ++k) {
            work[k] = workEntry(work[k], dim);
        }
        return n;
    }

    uint32_t* workList() const { return work; }

private:
    /** Whether B's constraint at position p (tighter than some zone's) is in the cut list. */
    bool isCut(uint32_t p)
    {
        if (mode == Mode::Unknown) {
            mode = hasFixedDifference() ? Mode::Graph : Mode::Direct;
            if (mode == Mode::Graph) {
                // The lower bounds x_i >= 0 that the analysis marks are never
                // tighter than a zone's, so they need not be taken out.
                dbm_markMinimalGraph(b, dim, bits);
            }
        }
        if (mode == Mode::Graph) {
            return kernel::testBit(bits, p);
        }
        const uint32_t i = p / dim;
        const uint32_t j = p % dim;
        const int64_t bij = b[p];
        for (uint32_t k = 0; k < dim; ++k) {
            const bound_t bik = b[at(i, k, dim)];
            const bound_t bkj = b[at(k, j, dim)];
            if (k != i && k != j && bik != infinity && bkj != infinity &&
                static_cast<int64_t>(bik) + bkj - ((bik | bkj) & 1) <= bij) {
                return false;
            }
        }
        return true;
    }

    /** Some two clocks whose difference B fixes (the classes of the minimal graph). */
    bool hasFixedDifference() const
    {
        for (uint32_t k = 0; k < dim; ++k) {
            for (uint32_t g = k + 1; g < dim; ++g) {
                if ((b[at(k, g, dim)] >> 1) + (b[at(g, k, dim)] >> 1) == 0) {
                    return true;
                }
            }
        }
        return false;
    }

    enum class Mode
    {
        Unknown,
        Direct,
        Graph
    };

    const bound_t* b;
    uint32_t dim;
    uint32_t* bits = nullptr;
    uint32_t* work = nullptr;
    Mode mode = Mode::Unknown;
};

/**
 * Subtracts B from the zones of a private node, in list order, into a
 * result list that zones not meeting B join at its front unchanged. The
 * last disjointTail zones are known not to meet B, and with meetsBefore the
 * zone right before them is known to meet it. On an allocation failure the
 * node keeps every zone it has at that moment, pieces included.
 */
void subtractFromNode(fednode_t* node, const bound_t* b, uint32_t dim, uint32_t disjointTail = 0,
                      bool meetsBefore = false)
{
    assert(node->refCount == 1);
    if (dim < 2) {
        fdbm_t::releaseList(node->head);
        fedkernel::giveList(node, ZoneList());
        return;
    }
    ZoneList rest = fedkernel::takeList(node);
    ZoneList result;
    fdbm_t::Pieces pieces;
    std::unique_ptr<uint32_t[]> heap;
    CutFinder cuts(b, dim);
    try {
        while (rest.head != fdbm_t::listEnd) {
            const bound_t* a = rest.head->zone.getMatrix();
            if (rest.count <= disjointTail ||
                !((meetsBefore && rest.count == disjointTail + 1) || dbm_intersects(a, b, dim))) {
                result.push(rest.pop());
                continue;
            }
            if (!cuts.ready()) {
                cuts.attach(CUT_SCRATCH(heap, dim));
            }
            const uint32_t n = cuts.collect(a);
            if (n == 0) {
                // The zone lies in B (also when B is unconstrained).
                fdbm_t::release(rest.pop());
                continue;
            }
            splitAlong(rest.pop(), b, dim, cuts.workList(), n, pieces);
            ZoneList split{pieces.chain, pieces.count};
            pieces = fdbm_t::Pieces();
            fedkernel::removeMutuallyIncluded(result, split);
            result = fedkernel::joinShorterFirst(result, split);
        }
    } catch (...) {
        ZoneList made{pieces.chain, pieces.count};
        fedkernel::giveList(node, fedkernel::joinShorterFirst(fedkernel::joinShorterFirst(result, made), rest));
        throw;
    }
    fedkernel::giveList(node, result);
}

/** Whether some zone of the list meets the matrix. */
bool anyZoneMeets(const fdbm_t* e, const bound_t* b, uint32_t dim)
{
    for (; e != fdbm_t::listEnd; e = e->next) {
        if (dbm_intersects(e->zone.getMatrix(), b, dim)) {
            return true;
        }
    }
    return false;
}

/** Reverses a list in place. */
fdbm_t* reverseList(fdbm_t* e) noexcept
{
    fdbm_t* reversed = fdbm_t::listEnd;
    while (e != fdbm_t::listEnd) {
        fdbm_t* next = e->next;
        e->next = reversed;
        reversed = e;
        e = next;
    }
    return reversed;
}

/**
 * A - B as a new federation for a matrix A that meets B: A's zone is the
 * handle when given (its block shared until it is cut), else a copy of a
 * made only when something of it is left.
 */
fed_t minusMeeting(const bound_t* a, const zone_t* handle, const bound_t* b, uint32_t dim)
{
    fed_t result(dim);
    std::unique_ptr<uint32_t[]> heap;
    CutFinder cuts(b, dim);
    cuts.attach(CUT_SCRATCH(heap, dim));
    const uint32_t n = cuts.collect(a);
    if (n == 0) {
        return result;
    }
    fdbm_t* node = fdbm_t::create(fdbm_t::listEnd);
    try {
        node->zone = handle != nullptr ? *handle : zone_t::fromRaw(a, dim);
    } catch (...) {
        fdbm_t::release(node);
        throw;
    }
    fdbm_t::Pieces pieces;
    try {
        splitAlong(node, b, dim, cuts.workList(), n, pieces);
    } catch (...) {
        fdbm_t::releaseList(pieces.chain);
        throw;
    }
    fedkernel::giveList(result.getMutableNode(), ZoneList{pieces.chain, pieces.count});
    return result;
}

/** Every upper bound of some zone is strictly weaker than the matrix's. */
bool someZoneReachesAbove(const fednode_t* node, const bound_t* b)
{
    const uint32_t dim = node->dim;
    for (const fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
        const bound_t* a = e->zone.getMatrix();
        uint32_t i = 1;
        while (i < dim && b[at(i, 0, dim)] < a[at(i, 0, dim)]) {
            ++i;
        }
        if (i == dim) {
            return true;
        }
    }
    return false;
}

} // namespace

// --- Splitting one zone -----------------------------------------------------------------

void fdbm_t::subtractGraph(fdbm_t* a, const bound_t* b, uint32_t dim, const uint32_t* cuts, uint32_t words,
                           uint32_t count, Pieces& out)
{
    assert(!a->zone.isEmpty() && a->zone.getDimension() == dim && count >= 1 && dim < 0x10000);
    std::unique_ptr<uint32_t[]> heap;
    uint32_t* work = count <= stackScratchWords ? DBM_STACK_WORDS(count) : nullptr;
    try {
        if (work == nullptr) {
            heap.reset(new uint32_t[count]);
            work = heap.get();
        }
    } catch (...) {
        pushPiece(a, out);
        throw;
    }
    // The cut constraints that A does not satisfy yet, in bit order.
    uint32_t n = 0;
    const bound_t* const m = a->zone.getMatrix();
    uint32_t seen = 0;
    for (uint32_t w = 0; w < words && seen < count; ++w) {
        for (uint32_t bits = cuts[w]; bits != 0 && seen < count; bits &= bits - 1) {
            const uint32_t p = (w << 5) + static_cast<uint32_t>(__builtin_ctz(bits));
            ++seen;
            if (b[p] < m[p]) {
                work[n++] = workEntry(p, dim);
            }
        }
    }
    if (n == 0) {
        // A lies inside B.
        release(a);
        return;
    }
    splitAlong(a, b, dim, work, n, out);
}

// --- Federations minus a subtrahend ---------------------------------------------------------

void fed_t::subtractRawInPlace(const bound_t* matrix, uint32_t dim)
{
    assert(node->refCount == 1);
    assertSameDimension(node, dim);
    subtractFromNode(node, matrix, dim);
}

void fed_t::subtractRaw(const bound_t* matrix)
{
    if (node->count == 0) {
        return;
    }
    const uint32_t dim = node->dim;
    if (dim < 2) {
        setEmpty();
        return;
    }
    uint32_t disjoint = 0;
    if (node->refCount > 1) {
        // Keep sharing when B meets no zone. Otherwise the private copy
        // lists the zones in reverse, so those found apart from B come last.
        const fdbm_t* e = node->head;
        for (; e != fdbm_t::listEnd && !dbm_intersects(e->zone.getMatrix(), matrix, dim); e = e->next) {
            ++disjoint;
        }
        if (e == fdbm_t::listEnd) {
            return;
        }
        makePrivate();
        subtractFromNode(node, matrix, dim, disjoint, true);
        return;
    }
    subtractFromNode(node, matrix, dim);
}

void fed_t::subtractZone(const zone_t& zone)
{
    if (node->count == 0 || zone.isEmpty()) {
        return;
    }
    assertSameDimension(node, zone.getDimension());
    // A handle of our own keeps the matrix alive when the zone is one of this list's.
    const zone_t b = zone;
    subtractRaw(b.getMatrix());
}

void fed_t::subtract(const fed_t& other)
{
    const fednode_t* o = other.node;
    if (o == node) {
        setEmpty();
        return;
    }
    if (o->count == 1) {
        subtractZone(o->head->zone);
        return;
    }
    if (node->count == 0 || o->count == 0) {
        return;
    }
    assertSameDimension(node, o->dim);
    const uint32_t dim = node->dim;
    const fdbm_t* g = o->head;
    if (node->refCount > 1) {
        // Keep sharing when no zone of the other meets a zone here. The
        // zones of the other passed over would each have reversed the list
        // (the driver pushes untouched zones at the front): keep that order.
        bool reverse = true;
        for (; g != fdbm_t::listEnd && !anyZoneMeets(node->head, g->zone.getMatrix(), dim); g = g->next) {
            reverse = !reverse;
        }
        if (g == fdbm_t::listEnd) {
            return;
        }
        makePrivate();
        if (!reverse) {
            node->head = reverseList(node->head);
        }
    }
    // The other's node holds its blocks while zones here are released.
    for (; g != fdbm_t::listEnd && node->count != 0; g = g->next) {
        subtractFromNode(node, g->zone.getMatrix(), dim);
    }
}

// --- New federations -------------------------------------------------------------------------

fed_t fed_t::zoneMinusRaw(const zone_t& a, const bound_t* b)
{
    const uint32_t dim = a.getDimension();
    if (a.isEmpty() || dim < 2) {
        return fed_t(dim);
    }
    if (!dbm_intersects(a.getMatrix(), b, dim)) {
        return fed_t(a);
    }
    return minusMeeting(a.getMatrix(), &a, b, dim);
}

fed_t fed_t::zoneMinusZone(const zone_t& a, const zone_t& b)
{
    if (b.isEmpty()) {
        return fed_t(a);
    }
    assert(a.isEmpty() || a.getDimension() == b.getDimension());
    return zoneMinusRaw(a, b.getMatrix());
}

fed_t fed_t::rawMinusRaw(const bound_t* a, const bound_t* b, uint32_t dim)
{
    if (dim < 2) {
        return fed_t(dim);
    }
    if (!dbm_intersects(a, b, dim)) {
        return fed_t(a, dim);
    }
    return minusMeeting(a, nullptr, b, dim);
}

// --- Subtract, then the past --------------------------------------------------------------------

void fed_t::subtractDownRaw(const bound_t* matrix)
{
    if (node->count == 0) {
        return;
    }
    if (node->dim >= 2 && !someZoneReachesAbove(node, matrix)) {
        subtractRaw(matrix);
    }
    down();
}

void fed_t::subtractDownZone(const zone_t& zone)
{
    if (node->count == 0) {
        return;
    }
    if (!zone.isEmpty()) {
        assertSameDimension(node, zone.getDimension());
        const zone_t b = zone;
        if (node->dim >= 2 && !someZoneReachesAbove(node, b.getMatrix())) {
            subtractRaw(b.getMatrix());
        }
    }
    down();
}

void fed_t::subtractDown(const fed_t& other)
{
    if (node->count == 0) {
        return;
    }
    assertSameDimension(node, other.node->count == 0 ? node->dim : other.node->dim);
    // A handle of our own: the other may be this federation.
    const fed_t subtrahends = other;
    for (const fdbm_t* g = subtrahends.node->head; g != fdbm_t::listEnd; g = g->next) {
        const bound_t* b = g->zone.getMatrix();
        if (node->dim < 2 || someZoneReachesAbove(node, b)) {
            continue;
        }
        subtractRaw(b);
        if (node->count == 0) {
            return;
        }
    }
    down();
}

#undef CUT_SCRATCH

} // namespace dbm
