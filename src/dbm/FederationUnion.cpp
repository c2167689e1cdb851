// Union and the zone list as a whole: adding zones by the inclusion rule,
// assignment, moving zones between federations, and adding, detaching and
// removing list nodes.
//
// Inclusion rule for one added zone A: every existing zone inside A (or
// equal to it) is removed, and A is pushed at the front unless an existing
// zone strictly contains it. So of two equal zones the added one stays, at
// the front. On a shared node the rule is first tried without changing
// anything; the node is copied only when A would change the list.

#include "dbm/Federation.h"

#include "base/WordArray.h"
#include "dbm/FederationKernels.h"

#include <utility>

namespace dbm {

using fedkernel::assertSameDimension;

namespace {

/** What the inclusion rule would do to a list: nothing, only add A, or remove zones. */
enum class Inclusion
{
    Nothing,
    AddOnly,
    Remove
};

Inclusion foresee(const fednode_t* n, const bound_t* a)
{
    bool inside = false;
    for (const fdbm_t* e = n->head; e != fdbm_t::listEnd; e = e->next) {
        const relcode_t r = dbm_relation(e->zone.getMatrix(), a, n->dim);
        if ((r & Subset) != 0) {
            return Inclusion::Remove;
        }
        inside |= r == Superset;
    }
    return inside ? Inclusion::Nothing : Inclusion::AddOnly;
}

/**
 * Removes the zones of a private node that lie in A; returns whether no
 * remaining zone strictly contains A.
 */
bool removeIncluded(fednode_t* n, const bound_t* a)
{
    bool add = true;
    fdbm_t** link = &n->head;
    for (fdbm_t* e = *link; e != fdbm_t::listEnd; e = *link) {
        const relcode_t r = dbm_relation(e->zone.getMatrix(), a, n->dim);
        if ((r & Subset) != 0) {
            *link = e->next;
            fdbm_t::release(e);
            --n->count;
        } else {
            add &= r != Superset;
            link = &e->next;
        }
    }
    return add;
}

/** A block of the dimension with one reference, its matrix not written yet. */
zone_t uninitialisedZone(uint32_t dim)
{
    zoneblock_t* b = zone_t::allocateBlock(dim);
    b->info = dim;
    b->refCount = 1;
    return zone_t::adopt(b);
}

/** A list node for a zone about to be pushed, given back to the pool unless taken. */
class SpareListNode
{
public:
    SpareListNode() : n(fdbm_t::create(fdbm_t::listEnd)) {}
    SpareListNode(const SpareListNode&) = delete;
    SpareListNode& operator=(const SpareListNode&) = delete;
    ~SpareListNode()
    {
        if (n != nullptr) {
            fdbm_t::release(n);
        }
    }

