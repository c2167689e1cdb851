#ifndef KORVAL_STORAGE_PASSEDLIST_H
#define KORVAL_STORAGE_PASSEDLIST_H

#include "base/Object.h"
#include "base/ZeroedWords.h"
#include "pipeline/Filter.h"
#include "runtime/Successor.h"
#include "storage/CSS.h"

#include <cstdint>
#include <memory>
#include <vector>

class SymbolicState;

/**
 * The store of a depth-first check: the states whose whole subtree has been
 * explored. As a stage it removes from each successor the zones that stored
 * states cover and passes on what is left; add() stores a finished state.
 * It keeps no waiting states.
 *
 * A successor refused by tryPut goes back to its pool. add() never takes
 * its argument over: the caller still owns the state afterwards (its zone
 * may have shrunk or widened).
 */
class PassedList : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    bool tryPut(Successor* successor) override = 0;
    /** Forgets every stored state. */
    virtual void clear() = 0;
    /** Stores a state whose exploration is finished; the state stays the caller's. */
    virtual void add(SymbolicState* state) = 0;
    /** Bytes the list holds for what it stores (a search weighs its memory with it). */
    virtual uint64_t getBytesInUse() const noexcept = 0;
};

/**
 * The exact passed list in a coloured state store ("verifier:COLOR_STATE_SET"),
 * with one colour of its own, so several lists can share one store. Entries
 * carry no payload.
 */
class CSSPassedList : public PassedList
{
public:
    CSSPassedList() = default;
    CSSPassedList(const CSSPassedList&) = delete;
    CSSPassedList& operator=(const CSSPassedList&) = delete;
    /** Erases the list's entries. */
    ~CSSPassedList() override;

    /** "verifier:COLOR_STATE_SET" (CSS*): clears the old store's entries, takes the store and a new colour. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Removes the covered zones; refuses (and recycles) the successor when none is left. */
    bool tryPut(Successor* successor) override;
    void clear() override;
    /** Erases stored entries that a zone of the state covers and stores the zones not covered. */
    void add(SymbolicState* state) override;

    /** The list's colour (0 before it has a store). */
    uint32_t getColour() const noexcept { return colour; }
    /** Number of stored entries. */
    uint32_t getStoredCount() const noexcept { return store ? store->getColourCount(colour) : 0; }
    /** The store's records and tables (all of the store: a list has one of its own in a search). */
    uint64_t getBytesInUse() const noexcept override
    {
        return store ? store->getBytesInUse() + store->getTableBytes() : 0;
    }

protected:
    /** Throws Bug when the list has no store. */
    void requireStore() const;
    /** Stores the zone as an entry of the list's colour, holding nothing. */
    void storeZone(const CSS::Key& key, const dbm::zone_t& zone);

    base::Pointer<CSS> store;
    CSS::ColourSet ownColours;
    CSS::ColourSet eraseColours;   // stays empty: tryPut erases nothing
    uint32_t colour = 0;
};

/**
 * One convex hull per discrete state: an over-approximation. A successor
 * that overlaps the stored hull is widened to the hull of both; one inside
 * it is refused.
 */
class CHPassedList : public CSSPassedList
{
public:
    bool tryPut(Successor* successor) override;
    void add(SymbolicState* state) override;
};

/**
 * One bit per state and zone in a table of 2^k bits: an under-approximation
 * (two states whose hashes share the top k bits count as one). k is set by
 * "verifier:PASSEDSIZE", clamped to 5..32; the table is made by prepare.
 */
class BitStatePassedList : public PassedList
{
public:
    static constexpr int32_t MIN_BITS = 5;
    static constexpr int32_t MAX_BITS = 32;

    /** "verifier:PASSEDSIZE" (int32*): a new k frees the table, which the next prepare makes again. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Makes the table, all bits clear, when there is none. */
    void prepare() override;
    /** Removes the zones whose bit is set; refuses (and recycles) the successor when none is left. */
    bool tryPut(Successor* successor) override;
    void clear() override;
    /** Sets the bit of every zone of the state. */
    void add(SymbolicState* state) override;

    int32_t getBits() const noexcept { return k; }
    /** The number of bits of the table for the current k. */
    uint64_t getBitCount() const noexcept { return uint64_t{1} << k; }
    /** The bytes the table takes (or will take at prepare). */
    uint64_t getTableBytes() const noexcept { return getBitCount() / 8; }
    uint64_t getBytesInUse() const noexcept override { return getTableBytes(); }
    /** The bit of the zone in the state's discrete part. */
    uint32_t bitOf(const SymbolicState& state, const dbm::zone_t& zone);

private:
    /** Throws Bug before prepare. */
    void requireTable() const;
    bool test(uint32_t bit) const noexcept { return (table[bit >> 5] >> (bit & 31)) & 1u; }

    int32_t k = 27;
    base::ZeroedWordsPointer table;   // only pages holding set bits become resident
    std::vector<uint32_t> locationIds;   // scratch for the discrete hash
};

#endif
