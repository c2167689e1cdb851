#ifndef KORVAL_STORAGE_CSSBITSTATEHASHINGPASSEDWAITINGLIST_H
#define KORVAL_STORAGE_CSSBITSTATEHASHINGPASSEDWAITINGLIST_H

#include "base/ZeroedWords.h"
#include "storage/CSS.h"
#include "storage/PassedWaitingList.h"
#include "storage/StateOrder.h"
#include "storage/Statistics.h"

#include <cstdint>
#include <memory>

/**
 * The passed/waiting list of the under-approximating representation: waiting
 * states live in the coloured state store as in the exact list, but an
 * explored state leaves only one set bit in a table of 2^k bits, indexed by
 * the top k bits of a hash of its discrete part and zone. Two states whose
 * hashes share those bits count as one, so the search may miss states; in
 * return the memory for passed states is fixed before the search.
 *
 * A waiting state whose bit is already set when tryGet meets it (an equal
 * or colliding state was explored meanwhile) is dropped and erased from the
 * store, so the store holds only what still waits.
 *
 * Settings: "verifier:COLOR_STATE_SET", "verifier:STATE_ORDER" (0 queue,
 * 1 stack, 2 priority), "verifier:PASSEDSIZE" (k, clamped to 5..32; a new k
 * frees the table, which the next prepare makes again), "verifier:MINCOST",
 * "verifier:PRUNING" and "verifier:STATISTICS" (record "Load", id 1).
 */
class CSSBitStateHashingPassedWaitingList : public CompoundPassedWaitingList,
                                            public AbstractStatisticsProvider,
                                            private SymbolicStateReference
{
public:
    /** What the order holds of a waiting state; the entry of the store carries no payload of this list. */
    struct Element
    {
        uint32_t bit;         // the state's position in the table
        int32_t store;        // the store flag of the state
        int32_t traceIndex;   // the state's trace-store index
        CSS::Entry* entry;
    };

    typedef int32_t (*CostFunction)(PublicState* state);

    static constexpr int32_t NO_BOUND = 0x3FFFFFFF;
    static constexpr int32_t MIN_BITS = 5;
    static constexpr int32_t MAX_BITS = 32;
    static constexpr int32_t DEFAULT_BITS = 27;

    CSSBitStateHashingPassedWaitingList() = default;
    ~CSSBitStateHashingPassedWaitingList() override;

    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Makes the table, every bit clear, when there is none. */
    void prepare() override;

    bool tryPut(Successor* successor) override;
    bool tryGet(SymbolicStateReference*& reference) override;
    /** The number of waiting states. */
    int32_t size() override { return store ? static_cast<int32_t>(store->getColourCount(waitingColour)) : 0; }
    int32_t getStatistic(uint32_t id) override;

    /** Passed states are bits: nothing to enumerate. */
    pipeline::Source<SymbolicStateReference*>* enumerate() override { return nullptr; }
    void clear() override;

    int32_t getBits() const noexcept { return k; }
    /** The bytes of the table for the current k (made or not). */
    uint64_t getTableBytes() const noexcept { return (uint64_t{1} << k) / 8; }
    bool hasTable() const noexcept { return table != nullptr; }
    /** Whether the bit is set; false before the table exists. */
    bool isSet(uint32_t bit) const noexcept { return table && ((table[bit >> 5] >> (bit & 31)) & 1u); }
    /** The number of set bits. */
    uint64_t countSetBits() const noexcept;
    const StateOrder<Element>* getOrder() const noexcept { return order; }
    CSS* getStore() const noexcept { return store.get(); }

private:
    void getState(SymbolicState* state) override;
    void release(bool discard) override;

    void requireStoreAndOrder() const;
    /** Takes every element out of the order and ends the reference handed out, releasing the holds. */
    void drain();
    void set(uint32_t bit) noexcept
    {
        table[bit >> 5] |= 1u << (bit & 31);
        anySet = true;
    }

    base::Pointer<CSS> store;
    int32_t k = DEFAULT_BITS;
    base::ZeroedWordsPointer table;
    bool anySet = false;   // a bit was set since the table was made or cleared
    StateOrder<Element>* order = nullptr;   // owned by the collection
    Element current{0, 0, -1, nullptr};
    int32_t costBound = NO_BOUND;
    CostFunction costFunction = nullptr;
    uint32_t waitingColour = 0;
    CSS::ColourSet colours;
};

#endif
