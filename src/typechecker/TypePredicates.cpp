/*
 * Pure tests on typed expressions and types that the checker uses to pick its typing rules.
 * Value-class tests read the expression's type through type_t::is. isAssignableType,
 * isValidReturnType and isSameScalarType walk the type tree by node kind, and hasStrictLowerBound
 * walks the expression tree. None of them records an error.
 */
#include "typechecker/TypePredicates.h"

namespace ZALT
{
    using namespace Constants;

    bool hasCostType(const expression_t& expr) { return expr.getType().is(COST); }
    bool hasDiffType(const expression_t& expr) { return expr.getType().is(DIFF); }
    bool hasIntegerType(const expression_t& expr) { return expr.getType().is(INT); }
    bool hasVoidType(const expression_t& expr) { return expr.getType().is(VOID_TYPE); }
    bool hasClockType(const expression_t& expr) { return expr.getType().is(CLOCK); }

    bool isIntegerConstant(const expression_t& expr)
    {
        return expr.getKind() == CONSTANT && expr.getType().is(INT);
    }

    bool hasDoubleType(const expression_t& expr)
    {
        const type_t type = expr.getType();
        return type.is(DOUBLE) || type.is(REAL_EXPRESSION);
    }

    bool hasClockOrDoubleType(const expression_t& expr) { return hasDoubleType(expr) || hasClockType(expr); }

    bool hasNumberType(const expression_t& expr) { return hasDoubleType(expr) || expr.getType().isIntegral(); }

    bool hasInvariantType(const expression_t& expr)
    {
        const type_t type = expr.getType();
        return type.isInvariant() || type.is(INVARIANT_WITH_RATES);
    }

    bool isAssignableType(const type_t& type)
    {
        switch (type.getKind()) {
        case CLOCK: case INT: case BOOL: case SCALAR: case COST:
            return true;
        case ARRAY:
            // An array is assignable when its element type is.
            return isAssignableType(type[0]);
        case STRUCT:
            // A struct is assignable only when every field is; a struct with no fields passes.
            for (uint32_t i = 0; i < type.size(); ++i) {
                if (!isAssignableType(type[i])) {
                    return false;
                }
            }
            return true;
        default:
            // Any other kind decides through its first child, so prefixed or named types defer to
            // what they wrap; a kind with no children is refused.
            return !type.isUnknown() && type.size() > 0 && isAssignableType(type[0]);
        }
    }

    bool isValidReturnType(const type_t& type)
    {
        switch (type.getKind()) {
        case INT: case BOOL: case SCALAR:
            return true;
        case RANGE: case LABEL:
            // A range or a named type returns what it wraps: int[0,5] is valid because int is.
            return isValidReturnType(type[0]);
        case STRUCT:
            for (uint32_t i = 0; i < type.size(); ++i) {
                if (!isValidReturnType(type[i])) {
                    return false;
                }
            }
            return true;
        default:
            // Clocks, arrays, channels and every other kind are refused.
            return false;
        }
    }

    bool hasStrictLowerBound(const expression_t& guard)
    {
        if (guard.empty()) {
            return false;
        }
        // Operands are searched first, so x > 3 inside x > 3 && y < 5 is found.
        for (size_t i = 0; i < guard.getSize(); ++i) {
            if (hasStrictLowerBound(guard[i])) {
                return true;
            }
        }
        switch (guard.getKind()) {
        case LT:
            // The form c < x: an integral bound on the left and a clock on the right.
            return guard[0].getType().isIntegral() && hasClockType(guard[1]);
        case GT:
            return hasClockType(guard[0]) && guard[1].getType().isIntegral();
        default:
            return false;
        }
    }

    bool isSameScalarType(const type_t& a, const type_t& b)
    {
        const auto isWrapper = [](const type_t& type) {
            const kind_t kind = type.getKind();
            return (kind == REF || kind == CONSTANT || kind == META) && type.size() > 0;
        };
        // Reference, constant and meta prefixes are stripped one side at a time until both outer
        // nodes are bare.
        if (isWrapper(a)) {
            return isSameScalarType(a[0], b);
        }
        if (isWrapper(b)) {
            return isSameScalarType(a, b[0]);
        }
        if (a.getKind() == LABEL && b.getKind() == LABEL) {
            // Named types match only when the names agree and the types they wrap agree.
            return a.getLabel(0) == b.getLabel(0) && isSameScalarType(a[0], b[0]);
        }
        if (a.getKind() == SCALAR) {
            // Any two scalar sets match here, since only outer nodes are compared.
            return b.getKind() == SCALAR;
        }
        if (a.getKind() == RANGE && b.getKind() == RANGE) {
            const auto ra = a.getRange();
            const auto rb = b.getRange();
            // Ranges match on their wrapped type and their bounds as written.
            return isSameScalarType(a[0], b[0]) && ra.first.equal(rb.first) && ra.second.equal(rb.second);
        }
        return false;
    }
}
