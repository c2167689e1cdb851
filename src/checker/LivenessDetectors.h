#ifndef KORVAL_CHECKER_LIVENESSDETECTORS_H
#define KORVAL_CHECKER_LIVENESSDETECTORS_H

#include "filters/TraceStore.h"
#include "dbm/Federation.h"
#include "filters/FilterConfiguration.h"
#include "pipeline/CompoundFilter.h"
#include "runtime/Successor.h"

class DeadlockHelper;
class SymbolicState;

/**
 * Reports a successor that ends a maximal path: some valuation of its zone
 * can neither take a transition (now or after a delay) nor delay out of
 * the zone. The report is (i, i), i the state's trace-store index. The
 * state stays the caller's; the detector always answers true.
 */
class DeadlockDetector : public pipeline::CompoundFilter<Successor, IndexPair>
{
public:
    /** Builds the enabling-zone helper from the registry; "verifier:SYSTEM" must reach it. */
    explicit DeadlockDetector(const FilterConfiguration* registry);
    DeadlockDetector(const DeadlockDetector&) = delete;
    DeadlockDetector& operator=(const DeadlockDetector&) = delete;

    bool tryPut(Successor* successor) override;
    bool isDeadlocked(SymbolicState* state);
    /** Removes one enabling zone from what remains; false once nothing does. */
    bool subtractEnabled(dbm::fed_t* zone);

private:
    DeadlockHelper* helper;   // owned by the members
    dbm::fed_t remaining;
};

/** Reports (i, i) for a successor whose zone lets time grow without bound (never for an urgent state). */
class UnboundednessDetector : public pipeline::AbstractFilter<Successor, IndexPair>
{
public:
    bool tryPut(Successor* successor) override;
};

#endif
