/*
 * Holds the steps the extrapolation stages share: building a location's constants on top of the
 * property's, finding the tau clock and the clock count in the system, widening a federation with
 * the drift zone, and guarding extrapolation against a zone of the wrong dimension or an exception
 * that would leave a state unreturned.
 */
#include "filters/ExtrapolationSupport.h"

#include "base/Exceptions.h"
#include "filters/Extrapolator.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <string>

namespace extrapolation
{
    ExtrapolationInfo locationInfo(const ExtrapolationInfo& property, const Location& location)
    {
        // Both are merged into a fresh info, so neither the property nor the location's info is
        // changed.
        ExtrapolationInfo info;
        info.merge(property);
        info.merge(location.extrapolation);
        return info;
    }

    ExtrapolationInfo localInfo(const ExtrapolationInfo& property, const Location& location)
    {
        ExtrapolationInfo info = locationInfo(property, location);
        if (!info.getDifferences().empty()) {
            throw RuntimeException("$Local_extrapolation_is_used_with_diagonal_constraints");
        }
        return info;
    }

    int32_t tauClockOf(const System& system)
    {
        // A recorded index wins. Only a negative one falls back to the name lookup, and a variable
        // of that name that is not a clock gives -1.
        if (system.tauClockIndex >= 0) {
            return system.tauClockIndex;
        }
        const auto* clock = dynamic_cast<const ClockVariable*>(system.findVariable("#tau"));
        return clock != nullptr ? clock->getClock() : -1;
    }

    uint32_t clockCountOf(const System& system)
    {
        return static_cast<uint32_t>(system.clocks.size());
    }

    void addDriftZone(dbm::fed_t& zone, const int32_t* bounds)
    {
        if (zone.isUnbounded()) {
            zone.unionWithZone(zone.beyondBoundsZone(bounds));
        }
    }

    void extrapolateOwned(Extrapolator& extrapolator, SymbolicState& state)
    {
        try {
            // The state is recycled before the exception leaves, so an aborted extrapolation does
            // not keep the successor's state out of its pool.
            extrapolator.extrapolate(state, state.zone);
        } catch (...) {
            state.recycle();
            throw;
        }
    }

    void checkDimension(const dbm::fed_t& zone, uint32_t clockCount, const char* stage)
    {
        // Example: a zone of dimension 3 in a local stage prepared for 4 clocks throws Bug "local
        // extrapolation: a zone of 3 clocks, prepared for 4".
        if (zone.getDimension() != clockCount) {
            throw Bug(std::string(stage) + ": a zone of " + std::to_string(zone.getDimension()) +
                      " clocks, prepared for " + std::to_string(clockCount));
        }
    }
}
