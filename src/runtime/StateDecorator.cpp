/*
 * Sets up the buffering and simulating decorators and provides three helpers. The helpers run
 * compiled guards and invariants through a ConstraintRecorder, so the clock constraints those
 * expressions would impose are appended to the caller's vector instead of being applied to the
 * state. ModestState copies the variables into its buffer when built and copies them back only in
 * commit(), so buffered writes stay invisible until the caller commits. The helpers walk either
 * null-terminated edge arrays or the system's process list.
 */
#include "runtime/StateDecorator.h"

#include "base/WordArray.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/System.h"

ModestState::ModestState(PublicState& state, int32_t* buffer, uint32_t count) noexcept
    : StateDecorator(state), count(count), buffer(buffer)
{
    // The buffer starts as a full copy, so variables an update never writes keep their current
    // values when commit() copies all count words back.
    base_copyWords(buffer, state.getVariables(), count);
}

void ModestState::commit() noexcept
{
    base_copyWords(state.getVariables(), buffer, count);
}

SimulatingStateDecorator::SimulatingStateDecorator(PublicState& state, int32_t* variables,
                                                   int32_t* metaVariables) noexcept
    : ConstStateDecorator(state), variables(variables), metaVariables(metaVariables)
{
    const System* system = state.getSystem();
    // The caller's buffers must hold at least intCount and metaCount words, since that many are
    // copied from the wrapped state.
    base_copyWords(variables, state.getVariables(), static_cast<size_t>(system->intCount));
    base_copyWords(metaVariables, state.getMetaVariables(), static_cast<size_t>(system->metaCount));
}

void collectGuardConstraints(PublicState& state, std::vector<constraint_t>& constraints, ConstEdgeArray edges)
{
    ConstraintRecorder recorder(state, constraints);
    // The edge array ends at the first null pointer; an array whose first entry is null records
    // nothing.
    for (Edge* const* e = edges.get(); *e != nullptr; ++e) {
        (*e)->applyGuard(&recorder);
    }
}

void collectInvariantConstraints(PublicState& state, std::vector<constraint_t>& constraints, const uint8_t* mask,
                                 int32_t group)
{
    ConstraintRecorder recorder(state, constraints);
    const System* system = state.getSystem();
    const int32_t n = static_cast<int32_t>(system->processes.size());
    for (int32_t p = 0; p < n; ++p) {
        // A non-null mask decides alone and the group is ignored; with no mask, group -1 selects
        // every process and group 2 only those whose group is 2.
        const bool selected = mask != nullptr ? mask[p] != 0
                                              : group < 0 || system->processes[static_cast<size_t>(p)]->group == group;
        if (!selected) {
            continue;
        }
        // The location is read through the recorder, which forwards to the wrapped state.
        const Location* location = recorder.getLocation(p);
        if (location->invariant) {
            location->invariant->evaluate(&recorder);
        }
    }
}

void collectSourceInvariantConstraints(PublicState& state, std::vector<constraint_t>& constraints,
                                       ConstEdgeArray edges)
{
    ConstraintRecorder recorder(state, constraints);
    for (Edge* const* e = edges.get(); *e != nullptr; ++e) {
        const Edge* edge = *e;
        // Only edges whose synchronisation evaluates to zero or more contribute their source
        // invariant, and only when that source has one.
        if (edge->sync->evaluate(&recorder) >= 0 && edge->source->invariant) {
            edge->source->invariant->evaluate(&recorder);
        }
    }
}
