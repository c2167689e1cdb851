#ifndef KORVAL_DBM_FEDERATIONKERNELS_H
#define KORVAL_DBM_FEDERATIONKERNELS_H

// Internal helpers of the federation sources: a list under construction that
// is released if an exception leaves it, scratch words, and the template
// that applies one zone operation to every zone of a federation with the
// copy-on-write rule.

#include "base/ScratchArray.h"
#include "dbm/Federation.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace dbm {
namespace fedkernel {

/** A chain of list nodes being built by pushing at the front; released unless taken. */
class ListBuilder
{
public:
    ListBuilder() noexcept = default;
    ListBuilder(const ListBuilder&) = delete;
    ListBuilder& operator=(const ListBuilder&) = delete;
    ~ListBuilder() { fdbm_t::releaseList(head); }

    /** Pushes the zone at the front; on an allocation failure the zone stays with the caller. */
    void push(zone_t&& zone)
    {
        fdbm_t* n = fdbm_t::create(head);
        n->zone = std::move(zone);
        head = n;
        ++count;
    }

    /** Pushes a copy of every zone from first up to (not including) stop, in order. */
    void pushCopies(const fdbm_t* first, const fdbm_t* stop)
    {
        for (; first != stop; first = first->next) {
            fdbm_t* n = fdbm_t::create(head);
            n->zone = first->zone;
            head = n;
            ++count;
        }
    }

    fdbm_t* getHead() const noexcept { return head; }
    uint32_t size() const noexcept { return count; }

    /** The caller takes the chain over. */
    fdbm_t* take() noexcept
    {
        fdbm_t* h = head;
        head = fdbm_t::listEnd;
        count = 0;
        return h;
    }

private:
    fdbm_t* head = fdbm_t::listEnd;
    uint32_t count = 0;
};

template <class T, size_t inlineCount>
using ScratchArray = base::ScratchArray<T, inlineCount>;

using ScratchWords = ScratchArray<uint32_t, 64>;

inline void assertSameDimension(const fednode_t* a, uint32_t dim)
{
    (void)a;
    (void)dim;
    assert(a->count == 0 || a->dim == dim);
}

/** A chain of list nodes and its length, owned by whoever holds it. */
struct ZoneList
{
    fdbm_t* head = fdbm_t::listEnd;
    uint32_t count = 0;

    void push(fdbm_t* n) noexcept
    {
        n->next = head;
        head = n;
        ++count;
    }

    /** Unlinks and returns the first node (the list must not be empty). */
    fdbm_t* pop() noexcept
    {
        fdbm_t* n = head;
        head = n->next;
        --count;
        return n;
    }

    void release() noexcept
    {
        fdbm_t::releaseList(head);
        head = fdbm_t::listEnd;
        count = 0;
    }
};

/** The list of a node as a ZoneList (the node gives it up) and back. */
inline ZoneList takeList(fednode_t* n) noexcept
{
    ZoneList list{n->head, n->count};
    n->head = fdbm_t::listEnd;
    n->count = 0;
    return list;
}

inline void giveList(fednode_t* n, ZoneList list) noexcept
{
    n->head = list.head;
    n->count = list.count;
}

/**
 * first followed by second, walking the shorter of the two to its end;
 * first comes first on equal lengths. Both lists are taken.
 */
inline ZoneList joinShorterFirst(ZoneList first, ZoneList second) noexcept
{
    ZoneList joined;
    joined.head = first.count <= second.count ? fdbm_t::concat(first.head, second.head)
                                              : fdbm_t::concat(second.head, first.head);
    joined.count = first.count + second.count;
    return joined;
}

/**
 * first := first followed by the zones of second, which becomes empty; then
 * merged, the zones first had taken as reduced among themselves, so that
 * only the new ones are compared as outer zones.
 */
inline void appendMerged(fed_t& first, fed_t& second)
{
    const uint32_t reduced = first.size();
    first.stealAppend(second);
    fednode_t::reduceByMerging(first.getMutableNode(), first.getDimension(), reduced, 0);
}

/**
 * Whether the zones of the node cover the matrix a (closed, non-empty, of
 * the node's dimension) exactly. Only the zones that meet a can cover it,
 * and only when their convex hull holds it; those zones are then
 * subtracted from a, given as the handle when it is a zone's (shared, not
 * copied) or copied into a block of its own. FederationInclusion.cpp.
 */
bool coversMatrix(const fednode_t* node, const bound_t* a, const zone_t* handle);

/**
 * Compares each zone of first, in order, with each zone of second: zones of
 * second included in it are removed from second; when it is included in (or
 * equal to) a zone of second, it is removed from first.
 */
void removeMutuallyIncluded(ZoneList& first, ZoneList& second) noexcept;

} // namespace fedkernel

template <class Op>
bool fed_t::updateZones(Op op)
{
    fednode_t* n = node;
    if (n->refCount > 1) {
        return updateSharedZones(op);
    }
    fdbm_t** link = &n->head;
    for (fdbm_t* e = *link; e != fdbm_t::listEnd; e = *link) {
        if (op(e->zone)) {
            link = &e->next;
        } else {
            *link = e->next;
            fdbm_t::release(e);
            --n->count;
        }
    }
    return n->count != 0;
}

template <class Op>
bool fed_t::updateSharedZones(Op op)
{
    // Each zone is tried on a second handle of its block, which makes the
    // zone operation test before it copies. While nothing changes the node
    // stays shared; at the first change the private list takes the zones
    // passed so far and every later result, each pushed at the front: the
    // reverse order, as making the node private first would give.
    const fednode_t* old = node;
    for (const fdbm_t* e = old->head; e != fdbm_t::listEnd; e = e->next) {
        zone_t z = e->zone;
        const bool kept = op(z);
        if (kept && z.getWord() == e->zone.getWord()) {
            continue;
        }
        fedkernel::ListBuilder list;
        list.pushCopies(old->head, e);
        if (kept) {
            list.push(std::move(z));
        }
        for (e = e->next; e != fdbm_t::listEnd; e = e->next) {
            zone_t w = e->zone;
            if (op(w)) {
                list.push(std::move(w));
            }
        }
        replaceShared(list.getHead(), list.size());
        list.take();
        return node->count != 0;
    }
    return old->count != 0;
}

} // namespace dbm

#endif
