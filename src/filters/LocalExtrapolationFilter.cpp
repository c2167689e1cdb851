/*
 * Extra+_M extrapolation with one constant per clock and location. prepare has the base visit
 * every location and store only the clocks that location compares. extrapolate takes, per clock,
 * the largest constant over the current locations of all processes and widens the zone with it.
 * The maxima array is sized by prepare and overwritten by each call.
 */
#include "filters/LocalExtrapolationFilter.h"

LocalExtrapolationFilter::~LocalExtrapolationFilter() = default;

void LocalExtrapolationFilter::prepare()
{
    buildLists("local extrapolation");
    maxima.assign(clockCount, extrapolation::none);
}

void LocalExtrapolationFilter::visitLocation(Location* location)
{
    const ExtrapolationInfo info = extrapolation::localInfo(propertyInfo, *location);
    std::vector<Entry>& list = listOf(*location);
    // Clock 0 only matters with a positive constant: M[0] is 0 anyway.
    const int32_t reference = extrapolation::largestConstant(info, 0);
    if (reference > 0) {
        list.push_back({0, reference});
    }
    for (uint32_t clock = 1; clock < clockCount; ++clock) {
        const int32_t constant = extrapolation::largestConstant(info, clock);
        // none marks a clock without a constant. Leaving it out keeps this location from raising
        // that clock's maximum.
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
    // Example: with clocks 0 to 2 and current locations giving clock 1 the constants 3 and 8, M
    // becomes {0, 8, none}.
    std::fill(m + 1, m + clockCount, extrapolation::none);
    const size_t processes = system->processes.size();
    for (size_t p = 0; p < processes; ++p) {
        for (const Entry& entry : constants[static_cast<size_t>(state.getLocation(static_cast<int32_t>(p))->id)]) {
            m[entry.clock] = std::max(m[entry.clock], entry.constant);
        }
    }
    zone.extrapolateMPlus(m);
    if (drift) {
        // The drift step takes the same maxima as its bounds.
        extrapolation::addDriftZone(zone, m);
    }
}
