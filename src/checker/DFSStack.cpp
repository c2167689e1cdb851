/*
 * Tests each successor pushed on the liveness path for a lasso. tryPut finds path states with the
 * same discrete part through the hash table, and findCycle decides whether some valuation can run
 * around the loop back to one of them. Every successor ends on the stack, lasso or not.
 */
#include "checker/DFSStack.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/AbstractJob.h"
#include "checker/RefinementLimit.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

void DFSStack::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::JOB) {
        job = static_cast<AbstractJob*>(value);
    }
}

bool DFSStack::tryPut(Successor* successor)
{
    SymbolicState* state = successor->state;
    uint32_t hash;
    try {
        hash = hashOf(*state);
        for (base::HashTable::node* n = table.getBucket(hash); n != nullptr; n = n->next) {
            const Entry& entry = static_cast<const Entry&>(*n);
            if (entry.hash == hash && entry.state != nullptr && entry.state->sameDiscretePart(*state) &&
                entry.state->zone.intersects(state->zone) && findCycle(entry, *successor)) {
                IndexPair pair{entry.state->traceIndex, state->traceIndex};
                // The successor is pushed before the pair goes to the sink, so a sink that throws
                // or stops the search still leaves the state owned by the stack.
                push(hash, *successor);
                sink->tryPut(&pair);
                return true;
            }
        }
        push(hash, *successor);
    } catch (...) {
        // A state that push already placed on top belongs to the stack; only one that never got
        // there is recycled here.
        if (topState() != state) {
            state->recycle();
        }
        throw;
    }
    return true;
}

bool DFSStack::findCycle(const Entry& head, const Successor& successor)
{
    SymbolicState* end = successor.state;
    // When the successor's zone covers the whole head zone, the loop returns to at least where it
    // began, so no refinement is needed.
    if (head.state->zone.isSubsetOf(end->zone)) {
        return true;
    }
    dbm::fed_t meet = end->zone;
    meet.intersectWith(head.state->zone);
    if (meet.isEmpty()) {
        return false;
    }

    // The path from the head up to the successor, backwards: path[0] is the
    // successor (the loop's end), the last element the state after the head.
    path.clear();
    path.push_back(Element{successor.edges, successor.extra.get(), end, meet});
    dbm::fed_t before;
    for (const Entry* d = top; d != &head; d = d->below) {
        if (d == nullptr) {
            throw Bug("DFSStack: the loop head is not on the stack");
        }
        stepBack(*d->state, path.back(), before);
        before.intersectWith(d->state->zone);
        path.push_back(Element{d->edges, d->expression.get(), d->state, before});
    }

    // Around the loop backwards until some element is stable (a valuation
    // can run around it forever) or some zone is empty (none can).
    const size_t n = path.size();
    // path[0] shares the head's discrete part and stands for it. Starting previous at n - 1 steps
    // it back from the state after the head, which closes the loop. For n = 3 the (current,
    // previous) pairs run (0, 2), (1, 0), (2, 1).
    size_t previous = n - 1;
    for (unsigned pass = 0; pass < MAX_REFINEMENT_PASSES; ++pass) {
        for (size_t current = 0; current < n; previous = current, ++current) {
            Element& cur = path[current];
            stepBack(*cur.state, path[previous], before);
            if (cur.zone.isSubsetOf(before)) {
                return true;
            }
            cur.zone.intersectWith(before);
            if (cur.zone.isEmpty()) {
                return false;
            }
        }
    }
    refinementLimitExceeded(job);
}