    /** Pushes the zone at the front of the node's list. */
    void pushOnto(fednode_t* node, zone_t&& zone) noexcept
    {
        n->zone = std::move(zone);
        n->next = node->head;
        node->head = n;
        ++node->count;
        n = nullptr;
    }

private:
    fdbm_t* n;
};

} // namespace

void fed_t::addByInclusion(const bound_t* matrix, const zone_t* zone)
{
    Inclusion what = Inclusion::Remove;
    if (node->refCount > 1) {
        what = foresee(node, matrix);
        if (what == Inclusion::Nothing) {
            return;
        }
    }
    // Everything that can fail is done before the list changes: the list
    // node is taken and the added handle holds its block. A handle of its
    // own also keeps the zone alive when it is one of this list's zones,
    // which the rule may release.
    SpareListNode spare;
    zone_t added = zone != nullptr ? *zone : uninitialisedZone(node->dim);
    auto push = [&] {
        if (zone == nullptr) {
            const uint32_t dim = node->dim;
            base_copyWords(added.getMutableMatrix(), matrix, static_cast<size_t>(dim) * dim);
        }
        spare.pushOnto(node, std::move(added));
    };
    if (node->refCount > 1) {
        makePrivate();
        if (what == Inclusion::AddOnly) {
            push();
            return;
        }
    }
    if (removeIncluded(node, matrix)) {
        push();
    }
}

void fed_t::unionWith(const fed_t& other)
{
    if (other.node == node || other.node->count == 0) {
        return;
    }
    if (node->count == 0) {
        *this = other;
        return;
    }
    assertSameDimension(node, other.node->dim);
    // The other's list is a different node: adding to this one never changes it.
    for (const fdbm_t* g = other.node->head; g != fdbm_t::listEnd; g = g->next) {
        addByInclusion(g->zone.getMatrix(), &g->zone);
    }
}

void fed_t::unionWithZone(const zone_t& zone)
{
    if (node->count == 0) {
        assignZone(zone);
        return;
    }
    if (zone.isEmpty()) {
        return;
    }
    assertSameDimension(node, zone.getDimension());
    addByInclusion(zone.getMatrix(), &zone);
}

void fed_t::unionWithRaw(const bound_t* matrix)
{
    if (node->count == 0) {
        assignRaw(matrix);
        return;
    }
    addByInclusion(matrix, nullptr);
}

bool fed_t::removeIncludedInRaw(const bound_t* matrix, uint32_t dim)
{
    assertSameDimension(node, dim);
    if (node->refCount > 1) {
        const Inclusion what = foresee(node, matrix);
        if (what != Inclusion::Remove) {
            return what == Inclusion::AddOnly;
        }
        makePrivate();
    }
    return removeIncluded(node, matrix);
}

// --- Assignment -------------------------------------------------------------------------

void fed_t::assignRaw(const bound_t* matrix)
{
    fednode_t* n = node;
    const uint32_t dim = n->dim;
    if (n->refCount == 1 && n->count == 1) {
        n->head->zone.assignRaw(matrix, dim);
        return;
    }
    zone_t z = zone_t::fromRaw(matrix, dim);
    fedkernel::ListBuilder list;
    list.push(std::move(z));
    if (n->refCount > 1) {
        replaceShared(list.getHead(), 1);
    } else {
        fdbm_t::releaseList(n->head);
        n->head = list.getHead();
        n->count = 1;
    }
    list.take();
}

void fed_t::assignZone(const zone_t& zone)
{
    fednode_t* n = node;
    const uint32_t dim = zone.getDimension();
    if (zone.isEmpty()) {
        setEmptyWithDimension(dim);
        return;
    }
    // The new reference is taken first: the zone may be one of this list's.
    fedkernel::ListBuilder list;
    zone_t z = zone;
    list.push(std::move(z));
    if (n->refCount > 1) {
        fednode_t* fresh = fednode_t::create(dim, 1, list.getHead());
        list.take();
        --n->refCount;
        node = fresh;
        return;
    }
    fdbm_t::releaseList(n->head);
    n->head = list.take();
    n->count = 1;
    n->dim = dim;
}

void fed_t::setEmpty()
{
    if (node->count != 0) {
        setEmptyWithDimension(node->dim);
    }
}

void fed_t::setEmptyWithDimension(uint32_t dim)
{
    fednode_t* n = node;
    if (n->refCount > 1) {
        fednode_t* fresh = fednode_t::create(dim, 0, fdbm_t::listEnd);
        --n->refCount;
        node = fresh;
        return;
    }
    fdbm_t::releaseList(n->head);
    n->head = fdbm_t::listEnd;
    n->count = 0;
    n->dim = dim;
}

// --- Moving zones between federations ------------------------------------------------------

namespace {

enum JoinOrder
{
    shorterFirst,
    ownFirst,
    otherFirst
};

} // namespace

void fed_t::join(fed_t& other, int order)
{
    if (&other == this || other.node->count == 0) {
        return;
    }
    setMutable();
    other.setMutable();
    fednode_t* a = node;
    fednode_t* b = other.node;
    assertSameDimension(a, b->dim);
    if (a->count == 0) {
        a->dim = b->dim;
    }
    const bool own = order == ownFirst || (order == shorterFirst && a->count <= b->count);
    a->head = own ? fdbm_t::concat(a->head, b->head) : fdbm_t::concat(b->head, a->head);
    a->count += b->count;
    b->head = fdbm_t::listEnd;
    b->count = 0;
}

void fed_t::steal(fed_t& other)
{
    join(other, shorterFirst);
}

void fed_t::stealAppend(fed_t& other)
{
    join(other, ownFirst);
}

void fed_t::stealPrepend(fed_t& other)
{
    join(other, otherFirst);
}

void fed_t::mergeSteal(fed_t& other)
{
    if (&other == this || other.node->count == 0) {
        return;
    }
    setMutable();
    other.setMutable();
    fednode_t::removeMutuallyIncluded(node, other.node);
    join(other, shorterFirst);
}

// --- List nodes -------------------------------------------------------------------------------

void fed_t::addListNode(fdbm_t* listNode)
{
    assert(!listNode->zone.isEmpty());
    assertSameDimension(node, listNode->zone.getDimension());
    setMutable();
    listNode->next = node->head;
    node->head = listNode;
    ++node->count;
}

uint32_t fed_t::detachListNodes(fdbm_t** listNodes)
{
    if (node->count == 0) {
        return 0;
    }
    setMutable();
    uint32_t n = 0;
    for (fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
        listNodes[n++] = e;
    }
    node->head = fdbm_t::listEnd;
    node->count = 0;
    return n;
}

void fed_t::attachListNodes(fdbm_t* const* listNodes, uint32_t n)
{
    assert(n >= 1);
    setEmpty();
    setMutable();
    for (uint32_t k = 0; k + 1 < n; ++k) {
        assert(listNodes[k]->zone.getDimension() == node->dim);
        listNodes[k]->next = listNodes[k + 1];
    }
    assert(listNodes[n - 1]->zone.getDimension() == node->dim);
    listNodes[n - 1]->next = fdbm_t::listEnd;
    node->head = listNodes[0];
    node->count = n;
}

bool fed_t::removeZone(const zone_t& zone)
{
    const uintptr_t word = zone.getWord();
    if (!holdsHandle(zone)) {
        return false;
    }
    setMutable();
    for (fdbm_t** link = &node->head; *link != fdbm_t::listEnd; link = &(*link)->next) {
        fdbm_t* e = *link;
        if (e->zone.getWord() == word) {
            *link = e->next;
            fdbm_t::release(e);
            --node->count;
            return true;
        }
    }
    return false;
}

void fed_t::removeEmptyZones()
{
    // A shared node never holds an empty handle.
    if (!hasEmptyHandle()) {
        return;
    }
    updateZones([](zone_t& z) { return !z.isEmpty(); });
}

} // namespace dbm
