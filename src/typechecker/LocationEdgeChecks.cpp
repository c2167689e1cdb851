/*
 * Type-checks locations and edges. A location's invariant is typed, then split by InvariantParts
 * into a chain of clock conjuncts plus a separate cost rate, and that chain replaces the stored
 * invariant. Edges have their select types, guard, synchronisation, update and probability weight
 * checked, in that order. Findings that concern the whole model, such as clock rates, strict
 * invariants and guarded broadcast receivers, are set as flags on the system. Across all edges,
 * syncUsage records whether input/output or CSP synchronisation is in use, so that mixing the two
 * is reported.
 */
#include "typechecker/TypeChecker.h"
#include "typechecker/TypePredicates.h"

namespace ZALT
{
    using namespace Constants;

    namespace
    {
        /** One invariant taken apart: the clock part, its rates and the cost rate. */
        struct InvariantParts
        {
            expression_t costRate;
            // The chain starts at constant 1 so that every join has a left operand. An invariant
            // with only a cost rate therefore becomes the constant 1 alone.
            expression_t invariant = expression_t::createConstant(1);
            bool strict = false;
            bool clockRate = false;
            // Counts every cost-rate equation, including those nested in compound conjuncts, so
            // that visitState can report more than one.
            uint32_t costRates = 0;

            void join(const expression_t& conjunct, kind_t kind)
            {
                invariant = expression_t::createBinary(AND, invariant, conjunct, conjunct.getPosition(),
                                                       type_t::create(kind));
            }
        };

        /** Whether a conjunct of the chain of conjunctions is an LT node. */
        bool hasStrictConjunct(const expression_t& e)
        {
            // The test recurses only through AND nodes. For x < 5 && y <= 3 it returns true; an LT
            // inside any other kind of node is not found.
            if (e.getKind() == AND) {
                return hasStrictConjunct(e[0]) || hasStrictConjunct(e[1]);
            }
            return e.getKind() == LT;
        }

        /**
         * Splits a well-typed invariant into a left chain of conjunctions
         * from the constant 1, in the order written, with the cost rate
         * taken out. Inside a quantified or other compound conjunct nothing
         * is joined, only noted. The depth is bounded by the builders'
         * limit on tree depth.
         */
        void splitInvariant(InvariantParts& parts, const expression_t& e, bool inside)
        {
            // Take the invariant x <= 5 && cost' == 2, where cost has cost type. The conjunct x <=
            // 5 has invariant type and is joined. The equation is an EQ whose rate side names a
            // cost variable, so 2 becomes costRate and is not joined. The result is 1 && x <= 5.
            if (e.getType().isInvariant()) {
                // A conjunction of clock bounds is joined whole, yet each of
                // its strict bounds makes the invariant strict.
                if (hasStrictConjunct(e)) {
                    parts.strict = true;
                }
                if (!inside) {
                    parts.join(e, INVARIANT);
                }
            } else if (e.getKind() == AND) {
                splitInvariant(parts, e[0], inside);
                splitInvariant(parts, e[1], inside);
            } else if (e.getKind() == EQ) {
                // A rate equation: one side is the rate of a variable.
                const bool rateOnLeft = e[0].getType().getKind() == RATE;
                // When the left side is not of kind RATE, the right side is taken as the rate
                // part, and operand 0 of that rate part is the variable.
                const expression_t& ratePart = rateOnLeft ? e[0] : e[1];
                const expression_t rate = rateOnLeft ? e[1] : e[0];
                if (ratePart.getSize() > 0 && hasCostType(ratePart[0])) {
                    parts.costRate = rate;
                    ++parts.costRates;
                } else {
                    parts.clockRate = true;
                    if (!inside) {
                        parts.join(e, INVARIANT_WITH_RATES);
                    }
                }
            } else {
                // A compound conjunct, such as a quantifier, has its operand 1 scanned only to
                // note strictness and rates; the conjunct is then joined whole.
                if (e.getSize() > 1) {
                    splitInvariant(parts, e[1], true);
                }
                parts.join(e, INVARIANT_WITH_RATES);
            }
        }
    }

