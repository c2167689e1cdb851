#ifndef KORVAL_STORAGE_CSSPASSEDWAITINGLIST_H
#define KORVAL_STORAGE_CSSPASSEDWAITINGLIST_H

#include "storage/CSS.h"
#include "storage/PassedWaitingList.h"
#include "storage/StateOrder.h"
#include "storage/Statistics.h"

#include <cstdint>

class System;

/**
 * The exact passed/waiting list over the coloured state store: every zone
 * of a successor that no stored state covers becomes an entry of its own,
 * first waiting (queued in the search order), then passed once explored.
 * The list takes two colours of the store, so that other lists on the same
 * store keep their entries apart. Queued entries that become passed or are
 * erased stay in the order and are skipped when tryGet meets them.
 *
 * Settings: "verifier:COLOR_STATE_SET" (CSS*), "verifier:STATE_ORDER"
 * (int32*: 0 queue, 1 stack, 2 priority), "verifier:MINCOST" (int32*: a cost
 * bound; states of larger or equal cost are refused and, once, pruned from
 * the store), "verifier:PRUNING" (the cost function), "verifier:SYSTEM" and
 * "verifier:STATISTICS" (records "Size" id 1 and "Load" id 2).
 */
class CSSPassedWaitingList : public CompoundPassedWaitingList,
                             public AbstractStatisticsProvider,
                             private SymbolicStateReference
{
public:
    /** The owner's payload of an entry: what the search keeps of the state besides store and zone. */
    struct key_t
    {
        int32_t traceIndex;
        int32_t store;
    };
    static_assert(sizeof(key_t) == CSS::PAYLOAD_WORDS * 4, "the key is the entry's payload");

    typedef int32_t (*CostFunction)(PublicState* state);

    /** Walks every passed and waiting entry of a list once, in table order. */
    class Enum : public pipeline::Source<SymbolicStateReference*>, public SymbolicStateReference
    {
    public:
        Enum(CSS* store, const CSS::ColourSet& colours);
        bool tryGet(SymbolicStateReference*& reference) override;
        void getState(SymbolicState* state) override;
        void release(bool) override {}

    private:
        CSS* store;
        CSS::ColourSet colours;
        CSS::Iterator iterator;
        key_t* current = nullptr;
    };

    static constexpr int32_t NO_BOUND = 0x3FFFFFFF;
    static constexpr int32_t PRUNE_PERIOD = 1000;

    CSSPassedWaitingList() = default;
    ~CSSPassedWaitingList() override;

    void setProperty(const base::PropertyKey* key, void* value) override;

    bool tryPut(Successor* successor) override;
    bool tryGet(SymbolicStateReference*& reference) override;
    int32_t size() override { return store ? static_cast<int32_t>(store->getColourCount(waitingColour)) : 0; }
    int32_t getStatistic(uint32_t id) override;

    pipeline::Source<SymbolicStateReference*>* enumerate() override;
    void clear() override;
    int32_t getStoredCount() override;

    /** The order in use (null before "verifier:STATE_ORDER"). */
    const StateOrder<key_t*>* getOrder() const noexcept { return order; }
    CSS* getStore() const noexcept { return store.get(); }

protected:
    /** The store and the order; Bug when the list was not given both. */
    void requireStoreAndOrder() const;
    /**
     * Stores each zone of the state as an entry of the colour under the key
     * and queues it, with the state's trace index and the store flag.
     */
    void storeZones(const CSS::Key& key, SymbolicState* state, uint32_t colour, int32_t storeFlag);
    static key_t* keyOf(CSS::Entry* entry) noexcept { return reinterpret_cast<key_t*>(entry->payload()); }
    static CSS::Entry* entryOf(key_t* key) noexcept { return CSS::entryOf(key); }

    base::Pointer<CSS> store;
    StateOrder<key_t*>* order = nullptr;
    key_t* current = nullptr;
    CSS::ColourSet colours;
    uint32_t passedColour = 0;
    uint32_t waitingColour = 0;
    System* system = nullptr;
    CostFunction costFunction = nullptr;
    int32_t pruneCountdown = -1;
    int32_t costBound = NO_BOUND;

private:
    void getState(SymbolicState* state) override;
    void release(bool discard) override;
    void prune();
    /** Takes every key out of the order, releasing the holds, and lets go of the entry handed out. */
    void drain();
};

/**
 * One entry per discrete state holding the convex hull of every zone seen
 * for it: an over-approximation of the reachable states.
 */
class CHPassedWaitingList : public CSSPassedWaitingList
{
public:
    bool tryPut(Successor* successor) override;
    /** Replaces the stored hull of the state's discrete part by the state's own zones, each queued. */
    void putBack(SymbolicState* state) override;
    /** Erases the stored hull of the state's discrete part. */
    void removeState(SymbolicState* state) override;
};

#endif
