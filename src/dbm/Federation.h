#ifndef KORVAL_DBM_FEDERATION_H
#define KORVAL_DBM_FEDERATION_H

#include "dbm/Bound.h"
#include "dbm/RawZoneRelations.h"
#include "dbm/Zone.h"
#include "dbm/ZoneBlock.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

// Federations: unions of zones of one dimension. A fed_t is one word, the
// address of a reference-counted node (fednode_t) that holds the number of
// zones, the dimension and a singly linked list of zone handles (fdbm_t).
// Nodes and list nodes come from two pools that grow by chunks and never
// give memory back while the library runs.
//
// Copy-on-write: copying a federation adds a reference to its node. An
// operation on a private node (one reference) changes it in place; on a
// shared node it first finds out whether anything would change, keeps
// sharing when nothing would, and otherwise works on a private copy of the
// list (operations whose zone operation always copies, such as the
// extrapolations, copy at once). The copy is built by pushing each zone at
// the front, so it holds the zones in reverse order: an operation that
// changes a shared federation reverses its zone order, one on a private
// federation keeps it. No operation sorts.
//
// Invariants: the count equals the number of list nodes; every zone of a
// list has the node's dimension and is not empty (an operation may leave an
// empty handle in a private list for a moment, but removes it before it
// returns); a shared node is never changed. Zones may overlap or include
// each other; only the operations that say so remove included zones.
//
// In two-operand operations both sides must have the same dimension (where
// both hold zones); debug builds assert it.

namespace dbm {

class ClockAccessor;
class fed_t;

/** A list node: the next link and one zone handle. */
struct fdbm_t
{
    /** The next list node; listEnd ends the list. While free: the next free node. */
    fdbm_t* next;
    /** The zone; shares its block with other handles. Empty while the node is free. */
    zone_t zone;

    /** The link value that ends every list. */
    static constexpr fdbm_t* listEnd = nullptr;

    /** A list node from the pool whose next is the argument; the caller sets the zone. */
    static fdbm_t* create(fdbm_t* next);

    /**
     * A copy of the list in reverse order in front of tail: every new node
     * shares its zone's block. Returns the new head (tail for an empty list).
     * On an allocation failure nothing is left allocated.
     */
    static fdbm_t* copyList(const fdbm_t* list, fdbm_t* tail);

    /** The first list with the second linked behind its last node. */
    static fdbm_t* concat(fdbm_t* first, fdbm_t* second) noexcept;

    /** Releases the zone of one list node and returns the node to the pool. */
    static void release(fdbm_t* node) noexcept;

    /** release for every node of a chain. */
    static void releaseList(fdbm_t* list) noexcept;

    /**
     * The constraint itself when the zone lies on its side or meets it
     * (b >= (i, j), or the negation 1 - b is below (j, i)); otherwise the
     * negated constraint (j, i, 1 - b).
     */
    static constraint_t sideOfConstraint(const fdbm_t* node, const constraint_t& c);

    /** Constrains the node's zone by c; false for an empty zone or when it empties. */
    static bool constrainSide(fdbm_t* node, const constraint_t& c);

    /** The pieces of one split: a chain of list nodes, the most recently made first. */
    struct Pieces
    {
        uint32_t count = 0;
        fdbm_t* chain = listEnd;
    };

    /**
     * Splits the zone of list node a (not empty, its next link free) by B
     * along the cut list of B: the constraints of B's minimal graph without
     * the lower bounds x_i >= 0, given as a bit matrix of words words with
     * count bits set (count >= 1). Pushes the pieces of A - B, pairwise
     * disjoint, closed and non-empty, on out (FederationSubtraction.cpp).
     * The list node is consumed: kept as a piece or returned to the pool.
     * On an allocation failure out holds the pieces made so far and the
     * rest of A, whose union is A.
     */
    static void subtractGraph(fdbm_t* a, const bound_t* b, uint32_t dim, const uint32_t* cuts, uint32_t words,
                              uint32_t count, Pieces& out);

