#ifndef KORVAL_CHECKER_LEADSTOCHECKER_H
#define KORVAL_CHECKER_LEADSTOCHECKER_H

#include "filters/TraceStore.h"
#include "filters/FilterConfiguration.h"
#include "pipeline/CompoundFilter.h"
#include "runtime/Successor.h"

class LivenessChecker;

/**
 * The checker of p --> q: an outer reachability search finds the reachable
 * states where p holds (the job's expression 0), and from each of them an
 * inner liveness search looks for a maximal path along which not q (the
 * job's expression 1) holds throughout. The first such path refutes the
 * property; its index pair goes to the sink, whose stop reaches both
 * searches. Once stopped, no further p-state starts an inner search (the
 * outer search may still be finishing the successors of one state). The
 * inner search's passed list lasts the whole check, so a subtree found
 * free of such paths is not explored again.
 */
class LeadsToChecker : public pipeline::CompoundFilter<Successor, IndexPair>
{
public:
    /** The outer search is the model checker's reachability stage (not owned). */
    LeadsToChecker(pipeline::Filter<Successor, Successor>* outer, const FilterConfiguration* registry);
    LeadsToChecker(const LeadsToChecker&) = delete;
    LeadsToChecker& operator=(const LeadsToChecker&) = delete;

    /**
     * "verifier:JOB" first gives the outer search no sup feedback and
     * expression 0, and the inner search expression 1; then every key goes
     * to the outer search and to the inner one.
     */
    void setProperty(const base::PropertyKey* key, void* value) override;
    void prepare() override;
    void unprepare() override;
    /** Runs the outer search from the initial successor; its answer. */
    bool tryPut(Successor* successor) override;

    LivenessChecker& getInner() noexcept { return *inner; }

private:
    pipeline::Filter<Successor, Successor>* outer;
    LivenessChecker* inner;   // owned by the members
    /** Between the searches: closed once the check is stopped. */
    pipeline::Filter<Successor, Successor>* gate;   // owned by the members
};

#endif
