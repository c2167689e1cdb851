/*
 * Keeps a search's passed and waiting states as entries of a coloured store, told apart by two
 * colours the list takes from it, with a StateOrder queuing pointers to each entry's payload.
 * tryPut filters successors by the optional cost bound and by inclusion, then stores and queues
 * their zones as waiting. tryGet pops keys, skips entries erased or recoloured since, and hands
 * the list out as the reference whose getState and release work on the entry in current. A store
 * and an order must both be set before putting or enumerating.
 */
#include "storage/CSSPassedWaitingList.h"

#include "base/Exceptions.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/QueuedZones.h"

CSSPassedWaitingList::~CSSPassedWaitingList()
{
    // Only this list's two colours are erased, after drain has returned the order's holds, so
    // other users of the store keep their entries.
    if (store) {
        drain();
        store->setColourAll(colours, 0);
    }
}

void CSSPassedWaitingList::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::COLOR_STATE_SET) {
        // The old store is cleared while its colours and holds still apply, and only then
        // replaced; the new store yields two fresh colours.
        if (store && order != nullptr) {
            clear();
        }
        store = static_cast<CSS*>(value);
        if (store) {
            passedColour = store->newColour();
            waitingColour = store->newColour();
            colours = CSS::ColourSet{passedColour, waitingColour};
        }
    } else if (key == &base::keys::STATE_ORDER) {
        // clear drains the old order, returning its holds to the store before the order is
        // replaced.
        if (store && order != nullptr) {
            clear();
        }
        order = makeStateOrder<key_t*>(*static_cast<int32_t*>(value));
        members.add(order);
    } else if (key == &base::keys::MINCOST) {
        costBound = *static_cast<int32_t*>(value);
        // A set bound arms a one-time prune: tryGet prunes on call PRUNE_PERIOD + 1, e.g. the
        // 1001st call with 1000, then leaves the countdown at -1.
        if (costBound <= NO_BOUND - 1) {
            pruneCountdown = PRUNE_PERIOD;
        }
    } else if (key == &base::keys::PRUNING) {
        costFunction = reinterpret_cast<CostFunction>(value);
    } else if (key == &base::keys::SYSTEM) {
        system = static_cast<System*>(value);
    } else if (key == &base::keys::STATISTICS) {
        setCollector(static_cast<StatisticsCollector*>(value));
        if (collector) {
            collector->addStatistic({1, this, "Passed/Waiting set", "Size", "states"});
            collector->addStatistic({2, this, "Passed/Waiting set", "Load", "states"});
        }
    }
    CompoundPassedWaitingList::setProperty(key, value);
}

void CSSPassedWaitingList::requireStoreAndOrder() const
{
    if (!store || order == nullptr) {
        throw Bug("Passed/waiting list used without a state store or search order");
    }
}

void CSSPassedWaitingList::storeZones(const CSS::Key& key, SymbolicState* state, uint32_t colour, int32_t storeFlag)
{
    storeAndQueueZones(*store, key, state, colour, order->usesState(),
                       [&](SymbolicState* ranked, const dbm::zone_t&, CSS::Entry* entry) {
                           key_t* payload = keyOf(entry);
                           payload->traceIndex = state->traceIndex;
                           payload->store = storeFlag;
                           order->add(ranked, payload);
                       });
}

bool CSSPassedWaitingList::tryPut(Successor* successor)
{
    requireStoreAndOrder();
    SymbolicState* state = successor->state;
    // Successors at or above a set bound are refused before the store is touched.
    if (costFunction != nullptr && costBound <= NO_BOUND - 1 && costFunction(state) >= costBound) {
        state->recycle();
        return false;
    }
    const CSS::Key key = store->makeKey(state);
    // A true result refuses and recycles the successor; nothing is stored for it.
    if (store->addWithInclusion(key, state->zone, colours, colours, colours)) {
        state->recycle();
        return false;
    }
    storeZones(key, state, waitingColour, state->store);
    if (sink != nullptr) {
        sink->tryPut(successor);
    }
    return true;
}

bool CSSPassedWaitingList::tryGet(SymbolicStateReference*& reference)
{
    // The countdown stops below 0 instead of running on, so it never wraps.
    if (pruneCountdown >= 0 && pruneCountdown-- == 0) {
        prune();
    }
    if (order == nullptr) {
        return false;
    }
    key_t* key;
    while (order->remove(key)) {
        CSS::Entry* entry = entryOf(key);
        const uint32_t colour = entry->getColour();
        // Only still-waiting entries are handed out; current keeps the order's hold until release
        // settles it.
        if (colour == waitingColour) {
            current = key;
            reference = this;
            return true;
        }
        // Erased or recoloured while queued: the order's hold ends here.
        store->releaseHold(entry);
    }
    return false;
}

