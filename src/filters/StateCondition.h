#ifndef KORVAL_FILTERS_STATECONDITION_H
#define KORVAL_FILTERS_STATECONDITION_H

#include "filters/ConditionCache.h"
#include "runtime/Expression.h"
#include "runtime/SymbolicState.h"

/**
 * Whether the evaluation holds on a state that the calling stage owns.
 * When it fails, or throws, the state goes back to its pool: the stage
 * drops it.
 */
template <class Evaluation>
bool holdsOrRecycleBy(Evaluation evaluation, SymbolicState* state)
{
    bool holds;
    try {
        holds = evaluation();
    } catch (...) {
        state->recycle();
        throw;
    }
    if (!holds) {
        state->recycle();
    }
    return holds;
}

/** A condition evaluated on the state (a symbolic condition narrows the zone). */
inline bool holdsOrRecycle(Expression& condition, SymbolicState* state)
{
    return holdsOrRecycleBy([&condition, state] { return condition.evaluate(state) != 0; }, state);
}

/** The same, through the cuts a stage keeps of the conditions its successors share. */
inline bool holdsOrRecycle(ConditionCache& cuts, Expression& condition, SymbolicState* state)
{
    return holdsOrRecycleBy([&cuts, &condition, state] { return cuts.holds(condition, *state); }, state);
}

#endif