    // Pool hooks (NodePool).
    static fdbm_t*& poolLink(fdbm_t* n) noexcept { return n->next; }
    static void initFree(fdbm_t* n, fdbm_t* next) noexcept { new (n) fdbm_t{next, zone_t()}; }
};

/** The shared node of a federation. */
struct fednode_t
{
    union
    {
        /** Number of zones in the list. */
        uint32_t count;
        /** While the node is on the pool's free list: the next free node. */
        fednode_t* nextFree;
    };
    /** First list node; listEnd when the federation is empty. */
    fdbm_t* head;
    /** Number of fed_t handles on the node. */
    uint32_t refCount;
    /** Clocks of every zone, the reference clock included. */
    uint32_t dim;

    /** A node from the pool with one reference and the given fields. */
    static fednode_t* create(uint32_t dim, uint32_t count, fdbm_t* head);

    /** Releases every zone and list node of a node whose last reference went, then the node. */
    static void destroy(fednode_t* node) noexcept;

    /** A hash of the zones that does not depend on their order. */
    static uint32_t hash(const fednode_t* node, uint32_t seed);

    /**
     * Compares each zone of first, in order, with each zone of second:
     * zones of second included in it are removed from second; when it is
     * included in (or equal to) a zone of second, it is removed from first.
     * Both nodes are changed directly.
     */
    static void removeMutuallyIncluded(fednode_t* first, fednode_t* second);

    /**
     * Removes included zones and merges pairs of zones whose convex union
     * equals their union, with the help of the other zones from level 1 on
     * (FederationReduction.cpp). The first skip zones are taken to be
     * reduced among themselves already. Changes the node in place, shared
     * or not: the set of valuations stays.
     */
    static void reduceByMerging(fednode_t* node, uint32_t dim, uint32_t skip, uint32_t level);

    /** Removes every zone included in another zone of the list; in place. */
    static void removeIncludedZones(fednode_t* node, uint32_t dim);

    /**
     * Intersects every zone of a private node with the zone (sharing its
     * block where the result is the zone) and removes the zones this empties;
     * no reduction (FederationInclusion.cpp).
     */
    static void intersectZone(fednode_t* node, const zone_t& zone);

    /** The same with a raw closed matrix of the node's dimension (fresh copies). */
    static void intersectRaw(fednode_t* node, const bound_t* matrix, uint32_t dim);

    // Pool hooks (NodePool).
    static fednode_t*& poolLink(fednode_t* n) noexcept { return n->nextFree; }
    static void initFree(fednode_t* n, fednode_t* next) noexcept
    {
        new (n) fednode_t;
        n->nextFree = next;
    }
};

/**
 * A pool of nodes that grows by chunks of chunkSize nodes, each chunk one
 * allocation: a link word to the previously allocated chunk followed by the
 * nodes. Taking a node pops the free list, returning one pushes it; nodes go
 * back to the system allocator only with release(). The destructor is
 * trivial so that the global pools outlive every static federation; a pool
 * owned elsewhere calls release() itself.
 */
template <class Node>
class NodePool
{
public:
    constexpr NodePool() noexcept : chunkSize(0), chunks(nullptr), freeList(nullptr) {}
    explicit constexpr NodePool(uint32_t size) noexcept : chunkSize(size), chunks(nullptr), freeList(nullptr) {}
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    /** Starts empty with the chunk size. */
    void start(uint32_t size) noexcept
    {
        chunkSize = size;
        chunks = nullptr;
        freeList = nullptr;
    }

    Node* take()
    {
        if (freeList == nullptr) {
            grow();
        }
        Node* n = freeList;
        unpoison(n);
        freeList = Node::poolLink(n);
        return n;
    }

    void give(Node* n) noexcept
    {
        Node::poolLink(n) = freeList;
        freeList = n;
        poison(n);
    }

    /** Frees every chunk and empties the free list. */
    void release() noexcept;

    uint32_t getChunkSize() const noexcept { return chunkSize; }

