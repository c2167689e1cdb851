// The system's operations on states: the pool of symbolic states, the
// initial state, updates, invariants, stopped clocks and the backward step.

#include "runtime/System.h"

#include "base/Exceptions.h"
#include "base/ScratchArray.h"
#include "runtime/StateDecorator.h"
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

SymbolicState* System::getInitialState(const uint8_t* mask)
{
    SymbolicState* state = allocateState();
    try {
        state->getVariableArray().fill(0);
        state->getMetaArray().fill(0);
        // A pooled state keeps its old trace link and store flag; the
        // initial state has no parent in the trace store.
        state->traceIndex = -1;
        state->store = 0;
        for (const base::Pointer<Process>& process : processes) {
            state->setLocation(process->index, process->initial);
        }
        state->zone.setToZero();
        for (int32_t index : initialisedVariables) {
            Variable* variable = variables[static_cast<size_t>(index)].get();
            variable->setValue(state, variable->getInitialValue());
        }
        if (!checkInvariants(*state, mask)) {
            throw InitialStateUndefinedException();
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    return state;
}

namespace
{
    void runUpdates(System& system, PublicState& state, Edge* const* edges)
    {
        if (system.beforeUpdate) {
            system.beforeUpdate->evaluate(&state);
        }
        for (Edge* const* e = edges; *e != nullptr; ++e) {
            if ((*e)->assignment) {
                (*e)->assignment->evaluate(&state);
            }
        }
        if (system.afterUpdate) {
            system.afterUpdate->evaluate(&state);
        }
    }
}

void System::executeUpdates(PublicState& state, Edge* const* edges)
{
    if (!bufferedUpdates) {
        runUpdates(*this, state, edges);
        return;
    }
    // Sized on first use (and again only if the model grew since).
    if (updateBuffer.size() != static_cast<size_t>(intCount)) {
        updateBuffer.resize(static_cast<size_t>(intCount));
    }
    ModestState buffered(state, updateBuffer.data(), static_cast<uint32_t>(intCount));
    runUpdates(*this, buffered, edges);
    buffered.commit();
}

bool System::checkGroupInvariants(PublicState& state, int32_t group, const uint8_t* mask)
{
    const int32_t n = static_cast<int32_t>(processes.size());
    for (int32_t p = 0; p < n; ++p) {
        const bool selected = mask != nullptr ? mask[p] == 1 : processes[static_cast<size_t>(p)]->group == group;
        if (!selected) {
            continue;
        }
        const Location* location = state.getLocation(p);
        if (location->invariant && location->invariant->evaluate(&state) == 0) {
            return false;
        }
    }
    return true;
}

void System::stepBack(PublicState& state, Edge* const* edges, dbm::fed_t& zone, Expression* expression, int32_t group,
                      const uint8_t* mask)
{
    // Private copies of the variables for the simulated updates; their
    // sizes come from the model, so inline only up to ordinary counts.
    base::ScratchArray<int32_t, 64> variableCopy(static_cast<size_t>(intCount));
    base::ScratchArray<int32_t, 16> metaCopy(static_cast<size_t>(metaCount));
    StepBackRecorder recorder(state, variableCopy.data(), metaCopy.data());

    const int32_t n = static_cast<int32_t>(processes.size());
    for (int32_t p = 0; p < n; ++p) {
        const Location* location = recorder.getLocation(p);
        if (!location->invariant) {
            continue;
        }
        const bool selected = mask != nullptr ? mask[p] != 0
                                              : group < 0 || processes[static_cast<size_t>(p)]->group == group;
        if (selected) {
            location->invariant->evaluate(&recorder);
        }
    }
    // A condition may be a disjunction, or may fail on the data alone, which
    // a list of constraints cannot say: on a symbolic source it cuts the
    // stepped-back zone as a federation instead (below).
    SymbolicState* symbolic = expression != nullptr ? state.getSymbolicState() : nullptr;
    if (expression != nullptr && symbolic == nullptr) {
        expression->evaluate(&recorder);
    }
    for (Edge* const* e = edges; *e != nullptr; ++e) {
        (*e)->applyGuard(&recorder);
    }
    executeUpdates(recorder, edges);

    // Undo the clock operations last to first: before an operation the
    // clock held what it was set to (a value or the other clock), and
    // afterwards its former value is unknown.
    for (auto r = recorder.resets.rbegin(); r != recorder.resets.rend(); ++r) {
        if (r->value >= 0) {
            zone.restrictClockToValue(r->clock, r->value);
        } else {
            const uint32_t source = static_cast<uint32_t>(-static_cast<int64_t>(r->value));
            if (source == r->clock) {
                continue; // x := x changed nothing, so nothing is to be undone
            }
            const constraint_t same[2] = {{r->clock, source, dbm::leZero}, {source, r->clock, dbm::leZero}};
            zone.constrainList(same, 2);
        }
        zone.unconstrainClock(r->clock);
    }
    zone.constrainList(recorder.constraints.data(), recorder.constraints.size());
    if (symbolic != nullptr && !zone.isEmpty()) {
        SymbolicState* scratch = symbolic->cloneDiscrete();
        try {
            scratch->zone = zone;
            if (expression->evaluate(scratch) != 0) {
                zone.swap(scratch->zone);
            } else {
                zone.setEmpty();
            }
        } catch (...) {
            scratch->recycle();
            throw;
        }
        scratch->recycle();
    }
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
