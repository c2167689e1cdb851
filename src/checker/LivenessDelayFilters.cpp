#include "checker/LivenessDelayFilters.h"

#include "base/PropertyKeys.h"
#include "checker/LivenessTime.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

void ConvexDelayFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::EXPRESSION) {
        expression = static_cast<Expression*>(value);
    }
}

bool ConvexDelayFilter::tryPut(Successor* successor)
{
    SymbolicState* state = successor->state;
    bool kept;
    try {
        kept = expression->evaluate(state) != 0;
        if (kept) {
            if (!isUrgentState(*state)) {
                state->delay();
                // Convex: one restriction of the delayed zone is exact.
                expression->evaluate(state);
            }
            kept = state->getSystem()->checkInvariants(*state, nullptr);
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    if (!kept) {
        state->recycle();
        return false;
    }
    return sink->tryPut(successor);
}

void RestrictedDelayFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::EXPRESSION) {
        expression = static_cast<Expression*>(value);
        negation = expression ? expression->negate() : base::Pointer<Expression>();
    }
}

bool RestrictedDelayFilter::tryPut(Successor* successor)
{
    SymbolicState* state = successor->state;
    bool kept;
    try {
        kept = expression->evaluate(state) != 0;
        if (kept && !isUrgentState(*state)) {
            state->delay();
            const dbm::fed_t delayed = state->zone;
            dbm::fed_t result(delayed.getDimension());
            for (const dbm::zone_t& zone : delayed) {
                state->zone.assignZone(zone);
                if (expression->evaluate(state) == 0) {
                    continue;
                }
                dbm::fed_t holding = state->zone;
                state->zone.assignZone(zone);
                if (negation->evaluate(state) != 0) {
                    // Points that reach a violation by delaying are cut off.
                    state->zone.up();
                    holding.subtract(state->zone);
                }
                result.unionWith(holding);
            }
            state->zone = result;
            kept = !result.isEmpty();
        }
        if (kept) {
            kept = state->getSystem()->checkInvariants(*state, nullptr);
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    if (!kept) {
        state->recycle();
        return false;
    }
    return sink->tryPut(successor);
}