    /** Number of chunks allocated so far. */
    size_t chunkCount() const noexcept;

private:
    /** Adds one chunk; its nodes become the free list. */
    void grow();

    static size_t chunkBytes(uint32_t size) { return sizeof(void*) + static_cast<size_t>(size) * sizeof(Node); }

    // Under the address sanitizer a free node is poisoned but for its link,
    // so that a node used after it went back to the pool is reported.
    static void poison(Node* n) noexcept
    {
#ifdef KORVAL_DBM_ASAN
        ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(n) + sizeof(void*), sizeof(Node) - sizeof(void*));
#else
        (void)n;
#endif
    }
    static void unpoison(Node* n) noexcept
    {
#ifdef KORVAL_DBM_ASAN
        ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<char*>(n) + sizeof(void*), sizeof(Node) - sizeof(void*));
#else
        (void)n;
#endif
    }

    uint32_t chunkSize;
    /** The last chunk; the first word of a chunk links to the one before. */
    void* chunks;
    Node* freeList;
};

/** The pools of federation nodes (chunks of 200) and list nodes (chunks of 600). */
extern NodePool<fednode_t> fednodePool;
extern NodePool<fdbm_t> fdbmPool;

constexpr uint32_t fednodeChunkSize = 200;
constexpr uint32_t fdbmChunkSize = 600;

inline fdbm_t* fdbm_t::create(fdbm_t* next)
{
    fdbm_t* n = fdbmPool.take();
    n->next = next;
    return n;
}

inline void fdbm_t::release(fdbm_t* node) noexcept
{
    node->zone = zone_t();
    fdbmPool.give(node);
}

inline fednode_t* fednode_t::create(uint32_t dim, uint32_t count, fdbm_t* head)
{
    fednode_t* n = fednodePool.take();
    n->count = count;
    n->head = head;
    n->refCount = 1;
    n->dim = dim;
    return n;
}

namespace blocks {
/** Start-up and exit of the two pools, after the unit zone and before it. */
void startFederationPools();
void stopFederationPools();
} // namespace blocks

/** Read by the merging reduction at level 0; true until set otherwise. */
extern bool mergeLevelFlag;
void setMergeLevelFlag(bool flag);

/** A constraint list given as a pointer and a count. */
struct ConstraintArray
{
    const constraint_t* constraints;
    size_t count;
};

class fed_t
{
public:
    /** The empty federation of dimension 1. */
    fed_t() : fed_t(1u) {}

    /** The empty federation of the dimension. */
    explicit fed_t(uint32_t dim) : node(fednode_t::create(dim, 0, fdbm_t::listEnd)) {}

    /** The federation holding the zone (sharing its block), or the empty one of its dimension. */
    explicit fed_t(const zone_t& zone);

    /** The federation holding a fresh copy of a raw closed matrix. */
    fed_t(const bound_t* matrix, uint32_t dim);

    fed_t(const fed_t& other) noexcept : node(other.node) { ++node->refCount; }

    ~fed_t() { dropNode(node); }

    fed_t& operator=(const fed_t& other) noexcept
    {
        ++other.node->refCount;
        dropNode(node);
        node = other.node;
        return *this;
    }

    void swap(fed_t& other) noexcept
    {
        fednode_t* n = node;
        node = other.node;
        other.node = n;
    }

    /** Takes over one reference of a node made with fednode_t::create. */
    static fed_t adopt(fednode_t* n) noexcept { return fed_t(n, Adopt()); }

    // --- The node and its list ------------------------------------------------

    uint32_t getDimension() const noexcept { return node->dim; }
    /** Number of zones. */
    uint32_t size() const noexcept { return node->count; }
    bool isEmpty() const noexcept { return node->count == 0; }

