/*
 * Turns the successor stream into a stream of states: each successor's state goes to the sink and
 * its edges stay behind.
 */
#ifndef KORVAL_FILTERS_SUCCESSORTOSYMBOLICSTATEFILTER_H
#define KORVAL_FILTERS_SUCCESSORTOSYMBOLICSTATEFILTER_H

#include "pipeline/Filter.h"
#include "runtime/Successor.h"

class SymbolicState;

/** Passes each successor's state on, handing it over. */
class SuccessorToSymbolicStateFilter : public pipeline::AbstractFilter<Successor, SymbolicState>
{
public:
    static SuccessorToSymbolicStateFilter* newInstance() { return new SuccessorToSymbolicStateFilter(); }

    /* The sink's answer is returned unchanged. */
    bool tryPut(Successor* successor) override { return sink->tryPut(successor->state); }
};

#endif
