// Typing of the query kinds and the checks of a query formula as a whole.
// The operands are read by the positions the expression builder gives them.

#include "typechecker/TypeChecker.h"
#include "typechecker/TypePredicates.h"

namespace ZALT
{
    using namespace Constants;

    namespace
    {
        bool isIntegral(const expression_t& expr) { return expr.getType().isIntegral(); }

        // Integral types pass, so an integer expression may stand where a condition is expected.
        bool isBooleanLike(const expression_t& expr)
        {
            const type_t type = expr.getType();
            return type.isIntegral() || type.isConstraint();
        }

        /** An integer constant (steps, time) or a clock the bound applies to. */
        bool isBoundKindOperand(const expression_t& expr)
        {
            return isIntegerConstant(expr) || hasClockType(expr);
        }

        bool isFormulaOperand(const expression_t& expr)
        {
            return expr.getType().isFormula();
        }

        /** Kinds whose operands are not path formulas, so not tested for nesting. */
        bool isNestingExempt(kind_t kind)
        {
            // For the statistical, extremum, simulation, scenario and MITL kinds, each typing rule
            // below checks the operands itself.
            switch (kind) {
            case SUP: case INF: case SCENARIO: case PROBA_MIN_BOX: case PROBA_MIN_DIAMOND: case PROBA_BOX:
            case PROBA_DIAMOND: case PROBA_CMP: case PROBA_EXP: case SIMULATE: case SIMULATE_WITH_PREDICATE:
            case MITL_FORMULA:
                return true;
            default:
                return false;
            }
        }
    }

    void TypeChecker::checkProperty(expression_t formula)
    {
        if (!checkExpression(formula)) {
            return;
        }
        // The side-effect and formula checks are independent, so one property can receive both
        // reports.
        if (formula.changesAnyVariable()) {
            handleError(formula, "$Property_must_be_side-effect_free");
        }
        if (!formula.getType().isFormula()) {
            handleError(formula, "$Property_must_be_a_valid_formula");
        }
        if (isNestingExempt(formula.getKind())) {
            return;
        }
        // Every operand must be a constraint, meaning a state formula. For example, E<> (A[] p)
        // fails, because its operand is of formula type and not constraint type.
        for (uint32_t i = 0; i < formula.getSize(); ++i) {
            if (!formula[i].getType().isConstraint()) {
                handleError(formula[i], "$Nesting_of_path_quantifiers_is_not_allowed");
            }
        }
    }

    TypeChecker::RuleEnd TypeChecker::typeQuery(const expression_t& expr, type_t& result)
    {
        switch (expr.getKind()) {
        // When an operand is not a formula, TYPED is still returned but result is left as the
        // caller passed it.
        case EF: case EG: case AF: case AG: case AG_MULT: case EF_MULT: case PROPERTY_KIND_60:
            if (isFormulaOperand(expr[0])) {
                result = type_t::create(FORMULA);
            }
            return RuleEnd::TYPED;
        case LEADSTO: case A_UNTIL: case A_WEAKUNTIL: case AG_AND_AF: case SCENARIO_BOUNDS:
            if (isFormulaOperand(expr[0]) && isFormulaOperand(expr[1])) {
                result = type_t::create(FORMULA);
            }
            return RuleEnd::TYPED;
        case SUP: case INF:
            return typeExtremum(expr, result);
        case SIMULATE: case SIMULATE_WITH_PREDICATE:
            return typeSimulation(expr, result);
        case PROBA_MIN_BOX: case PROBA_MIN_DIAMOND: case PROBA_BOX: case PROBA_DIAMOND: case PROBA_CMP:
        case PROBA_EXP:
            return typeProbability(expr, result);
        default:
            // Scenario queries and MITL formulas: their operands' own typing is all.
            result = type_t::create(FORMULA);
            return RuleEnd::TYPED;
        }
    }

    TypeChecker::RuleEnd TypeChecker::typeExtremum(const expression_t& expr, type_t& result)
    {
        if (!isBooleanLike(expr[0])) {
            handleError(expr[0], "$Boolean_expected");
            return RuleEnd::REFUSED;
        }
        // A bound part that is not a list ends the rule as TYPED without setting result.
        const expression_t list = expr[1];
        if (list.getKind() != LIST) {
            return RuleEnd::TYPED;
        }
        for (uint32_t i = 0; i < list.getSize(); ++i) {
            const expression_t element = list[i];
            // An integral element must be free of side effects; any other element must be a clock.
            // The first bad element refuses the whole expression.
            if (isIntegral(element)) {
                if (element.changesAnyVariable()) {
                    handleError(element, "$Expression_must_be_side-effect_free");
                    return RuleEnd::REFUSED;
                }
            } else if (!hasClockType(element)) {
                handleError(element, "$Type_error");
                return RuleEnd::REFUSED;
            }
        }
        result = type_t::create(FORMULA);
        return RuleEnd::TYPED;
    }

