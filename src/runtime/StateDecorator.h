#ifndef KORVAL_RUNTIME_STATEDECORATOR_H
#define KORVAL_RUNTIME_STATEDECORATOR_H

#include "dbm/Bound.h"
#include "runtime/ConstEdgeArray.h"
#include "runtime/PublicState.h"

#include <cstdint>
#include <vector>

// States that wrap another state and change what some operations do, so
// that the same compiled guards, invariants and updates can run for other
// purposes than changing the state: buffered updates, updates simulated on
// private copies, learning which clocks a transition resets, collecting the
// clock constraints a guard would impose.
//
// Decorators are built on the stack around one evaluation and own nothing:
// the wrapped state, the buffers, vectors and arrays belong to the caller
// and must outlive the decorator.

/** Forwards every operation to the wrapped state. */
class StateDecorator : public PublicState
{
public:
    explicit StateDecorator(PublicState& state) noexcept : state(state) {}

    int32_t* getVariables() override { return state.getVariables(); }
    const int32_t* readVariables() override { return state.readVariables(); }
    int32_t* getMetaVariables() override { return state.getMetaVariables(); }
    bool tighten(const constraint_t* constraints, unsigned long count) override
    {
        return state.tighten(constraints, count);
    }
    bool satisfies(uint32_t i, uint32_t j, int32_t bound) override { return state.satisfies(i, j, bound); }
    void reset(uint32_t clock, int32_t value) override { state.reset(clock, value); }
    void copyClock(uint32_t i, uint32_t j) override { state.copyClock(i, j); }
    const Location* getLocation(int32_t process) override { return state.getLocation(process); }
    System* getSystem() const override { return state.getSystem(); }
    void setClockValue(int32_t clock, double value) override { state.setClockValue(clock, value); }
    void getClockValue(int32_t clock, double* value) override { state.getClockValue(clock, value); }
    SymbolicState* getSymbolicState() override { return state.getSymbolicState(); }
    ConcreteState* getConcreteState() override { return state.getConcreteState(); }

protected:
    PublicState& state;
};

/**
 * Buffered update semantics: integer-variable writes go to the buffer,
 * reads through readVariables see the wrapped state as it was before the
 * update, clocks and meta variables act on the wrapped state. commit()
 * copies the buffer back.
 */
class ModestState : public StateDecorator
{
public:
    /** Copies the first count integer variables of the wrapped state into the buffer. */
    ModestState(PublicState& state, int32_t* buffer, uint32_t count) noexcept;

    int32_t* getVariables() override { return buffer; }
    void commit() noexcept;

private:
    uint32_t count;
    int32_t* buffer;
};

/**
 * Read-only view: clock changes are ignored and every constraint is
 * answered as satisfiable. It has no variables of its own (null); the
 * decorators derived from it supply them.
 */
class ConstStateDecorator : public PublicState
{
public:
    explicit ConstStateDecorator(PublicState& state) noexcept : state(state) {}

    int32_t* getVariables() override { return nullptr; }
    const int32_t* readVariables() override { return nullptr; }
    int32_t* getMetaVariables() override { return nullptr; }
    bool tighten(const constraint_t*, unsigned long) override { return true; }
    bool satisfies(uint32_t, uint32_t, int32_t) override { return true; }
    void reset(uint32_t, int32_t) override {}
    void copyClock(uint32_t, uint32_t) override {}
    const Location* getLocation(int32_t process) override { return state.getLocation(process); }
    System* getSystem() const override { return state.getSystem(); }
    void setClockValue(int32_t, double) override {}
    void getClockValue(int32_t clock, double* value) override { state.getClockValue(clock, value); }

protected:
    PublicState& state;
};

/**
 * Updates simulated on private copies of the integer and meta variables:
 * the wrapped state never changes. The caller's buffers hold the system's
 * intCount and metaCount values.
 */
class SimulatingStateDecorator : public ConstStateDecorator
{
public:
    /** Copies the wrapped state's integer and meta variables into the buffers. */
    SimulatingStateDecorator(PublicState& state, int32_t* variables, int32_t* metaVariables) noexcept;

    int32_t* getVariables() override { return variables; }
    const int32_t* readVariables() override { return variables; }
    int32_t* getMetaVariables() override { return metaVariables; }

protected:
    int32_t* variables;
    int32_t* metaVariables;
};

/**
 * Learns what a transition does to the clocks: resets and copies act on a
 * caller's array of one double per clock instead of the state.
 */
class ResetIndicator : public SimulatingStateDecorator
{
public:
    ResetIndicator(PublicState& state, int32_t* variables, int32_t* metaVariables, double** resets) noexcept
        : SimulatingStateDecorator(state, variables, metaVariables), resets(resets)
    {}

    void reset(uint32_t clock, int32_t value) override { (*resets)[clock] = value; }
    void copyClock(uint32_t i, uint32_t j) override { (*resets)[i] = (*resets)[j]; }

private:
    double** resets;
};

/**
 * Collects the clock constraints that an expression would impose, instead
 * of applying them; variable reads see the wrapped state.
 */
class ConstraintRecorder : public ConstStateDecorator
{
public:
    ConstraintRecorder(PublicState& state, std::vector<constraint_t>& constraints)
        : ConstStateDecorator(state), variables(state.getVariables()), metaVariables(state.getMetaVariables()),
          constraints(constraints)
    {}

    int32_t* getVariables() override { return variables; }
    const int32_t* readVariables() override { return variables; }
    int32_t* getMetaVariables() override { return metaVariables; }
    bool tighten(const constraint_t* list, unsigned long count) override
    {
        constraints.insert(constraints.end(), list, list + count);
        return true;
    }

private:
    int32_t* variables;
    int32_t* metaVariables;
    std::vector<constraint_t>& constraints;
};

/**
 * Records the clock operations of a backward step: every constraint asked
 * for and every reset and copy, in arrival order, while updates run on
 * private copies of the variables.
 */
class StepBackRecorder : public SimulatingStateDecorator
{
public:
    /** A reset of clock to value (>= 0), or a copy of clock -value into clock (< 0). */
    struct reset_t
    {
        uint32_t clock;
        int32_t value;
    };

    using SimulatingStateDecorator::SimulatingStateDecorator;

    bool tighten(const constraint_t* list, unsigned long count) override
    {
        constraints.insert(constraints.end(), list, list + count);
        return true;
    }
    void reset(uint32_t clock, int32_t value) override { resets.push_back({clock, value}); }
    /** A copy from the reference clock is a reset to 0. */
    void copyClock(uint32_t i, uint32_t j) override { resets.push_back({i, -static_cast<int32_t>(j)}); }

    std::vector<constraint_t> constraints;
    std::vector<reset_t> resets;
};

/** The clock constraints of the guards of a transition's edges, in order. */
void collectGuardConstraints(PublicState& state, std::vector<constraint_t>& constraints, ConstEdgeArray edges);

/**
 * The clock constraints of the invariants of the selected processes' current
 * locations: mask byte non-zero with a mask; else every process for a
 * negative group, else the processes of that group.
 */
void collectInvariantConstraints(PublicState& state, std::vector<constraint_t>& constraints, const uint8_t* mask,
                                 int32_t group);

/** The clock constraints of the source invariants of the edges that do not receive. */
void collectSourceInvariantConstraints(PublicState& state, std::vector<constraint_t>& constraints,
                                       ConstEdgeArray edges);

#endif
