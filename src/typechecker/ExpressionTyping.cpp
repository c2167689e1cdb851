/*
 * Types expressions bottom-up. checkExpression types the operands first, then sends calls to
 * checkCall and every other node through typeOf, which hands it to a rule chosen by its kind. Each
 * rule sets the result type, reports errors through handleError and answers whether the node is
 * typed, refused or left with its builder's type. Clock, difference, rate and double operands lift
 * a node into clock, difference, real, guard, invariant or constraint types.
 */
#include "typechecker/TypeChecker.h"
#include "typechecker/TypePredicates.h"

namespace ZALT
{
    using namespace Constants;

    namespace
    {
        type_t make(kind_t kind) { return type_t::create(kind); }

        bool isIntegral(const expression_t& expr) { return expr.getType().isIntegral(); }

        /** Both integral, double or clock, and one of them real: computed in floating point. */
        bool isFloatingPair(const expression_t& a, const expression_t& b)
        {
            // E.g. an int and a double, or two clocks, are a floating pair. Two ints are not,
            // since one side must be a clock or a double.
            return (isIntegral(a) || hasClockOrDoubleType(a)) && (isIntegral(b) || hasClockOrDoubleType(b))
                   && (hasClockOrDoubleType(a) || hasClockOrDoubleType(b));
        }

        /** A comparison that bounds a clock or a clock difference by an integer, or two clocks. */
        bool isClockComparison(const expression_t& a, const expression_t& b)
        {
            // E.g. x <= 5 and x - y < 3 (clocks x, y) qualify; a double bound does not.
            return (hasClockType(a) && hasClockType(b)) || (hasClockType(a) && hasIntegerType(b))
                   || (hasIntegerType(a) && hasClockType(b)) || (hasDiffType(a) && hasIntegerType(b))
                   || (hasIntegerType(a) && hasDiffType(b));
        }

        bool isRateEquation(const expression_t& a, const expression_t& b)
        {
            const auto isValue = [](const expression_t& e) { return isIntegral(e) || hasDoubleType(e); };
            return (a.getType().is(RATE) && isValue(b)) || (isValue(a) && b.getType().is(RATE));
        }

        /** Either operand integral and the other in the class. */
        template <typename Class>
        bool integralBeside(const expression_t& a, const expression_t& b, Class inClass)
        {
            return (isIntegral(a) && inClass(b)) || (inClass(a) && isIntegral(b));
        }
    }

    // Returns false when the node or any operand failed to type.
    bool TypeChecker::checkExpression(expression_t expr)
    {
        // Recursion depth is bounded by the builders' limit on tree depth;
        // the rules run after the operands return, so their frames do not
        // pile up.
        if (expr.empty()) {
            return true;
        }
        bool operandsTyped = true;
        // Every operand is checked even after one fails, so errors in all of them are reported.
        for (size_t i = 0; i < expr.getSize(); ++i) {
            if (!checkExpression(expr[static_cast<uint32_t>(i)])) {
                operandsTyped = false;
            }
        }
        if (!operandsTyped) {
            return false;
        }
        // A call keeps the type its builder gave it; only its arguments are checked.
        if (expr.getKind() == FUNCALL) {
            return checkCall(expr);
        }
        type_t result;
        switch (typeOf(expr, result)) {
        case RuleEnd::REFUSED:
            return false;
        case RuleEnd::KEPT:
            return true;
        case RuleEnd::TYPED:
            break;
        }
        // A rule that finds no case for its operands leaves the result as declared above and
        // relies on this test for the generic error.
        if (result.isUnknown()) {
            handleError(expr, "$Type_error");
            return false;
        }
        // The node's own type is replaced only here, after all operands were typed.
        expr.setType(result);
        return true;
    }

