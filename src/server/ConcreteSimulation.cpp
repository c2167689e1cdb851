// Concrete simulation: the initial concrete state, and for a state and a
// transition the client sends, the successor and every transition enabled
// from it with its windows of delays.

#include "server/Server.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/ModelChecker.h"
#include "filters/FilterConfiguration.h"
#include "pipeline/ConnectableCollection.h"
#include "pipeline/Filter.h"
#include "runtime/ConcreteState.h"
#include "runtime/Edge.h"
#include "runtime/Process.h"
#include "runtime/Successor.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "server/AnswerBuffer.h"
#include "server/ClientStateText.h"
#include "server/ConcreteTransitionPrinting.h"
#include "server/ProtocolError.h"
#include "server/SimulationStages.h"
#include "server/TransitionPrinting.h"

#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
    [[noreturn]] void refuseTransition()
    {
        throw ProtocolError("$State_does_not_satisfy_guards_of_transition");
    }

    [[noreturn]] void refuseInvariant()
    {
        throw ProtocolError("$State_violates_invariant");
    }

    /** Stores a value the client sent for an integer variable; refused unless its whole part is in range. */
    void storeInteger(Variable& variable, ConcreteState& state, double value)
    {
        const double whole = std::trunc(value);
        if (!(whole >= variable.getLower() && whole <= variable.getUpper()) ||
            !variable.setValue(&state, static_cast<int32_t>(whole))) {
            refuseInconsistentState();
        }
    }

    /**
     * The state part of the text: an unused number, the process count and
     * the location numbers, the item count, the integer variables, the meta
     * variables the client sees and every clock.
     */
    void readConcreteState(System& system, NumberReader& numbers, ConcreteState& state)
    {
        numbers.decimal();
        if (numbers.integer() != static_cast<int64_t>(system.processes.size())) {
            refuseInconsistentState();
        }
        for (size_t p = 0; p < system.processes.size(); ++p) {
            const std::vector<Location*>& table = system.processes[p]->locations;
            const int64_t number = numbers.integer();
            if (number < 0 || number >= static_cast<int64_t>(table.size())) {
                refuseInconsistentState();
            }
            state.setLocation(static_cast<int32_t>(p), table[static_cast<size_t>(number)]);
        }
        if (numbers.integer() != static_cast<int64_t>(concreteItemCount(system))) {
            refuseInconsistentState();
        }
        for (int32_t index : system.stateVariables) {
            storeInteger(*system.variables[static_cast<size_t>(index)], state, numbers.decimal());
        }
        for (int32_t index : system.metaVariables) {
            Variable& variable = *system.variables[static_cast<size_t>(index)];
            const std::string name = variable.getName();
            if (name.empty() || name[0] != '#') {
                storeInteger(variable, state, numbers.decimal());
            }
        }
        double* valuation = state.getValuation();
        for (size_t k = 0; k < system.clocks.size(); ++k) {
            const double value = numbers.decimal();
            // The reference clock is 0 by definition.
            if (!std::isfinite(value) || value < 0 || (k == 0 && value != 0)) {
                refuseInconsistentState();
            }
            valuation[k] = value + 0.0;   // -0 becomes 0
        }
    }

    /**
     * The transition part: the edge count and the (process, edge index)
     * pairs, as a null-terminated array. Checked before any room is taken:
     * no transition has more edges than there are processes.
     */
    std::vector<Edge*> readTransition(System& system, NumberReader& numbers)
    {
        const int64_t count = numbers.integer();
        if (count < 0 || count > static_cast<int64_t>(system.processes.size())) {
            refuseInconsistentState();
        }
        std::vector<Edge*> edges;
        edges.reserve(static_cast<size_t>(count) + 1);
        for (int64_t k = 0; k < count; ++k) {
            const int64_t process = numbers.integer();
            if (process < 0 || process >= static_cast<int64_t>(system.processes.size())) {
                throw ProtocolError("Invalid process number");
            }
            const Process::EdgeList& list = system.processes[static_cast<size_t>(process)]->getEdges();
            const int64_t edge = numbers.integer();
            if (edge < 0 || edge >= static_cast<int64_t>(list.size())) {
                throw ProtocolError("Invalid location number.");
            }
            edges.push_back(list[static_cast<size_t>(edge)].get());
        }
        edges.push_back(nullptr);
        return edges;
    }

    /** Finds, among the transitions the transition stage offers from a state, one with the wanted edges. */
    class OfferedTransitionSink : public pipeline::Sink<Successor>
    {
    public:
        explicit OfferedTransitionSink(Edge* const* wanted) : wanted(wanted) {}

        /** The interned transition, or a null one when none was offered. */
        ConstEdgeArray getFound() const noexcept { return found; }

        bool tryPut(Successor* successor) override
        {
            if (successor == nullptr) {
                return true;
            }
            if (successor->edges[0] == nullptr) {
                successor->state->recycle();   // the end marker hands the state over
                return true;
            }
            if (found.isNull() && successor->edges.equals(ConstEdgeArray(wanted))) {
                found = successor->edges.intern();
            }
            return true;
        }

    private:
        Edge* const* wanted;
        ConstEdgeArray found;
    };

    /**
     * The transition the model offers from the state's discrete part with
     * exactly these edges in this order; refused when there is none. Only
     * offered transitions are interned, so what a client sends never
     * grows the table of transitions.
     */
    ConstEdgeArray findOfferedTransition(System& system, const FilterConfiguration& registry,
                                         const ConcreteState& state, const std::vector<Edge*>& edges)
    {
        pipeline::ConnectableCollection stages;
        auto* transitions = createStage<pipeline::Filter<SymbolicState, Successor>>(registry, "transition-filter", stages);
        if (transitions == nullptr) {
            throw Bug("Concrete simulation needs a transition stage");
        }
        auto* offered = new OfferedTransitionSink(edges.data());
        stages.add(offered);
        transitions->setSink(offered);
        stages.setProperty(&base::keys::SYSTEM, &system);
        stages.prepare();

        SymbolicState* symbolic = system.allocateState();
        symbolic->store = 0;
        symbolic->traceIndex = -1;
        state.copyDiscreteTo(*symbolic);
        transitions->tryPut(symbolic);
        stages.unprepare();
        if (offered->getFound().isNull()) {
            refuseTransition();
        }
        return offered->getFound();
    }
}

