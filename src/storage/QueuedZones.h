#ifndef KORVAL_STORAGE_QUEUEDZONES_H
#define KORVAL_STORAGE_QUEUEDZONES_H

#include "runtime/SymbolicState.h"
#include "storage/CSS.h"

#include <cstdint>

/**
 * Stores each zone of the state as an entry of the colour under the key
 * and hands it to queue(state, entry), which queues it in an order. The
 * order sees the state only to rank it: a copy holding just the one zone
 * is made only when the order looks at states and the state has several.
 */
template <class Queue>
void storeAndQueueZones(CSS& store, const CSS::Key& key, SymbolicState* state, uint32_t colour, bool orderUsesState,
                        Queue&& queue)
{
    const dbm::fed_t& zones = state->zone;
    const bool copyNeeded = orderUsesState && zones.size() > 1;
    SymbolicState* rankedState = copyNeeded ? state->cloneDiscrete() : state;
    try {
        for (const dbm::zone_t& zone : zones) {
            CSS::Entry* entry = store.allocateEntry();
            try {
                store.add(key, zone, colour, entry);
            } catch (...) {
                store.freeEntry(entry);
                throw;
            }
            if (copyNeeded) {
                rankedState->zone.assignZone(zone);
            }
            queue(rankedState, zone, entry);
        }
    } catch (...) {
        if (copyNeeded) {
            rankedState->recycle();
        }
        throw;
    }
    if (copyNeeded) {
        rankedState->recycle();
    }
}

#endif
