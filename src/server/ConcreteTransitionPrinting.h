#ifndef KORVAL_SERVER_CONCRETETRANSITIONPRINTING_H
#define KORVAL_SERVER_CONCRETETRANSITIONPRINTING_H

#include "dbm/Federation.h"
#include "pipeline/Filter.h"
#include "pipeline/Sink.h"
#include "runtime/ConcreteState.h"
#include "runtime/Successor.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

// The texts of concrete simulation: a concrete state with the largest
// delay its invariants allow, and the transitions enabled from it with
// their windows of delays. Doubles are written in fixed notation with six
// decimals, and the stream keeps that notation afterwards.

/**
 * One end of a delay window: "inf 1 " for no upper end (the largest finite
 * double or infinity), "-inf 1 " for no lower end, else the value, a blank,
 * the strictness as 0 or 1 and a blank.
 */
void writeDelayBound(std::ostream& out, bool strict, double value);

/** The count of values in a concrete state text: integer variables, meta variables not named "#...", clocks. */
size_t concreteItemCount(const System& system);

/**
 * The state text (no line feed): the process count and each location
 * number, the item count, the integer and meta variables, "0 0 " for the
 * reference clock and each further clock's value and rate (1 running, 0
 * stopped), and the largest delay the invariants allow (0 when time cannot
 * pass). Refused with "$State_violates_invariant" when an invariant does
 * not hold exactly; a refusal leaves part of the text written, so callers
 * collect the answer before sending it.
 */
void writeConcreteState(std::ostream& out, ConcreteState& state);

class SuccessorSink;

/**
 * Lists each transition enabled from a concrete state. Its successors are
 * the symbolic copy of the state (the zone of its invariants), one per
 * transition. It writes the controllability digit, the window of delays
 * (the clocks stopped in the state's locations standing still) after
 * which the guards hold, the window after which the transition also
 * leads to a state satisfying its invariants (as judged by the successor
 * stage and the SuccessorSink further down), then "0 ", the edge count and
 * the (process, edge index) pairs. A transition whose guards never hold
 * from the valuation is left out.
 */
class PrintConcreteTransitionFilter : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    /** The source's clock rates are read once: every window is a delay in its locations. */
    PrintConcreteTransitionFilter(std::ostream& out, ConcreteState& source, SuccessorSink& result);

    /** The flush marker is passed on; every transition is answered true unless its guards are never met. */
    bool tryPut(Successor* successor) override;

private:
    /** Whether time may pass in the source: asked of the first copy of it that needs it, then kept. */
    bool sourceCanDelay(SymbolicState& before);
    void writeEdges(ConstEdgeArray edges);

    std::ostream& out;
    ConcreteState& source;
    SuccessorSink& result;
    std::vector<uint32_t> stoppedWords;
    /** The source's stopped clocks in stoppedWords; null when every clock runs there. */
    const uint32_t* stopped = nullptr;
    enum Answer : uint8_t { Unknown, Yes, No };
    Answer canDelay = Unknown;
};

/**
 * The end of the listing chain: lets time pass in each successor where it
 * may, keeps the union of the successors whose invariants hold, and gives
 * their states back to the pool.
 */
class SuccessorSink : public pipeline::Sink<Successor>
{
public:
    /** Forgets the successors kept so far. */
    void clear() noexcept { found = false; }
    /** Whether a successor was kept since clear(). */
    bool hasSuccessor() const noexcept { return found; }
    /** The union of the kept successors' zones; valid while hasSuccessor(). */
    const dbm::fed_t& getZone() const noexcept { return zone; }

    bool tryPut(Successor* successor) override;

private:
    bool found = false;
    dbm::fed_t zone;
};

#endif
