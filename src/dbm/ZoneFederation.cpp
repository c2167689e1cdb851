// The zone handle's operations against a federation.

#include "dbm/Federation.h"

#include "dbm/FederationKernels.h"

namespace dbm {

void zone_t::convexUnionFed(const fed_t& fed)
{
    // Each zone of the federation widens this handle by convex union; while the handle is empty it
    // just takes the zone, so an empty federation leaves it unchanged.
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
    // An empty zone intersects nothing.
    return !isEmpty() && fed.intersectsZone(*this);
}

bool zone_t::isSubsetOfFed(const fed_t& fed) const
{
    // An empty zone is a subset of any federation, including an empty one, while a non-empty zone
    // is never a subset of an empty federation.
    if (isEmpty()) {
        return true;
    }
    if (fed.isEmpty()) {
        return false;
    }
    assert(fed.getDimension() == getDimension());
    return fedkernel::coversMatrix(fed.getNode(), getMatrix(), this);
}

} // namespace dbm
