// The system's operations on states: the pool of symbolic states,
// invariants, stopped clocks and the state text.

#include "runtime/System.h"

#include "base/Exceptions.h"
#include "runtime/SymbolicState.h"

#include <cmath>
#include <cstdint>
#include <ostream>

namespace
{
    // The rate as the message's integer: saturating, NaN as 0, so that no
    // rate a model can produce makes the conversion undefined.
    int32_t rateForMessage(double rate)
    {
        if (std::isnan(rate)) {
            return 0;
        }
        if (rate >= static_cast<double>(INT32_MAX)) {
            return INT32_MAX;
        }
        if (rate <= static_cast<double>(INT32_MIN)) {
            return INT32_MIN;
        }
        return static_cast<int32_t>(rate);
    }
}

System::~System()
{
    emptyStatePool();
}

SymbolicState* System::allocateState()
{
    if (!statePool.empty()) {
        SymbolicState* state = statePool.back();
        statePool.pop_back();
        if (state != nullptr) {
            return state;
        }
    }
    return new SymbolicState(this);
}

void System::emptyStatePool() noexcept
{
    for (SymbolicState* state : statePool) {
        delete state;
    }
    statePool.clear();
}

bool System::checkInvariants(PublicState& state, const uint8_t* mask)
{
    const int32_t n = static_cast<int32_t>(processes.size());
    for (int32_t p = 0; p < n; ++p) {
        if (mask != nullptr && mask[p] == 0) {
            continue;
        }
        const Location* location = state.getLocation(p);
        if (location->invariant && location->invariant->evaluate(&state) == 0) {
            return false;
        }
    }
    return true;
}

bool System::getStoppedClocks(PublicState& state, uint32_t* words)
{
    const size_t half = (clocks.size() + 31) / 32;
    uint32_t* stopped = words;
    uint32_t* seen = words + half;
    bool cleared = false;
    bool anyStopped = false;
    for (const base::Pointer<Process>& process : processes) {
        const Location* location = state.getLocation(process->index);
        for (const ExpressionPair& pair : location->clockRates) {
            const int32_t clock = pair.clock->evaluate(&state);
            pair.rate->evaluate(&state);
            const double rate = state.realResult;
            if (!cleared) {
                base_fillWords(words, 2 * half, 0u);
                cleared = true;
            }
            if (clock < 0 || static_cast<size_t>(clock) >= clocks.size()) {
                throw Bug("Clock rate of an unknown clock");
            }
            const size_t word = static_cast<size_t>(clock) >> 5;
            const uint32_t bit = 1u << (clock & 31);
            // Names only for the messages: this runs at every delay.
            auto clockName = [&] { return variables[static_cast<size_t>(clocks[static_cast<size_t>(clock)])]->getName(); };
            if (rate == 0.0) {
                if ((seen[word] & bit) != 0 && (stopped[word] & bit) == 0) {
                    throw RuntimeException("[%s.%s] Conflicting %s'==0", process->name.c_str(), location->name.c_str(),
                                           clockName().c_str());
                }
                stopped[word] |= bit;
                anyStopped = true;
            } else if (rate == 1.0) {
                if ((seen[word] & bit) != 0 && (stopped[word] & bit) != 0) {
                    throw RuntimeException("[%s.%s] Conflicting %s'==1", process->name.c_str(), location->name.c_str(),
                                           clockName().c_str());
                }
            } else {
                throw RuntimeException("[%s.%s:%s] Clock rate(%d) must be 0 or 1.", process->name.c_str(),
                                       location->name.c_str(), clockName().c_str(), rateForMessage(rate));
            }
            seen[word] |= bit;
        }
    }
    return anyStopped;
}

void System::printValuation(PublicState& state, std::ostream& out) const
{
    for (int32_t index : initialisedVariables) {
        Variable* variable = variables[static_cast<size_t>(index)].get();
        out << variable->getName() << '=' << variable->getValue(&state) << ' ';
    }
}

void System::printLocations(PublicState& state, std::ostream& out, const uint8_t* mask) const
{
    out << "( ";
    for (const base::Pointer<Process>& process : processes) {
        if (mask == nullptr || mask[process->index] != 0) {
            out << process->name << '.' << state.getLocation(process->index)->name << ' ';
        }
    }
    out << ')';
}

void System::printState(PublicState& state, std::ostream& out, const uint8_t* mask) const
{
    printLocations(state, out, mask);
    out << ' ';
    printValuation(state, out);
    out << '\n';
}
