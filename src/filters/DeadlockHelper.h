#ifndef KORVAL_FILTERS_DEADLOCKHELPER_H
#define KORVAL_FILTERS_DEADLOCKHELPER_H

#include "dbm/Federation.h"
#include "filters/ConditionCache.h"
#include "filters/FilterConfiguration.h"
#include "pipeline/CompoundFilter.h"
#include "runtime/Successor.h"
#include "runtime/System.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

/**
 * Runs the ordinary successor computation of the registry ("transition-filter",
 * "copy-filter", "successor-filter") on one state and gives its sink, for
 * every transition, the valuations of the state from which that transition
 * can be taken now or after some delay: the enabling zone. The deadlocked
 * part of a state is what no enabling zone covers.
 *
 * Transitions whose guards involve no clock are examined first (their
 * enabling zones tend to be large); when the sink refuses a zone no further
 * transition is started. The state given to tryPut stays the caller's and
 * is never changed.
 */
class DeadlockHelper : public pipeline::CompoundFilter<SymbolicState, dbm::fed_t>
{
public:
    /** Creates the three stages by name; a name that gives no stage of the right kind leaves it out. */
    explicit DeadlockHelper(const FilterConfiguration* registry);
    DeadlockHelper(const DeadlockHelper&) = delete;
    DeadlockHelper& operator=(const DeadlockHelper&) = delete;

    /** Every key goes to the members; "verifier:SYSTEM" (System*) is also kept. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /**
     * Emits the enabling zones of the state; false when the sink refused one.
     * Throws Bug when one of the three stages is missing.
     */
    bool tryPut(SymbolicState* state) override;

    /** The transition stage's output: notes each transition; the end marker is ignored. */
    bool collectTransition(Successor* successor);
    /** The successor stage's output: turns the successor into its enabling zone and emits it. */
    bool emitEnablingZone(Successor* successor);

    const FilterConfiguration* getRegistry() const { return registry; }

private:
    /** Member function as the function object of a FunctionToSinkAdapter. */
    struct Call
    {
        DeadlockHelper* helper;
        bool (DeadlockHelper::*operation)(Successor*);
        bool operator()(Successor* successor) const { return (helper->*operation)(successor); }
    };

    /**
     * The valuations the source reaches by delay (when it may delay) where
     * a transition's extra condition holds, computed once per condition and
     * source: the transitions of one priority class share their condition,
     * so each of them costs one intersection instead of an evaluation of
     * every guard that dominates it.
     */
    const dbm::fed_t& allowedBy(Expression* condition);
    /** Whether the source has stopped clocks; if so they are in stoppedClocks. */
    bool stoppedInSource();
    void past(dbm::fed_t& zone);
    void future(dbm::fed_t& zone);

    const FilterConfiguration* registry; // not owned
    base::Pointer<System> system;
    pipeline::Filter<Successor, Successor>* copy = nullptr;
    pipeline::Filter<SymbolicState, Successor>* transition = nullptr;
    pipeline::Filter<Successor, Successor>* successorStage = nullptr;
    /** The state being examined, during tryPut only. */
    SymbolicState* source = nullptr;
    // The transitions of the source: those with clock-free guards in the
    // order met (examined latest first), then the others (examined in order).
    // Kept between calls so that their room is reused.
    std::vector<ConstEdgeArray> clockFree;
    std::vector<ConstEdgeArray> clocked;
    /**
     * The extra conditions met on the source's transitions, during tryPut
     * only; each is held, so that its address names it until then.
     */
    std::unordered_map<const Expression*, std::pair<base::Pointer<Expression>, dbm::fed_t>> allowed;
    /**
     * The cuts behind them: a broadcast candidate's condition adds negated
     * receiver guards to its priority class's, which is then cut once.
     */
    ConditionCache conditions;
    /** Two halves of one bit per clock, for the past with stopped clocks. */
    std::vector<uint32_t> stoppedClocks;
    /** Whether time may pass in the source (no urgent or committed location, no urgent sync). */
    bool mayDelay = false;
    bool stop = false;
};

#endif
