/*
 * Holds untried transitions last in, first out. tryPut skips end markers and records the state,
 * the interned edges and the condition of every other successor. tryGet moves the newest record
 * into the item and pops it.
 */
#include "storage/WaitingStack.h"

bool WaitingStack::tryPut(Successor* successor)
{
    if (successor->edges.isNull() || successor->edges[0] == nullptr) {
        return true;
    }
    // Interned: the producer reuses its edge buffer for the next transition.
    records.emplace_back(successor->state, successor->edges.intern());
    records.back().extra = successor->extra;
    return true;
}

bool WaitingStack::tryGet(Successor& item)
{
    if (records.empty()) {
        return false;
    }
    Successor& top = records.back();
    item.state = top.state;
    item.edges = top.edges;
    item.extra = std::move(top.extra);
    records.pop_back();
    return true;
}
