#include "filters/ExtrapolationSupport.h"

#include "base/Exceptions.h"
#include "runtime/Location.h"
#include "runtime/System.h"

#include <string>

namespace extrapolation
{
    ExtrapolationInfo locationInfo(const ExtrapolationInfo& property, const Location& location)
    {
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

    void checkDimension(const dbm::fed_t& zone, uint32_t clockCount, const char* stage)
    {
        if (zone.getDimension() != clockCount) {
            throw Bug(std::string(stage) + ": a zone of " + std::to_string(zone.getDimension()) +
                      " clocks, prepared for " + std::to_string(clockCount));
        }
    }
}
