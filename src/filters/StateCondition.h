#ifndef KORVAL_FILTERS_STATECONDITION_H
#define KORVAL_FILTERS_STATECONDITION_H

#include "runtime/Expression.h"
#include "runtime/SymbolicState.h"

/**
 * Evaluates a condition on a state that the calling stage owns (a
 * symbolic condition narrows the zone). When it fails, or its evaluation
 * throws, the state goes back to its pool: the stage drops it.
 */
inline bool holdsOrRecycle(Expression& condition, SymbolicState* state)
{
    bool holds;
    try {
        holds = condition.evaluate(state) != 0;
    } catch (...) {
        state->recycle();
        throw;
    }
    if (!holds) {
        state->recycle();
    }
    return holds;
}

#endif
