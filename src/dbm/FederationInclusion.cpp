// Intersection of federations with federations, zones and raw matrices, and
// the exact inclusion and relation tests, which subtract.

#include "dbm/Federation.h"

#include "dbm/FederationKernels.h"
#include "dbm/RawKernels.h"
#include "dbm/RawZone.h"

#include <memory>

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

/** Scratch up to this many words lives on the stack, more on the heap. */
constexpr size_t stackScratchWords = 4096;

} // namespace

bool fedkernel::coversMatrix(const fednode_t* node, const bound_t* a, const zone_t* handle)
{
    const uint32_t dim = node->dim;
    for (const fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
        if (dbm_isSubsetOrEqual(a, e->zone.getMatrix(), dim)) {
            return true;
        }
    }
    if (node->count < 2) {
        return false;
    }
    const size_t cells = static_cast<size_t>(dim) * dim;
    // The matrices of the zones that meet a, then their hull.
    const size_t pointerWords = node->count * (sizeof(void*) / sizeof(uint32_t));
    const size_t words = pointerWords + cells;
    std::unique_ptr<uint32_t[]> heap;
    uint32_t* scratch = words <= stackScratchWords ? DBM_STACK_WORDS(words) : nullptr;
    if (scratch == nullptr) {
        heap.reset(new uint32_t[words]);
        scratch = heap.get();
    }
    const bound_t** const meeting = reinterpret_cast<const bound_t**>(scratch);
    bound_t* const hull = reinterpret_cast<bound_t*>(scratch + pointerWords);
    uint32_t n = 0;
    for (const fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
        const bound_t* m = e->zone.getMatrix();
        if (dbm_intersects(a, m, dim)) {
            if (n == 0) {
                dbm_copy(hull, m, dim);
            } else {
                dbm_convexUnion(hull, m, dim);
            }
            meeting[n++] = m;
        }
    }
    if (n < 2 || !dbm_isSubsetOrEqual(a, hull, dim)) {
        return false;
    }
    // The node holds the meeting zones' blocks while rest is cut.
    fed_t rest = handle != nullptr ? fed_t(*handle) : fed_t(a, dim);
    for (uint32_t k = 0; k < n; ++k) {
        rest.subtractRaw(meeting[k]);
        if (rest.isEmpty()) {
            return true;
        }
    }
    return false;
}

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
    for (const fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
        if (!fedkernel::coversMatrix(o, e->zone.getMatrix(), &e->zone)) {
            return false;
        }
    }
    return true;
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
    return dim < 2 || fedkernel::coversMatrix(node, matrix, nullptr);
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
