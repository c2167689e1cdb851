/*
 * Extra+_LU extrapolation with constants per location. prepare has the base visit every location
 * and build its list of clock constants, keyed by location id. extrapolate combines the lists of
 * the state's current locations into per-clock lower and upper maxima, then widens the zone.
 * processCount follows the system whenever it is set, so extrapolate reads only processes that
 * system has.
 */
#include "filters/LULocalExtrapolationFilter.h"

LULocalExtrapolationFilter::~LULocalExtrapolationFilter() = default;

void LULocalExtrapolationFilter::setProperty(const base::PropertyKey* key, void* value)
{
    // Returns early, so the base never sees this key; the flag takes effect only when the next
    // prepare collapses the constants.
    if (key == &base::keys::EXTRAPOLATE_LU) {
        lowerUpper = *static_cast<const bool*>(value);
        return;
    }
    LocalExtrapolationBase::setProperty(key, value);
    // Runs after the base has stored the system; a null system leaves zero processes.
    if (key == &base::keys::SYSTEM) {
        processCount = system ? static_cast<uint32_t>(system->processes.size()) : 0;
    }
}

void LULocalExtrapolationFilter::prepare()
{
    buildLists("lower/upper extrapolation");
    processCount = static_cast<uint32_t>(system->processes.size());
    lowerMaxima.assign(clockCount, extrapolation::none);
    upperMaxima.assign(clockCount, extrapolation::none);

    if (!lowerUpper) {
        // One constant for both sides, except for "#tau", whose lower
        // constant alone must not stop its upper bounds from growing.
        const int32_t tau = extrapolation::tauClockOf(*system);
        for (std::vector<Entry>& list : constants) {
            for (Entry& entry : list) {
                if (static_cast<int32_t>(entry.clock) != tau) {
                    // Example: lower 5 and upper 3 both become 5. When the system has no tau
                    // clock, tau is -1 and every clock is collapsed.
                    entry.lower = entry.upper = std::max(entry.lower, entry.upper);
                }
            }
        }
    }
}

void LULocalExtrapolationFilter::visitLocation(Location* location)
{
    const ExtrapolationInfo info = extrapolation::localInfo(propertyInfo, *location);
    std::vector<Entry>& list = listOf(*location);
    // Clock 0 only matters with a positive constant: L[0] and U[0] are 0 anyway.
    if (extrapolation::largestConstant(info, 0) > 0) {
        list.push_back({0, info.getLowerBound(0), info.getUpperBound(0)});
    }
    for (uint32_t clock = 1; clock < clockCount; ++clock) {
        // A clock with neither constant gives none and is left out, so this location does not
        // raise that clock in extrapolate.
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
    // Reset on every call: clock 0 is 0 and the others are none, so a clock that no current
    // location lists stays at none.
    lower[0] = upper[0] = 0;
    std::fill(lower + 1, lower + clockCount, extrapolation::none);
    std::fill(upper + 1, upper + clockCount, extrapolation::none);
    for (uint32_t p = 0; p < processCount; ++p) {
        // Example: two current locations giving clock 1 lower 2, upper 7 and lower 4, upper 3 give
        // L[1] = 4 and U[1] = 7.
        for (const Entry& entry : constants[static_cast<size_t>(state.getLocation(static_cast<int32_t>(p))->id)]) {
            lower[entry.clock] = std::max(lower[entry.clock], entry.lower);
            upper[entry.clock] = std::max(upper[entry.clock], entry.upper);
        }
    }
    zone.extrapolateLUPlus(lower, upper);
    if (drift) {
        // The drift step takes the upper maxima as its bounds.
        extrapolation::addDriftZone(zone, upper);
    }
}