    const fednode_t* getNode() const noexcept { return node; }
    /**
     * Another handle holds the node too. Operations then leave it as it is
     * and build a node of their own, which lists the zones in another order
     * than changing a private node in place would.
     */
    bool isShared() const noexcept { return node->refCount > 1; }
    /**
     * The node itself, for the node-level reductions (fednode_t), which keep
     * the set of valuations and so may work on a shared node.
     */
    fednode_t* getMutableNode() noexcept { return node; }
    /** The first list node (listEnd when empty). */
    const fdbm_t* getHead() const noexcept { return node->head; }

    /** The same zones in the same order on a node of its own; the zones share their blocks. */
    fed_t copyInOrder() const;

    /** Makes the node private: a shared node is replaced by a copy with the zones in reverse order. */
    void setMutable()
    {
        if (node->refCount > 1) {
            makePrivate();
        }
    }

    /** Iteration over the zones in list order. */
    class const_iterator
    {
    public:
        explicit const_iterator(const fdbm_t* n) noexcept : at(n) {}
        const zone_t& operator*() const noexcept { return at->zone; }
        const zone_t* operator->() const noexcept { return &at->zone; }
        const_iterator& operator++() noexcept
        {
            at = at->next;
            return *this;
        }
        bool operator==(const const_iterator& other) const noexcept { return at == other.at; }
        bool operator!=(const const_iterator& other) const noexcept { return at != other.at; }
        const fdbm_t* listNode() const noexcept { return at; }

    private:
        const fdbm_t* at;
    };

    const_iterator begin() const noexcept { return const_iterator(node->head); }
    const_iterator end() const noexcept { return const_iterator(fdbm_t::listEnd); }

    // --- Operations on every zone (FederationOperations.cpp) ----------------

    void up();
    /** Delay with the marked clocks stopped (null: all run). */
    void upStopped(const uint32_t* stopped);
    void down();
    /**
     * Past with the marked clocks standing still (null: all run), zone by
     * zone (zone_t::downStopped): may hold more than the exact past when a
     * clock is stopped.
     */
    void downStopped(const uint32_t* stopped);
    void unconstrainClock(uint32_t k);
    void unboundAbove(uint32_t k);
    void unboundBelow(uint32_t k);
    void unboundAllAbove();
    void unboundAllBelow();
    void assignValue(uint32_t x, int32_t value);
    /** x := y; nothing at all for x = y. */
    void assignClock(uint32_t x, uint32_t y);
    /** Moves every bound of clock x by value; nothing at all for 0. */
    void shiftClock(uint32_t x, int32_t value);
    /** x := y + value (a shift when x = y, a copy when value = 0). */
    void updateClock(uint32_t x, uint32_t y, int32_t value);
    void exchangeClocks(uint32_t a, uint32_t b);
    void makeNonStrict();
    void makeRowNonStrict(uint32_t k);
    void makeColumnNonStrict(uint32_t k);
    /** Non-strict upper bounds become strict; zones that this empties are removed. */
    fed_t& makeUpperStrict();
    /** Non-strict lower bounds become strict; zones that this empties are removed. */
    fed_t& makeLowerStrict();

    // The constraining operations remove the zones they empty, keep the
    // order of the others and return whether a zone is left. An emptied
    // federation keeps its dimension.

    bool constrain(uint32_t i, uint32_t j, bound_t b);
    bool constrainList(const constraint_t* constraints, size_t n);
    bool restrictClockToValue(uint32_t x, int32_t value);
    /** Constraints whose clocks are mapped through the table. */
    bool constrainIndexed(const uint32_t* table, const ConstraintArray& list);
    bool constrainIndexed(const uint32_t* table, const std::vector<constraint_t>& list);
    bool constrainIndexed(const uint32_t* table, const constraint_t* constraints, size_t n);

    // Extrapolations copy shared blocks without a test and neither remove
    // nor compare the zones afterwards.

    void extrapolateMPlus(const int32_t* max);
    void extrapolateM(const int32_t* max);
    void extrapolateLUPlus(const int32_t* lower, const int32_t* upper);
    void extrapolateLU(const int32_t* lower, const int32_t* upper);

    /** Every finite upper bound "<= c" or "< c" becomes "< c + 1". */
    void widenUpperBounds();
    /** Becomes the single zone that is the convex union of its zones. */
    void convexHull();

