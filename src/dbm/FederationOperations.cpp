// Operations that apply one zone operation to every zone of a federation in
// list order (updateZones in FederationKernels.h). A shared node stays
// shared when no zone changes; otherwise the result is a private list in
// reverse order. Zones that an operation empties are removed, the others
// keep their relative order.

#include "dbm/Federation.h"

#include "dbm/FederationKernels.h"
#include "dbm/RawZone.h"
#include "dbm/RawZoneExtrapolation.h"

#include <algorithm>
#include <limits>

namespace dbm {

namespace {

// Adapts a change that never empties a zone to updateZones, which removes a zone when its
// operation returns false: the wrapper runs the change and always reports true.
constexpr auto kept = [](auto&& change) {
    return [change](zone_t& z) {
        change(z);
        return true;
    };
};

} // namespace

void fed_t::up()
{
    updateZones(kept([](zone_t& z) { z.up(); }));
}

void fed_t::upStopped(const uint32_t* stopped)
{
    // A null table selects the plain up, with no zone treated as stopped.
    if (stopped == nullptr) {
        up();
    } else {
        updateZones(kept([stopped](zone_t& z) { z.upStopped(stopped); }));
    }
}

void fed_t::down()
{
    updateZones(kept([](zone_t& z) { z.down(); }));
}

void fed_t::downStopped(const uint32_t* stopped)
{
    if (stopped == nullptr) {
        down();
    } else {
        updateZones(kept([stopped](zone_t& z) { z.downStopped(stopped); }));
    }
}

void fed_t::unconstrainClock(uint32_t k)
{
    updateZones(kept([k](zone_t& z) { z.unconstrainClock(k); }));
}

void fed_t::unboundAbove(uint32_t k)
{
    updateZones(kept([k](zone_t& z) { z.unboundAbove(k); }));
}

void fed_t::unboundBelow(uint32_t k)
{
    updateZones(kept([k](zone_t& z) { z.unboundBelow(k); }));
}

void fed_t::unboundAllAbove()
{
    updateZones(kept([](zone_t& z) { z.unboundAllAbove(); }));
}

void fed_t::unboundAllBelow()
{
    updateZones(kept([](zone_t& z) { z.unboundAllBelow(); }));
}

void fed_t::assignValue(uint32_t x, int32_t value)
{
    updateZones(kept([x, value](zone_t& z) { z.assignValue(x, value); }));
}

void fed_t::assignClock(uint32_t x, uint32_t y)
{
    // Copying a clock into itself changes no zone, so no zone is visited then.
    if (x != y) {
        updateZones(kept([x, y](zone_t& z) { z.assignClock(x, y); }));
    }
}

void fed_t::shiftClock(uint32_t x, int32_t value)
{
    // A shift by zero changes nothing, so the list is left alone.
    if (value != 0) {
        updateZones(kept([x, value](zone_t& z) { dbm_shiftClock(z.getMutableMatrix(), z.getDimension(), x, value); }));
    }
}

void fed_t::updateClock(uint32_t x, uint32_t y, int32_t value)
{
    // Only x equal to y with value 0 is skipped; that case assigns a clock its own value.
    if (x != y || value != 0) {
        updateZones(kept([x, y, value](zone_t& z) { z.updateClock(x, y, value); }));
    }
}

void fed_t::exchangeClocks(uint32_t a, uint32_t b)
{
    updateZones(kept([a, b](zone_t& z) { z.exchangeClocks(a, b); }));
}

void fed_t::makeNonStrict()
{
    updateZones(kept([](zone_t& z) { z.makeNonStrict(); }));
}

void fed_t::makeRowNonStrict(uint32_t k)
{
    updateZones(kept([k](zone_t& z) { z.makeRowNonStrict(k); }));
}

void fed_t::makeColumnNonStrict(uint32_t k)
{
    updateZones(kept([k](zone_t& z) { z.makeColumnNonStrict(k); }));
}

fed_t& fed_t::makeUpperStrict()
{
    // Unlike the kept operations above, makeUpperStrict reports whether the zone survives, so
    // zones it empties are removed from the list.
    updateZones([](zone_t& z) { return z.makeUpperStrict(); });
    return *this;
}

fed_t& fed_t::makeLowerStrict()
{
    updateZones([](zone_t& z) { return z.makeLowerStrict(); });
    return *this;
}

// --- Constraining ---------------------------------------------------------------

bool fed_t::constrain(uint32_t i, uint32_t j, bound_t b)
{
    // On a shared node, every zone is first checked without making the node private or copying any
    // block.
    if (node->refCount > 1) {
        // Guards and invariants mostly hold already: one look at each
        // zone's entry settles that before any handle is touched.
        const size_t p = static_cast<size_t>(i) * node->dim + j;
        const fdbm_t* e = node->head;
        // A zone needs work only when b is below its entry. The walk stops at the first such zone.
        while (e != fdbm_t::listEnd && b >= e->zone.getMatrix()[p]) {
            e = e->next;
        }
        // No zone is tightened, so the node stays shared and only the emptiness result is
        // returned.
        if (e == fdbm_t::listEnd) {
            return node->count != 0;
        }
    }
    return updateZones([i, j, b](zone_t& z) { return z.constrain(i, j, b); });
}

bool fed_t::constrainList(const constraint_t* constraints, size_t n)
{
    // A single constraint goes through constrain so that it gets the shared-node shortcut above.
    if (n == 1) {
        return constrain(constraints[0].i, constraints[0].j, constraints[0].bound);
    }
    return updateZones([constraints, n](zone_t& z) { return z.constrainList(constraints, n); });
}

bool fed_t::restrictClockToValue(uint32_t x, int32_t value)
{
    return updateZones([x, value](zone_t& z) { return z.restrictClockToValue(x, value); });
}

bool fed_t::constrainIndexed(const uint32_t* table, const constraint_t* constraints, size_t n)
{
    return updateZones([table, constraints, n](zone_t& z) { return z.constrainIndexed(table, constraints, n); });
}

bool fed_t::constrainIndexed(const uint32_t* table, const ConstraintArray& list)
{
    return constrainIndexed(table, list.constraints, list.count);
}

bool fed_t::constrainIndexed(const uint32_t* table, const std::vector<constraint_t>& list)
{
    return constrainIndexed(table, list.data(), list.size());
}

// --- Extrapolations and widening ----------------------------------------------------

void fed_t::extrapolateMPlus(const int32_t* max)
{
    updateZones(kept([max](zone_t& z) { dbm_extrapolateMPlus(z.getMutableMatrix(), z.getDimension(), max); }));
}

void fed_t::extrapolateM(const int32_t* max)
{
    updateZones(kept([max](zone_t& z) { dbm_extrapolateM(z.getMutableMatrix(), z.getDimension(), max); }));
}

void fed_t::extrapolateLUPlus(const int32_t* lower, const int32_t* upper)
{
    updateZones(kept([lower, upper](zone_t& z) {
        dbm_extrapolateLUPlus(z.getMutableMatrix(), z.getDimension(), lower, upper);
    }));
}

void fed_t::extrapolateLU(const int32_t* lower, const int32_t* upper)
{
    updateZones(kept([lower, upper](zone_t& z) {
        dbm_extrapolateLU(z.getMutableMatrix(), z.getDimension(), lower, upper);
    }));
}

void fed_t::widenUpperBounds()
{
    updateZones(kept([](zone_t& z) {
        const uint32_t dim = z.getDimension();
        bound_t* m = z.getMutableMatrix();
        for (uint32_t i = 1; i < dim; ++i) {
            // Entry (i, 0), at index i * dim, is the one widened for each clock i from 1.
            bound_t& upper = m[static_cast<size_t>(i) * dim];
            if (upper != infinity) {
                // This gives the smallest even value strictly above upper: 6 and 7 both become 8.
                // Entries equal to infinity stay as they are.
                upper = (upper | 1) + 1;
            }
        }
        // Relaxing bounds cannot empty a zone.
        const bool nonEmpty = dbm_close(m, dim);
        assert(nonEmpty);
        (void)nonEmpty;
    }));
}

void fed_t::convexHull()
{
    fednode_t* n = node;
    // An empty list or a single zone is already its own hull.
    if (n->count <= 1) {
        return;
    }
    // Zone 0 starts the hull and each later zone is united into it. The new one-zone list then
    // replaces the shared one through replaceShared.
    if (n->refCount > 1) {
        // The hull of a shared list goes into a new node of its own: the old
        // list would only be copied to be released.
        zone_t hull = n->head->zone;
        for (const fdbm_t* e = n->head->next; e != fdbm_t::listEnd; e = e->next) {
            hull.convexUnion(e->zone);
        }
        fedkernel::ListBuilder list;
        list.push(std::move(hull));
        replaceShared(list.getHead(), 1);
        // take runs after replaceShared, so the builder's destructor does not release the chain
        // now held by the node.
        list.take();
        return;
    }
    fdbm_t* first = n->head;
    // On a private list, the head absorbs each following zone. That zone is unlinked and released
    // until count is 1.
    while (first->next != fdbm_t::listEnd) {
        fdbm_t* e = first->next;
        first->zone.convexUnion(e->zone);
        first->next = e->next;
        fdbm_t::release(e);
        --n->count;
    }
}

int32_t fed_t::maxWithOthersZero(uint32_t x)
{
    // Zones that zeroOtherClocks empties are dropped before the scan, so only surviving zones
    // count.
    updateZones([x](zone_t& z) { return z.zeroOtherClocks(x); });
    const uint32_t dim = node->dim;
    // Starting at 0, an empty result gives 0 and negative constants never lower the answer.
    int32_t largest = 0;
    for (const fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
        // Entry (x, 0) of each zone, at index x * dim, supplies the constant compared.
        largest = std::max(largest, boundConstant(e->zone.getMatrix()[static_cast<size_t>(x) * dim]));
    }
    return largest;
}

zone_t fed_t::beyondBoundsZone(const int32_t* bounds) const
{
    const uint32_t dim = node->dim;
    // The zone starts from strictlyAbove of the bounds. Then each entry (0, i) becomes the least
    // of its own value and that entry in every zone.
    zone_t z = zone_t::strictlyAbove(bounds, dim);
    // With dimension 1 there is no clock to adjust, and an empty federation leaves the start zone
    // unchanged.
    if (dim > 1 && node->count != 0) {
        bound_t* m = z.getMutableMatrix();
        for (const fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
            const bound_t* row0 = e->zone.getMatrix();
            for (uint32_t i = 1; i < dim; ++i) {
                m[i] = std::min(m[i], row0[i]);
            }
        }
    }
    return z;
}

} // namespace dbm
