#ifndef KORVAL_FILTERS_LAZYCOPYFILTER_H
#define KORVAL_FILTERS_LAZYCOPYFILTER_H

#include "pipeline/Filter.h"
#include "runtime/Successor.h"

/**
 * Gives each successor of one source state a state of its own: holds each
 * transition back by one, passes the earlier ones on clones and the last
 * one on the source state itself, then a null item (the flush marker).
 * One clone fewer than successors; a state without successors is recycled.
 */
class LazyCopyFilter : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    static LazyCopyFilter* newInstance() { return new LazyCopyFilter(); }

    LazyCopyFilter();

    /**
     * Forgets a transition left pending by a stream that ended without its
     * end marker (an exception), so that it is never taken from another state.
     */
    void prepare() override;
    /** Always true: the answers of the next stage concern single successors. */
    bool tryPut(Successor* successor) override;

private:
    ConstEdgeArray pending; // interned, or the empty transition
};

#endif
