// Reductions: shorter lists for the same set of valuations. Inclusion
// cleanups, the pairwise merge of zones whose convex union equals their
// union, and the costlier reductions built on hulls and subtraction. Except
// removeIncludedIn they work on the node in place, shared or not.

#include "dbm/Federation.h"

#include "dbm/FederationKernels.h"
#include "dbm/RawKernels.h"
#include "dbm/RawZoneExtrapolation.h"

#include <memory>

namespace dbm {

using fedkernel::ZoneList;

namespace {

/** Scratch matrices up to this many words live on the stack, larger ones on the heap. */
constexpr size_t stackScratchWords = 4096;

/**
 * One pass over the lower triangle of two zones Z and Y (and the opposite
 * entries): how they relate, and how many of their bounds agree.
 */
struct PairScan
{
    /** Apart by more than a shared border: no point of either touches the other. */
    bool disjoint = false;
    bool zInY = true;
    bool yInZ = true;
    /** Some pair of clocks with one of its two bounds equal in both. */
    bool oneEq;
    /** Some pair of clocks with both bounds equal in both. */
    bool pairEq;
    /** Rows i with some j whose two bounds are equal in both (one more below three clocks). */
    uint32_t eqRows;
};

/**
 * Bounds e on x_i - x_j and f on x_j - x_i leave no point, not even a
 * shared border: the sum counts as non-strict unless both are strict, so
 * zones that only touch are not apart and may still merge.
 */
inline bool apart(bound_t e, bound_t f)
{
    return e != infinity && f != infinity && static_cast<int64_t>(e) + f - (e & f & 1) < 1;
}

PairScan scanPair(const bound_t* z, const bound_t* y, uint32_t dim)
{
    PairScan s;
    s.oneEq = s.pairEq = dim < 3;
    s.eqRows = dim < 3 ? 1 : 0;
    for (uint32_t i = 1; i < dim; ++i) {
        const bound_t* zRow = z + static_cast<size_t>(i) * dim;
        const bound_t* yRow = y + static_cast<size_t>(i) * dim;
        bool eqRow = false;
        for (uint32_t j = 0; j < i; ++j) {
            const bound_t a = zRow[j];
            const bound_t b = z[static_cast<size_t>(j) * dim + i];
            const bound_t c = yRow[j];
            const bound_t d = y[static_cast<size_t>(j) * dim + i];
            if (apart(a, d) || apart(b, c)) {
                s.disjoint = true;
                return s;
            }
            s.zInY = s.zInY && a <= c && b <= d;
            s.yInZ = s.yInZ && c <= a && d <= b;
            const bool both = a == c && b == d;
            eqRow = eqRow || both;
            s.pairEq = s.pairEq || both;
            s.oneEq = s.oneEq || a == c || b == d;
        }
        s.eqRows += eqRow ? 1 : 0;
    }
    return s;
}

/** Every zone of the federation lies in the zone (true when it has none). */
bool allInside(const fed_t& f, const zone_t& zone)
{
    for (const zone_t& z : f) {
        if (!dbm_isSubsetOrEqual(z.getMatrix(), zone.getMatrix(), f.getDimension())) {
            return false;
        }
    }
    return true;
}

/**
 * Whether Z and Y may be replaced by their convex union, which is written
 * into hull: the union minus Z lies in Y, or from level 1 on the rest of it
 * lies in the other zones of the list (level 1: each piece in one of them;
 * level 2 and more: in their union).
 */
bool mergeable(const fednode_t* node, const fdbm_t* z, const fdbm_t* y, uint32_t level, zone_t& hull)
{
    hull = z->zone;
    hull.convexUnion(y->zone);
    fed_t rest = fed_t::zoneMinusZone(hull, z->zone);
    if (allInside(rest, y->zone)) {
        return true;
    }
    if (level == 0) {
        return false;
    }
    rest.subtractZone(y->zone);
    for (const fdbm_t* w = node->head; w != fdbm_t::listEnd && !rest.isEmpty(); w = w->next) {
        if (w == z || w == y || w->zone.isEmpty()) {
            continue;
        }
        if (level == 1) {
            rest.removeIncludedInRaw(w->zone.getMatrix(), node->dim);
        } else {
            rest.subtractZone(w->zone);
        }
    }
    return rest.isEmpty();
}

/** Unlinks and releases the list node at *link. */
inline void dropAt(fednode_t* node, fdbm_t** link) noexcept
{
    fdbm_t* e = *link;
    *link = e->next;
    fdbm_t::release(e);
    --node->count;
}

/** Appends a list to the node's list; from is a link of the node's list to walk on from. */
void appendList(fednode_t* node, fdbm_t** from, ZoneList list) noexcept
{
    while (*from != fdbm_t::listEnd) {
        from = &(*from)->next;
    }
    *from = list.head;
    node->count += list.count;
}

/** A group of zones taken out of a list, kept in the order they came. */
class Group
{
public:
    explicit Group(uint32_t dim) : n(fednode_t::create(dim, 0, fdbm_t::listEnd)), fed(fed_t::adopt(n)), tail(&n->head) {}

