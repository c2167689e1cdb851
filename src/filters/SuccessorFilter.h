#ifndef KORVAL_FILTERS_SUCCESSORFILTER_H
#define KORVAL_FILTERS_SUCCESSORFILTER_H

#include "pipeline/Filter.h"
#include "runtime/Successor.h"

#include <cstdint>

/**
 * Turns a successor whose state is still the source of its transition
 * (a private copy) into the target state: the clock guards narrow the
 * zone, the processes move, the updates run, and the store flag says
 * whether the passed list keeps the state. No delay, no invariants.
 * A null item (the flush marker) is accepted and not passed on.
 */
class SuccessorFilter : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    static SuccessorFilter* newInstance() { return new SuccessorFilter(); }

    /**
     * "verifier:SPACEOPT" (int*): the reduction level deciding the store
     * flag; "verifier:RECORD_SOURCE" (SymbolicState*, not owned): receives
     * each source as narrowed by the guards, before the updates.
     */
    void setProperty(const base::PropertyKey* key, void* value) override;
    bool tryPut(Successor* successor) override;

protected:
    /** The guards of every edge in order; false, with the state recycled, at the first that fails. */
    static bool applyGuards(Successor& successor);
    /** Records the source, moves, updates, sets the store flag and passes the successor on. */
    bool applyTransition(Successor& successor);

private:
    SymbolicState* recordSource = nullptr;
    int32_t mode = 1;
};

/** First restricts the state to the successor's extra condition. */
class BlockingSuccessorFilter : public SuccessorFilter
{
public:
    static BlockingSuccessorFilter* newInstance() { return new BlockingSuccessorFilter(); }

    bool tryPut(Successor* successor) override;
};

/** Passes on only the successor of one given transition; refuses a null item. */
class FilterSuccessorByTransition : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    explicit FilterSuccessorByTransition(ConstEdgeArray wanted) : wanted(wanted) {}

    /** The transition to pass on from now on. */
    void setTransition(ConstEdgeArray transition) { wanted = transition; }

    bool tryPut(Successor* successor) override;

private:
    ConstEdgeArray wanted; // not owned
};

#endif
