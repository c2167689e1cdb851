// The zone handle's operations against a federation.

#include "dbm/Federation.h"

namespace dbm {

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
    // Covered only by several zones together, if at all.
    fed_t rest(*this);
    rest.subtract(fed);
    return rest.isEmpty();
}

} // namespace dbm
