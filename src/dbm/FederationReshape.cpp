// Operations that give a federation a new shape as a whole: convex unions,
// the two standard initial federations and changes of the clock set.

#include "dbm/Federation.h"

#include "base/BitUtilities.h"
#include "base/WordArray.h"
#include "dbm/FederationKernels.h"
#include "dbm/RawKernels.h"
#include "dbm/RawZone.h"

namespace dbm {

using fedkernel::assertSameDimension;

// --- Convex unions -------------------------------------------------------------------------

void fed_t::convexUnionRaw(const bound_t* matrix)
{
    // After convexHull only the head zone is read and widened with the matrix.
    convexHull();
    if (node->count == 0) {
        assignRaw(matrix);
        return;
    }
    zone_t hull = node->head->zone;
    hull.convexUnionRaw(matrix);
    // The federation is reassigned only when the widened zone's word differs from the head's.
    if (hull.getWord() != node->head->zone.getWord()) {
        assignZone(hull);
    }
}

void fed_t::convexUnionZone(const zone_t& zone)
{
    convexHull();
    // An empty zone leaves the hull already computed.
    if (zone.isEmpty()) {
        return;
    }
    if (node->count == 0) {
        assignZone(zone);
        return;
    }
    assertSameDimension(node, zone.getDimension());
    zone_t hull = node->head->zone;
    hull.convexUnion(zone);
    if (hull.getWord() != node->head->zone.getWord()) {
        assignZone(hull);
    }
}

void fed_t::convexUnionFed(const fed_t& other)
{
    // An empty other federation adds nothing, so only the hull of this one is taken.
    if (other.node->count == 0) {
        convexHull();
        return;
    }
    // The other federation is first folded into one zone of its own dimension, starting from an
    // empty zone.
    zone_t others = zone_t::empty(other.node->dim);
    others.convexUnionFed(other);
    convexUnionZone(others);
}

// --- Initial federations -------------------------------------------------------------------

void fed_t::setUnconstrained()
{
    const uint32_t dim = node->dim;
    // Already the single unconstrained zone, so no new zone is assigned.
    if (node->count == 1 && dbm_isUnconstrained(node->head->zone.getMatrix(), dim)) {
        return;
    }
    assignZone(zone_t::unconstrained(dim));
}

void fed_t::setToZero()
{
    const uint32_t dim = node->dim;
    // A result of 0 means no word of the single zone differs from leZero, so it already is the
    // zero zone.
    if (node->count == 1 &&
        base_anyDiffers(reinterpret_cast<const uint32_t*>(node->head->zone.getMatrix()),
                        static_cast<size_t>(dim) * dim, static_cast<uint32_t>(leZero)) == 0) {
        return;
    }
    assignZone(zone_t::zero(dim));
}

// --- Clock changes ---------------------------------------------------------------------------

void fed_t::changeClocks(const int32_t* oldOf, uint32_t newDim)
{
    if (node->count == 0) {
        setEmptyWithDimension(newDim);
        return;
    }
    // Below two clocks the result is the unit zone whatever the zones were.
    if (newDim < 2) {
        assignZone(unitZone());
        return;
    }
    // setMutable comes first because the zones are changed in place.
    setMutable();
    fdbm_t* e = node->head;
    try {
        for (; e != fdbm_t::listEnd; e = e->next) {
            e->zone.changeClocks(oldOf, newDim);
        }
    } catch (...) {
        // The zones before e have the new dimension: they go, so that the
        // list keeps one dimension.
        while (node->head != e) {
            fdbm_t* done = node->head;
            node->head = done->next;
            fdbm_t::release(done);
            --node->count;
        }
        throw;
    }
    // The dimension is set only after every zone has the new one.
    node->dim = newDim;
}

void fed_t::shrinkExpand(const uint32_t* oldClocks, const uint32_t* newClocks, size_t words, uint32_t* positions)
{
    if (words == 0 || base_areWordsEqual(oldClocks, newClocks, words)) {
        return;
    }
    // The new dimension is the number of set bits; for one word 0b1011 it is 3.
    uint32_t newDim = 0;
    for (size_t w = 0; w < words; ++w) {
        newDim += static_cast<uint32_t>(__builtin_popcount(newClocks[w]));
    }
    if (node->count == 0) {
        // positions is filled even when there are no zones.
        base_indexSetBits(newClocks, words, positions);
        setEmptyWithDimension(newDim);
        return;
    }
    if (newDim < 2) {
        assignZone(unitZone());
        positions[0] = 0;
        return;
    }
    // 32 entries per word, one for each bit a word of clock flags can hold.
    int32_t* const oldOf = reinterpret_cast<int32_t*>(DBM_STACK_WORDS(words * 32));
    dbm_computeClockMapping(oldClocks, newClocks, words, positions, oldOf);
    changeClocks(oldOf, newDim);
}

} // namespace dbm
