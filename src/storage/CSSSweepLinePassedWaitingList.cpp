/*
 * Runs a sweep-line passed/waiting list: successors are grouped by the vector of the system's
 * progress measures into frontiers, each with a cloned StateOrder and a persistent and an ordinary
 * colour in the shared store, held in a list the sweep walks from front to back. tryPut evaluates
 * the vector into scratch, finds or inserts the frontier through frontierOf, checks inclusion
 * through the virtual relateToFrontier, then stores and queues the zones under one colour. tryGet
 * drains the sweep's frontier, erases its ordinary states and moves on, restarting once from the
 * first frontier. The store, order and system settings, then prepare, must come before putting.
 */
#include "storage/CSSSweepLinePassedWaitingList.h"

#include "base/Exceptions.h"
#include "storage/ProgressExpression.h"
#include "storage/QueuedZones.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

CSSSweepLinePassedWaitingList::~CSSSweepLinePassedWaitingList()
{
    if (store) {
        dropFrontiers();
    }
}

// Compares over v's length, so w must be at least as long. Example: {3,1} against {2,1} gives
// true; {3,0} against {2,1} gives false and so does the reverse, so those two are incomparable.
bool CSSSweepLinePassedWaitingList::atLeast(const Progress& v, const Progress& w) noexcept
{
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] < w[i]) {
            return false;
        }
    }
    return true;
}

void CSSSweepLinePassedWaitingList::setProperty(const base::PropertyKey* key, void* value)
{
    // Every key reaches the prototype and each frontier's order as they stand before this call
    // changes them.
    if (prototype) {
        prototype->setProperty(key, value);
    }
    for (Frontier& frontier : frontiers) {
        frontier.order->setProperty(key, value);
    }
    if (key == &base::keys::SYSTEM) {
        const size_t before = progressExpressions.size();
        progressExpressions.clear();
        if (const System* system = static_cast<System*>(value)) {
            for (const System::ProgressMeasure& measure : system->progressMeasures) {
                progressExpressions.push_back(ProgressExpression::create(measure));
            }
        }
        // tryPut writes one value per expression into scratch, so its length follows the measure
        // count.
        scratch.assign(progressExpressions.size(), 0);
        if (before != progressExpressions.size() && store) {
            // The stored vectors no longer fit: the next prepare starts afresh.
            dropFrontiers();
        }
    } else if (key == &base::keys::COLOR_STATE_SET) {
        if (store) {
            // The frontiers' colours belong to the old store.
            dropFrontiers();
        }
        store = static_cast<CSS*>(value);
    } else if (key == &base::keys::STATE_ORDER) {
        // Only frontiers made later clone the new prototype; existing ones keep their orders.
        prototype.reset(makeStateOrder<key_t*>(*static_cast<int32_t*>(value)));
    } else if (key == &base::keys::STATISTICS) {
        setCollector(static_cast<StatisticsCollector*>(value));
        if (collector) {
            collector->addStatistic({1, this, "Passed/Waiting set", "Size", "states"});
            collector->addStatistic({2, this, "Passed/Waiting set", "Load", "states"});
        }
    } else if (key == &base::keys::MINCOST) {
        // Here a bound only refuses successors in tryPut; it arms no pruning.
        costBound = *static_cast<int32_t*>(value);
    } else if (key == &base::keys::PRUNING) {
        costFunction = reinterpret_cast<CostFunction>(value);
    }
}

void CSSSweepLinePassedWaitingList::prepare()
{
    clear();
    for (Frontier& frontier : frontiers) {
        frontier.order->prepare();
    }
}

void CSSSweepLinePassedWaitingList::unprepare()
{
    clear();
    for (Frontier& frontier : frontiers) {
        frontier.order->unprepare();
    }
}

void CSSSweepLinePassedWaitingList::clear()
{
    if (store) {
        dropFrontiers();
        if (prototype) {
            // The first frontier holds one NO_PROGRESS value per measure and the sweep starts on
            // it; without a prototype none is made and requireReady keeps failing.
            sweep = makeFrontier(frontiers.end(), Progress(progressExpressions.size(), ProgressExpression::NO_PROGRESS));
        }
    }
    costBound = NO_BOUND;
}

void CSSSweepLinePassedWaitingList::requireReady() const
{
    if (!store || !prototype || frontiers.empty()) {
        throw Bug("Sweep-line passed/waiting list used without a state store, search order or prepare");
    }
}