    /**
     * Every zone restricted to the valuations where the clocks other than x
     * are 0 (zones that this empties are removed); returns the largest
     * upper-bound constant of x left (0x3fffffff when unbounded), and 0 when
     * no zone is left or every constant is negative.
     */
    int32_t maxWithOthersZero(uint32_t x);

    // --- Queries (FederationQueries.cpp) --------------------------------------

    bool containsRealPoint(const double* valuation, uint32_t dim) const;
    bool containsIntPoint(const int32_t* valuation, uint32_t dim) const;
    bool containsZero() const;
    /** Some zone in which no clock has an upper bound. */
    bool isUnbounded() const;
    /** Some zone whose entry (i, j) is weaker than b. */
    bool hasBoundAbove(uint32_t i, uint32_t j, bound_t b) const;
    /** Some zone meets x_i - x_j bounded by b. */
    bool intersectsConstraint(uint32_t i, uint32_t j, bound_t b) const;
    bool intersectsRaw(const bound_t* matrix, uint32_t dim) const;
    bool intersectsZone(const zone_t& zone) const;
    bool intersects(const fed_t& other) const;
    /** Every zone is included in the matrix (true when empty). */
    bool isSubsetOfRaw(const bound_t* matrix, uint32_t dim) const;
    /** Every zone is included in the zone; true when empty, false for an empty zone. */
    bool isSubsetOfZone(const zone_t& zone) const;
    /** No zone is included in the matrix. */
    bool hasNoZoneInsideRaw(const bound_t* matrix, uint32_t dim) const;
    bool hasZoneContainingRaw(const bound_t* matrix, uint32_t dim) const;
    /** Some zone includes the zone; true for an empty zone. */
    bool hasZoneContaining(const zone_t& zone) const;
    /** Some zone whose upper bound of every clock is weaker than the matrix's. */
    bool hasZoneWithWeakerUpperBounds(const bound_t* matrix, uint32_t dim) const;
    bool hasZoneWithoutFixedClock() const;
    bool hasZoneEqualToRaw(const bound_t* matrix, uint32_t dim) const;
    /** Some zone equals the zone (false for another dimension, true for an empty zone). */
    bool hasZone(const zone_t& zone) const;
    /** The same dimension and equal zones in the same order: the same list, not only the same set. */
    bool hasSameZones(const fed_t& other) const;
    /** Some list node holds exactly this handle (the same block). */
    bool holdsHandle(const zone_t& zone) const;
    /** Some list node holds an empty handle (never, for a well-formed federation). */
    bool hasEmptyHandle() const;

    // Zone-wise relations: zones compared pair by pair, so not exact for
    // federations of several zones ({0<=x<=3} and {0<=x<=1, 1<=x<=3} are
    // Superset, not Equal).

    relcode_t relation(const fed_t& other) const;
    relcode_t relationZone(const zone_t& zone) const;
    relcode_t relationRaw(const bound_t* matrix, uint32_t dim) const;
    /** relationRaw without comparing the dimensions. */
    relcode_t relationMatrix(const bound_t* matrix, uint32_t dim) const;
    /** Subset: every zone inside the zone; Superset: the zone inside the union (exact). */
    relcode_t exactRelationZone(const zone_t& zone) const;

    /** The largest entry (x, 0); the smallest int32 when empty. */
    bound_t maxUpperBoundEntry(uint32_t x) const;
    /** The largest entry (0, x); the smallest int32 when empty. */
    bound_t maxLowerBoundEntry(uint32_t x) const;
    /** The largest finite zone_t::maxUpperValue; 0x3fffffff when none, -0x3fffffff when empty. */
    int32_t maxUpperValue(uint32_t k) const;

    /** The matrix address of every zone in list order. */
    void getMatrices(const bound_t** matrices) const;
    /** Interns every zone's block (the set of zones does not change). */
    void internZones();

