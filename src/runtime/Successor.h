#ifndef KORVAL_RUNTIME_SUCCESSOR_H
#define KORVAL_RUNTIME_SUCCESSOR_H

#include "base/Object.h"
#include "runtime/ConstEdgeArray.h"
#include "runtime/Expression.h"

class SymbolicState;

/**
 * One transition as it travels down the symbolic search: the state it is
 * taken from (before the successor computation) or leads to (after it), the
 * edges that fire, one per participating process with the sender first, and
 * an optional condition that restricts the source zone to where the
 * transition may be taken. An empty edge array ends the successors of one
 * source state; a null Successor pointer asks the stages to flush.
 */
struct Successor
{
    SymbolicState* state = nullptr;
    ConstEdgeArray edges;
    base::Pointer<Expression> extra;

    Successor() = default;
    Successor(SymbolicState* state, ConstEdgeArray edges) : state(state), edges(edges) {}
};

#endif
