// Timed predecessors avoiding a bad set, and the test whether a federation
// lies within them.
//
// For one good zone G and one bad zone B, a valuation reaches G without
// passing through B when it never reaches B at all, or when it reaches G
// before B: (past(G) - past(B)) + past((past(B) & G) - B). The valuations
// of one delay line meet the convex G in one interval, so the earliest
// entry into G is the one to take, and avoiding several bad zones is
// avoiding each of them: the results for the bad zones intersect. The
// results of the good zones unite.

#include "dbm/Federation.h"

#include "dbm/FederationKernels.h"

#include <memory>

namespace dbm {

using fedkernel::appendMerged;
using fedkernel::assertSameDimension;

namespace {

/** past(G), restricted by R when given (possibly empty then). */
zone_t restrictedPast(const zone_t& g, const bound_t* restriction)
{
    zone_t d = g;
    d.down();
    if (restriction != nullptr) {
        d.intersectRaw(restriction);
    }
    return d;
}

/**
 * p is the restricted past of G, or what earlier bad zones left of it:
 * p -= BD, then the restricted past of (BD & G) - B joins it, merged. BD is
 * the restricted past of the bad zone B, whose matrix is b.
 */
void avoidBadZone(fed_t& p, const zone_t& g, const zone_t& bd, const bound_t* b, const bound_t* restriction)
{
    p.subtractZone(bd);
    zone_t common = bd;
    if (!common.intersect(g)) {
        return;
    }
    // Empty in dimension 1, where every zone is the one point.
    fed_t reached = fed_t::zoneMinusRaw(common, b);
    if (reached.isEmpty()) {
        return;
    }
    reached.down();
    if (restriction != nullptr) {
        reached.intersectRaw(restriction);
    }
    appendMerged(p, reached);
}

/**
 * The predecessors of the good zones avoiding one non-empty bad zone: its
 * matrix b, and its handle when it is a zone's (shared by its past when
 * that is the zone itself).
 */
fed_t avoidingOne(const fed_t& good, const bound_t* b, const zone_t* handle, const bound_t* restriction)
{
    const uint32_t dim = good.getDimension();
    fed_t all(dim);
    // The restricted past of B, made at the first good zone whose past meets B.
    zone_t bd = zone_t::empty(dim);
    bool made = false;
    for (const zone_t& g : good) {
        const zone_t d = restrictedPast(g, restriction);
        fed_t p(d);
        if (d.intersectsRaw(b, dim)) {
            if (!made) {
                bd = handle != nullptr ? *handle : zone_t::fromRaw(b, dim);
                bd.down();
                if (restriction != nullptr) {
                    bd.intersectRaw(restriction);
                }
                made = true;
            }
            avoidBadZone(p, g, bd, b, restriction);
        }
        appendMerged(all, p);
    }
    return all;
}

/** The restricted pasts of the bad zones, each made when first needed. */
class BadPasts
{
public:
    BadPasts(const fed_t& bad, const bound_t* r) : restriction(r), count(bad.size()) {}

    const zone_t& of(uint32_t k, const zone_t& b)
    {
        if (pasts == nullptr) {
            pasts.reset(new zone_t[count]);
            made.reset(new bool[count]());
        }
        if (!made[k]) {
            pasts[k] = restrictedPast(b, restriction);
            made[k] = true;
        }
        return pasts[k];
    }

private:
    const bound_t* restriction;
    uint32_t count;
    std::unique_ptr<zone_t[]> pasts;
    std::unique_ptr<bool[]> made;
};

/** past(A) - past(B) + past((A & past(B)) - B), with W0 = past(A). */
fed_t predecessorsOfAll(const fed_t& good, const fed_t& goodPast, const zone_t& b)
{
    zone_t bd = b;
    bd.down();
    fed_t w = goodPast;
    w.subtractZone(bd);
    fed_t reached = good;
    reached.intersectZone(bd);
    if (!reached.isEmpty()) {
        reached.subtractZone(b);
        reached.down();
        w.mergeSteal(reached);
    }
    return w;
}

inline bool zoneWiseSubset(const fed_t& f, const fed_t& g)
{
    return (f.relation(g) & Subset) != 0;
}

} // namespace

void fed_t::predecessorsAvoidingRaw(const bound_t* bad, uint32_t dim, const bound_t* restriction)
{
    if (node->count == 0) {
        return;
    }
    assertSameDimension(node, dim);
    fed_t result = avoidingOne(*this, bad, nullptr, restriction);
    swap(result);
}

void fed_t::predecessorsAvoidingZone(const zone_t& bad, const bound_t* restriction)
{
    if (node->count == 0) {
        return;
    }
    if (bad.isEmpty()) {
        down();
        if (restriction != nullptr) {
            intersectRaw(restriction);
        }
        return;
    }
    assertSameDimension(node, bad.getDimension());
    // Our own handle: the zone may be one of this list's.
    const zone_t b = bad;
    fed_t result = avoidingOne(*this, b.getMatrix(), &b, restriction);
    swap(result);
}

void fed_t::predecessorsAvoiding(const fed_t& bad, const bound_t* restriction)
{
    if (bad.node == node) {
        setEmpty();
        return;
    }
    if (bad.node->count == 1) {
        predecessorsAvoidingZone(bad.node->head->zone, restriction);
        return;
    }
    if (bad.node->count == 0) {
        down();
        if (restriction != nullptr) {
            intersectRaw(restriction);
        }
        return;
    }
    if (node->count == 0) {
        return;
    }
    assertSameDimension(node, bad.node->dim);
    const uint32_t dim = node->dim;
    BadPasts pasts(bad, restriction);
    fed_t all(dim);
    for (const zone_t& g : *this) {
        const zone_t d = restrictedPast(g, restriction);
        fed_t p(d);
        bool first = true;
        uint32_t k = 0;
        for (const zone_t& b : bad) {
            if (p.isEmpty()) {
                break;
            }
            const uint32_t index = k++;
            if (!d.intersects(b)) {
                continue;
            }
            const zone_t& bd = pasts.of(index, b);
            if (first) {
                avoidBadZone(p, g, bd, b.getMatrix(), restriction);
                first = false;
            } else {
                fed_t q(d);
                avoidBadZone(q, g, bd, b.getMatrix(), restriction);
                p.intersectWith(q);
            }
        }
        appendMerged(all, p);
    }
    swap(all);
}

bool fed_t::isIncludedInPredecessors(const fed_t& good, const fed_t& bad) const
{
    if (node->count == 0) {
        return true;
    }
    if (good.node->count == 0 || good.node == bad.node) {
        return false;
    }
    assertSameDimension(node, good.node->dim);
    assertSameDimension(node, bad.node->count == 0 ? node->dim : bad.node->dim);
    fed_t goodPast = good;
    goodPast.down();
    if (!zoneWiseSubset(*this, goodPast)) {
        return false;
    }
    if (bad.node->count == 0) {
        return true;
    }
    const fdbm_t* b = bad.node->head;
    fed_t w = predecessorsOfAll(good, goodPast, b->zone);
    if (bad.node->count == 1) {
        return isSubsetOf(w);
    }
    if (!zoneWiseSubset(*this, w)) {
        return false;
    }
    for (b = b->next; b != fdbm_t::listEnd; b = b->next) {
        const fed_t wk = predecessorsOfAll(good, goodPast, b->zone);
        if (!zoneWiseSubset(*this, wk)) {
            return false;
        }
        w.intersectWith(wk);
    }
    return isSubsetOf(w);
}

} // namespace dbm