CSSSweepLinePassedWaitingList::FrontierPosition CSSSweepLinePassedWaitingList::makeFrontier(FrontierPosition before,
                                                                                            const Progress& v)
{
    // Each frontier gets its own clone and two fresh colours, so its states can be erased by
    // colour apart from all others.
    std::unique_ptr<StateOrder<key_t*>> order(prototype->clone());
    const uint32_t persistent = store->newColour();
    const uint32_t ordinary = store->newColour();
    return frontiers.insert(before, Frontier{v, std::move(order), persistent, ordinary, {persistent, ordinary}});
}

CSSSweepLinePassedWaitingList::FrontierPosition CSSSweepLinePassedWaitingList::frontierOf(const Progress& v)
{
    // States at or ahead of the sweep are looked for from it on, the others
    // (behind it, or incomparable) among the frontiers it has passed.
    FrontierPosition position = frontiers.begin();
    // Example with frontiers [A, {1}, {3}] and the sweep on {1}: v = {2} is at least {1}, so the
    // search starts there; {1} is not at least {2} but {3} is, so a frontier {2} is inserted
    // before {3} and its order prepared. An exact match is reused instead.
    FrontierPosition last = sweep;
    if (sweep != frontiers.end() && atLeast(v, sweep->progress)) {
        position = sweep;
        last = frontiers.end();
    }
    while (position != last && !atLeast(position->progress, v)) {
        ++position;
    }
    if (position != frontiers.end() && position->progress == v) {
        return position;
    }
    position = makeFrontier(position, v);
    position->order->prepare();
    return position;
}

void CSSSweepLinePassedWaitingList::eraseColour(uint32_t colour)
{
    // A whole walk of the store: skipped when the colour has no entry.
    if (store->getColourCount(colour) != 0) {
        store->setColourAll(CSS::ColourSet{colour}, 0);
    }
}

void CSSSweepLinePassedWaitingList::eraseFrontier(Frontier& frontier)
{
    key_t* key;
    while (frontier.order->remove(key)) {
        store->releaseHold(entryOf(key));
    }
    // Holds go back before the colours are erased; the colour walk is skipped when the frontier
    // stores nothing.
    if (store->getColourCount(frontier.ordinaryColour) + store->getColourCount(frontier.persistentColour) != 0) {
        store->setColourAll(frontier.colours, 0);
    }
}

void CSSSweepLinePassedWaitingList::dropFrontiers()
{
    for (Frontier& frontier : frontiers) {
        eraseFrontier(frontier);
    }
    if (current != nullptr) {
        // Erased with its frontier; the reference handed out held it.
        store->releaseHold(entryOf(current));
        current = nullptr;
    }
    frontiers.clear();
    sweep = frontiers.end();
}

bool CSSSweepLinePassedWaitingList::relateToFrontier(const CSS::Key& key, SymbolicState* state, Frontier& frontier,
                                                     bool& persistent)
{
    const int32_t measure = evaluateStateMeasure(state);
    CSS::Iterator it = store->find(key, frontier.colours);
    while (it.entry != nullptr) {
        CSS::Entry* entry = it.entry;
        store->findNext(it);   // before the entry may be erased
        // Result 2 refuses the successor, 1 erases the stored entry, any other value keeps both.
        switch (store->relateAndEliminate(state->zone, measure, entry)) {
        case 1:
            // What replaces a persistent state must stay as long as it would have.
            persistent = persistent || entry->getColour() == frontier.persistentColour;
            store->setColour(entry, 0);
            break;
        case 2:
            return true;
        default:
            break;
        }
    }
    return false;
}

void CSSSweepLinePassedWaitingList::storeZones(const CSS::Key& key, SymbolicState* state, Frontier& frontier,
                                               uint32_t colour)
{
    StateOrder<key_t*>& order = *frontier.order;
    storeAndQueueZones(*store, key, state, colour, order.usesState(),
                       [&](SymbolicState* ranked, const dbm::zone_t&, CSS::Entry* entry) {
                           key_t* payload = keyOf(entry);
                           payload->traceIndex = state->traceIndex;
                           payload->store = state->store;
                           order.add(ranked, payload);
                       });
}

bool CSSSweepLinePassedWaitingList::tryPut(Successor* successor)
{
    requireReady();
    SymbolicState* state = successor->state;
    if (costFunction != nullptr && costBound < NO_BOUND && costFunction(state) >= costBound) {
        state->recycle();
        return false;
    }
    for (size_t i = 0; i < progressExpressions.size(); ++i) {
        scratch[i] = progressExpressions[i]->evaluate(state);
    }
    // Inserting into a std::list keeps the sweep iterator valid.
    const FrontierPosition frontier = frontierOf(scratch);
    // Past the last frontier nothing is ahead of the sweep: what arrives
    // then waits for the next sweep and is kept.
    bool persistent = sweep == frontiers.end() || !atLeast(frontier->progress, sweep->progress);
    const CSS::Key key = store->makeKey(state);
    // Example: with the sweep on {2,2}, a successor at {3,1} is persistent and one at {2,3}
    // ordinary; relateToFrontier may also turn the flag on.
    if (relateToFrontier(key, state, *frontier, persistent)) {
        state->recycle();
        return false;
    }
    storeZones(key, state, *frontier, persistent ? frontier->persistentColour : frontier->ordinaryColour);
    if (sink != nullptr) {
        sink->tryPut(successor);
    } else {
        state->recycle();
    }
    return true;
}

