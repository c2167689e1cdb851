#ifndef KORVAL_DBM_ZONE_H
#define KORVAL_DBM_ZONE_H

#include "dbm/Bound.h"
#include "dbm/RawZoneRelations.h"
#include "dbm/ZoneBlock.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

// The zone handle: one word that is either the address of a shared,
// reference-counted zone block (ZoneBlock.h) or the odd value (dim << 1) | 1
// standing for the empty zone of dimension dim.
//
// Copy-on-write: an operation on a private block (one reference) changes it
// in place after taking it out of the intern table. On a shared block it
// first tests whether anything would change and keeps sharing when nothing
// would; otherwise it works on a fresh copy, usually from the first entry
// that changes. Operations that can empty the zone leave the empty handle of
// the zone's dimension.
//
// Operations documented "non-empty only" read the block without looking;
// calling them on an empty handle is a caller's fault.

namespace dbm {

class ClockAccessor;
class fed_t;

class zone_t
{
public:
    /** The empty zone of dimension 1. */
    zone_t() noexcept : word(emptyWord(1)) {}

    zone_t(const zone_t& other) noexcept : word(other.word)
    {
        if (!isEmpty()) {
            ++block()->refCount;
        }
    }

    /** Takes the other's reference; the other becomes the empty zone of its dimension. */
    zone_t(zone_t&& other) noexcept : word(other.word) { other.word = emptyWord(other.getDimension()); }

    ~zone_t() { dropReference(); }

    zone_t& operator=(const zone_t& other) noexcept
    {
        // The new reference is taken before the old is dropped: assigning a
        // handle to itself or to a sharer of its block frees nothing.
        if (!other.isEmpty()) {
            ++other.block()->refCount;
        }
        dropReference();
        word = other.word;
        return *this;
    }

    zone_t& operator=(zone_t&& other) noexcept
    {
        if (this != &other) {
            dropReference();
            word = other.word;
            other.word = emptyWord(other.getDimension());
        }
        return *this;
    }

    // --- Making zones -------------------------------------------------------

    /** The empty zone of the dimension (no block). */
    static zone_t empty(uint32_t dim) noexcept { return zone_t(emptyWord(dim)); }

    /** Every clock non-negative, nothing else known; dimension 1 shares the unit zone. */
    static zone_t unconstrained(uint32_t dim);

    /** Every clock 0; dimension 1 shares the unit zone. */
    static zone_t zero(uint32_t dim);

    /** A zone holding a copy of a raw closed matrix. */
    static zone_t fromRaw(const bound_t* matrix, uint32_t dim);

    /**
     * A fresh zone in which clock i >= 1 lies strictly above values[i]
     * (only x_i >= 0 for the marker -0x3fffffff); no upper bounds.
     * values[0] is ignored.
     */
    static zone_t strictlyAbove(const int32_t* values, uint32_t dim);

    /** Takes over one reference of the block that the caller holds. */
    static zone_t adopt(zoneblock_t* block) noexcept { return zone_t(reinterpret_cast<uintptr_t>(block)); }

    // --- The handle ---------------------------------------------------------

    bool isEmpty() const noexcept { return (word & 1) != 0; }

    uint32_t getDimension() const noexcept
    {
        return isEmpty() ? static_cast<uint32_t>(word >> 1) : block()->dimension();
    }

    /** The block, or null for an empty zone. */
    zoneblock_t* getBlock() const noexcept { return isEmpty() ? nullptr : block(); }

    /** The handle word: a block address or the odd empty value. */
    uintptr_t getWord() const noexcept { return word; }

    /** The matrix; non-empty only. */
    const bound_t* getMatrix() const noexcept
    {
        assert(!isEmpty());
        return block()->matrix();
    }

    /** Entry (i, j); non-empty only. */
    bound_t operator()(uint32_t i, uint32_t j) const noexcept
    {
        return getMatrix()[static_cast<size_t>(i) * getDimension() + j];
    }

    /**
     * Makes the block private without a change test (a shared block is
     * copied) and returns its matrix for a change in place; non-empty only.
     * The caller keeps the matrix closed and non-empty, or marks it empty
     * and drops the zone.
     */
    bound_t* getMutableMatrix();

    /** Hash-conses the block (nothing for an empty zone); the handle may then share an equal block. */
    void intern();

    // --- Blocks, free lists and the intern table (ZoneBlock.h) ---------------