bool Server::readDotTerminated(std::string& text)
{
    constexpr int eof = std::char_traits<char>::eof();
    text.clear();
    // The end marker is a "." that stands alone at the end of a line, on a
    // line of its own or after the last number; a number's own point ("1."
    // at the end of a line) never ends the text.
    for (int c = nextPayloadChar(); c != eof; c = nextPayloadChar()) {
        text.push_back(static_cast<char>(c));
        const size_t n = text.size();
        if (c == '\n' && n >= 2 && text[n - 2] == '.' &&
            (n == 2 || std::isspace(static_cast<unsigned char>(text[n - 3])))) {
            return true;
        }
    }
    return false;
}

void Server::concreteGetInitial()
{
    ensureModelChecker();
    base::Pointer<ModelChecker> checker(cachedModelChecker.get());
    base::Pointer<System> system = checker->getSystem();

    // Built before anything is written, so that a refusal stands alone.
    std::unique_ptr<ConcreteState> state;
    try {
        state = ConcreteState::createInitial(system.get());
    } catch (const InitialStateUndefinedException&) {
        throw ProtocolError("$The_initial_state_is_not_defined");
    }
    AnswerBuffer answer(out);
    out << "ok\n";
    writeConcreteState(out, *state);
    out << "\n.\n";
    answer.commit();
}

void Server::concreteGetSuccessor()
{
    // The whole text is read before any of it is judged: a refused request
    // never leaves numbers behind to be read as commands.
    std::string text;
    const bool complete = readDotTerminated(text);
    ensureModelChecker();
    if (!complete) {
        throw ProtocolError("$Protocol_violation_when_receiving_state");
    }
    text[text.size() - 2] = ' ';   // the end marker is no part of the last number

    base::Pointer<ModelChecker> checker(cachedModelChecker.get());
    base::Pointer<System> system = checker->getSystem();
    const FilterConfiguration& registry = *checker->getConfiguration();

    NumberReader numbers(text);
    ConcreteState state(system.get());
    readConcreteState(*system, numbers, state);
    if (!system->checkInvariants(state, nullptr)) {
        refuseInvariant();
    }

    const std::vector<Edge*> edges = readTransition(*system, numbers);
    const ConstEdgeArray transition = findOfferedTransition(*system, registry, state, edges);
    for (Edge* const* e = transition.get(); *e != nullptr; ++e) {
        if (!(*e)->evaluateGuard(&state) || !(*e)->applyGuard(&state)) {
            refuseTransition();
        }
    }
    for (Edge* const* e = transition.get(); *e != nullptr; ++e) {
        state.setLocation((*e)->process->index, (*e)->target);
    }
    system->executeUpdates(state, transition);
    if (!system->checkInvariants(state, nullptr)) {
        refuseInvariant();
    }

    // The whole answer is built before any of it is written: a refusal or
    // failure on the way leaves the error answer alone.
    AnswerBuffer answer(out);
    out << "ok\n";
    writeConcreteState(out, state);

    SymbolicState* symbolic = system->allocateState();
    PooledStateGuard guard(symbolic);
    symbolic->store = 0;
    symbolic->traceIndex = -1;
    state.copyDiscreteTo(*symbolic);
    if (!system->checkInvariants(*symbolic, nullptr) ||
        !symbolic->zone.containsRealPoint(state.readValuation(), symbolic->zone.getDimension())) {
        refuseInvariant();
    }
    out << "ok\n";
    {
        pipeline::ConnectableCollection stages;
        auto* transitions = createStage<pipeline::Filter<SymbolicState, Successor>>(registry, "transition-filter", stages);
        auto* successors = createStage<pipeline::Filter<Successor, Successor>>(registry, "successor-filter", stages);
        auto* copy = createStage<pipeline::Filter<Successor, Successor>>(registry, "copy-filter", stages);
        // Each transition must reach the printing stage on a state of its own.
        if (transitions == nullptr || copy == nullptr || successors == nullptr) {
            throw Bug("Concrete simulation needs a transition, a copy and a successor stage");
        }
        auto* result = new SuccessorSink();
        stages.add(result);
        auto* print = new PrintConcreteTransitionFilter(out, state, *result);
        stages.add(print);

        transitions->setSink(copy);
        copy->setSink(print);
        print->setSink(successors);
        successors->setSink(result);

        stages.setProperty(&base::keys::SYSTEM, system.get());
        stages.prepare();
        transitions->tryPut(symbolic->clone());
        stages.unprepare();
    }
    out << "\n.\n";
    answer.commit();
}

void Server::concreteModelCheck() { out << "ok\n.\n"; }
