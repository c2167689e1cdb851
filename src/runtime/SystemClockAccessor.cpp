/*
 * Names the clocks in the text of a zone: the constructor evaluates each clock-table entry on the
 * state once, and getClockName maps a zone index through those numbers back to the clock table and
 * the name of its variable.
 */
#include "runtime/SystemClockAccessor.h"

#include "runtime/System.h"

SystemClockAccessor::SystemClockAccessor(System& system, PublicState& state)
    : system(&system), clockNumbers(system.clocks.size(), -1)
{
    for (size_t i = 0; i < clockNumbers.size(); ++i) {
        const int32_t number = system.variables[static_cast<size_t>(system.clocks[i])]->evaluate(&state);
        // A negative number keeps -1, which getClockName turns into an empty name.
        if (number >= 0) {
            clockNumbers[i] = number;
        }
    }
}

std::string SystemClockAccessor::getClockName(uint32_t index) const
{
    // The text of a zone must never read outside the tables, whatever its dimension.
    if (index >= clockNumbers.size()) {
        return std::string();
    }
    const int32_t number = clockNumbers[index];
    if (number < 0 || static_cast<size_t>(number) >= system->clocks.size()) {
        return std::string();
    }
    return system->variables[static_cast<size_t>(system->clocks[static_cast<size_t>(number)])]->getName();
}