    /** A block of the dimension from its free list or the system allocator; header unwritten. */
    static zoneblock_t* allocateBlock(uint32_t dim)
    {
        if (dim < blockFreeLists.size) {
            zoneblock_t* b = blockFreeLists.heads[dim];
            if (b != nullptr) {
                blockFreeLists.heads[dim] = b->next;
                unpoisonFreeBlock(b, dim);
                return b;
            }
        }
        return blocks::allocateFresh(dim);
    }

    /** Puts a block that is not in the intern table on the free list of its dimension. */
    static void recycleBlock(zoneblock_t* b) noexcept
    {
        const uint32_t dim = b->dimension();
        if (dim < blockFreeLists.size) {
            b->next = blockFreeLists.heads[dim];
            blockFreeLists.heads[dim] = b;
            poisonFreeBlock(b, dim);
        } else {
            blocks::recycleGrowing(b);
        }
    }

    /** A block whose last reference just went away: out of the intern table, onto its free list. */
    static void freeBlock(zoneblock_t* b) noexcept
    {
        unintern(b);
        recycleBlock(b);
    }

    /** Takes a block about to be changed in place out of the intern table. */
    static void unintern(zoneblock_t* b) noexcept
    {
        if (b->isInterned()) {
            *b->previous = b->next;
            if (b->next != nullptr) {
                b->next->previous = b->previous;
            }
            --internTable.count;
            b->info &= ~zoneblock_t::internedBit;
        }
    }

    /** A private copy of a shared block; the shared block loses one reference. */
    static zoneblock_t* copyBlock(zoneblock_t* b);

    // --- Changing operations ------------------------------------------------

    /** Delay; non-empty only. */
    void up();
    /** Delay with the marked clocks stopped; non-empty only. */
    void upStopped(const uint32_t* stopped);
    /** Past; non-empty only. */
    void down();
    /**
     * Past with the marked clocks standing still (dbm_downStopped): holds
     * every valuation whose delay reaches the zone, and may hold more when
     * a clock is stopped; non-empty only.
     */
    void downStopped(const uint32_t* stopped);
    /** Clock k keeps only x_k >= 0; non-empty only. */
    void unconstrainClock(uint32_t k);
    void unboundAbove(uint32_t k);
    void unboundBelow(uint32_t k);
    void unboundAllAbove();
    void unboundAllBelow();
    /** x := value; non-empty only. */
    void assignValue(uint32_t x, int32_t value);
    /** x := y; non-empty only. */
    void assignClock(uint32_t x, uint32_t y);
    /** x := y + value with x != y and value != 0; non-empty only. */
    void assignClockPlus(uint32_t x, uint32_t y, int32_t value);
    /** x := y + value; an empty zone is left alone. */
    void updateClock(uint32_t x, uint32_t y, int32_t value);
    void exchangeClocks(uint32_t a, uint32_t b);
    /** Every strict finite bound becomes non-strict; non-empty only. */
    void makeNonStrict();
    /** Relaxes the strict bounds of row k as far as closure allows; non-empty only. */
    void makeRowNonStrict(uint32_t k);
    /** Relaxes the strict bounds of column k as far as closure allows; non-empty only. */
    void makeColumnNonStrict(uint32_t k);
    /**
     * Lower bounds become strict, every other non-strict bound off the
     * diagonal "<= c" becomes "< c + 1"; non-empty only.
     */
    void relaxBounds();
    /** Non-strict upper bounds become strict; false (and empty) when that empties the zone. */
    bool makeUpperStrict();
    /** Non-strict lower bounds become strict; false (and empty) when that empties the zone. */
    bool makeLowerStrict();

    /** Intersects with x_i - x_j bounded by b; false when the zone becomes empty; non-empty only. */
    bool constrain(uint32_t i, uint32_t j, bound_t b);
    /** Intersects with every constraint; false when empty; non-empty only. */
    bool constrainList(const constraint_t* constraints, size_t n);
    /** As constrainList with the clocks of each constraint mapped through the table. */
    bool constrainIndexed(const uint32_t* table, const constraint_t* constraints, size_t n);
    /** Intersects with x = value; false when empty; non-empty only. */
    bool restrictClockToValue(uint32_t x, int32_t value);
    /**
     * Every clock other than k becomes 0 (the block is made private). False
     * when that leaves no point: the handle then keeps its block with the
     * matrix marked empty ((0, 0) = -1), for the caller to remove. An empty
     * handle gives false.
     */
    bool zeroOtherClocks(uint32_t k);

