/*
 * Implements the concrete state: one double per clock is kept on the heap beside the discrete
 * part, and both the copy constructor and assign copy it whole with memcpy. createInitial fills in
 * variables and locations, then rejects a state that breaks an invariant. tighten and satisfies
 * only test clock differences against encoded bounds and never change the valuation.
 */
#include "runtime/ConcreteState.h"

#include "base/Exceptions.h"
#include "runtime/Process.h"
#include "runtime/System.h"

#include <cassert>
#include <cstring>

namespace
{
    // The constant and strictness of an encoded bound.
    double constantOf(int32_t bound)
    {
        // The constant is the bound shifted right by one, so both 11 and 10 give 5.
        return static_cast<double>(bound >> 1);
    }

    bool isStrict(int32_t bound)
    {
        // A clear low bit marks a strict bound: 10 means x_i - x_j < 5 and 11 means x_i - x_j <=
        // 5.
        return (bound & 1) == 0;
    }
}

ConcreteState::ConcreteState(System* system)
    : DiscreteState(system),
      valuation(new double[system->clocks.size()]()),
      clockCount(static_cast<int32_t>(system->clocks.size()))
{}

ConcreteState::ConcreteState(const ConcreteState& other)
    : DiscreteState(other), valuation(new double[static_cast<size_t>(other.clockCount)]), clockCount(other.clockCount)
{
    std::memcpy(valuation.get(), other.valuation.get(), static_cast<size_t>(clockCount) * sizeof(double));
}

void ConcreteState::assign(const ConcreteState& other) noexcept
{
    // memcpy copies clockCount doubles from the other state, so both states must have the same
    // count.
    assert(clockCount == other.clockCount && "states of one system have the same counts");
    copyDiscreteFrom(other);
    std::memcpy(valuation.get(), other.valuation.get(), static_cast<size_t>(clockCount) * sizeof(double));
}

std::unique_ptr<ConcreteState> ConcreteState::createInitial(System* system)
{
    std::unique_ptr<ConcreteState> state(new ConcreteState(system));
    for (int32_t index : system->initialisedVariables) {
        Variable* variable = system->variables[static_cast<size_t>(index)].get();
        variable->setValue(state.get(), variable->getInitialValue());
    }
    for (const base::Pointer<Process>& process : system->processes) {
        state->setLocation(process->index, process->initial);
    }
    // Invariants are checked only after every variable and location is set, since they may read
    // either.
    if (!system->checkInvariants(*state, nullptr)) {
        throw InitialStateUndefinedException();
    }
    return state;
}

bool ConcreteState::tighten(const constraint_t* constraints, unsigned long count)
{
    for (unsigned long k = 0; k < count; ++k) {
        const constraint_t& c = constraints[k];
        const double d = valuation[c.i] - valuation[c.j];
        const double limit = constantOf(c.bound);
        // A strict bound fails exactly at equality. A non-strict one lets the difference overshoot
        // by up to TOLERANCE, so with bound 11 a difference of 5 + 1e-15 still holds.
        if (isStrict(c.bound) ? d >= limit : d > limit + TOLERANCE) {
            return false;
        }
    }
    return true;
}

bool ConcreteState::satisfies(uint32_t i, uint32_t j, int32_t bound)
{
    const double s = constantOf(bound) + valuation[j];
    // This is the same test as tighten, rearranged as c + v[j] against v[i]. In the non-strict
    // case the tolerance is added on the left.
    return isStrict(bound) ? s > valuation[i] : s + TOLERANCE >= valuation[i];
}