    fednode_t* node() const noexcept { return n; }
    fed_t& federation() noexcept { return fed; }

    /** Moves the list node at *link of another node's list to the group's end. */
    void take(fednode_t* from, fdbm_t** link) noexcept
    {
        fdbm_t* e = *link;
        *link = e->next;
        --from->count;
        e->next = fdbm_t::listEnd;
        *tail = e;
        tail = &e->next;
        ++n->count;
    }

    /** The group's zones, which it gives up. */
    ZoneList release() noexcept
    {
        tail = &n->head;
        return fedkernel::takeList(n);
    }

    /** Hands the group's zones back to the end of a list. */
    void giveBack(fednode_t* to, fdbm_t** from) noexcept { appendList(to, from, release()); }

private:
    fednode_t* const n;
    fed_t fed;
    fdbm_t** tail;
};

} // namespace

// --- Merging -----------------------------------------------------------------------------

void fednode_t::reduceByMerging(fednode_t* node, uint32_t dim, uint32_t skip, uint32_t level)
{
    if (node->count < 2 || node->count <= skip) {
        return;
    }
    // The outer zone Z starts behind the zones taken as reduced; the inner
    // zone Y runs over the zones before Z.
    const uint32_t first = skip > 1 ? skip : 1;
    fdbm_t** zLink = &node->head;
    for (uint32_t k = 0; k < first; ++k) {
        zLink = &(*zLink)->next;
    }
    if (dim <= 1) {
        // Every non-empty zone of one clock is the same.
        while (*zLink != fdbm_t::listEnd) {
            dropAt(node, zLink);
        }
        return;
    }
    const bool strictLevel = level == 0 && mergeLevelFlag;
    while (*zLink != fdbm_t::listEnd) {
        fdbm_t* z = *zLink;
        bool zGone = false;
        fdbm_t** yLink = &node->head;
        while (*yLink != z) {
            fdbm_t* y = *yLink;
            const PairScan s = scanPair(z->zone.getMatrix(), y->zone.getMatrix(), dim);
            if (s.disjoint) {
                yLink = &y->next;
                continue;
            }
            if (s.zInY) {
                // The next zone becomes the outer zone.
                dropAt(node, zLink);
                zGone = true;
                break;
            }
            zone_t hull;
            const bool merge = !s.yInZ && (strictLevel ? s.eqRows + 2 >= dim : s.eqRows >= 1) &&
                               mergeable(node, z, y, level, hull);
            if (!s.yInZ && !merge) {
                yLink = &y->next;
                continue;
            }
            if (merge) {
                z->zone = std::move(hull);
            }
            if (zLink == &y->next) {
                zLink = yLink;
            }
            dropAt(node, yLink);
            if (merge) {
                // The grown Z meets every earlier zone again.
                yLink = &node->head;
            }
        }
        if (!zGone) {
            zLink = &z->next;
        }
    }
}

void fednode_t::removeIncludedZones(fednode_t* node, uint32_t dim)
{
    if (node->count < 2) {
        return;
    }
    fdbm_t** pLink = &node->head;
    while (*pLink != fdbm_t::listEnd) {
        fdbm_t* p = *pLink;
        bool pGone = false;
        fdbm_t** qLink = &p->next;
        while (*qLink != fdbm_t::listEnd) {
            const relcode_t r = dbm_relation(p->zone.getMatrix(), (*qLink)->zone.getMatrix(), dim);
            if ((r & Superset) != 0) {
                dropAt(node, qLink);
            } else if (r == Subset) {
                dropAt(node, pLink);
                pGone = true;
                break;
            } else {
                qLink = &(*qLink)->next;
            }
        }
        if (!pGone) {
            pLink = &p->next;
        }
    }
}

// --- Inclusion cleanups ------------------------------------------------------------------------

void fed_t::removeIncludedIn(const fed_t& other)
{
    const fednode_t* o = other.node;
    if (o == node) {
        setEmpty();
        return;
    }
    if (o->count == 0 || node->count == 0 || o->dim != node->dim) {
        return;
    }
    const uint32_t dim = node->dim;
    auto covered = [o, dim](const zone_t& r) {
        if (r.isEmpty()) {
            return true;
        }
        for (const fdbm_t* g = o->head; g != fdbm_t::listEnd; g = g->next) {
            if (dbm_isSubsetOrEqual(r.getMatrix(), g->zone.getMatrix(), dim)) {
                return true;
            }
        }
        return false;
    };
    if (node->refCount > 1) {
        const fdbm_t* e = node->head;
        while (e != fdbm_t::listEnd && !covered(e->zone)) {
            e = e->next;
        }
        if (e == fdbm_t::listEnd) {
            return;
        }
        makePrivate();
    }
    for (fdbm_t** link = &node->head; *link != fdbm_t::listEnd;) {
        if (covered((*link)->zone)) {
            dropAt(node, link);
        } else {
            link = &(*link)->next;
        }
    }
}

void fed_t::removeRedundantZones()
{
    fednode_t* n = node;
    if (n->count < 2) {
        return;
    }
    const uint32_t dim = n->dim;
    fdbm_t** link = &n->head;
    while (*link != fdbm_t::listEnd) {
        // Zone p is taken out and tested against the union of the others.
        fdbm_t* p = *link;
        *link = p->next;
        --n->count;
        auto putBack = [n, p, &link] {
            p->next = *link;
            *link = p;
            ++n->count;
        };
        if (n->head == fdbm_t::listEnd) {
            putBack();
            return;
        }
        const bound_t* m = p->zone.getMatrix();
        bool others = true;
        for (const fdbm_t* e = n->head; e != fdbm_t::listEnd && others; e = e->next) {
            others = dbm_isSubsetOrEqual(e->zone.getMatrix(), m, dim);
        }
        if (others) {
            fdbm_t::releaseList(n->head);
            p->next = fdbm_t::listEnd;
            fedkernel::giveList(n, ZoneList{p, 1});
            return;
        }
        bool covered;
        try {
            covered = p->zone.isSubsetOfFed(*this);
        } catch (...) {
            putBack();
            throw;
        }
        if (!covered) {
            putBack();
            link = &p->next;
        } else {
            fdbm_t::release(p);
            if (n->count < 2) {
                return;
            }
        }
    }
}

// --- Reductions through hulls --------------------------------------------------------------------

void fed_t::convexReduce()
{
    fednode_t* n = node;
    if (n->count < 2) {
        return;
    }
    const uint32_t dim = n->dim;
    zone_t hull = n->head->zone;
    for (const fdbm_t* e = n->head->next; e != fdbm_t::listEnd; e = e->next) {
        hull.convexUnion(e->zone);
    }
    fed_t holes(hull);
    holes.subtract(*this);
    if (5 * static_cast<uint64_t>(n->count) < holes.node->count) {
        return;
    }
    fednode_t::reduceByMerging(holes.node, dim, 0, 0);
    if (n->count < holes.node->count) {
        return;
    }
    fed_t rest(hull);
    rest.subtract(holes);
    if (rest.node->count < 3 * (static_cast<uint64_t>(holes.node->count) + n->count)) {
        fednode_t::reduceByMerging(rest.node, dim, 0, 0);
    }
    if (rest.node->count < n->count) {
        // The node takes the shorter list; the old one goes with rest.
        const ZoneList old = fedkernel::takeList(n);
        fedkernel::giveList(n, fedkernel::takeList(rest.node));
        fedkernel::giveList(rest.node, old);
    }
}

void fed_t::hullMergeReduce()
{
    fednode_t* n = node;
    if (n->count < 2) {
        return;
    }
    const uint32_t dim = n->dim;
    fdbm_t** pos = &n->head;
    while (*pos != fdbm_t::listEnd) {
        // The group G gathers the later zones that share bounds with Z (or
        // lie in their hull H); they leave the list while they are in G.
        fdbm_t* z = *pos;
        Group g(dim);
        try {
            zone_t hull = z->zone;
            bool zGone = false;
            fdbm_t** yLink = &z->next;
            while (*yLink != fdbm_t::listEnd) {
                fdbm_t* y = *yLink;
                const PairScan s = scanPair(z->zone.getMatrix(), y->zone.getMatrix(), dim);
                if (s.disjoint) {
                    yLink = &y->next;
                } else if (s.zInY) {
                    dropAt(n, pos);
                    g.giveBack(n, pos);
                    zGone = true;
                    break;
                } else if (s.yInZ) {
                    dropAt(n, yLink);
                } else if (s.pairEq) {
                    zone_t joined = z->zone;
                    joined.convexUnion(y->zone);
                    fed_t rest = zoneMinusZone(joined, z->zone);
                    rest.subtractZone(y->zone);
                    if (rest.isEmpty()) {
                        z->zone = std::move(joined);
                        dropAt(n, yLink);
                        g.giveBack(n, pos);
                        hull = z->zone;
                        yLink = &z->next;
                    } else {
                        hull.convexUnion(y->zone);
                        g.take(n, yLink);
                    }
                } else if (s.oneEq) {
                    hull.convexUnion(y->zone);
                    g.take(n, yLink);
                } else {
                    yLink = &y->next;
                }
            }
            if (zGone) {
                continue;
            }
            if (g.federation().isEmpty()) {
                pos = &z->next;
                continue;
            }
            for (yLink = &z->next; *yLink != fdbm_t::listEnd;) {
                if (dbm_isSubsetOrEqual((*yLink)->zone.getMatrix(), hull.getMatrix(), dim)) {
                    g.take(n, yLink);
                } else {
                    yLink = &(*yLink)->next;
                }
            }
            fednode_t::reduceByMerging(g.node(), dim, 0, 0);
            fed_t holes = zoneMinusZone(hull, z->zone);
            holes.subtract(g.federation());
            if (holes.isEmpty()) {
                // H is the union of Z and G: Z grows, G goes, Z is looked at again.
                z->zone = hull;
                if (n->count == 1) {
                    return;
                }
                continue;
            }
            fednode_t::reduceByMerging(holes.node, dim, 0, 0);
            fed_t rest(hull);
            rest.subtract(holes);
            fednode_t::reduceByMerging(rest.node, dim, 0, 0);
            if (g.federation().size() < rest.size()) {
                // Z and G stay, without the zones the others cover.
                fdbm_t* front = fdbm_t::create(g.node()->head);
                front->zone = z->zone;
                g.node()->head = front;
                ++g.node()->count;
                g.federation().removeRedundantZones();
                fednode_t* gn = g.node();
                if (gn->head->zone.getWord() == z->zone.getWord()) {
                    dropAt(gn, &gn->head);
                    pos = &z->next;
                } else {
                    dropAt(n, pos);
                }
                g.giveBack(n, pos);
            } else {
                // Fewer zones without Z and G: the hull minus its holes.
                dropAt(n, pos);
                appendList(n, pos, fedkernel::takeList(rest.node));
            }
        } catch (...) {
            g.giveBack(n, pos);
            throw;
        }
    }
}

void fed_t::componentReduce()
{
    fednode_t* n = node;
    if (n->count < 2) {
        return;
    }
    if (n->count == 2) {
        hullMergeReduce();
        return;
    }
    const uint32_t dim = n->dim;
    const size_t cells = static_cast<size_t>(dim) * dim;
    std::unique_ptr<uint32_t[]> heap;
    bound_t* scratch = reinterpret_cast<bound_t*>(
        cells <= stackScratchWords ? DBM_STACK_WORDS(cells) : (heap.reset(new uint32_t[cells]), heap.get()));
    ZoneList result;
    Group c(dim);
    try {
        while (n->head != fdbm_t::listEnd) {
            // A component: the first zone and every zone whose closure meets
            // the closure of a zone already in it.
            c.take(n, &n->head);
            for (const fdbm_t* member = c.node()->head; member != fdbm_t::listEnd; member = member->next) {
                for (fdbm_t** link = &n->head; *link != fdbm_t::listEnd;) {
                    if (dbm_relaxedIntersection(scratch, member->zone.getMatrix(), (*link)->zone.getMatrix(), dim)) {
                        c.take(n, link);
                    } else {
                        link = &(*link)->next;
                    }
                }
            }
            c.federation().hullMergeReduce();
            c.federation().convexReduce();
            result = fedkernel::joinShorterFirst(result, c.release());
        }
    } catch (...) {
        const ZoneList rest = fedkernel::takeList(n);
        fedkernel::giveList(n, fedkernel::joinShorterFirst(
                                   fedkernel::joinShorterFirst(result, c.release()), rest));
        throw;
    }
    fedkernel::giveList(n, result);
}

} // namespace dbm
