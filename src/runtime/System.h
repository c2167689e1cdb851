#ifndef KORVAL_RUNTIME_SYSTEM_H
#define KORVAL_RUNTIME_SYSTEM_H

#include "base/Object.h"
#include "runtime/ConstEdgeArray.h"
#include "runtime/Expression.h"
#include "runtime/Location.h"
#include "runtime/ModelVisitor.h"
#include "runtime/Process.h"
#include "runtime/UrgentSyncScratch.h"
#include "runtime/Variable.h"

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

class SymbolicState;

namespace dbm {
class fed_t;
}

/**
 * The compiled, executable network: processes, every runtime variable by
 * index, the clock table, the layout of a state's integer and meta arrays,
 * the location table and the system-level updates. The compiler fills it
 * through the registration operations; every later layer reads it.
 */
class System : public base::Object, public ModelElement
{
public:
    /** The most locations a system may have: location ids must fit in 24 bits. */
    static constexpr size_t maxLocations = 16777216;

    struct ProgressMeasure
    {
        base::Pointer<Expression> guard;
        base::Pointer<Expression> measure;
    };

    struct GanttDef
    {
        std::string name;
        int32_t index;
        std::list<std::pair<base::Pointer<Expression>, base::Pointer<Expression>>> entries;
    };

    System() = default;
    System(const System&) = delete;
    System& operator=(const System&) = delete;
    /** Deletes the pooled states; every other state must be gone already. */
    ~System() override;

    void accept(ModelVisitor& visitor) override;

    /** Files the variable at the next index and returns it. */
    template <class V>
    V* addVariable(V* variable)
    {
        registerVariable(variable);
        return variable;
    }
    Variable* addConstant(int32_t value);
    /** Files the process at the next index; a process is also the constant of its index. */
    Variable* addProcess(base::Pointer<Process> process);
    ClockVariable* addClock(const std::string& name);
    ClockVariable* addTimeClock();
    /** "#tau", the clock of fastest traces; the state text leaves it out. */
    ClockVariable* addTauClock();
    /** Drops "#time" again; it must still be the last clock and the last variable. */
    void removeTimeClock();
    StaticVariable* addStaticVariable(const std::string& name, int32_t lower, int32_t upper);
    Variable* addLocationVariable(int32_t process, Location* location);
    StateVariable* addStateVariable(const std::string& name, int32_t lower, int32_t upper, int32_t initial);
    MetaVariable* addMetaVariable(const std::string& name, int32_t lower, int32_t upper, int32_t initial);
    /** One bit variable per element, 32 to a slot; the elements are named "name[index]". */
    std::vector<Variable*> addStateBitVariables(const std::string& name, int32_t first, const std::vector<bool>& bits);
    std::vector<Variable*> addMetaBitVariables(const std::string& name, int32_t first, const std::vector<bool>& bits);
    void addDistanceVariable();
    /** "#depth", incremented after every transition. */
    void addDepthVariable();
    int32_t addCost() { return 0; }
    /** Drops the variables from index n on (after compile-time evaluation). */
    void truncateVariables(size_t n);

    Variable* findVariable(const std::string& name) const;
    Process* findProcess(const std::string& name) const;
    /** The clock numbers of those variables that are clocks. */
    std::set<uint32_t> getClocks(const std::set<uint32_t>& variableIndices) const;
    /** The integer slots of those variables that are plain state variables. */
    std::set<uint32_t> getStateSlots(const std::set<uint32_t>& variableIndices) const;
    base::Pointer<Expression> getBeforeUpdate() const { return beforeUpdate; }
    base::Pointer<Expression> getAfterUpdate() const { return afterUpdate; }

    /** Throws RuntimeError beyond maxLocations. */
    void reserveLocations(size_t n);
    /** The stored location; its address stays valid for the life of the system. */
    Location* addLocation(int32_t process, int32_t number, const std::string& name, bool committed, bool urgent);
    Location* getLocationAt(size_t id) { return &locations[id]; }
    const Location* getLocationAt(size_t id) const { return &locations[id]; }
    size_t getNumberOfLocations() const { return locations.size(); }

    /** Appends to the updates run before (after) the edges' assignments of every transition. */
    void addBeforeUpdate(base::Pointer<Expression> expression) { append(beforeUpdate, std::move(expression)); }
    void addAfterUpdate(base::Pointer<Expression> expression) { append(afterUpdate, std::move(expression)); }

    void analyseProcesses();

    // Channel priorities over the matrix `priorities` of (N + 1)^2 bits,
    // N the channels of the table; index 0 is the default level, bit
    // a * (N + 1) + b set when a has priority over b.

    /** Every index of higher gets priority over every index of lower. */
    void setChannelPriority(const std::vector<int32_t>& higher, const std::vector<int32_t>& lower);
    /** Gives every channel not named (bit clear) the default level's relations. */
    void expandDefaultPriority(const std::vector<bool>& named);
    /**
     * Closes the relation; false with the message in error when some pair
     * is ordered both ways. Sets totalPriorityOrder when the levels are
     * totally ordered.
     */
    bool checkChannelPriorities(std::string& error);

    /** Every variable's row of the variable table, one per line. */
    void printVariableTable(std::ostream& out) const;

    // Operations on states. A mask is one byte per process (null: every
    // process; non-zero selects it).

