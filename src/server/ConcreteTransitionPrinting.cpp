/*
 * Turns a concrete state into the text of concrete simulation and lists the transitions enabled
 * from it, each with its windows of delays. writeConcreteState checks the exact valuation against
 * the invariants through a GuardCollector, which also yields the largest allowed delay, then
 * writes locations, variables, clock values with their rates, and that delay.
 * PrintConcreteTransitionFilter sits in a successor pipeline: for each transition it narrows the
 * symbolic copy by the guards, writes the guard window, hands the copy on to a chain ending in
 * SuccessorSink, and steps the kept zone back through the edges to get the window that reaches a
 * valid state. Both use the same stopped-clock bit vector, so a stopped clock keeps its value in
 * every window.
 */
#include "server/ConcreteTransitionPrinting.h"

#include "base/ScratchArray.h"
#include "runtime/Edge.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "server/GuardCollector.h"
#include "server/ProtocolError.h"
#include "server/TransitionPrinting.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <limits>
#include <string>

namespace
{
    /** Meta variables of the checker's own ("#depth", "#dist") are not part of the client's state. */
    bool isHidden(const Variable& variable)
    {
        const std::string name = variable.getName();
        // An empty name is not hidden; only a leading '#' hides a meta variable.
        return !name.empty() && name[0] == '#';
    }

    // The manipulators stay on the stream, so later doubles on it are fixed with six decimals too.
    void useFixedNotation(std::ostream& out) { out << std::fixed << std::setprecision(6); }

    void writeEmptyWindow(std::ostream& out)
    {
        // A lower end of 0 strict and an upper end of -1 give "0.000000 1 -1.000000 0 ", a window
        // that holds no delay.
        writeDelayBound(out, true, 0.0);
        writeDelayBound(out, false, -1.0);
    }

    /** Words for the stopped-clock vector of System::getStoppedClocks: two halves of one bit per clock. */
    size_t stoppedClockWords(const System& system) { return 2 * ((system.clocks.size() + 31) / 32); }

    /** The clocks stopped in the state's locations, written into words; null when every clock runs. */
    const uint32_t* stoppedClocksOf(ConcreteState& state, uint32_t* words, size_t count)
    {
        // The words start at zero, so a bit the system does not set reads as a running clock.
        std::fill(words, words + count, 0u);
        return state.getSystem()->getStoppedClocks(state, words) ? words : nullptr;
    }

    /**
     * The delay window of the valuation in the zone, with the exact delays
     * of its deciding bounds; the stopped clocks keep their values.
     */
    struct Window
    {
        // The delay at which the window opens, with lowerStrict telling whether that delay itself
        // is excluded.
        double lower;
        double upper;
        bool lowerStrict;
        bool upperStrict;

        // Answers false when no delay from the valuation lies in the zone, which the filter takes
        // as a transition that is never enabled.
        bool compute(const dbm::fed_t& zone, const double* valuation, const uint32_t* stopped)
        {
            double minDelay;
            double maxDelay;
            return zone.getDelayWindow(valuation, zone.getDimension(), &minDelay, &maxDelay, &lower, &lowerStrict,
                                       &upper, &upperStrict, stopped);
        }

        void write(std::ostream& out) const
        {
            writeDelayBound(out, lowerStrict, lower);
            writeDelayBound(out, upperStrict, upper);
        }
    };
}

void writeDelayBound(std::ostream& out, bool strict, double value)
{
    constexpr double largest = std::numeric_limits<double>::max();
    // Also catches infinity, so GuardCollector's default upper of the largest double comes out as
    // "inf 1 ".
    if (value >= largest) {
        out << "inf 1 ";
        return;
    }
    if (value <= -largest) {
        out << "-inf 1 ";
        return;
    }
    if (value == 0) {
        // -0.0 compares equal to 0, and assigning 0.0 drops the sign before printing.
        value = 0.0;   // never "-0.000000"
    }
    // Set again on each call because the infinite cases return without setting it.
    useFixedNotation(out);
    out << value << ' ' << (strict ? 1 : 0) << ' ';
}

size_t concreteItemCount(const System& system)
{
    size_t metas = 0;
    for (int32_t index : system.metaVariables) {
        if (!isHidden(*system.variables[static_cast<size_t>(index)])) {
            ++metas;
        }
    }
    // Clocks count once each, the reference clock included, though each is written as two numbers;
    // e.g. 2 integer variables, metas "#depth" and "x", 3 clocks give 2 + 1 + 3 = 6.
    return system.stateVariables.size() + metas + system.clocks.size();
}

void writeConcreteState(std::ostream& out, ConcreteState& state)
{
    System& system = *state.getSystem();
    const size_t words = stoppedClockWords(system);
    base::ScratchArray<uint32_t, 16> stoppedWords(words);
    const uint32_t* stopped = stoppedClocksOf(state, stoppedWords.data(), words);
    // The state itself is judged with a tolerance; the window is not, so a
    // clock just beyond a bound passes there and is refused here.
    GuardCollector collector(state, stopped);
    // The collector sees each invariant constraint and narrows its window; a constraint already
    // broken by the exact valuation makes this false.
    if (!system.checkInvariants(collector, nullptr)) {
        throw ProtocolError("$State_violates_invariant");
    }
    double upper = collector.upper;
    bool upperStrict = collector.upperStrict;
    // When time cannot pass the largest delay is 0, included, whatever the invariants allow.
    if (!state.canDelay(nullptr)) {
        upper = 0.0;
        upperStrict = false;
    }

    useFixedNotation(out);
    out << state.getProcessCount() << ' ';
    for (int32_t p = 0; p < state.getProcessCount(); ++p) {
        out << state.getLocationOf(p)->number << ' ';
    }
    out << concreteItemCount(system) << ' ';
    for (int32_t index : system.stateVariables) {
        out << system.variables[static_cast<size_t>(index)]->getValue(&state) << ' ';
    }
    for (int32_t index : system.metaVariables) {
        Variable& variable = *system.variables[static_cast<size_t>(index)];
        if (!isHidden(variable)) {
            out << variable.getValue(&state) << ' ';
        }
    }

    const size_t clocks = system.clocks.size();
    // The reference clock: value 0 and rate 0.
    out << "0 0 ";
    const double* valuation = state.readValuation();
    for (size_t k = 1; k < clocks; ++k) {
        // Clock k's bit is bit k & 31 of word k >> 5; e.g. clock 37 reads bit 5 of word 1.
        const bool running = stopped == nullptr || ((stopped[k >> 5] >> (k & 31)) & 1u) == 0;
        out << valuation[k] << ' ' << (running ? 1 : 0) << ' ';
    }
    writeDelayBound(out, upperStrict, upper);
}