    /**
     * Intersects with a raw closed matrix of the zone's dimension; non-empty
     * only. True only when the block is shared and strictly includes the
     * matrix: the zone is then unchanged and the caller replaces it by the
     * matrix. Otherwise false, with the intersection in place (possibly
     * empty).
     */
    bool intersectMatrix(const bound_t* matrix, uint32_t dim);
    /** Intersects with a raw closed matrix; false when the result is empty. */
    bool intersectRaw(const bound_t* matrix);
    /** Intersects with another zone of the same dimension; false when the result is empty. */
    bool intersect(const zone_t& other);

    /** Becomes the smallest zone that contains itself and the matrix; non-empty only. */
    void convexUnionMatrix(const bound_t* matrix, uint32_t dim);
    /** The same; an empty zone becomes a copy of the matrix. */
    void convexUnionRaw(const bound_t* matrix);
    /** The same with another zone of the same dimension. */
    void convexUnion(const zone_t& other);
    /** The same with every zone of a federation of the same dimension (ZoneFederation.cpp). */
    void convexUnionFed(const fed_t& fed);

    /** Becomes a copy of the raw matrix (dimension dim). */
    void assignRaw(const bound_t* matrix, uint32_t dim);
    /** Becomes the unconstrained zone of its dimension (an empty zone too). */
    void setUnconstrained();
    /** Becomes the zone where every clock is 0 (an empty zone too). */
    void setZero();

    /**
     * Changes the clock set: new clock k takes old clock oldOf[k], or is a
     * new unconstrained clock when that is -1.
     */
    void changeClocks(const int32_t* oldOf, uint32_t newDim);
    /**
     * Changes the clock set from the clocks marked in oldClocks to those
     * marked in newClocks (words words each) and writes the new index of
     * every new clock position into positions. Returns the new dimension.
     */
    uint32_t shrinkExpand(const uint32_t* oldClocks, const uint32_t* newClocks, size_t words,
                          uint32_t* positions);

    // --- Relations and queries ----------------------------------------------

    /** Copies the matrix (dim x dim words); an empty zone writes -1 into (0, 0). */
    void copyTo(bound_t* destination, uint32_t dim) const;

    relcode_t relation(const zone_t& other) const;
    bool isSubsetOf(const zone_t& other) const;
    bool equals(const zone_t& other) const;
    relcode_t relationRaw(const bound_t* matrix, uint32_t dim) const;
    /** Not empty and strictly includes the matrix. */
    bool strictlyContainsRaw(const bound_t* matrix) const;
    /** Empty, or strictly included in the matrix. */
    bool isStrictSubsetOfRaw(const bound_t* matrix) const;
    /** Not empty and equal to the matrix word for word. */
    bool equalsRaw(const bound_t* matrix) const;
    bool intersects(const zone_t& other) const;
    bool intersectsRaw(const bound_t* matrix, uint32_t dim) const;
    /** Not empty and some zone of the federation meets it (ZoneFederation.cpp). */
    bool intersectsFed(const fed_t& fed) const;
    /** Exact inclusion in the union of the federation's zones (ZoneFederation.cpp). */
    bool isSubsetOfFed(const fed_t& fed) const;
    /** Not empty and the zone's bound on x_i - x_j is weaker than b. */
    bool hasBoundAbove(uint32_t i, uint32_t j, bound_t b) const;
    bool containsRealPoint(const double* valuation) const;
    bool containsRealPoint(const double* valuation, uint32_t dim) const;
    bool containsIntPoint(const int32_t* valuation) const;
    bool containsIntPoint(const int32_t* valuation, uint32_t dim) const;
    bool containsZero() const;
    /** Not empty and no clock is fixed to one value by non-strict bounds. */
    bool hasNoFixedClock() const;
    /**
     * The largest upper-bound constant of clock k seen from the clocks with
     * a finite upper bound; -0x3fffffff when empty, 0x3fffffff when nothing
     * bounds it.
     */
    int32_t maxUpperValue(uint32_t k) const;

    friend bool operator==(const zone_t& a, const zone_t& b) { return a.equals(b); }
    friend bool operator!=(const zone_t& a, const zone_t& b) { return !a.equals(b); }

