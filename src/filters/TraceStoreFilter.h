#ifndef KORVAL_FILTERS_TRACESTOREFILTER_H
#define KORVAL_FILTERS_TRACESTOREFILTER_H

#include "filters/TraceStore.h"
#include "pipeline/Filter.h"
#include "runtime/Successor.h"

/**
 * Records every successor in the trace store ("verifier:TRACESTORE") and
 * passes it on; a successor refused downstream (already covered) takes its
 * entry back. Nothing between this stage and the passed/waiting list may add
 * entries, so the newest entry is always the one added here. Without a store
 * the stage only passes successors on.
 */
class TraceStoreFilter : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    static TraceStoreFilter* newInstance() { return new TraceStoreFilter(); }

    void setProperty(const base::PropertyKey* key, void* value) override;
    bool tryPut(Successor* successor) override;

private:
    base::Pointer<TraceStore> store;
};

#endif