PrintConcreteTransitionFilter::PrintConcreteTransitionFilter(std::ostream& out, ConcreteState& source,
                                                             SuccessorSink& result)
    : out(out), source(source), result(result), stoppedWords(stoppedClockWords(*source.getSystem()))
{
    // stopped points into stoppedWords' storage, so that vector must keep its size for the
    // filter's life.
    stopped = stoppedClocksOf(source, stoppedWords.data(), stoppedWords.size());
}

bool PrintConcreteTransitionFilter::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        // A null successor is the flush marker and goes straight on.
        return sink->tryPut(nullptr);
    }
    SymbolicState* state = successor->state;
    // The guard holds the state until it is released to the next stage, so every early return
    // gives it up.
    PooledStateGuard owned(state);
    const ConstEdgeArray edges = successor->edges;
    const double* valuation = source.readValuation();

    for (Edge* const* e = edges.get(); *e != nullptr; ++e) {
        // applyGuard narrows the copy's zone; a guard that cannot hold drops the transition.
        if (!(*e)->applyGuard(state)) {
            return false;
        }
    }
    Window window;
    if (!window.compute(state->zone, valuation, stopped)) {
        return false;
    }
    // "0 " marks a controllable edge set, "1 " an uncontrollable one.
    out << (edges.isControllable() ? "0 " : "1 ");
    window.write(out);

    // Kept before handing the state on, since downstream stages may delay it; stepBack later needs
    // the guarded zone.
    SymbolicState* before = state->clone();
    PooledStateGuard beforeGuard(before);
    result.clear();
    owned.release();
    sink->tryPut(successor);
    // A successor stage that holds successors until a flush lets go of them now.
    sink->tryPut(nullptr);

    bool written = false;
    if (result.hasSuccessor()) {
        dbm::fed_t leading = result.getZone();
        // Steps the union of valid successor zones back through the edges, giving the source
        // points from which this transition reaches a state satisfying its invariants.
        before->getSystem()->stepBack(*before, edges, leading, nullptr, -1, nullptr);
        leading.intersectWith(before->zone);
        if (window.compute(leading, valuation, stopped)) {
            if (sourceCanDelay(*before)) {
                window.write(out);
                written = true;
            } else if (window.lower == 0 && !window.lowerStrict) {
                // Time cannot pass: only taking it at once is possible.
                writeDelayBound(out, false, 0.0);
                // Written as "0.000000 0 0.000000 0 ": only a delay of exactly 0.
                writeDelayBound(out, false, 0.0);
                written = true;
            }
        }
    }
    if (!written) {
        // No valid successor, or no delay from the valuation reaches one.
        writeEmptyWindow(out);
    }
    writeEdges(edges);
    return true;
}

bool PrintConcreteTransitionFilter::sourceCanDelay(SymbolicState& before)
{
    // Every transition leaves from the source's discrete part, which alone
    // decides: asked once, when the first transition needs it.
    if (canDelay == Unknown) {
        // Cached in canDelay, so later transitions reuse the first answer.
        canDelay = before.canDelay(nullptr) ? Yes : No;
    }
    return canDelay == Yes;
}

void PrintConcreteTransitionFilter::writeEdges(ConstEdgeArray edges)
{
    // storageSize counts the null terminator the loops stop at, hence the minus one.
    out << "0 " << edges.storageSize() - 1;
    for (Edge* const* e = edges.get(); *e != nullptr; ++e) {
        const Process& process = *(*e)->process;
        int64_t index = (*e)->position;
        // position is trusted only when it is in range and names this very edge.
        if (index < 0 || static_cast<size_t>(index) >= process.edges.size() ||
            process.edges[static_cast<size_t>(index)].get() != *e) {
            // Not placed by the process analysis: look it up.
            index = -1;
            for (size_t k = 0; k < process.edges.size(); ++k) {
                if (process.edges[k].get() == *e) {
                    index = static_cast<int64_t>(k);
                    break;
                }
            }
        }
        if (index < 0) {
            // The edge is still written, with index -1.
            std::cerr << "error Edge not found." << std::endl;
        }
        out << ' ' << process.index << ' ' << index;
    }
    out << ' ';
}

bool SuccessorSink::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        return true;
    }
    SymbolicState* state = successor->state;
    PooledStateGuard guard(state);
    if (state->canDelay(nullptr)) {
        // Time passes first, so the invariants are judged on the delayed zone.
        state->delay();
    }
    if (!state->getSystem()->checkInvariants(*state, nullptr)) {
        // A successor whose invariants fail is dropped and its state released by the guard.
        return false;
    }
    if (found) {
        // Every kept successor widens the zone that getZone hands back.
        zone.unionWith(state->zone);
    } else {
        zone = state->zone;
        found = true;
    }
    return true;
}
