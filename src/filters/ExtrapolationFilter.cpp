/*
 * Extrapolates each successor's zone with one constant per clock taken from the whole model, then
 * lets the active-clock base handle the successor. prepare must run once the system is set. It
 * merges the model's constants into a copy of the property's through the system's accept, then
 * stores the largest constant of each clock and the collected difference constraints. extrapolate
 * reads those two arrays on every call.
 */
#include "filters/ExtrapolationFilter.h"

#include "base/PropertyKeys.h"
#include "filters/ExtrapolationSupport.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

ExtrapolationFilter::~ExtrapolationFilter() = default;

void ExtrapolationFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::FENWA_DRIFT) {
        drift = *static_cast<const bool*>(value);
    } else {
        ActiveClockReductionFilter::setProperty(key, value);
    }
}

void ExtrapolationFilter::prepare()
{
    ActiveClockReductionFilter::prepare();
    diagonals.clear();
    constants.clear();

    // A copy, so that accept merges the model into it and propertyInfo stays as it was for the
    // next prepare.
    ExtrapolationInfo model = propertyInfo;
    system->accept(model);
    constants.resize(clockCount);
    for (uint32_t clock = 0; clock < clockCount; ++clock) {
        constants[clock] = extrapolation::largestConstant(model, clock);
    }
    diagonals.assign(model.getDifferences().begin(), model.getDifferences().end());
}

void ExtrapolationFilter::extrapolate(PublicState&, dbm::fed_t& zone)
{
    extrapolation::checkDimension(zone, clockCount, "extrapolation");
    zone.extrapolateMWithDiagonals(diagonals.data(), diagonals.data() + diagonals.size(), constants.data());
    if (drift) {
        extrapolation::addDriftZone(zone, constants.data());
    }
}

bool ExtrapolationFilter::tryPut(Successor* successor)
{
    // Extrapolation runs before the base's tryPut, so the base and later stages see the widened
    // zone. If it throws, extrapolateOwned has already recycled the state.
    extrapolation::extrapolateOwned(*this, *successor->state);
    return ActiveClockReductionFilter::tryPut(successor);
}
