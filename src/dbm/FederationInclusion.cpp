// Intersection of federations with federations, zones and raw matrices, and
// the exact inclusion and relation tests, which subtract.

#include "dbm/Federation.h"

#include "dbm/FederationKernels.h"
#include "dbm/RawZone.h"

namespace dbm {

using fedkernel::assertSameDimension;

namespace {

/**
 * Intersects every zone of a private list with r in place and removes the
 * zones this empties. A shared block that strictly includes r would only be
 * copied to become r: the first such zone takes r (the handle's block when
 * r is a zone's, else a fresh copy) and the later ones would repeat it, so
 * they go.
 */
void intersectList(fednode_t* node, const bound_t* r, const zone_t* handle)
{
    assert(node->refCount == 1);
    const uint32_t dim = node->dim;
    bool taken = false;
    fdbm_t** link = &node->head;
    while (*link != fdbm_t::listEnd) {
        fdbm_t* t = *link;
        if (t->zone.intersectMatrix(r, dim)) {
            if (taken) {
                t->zone = zone_t::empty(dim);
            } else {
                t->zone = handle != nullptr ? *handle : zone_t::fromRaw(r, dim);
                taken = true;
            }
        }
        if (t->zone.isEmpty()) {
            *link = t->next;
            fdbm_t::release(t);
            --node->count;
        } else {
            link = &t->next;
        }
    }
}

/** Every zone of the list lies inside the matrix. */
bool allInside(const fednode_t* node, const bound_t* matrix)
{
    for (const fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
        if (!dbm_isSubsetOrEqual(e->zone.getMatrix(), matrix, node->dim)) {
            return false;
        }
    }
    return true;
}

/** Some zone of the list includes the matrix. */
bool someZoneContains(const fednode_t* node, const bound_t* matrix)
{
    for (const fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
        if (dbm_isSubsetOrEqual(matrix, e->zone.getMatrix(), node->dim)) {
            return true;
        }
    }
    return false;
}

} // namespace

void fednode_t::intersectZone(fednode_t* node, const zone_t& zone)
{
    assert(node->count == 0 || zone.getDimension() == node->dim);
    if (zone.isEmpty()) {
        fdbm_t::releaseList(node->head);
        fedkernel::giveList(node, fedkernel::ZoneList());
        return;
    }
    // Our own handle: the zone may be one of this list's, which may be released.
    const zone_t r = zone;
    intersectList(node, r.getMatrix(), &r);
}

void fednode_t::intersectRaw(fednode_t* node, const bound_t* matrix, uint32_t dim)
{
    assertSameDimension(node, dim);
    intersectList(node, matrix, nullptr);
}

// --- Intersection ------------------------------------------------------------------------

void fed_t::intersectRaw(const bound_t* matrix)
{
    if (node->count == 0 || (node->refCount > 1 && allInside(node, matrix))) {
        return;
    }
    setMutable();
    intersectList(node, matrix, nullptr);
    fednode_t::reduceByMerging(node, node->dim, 0, 0);
}

void fed_t::intersectZone(const zone_t& zone)
{
    if (zone.isEmpty()) {
        setEmpty();
        return;
    }
    if (node->count == 0) {
        return;
    }
    assertSameDimension(node, zone.getDimension());
    const zone_t r = zone;
    if (node->refCount > 1 && allInside(node, r.getMatrix())) {
        return;
    }
    setMutable();
    intersectList(node, r.getMatrix(), &r);
    fednode_t::reduceByMerging(node, node->dim, 0, 0);
}

void fed_t::intersectWith(const fed_t& other)
{
    const fednode_t* o = other.node;
    if (o == node) {
        return;
    }
    if (o->count == 0) {
        setEmpty();
        return;
    }
    if (node->count == 0) {
        return;
    }
    assertSameDimension(node, o->dim);
    if (o->count == 1) {
        intersectZone(o->head->zone);
        return;
    }
    const uint32_t dim = node->dim;
    setMutable();
    // The intersections with the other's later zones gather in r, each
    // new batch reduced against what is there; the own list takes the
    // first zone in place and joins last.
    fed_t r(dim);
    for (const fdbm_t* g = o->head->next; g != fdbm_t::listEnd; g = g->next) {
        const uint32_t reduced = r.node->count;
        fed_t t = adopt(fednode_t::create(dim, 0, fdbm_t::listEnd));
        t.node->head = fdbm_t::copyList(node->head, fdbm_t::listEnd);
        t.node->count = node->count;
        intersectList(t.node, g->zone.getMatrix(), &g->zone);
        r.stealAppend(t);
        fednode_t::reduceByMerging(r.node, dim, reduced, 0);
    }
    intersectList(node, o->head->zone.getMatrix(), &o->head->zone);
    const uint32_t reduced = r.node->count;
    node->head = fdbm_t::concat(r.node->head, node->head);
    node->count += reduced;
    fedkernel::takeList(r.node);
    fednode_t::reduceByMerging(node, dim, reduced, 0);
}

// --- Inclusion and relation ---------------------------------------------------------------------

bool fed_t::isSubsetOf(const fed_t& other) const
{
    const fednode_t* o = other.node;
    if (node->count == 0 || o == node) {
        return true;
    }
    if (o->count == 0) {
        return false;
    }
    assertSameDimension(node, o->dim);
    if (node->count == 1) {
        return node->head->zone.isSubsetOfFed(other);
    }
    // Zones inside a single zone of the other need no subtraction; the
    // others are subtracted from together.
    uint32_t open = 0;
    for (const fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
        open += someZoneContains(o, e->zone.getMatrix()) ? 0 : 1;
    }
    if (open == 0) {
        return true;
    }
    if (o->count == 1) {
        return false;
    }
    if (open == node->count) {
        fed_t rest = *this;
        rest.subtract(other);
        return rest.isEmpty();
    }
    fedkernel::ListBuilder list;
    for (const fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
        if (!someZoneContains(o, e->zone.getMatrix())) {
            zone_t z = e->zone;
            list.push(std::move(z));
        }
    }
    fed_t rest = adopt(fednode_t::create(node->dim, list.size(), list.getHead()));
    list.take();
    rest.subtract(other);
    return rest.isEmpty();
}

relcode_t fed_t::exactRelation(const fed_t& other) const
{
    if (other.node == node) {
        return Equal;
    }
    if (other.node->dim != node->dim) {
        return Different;
    }
    uint32_t r = Different;
    if (isSubsetOf(other)) {
        r |= Subset;
    }
    if (other.isSubsetOf(*this)) {
        r |= Superset;
    }
    return static_cast<relcode_t>(r);
}

bool fed_t::containsRaw(const bound_t* matrix, uint32_t dim) const
{
    assertSameDimension(node, dim);
    if (node->count == 0) {
        return false;
    }
    if (dim < 2 || someZoneContains(node, matrix)) {
        return true;
    }
    if (node->count == 1) {
        return false;
    }
    fed_t rest(matrix, dim);
    rest.subtract(*this);
    return rest.isEmpty();
}

relcode_t fed_t::exactRelationRaw(const bound_t* matrix, uint32_t dim) const
{
    if (dim != node->dim) {
        return Different;
    }
    uint32_t r = Different;
    if (containsRaw(matrix, dim)) {
        r |= Superset;
    }
    if (isSubsetOfRaw(matrix, dim)) {
        r |= Subset;
    }
    return static_cast<relcode_t>(r);
}

} // namespace dbm
