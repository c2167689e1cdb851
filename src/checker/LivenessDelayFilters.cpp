/*
 * Two delay stages of the liveness chain keep only the part of a successor's zone that can be
 * reached while the expression holds throughout. Both use delayWithin, which applies the
 * restriction and then the invariants and gives the state back on any failure. The convex stage
 * restricts once after delaying. The other stage restricts zone by zone and cuts off points whose
 * delay would cross a violation.
 */
#include "checker/LivenessDelayFilters.h"

#include "base/PropertyKeys.h"
#include "checker/LivenessTime.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

namespace
{
    /**
     * Restricts the successor's state (restrict answers whether anything is
     * left), then to the invariants; passes it on, or drops it to the pool
     * when nothing is left or anything throws.
     */
    template <class Restrict>
    bool delayWithin(Successor* successor, pipeline::Sink<Successor>* sink, Restrict restrict)
    {
        SymbolicState* state = successor->state;
        bool kept;
        try {
            kept = restrict(*state) && state->getSystem()->checkInvariants(*state, nullptr);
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
}

void ConvexDelayFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::EXPRESSION) {
        expression = static_cast<Expression*>(value);
    }
}

bool ConvexDelayFilter::tryPut(Successor* successor)
{
    return delayWithin(successor, sink, [this](SymbolicState& state) {
        // evaluate restricts the zone to the expression and yields 0 when nothing is left, which
        // drops the successor.
        if (expression->evaluate(&state) == 0) {
            return false;
        }
        // An urgent state cannot delay, so its zone stays as restricted.
        if (!isUrgentState(state)) {
            state.delay();
            // Convex: one restriction of the delayed zone is exact.
            expression->evaluate(&state);
        }
        return true;
    });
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
    return delayWithin(successor, sink, [this](SymbolicState& state) {
        if (expression->evaluate(&state) == 0) {
            return false;
        }
        if (isUrgentState(state)) {
            return true;
        }
        state.delay();
        const dbm::fed_t delayed = state.zone;
        dbm::fed_t result(delayed.getDimension());
        // Example with one clock x: the delayed zone x >= 0 under x <= 2 || x >= 5 holds on [0,2]
        // and [5,∞). The negation holds on (2,5), whose up is x > 2, so only [0,2] is kept.
        for (const dbm::zone_t& zone : delayed) {
            state.zone.assignZone(zone);
            if (expression->evaluate(&state) == 0) {
                continue;
            }
            dbm::fed_t holding = state.zone;
            state.zone.assignZone(zone);
            if (negation->evaluate(&state) != 0) {
                // Points that reach a violation by delaying are cut off.
                state.zone.up();
                holding.subtract(state.zone);
            }
            result.unionWith(holding);
        }
        state.zone = result;
        return !result.isEmpty();
    });
}
