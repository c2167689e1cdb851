#include "storage/CSSBitStateHashingPassedWaitingList.h"

#include "base/Exceptions.h"
#include "base/Hash.h"
#include "storage/DiscreteHash.h"
#include "storage/QueuedZones.h"
#include "runtime/SymbolicState.h"

#include <algorithm>
#include <cstring>
#include <new>

CSSBitStateHashingPassedWaitingList::~CSSBitStateHashingPassedWaitingList()
{
    if (store) {
        drain();
        store->setColourAll(colours, 0);
    }
}

void CSSBitStateHashingPassedWaitingList::setProperty(const base::PropertyKey* key, void* value)
{
    CompoundPassedWaitingList::setProperty(key, value);
    if (key == &base::keys::COLOR_STATE_SET) {
        if (store && order != nullptr) {
            clear();
        }
        store = static_cast<CSS*>(value);
        if (store) {
            waitingColour = store->newColour();
            colours = CSS::ColourSet{waitingColour};
        }
    } else if (key == &base::keys::STATE_ORDER) {
        if (store && order != nullptr) {
            clear();
        }
        order = makeStateOrder<Element>(*static_cast<int32_t*>(value));
        members.add(order);
    } else if (key == &base::keys::PASSEDSIZE) {
        // Below 5 the table would be less than one word; above 32 the index
        // (the top k bits of a 32-bit hash) has no more bits to give.
        const int32_t bits = std::min(std::max(*static_cast<int32_t*>(value), MIN_BITS), MAX_BITS);
        if (bits != k) {
            table.reset();
            k = bits;
        }
    } else if (key == &base::keys::STATISTICS) {
        setCollector(static_cast<StatisticsCollector*>(value));
        if (collector) {
            collector->addStatistic({1, this, "Passed/Waiting set", "Load", "states"});
        }
    } else if (key == &base::keys::MINCOST) {
        costBound = *static_cast<int32_t*>(value);
    } else if (key == &base::keys::PRUNING) {
        costFunction = reinterpret_cast<CostFunction>(value);
    }
}

void CSSBitStateHashingPassedWaitingList::prepare()
{
    CompoundPassedWaitingList::prepare();
    if (!table) {
        // Sized in 64 bits: k = 32 asks for 2^27 words (512 MiB), of which
        // only the pages holding set bits become resident.
        const uint64_t words = (uint64_t{1} << k) / 32;
        table.reset(base::zeroedWords(static_cast<size_t>(words)));
        anySet = false;
    }
}

void CSSBitStateHashingPassedWaitingList::requireStoreAndOrder() const
{
    if (!store || order == nullptr) {
        throw Bug("Passed/waiting list used without a state store or search order");
    }
    if (!table) {
        throw Bug("Bit-state passed/waiting list used before prepare");
    }
}

bool CSSBitStateHashingPassedWaitingList::tryPut(Successor* successor)
{
    requireStoreAndOrder();
    SymbolicState* state = successor->state;
    if (costFunction != nullptr && costBound <= NO_BOUND - 1 && costFunction(state) >= costBound) {
        state->recycle();
        return false;
    }
    // Only waiting states take part in the inclusion check: passed ones are
    // bits, tested when tryGet hands the state out.
    const CSS::Key key = store->makeKey(state);
    if (store->addWithInclusion(key, state->zone, colours, colours, colours)) {
        state->recycle();
        return false;
    }
    const IntArray& variables = state->readVariableArray();
    const uint32_t h =
        base_hashWords(reinterpret_cast<const uint32_t*>(variables.data), variables.size(), key.locationsHash);
    const uint32_t shift = static_cast<uint32_t>(32 - k);

    storeAndQueueZones(*store, key, state, waitingColour, order->usesState(),
                       [&](SymbolicState* ranked, const dbm::zone_t& zone, CSS::Entry* entry) {
                           // The top k bits; k is at least 5, so the shift is at most 27.
                           order->add(ranked, Element{zoneHash(zone, h) >> shift, state->store, state->traceIndex,
                                                      entry});
                       });
    if (sink != nullptr) {
        sink->tryPut(successor);
    } else {
        state->recycle();
    }
    return true;
}

bool CSSBitStateHashingPassedWaitingList::tryGet(SymbolicStateReference*& reference)
{
    if (current.entry != nullptr) {
        // Handed out and never released: it counts as explored.
        release(false);
    }
    if (order == nullptr || !store) {
        return false;
    }
    Element element;
    while (order->remove(element)) {
        CSS::Entry* entry = element.entry;
        if (entry->getColour() == waitingColour) {
            if (!isSet(element.bit)) {
                current = element;
                reference = this;
                return true;
            }
            // An equal or colliding state was explored meanwhile. Its entry
            // stays stored as waiting: it goes on covering equal and smaller
            // zones in later inclusion checks, which keeps the search from
            // walking the same part of the zone graph again and again.
        }
        store->releaseHold(entry);
    }
    return false;
}

void CSSBitStateHashingPassedWaitingList::getState(SymbolicState* state)
{
    store->retrieve(current.entry, state);
    state->store = current.store;
    state->traceIndex = current.traceIndex;
}

void CSSBitStateHashingPassedWaitingList::release(bool discard)
{
    CSS::Entry* entry = current.entry;
    current.entry = nullptr;
    if (!discard) {
        set(current.bit);
    }
    // A passed state is only its bit.
    store->setColour(entry, 0);
    store->releaseHold(entry);
}

void CSSBitStateHashingPassedWaitingList::drain()
{
    if (order != nullptr) {
        Element element;
        while (order->remove(element)) {
            store->releaseHold(element.entry);
        }
    }
    if (current.entry != nullptr) {
        CSS::Entry* entry = current.entry;
        current.entry = nullptr;
        store->setColour(entry, 0);
        store->releaseHold(entry);
    }
}

void CSSBitStateHashingPassedWaitingList::clear()
{
    if (store) {
        drain();
        store->setColourAll(colours, 0);
    }
    if (table && anySet) {
        // Clearing writes every page of the table: a table nothing was set
        // in stays as the system gave it, untouched.
        std::memset(table.get(), 0, static_cast<size_t>(getTableBytes()));
        anySet = false;
    }
    costBound = NO_BOUND;
}

uint64_t CSSBitStateHashingPassedWaitingList::countSetBits() const noexcept
{
    if (!table) {
        return 0;
    }
    uint64_t count = 0;
    const uint64_t words = (uint64_t{1} << k) / 32;
    for (uint64_t w = 0; w < words; ++w) {
        count += static_cast<uint64_t>(__builtin_popcount(table[w]));
    }
    return count;
}

int32_t CSSBitStateHashingPassedWaitingList::getStatistic(uint32_t id)
{
    if (id != 1) {
        throw Bug("Unknown statistics ID");
    }
    return size();
}