    /** The most recently recycled state, contents kept; a new one when the pool is empty. */
    SymbolicState* allocateState();
    /**
     * Deletes the pooled states. Registering a clock or a state or meta
     * variable changes the size of every later state, so it empties the pool.
     */
    void emptyStatePool() noexcept;
    /** The invariants of the current locations of the selected processes hold. */
    bool checkInvariants(PublicState& state, const uint8_t* mask);
    /**
     * Marks in the first ceil(clocks / 32) words the clocks whose rate is 0
     * in the current locations; the array has twice that many words. True
     * when some clock is stopped; the array is untouched when no current
     * location declares a rate. Throws RuntimeException on conflicting or
     * unsupported rates.
     */
    bool getStoppedClocks(PublicState& state, uint32_t* words);
    /**
     * A pooled state holding the initial state: variables at their initial
     * values, every process at its initial location, every clock 0. Throws
     * InitialStateUndefinedException when an invariant of a selected
     * process fails; the state is back in the pool whenever this throws.
     */
    SymbolicState* getInitialState(const uint8_t* mask);
    /**
     * Runs the before-update, the assignments of the edges (a null-terminated
     * array) in order and the after-update on the state. With buffered
     * updates, integer writes are kept apart and committed only when all
     * of them succeed.
     */
    void executeUpdates(PublicState& state, Edge* const* edges);
    void executeUpdates(PublicState& state, ConstEdgeArray edges) { executeUpdates(state, edges.get()); }
    /** checkInvariants, selecting by mask byte 1, or else by process group. */
    bool checkGroupInvariants(PublicState& state, int32_t group, const uint8_t* mask);
    /**
     * Replaces the zone, a zone of the transition's target, by the source
     * valuations (before any delay) that satisfy the source invariants of
     * the selected processes, the optional expression and the guards, and
     * lead into it through the transition's clock resets and copies.
     * Selection: mask byte non-zero; without a mask, a negative group
     * selects every process, else the processes of that group.
     */
    void stepBack(PublicState& state, Edge* const* edges, dbm::fed_t& zone, Expression* expression, int32_t group,
                  const uint8_t* mask);
    void stepBack(PublicState& state, ConstEdgeArray edges, dbm::fed_t& zone, Expression* expression, int32_t group,
                  const uint8_t* mask)
    {
        stepBack(state, edges.get(), zone, expression, group, mask);
    }

    /** "name=value " for every state and meta variable in registration order. */
    void printValuation(PublicState& state, std::ostream& out) const;
    /** "( ", "process.location " for every selected process, ")". */
    void printLocations(PublicState& state, std::ostream& out, const uint8_t* mask) const;
    /** printLocations, a space, printValuation and a newline. */
    void printState(PublicState& state, std::ostream& out, const uint8_t* mask) const;
    /** The number of processes, then the description of every process. */
    void print(std::ostream& out) const;
    /** Zeroes the visit statistics of every location and edge. */
    void resetStatistics();
    /** Entries and time per location, visits per edge. */
    void printStatistics(std::ostream& out) const;

    /** Whether the lower/upper extrapolation is unsound for this model; false unless set. */
    bool excludesLowerUpperExtrapolation() const noexcept { return lowerUpperExcluded; }
    void setExcludesLowerUpperExtrapolation(bool excluded) noexcept { lowerUpperExcluded = excluded; }

    bool bufferedUpdates = false;
    std::vector<int32_t> updateBuffer;
    std::vector<base::Pointer<Process>> processes;
    std::vector<base::Pointer<Variable>> variables;
    std::vector<int32_t> stateVariables;
    std::vector<int32_t> metaVariables;
    std::vector<int32_t> initialisedVariables;
    std::vector<int32_t> clocks;
    int32_t timeClock = -1;
    /** Clock number of "#tau", or -1: that clock is never written in the state text. */
    int32_t tauClockIndex = -1;
    int32_t intCount = 0;
    int32_t metaCount = 0;
    bool hasPriorities = false;
    bool hasGlobalDeclarations = false;
    int32_t syncKind = 0;
    bool usesClockRates = false;
    bool urgentClockGuards = false;
    bool integerOnly = true;
    bool hasClockCopies = false;
    bool guardedBroadcastReceivers = false;
    bool strictInvariants = false;
    bool strictControllableLowerBounds = false;
    bool stoppedClocksUsed = false;
    bool totalPriorityOrder = false;
    bool usesMathFunctions = false;
    bool propertyUsesMathFunctions = false;
    /**
     * Written while a simulate query is compiled: the mark is cleared before
     * each observed expression, and the summary tells whether it was set
     * after any of them.
     */
    bool observationMark = false;
    bool observationSummary = false;
    std::vector<bool> priorities;
    base::Pointer<Expression> beforeUpdate;
    base::Pointer<Expression> afterUpdate;
    std::list<ProgressMeasure> progressMeasures;
    std::list<GanttDef> ganttCharts;
    /** A deque: growing it never moves a location, so their addresses are stable. */
    std::deque<Location> locations;
    /** Idle symbolic states, owned, used as a stack at the back. */
    std::deque<SymbolicState*> statePool;
    /** Scratch of the urgent-synchronisation tests of states; prepared by analyseProcesses. */
    UrgentSyncScratch urgentSyncScratch;

private:
    bool lowerUpperExcluded = false;

    void registerVariable(Variable* variable);
    template <class BitVariable>
    std::vector<Variable*> addBitVariables(const std::string& name, int32_t first, const std::vector<bool>& bits,
                                           std::vector<int32_t>& list, int32_t& count);
    static void append(base::Pointer<Expression>& chain, base::Pointer<Expression> expression);
};

/** Adds 1 to a variable and yields 0: the step of "#depth". */
class IncrementVariable : public TrivialExpression
{
public:
    explicit IncrementVariable(Variable* variable) : variable(variable)
    {
        writes.insert(variable->getIndex());
        reads.insert(variable->getIndex());
    }
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState* state) override
    {
        variable->addValue(state, 1);
        return 0;
    }

private:
    Variable* variable; // owned by the system's variable table
};

#endif
