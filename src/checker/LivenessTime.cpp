/*
 * Provides the time operations shared by the liveness checks: whether a state lets time pass at
 * all, and the past of a zone with stopped clocks held still when the model uses clock rates.
 */
#include "checker/LivenessTime.h"

#include "base/ScratchArray.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <algorithm>

bool isUrgentState(SymbolicState& state)
{
    return state.hasUrgentLocation(-1) || state.hasUrgentSync(-1, nullptr);
}

void pastInState(SymbolicState& state, dbm::fed_t& zone)
{
    System* system = state.getSystem();
    if (system->usesClockRates) {
        // Two halves of one bit per clock, as the system fills them.
        const size_t words = (system->clocks.size() + 31) / 32;
        base::ScratchArray<uint32_t, 16> stopped(2 * words);
        std::fill(stopped.data(), stopped.data() + 2 * words, 0u);
        // When getStoppedClocks answers false, the plain past below is taken instead.
        if (system->getStoppedClocks(state, stopped.data())) {
            zone.downStopped(stopped.data());
            return;
        }
    }
    zone.down();
}
