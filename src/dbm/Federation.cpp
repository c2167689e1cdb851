/*
 * Provides the pool-backed storage behind federations and the copy-on-write helpers of fed_t.
 * NodePool grows by chunks chained through their first word and threads each chunk's nodes into a
 * free list; fdbm_t and fednode_t take nodes from the two global pools in create and give them
 * back in release and destroy. The list helpers build, join and free chains of zone handles,
 * reading a list node's next link before the node goes back to the pool, which reuses that link.
 * The fed_t constructors, makePrivate, copyInOrder and replaceShared each build a new node and
 * free what they allocated when an allocation throws.
 */
#include "dbm/Federation.h"

#include "base/BitUtilities.h"
#include "base/Hash.h"
#include "dbm/FederationKernels.h"

namespace dbm {

// Constant-initialised: valid (empty, no chunk size) before any static
// initialiser runs; the library start-up gives them their chunk sizes.
NodePool<fednode_t> fednodePool;
NodePool<fdbm_t> fdbmPool;

// True without any start-up step; only setMergeLevelFlag changes it.
bool mergeLevelFlag = true;

void setMergeLevelFlag(bool flag)
{
    mergeLevelFlag = flag;
}

// --- Pools ---------------------------------------------------------------------

template <class Node>
void NodePool<Node>::grow()
{
    // One allocation holds a link word and then chunkSize nodes; the chunk is pushed on the chunk
    // chain before its nodes are handed out.
    void* chunk = ::operator new(chunkBytes(chunkSize));
    *static_cast<void**>(chunk) = chunks;
    chunks = chunk;
    Node* nodes = reinterpret_cast<Node*>(static_cast<void**>(chunk) + 1);
    // Nodes are linked in address order, the last to null, and each is poisoned after initFree
    // wrote its link, so only the link stays readable. grow is only reached from take on an empty
    // free list, so replacing freeList drops nothing.
    for (uint32_t k = 0; k < chunkSize; ++k) {
        Node::initFree(nodes + k, k + 1 < chunkSize ? nodes + k + 1 : nullptr);
        poison(nodes + k);
    }
    freeList = nodes;
}

template <class Node>
void NodePool<Node>::release() noexcept
{
    // Each chunk's link is read before the chunk is deleted; the node destructors are not run, and
    // the free list is cleared afterwards so it points into no freed chunk.
    while (chunks != nullptr) {
        void* chunk = chunks;
        chunks = *static_cast<void**>(chunk);
#ifdef KORVAL_DBM_ASAN
        ASAN_UNPOISON_MEMORY_REGION(chunk, chunkBytes(chunkSize));
#endif
        ::operator delete(chunk);
    }
    freeList = nullptr;
}

template <class Node>
size_t NodePool<Node>::chunkCount() const noexcept
{
    size_t n = 0;
    for (void* c = chunks; c != nullptr; c = *static_cast<void**>(c)) {
        ++n;
    }
    return n;
}

// Explicit instantiations: grow, release and chunkCount are defined only in this file, so take and
// release used elsewhere link against these.
template class NodePool<fednode_t>;
template class NodePool<fdbm_t>;

namespace blocks {

void startFederationPools()
{
    // start drops any earlier chunk chain without freeing it, so it belongs before the first take,
    // or after stopFederationPools.
    fednodePool.start(fednodeChunkSize);
    fdbmPool.start(fdbmChunkSize);
}

void stopFederationPools()
{
    fdbmPool.release();
    fednodePool.release();
}

} // namespace blocks

// --- List nodes ------------------------------------------------------------------

fdbm_t* fdbm_t::copyList(const fdbm_t* list, fdbm_t* tail)
{
    // New nodes are pushed in front of head, so A->B copied in front of T gives B->A->T.
    fdbm_t* head = tail;
    try {
        for (; list != listEnd; list = list->next) {
            fdbm_t* n = create(head);
            n->zone = list->zone;
            head = n;
        }
    } catch (...) {
        // Only nodes made by this call lie between head and tail, so unwinding stops at tail and
        // leaves the caller's chain untouched.
        while (head != tail) {
            fdbm_t* n = head;
            head = n->next;
            release(n);
        }
        throw;
    }
    return head;
}

fdbm_t* fdbm_t::concat(fdbm_t* first, fdbm_t* second) noexcept
{
    // Walks first to its last node, so the cost is the length of first; second is not walked.
    if (first == listEnd) {
        return second;
    }
    fdbm_t* last = first;
    while (last->next != listEnd) {
        last = last->next;
    }
    last->next = second;
    return first;
}

void fdbm_t::releaseList(fdbm_t* list) noexcept
{
    while (list != listEnd) {
        // next is saved first because release hands the node to the pool, which stores its free
        // link in that same field.
        fdbm_t* next = list->next;
        release(list);
        list = next;
    }
}

constraint_t fdbm_t::sideOfConstraint(const fdbm_t* node, const constraint_t& c)
{
    const zone_t& z = node->zone;
    // For c = x1 - x0 <= 5 (word 11) and a zone 6 <= x1 <= 8, entry (1, 0) is 17 > 11 and
    // complement(11) = -10 is not below (0, 1) = -11, so the result is x0 - x1 < -5, the side the
    // zone lies on. An empty zone always gets the negation.
    if (!z.isEmpty() && (c.bound >= z(c.i, c.j) || complement(c.bound) < z(c.j, c.i))) {
        return c;
    }
    return constraint_t{c.j, c.i, complement(c.bound)};
}

bool fdbm_t::constrainSide(fdbm_t* node, const constraint_t& c)
{
    // The short-circuit keeps an empty zone from being constrained; it yields false.
    return !node->zone.isEmpty() && node->zone.constrain(c.i, c.j, c.bound);
}

// --- Nodes ---------------------------------------------------------------------------

void fednode_t::destroy(fednode_t* node) noexcept
{
    // The list goes first; give then reuses the count field as the free link.
    fdbm_t::releaseList(node->head);
    fednodePool.give(node);
}

uint32_t fednode_t::hash(const fednode_t* node, uint32_t seed)
{
    const size_t cells = static_cast<size_t>(node->dim) * node->dim;
    // The scratch array is sized by count, which must equal the list length for the writes to stay
    // in bounds.
    fedkernel::ScratchWords hashes(node->count);
    uint32_t n = 0;
    for (const fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
        // Each zone's words are hashed with their cell count as seed; sorting these hashes before
        // the final hash makes the result the same for any order of the list, duplicates included.
        hashes[n++] = base_hashWords(reinterpret_cast<const uint32_t*>(e->zone.getMatrix()), cells,
                                     static_cast<uint32_t>(cells));
    }
    base_sortUnsigned(hashes.data(), n);
    return base_hashWords(hashes.data(), n, seed);
}

void fednode_t::removeMutuallyIncluded(fednode_t* first, fednode_t* second)
{
    assert(first->count == 0 || second->count == 0 || first->dim == second->dim);
    // Both lists are taken out of their nodes for the kernel and given back afterwards with their
    // new counts.
    fedkernel::ZoneList a = fedkernel::takeList(first);
    fedkernel::ZoneList b = fedkernel::takeList(second);
    fedkernel::removeMutuallyIncluded(a, b);
    fedkernel::giveList(first, a);
    fedkernel::giveList(second, b);
}

void fedkernel::removeMutuallyIncluded(ZoneList& first, ZoneList& second) noexcept
{
    // Walking pointers to links lets a node be unlinked by rewriting the link that points at it,
    // without a pointer to the node before it.
    fdbm_t** ownLink = &first.head;
    while (*ownLink != fdbm_t::listEnd) {
        fdbm_t* s = *ownLink;
        bool removed = false;
        fdbm_t** otherLink = &second.head;
        while (*otherLink != fdbm_t::listEnd) {
            fdbm_t* p = *otherLink;
            const relcode_t r = s->zone.relation(p->zone);
            // Only a strict Superset removes p; a Subset or Equal result has the Subset bit, so an
            // equal pair keeps the zone of second and drops that of first.
            if (r == Superset) {
                *otherLink = p->next;
                fdbm_t::release(p);
                --second.count;
            } else if ((r & Subset) != 0) {
                *ownLink = s->next;
                fdbm_t::release(s);
                --first.count;
                removed = true;
                break;
            } else {
                otherLink = &p->next;
            }
        }
        if (!removed) {
            ownLink = &s->next;
        }
    }
}

// --- Federations -------------------------------------------------------------------------

fed_t::fed_t(const zone_t& zone) : node(fednode_t::create(zone.getDimension(), 0, fdbm_t::listEnd))
{
    // An empty zone leaves the node with no list node and count 0, so no listed zone is empty.
    if (!zone.isEmpty()) {
        try {
            node->head = fdbm_t::create(fdbm_t::listEnd);
        } catch (...) {
            // The constructor has not finished, so no destructor will run: the node, still without
            // a list, goes straight back to the pool.
            fednodePool.give(node);
            throw;
        }
        node->head->zone = zone;
        node->count = 1;
    }
}

fed_t::fed_t(const bound_t* matrix, uint32_t dim) : fed_t(dim)
{
    // The delegated constructor has completed, so if assignRaw throws the destructor still drops
    // the node.
    assignRaw(matrix);
}

void fed_t::makePrivate()
{
    fednode_t* old = node;
    // The copy is reversed, since copyList pushes at the front; if the node cannot be made, the
    // copy is released and the old node kept.
    fdbm_t* list = fdbm_t::copyList(old->head, fdbm_t::listEnd);
    fednode_t* fresh;
    try {
        fresh = fednode_t::create(old->dim, old->count, list);
    } catch (...) {
        fdbm_t::releaseList(list);
        throw;
    }
    // Only decremented, not dropped: setMutable calls this only when the node has more than one
    // reference, so the other handles keep it alive.
    --old->refCount;
    node = fresh;
}

fed_t fed_t::copyInOrder() const
{
    fdbm_t* head = fdbm_t::listEnd;
    // tail points at the link to fill next, so nodes are appended and the order is kept.
    fdbm_t** tail = &head;
    try {
        for (const fdbm_t* e = node->head; e != fdbm_t::listEnd; e = e->next) {
            fdbm_t* n = fdbm_t::create(fdbm_t::listEnd);
            n->zone = e->zone;
            *tail = n;
            tail = &n->next;
        }
        // adopt takes over the one reference that create gave the node; if create throws, the
        // catch frees the list built so far.
        return adopt(fednode_t::create(node->dim, node->count, head));
    } catch (...) {
        fdbm_t::releaseList(head);
        throw;
    }
}

void fed_t::replaceShared(fdbm_t* head, uint32_t count)
{
    // The node must be shared, so the decrement leaves it alive for its other holders; if create
    // throws, node is unchanged and head stays the caller's to free.
    assert(node->refCount > 1);
    fednode_t* fresh = fednode_t::create(node->dim, count, head);
    --node->refCount;
    node = fresh;
}

} // namespace dbm