    /** The zone texts joined by " || "; "false" when empty. */
    std::string toString(const ClockAccessor& clocks, bool full) const;

    // --- Delays and valuations (FederationDelay.cpp) ------------------------

    /**
     * The least delay after which the valuation lies in some zone, with the
     * bound reached and its strictness (when both are given); the first zone
     * wins ties. False when no delay enters the federation.
     */
    bool getMinDelay(const double* valuation, uint32_t dim, double* delay, double* bound = nullptr,
                     bool* strict = nullptr, const uint32_t* stopped = nullptr) const;
    /** The largest zone_t::getMaxBackDelay (0 for none); true when positive. */
    bool getMaxBackDelay(double* valuation, uint32_t dim, double* back, double cap) const;
    /**
     * The delays [minDelay, maxDelay] during which the valuation, delayed,
     * lies in the federation, passing from zone to zone; the bound pairs
     * (each written only when both of its members are given) hold the exact
     * delays of the deciding bounds and their strictness. False, with
     * maxDelay 0, when delaying never enters the federation.
     */
    bool getDelayWindow(const double* valuation, uint32_t dim, double* minDelay, double* maxDelay,
                        double* lowerBound, bool* lowerStrict, double* upperBound, bool* upperStrict,
                        const uint32_t* stopped = nullptr) const;
    /** A valuation in the first zone; throws std::out_of_range when empty. */
    void findValuation(std::vector<double>& valuation, bool* free = nullptr) const;
    /** How far the valuation can go back through the zones (see FederationDelay.cpp). */
    double backwardReach(const double* valuation, uint32_t dim) const;

    // --- Union and the list as a whole (FederationUnion.cpp) ----------------

    /** this := this union other; keeps only zones that no other zone includes strictly. */
    void unionWith(const fed_t& other);
    void unionWithZone(const zone_t& zone);
    /** The matrix (of the federation's dimension) joins as a fresh block. */
    void unionWithRaw(const bound_t* matrix);
    /**
     * Removes the zones included in the matrix; true when no zone strictly
     * includes it (union would add it).
     */
    bool removeIncludedInRaw(const bound_t* matrix, uint32_t dim);

    /** this := one zone holding a copy of the matrix (of the federation's dimension). */
    void assignRaw(const bound_t* matrix);
    /** this := the zone (block shared); an empty zone gives the empty federation of its dimension. */
    void assignZone(const zone_t& zone);

    /** Moves the other's zones here (the shorter list first); the other becomes empty. */
    void steal(fed_t& other);
    /** The same with this federation's zones first. */
    void stealAppend(fed_t& other);
    /** The same with the other's zones first. */
    void stealPrepend(fed_t& other);
    /** steal after removing the zones of either side included in a zone of the other. */
    void mergeSteal(fed_t& other);

    /** Pushes a list node holding a non-empty zone at the front. */
    void addListNode(fdbm_t* listNode);
    /**
     * Writes the list nodes in order into the array (room for size()) and
     * leaves the federation empty; the caller owns them. Returns their number.
     */
    uint32_t detachListNodes(fdbm_t** listNodes);
    /** The list becomes the n >= 1 nodes in array order. */
    void attachListNodes(fdbm_t* const* listNodes, uint32_t n);
    /** Removes the first list node holding exactly this handle; false when none does. */
    bool removeZone(const zone_t& zone);
    void removeEmptyZones();
    void setEmpty();
    void setEmptyWithDimension(uint32_t dim);

    /**
     * A zone in which clock i lies strictly above bounds[i] (or is only
     * non-negative for -0x3fffffff), its lower bounds raised to the tightest
     * of the federation's zones; no upper bounds.
     */
    zone_t beyondBoundsZone(const int32_t* bounds) const;

    // --- Subtraction (FederationSubtraction.cpp) -----------------------------
    //
    // Every zone that meets the subtrahend is split into pairwise disjoint
    // pieces along the constraints of the subtrahend's minimal graph; zones
    // that do not meet it keep their blocks. A shared node stays shared when
    // no zone meets the subtrahend. A raw subtrahend must not be the matrix
    // of a zone of this federation (the zone may be released on the way).