void CSSPassedWaitingList::prune()
{
    // Pruning needs a system for a scratch state, a cost function and a set bound; otherwise it
    // does nothing.
    if (!store || system == nullptr || costFunction == nullptr || costBound > NO_BOUND - 1) {
        return;
    }
    // Only this list's entries: other lists on the store keep theirs.
    SymbolicState* state = system->allocateState();
    CSS::Iterator it = store->first(colours);
    while (it.entry != nullptr) {
        CSS::Entry* entry = it.entry;
        store->next(it);   // before the entry may be erased
        store->retrieve(entry, state);
        // A waiting entry erased here keeps its key in the order; tryGet later finds it not
        // waiting, skips it and releases the hold.
        if (costFunction(state) >= costBound) {
            store->setColour(entry, 0);
        }
    }
    state->recycle();
}

void CSSPassedWaitingList::getState(SymbolicState* state)
{
    store->retrieve(entryOf(current), state);
    state->store = current->store;
    state->traceIndex = current->traceIndex;
}

void CSSPassedWaitingList::release(bool discard)
{
    CSS::Entry* entry = entryOf(current);
    current = nullptr;
    // A discarded state is erased; a kept one loses its meta data and turns passed. Either way the
    // hold from queuing ends.
    if (discard) {
        store->setColour(entry, 0);
    } else {
        store->releaseMeta(entry);
        store->setColour(entry, passedColour);
    }
    store->releaseHold(entry);
}

void CSSPassedWaitingList::drain()
{
    if (order != nullptr) {
        key_t* key;
        while (order->remove(key)) {
            store->releaseHold(entryOf(key));
        }
    }
    if (current != nullptr) {
        // Handed out and never released: the reference ends with the list's contents.
        CSS::Entry* entry = entryOf(current);
        current = nullptr;
        store->setColour(entry, 0);
        store->releaseHold(entry);
    }
}

void CSSPassedWaitingList::clear()
{
    if (store) {
        drain();
        store->setColourAll(colours, 0);
    }
    // Clearing also disarms the bound and any pending prune; a later MINCOST setting rearms them.
    costBound = NO_BOUND;
    pruneCountdown = -1;
}

int32_t CSSPassedWaitingList::getStoredCount()
{
    if (!store) {
        return 0;
    }
    return static_cast<int32_t>(store->getColourCount(passedColour) + store->getColourCount(waitingColour));
}

int32_t CSSPassedWaitingList::getStatistic(uint32_t id)
{
    switch (id) {
    case 1:
        return getStoredCount();
    case 2:
        return size();
    default:
        throw Bug("Unknown statistics ID");
    }
}

pipeline::Source<SymbolicStateReference*>* CSSPassedWaitingList::enumerate()
{
    requireStoreAndOrder();
    return new Enum(store.get(), colours);
}

CSSPassedWaitingList::Enum::Enum(CSS* store, const CSS::ColourSet& colours)
    : store(store), colours(colours), iterator(store->first(this->colours))
{
}

bool CSSPassedWaitingList::Enum::tryGet(SymbolicStateReference*& reference)
{
    if (iterator.entry == nullptr) {
        return false;
    }
    current = keyOf(iterator.entry);
    // The iterator moves on before the reference is returned, so the next call starts at the
    // following entry; no hold is taken.
    store->next(iterator);
    reference = this;
    return true;
}

void CSSPassedWaitingList::Enum::getState(SymbolicState* state)
{
    store->retrieve(entryOf(current), state);
    state->store = current->store;
    state->traceIndex = current->traceIndex;
}

bool CHPassedWaitingList::tryPut(Successor* successor)
{
    requireStoreAndOrder();
    SymbolicState* state = successor->state;
    const CSS::Key key = store->makeKey(state);
    CSS::Entry* stored = store->find(key, colours).entry;
    state->zone.convexHull();
    if (state->zone.isEmpty()) {
        state->recycle();
        return false;
    }
    if (stored != nullptr) {
        // Result 2 refuses the successor; 1 erases the stored hull; any other result joins the
        // stored hull into the successor's zone and erases the old entry, so the joined hull is
        // queued as waiting.
        switch (store->relateAndEliminate(state->zone, evaluateStateMeasure(state), stored)) {
        case 2:
            state->recycle();
            return false;
        case 1:
            store->setColour(stored, 0);
            break;
        default:
            store->convexUnion(state->zone, stored);
            store->setColour(stored, 0);
            break;
        }
    }
    storeZones(key, state, waitingColour, state->store);
    if (sink != nullptr) {
        sink->tryPut(successor);
    }
    return true;
}

void CHPassedWaitingList::putBack(SymbolicState* state)
{
    requireStoreAndOrder();
    if (state->zone.isEmpty()) {
        return;   // nothing would take the hull's place
    }
    const CSS::Key key = store->makeKey(state);
    CSS::Entry* stored = store->find(key, colours).entry;
    if (stored == nullptr) {
        return;
    }
    // The old hull's colour, passed or waiting, carries over to the replacing zones, all queued
    // with store flag 1.
    const uint32_t colour = stored->getColour();
    store->setColour(stored, 0);
    // Every zone is queued: a state left out of the order would never be explored.
    storeZones(key, state, colour, 1);
}

void CHPassedWaitingList::removeState(SymbolicState* state)
{
    requireStoreAndOrder();
    CSS::Entry* stored = store->find(store->makeKey(state), colours).entry;
    if (stored != nullptr) {
        store->setColour(stored, 0);
    }
}