    // Answers REFUSED when an error ends typing, KEPT for nodes whose builder type stands, and
    // TYPED with the result otherwise.
    TypeChecker::RuleEnd TypeChecker::typeOf(expression_t& expr, type_t& result)
    {
        const kind_t kind = expr.getKind();
        // Assignments and increments are sent on before the switch, by their class of kind rather
        // than by listing each operator.
        if (isAssignment(kind) || isIncrementOrDecrement(kind)) {
            return typeAssignment(expr, result);
        }
        switch (kind) {
        case PLUS: case MINUS: case MULT: case DIV: case MOD: case BIT_AND: case BIT_OR: case XOR:
        case LSHIFT: case RSHIFT: case MIN: case MAX: case UNARY_MINUS: case COS: case SIN: case LOG:
        case EXP: case SQRT: case RANDOM: case RATE: case FRACTION:
            return typeArithmetic(expr, result);
        case AND: case OR: case NOT: case LT: case LE: case GE: case GT: case EQ: case NEQ:
            return typeLogicOrComparison(expr, result);
        case ARRAY:
            return typeSubscript(expr, result);
        case FORALL: case EXISTS: case SUM:
            return typeQuantifier(expr, result);
        case EF: case EG: case AF: case AG: case AG_MULT: case EF_MULT: case PROPERTY_KIND_60:
        case LEADSTO: case A_UNTIL: case A_WEAKUNTIL: case AG_AND_AF: case SCENARIO_BOUNDS: case SCENARIO:
        case MITL_FORMULA: case MITL_RELEASE: case MITL_UNTIL: case MITL_CONJ: case MITL_DISJ: case MITL_NEXT:
        case MITL_ATOM: case SUP: case INF: case PROBA_MIN_BOX: case PROBA_MIN_DIAMOND: case PROBA_BOX:
        case PROBA_DIAMOND: case PROBA_CMP: case PROBA_EXP: case SIMULATE: case SIMULATE_WITH_PREDICATE:
            return typeQuery(expr, result);
        case INLINEIF:
            // The condition must be integral and the branches inline-if compatible; the result
            // takes the type of the then branch.
            if (!isIntegral(expr[0])) {
                handleError(expr, "$First_argument_of_inline_if_must_be_an_integer");
                return RuleEnd::REFUSED;
            }
            if (!areInlineIfCompatible(expr[1].getType(), expr[2].getType())) {
                handleError(expr, "$Incompatible_arguments_to_inline_if");
                return RuleEnd::REFUSED;
            }
            result = expr[1].getType();
            return RuleEnd::TYPED;
        case COMMA:
            // Both parts must be assignable or void. The left part is then warned about when it
            // changes nothing, and the right part gives the type.
            for (uint32_t i = 0; i < 2; ++i) {
                if (!isAssignableType(expr[i].getType()) && !hasVoidType(expr[i])) {
                    handleError(expr[i], "$Incompatible_type_for_comma_expression");
                    return RuleEnd::REFUSED;
                }
            }
            checkEffect(expr[0]);
            result = expr[1].getType();
            return RuleEnd::TYPED;
        default:
            // Names, constants, fields, lists and synchronisations keep the
            // type the builder gave them.
            return RuleEnd::KEPT;
        }
    }
}

namespace ZALT
{
    using namespace Constants;

    // Unary operators take their one operand. Binary ones yield INT (or FRACTION) for two integral
    // operands and otherwise look for a clock, difference or floating combination. E.g. x + 2 is
    // CLOCK, x - y is DIFF and (x - y) + 2 is DIFF. 2 - x is REAL_EXPRESSION, since only a clock
    // minus an integer stays a clock.
    TypeChecker::RuleEnd TypeChecker::typeArithmetic(const expression_t& expr, type_t& result)
    {
        const kind_t kind = expr.getKind();
        const expression_t& a = expr[0];
        switch (kind) {
        case UNARY_MINUS:
            // A negated integral is INT and a negated clock or double a real; any other operand
            // leaves the result unset.
            if (isIntegral(a)) {
                result = make(INT);
            } else if (hasClockOrDoubleType(a)) {
                result = make(REAL_EXPRESSION);
            }
            return RuleEnd::TYPED;
        case COS: case SIN: case LOG: case EXP: case SQRT: case RANDOM:
            // Numbers and clocks are accepted, and the result is always real.
            if (!hasNumberType(a) && !hasClockType(a)) {
                handleError(a, "$Number_expected");
                return RuleEnd::REFUSED;
            }
            result = make(REAL_EXPRESSION);
            return RuleEnd::TYPED;
        case RATE:
            // Only cost and clock operands have a rate.
            if (hasCostType(a) || hasClockType(a)) {
                result = make(RATE);
            }
            return RuleEnd::TYPED;
        default:
            break;
        }

        const expression_t& b = expr[1];
        // Tested first, so two integral operands never reach the clock rules below.
        if (isIntegral(a) && isIntegral(b)) {
            result = make(kind == FRACTION ? FRACTION : INT);
            return RuleEnd::TYPED;
        }
        switch (kind) {
        case PLUS:
            if ((hasIntegerType(a) && hasClockType(b)) || (hasClockType(a) && hasIntegerType(b))) {
                result = make(CLOCK);
            } else if ((hasDiffType(a) && hasIntegerType(b)) || (hasIntegerType(a) && hasDiffType(b))) {
                result = make(DIFF);
            } else if (isFloatingPair(a, b)) {
                result = make(REAL_EXPRESSION);
            }
            break;
        case MINUS:
            if (hasClockType(a) && hasIntegerType(b)) {
                result = make(CLOCK);
            } else if ((hasDiffType(a) && hasIntegerType(b)) || (hasIntegerType(a) && hasDiffType(b))
                       || (hasClockType(a) && hasClockType(b))) {
                result = make(DIFF);
            } else if (isFloatingPair(a, b)) {
                result = make(REAL_EXPRESSION);
            }
            break;
        case MULT: case DIV:
            if (isFloatingPair(a, b)) {
                result = make(REAL_EXPRESSION);
            }
            break;
        // A non-integral operand to these leaves the result unset.
        default:
            // %, bit operations, shifts, minimum and maximum and fractions
            // take integral operands only.
            break;
        }
        return RuleEnd::TYPED;
    }