    /** this -= the raw closed matrix (of the federation's dimension). */
    void subtractRaw(const bound_t* matrix);
    /** this -= the zone; an empty zone changes nothing. */
    void subtractZone(const zone_t& zone);
    /** this -= other, zone by zone in the other's list order. */
    void subtract(const fed_t& other);
    /** The subtraction of one matrix from a private node. */
    void subtractRawInPlace(const bound_t* matrix, uint32_t dim);

    /** A - B as a new federation (A's block shared when B does not meet A). */
    static fed_t zoneMinusRaw(const zone_t& a, const bound_t* b);
    static fed_t zoneMinusZone(const zone_t& a, const zone_t& b);
    /** A - B as a new federation of fresh blocks. */
    static fed_t rawMinusRaw(const bound_t* a, const bound_t* b, uint32_t dim);

    /**
     * The past of this - B, except that B is not subtracted at all when
     * some zone has every upper bound strictly weaker than B's: that zone's
     * difference with B reaches above B, so its past is the zone's whole
     * past, and the other zones are taken to go with it.
     */
    void subtractDownRaw(const bound_t* matrix);
    void subtractDownZone(const zone_t& zone);
    /** The same for every zone of other in its list order; an emptied federation gets no past. */
    void subtractDown(const fed_t& other);

    // --- Intersection, inclusion and relation (FederationInclusion.cpp) -------
    //
    // A shared node stays shared when every zone lies inside the argument.

    /** this := this intersected with other; the result is reduced by merging. */
    void intersectWith(const fed_t& other);
    /** this := this intersected with the raw closed matrix, reduced by merging. */
    void intersectRaw(const bound_t* matrix);
    /** The same with a zone, whose block is shared where a result equals it. */
    void intersectZone(const zone_t& zone);

    /** Exact inclusion in the union of the other's zones. */
    bool isSubsetOf(const fed_t& other) const;
    /** Exact relation of the two unions (Different for different dimensions). */
    relcode_t exactRelation(const fed_t& other) const;
    /** The matrix lies in the union of the zones (exact). */
    bool containsRaw(const bound_t* matrix, uint32_t dim) const;
    /** Superset: the matrix lies in the union (exact); Subset: every zone lies in the matrix. */
    relcode_t exactRelationRaw(const bound_t* matrix, uint32_t dim) const;

    // --- Convex unions, initial federations, clock changes (FederationReshape.cpp)

    /** this := the convex union of its zones and the matrix. */
    void convexUnionRaw(const bound_t* matrix);
    void convexUnionZone(const zone_t& zone);
    void convexUnionFed(const fed_t& other);
    /** this := the unconstrained zone of its dimension (kept when already so). */
    void setUnconstrained();
    /** this := the zone where every clock is 0 (kept when already so). */
    void setToZero();
    /**
     * Changes the clock set: new clock k copies old clock oldOf[k], or is
     * new and unconstrained for -1. The dimension becomes newDim.
     */
    void changeClocks(const int32_t* oldOf, uint32_t newDim);
    /**
     * Changes the clock set from the clocks marked in oldClocks to those
     * marked in newClocks (words words each; bit 0 the reference clock) and
     * writes the new index of every marked position of newClocks into
     * positions. Nothing happens when the two are equal.
     */
    void shrinkExpand(const uint32_t* oldClocks, const uint32_t* newClocks, size_t words, uint32_t* positions);

    // --- Reductions (FederationReduction.cpp) --------------------------------
    //
    // Except removeIncludedIn, these change the node in place even when it
    // is shared: every holder sees the same set in a shorter list.

    /** Removes every zone included in (or equal to) some zone of the other. */
    void removeIncludedIn(const fed_t& other);
    /** Removes every zone that the union of the others covers (exact). */
    void removeRedundantZones();
    /** Replaces the list by the hull minus the hull's holes when that is shorter. */
    void convexReduce();
    /** Replaces groups of touching zones by their hull, or the hull minus its holes when shorter. */
    void hullMergeReduce();
    /** hullMergeReduce and convexReduce on each group of zones whose closures meet. */
    void componentReduce();

