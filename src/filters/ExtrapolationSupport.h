#ifndef KORVAL_FILTERS_EXTRAPOLATIONSUPPORT_H
#define KORVAL_FILTERS_EXTRAPOLATIONSUPPORT_H

#include "dbm/Federation.h"
#include "runtime/ExtrapolationInfo.h"

#include <cstdint>

class Extrapolator;
class Location;
class SymbolicState;
class System;

// What the extrapolation stages share: reading a clock's constant out of
// an info, the constants that matter in one location, and the drift step.

namespace extrapolation
{
    /** A clock without a constant: nothing that matters compares it. */
    constexpr int32_t none = ExtrapolationInfo::noBound;

    /** The larger of the clock's lower and upper constant; none when it has neither. */
    inline int32_t largestConstant(const ExtrapolationInfo& info, uint32_t clock)
    {
        const int32_t lower = info.getLowerBound(clock);
        const int32_t upper = info.getUpperBound(clock);
        return lower > upper ? lower : upper;
    }

    /** The property's constants raised by the location's own. */
    ExtrapolationInfo locationInfo(const ExtrapolationInfo& property, const Location& location);

    /**
     * locationInfo for the filters that take one set of constants per
     * location: a difference constraint cannot be kept exact there, so it
     * is refused with RuntimeException.
     */
    ExtrapolationInfo localInfo(const ExtrapolationInfo& property, const Location& location);

    /**
     * The clock "#tau" of fastest traces, -1 when the system has none: the
     * index the system recorded when it added the clock, else the clock of
     * that name.
     */
    int32_t tauClockOf(const System& system);

    /** The number of clocks of the system, the reference clock included. */
    uint32_t clockCountOf(const System& system);

    /**
     * The drift step: when some zone bounds no clock from above, the zone of
     * the valuations beyond every constant (x > bounds[c], or x >= 0 without
     * one), with lower bounds no weaker than any zone's, joins the
     * federation unless a zone already holds it.
     */
    void addDriftZone(dbm::fed_t& zone, const int32_t* bounds);

    /** The extrapolation of the state's zone; the state goes back to its pool if it throws. */
    void extrapolateOwned(Extrapolator& extrapolator, SymbolicState& state);

    /**
     * Throws Bug when a zone's dimension is not the clock count the stage
     * was prepared for: its constant arrays would not fit the zone.
     */
    void checkDimension(const dbm::fed_t& zone, uint32_t clockCount, const char* stage);
}

#endif