    // --- Delays, valuations and text (ZoneDelay.cpp, ZoneText.cpp) ----------

    /**
     * The least delay d >= 0 after which the valuation lies in the zone
     * (running clocks advance, the marked stopped clocks and clock 0 do
     * not); the entry is decided by a lower bound of a running clock or, with
     * stopped clocks, by a bound of a stopped clock minus a running one.
     * bound and strict, when both are given, receive the exact delay at
     * which that bound is met and its strictness (the delay is then pushed
     * a little past it). False when no delay enters the zone.
     */
    bool getMinDelay(const double* valuation, uint32_t dim, double* delay, double* bound = nullptr,
                     bool* strict = nullptr, const uint32_t* stopped = nullptr) const;
    /**
     * The largest delay that keeps every running clock within its upper
     * bound and, with stopped clocks, within its bounds against each
     * stopped clock (x_i - x_k <= c with i running, k stopped); lower bounds
     * are not looked at. False when the zone is empty or the valuation is
     * already beyond such a bound.
     */
    bool getMaxDelay(const double* valuation, uint32_t dim, double* delay, double* bound = nullptr,
                     bool* strict = nullptr, const uint32_t* stopped = nullptr) const;
    /**
     * How far the valuation can move back in time and stay in the zone,
     * judged at the distances to the lower bounds, at most cap. The
     * valuation is used as scratch and restored. True when positive.
     */
    bool getMaxBackDelay(double* valuation, uint32_t dim, double* back, double cap) const;
    /**
     * Chooses values for the clocks whose flag is set, clock by clock,
     * keeping the others; clears the flags of the clocks it chooses. True
     * when the completed valuation lies in the zone; non-empty only.
     */
    bool computeValuation(double* valuation, bool* free) const;
    /**
     * A valuation in the zone, of the flagged clocks (every clock without
     * flags). Throws std::out_of_range for an empty zone and when no
     * valuation was found.
     */
    void getValuation(std::vector<double>& valuation, bool* free = nullptr) const;

    /**
     * The constraints of the zone as text, "(c1 && c2 ...)", with clock
     * names from the accessor; every finite bound when full, else only the
     * minimal constraints without the clocks' non-negativity. "false" for
     * the empty zone and "true" when nothing is left to write.
     */
    std::string toString(const ClockAccessor& clocks, bool full) const;

private:
    explicit zone_t(uintptr_t w) noexcept : word(w) {}

    static uintptr_t emptyWord(uint32_t dim) noexcept { return (static_cast<uintptr_t>(dim) << 1) | 1; }

    zoneblock_t* block() const noexcept { return reinterpret_cast<zoneblock_t*>(word); }

    void dropReference() noexcept
    {
        if (!isEmpty()) {
            zoneblock_t* b = block();
            if (--b->refCount == 0) {
                freeBlock(b);
            }
        }
    }

    /** Drops the block and becomes the empty zone of the dimension. */
    void becomeEmpty(uint32_t dim) noexcept
    {
        dropReference();
        word = emptyWord(dim);
    }

    /** The handle takes a private copy of its shared block; returns its matrix. */
    bound_t* copyShared()
    {
        zoneblock_t* c = copyBlock(block());
        word = reinterpret_cast<uintptr_t>(c);
        return c->matrix();
    }

    /** A fresh block of the dimension with one reference, replacing the handle's. */
    bound_t* replaceWithNewBlock(uint32_t dim);

    bool constrainMany(const uint32_t* table, const constraint_t* constraints, size_t n);
    bool constrainListShared(const uint32_t* table, const constraint_t* constraints, size_t n);
    bool makeBoundsStrict(bool (*makeStrict)(bound_t*, uint32_t));
    /** Decides the relation from the handle words, dimensions and emptiness when they suffice. */
    bool relationWithoutMatrices(const zone_t& other, relcode_t& r) const;
    void relaxLine(uint32_t k, bool row);
    void setUniform(bool zero);

    uintptr_t word;
};

static_assert(sizeof(zone_t) == sizeof(uintptr_t), "a zone handle is one word");

/** The shared, interned zone of dimension 1 (only the reference clock). */
inline const zone_t& unitZone() noexcept
{
    return *std::launder(reinterpret_cast<const zone_t*>(blockFreeLists.unitZone));
}

} // namespace dbm

#endif