    // --- Timed predecessors (FederationPredecessors.cpp) --------------------
    //
    // The predecessors of this (the good set) avoiding a bad set: the
    // valuations from which some delay reaches a good zone without passing
    // through a bad one. Per good zone G and bad zone B the result is
    // (past(G) & R - past(B) & R) + past((past(B) & R & G) - B) & R, merged
    // as it grows; a restriction R (null for none) is intersected after
    // every past. The federation takes the result's node; an empty
    // federation stays unchanged.

    /** Avoiding the raw closed matrix (of the federation's dimension). */
    void predecessorsAvoidingRaw(const bound_t* bad, uint32_t dim, const bound_t* restriction = nullptr);
    /** Avoiding the zone; an empty zone gives the past of every zone, then R. */
    void predecessorsAvoidingZone(const zone_t& bad, const bound_t* restriction = nullptr);
    /** Avoiding every zone of the federation; empty when both share one node. */
    void predecessorsAvoiding(const fed_t& bad, const bound_t* restriction = nullptr);
    /**
     * Whether this lies in the predecessors of good avoiding bad. The quick
     * zone-wise inclusion tests on the way may answer false where exact
     * inclusion holds; a true answer is exact.
     */
    bool isIncludedInPredecessors(const fed_t& good, const fed_t& bad) const;

    // --- Borders, parts and zone-list filters (FederationZoneFilters.cpp) ----

    /**
     * The points of the zones where a clock sits on a non-strict upper
     * bound of its zone; with several zones, less the points inside some
     * zone whose non-strict upper bounds are made strict. Empty below
     * dimension 2; an empty federation is returned itself.
     */
    fed_t upperBorder() const;
    /** The same with lower bounds; the federation itself when empty or of dimension 1. */
    fed_t lowerBorder() const;
    /** The zones in which some clock has an upper bound, added by the inclusion rule of union. */
    fed_t boundedPart() const;
    /** The zones in which no clock has an upper bound, added the same way. */
    fed_t unboundedPart() const;
    /**
     * Adds to every zone its relaxed form (zone_t::relaxBounds): the list
     * becomes the relaxed zones in list order followed by the original
     * zones in reverse order.
     */
    void addRelaxedZones();
    /**
     * Extrapolation by maximal constants (dbm_extrapolateM) that keeps the
     * constraints of [first, last): zones are split so that each lies on
     * one side of every constraint, each is extrapolated and cut back to
     * its sides, and the list is reduced by merging.
     */
    void extrapolateMWithDiagonals(const constraint_t* first, const constraint_t* last, const int32_t* max);

private:
    struct Adopt
    {
    };
    fed_t(fednode_t* n, Adopt) noexcept : node(n) {}

    static void dropNode(fednode_t* n) noexcept
    {
        if (--n->refCount == 0) {
            fednode_t::destroy(n);
        }
    }

    void makePrivate();

    /** Replaces a shared node by a new private one holding the list; the old keeps its zones. */
    void replaceShared(fdbm_t* head, uint32_t count);

    /**
     * Applies op (bool(zone_t&), false when the zone is to go) to every zone
     * in list order with the copy-on-write rule; FederationUpdate.h.
     */
    template <class Op>
    bool updateZones(Op op);
    template <class Op>
    bool updateSharedZones(Op op);

    /**
     * The inclusion rule of union for the matrix: zone is its handle, which
     * joins the list sharing its block, or null for a raw matrix, which
     * joins as a fresh block. FederationUnion.cpp.
     */
    void addByInclusion(const bound_t* matrix, const zone_t* zone);

    void join(fed_t& other, int order);

    fednode_t* node;
};

static_assert(sizeof(fed_t) == sizeof(void*), "a federation handle is one word");

} // namespace dbm

#endif
