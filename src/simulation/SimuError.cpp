/*
 * Builds the fault text that the simulation stages hand back. Each of the three public reports
 * supplies a reason, and report() sets the error flag, then, only when a feedback string is
 * attached, writes the state's locations, its clock values, its variable valuation, the reason and
 * any transition into that string, replacing its previous contents.
 */
#include "simulation/SimuError.h"

#include "runtime/ConcreteState.h"
#include "runtime/System.h"
#include "runtime/SystemClockAccessor.h"

#include <sstream>

void SimuError::reportTimeLock(ConcreteState& state)
{
    report(state, "\nis time-locked.\n", ConstEdgeArray());
}

void SimuError::reportInputNondeterminism(ConcreteState& state)
{
    report(state, "\nviolates input determinism.", ConstEdgeArray());
}

void SimuError::reportSanityViolation(ConcreteState& state, ConstEdgeArray transition)
{
    report(state, "\nviolates model sanity with transition\n", transition);
}

void SimuError::report(ConcreteState& state, const char* reason, ConstEdgeArray transition)
{
    // The flag is set before the feedback check, so a fault is signalled even when no text is
    // wanted.
    if (errorFlag != nullptr) {
        *errorFlag = true;
    }
    if (feedback == nullptr) {
        return;
    }
    std::ostringstream text;
    text << "State\n";
    system->printLocations(state, text, nullptr);
    text << "\n[ ";
    SystemClockAccessor names(*system, state);
    const double* valuation = state.readValuation();
    // 32 significant digits so clock values that differ only slightly print differently.
    text.precision(32);
    // Clock index 0 is not printed; the listing starts at 1.
    for (int32_t clock = 1; clock < state.getClockCount(); ++clock) {
        text << names.getClockName(static_cast<uint32_t>(clock)) << '=' << valuation[clock] << ' ';
    }
    text << "]\n";
    system->printValuation(state, text);
    text << reason;
    // Delay faults pass an empty array, so only a transition fault lists edges.
    if (!transition.isNull()) {
        ConstEdgeArray::print(text, transition);
    }
    *feedback = text.str();
}
