#ifndef KORVAL_FILTERS_EXPANSIONFILTER_H
#define KORVAL_FILTERS_EXPANSIONFILTER_H

#include "base/Object.h"
#include "pipeline/CompoundFilter.h"
#include "pipeline/FunctionToSinkAdapter.h"
#include "runtime/Successor.h"
#include "storage/PassedWaitingList.h"

#include <cstdint>
#include <functional>
#include <memory>

class FilterConfiguration;
class SymbolicState;
class System;

/**
 * Re-checks a stored state against a new predicate: passes the state on,
 * and first, under a state-space reduction, explores again the states the
 * reduction did not store after it (through a passed/waiting list of its
 * own), passing on each of them that is new there. Used when a kept state
 * space is searched for another property.
 *
 * Settings go to every member except "verifier:STATISTICS" (swallowed, so
 * the inner list registers no statistics); "verifier:SYSTEM",
 * "verifier:TRACESTORE" and "verifier:SPACEOPT" are also read here.
 */
class ExpansionFilter : public pipeline::CompoundFilter<SymbolicState, Successor>
{
public:
    /** The members from the registry: transition, copy, successor, delay, trace-store and list stages. */
    static pipeline::Connectable* newInstance(const FilterConfiguration* configuration);

    typedef pipeline::Filter<SymbolicState, Successor> HeadStage;
    typedef pipeline::Filter<Successor, Successor> Stage;

    ExpansionFilter() = default;
    ExpansionFilter(const ExpansionFilter&) = delete;
    ExpansionFilter& operator=(const ExpansionFilter&) = delete;
    ~ExpansionFilter() override;

    /**
     * Takes ownership of the members; any may be null. Added in the
     * registry's order, so settings reach them from the list back to the
     * transition stage.
     */
    void setMembers(HeadStage* transition, Stage* copy, Stage* successor, Stage* delay, Stage* traceStore,
                    PassedWaitingList* list);

    void setProperty(const base::PropertyKey* key, void* value) override;
    void prepare() override;
    /** The sink's answer to the given state (with a null edge array). */
    bool tryPut(SymbolicState* state) override;

    /** The successors the successor stage would not store; the others are recycled. */
    bool passUnstored(Successor* successor);

    int32_t getReductionLevel() const noexcept { return reductionLevel; }

private:
    typedef pipeline::FunctionToSinkAdapter<std::function<bool(Successor*)>, Successor> Adapter;

    PassedWaitingList* list = nullptr;
    base::Pointer<System> system;
    int32_t reductionLevel = 0;
    bool hasTraceStore = false;
    HeadStage* transition = nullptr;
    Stage* successor = nullptr;
    Stage* delay = nullptr;
    Stage* copy = nullptr;
    Stage* traceStore = nullptr;
    std::unique_ptr<Adapter> adapter;
};

#endif