    // The tests in each case run in a fixed order, and the first that holds decides the type.
    TypeChecker::RuleEnd TypeChecker::typeLogicOrComparison(const expression_t& expr, type_t& result)
    {
        const expression_t& a = expr[0];
        // A negated integral is BOOL and a negated constraint a CONSTRAINT; any other operand
        // leaves the result unset.
        if (expr.getKind() == NOT) {
            if (isIntegral(a)) {
                result = make(BOOL);
            } else if (a.getType().isConstraint()) {
                result = make(CONSTRAINT);
            }
            return RuleEnd::TYPED;
        }

        const expression_t& b = expr[1];
        const auto both = [&a, &b](bool (*inClass)(const expression_t&)) { return inClass(a) && inClass(b); };
        const auto invariant = [](const expression_t& e) { return e.getType().isInvariant(); };
        const auto guard = [](const expression_t& e) { return e.getType().isGuard(); };
        const auto constraint = [](const expression_t& e) { return e.getType().isConstraint(); };
        const auto formula = [](const expression_t& e) { return e.getType().isFormula(); };
        switch (expr.getKind()) {
        // Both operands must be in the same class. The classes are tried from BOOL through
        // INVARIANT, invariants with rates, GUARD and CONSTRAINT to FORMULA.
        case AND:
            if (both(isIntegral)) {
                result = make(BOOL);
            } else if (both(invariant)) {
                result = make(INVARIANT);
            } else if (both(hasInvariantType)) {
                result = make(INVARIANT_WITH_RATES);
            } else if (both(guard)) {
                result = make(GUARD);
            } else if (both(constraint)) {
                result = make(CONSTRAINT);
            } else if (both(formula)) {
                result = make(FORMULA);
            }
            break;
        case OR:
            // No formula alternative: a disjunction beyond constraints
            // cannot be decided on zones.
            if (both(isIntegral)) {
                result = make(BOOL);
            } else if (integralBeside(a, b, invariant)) {
                result = make(INVARIANT);
            } else if (integralBeside(a, b, hasInvariantType)) {
                result = make(INVARIANT_WITH_RATES);
            } else if (integralBeside(a, b, guard)) {
                result = make(GUARD);
            } else if (both(constraint)) {
                result = make(CONSTRAINT);
            }
            break;
        case EQ:
            // Clock comparisons are tested before value equality and become guards. A rate set
            // equal to a value is an invariant with rates.
            if (isClockComparison(a, b)) {
                result = make(GUARD);
            } else if (areEqCompatible(a.getType(), b.getType())) {
                result = make(BOOL);
            } else if (isRateEquation(a, b)) {
                result = make(INVARIANT_WITH_RATES);
            }
            break;
        case NEQ:
            // Clocks are tested first, as for ==: two clocks are equivalent
            // types, and comparing them as integers would be wrong.
            if (isClockComparison(a, b)) {
                // A clock inequality is only a constraint, not a guard.
                result = make(CONSTRAINT);
            } else if (areEqCompatible(a.getType(), b.getType())) {
                result = make(BOOL);
            }
            break;
        // Ordering a clock or difference against an integer, or two clocks, gives an INVARIANT
        // whatever the direction.
        default:  // <, <=, >=, >
            if (both(isIntegral)) {
                result = make(BOOL);
            } else if (isClockComparison(a, b)) {
                result = make(INVARIANT);
            }
            break;
        }
        return RuleEnd::TYPED;
    }
}

namespace ZALT
{
    using namespace Constants;

