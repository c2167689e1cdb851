/*
 * Keeps the current depth-first path as entries chained through below and filed in a hash table
 * under the hash of each state's discrete part. push fills a pooled or new entry and makes it top;
 * pop gives the state to the passed list, then recycles it; clear recycles every state without the
 * list. Unlinked entries wait in spare for reuse until the destructor frees them, and disownTop,
 * called by PathStateFilter, keeps a state that a failing stage already recycled from being
 * recycled twice.
 */
#include "checker/PathStack.h"

#include "base/Exceptions.h"
#include "checker/LivenessTime.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/DiscreteHash.h"
#include "storage/PassedList.h"

PathStack::~PathStack()
{
    // Clearing first moves every live entry into spare, so the loop frees them all.
    clear();
    for (Entry* entry : spare) {
        delete entry;
    }
}

uint32_t PathStack::hashOf(const SymbolicState& state)
{
    return discreteHash(state, locationIds);
}

void PathStack::push(uint32_t hash, Successor& successor)
{
    Entry* entry;
    if (spare.empty()) {
        entry = new Entry;
    } else {
        entry = spare.back();
        spare.pop_back();
    }
    entry->hash = hash;
    entry->state = successor.state;
    entry->edges = successor.edges;
    entry->expression = successor.extra;
    entry->below = top;
    // Read before the insert: 0 for the bottom entry.
    entry->position = table.size();
    try {
        table.insert(entry);
    } catch (...) {
        // Top stays unchanged and the state is not kept, so a failed push leaves the path as it
        // was.
        entry->state = nullptr;
        entry->expression.reset();
        spare.push_back(entry);
        throw;
    }
    top = entry;
}

SymbolicState* PathStack::unlinkTop()
{
    Entry* entry = top;
    top = entry->below;
    table.remove(entry);
    SymbolicState* state = entry->state;
    entry->state = nullptr;
    entry->expression.reset();
    entry->below = nullptr;
    spare.push_back(entry);
    return state;
}

void PathStack::pop()
{
    if (top == nullptr) {
        throw Bug("Pop on an empty path stack");
    }
    SymbolicState* state = top->state;
    if (state != nullptr) {
        // The list only reads (and may reshape) the state; it stays ours.
        passed->add(state);
    }
    unlinkTop();
    if (state != nullptr) {
        state->recycle();
    }
}

void PathStack::clear()
{
    while (top != nullptr) {
        if (SymbolicState* state = unlinkTop()) {
            state->recycle();
        }
    }
}

void PathStack::disownTop(const SymbolicState* state) noexcept
{
    if (top != nullptr && top->state == state) {
        top->state = nullptr;
    }
}

void PathStack::stepBack(SymbolicState& source, const Element& after, dbm::fed_t& out)
{
    out = after.zone;
    if (!isUrgentState(*after.state)) {
        pastInState(*after.state, out);
    }
    after.state->getSystem()->stepBack(source, after.edges, out, after.expression, -1, nullptr);
}

bool PathStateFilter::tryPut(Successor* successor)
{
    try {
        return sink->tryPut(successor->state);
    } catch (...) {
        stack->disownTop(successor->state);
        throw;
    }
}
