#include "filters/LocalExtrapolationFilter.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "filters/ExtrapolationSupport.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <algorithm>

LocalExtrapolationFilter::~LocalExtrapolationFilter() = default;

void LocalExtrapolationFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::SYSTEM) {
        system = static_cast<System*>(value);
        clockCount = system ? std::max(extrapolation::clockCountOf(*system), 1u) : 1;
    } else if (key == &base::keys::EXPRESSION_INFO) {
        const auto* info = static_cast<const ExtrapolationInfo*>(value);
        if (info != &propertyInfo) {
            propertyInfo = *info;
        }
    } else if (key == &base::keys::FENWA_DRIFT) {
        drift = *static_cast<const bool*>(value);
    }
}

void LocalExtrapolationFilter::prepare()
{
    if (!system) {
        throw Bug("The local extrapolation is prepared without a system");
    }
    clockCount = std::max(extrapolation::clockCountOf(*system), 1u);
    constants.assign(system->getNumberOfLocations(), {});
    maxima.assign(clockCount, extrapolation::none);
    system->accept(*this);
}

void LocalExtrapolationFilter::visitLocation(Location* location)
{
    const ExtrapolationInfo info = extrapolation::localInfo(propertyInfo, *location);
    std::vector<Entry>& list = constants.at(static_cast<size_t>(location->id));
    list.clear();
    // Clock 0 only matters with a positive constant: M[0] is 0 anyway.
    const int32_t reference = extrapolation::largestConstant(info, 0);
    if (reference > 0) {
        list.push_back({0, reference});
    }
    for (uint32_t clock = 1; clock < clockCount; ++clock) {
        const int32_t constant = extrapolation::largestConstant(info, clock);
        if (constant > extrapolation::none) {
            list.push_back({clock, constant});
        }
    }
}

void LocalExtrapolationFilter::extrapolate(PublicState& state, dbm::fed_t& zone)
{
    extrapolation::checkDimension(zone, clockCount, "local extrapolation");
    int32_t* m = maxima.data();
    m[0] = 0;
    std::fill(m + 1, m + clockCount, extrapolation::none);
    const size_t processes = system->processes.size();
    for (size_t p = 0; p < processes; ++p) {
        for (const Entry& entry : constants[static_cast<size_t>(state.getLocation(static_cast<int32_t>(p))->id)]) {
            m[entry.clock] = std::max(m[entry.clock], entry.constant);
        }
    }
    zone.extrapolateMPlus(m);
    if (drift) {
        extrapolation::addDriftZone(zone, m);
    }
}

bool LocalExtrapolationFilter::tryPut(Successor* successor)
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