    // Increments need a modifiable integer and give INT. = needs compatible types, += allows
    // integers and cost variables, and the other compound operators need integral operands. All
    // but += then require a modifiable left side and take its type.
    TypeChecker::RuleEnd TypeChecker::typeAssignment(expression_t& expr, type_t& result)
    {
        const expression_t& a = expr[0];
        const kind_t kind = expr.getKind();
        if (isIncrementOrDecrement(kind)) {
            if (!isModifiableLValue(a)) {
                handleError(a, "$Left_hand_side_value_expected");
                return RuleEnd::REFUSED;
            }
            if (!hasIntegerType(a)) {
                handleError(expr, "$Integer_expected");
                return RuleEnd::REFUSED;
            }
            result = make(INT);
            return RuleEnd::TYPED;
        }

        const expression_t& b = expr[1];
        switch (kind) {
        case ASSIGN:
            if (!areAssignmentCompatible(a.getType(), b.getType())) {
                handleError(expr, "$Incompatible_types");
                return RuleEnd::REFUSED;
            }
            break;
        case ASSPLUS:
            // Reported, yet typed: the update still has a clear meaning.
            if (!((hasIntegerType(a) || hasCostType(a)) && isIntegral(b))) {
                handleError(expr, "$Increment_operator_can_only_be_used_for_integers_and_cost_variables");
            } else if (!isModifiableLValue(a)) {
                handleError(a, "$Left_hand_side_value_expected");
            }
            result = a.getType();
            return RuleEnd::TYPED;
        default:
            if (!isIntegral(a) || !isIntegral(b)) {
                handleError(expr, "$Non-integer_types_must_use_regular_assignment_operator");
                return RuleEnd::REFUSED;
            }
            break;
        }
        if (!isModifiableLValue(a)) {
            handleError(a, "$Left_hand_side_value_expected");
            return RuleEnd::REFUSED;
        }
        result = a.getType();
        return RuleEnd::TYPED;
    }

    // The result is the element type whenever the base is an array; it is set before the index is
    // judged.
    TypeChecker::RuleEnd TypeChecker::typeSubscript(const expression_t& expr, type_t& result)
    {
        const expression_t& array = expr[0];
        const expression_t& index = expr[1];
        const type_t type = array.getType();
        if (!type.is(ARRAY)) {
            handleError(array, "$Array_expected");
            return RuleEnd::REFUSED;
        }
        result = type.getElementType();
        const type_t size = type.getArraySize();
        const type_t indexType = index.getType();
        // An integer-sized array takes any integral index; a scalar-sized one needs an index of
        // the same scalar set.
        if (size.is(INT) && indexType.isIntegral()) {
            return RuleEnd::TYPED;
        }
        if (size.is(SCALAR) && indexType.is(SCALAR)) {
            if (isSameScalarType(size, indexType)) {
                return RuleEnd::TYPED;
            }
            handleError(index, "$Incompatible_type");
            return RuleEnd::REFUSED;
        }
        // Other pairings, such as a scalar index into an integer-sized array, are reported but
        // keep the element type, so typing of the enclosing expression goes on.
        handleError(index, "$Incompatible_type");
        return RuleEnd::TYPED;
    }

    TypeChecker::RuleEnd TypeChecker::typeQuantifier(const expression_t& expr, type_t& result)
    {
        // The bound variable's declared type is checked like a non-constant declaration.
        checkDeclaredType(expr[0].getSymbol().getType(), false);
        const expression_t& body = expr[1];
        const type_t type = body.getType();
        // forall accepts the same classes as a conjunction, exists only BOOL or CONSTRAINT, and
        // sum INT, or a real for clock or double bodies.
        switch (expr.getKind()) {
        case FORALL:
            if (type.isIntegral()) {
                result = make(BOOL);
            } else if (type.isInvariant()) {
                result = make(INVARIANT);
            } else if (hasInvariantType(body)) {
                result = make(INVARIANT_WITH_RATES);
            } else if (type.isGuard()) {
                result = make(GUARD);
            } else if (type.isConstraint()) {
                result = make(CONSTRAINT);
            } else {
                handleError(body, "$Boolean_expected");
            }
            break;
        case EXISTS:
            if (type.isIntegral()) {
                result = make(BOOL);
            } else if (type.isConstraint()) {
                result = make(CONSTRAINT);
            } else {
                handleError(body, "$Boolean_expected");
            }
            break;
        default:  // SUM
            if (type.isIntegral()) {
                result = make(INT);
            } else if (hasClockOrDoubleType(body)) {
                result = make(REAL_EXPRESSION);
            } else {
                handleError(body, "$Integer_expected");
            }
            break;
        }
        // A side effect is reported, but it does not stop the typing.
        if (body.changesAnyVariable()) {
            handleError(body, "$Expression_must_be_side-effect_free");
        }
        return RuleEnd::TYPED;
    }

    // Argument k (from 1, after the callee at 0) is checked against entry k of the function type.
    // E.g. a function type of size 3 called with four operands has arguments 1 and 2 compared. A
    // callee without a function type checks nothing and passes.
    bool TypeChecker::checkCall(const expression_t& expr)
    {
        // A call with the wrong number of arguments was reported when it was
        // built; only the pairs that exist on both sides are compared.
        const type_t function = expr[0].getType();
        const size_t parameters = function.getKind() == FUNCTION ? function.size() : 0;
        bool passed = true;
        // Each pair is checked even after a failure, so that all mismatches are reported.
        for (size_t k = 1; k < expr.getSize() && k < parameters; ++k) {
            if (!checkArgument(function[static_cast<uint32_t>(k)], expr[static_cast<uint32_t>(k)])) {
                passed = false;
            }
        }
        return passed;
    }
}
