#ifndef KORVAL_FILTERS_PATH_H
#define KORVAL_FILTERS_PATH_H

#include "base/Object.h"
#include "filters/FilterConfiguration.h"
#include "filters/Trace.h"
#include "runtime/ConstEdgeArray.h"
#include "runtime/Expression.h"

#include <list>

class PublicState;
class SymbolicState;

/**
 * One node of a rebuilt symbolic trace: a state holding exactly one zone,
 * the transition that led to it from its parent, and the parent. The last
 * node of a path keeps the whole path alive; linkForward() adds the links
 * to walk it from the first node.
 */
class Path : public base::Object
{
public:
    /** Takes the state (returned to its pool with the node; may be null) and a reference to the parent. */
    Path(base::Pointer<Path> parent, ConstEdgeArray edges, SymbolicState* state);
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    /** Releases the ancestors that only this node holds one by one, so a long path never recurses. */
    ~Path() override;

    /**
     * Sets every ancestor's next link to the node it leads to and returns
     * the first node (the one without parent). Nothing is counted.
     */
    static Path* linkForward(Path* last);

    Path* getParent() const { return parent.get(); }
    Path* getNext() const { return next; }
    /** The transition from the parent; the empty transition for a first node. */
    ConstEdgeArray getEdges() const { return edges; }
    SymbolicState* getState() const { return state; }

private:
    base::Pointer<Path> parent;
    Path* next = nullptr;
    ConstEdgeArray edges;
    SymbolicState* state;
};

typedef std::list<base::Pointer<Path>> PathList;

/**
 * Computes the symbolic states along a recorded trace again, exactly (no
 * extrapolation, no passed list), from a copy of the initial state: the
 * delayed initial state, then every step of the trace through the
 * registry's transition, successor and delay stages. A step is taken only
 * from a state whose transition stage offers it (its processes in its
 * edges' sources, its data guards true, its synchronisation complete, no
 * committed process passed over), so a trace that the model cannot follow
 * is found out even where its zones would allow it; on models with
 * priorities or guarded broadcast receivers the step goes through the
 * whole successor computation, so that it counts only where the
 * transition is really taken. Every zone becomes a node; within a step,
 * zones covered by another of the same discrete state are dropped.
 *
 * result receives the last nodes. A step that leaves no zone ends the
 * replay with an empty result. With the two optional lists, such a step
 * instead leaves in failingFrontier the nodes it was taken from and is
 * replayed from their discrete states with unconstrained zones (the nodes
 * made so have no parent); what that relaxed replay reaches at the end of
 * the trace goes to the front of relaxedTargets, and the result stays
 * empty. Exceptions from evaluating the model propagate; no state leaks.
 */
void replayTrace(const FilterConfiguration* configuration, PublicState* initial, base::Pointer<Trace> trace,
                 PathList& result, PathList* failingFrontier, PathList* relaxedTargets);

/**
 * replayTrace, then the first last node, or with a goal the first whose
 * state satisfies it (evaluated on a copy). Null when no last node is left
 * or none satisfies the goal: the trace cannot be shown.
 */
base::Pointer<Path> buildSymbolicTrace(const FilterConfiguration* configuration, PublicState* initial,
                                       base::Pointer<Trace> trace, base::Pointer<Expression> goal,
                                       PathList* failingFrontier, PathList* relaxedTargets);

/**
 * Removes, in list order, every node whose state another node's state
 * includes (same discrete part, zone included); of equal ones the earlier
 * stays.
 */
void removeSubsumed(PathList& nodes);

#endif
