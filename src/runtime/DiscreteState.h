#ifndef KORVAL_RUNTIME_DISCRETESTATE_H
#define KORVAL_RUNTIME_DISCRETESTATE_H

#include "runtime/ConstEdgeArray.h"
#include "runtime/IntArray.h"
#include "runtime/PublicState.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

class SymbolicState;

/**
 * The discrete part shared by concrete and symbolic states: the current
 * location of every process and the integer and meta variables. It also
 * answers whether time may pass (urgent and committed locations, enabled
 * urgent synchronisations).
 *
 * A mask is one byte per process (null: every process; non-zero selects
 * it); a group is a process group number (negative: every process).
 * Locations are read from the state's own array except where the virtual
 * getLocation is named, so that decorated reads stay possible.
 */
class DiscreteState : public PublicState
{
public:
    /** Variables 0; every location is set by the creator before use (null until then). */
    explicit DiscreteState(System* system);
    DiscreteState(const DiscreteState& other);
    DiscreteState& operator=(const DiscreteState&) = delete;
    ~DiscreteState() override;

    int32_t* getVariables() override { return variables.data; }
    const int32_t* readVariables() override { return variables.data; }
    int32_t* getMetaVariables() override { return metaVariables.data; }
    const Location* getLocation(int32_t process) override { return locations[process]; }
    System* getSystem() const override { return system; }

    Location* getLocationOf(int32_t process) const noexcept { return locations[process]; }
    void setLocation(int32_t process, Location* location) noexcept { locations[process] = location; }
    int32_t getProcessCount() const noexcept { return processCount; }
    /** The location of every process, processCount entries. */
    Location* const* readLocations() const noexcept { return locations.get(); }

    IntArray& getVariableArray() noexcept { return variables; }
    const IntArray& readVariableArray() const noexcept { return variables; }
    IntArray& getMetaArray() noexcept { return metaVariables; }
    const IntArray& readMetaArray() const noexcept { return metaVariables; }

    /** The state line of the system: locations, valuation and a newline. */
    void print(std::ostream& out, const uint8_t* mask = nullptr);
    void printLocations(std::ostream& out, const uint8_t* mask = nullptr);
    void printValuation(std::ostream& out);

    /** Locations and variables into the target, whose zone becomes unconstrained. */
    void copyDiscreteTo(SymbolicState& target) const;
    /** Same locations and integer variables; meta variables do not count. */
    bool sameDiscretePart(const DiscreteState& other) const noexcept;
    /** One more entry in the statistics of every current location. */
    void countLocationEntries() noexcept;

    bool hasUrgentLocationMasked(const uint8_t* mask) const noexcept;
    bool hasUrgentLocation(int32_t group) const noexcept;
    bool hasCommittedLocation(int32_t group) const noexcept;
    bool hasCommittedLocationMasked(const uint8_t* mask) const noexcept;
    bool hasAnyCommittedLocation() const noexcept;
    /** An urgent synchronisation is enabled among the processes of the mask, else of the group. */
    bool hasUrgentSync(int32_t group, const uint8_t* mask);
    bool hasUrgentSyncMasked(const uint8_t* mask) { return hasUrgentSync(-1, mask); }
    /** No selected process is urgent or committed and no urgent synchronisation is enabled. */
    bool canDelay(const uint8_t* mask);
    /** The transition has edges and none starts from a process's loop-entry location. */
    bool noLoopEntry(ConstEdgeArray transition) const noexcept;
    /** Sum of the cost rates of the current locations, wrapping at 32 bits. */
    int32_t getCostRate();
    /** The transition must be taken without delay. */
    bool isUrgentTransition(ConstEdgeArray transition);

protected:
    /** hasUrgentSync of a model with multi-way synchronisation. */
    bool hasUrgentMultiwaySync(int32_t group, const uint8_t* mask);

    /** Location pointers and both variable arrays of another state of the same system. */
    void copyDiscreteFrom(const DiscreteState& other) noexcept;

    System* system;
    std::unique_ptr<Location*[]> locations;
    int32_t processCount;
    IntArray variables;
    IntArray metaVariables;

private:
    bool selected(int32_t process, int32_t group, const uint8_t* mask) const noexcept;

    /** A selected process whose location has urgent handshake edges. */
    struct UrgentCandidate
    {
        int32_t process;
        const Location* location;
    };
    /**
     * An urgent handshake is enabled between two of the candidates (in
     * increasing process order), for a channel table whose sets have that
     * many words; strays are kept in the system's scratch.
     */
    template <size_t words>
    bool hasUrgentHandshakeInWords(const UrgentCandidate* candidates, size_t count);
    /** The same, for a channel table of any size. */
    bool hasUrgentHandshakeInTable(const UrgentCandidate* candidates, size_t count);
    /** The location's urgent channel sets do not hold the value v: a stray. */
    bool isStray(const Location& location, int32_t v) const noexcept;
    /** Keeps the process's edge, a stray of value v, in the system's scratch when its guard holds. */
    void noteStray(int32_t process, Edge& edge, int32_t v);
    /** Two of the strays kept meet. */
    bool hasStrayHandshake();
};

#endif