    TypeChecker::RuleEnd TypeChecker::typeProbability(const expression_t& expr, type_t& result)
    {
        // A noted fault is reported and the remaining tests still run; the
        // expression then ends untyped without a "$Type_error" of its own.
        bool noted = false;
        const auto note = [&](const expression_t& operand, const char* message) {
            handleError(operand, message);
            noted = true;
        };
        const auto requireBoundKind = [&](const expression_t& operand) {
            if (!isBoundKindOperand(operand)) {
                note(operand, "$Clock_expected");
            }
        };
        const auto requireComputable = [&](const expression_t& operand) {
            if (!isCompileTimeComputable(operand)) {
                note(operand, "$Must_be_computable_at_compile_time");
            }
        };
        const auto finish = [&] {
            if (noted) {
                return RuleEnd::REFUSED;
            }
            result = type_t::create(FORMULA);
            return RuleEnd::TYPED;
        };
        switch (expr.getKind()) {
        case PROBA_MIN_BOX: case PROBA_MIN_DIAMOND: {
            // Operand layout: 0 is the bound kind, 1 the bound, 2 the condition and 3 the
            // threshold. An operand count other than 4 ends the rule as TYPED with result unset.
            if (expr.getSize() != 4) {
                return RuleEnd::TYPED;
            }
            requireBoundKind(expr[0]);
            requireComputable(expr[1]);
            if (!isBooleanLike(expr[2])) {
                handleError(expr[2], "$Boolean_expected");
                return RuleEnd::REFUSED;
            }
            // A stored threshold of 0 means "estimate" to the statistical
            // checker, and 1 or more can never be shown: a test needs one
            // strictly between.
            const double threshold = expr[3].getKind() == DOUBLE ? expr[3].getDoubleValue() : 0.0;
            // For example, 0.95 passes, while 1.0 fails. A threshold that is not a DOUBLE node is
            // read as 0.0, so it is always reported.
            if (!(threshold > 0.0 && threshold < 1.0)) {
                note(expr[3], "$Invalid_probability_threshold");
            }
            return finish();
        }
        // Operand layout: 0 is the bound kind and 2 the bound. Operand 1 is tested as a condition
        // only for the diamond kind, and 3 must be a condition. A bad final condition refuses at
        // once, whereas the earlier faults are only noted.
        case PROBA_BOX: case PROBA_DIAMOND:
            if (expr.getSize() != 4) {
                return RuleEnd::TYPED;
            }
            requireBoundKind(expr[0]);
            if (expr.getKind() == PROBA_DIAMOND && !isBooleanLike(expr[1])) {
                note(expr[1], "$Boolean_expected");
            }
            requireComputable(expr[2]);
            if (!isBooleanLike(expr[3])) {
                handleError(expr[3], "$Boolean_expected");
                return RuleEnd::REFUSED;
            }
            return finish();
        case PROBA_CMP:
            // Two groups of four: operands 0–3 and 4–7 each hold a bound kind, a bound, an
            // unchecked slot and a condition. Only the final condition refuses at once.
            if (expr.getSize() != 8) {
                return RuleEnd::TYPED;
            }
            requireBoundKind(expr[0]);
            requireBoundKind(expr[4]);
            requireComputable(expr[1]);
            if (!isBooleanLike(expr[3])) {
                note(expr[3], "$Boolean_expected");
            }
            requireComputable(expr[5]);
            if (!isBooleanLike(expr[7])) {
                handleError(expr[7], "$Boolean_expected");
                return RuleEnd::REFUSED;
            }
            return finish();
        default: // PROBA_EXP
            // Operands 1 and 2 must be computable at compile time, and operand 3 must be an
            // integer or a clock; operand 4 is not checked here.
            if (expr.getSize() != 5) {
                return RuleEnd::TYPED;
            }
            requireBoundKind(expr[0]);
            requireComputable(expr[1]);
            requireComputable(expr[2]);
            if (!isIntegral(expr[3]) && !hasClockType(expr[3])) {
                handleError(expr[3], "$Integer_expected");
                return RuleEnd::REFUSED;
            }
            return finish();
        }
    }

    TypeChecker::RuleEnd TypeChecker::typeSimulation(const expression_t& expr, type_t& result)
    {
        const auto refuse = [this](const expression_t& operand, const char* message) {
            handleError(operand, message);
            return RuleEnd::REFUSED;
        };
        const uint32_t size = expr.getSize();
        const bool withPredicate = expr.getKind() == SIMULATE_WITH_PREDICATE;
        // With a predicate the last two operands are the predicate and an integer constant, so at
        // least 5 are required. Fewer operands end as TYPED with result unset.
        if (size < (withPredicate ? 5u : 3u)) {
            return RuleEnd::TYPED;
        }
        if (!isIntegerConstant(expr[0])) {
            return refuse(expr[0], "$Integer_expected");
        }
        if (!isBoundKindOperand(expr[1])) {
            return refuse(expr[1], "$Clock_expected");
        }
        if (!isCompileTimeComputable(expr[2])) {
            return refuse(expr[2], "$Must_be_computable_at_compile_time");
        }
        if (!isIntegral(expr[2])) {
            return refuse(expr[2], "$Integer_expected");
        }
        // Observed expressions run from operand 3 up to observedEnd. For example, six operands
        // with a predicate give observedEnd = 4, so only expr[3] is observed.
        uint32_t observedEnd = size;
        if (withPredicate) {
            if (!isIntegerConstant(expr[size - 1])) {
                return refuse(expr[size - 1], "$Integer_expected");
            }
            const expression_t predicate = expr[size - 2];
            const bool booleanLike = isBooleanLike(predicate);
            if (!booleanLike) {
                // A non-boolean predicate is reported, but the side-effect test still runs before
                // refusing, so both faults can be reported for one predicate.
                handleError(predicate, "$Boolean_expected");
            }
            if (predicate.changesAnyVariable()) {
                return refuse(predicate, "$Property_must_be_side-effect_free");
            }
            if (!booleanLike) {
                return RuleEnd::REFUSED;
            }
            observedEnd = size - 2;
        }
        for (uint32_t i = 3; i < observedEnd; ++i) {
            const expression_t observed = expr[i];
            if (!isIntegral(observed) && !hasClockType(observed) && !hasDoubleType(observed)) {
                return refuse(observed, "$Integer_or_clock_expected");
            }
            if (observed.changesAnyVariable()) {
                return refuse(observed, "$Property_must_be_side-effect_free");
            }
        }
        result = type_t::create(FORMULA);
        return RuleEnd::TYPED;
    }
}