    void TypeChecker::visitState(state_t& state)
    {
        const expression_t invariant = state.invariant;
        if (!invariant.empty() && checkExpression(invariant)) {
            if (!hasInvariantType(invariant)) {
                handleError(invariant, "$Expression_of_type " + invariant.getType().toString()
                                               + " $cannot_be_used_as_an_invariant");
            } else if (invariant.changesAnyVariable()) {
                handleError(invariant, "$Invariant_must_be_side-effect_free");
            } else {
                // Only an invariant that is well typed, of invariant type and free of side effects
                // is split and stored back; in every other case state.invariant keeps its written
                // form.
                InvariantParts parts;
                splitInvariant(parts, invariant, false);
                state.invariant = parts.invariant;
                state.costRate = parts.costRate;
                if (parts.costRates > 1) {
                    handleError(invariant, "$Only_one_cost_rate_is_allowed");
                }
                if (parts.clockRate) {
                    system->setClockRateFlag();
                }
                if (parts.strict) {
                    system->setStrictInvariantFlag();
                }
            }
        }
        const expression_t& rate = state.exponentialRate;
        if (!rate.empty() && checkExpression(rate)) {
            // Integral values, fraction nodes and doubles are accepted as an exponential rate;
            // anything else is reported as needing an integer.
            if (!rate.getType().isIntegral() && rate.getKind() != FRACTION && !hasDoubleType(rate)) {
                handleError(rate, "$Integer_expected");
            }
        }
    }

    void TypeChecker::visitEdge(edge_t& edge)
    {
        // A default frame means the edge has no select variables.
        if (edge.select != frame_t()) {
            for (uint32_t i = 0; i < edge.select.getSize(); ++i) {
                checkDeclaredType(edge.select[i].getType(), false);
            }
        }

        const expression_t& guard = edge.guard;
        if (!guard.empty() && checkExpression(guard)) {
            if (!guard.getType().isGuard()) {
                handleError(guard, "$Expression_of_type " + guard.getType().toString() + " $cannot_be_used_as_a_guard");
            } else if (guard.changesAnyVariable()) {
                handleError(guard, "$Guard_must_be_side-effect_free");
            }
            // This flag is set whenever the guard typed, independent of the guard-type and
            // side-effect reports above.
            if (edge.controllable && hasStrictLowerBound(guard)) {
                system->setStrictControllableLowerBoundFlag();
            }
        }

        if (!edge.sync.empty() && checkExpression(edge.sync)) {
            checkSynchronisation(edge);
        }

        checkAssignment(edge.update);

        const expression_t& weight = edge.probability;
        if (!weight.empty() && checkExpression(weight)) {
            if (!weight.getType().isNumber()) {
                handleError(weight, "$Expression_of_type " + weight.getType().toString()
                                            + " $cannot_be_used_as_a_probability");
            } else if (weight.changesAnyVariable()) {
                handleError(weight, "$Probability_must_be_side-effect_free");
            }
        }
    }

    void TypeChecker::checkSynchronisation(edge_t& edge)
    {
        const expression_t& sync = edge.sync;
        const expression_t& channel = sync[0];
        const type_t type = channel.getType();
        const int32_t direction = sync.getSync();
        // The warnings below show the directions in use: 1 is an output, 0 an input (a receiver),
        // and 2 a CSP synchronisation.
        if (type.is(CHANNEL)) {
            if (sync.changesAnyVariable()) {
                handleError(sync, "$Synchronisation_must_be_side-effect_free");
            } else {
                // Any non-empty guard whose type is not integral counts as a clock guard. On an
                // urgent channel this gives a warning plus a system flag, not an error.
                const bool clockGuard = !edge.guard.empty() && !edge.guard.getType().isIntegral();
                if (type.is(URGENT) && clockGuard) {
                    system->urgentClockGuards = true;
                    handleWarning(sync, "$Clock_guards_are_not_allowed_on_urgent_edges");
                } else if (type.is(BROADCAST) && direction == 0 && clockGuard) {
                    system->guardedBroadcastReceivers = true;
                }
            }
        } else {
            handleError(channel, "$Channel_expected");
        }
        // Usage is advanced even when the channel had the wrong type, so mixing is still detected.
        advanceSyncUsage(sync);

        if (refinement) {
            if (direction == 1 && edge.controllable) {
                handleWarning(sync, "$Outputs_should_be_uncontrollable_for_refinement_checking");
            } else if (direction == 0 && !edge.controllable) {
                handleWarning(sync, "$Inputs_should_be_controllable_for_refinement_checking");
            } else if (direction == 2) {
                handleWarning(sync, "$CSP_synchronisations_are_incompatible_with_refinement_checking");
            }
        }
    }

    void TypeChecker::advanceSyncUsage(const expression_t& sync)
    {
        const int32_t direction = sync.getSync();
        if (direction < 0 || direction > 2) {
            return;
        }
        // syncUsage is 0 before any synchronisation is seen, 1 for input/output, 2 for CSP, and -1
        // once the two are mixed. For example, an output edge sets it to 1, a later CSP edge meets
        // seen = 2 and sets -1, and a later input edge then finds -1 != 1.
        const int32_t seen = direction == 2 ? 2 : 1;
        if (syncUsage == 0 || syncUsage == seen) {
            syncUsage = seen;
        } else {
            // Once mixed, every later synchronisation is reported again.
            syncUsage = -1;
            handleError(sync, "$CSP_and_IO_synchronisations_cannot_be_mixed");
        }
    }
}
