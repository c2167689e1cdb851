/*
 * Frees, for each successor, the clocks that no current location uses, then hands the successor to
 * the next sink. setProperty supplies the system and the property's constants. prepare then sizes
 * the per-location lists and the flag buffer and visits the system, and visitLocation fills in one
 * location's sorted list of active clocks. tryPut relies on this: reduce marks the clocks listed
 * for each process's current location, plus clock 0 and "#tau", and unconstrains every clock left
 * unmarked.
 */
#include "filters/ActiveClockReductionFilter.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "filters/ExtrapolationSupport.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <algorithm>
#include <set>

ActiveClockReductionFilter::~ActiveClockReductionFilter() = default;

void ActiveClockReductionFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::SYSTEM) {
        system = static_cast<System*>(value);
        clockCount = system ? extrapolation::clockCountOf(*system) : 0;
    } else if (key == &base::keys::EXPRESSION_INFO) {
        const auto* info = static_cast<const ExtrapolationInfo*>(value);
        // Passing back the filter's own info (from getPropertyInfo) would be a self-copy, so it is
        // skipped.
        if (info != &propertyInfo) {
            propertyInfo = *info;
        }
    }
}

void ActiveClockReductionFilter::prepare()
{
    if (!system) {
        throw Bug("The active-clock reduction is prepared without a system");
    }
    clockCount = extrapolation::clockCountOf(*system);
    tauClock = extrapolation::tauClockOf(*system);
    // One empty list per location, indexed by the location's global id; visitLocation uses at(),
    // so an id out of range throws.
    activeClocks.assign(system->getNumberOfLocations(), {});
    flags.assign(clockCount, 0);
    system->accept(*this);
}

void ActiveClockReductionFilter::visitLocation(Location* location)
{
    const ExtrapolationInfo info = extrapolation::locationInfo(propertyInfo, *location);
    std::set<uint32_t> active;
    // Clock 0 is left out here because reduce always keeps it.
    for (uint32_t clock = 1; clock < clockCount; ++clock) {
        if (extrapolation::largestConstant(info, clock) > extrapolation::none) {
            active.insert(clock);
        }
    }
    for (const constraint_t& difference : info.getDifferences()) {
        for (uint32_t clock : {difference.i, difference.j}) {
            // Constraint indices at or beyond clockCount are not clocks of this zone and are
            // dropped.
            if (clock < clockCount) {
                active.insert(clock);
            }
        }
    }
    std::vector<uint32_t>& entry = activeClocks.at(static_cast<size_t>(location->id));
    // The set already gives increasing order without duplicates.
    entry.assign(active.begin(), active.end());
}

void ActiveClockReductionFilter::reduce(SymbolicState& state)
{
    const uint32_t n = clockCount;
    uint8_t* active = flags.data();
    // The flags are cleared on every call, since the buffer is shared by all successors.
    std::fill(active, active + n, uint8_t(0));
    active[0] = 1;
    // tauClock stays -1 when there is no "#tau" clock.
    if (tauClock >= 0 && static_cast<uint32_t>(tauClock) < n) {
        active[tauClock] = 1;
    }
    const int32_t processes = state.getProcessCount();
    Location* const* locations = state.readLocations();
    for (int32_t p = 0; p < processes; ++p) {
        for (uint32_t clock : activeClocks[static_cast<size_t>(locations[p]->id)]) {
            active[clock] = 1;
        }
    }
    for (uint32_t clock = 1; clock < n; ++clock) {
        if (active[clock] == 0) {
            state.zone.unconstrainClock(clock);
        }
    }
}

bool ActiveClockReductionFilter::tryPut(Successor* successor)
{
    SymbolicState* state = successor->state;
    try {
        extrapolation::checkDimension(state->zone, clockCount, "active-clock reduction");
        reduce(*state);
    } catch (...) {
        // On any failure the state is recycled before the exception goes on, since the successor
        // never reaches the sink.
        state->recycle();
        throw;
    }
    return sink->tryPut(successor);
}
