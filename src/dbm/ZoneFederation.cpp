// The zone handle's operations against a federation.

#include "dbm/Federation.h"

#include "base/WordArray.h"
#include "dbm/RawZone.h"

#include <vector>

namespace dbm {

namespace {

/**
 * Whether the zone in scratch slot `level` lies in the union of the zones
 * from e on. Each zone that meets it cuts off, constraint by constraint,
 * the pieces outside it, which must be covered by the later zones; what
 * remains lies in that zone. The slots above `level` hold the pieces of the
 * deeper calls (one slot per depth, at most one per zone).
 */
bool coveredFrom(bound_t* scratch, uint32_t dim, size_t level, const fdbm_t* e)
{
    const size_t cells = static_cast<size_t>(dim) * dim;
    bound_t* a = scratch + level * cells;
    bound_t* piece = a + cells;
    for (; e != fdbm_t::listEnd; e = e->next) {
        const bound_t* b = e->zone.getMatrix();
        if (!dbm_intersects(a, b, dim)) {
            continue;
        }
        for (uint32_t i = 0; i < dim; ++i) {
            for (uint32_t j = 0; j < dim; ++j) {
                const bound_t bij = b[static_cast<size_t>(i) * dim + j];
                if (i == j || bij >= a[static_cast<size_t>(i) * dim + j]) {
                    continue;
                }
                base_copyWords(piece, a, cells);
                if (dbm_constrain(piece, dim, j, i, complement(bij)) &&
                    !coveredFrom(scratch, dim, level + 1, e->next)) {
                    return false;
                }
                // What is left meets b, so it stays non-empty.
                dbm_constrain(a, dim, i, j, bij);
            }
        }
        return true;
    }
    return false;
}

} // namespace

void zone_t::convexUnionFed(const fed_t& fed)
{
    for (const zone_t& z : fed) {
        if (isEmpty()) {
            *this = z;
        } else {
            convexUnionMatrix(z.getMatrix(), z.getDimension());
        }
    }
}

bool zone_t::intersectsFed(const fed_t& fed) const
{
    return !isEmpty() && fed.intersectsZone(*this);
}

bool zone_t::isSubsetOfFed(const fed_t& fed) const
{
    if (isEmpty()) {
        return true;
    }
    if (fed.isEmpty()) {
        return false;
    }
    const uint32_t dim = getDimension();
    assert(fed.getDimension() == dim);
    for (const zone_t& z : fed) {
        if (dbm_isSubsetOrEqual(getMatrix(), z.getMatrix(), dim)) {
            return true;
        }
    }
    if (fed.size() == 1) {
        return false;
    }
    // Covered only by several zones together: split the zone along the
    // zones that meet it.
    const size_t cells = static_cast<size_t>(dim) * dim;
    std::vector<bound_t> scratch((static_cast<size_t>(fed.size()) + 1) * cells);
    base_copyWords(scratch.data(), getMatrix(), cells);
    return coveredFrom(scratch.data(), dim, 0, fed.getHead());
}

} // namespace dbm
