#include "filters/LULocalExtrapolationFilter.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "filters/ExtrapolationSupport.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <algorithm>

LULocalExtrapolationFilter::~LULocalExtrapolationFilter() = default;

void LULocalExtrapolationFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::SYSTEM) {
        system = static_cast<System*>(value);
        clockCount = system ? std::max(extrapolation::clockCountOf(*system), 1u) : 1;
        processCount = system ? static_cast<uint32_t>(system->processes.size()) : 0;
    } else if (key == &base::keys::EXPRESSION_INFO) {
        const auto* info = static_cast<const ExtrapolationInfo*>(value);
        if (info != &propertyInfo) {
            propertyInfo = *info;
        }
    } else if (key == &base::keys::FENWA_DRIFT) {
        drift = *static_cast<const bool*>(value);
    } else if (key == &base::keys::EXTRAPOLATE_LU) {
        lowerUpper = *static_cast<const bool*>(value);
    }
}

void LULocalExtrapolationFilter::prepare()
{
    if (!system) {
        throw Bug("The lower/upper extrapolation is prepared without a system");
    }
    clockCount = std::max(extrapolation::clockCountOf(*system), 1u);
    processCount = static_cast<uint32_t>(system->processes.size());
    constants.assign(system->getNumberOfLocations(), {});
    lowerMaxima.assign(clockCount, extrapolation::none);
    upperMaxima.assign(clockCount, extrapolation::none);
    system->accept(*this);

    if (!lowerUpper) {
        // One constant for both sides, except for "#tau", whose lower
        // constant alone must not stop its upper bounds from growing.
        const int32_t tau = system->tauClockIndex;
        for (std::vector<Entry>& list : constants) {
            for (Entry& entry : list) {
                if (static_cast<int32_t>(entry.clock) != tau) {
                    entry.lower = entry.upper = std::max(entry.lower, entry.upper);
                }
            }
        }
    }
}

void LULocalExtrapolationFilter::visitLocation(Location* location)
{
    const ExtrapolationInfo info = extrapolation::localInfo(propertyInfo, *location);
    std::vector<Entry>& list = constants.at(static_cast<size_t>(location->id));
    list.clear();
    // Clock 0 only matters with a positive constant: L[0] and U[0] are 0 anyway.
    if (extrapolation::largestConstant(info, 0) > 0) {
        list.push_back({0, info.getLowerBound(0), info.getUpperBound(0)});
    }
    for (uint32_t clock = 1; clock < clockCount; ++clock) {
        if (extrapolation::largestConstant(info, clock) > extrapolation::none) {
            list.push_back({clock, info.getLowerBound(clock), info.getUpperBound(clock)});
        }
    }
}

void LULocalExtrapolationFilter::extrapolate(PublicState& state, dbm::fed_t& zone)
{
    extrapolation::checkDimension(zone, clockCount, "lower/upper extrapolation");
    int32_t* lower = lowerMaxima.data();
    int32_t* upper = upperMaxima.data();
    lower[0] = upper[0] = 0;
    std::fill(lower + 1, lower + clockCount, extrapolation::none);
    std::fill(upper + 1, upper + clockCount, extrapolation::none);
    for (uint32_t p = 0; p < processCount; ++p) {
        for (const Entry& entry : constants[static_cast<size_t>(state.getLocation(static_cast<int32_t>(p))->id)]) {
            lower[entry.clock] = std::max(lower[entry.clock], entry.lower);
            upper[entry.clock] = std::max(upper[entry.clock], entry.upper);
        }
    }
    zone.extrapolateLUPlus(lower, upper);
    if (drift) {
        extrapolation::addDriftZone(zone, upper);
    }
}

bool LULocalExtrapolationFilter::tryPut(Successor* successor)
{
    SymbolicState* state = successor->state;
    try {
        extrapolate(*state, state->zone);
    } catch (...) {
        state->recycle();
        throw;
    }
    return sink->tryPut(successor);
}
