#ifndef KORVAL_FILTERS_SPECIALLIVENESSTRANSITIONFILTER_H
#define KORVAL_FILTERS_SPECIALLIVENESSTRANSITIONFILTER_H

#include "pipeline/CompoundFilter.h"
#include "runtime/Successor.h"

class FilterConfiguration;
class SymbolicState;

/** Keeps the state it is given and passes a clone of it on. */
class CopySource : public pipeline::AbstractFilter<SymbolicState, SymbolicState>
{
public:
    /** The sink's answer for the clone. */
    bool tryPut(SymbolicState* state) override;

    /** The state of the last tryPut (not owned). */
    SymbolicState* getKept() const noexcept { return kept; }

private:
    SymbolicState* kept = nullptr;
};

/**
 * Puts the kept state of a CopySource back into every successor: the
 * computed state goes back to its pool and the successor, its edges and
 * condition unchanged, is passed on over the kept state. The flush marker
 * is accepted and goes no further.
 */
class RestoreSource : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    explicit RestoreSource(const CopySource* source) : source(source) {}

    bool tryPut(Successor* successor) override;

private:
    const CopySource* source; // not owned
};

/**
 * The transition stage of the depth-first liveness searches on models with
 * priorities or clock-guarded broadcast receivers. It works out which
 * transitions of a state may be taken, and where, through the ordinary
 * successor stages (the registry's transition stage, then the priority
 * stage or a lazy copy, then the broadcast successor stage), and hands each
 * out as a record over the source state itself: its edges and the
 * condition under which it may be taken. The search computes the successor
 * later from a clone of the source, applying that condition first.
 *
 * No end marker follows the records: the source state stays with the
 * caller. When tryPut throws, the source has gone back to its pool, as with
 * the transition stage this one replaces.
 */
class SpecialLivenessTransitionFilter : public pipeline::CompoundFilter<SymbolicState, Successor>
{
public:
    /** Models with guarded broadcast receivers and no priorities. */
    static pipeline::Connectable* newBroadcastInstance(const FilterConfiguration* registry);
    /** Models with priorities and no guarded broadcast receivers. */
    static pipeline::Connectable* newPriorityInstance(const FilterConfiguration* registry);
    /** Models with both. */
    static pipeline::Connectable* newPriorityBroadcastInstance(const FilterConfiguration* registry);

    SpecialLivenessTransitionFilter(bool priorities, bool broadcast, const FilterConfiguration* registry);

    /** Links the members into one chain, then prepares them. */
    void prepare() override;
    /** The records of the state's transitions; the transition stage's answer. */
    bool tryPut(SymbolicState* state) override;

private:
    CopySource* keeper;
    pipeline::Filter<SymbolicState, Successor>* transition = nullptr;
    // The priority stage with priorities, else a lazy copy.
    pipeline::Filter<Successor, Successor>* copy;
    pipeline::Filter<Successor, Successor>* broadcast = nullptr;
    RestoreSource* restorer;
};

#endif
