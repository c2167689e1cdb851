#ifndef KORVAL_FILTERS_ACTIVECLOCKREDUCTIONFILTER_H
#define KORVAL_FILTERS_ACTIVECLOCKREDUCTIONFILTER_H

#include "base/Object.h"
#include "pipeline/Filter.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/ModelVisitor.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <vector>

class System;

/**
 * Forgets the clocks that no current location can still read: every
 * constraint on such a clock leaves the successor's zone (only x >= 0
 * stays), so states that differ only in dead clocks get equal zones.
 *
 * A clock is active in a location when the property's constants or the
 * location's own give it a lower or upper constant, or a difference
 * constraint of either names it; it is active in a state when it is active
 * in the current location of some process. The reference clock and "#tau"
 * are always active.
 *
 * The sets are computed by prepare; tryPut takes one pass over the sets of
 * the current locations and never allocates.
 */
class ActiveClockReductionFilter : public pipeline::AbstractFilter<Successor, Successor>, public ModelVisitor
{
public:
    static ActiveClockReductionFilter* newInstance() { return new ActiveClockReductionFilter(); }

    ActiveClockReductionFilter() = default;
    ActiveClockReductionFilter(const ActiveClockReductionFilter&) = delete;
    ActiveClockReductionFilter& operator=(const ActiveClockReductionFilter&) = delete;
    ~ActiveClockReductionFilter() override;

    /** Computes the active clocks of every location from scratch; needs the system. */
    void prepare() override;
    /**
     * "verifier:SYSTEM" (System*): the system whose states come in.
     * "verifier:EXPRESSION_INFO" (ExtrapolationInfo*): the property's constants, copied.
     */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Frees the inactive clocks of the successor's zone and passes it on; the next sink's answer. */
    bool tryPut(Successor* successor) override;

    /** Files the active clocks of one location. */
    void visitLocation(Location* location) override;

    /** The active clocks of the location with this global id, in increasing order. */
    const std::vector<uint32_t>& getActiveClocks(size_t location) const { return activeClocks[location]; }
    const ExtrapolationInfo& getPropertyInfo() const noexcept { return propertyInfo; }

protected:
    /** Frees the clocks inactive in every current location of the state. */
    void reduce(SymbolicState& state);

    ExtrapolationInfo propertyInfo;
    base::Pointer<System> system;
    uint32_t clockCount = 0;
    /** Index of "#tau", -1 without it; found by prepare. */
    int32_t tauClock = -1;

private:
    // Per location global id, a sorted set of clock indices; sorted vectors
    // keep the per-successor pass to plain array walks.
    std::vector<std::vector<uint32_t>> activeClocks;
    // One flag per clock, reused by every tryPut.
    std::vector<uint8_t> flags;
};

#endif
