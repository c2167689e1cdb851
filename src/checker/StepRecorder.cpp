/*
 * Records in two per-clock bit vectors which clocks a transition bounds from above and which it
 * resets, by running invariants, guards and updates against a decorator that marks bits instead of
 * changing clocks.
 */
#include "checker/StepRecorder.h"

#include "dbm/Bound.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/System.h"

bool StepRecorder::tighten(const constraint_t* constraints, unsigned long count)
{
    for (unsigned long k = 0; k < count; ++k) {
        const constraint_t& c = constraints[k];
        // Only x_i - x_0 constraints with a finite bound bound clock i from above; the reference
        // clock 0 is never marked.
        if (c.j == 0 && c.i != 0 && c.bound != dbm::infinity) {
            mark(upperBounded, c.i);
        }
    }
    return true;
}

void StepRecorder::reset(uint32_t clock, int32_t)
{
    mark(resetClocks, clock);
}

void StepRecorder::copyClock(uint32_t i, uint32_t j)
{
    if (j == 0) {
        mark(resetClocks, i);
    }
}

void StepRecorder::recordStep(PublicState& source, ConstEdgeArray edges, int32_t* variables, int32_t* metaVariables,
                              uint32_t* resetClocks, uint32_t* upperBounded)
{
    StepRecorder recorder(source, variables, metaVariables, resetClocks, upperBounded);
    System* system = source.getSystem();
    const int32_t n = static_cast<int32_t>(system->processes.size());
    for (int32_t p = 0; p < n; ++p) {
        const Location* location = recorder.getLocation(p);
        if (location->invariant) {
            location->invariant->evaluate(&recorder);
        }
    }
    // The edge array ends at a null entry.
    for (Edge* const* e = edges.get(); *e != nullptr; ++e) {
        (*e)->applyGuard(&recorder);
    }
    system->executeUpdates(recorder, edges);
}
