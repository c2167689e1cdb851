/*
 * Gathers the transitions of one source state in a pending batch; the end marker stamps each with
 * the batch size and the current matched flag, moves them onto the LIFO stack, then resets the
 * current bound to 1 and the flag to false.
 */
#include "checker/RobustWaitingStack.h"

bool RWaitingStack::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        return true;
    }
    if (!successor->edges.isNull() && successor->edges[0] != nullptr) {
        // Interned: the producer reuses its edge buffer for the next transition.
        RSuccessor& record = pending.emplace_back(successor->state, successor->edges.intern());
        record.unfoldingBound = currentBound;
        return true;
    }
    // A batch of three gives each record siblings 3; an end marker with nothing pending pushes
    // nothing.
    const int32_t batch = static_cast<int32_t>(pending.size());
    for (RSuccessor& record : pending) {
        record.siblings = batch;
        record.sourceMatched = currentMatched;
        stack.push_back(std::move(record));
    }
    pending.clear();
    currentBound = 1;
    currentMatched = false;
    return true;
}

bool RWaitingStack::tryGet(RSuccessor& item)
{
    if (stack.empty()) {
        return false;
    }
    item = std::move(stack.back());
    stack.pop_back();
    return true;
}

void RWaitingStack::clear() noexcept
{
    stack.clear();
    pending.clear();
    currentBound = 1;
    currentMatched = false;
}