bool CSSSweepLinePassedWaitingList::tryGet(SymbolicStateReference*& reference)
{
    if (current != nullptr) {
        // Handed out and never released: it stays stored as it is.
        store->releaseHold(entryOf(current));
        current = nullptr;
    }
    if (!store) {
        return false;
    }
    // When the sweep passes the last frontier it starts once more from the
    // first, for the persistent states stored behind it meanwhile.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            sweep = frontiers.begin();
        }
        while (sweep != frontiers.end()) {
            key_t* key;
            while (sweep->order->remove(key)) {
                CSS::Entry* entry = entryOf(key);
                // A nonzero colour means the entry is still stored; on the second pass this
                // reaches persistent states queued in frontiers the sweep had passed.
                if (entry->getColour() != 0) {
                    current = key;
                    reference = this;
                    return true;
                }
                store->releaseHold(entry);   // erased while it waited
            }
            // The sweep leaves the frontier: its ordinary states go.
            eraseColour(sweep->ordinaryColour);
            // The first frontier is always kept, so the list never empties and requireReady stays
            // met; others survive only while they hold persistent states.
            if (sweep == frontiers.begin() || store->getColourCount(sweep->persistentColour) != 0) {
                ++sweep;
            } else {
                eraseFrontier(*sweep);
                sweep = frontiers.erase(sweep);
            }
        }
    }
    // After both passes the sweep stands past the last frontier, so every new successor is
    // persistent.
    return false;
}

void CSSSweepLinePassedWaitingList::getState(SymbolicState* state)
{
    store->retrieve(entryOf(current), state);
    state->traceIndex = current->traceIndex;
    state->store = current->store;
}

void CSSSweepLinePassedWaitingList::release(bool discard)
{
    CSS::Entry* entry = entryOf(current);
    current = nullptr;
    // Discarding erases only ordinary states of the swept frontier; persistent ones stay for later
    // sweeps.
    if (discard && sweep != frontiers.end() && entry->getColour() == sweep->ordinaryColour) {
        store->setColour(entry, 0);
    }
    store->releaseHold(entry);
}

int32_t CSSSweepLinePassedWaitingList::size()
{
    // Queued keys may include entries already erased and not yet popped.
    int32_t waiting = 0;
    for (const Frontier& frontier : frontiers) {
        waiting += frontier.order->getSize();
    }
    return waiting;
}

int32_t CSSSweepLinePassedWaitingList::getStatistic(uint32_t id)
{
    switch (id) {
    case 1: {
        uint32_t stored = 0;
        for (const Frontier& frontier : frontiers) {
            stored += storedIn(frontier);
        }
        return static_cast<int32_t>(stored);
    }
    case 2:
        return size();
    default:
        throw Bug("Unknown statistics ID");
    }
}

bool CHSweepLinePassedWaitingList::tryPut(Successor* successor)
{
    requireReady();
    SymbolicState* state = successor->state;
    // The hull is taken before the base tryPut, so its cost, progress and inclusion checks, and
    // the overriding relateToFrontier, all see the hull.
    state->zone.convexHull();
    if (state->zone.isEmpty()) {
        state->recycle();
        return false;
    }
    return CSSSweepLinePassedWaitingList::tryPut(successor);
}

bool CHSweepLinePassedWaitingList::relateToFrontier(const CSS::Key& key, SymbolicState* state, Frontier& frontier,
                                                    bool& persistent)
{
    const int32_t measure = evaluateStateMeasure(state);
    CSS::Iterator it = store->find(key, frontier.colours);
    while (it.entry != nullptr) {
        CSS::Entry* entry = it.entry;
        store->findNext(it);
        // Result 0 joins the stored zone into the successor's hull, then falls into case 1: the
        // stored entry is erased and its persistence carried over.
        switch (store->relateAndEliminate(state->zone, measure, entry)) {
        case 2:
            return true;
        case 0:
            // Neither covers the other: one hull takes the place of both.
            store->convexUnion(state->zone, entry);
            [[fallthrough]];
        case 1:
            persistent = persistent || entry->getColour() == frontier.persistentColour;
            store->setColour(entry, 0);
            break;
        default:
            break;
        }
    }
    return false;
}
