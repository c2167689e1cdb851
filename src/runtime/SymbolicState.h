#ifndef KORVAL_RUNTIME_SYMBOLICSTATE_H
#define KORVAL_RUNTIME_SYMBOLICSTATE_H

#include "dbm/Federation.h"
#include "runtime/DiscreteState.h"

#include <cstdint>
#include <iosfwd>

/**
 * The item of the symbolic search: a discrete part and a zone (a union of
 * clock zones). States are taken from their system's pool
 * (System::allocateState) and given back with recycle() instead of being
 * deleted; copies share the zone node until one of them changes it.
 */
class SymbolicState : public DiscreteState
{
public:
    /** Variables 0, locations unset, the empty zone of the system's clocks, store 0, traceIndex -1. */
    explicit SymbolicState(System* system);
    SymbolicState(const SymbolicState&) = delete;
    SymbolicState& operator=(const SymbolicState&) = delete;

    /** Everything of another state of the same system; the zone node is shared. */
    SymbolicState& assign(const SymbolicState& other) noexcept;
    /** A pooled state assigned from this one. */
    SymbolicState* clone() const;
    SymbolicState* duplicate() const { return clone(); }
    /** A pooled state with this discrete part; its zone is stale until the caller sets it. */
    SymbolicState* cloneDiscrete() const;
    /** Locations, variables, traceIndex and store; the target's zone stays. */
    static void copyDiscretePart(const SymbolicState& from, SymbolicState& to) noexcept;
    /** Back to the system's pool, contents and zone kept. */
    void recycle();

    /** Lets time pass, keeping still the clocks whose rate is 0 in the current locations. */
    void delay();
    /**
     * 0 different, 1 a includes b, 2 a is included in b, 3 equal; under an
     * installed state measure a smaller measure covers an equal zone.
     */
    static dbm::relcode_t relation(const SymbolicState& a, const SymbolicState& b);

    /**
     * The state text of the line protocol: location numbers, the constraints
     * of the first zone (all of them, or a minimal set) as "i j bound^1"
     * lines, the state variables and the meta variables not named "#...".
     * The clock "#tau" is left out.
     */
    void writeState(std::ostream& out, bool minimal);
    /** The zones as clock constraints: "x<=5, y>1", several as "(...) or (...)". */
    void printZone(std::ostream& out);
    /** A newline, the locations, a newline, the zone text, a blank, the valuation, a newline. */
    void print(std::ostream& out, const uint8_t* mask = nullptr);

    /** Hooks for the canonize filter and the state store; nothing to do. */
    static void canonize(SymbolicState*) noexcept {}
    static void zoneRestored(SymbolicState*) noexcept {}

    bool tighten(const constraint_t* constraints, unsigned long count) override;
    bool satisfies(uint32_t i, uint32_t j, int32_t bound) override;
    void reset(uint32_t clock, int32_t value) override;
    void copyClock(uint32_t i, uint32_t j) override;
    /**
     * An integer value from 0 to the largest clock value resets the clock;
     * any other value has no zone and is refused with UnrepresentableValue.
     */
    void setClockValue(int32_t clock, double value) override;
    /** A zone gives a clock no single value: refused with UnrepresentableValue. */
    [[noreturn]] void getClockValue(int32_t clock, double* value) override;
    SymbolicState* getSymbolicState() override { return this; }

    dbm::fed_t zone;
    /** Set by the successor computation when the passed/waiting list must store the state. */
    int32_t store = 0;
    /** Index of the trace-store entry of this state; -1 when none. */
    int32_t traceIndex = -1;
};

/** A measure of states; a smaller measure covers an equal zone. */
typedef int32_t (*StateMeasure)(PublicState* state);

/** Installs the process-wide measure, or none with null. */
void setStateMeasure(StateMeasure measure) noexcept;
/** The measure of the state; 0 when none is installed. */
int32_t evaluateStateMeasure(PublicState* state);

#endif
