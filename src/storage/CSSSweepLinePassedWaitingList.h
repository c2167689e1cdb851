#ifndef KORVAL_STORAGE_CSSSWEEPLINEPASSEDWAITINGLIST_H
#define KORVAL_STORAGE_CSSSWEEPLINEPASSEDWAITINGLIST_H

#include "runtime/Expression.h"
#include "storage/CSS.h"
#include "storage/PassedWaitingList.h"
#include "storage/StateOrder.h"
#include "storage/Statistics.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class System;

/**
 * The passed/waiting list of models with progress measures. Stored states
 * are grouped by their progress vector (one value per measure) into
 * frontiers, which the search explores in order; once the sweep has left a
 * frontier its states are deleted. A successor whose progress is not at
 * least that of the frontier being explored (behind it, or incomparable) is
 * stored for good (persistent) and explored when the sweep starts again
 * from the first frontier; stored persistent states keep later sweeps from
 * exploring the same states again.
 *
 * Every zone of a successor is a state of its own. The list cannot
 * enumerate its states, so a kept state space is not reused with it.
 *
 * Settings: "verifier:SYSTEM" (the progress measures), "verifier:COLOR_STATE_SET",
 * "verifier:STATE_ORDER" (the order every frontier clones), "verifier:STATISTICS"
 * (records "Size" id 1 and "Load" id 2), "verifier:MINCOST", "verifier:PRUNING";
 * every setting also reaches the orders.
 */
class CSSSweepLinePassedWaitingList : public PassedWaitingList,
                                      public AbstractStatisticsProvider,
                                      private SymbolicStateReference
{
public:
    /** The payload of an entry: the state's trace-store index and store flag. */
    struct key_t
    {
        int32_t traceIndex;
        int32_t store;
    };
    static_assert(sizeof(key_t) == CSS::PAYLOAD_WORDS * 4, "the key is the entry's payload");

    typedef int32_t (*CostFunction)(PublicState* state);
    typedef std::vector<int32_t> Progress;

    /** The states of one progress vector: an order of their own and two colours. */
    struct Frontier
    {
        Progress progress;
        std::unique_ptr<StateOrder<key_t*>> order;
        uint32_t persistentColour;
        uint32_t ordinaryColour;
        CSS::ColourSet colours;
    };

    static constexpr int32_t NO_BOUND = 0x3fffffff;

    CSSSweepLinePassedWaitingList() = default;
    ~CSSSweepLinePassedWaitingList() override;

    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Clears the list (one empty first frontier), then prepares the orders. */
    void prepare() override;
    void unprepare() override;

    bool tryPut(Successor* successor) override;
    bool tryGet(SymbolicStateReference*& reference) override;
    /** The keys waiting in every frontier's order. */
    int32_t size() override;
    int32_t getStatistic(uint32_t id) override;

    pipeline::Source<SymbolicStateReference*>* enumerate() override { return nullptr; }
    /** Deletes every frontier and its states; one empty first frontier remains, with the sweep on it. */
    void clear() override;

    const std::list<Frontier>& getFrontiers() const noexcept { return frontiers; }
    /** The frontier being explored, or null when the sweep is past the last one. */
    const Frontier* getSweepFrontier() const noexcept { return sweep == frontiers.end() ? nullptr : &*sweep; }
    CSS* getStore() const noexcept { return store.get(); }
    /** The states stored in the frontier: ordinary and persistent. */
    uint32_t storedIn(const Frontier& frontier) const noexcept
    {
        return store->getColourCount(frontier.ordinaryColour) + store->getColourCount(frontier.persistentColour);
    }

    /** Whether v is at least w in every component. */
    static bool atLeast(const Progress& v, const Progress& w) noexcept;

protected:
    typedef std::list<Frontier>::iterator FrontierPosition;

    /**
     * The inclusion check against the frontier's states, which may erase
     * dominated ones; true when the successor is covered. May turn the
     * successor persistent.
     */
    virtual bool relateToFrontier(const CSS::Key& key, SymbolicState* state, Frontier& frontier, bool& persistent);
    void requireReady() const;
    static key_t* keyOf(CSS::Entry* entry) noexcept { return reinterpret_cast<key_t*>(entry->payload()); }
    static CSS::Entry* entryOf(key_t* key) noexcept { return CSS::entryOf(key); }

    base::Pointer<CSS> store;

private:
    void getState(SymbolicState* state) override;
    void release(bool discard) override;

    /** Stores the state's zones in the frontier under the colour and queues them. */
    void storeZones(const CSS::Key& key, SymbolicState* state, Frontier& frontier, uint32_t colour);
    /** The frontier of the progress vector, made when there is none. */
    FrontierPosition frontierOf(const Progress& v);
    FrontierPosition makeFrontier(FrontierPosition before, const Progress& v);
    /** Takes every key out of the frontier's order and erases its states. */
    void eraseFrontier(Frontier& frontier);
    /** Deletes every frontier, leaving none. */
    void dropFrontiers();
    void eraseColour(uint32_t colour);

    key_t* current = nullptr;
    std::unique_ptr<StateOrder<key_t*>> prototype;
    std::vector<base::Pointer<Expression>> progressExpressions;
    std::list<Frontier> frontiers;
    FrontierPosition sweep = frontiers.end();
    int32_t costBound = NO_BOUND;
    CostFunction costFunction = nullptr;
    Progress scratch;   // the progress vector of the successor at hand
};

/**
 * The sweep-line list with one convex hull per discrete state and frontier
 * (for each of its two colours): an over-approximation.
 */
class CHSweepLinePassedWaitingList : public CSSSweepLinePassedWaitingList
{
public:
    bool tryPut(Successor* successor) override;

protected:
    bool relateToFrontier(const CSS::Key& key, SymbolicState* state, Frontier& frontier, bool& persistent) override;
};

#endif
