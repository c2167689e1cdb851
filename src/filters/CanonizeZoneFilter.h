#ifndef KORVAL_FILTERS_CANONIZEZONEFILTER_H
#define KORVAL_FILTERS_CANONIZEZONEFILTER_H

#include "pipeline/Filter.h"
#include "runtime/Successor.h"
#include "runtime/SymbolicState.h"

/** The place of the zone canonicalisation hook in the chain; passes every successor on. */
class CanonizeZoneFilter : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    static CanonizeZoneFilter* newInstance() { return new CanonizeZoneFilter(); }

    bool tryPut(Successor* successor) override
    {
        SymbolicState::canonize(successor->state);
        return sink->tryPut(successor);
    }
};

#endif
