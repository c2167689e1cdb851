// Symbolic simulation: the initial state, and for a state the client sends
// back, every enabled transition with its successors and the deadlocked
// part of the state.

#include "server/Server.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/ModelChecker.h"
#include "filters/DeadlockExpr.h"
#include "filters/FilterConfiguration.h"
#include "pipeline/ConnectableCollection.h"
#include "pipeline/Filter.h"
#include "runtime/Edge.h"
#include "runtime/Process.h"
#include "runtime/Successor.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "server/AnswerBuffer.h"
#include "server/ClientStateText.h"
#include "server/ProtocolError.h"
#include "server/SimulationStages.h"
#include "server/TransitionPrinting.h"

namespace
{
    /** The largest magnitude of a bound constant that a zone can hold. */
    constexpr int32_t maxBoundConstant = 1073741822;
}

void Server::writeSymbolicState(PublicState& state)
{
    SymbolicState* symbolic = state.getSymbolicState();
    if (symbolic == nullptr) {
        throw Bug("Symbolic state expected");
    }
    switch (zoneFormat) {
    case 0:
        symbolic->writeState(out, false);
        break;
    case 1:
        symbolic->writeState(out, true);
        break;
    default:
        throw Bug("Invalid zone format");
    }
}

bool Server::readStateText(ClientStateText& text)
{
    return text.read([this] { return nextPayloadChar(); });
}

SymbolicState* Server::readSymbolicState(System& system)
{
    // The whole text is consumed before anything of it is judged, so a
    // refused state never leaves part of itself to be read as commands.
    ClientStateText text;
    if (!readStateText(text)) {
        throw ProtocolError("$Protocol_violation_when_receiving_state");
    }

    SymbolicState* state = system.allocateState();
    try {
        // A pooled state keeps what it held last: start from a clean one.
        state->getVariableArray().fill(0);
        state->getMetaArray().fill(0);
        state->store = 0;
        state->traceIndex = -1;

        IntegerReader locations(text.locations);
        for (size_t p = 0; p < system.processes.size(); ++p) {
            const std::vector<Location*>& table = system.processes[p]->locations;
            const int32_t number = locations.next();
            if (number < 0 || static_cast<size_t>(number) >= table.size()) {
                refuseInconsistentState();
            }
            state->setLocation(static_cast<int32_t>(p), table[static_cast<size_t>(number)]);
        }

        state->zone.setUnconstrained();
        const uint32_t clockCount = state->zone.getDimension();
        for (const ClientStateText::Record& record : text.records) {
            const int32_t i = IntegerReader(record.first).next();
            IntegerReader rest(record.rest);
            const int32_t j = rest.next();
            const int32_t b = rest.next();
            if (i < 0 || j < 0 || static_cast<uint32_t>(i) >= clockCount || static_cast<uint32_t>(j) >= clockCount) {
                refuseInconsistentState();
            }
            const int32_t constant = b >> 1;
            if (constant < -maxBoundConstant || constant > maxBoundConstant) {
                refuseInconsistentState();
            }
            // The client marks strict bounds with the low bit set; the zone
            // marks non-strict ones.
            state->zone.constrain(static_cast<uint32_t>(i), static_cast<uint32_t>(j), b ^ 1);
        }

        IntegerReader values(text.variables);
        for (int32_t index : system.stateVariables) {
            if (!system.variables[static_cast<size_t>(index)]->setValue(state, values.next())) {
                refuseInconsistentState();
            }
        }
        for (int32_t index : system.metaVariables) {
            Variable& variable = *system.variables[static_cast<size_t>(index)];
            if (variable.getName().compare(0, 1, "#") == 0) {
                continue;
            }
            if (!variable.setValue(state, values.next())) {
                refuseInconsistentState();
            }
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    return state;
}

void Server::getInitialState()
{
    ensureModelChecker();
    base::Pointer<ModelChecker> checker(cachedModelChecker.get());
    base::Pointer<System> system = checker->getSystem();

    SymbolicState* state;
    try {
        state = system->getInitialState(nullptr);
    } catch (const InitialStateUndefinedException&) {
        throw ProtocolError("$The_initial_state_is_not_defined");
    }
    PooledStateGuard guard(state);
    if (!state->hasUrgentLocation(-1) && !state->hasUrgentSync(-1, nullptr)) {
        state->delay();
    }
    if (!system->checkInvariants(*state, nullptr)) {
        throw ProtocolError("$The_initial_state_is_not_defined");
    }
    AnswerBuffer answer(out);
    out << "ok\n";
    writeSymbolicState(*state);
    answer.commit();
}

void Server::getTransitions()
{
    ensureModelCheckerFor(Payload::SymbolicState);
    base::Pointer<ModelChecker> checker(cachedModelChecker.get());
    base::Pointer<System> system = checker->getSystem();
    const FilterConfiguration& registry = *checker->getConfiguration();

    SymbolicState* state = readSymbolicState(*system);
    PooledStateGuard guard(state);

    // The whole answer is built before any of it is written: a failure on
    // the way leaves the error answer alone.
    AnswerBuffer answer(out);
    out << "ok\n";
    {
        pipeline::ConnectableCollection stages;
        auto* transition = createStage<pipeline::Filter<SymbolicState, Successor>>(registry, "transition-filter", stages);
        auto* successor = createStage<pipeline::Filter<Successor, Successor>>(registry, "successor-filter", stages);
        auto* copy = createStage<pipeline::Filter<Successor, Successor>>(registry, "copy-filter", stages);
        auto* delay = createStage<pipeline::Filter<Successor, Successor>>(registry, "delay-filter", stages);
        // Each transition must reach the source stage on a state of its own,
        // and its guards must fill in the recorded source.
        if (transition == nullptr || copy == nullptr || successor == nullptr) {
            throw Bug("Symbolic simulation needs a transition, a copy and a successor stage");
        }
        auto* source = new SourceFilter(*this, system.get());
        stages.add(source);
        auto* print = new PrintTransitionSink(*this, *source);
        stages.add(print);

        transition->setSink(copy);
        copy->setSink(source);
        source->setSink(successor);
        if (delay != nullptr) {
            successor->setSink(delay);
            delay->setSink(print);
        } else {
            successor->setSink(print);
        }

        stages.setProperty(&base::keys::RECORD_SOURCE, source->getSource());
        stages.setProperty(&base::keys::SYSTEM, system.get());
        stages.prepare();
        transition->tryPut(state->clone());
        stages.unprepare();
    }

    DeadlockExpr deadlock(&registry, system.get());
    if (deadlock.evaluate(state) != 0) {
        const dbm::fed_t zones = state->zone;
        for (auto zone = zones.begin(); zone != zones.end(); ++zone) {
            state->zone = dbm::fed_t(*zone);
            out << "1\n";
            writeSymbolicState(*state);
        }
    }
    out << "\n.\n";
    answer.commit();
}
