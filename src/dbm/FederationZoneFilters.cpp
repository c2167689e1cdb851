// Filters over the zone list: the borders of a federation on its
// non-strict upper or lower bounds, its bounded and unbounded parts, the
// addition of relaxed copies of the zones, and the extrapolation by maximal
// constants that keeps given (diagonal) constraints.

#include "dbm/Federation.h"

#include "dbm/FederationKernels.h"
#include "dbm/RawZoneExtrapolation.h"

namespace dbm {

using fedkernel::appendMerged;

namespace {

/**
 * The border on the upper (or lower) bounds: for every zone, the faces
 * where a clock sits on a non-strict bound of that zone; then, when there
 * are several zones, the points inside another zone's strict version go.
 */
fed_t border(const fed_t& fed, bool upper)
{
    const uint32_t dim = fed.getDimension();
    fed_t result(dim);
    for (const zone_t& z : fed) {
        fedkernel::ListBuilder faces;
        for (uint32_t i = 1; i < dim; ++i) {
            // Infinity is strict, so only finite bounds qualify.
            const bound_t b = upper ? z(i, 0) : z(0, i);
            if (isStrict(b)) {
                continue;
            }
            // 2 - b is the non-strict bound with the negated constant:
            // x_i >= c against x_i <= c, x_i <= c against x_i >= c.
            zone_t face = z;
            if (upper ? face.constrain(0, i, 2 - b) : face.constrain(i, 0, 2 - b)) {
                faces.push(std::move(face));
            }
        }
        if (faces.size() != 0) {
            const uint32_t n = faces.size();
            fed_t t = fed_t::adopt(fednode_t::create(dim, n, faces.getHead()));
            faces.take();
            appendMerged(result, t);
        }
    }
    if (fed.size() >= 2) {
        for (const zone_t& z : fed) {
            if (result.isEmpty()) {
                break;
            }
            zone_t inner = z;
            if (upper ? inner.makeUpperStrict() : inner.makeLowerStrict()) {
                result.subtractZone(inner);
            }
        }
    }
    return result;
}

/** The zones whose boundedness is the one asked for, added by the inclusion rule. */
fed_t partOf(const fed_t& fed, bool unbounded)
{
    const uint32_t dim = fed.getDimension();
    fed_t result(dim);
    for (const zone_t& z : fed) {
        if (dbm_isUnbounded(z.getMatrix(), dim) == unbounded) {
            result.unionWithZone(z);
        }
    }
    return result;
}

} // namespace

fed_t fed_t::upperBorder() const
{
    if (node->count == 0) {
        return *this;
    }
    if (node->dim < 2) {
        return fed_t(node->dim);
    }
    return border(*this, true);
}

fed_t fed_t::lowerBorder() const
{
    if (node->count == 0 || node->dim < 2) {
        return *this;
    }
    return border(*this, false);
}

fed_t fed_t::boundedPart() const
{
    return partOf(*this, false);
}

fed_t fed_t::unboundedPart() const
{
    return partOf(*this, true);
}

void fed_t::addRelaxedZones()
{
    setMutable();
    fedkernel::ListBuilder originals;
    for (fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
        zone_t original = e->zone;
        originals.push(std::move(original));
        // The block is shared now, so relaxing copies it.
        e->zone.relaxBounds();
    }
    if (originals.size() == 0) {
        return;
    }
    const uint32_t n = originals.size();
    fed_t s = adopt(fednode_t::create(node->dim, n, originals.getHead()));
    originals.take();
    steal(s);
}

void fed_t::extrapolateMWithDiagonals(const constraint_t* first, const constraint_t* last, const int32_t* max)
{
    if (node->count == 0) {
        return;
    }
    setMutable();
    fednode_t* n = node;
    const uint32_t dim = n->dim;

    // Split every zone that lies on neither side of a constraint into its
    // part inside the constraint (inserted behind it) and its part outside.
    for (const constraint_t* c = first; c != last; ++c) {
        const bound_t negated = complement(c->bound);
        for (fdbm_t* e = n->head; e != fdbm_t::listEnd; e = e->next) {
            if (c->bound >= e->zone(c->i, c->j) || negated >= e->zone(c->j, c->i)) {
                continue;
            }
            fdbm_t* inside = fdbm_t::create(e->next);
            try {
                inside->zone = e->zone;
                inside->zone.constrain(c->i, c->j, c->bound);
            } catch (...) {
                fdbm_t::release(inside);
                throw;
            }
            e->next = inside;
            ++n->count;
            e->zone.constrain(c->j, c->i, negated);
            e = inside;
        }
    }

    // Each zone is extrapolated and cut back to the sides it lies on.
    const size_t count = static_cast<size_t>(last - first);
    fedkernel::ScratchArray<constraint_t, 16> sides(count);
    for (fdbm_t* e = n->head; e != fdbm_t::listEnd; e = e->next) {
        for (size_t k = 0; k < count; ++k) {
            sides[k] = fdbm_t::sideOfConstraint(e, first[k]);
        }
        dbm_extrapolateM(e->zone.getMutableMatrix(), dim, max);
        for (size_t k = 0; k < count; ++k) {
            // The zone lay on this side before it grew: it cannot empty.
            const bool nonEmpty = fdbm_t::constrainSide(e, sides[k]);
            assert(nonEmpty);
            (void)nonEmpty;
        }
    }
    fednode_t::reduceByMerging(n, dim, 0, 0);
}

} // namespace dbm
