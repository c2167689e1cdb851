/*
 * Decides when two types may meet, from strict equivalence to the looser rules used for
 * comparison, inline if, assignment and parameter passing. areEquivalent is the base that each
 * looser rule falls back on after its own shortcuts. isParameterCompatible first chooses a rule by
 * reference-ness and constness, then uses either equivalence or assignment compatibility. Channels
 * are ordered by channelClass, so a parameter can take stronger channels than its own class.
 */
#include "typechecker/TypeChecker.h"
#include "typechecker/TypePredicates.h"

namespace ZALT
{
    using namespace Constants;

    namespace
    {
        /** Urgent 0, broadcast 1, plain 2: a parameter takes channels of its class or above. */
        int channelClass(const type_t& type)
        {
            // Urgency is tested first, so an urgent broadcast channel counts as urgent.
            if (type.is(URGENT)) {
                return 0;
            }
            return type.is(BROADCAST) ? 1 : 2;
        }

        // Bounds are compared as written, never evaluated.
        bool haveEqualBounds(const type_t& a, const type_t& b)
        {
            const auto ra = a.getRange();
            const auto rb = b.getRange();
            return ra.first.equal(rb.first) && ra.second.equal(rb.second);
        }
    }

    bool TypeChecker::areEquivalent(const type_t& a, const type_t& b) const
    {
        if (a.is(INT) && b.is(INT)) {
            // Two ints differ only when both are ranges with bounds written differently: int[0,5]
            // matches int, but not int[0,N], even if N is 5.
            return !(a.is(RANGE) && b.is(RANGE)) || haveEqualBounds(a, b);
        }
        if ((a.is(BOOL) && b.is(BOOL)) || (a.is(CLOCK) && b.is(CLOCK))) {
            return true;
        }
        if (a.is(CHANNEL) && b.is(CHANNEL)) {
            return channelClass(a) == channelClass(b);
        }
        if (a.is(STRUCT) && b.is(STRUCT)) {
            const uint32_t n = a.getFieldCount();
            if (n != b.getFieldCount()) {
                return false;
            }
            for (uint32_t i = 0; i < n; ++i) {
                // Fields are paired by position, so the same fields in another order do not match.
                if (a.getFieldLabel(i) != b.getFieldLabel(i) || !areEquivalent(a.getChild(i), b.getChild(i))) {
                    return false;
                }
            }
            return true;
        }
        if (a.is(ARRAY) && b.is(ARRAY)) {
            const type_t sa = a.getArraySize();
            const type_t sb = b.getArraySize();
            bool sameSize = false;
            // Both sizes must be integer ranges or both scalar sets; a mixed pair never matches.
            if (sa.is(INT) && sb.is(INT)) {
                sameSize = haveEqualBounds(sa, sb);
            } else if (sa.is(SCALAR) && sb.is(SCALAR)) {
                sameSize = isSameScalarType(sa, sb);
            }
            return sameSize && areEquivalent(a.getElementType(), b.getElementType());
        }
        if (a.is(SCALAR) && b.is(SCALAR)) {
            return isSameScalarType(a, b);
        }
        return false;
    }

    bool TypeChecker::areEqCompatible(const type_t& left, const type_t& right) const
    {
        return (left.isIntegral() && right.isIntegral()) || areEquivalent(left, right);
    }

    bool TypeChecker::areInlineIfCompatible(const type_t& thenType, const type_t& elseType) const
    {
        return areEqCompatible(thenType, elseType);
    }

    bool TypeChecker::areAssignmentCompatible(const type_t& target, const type_t& value) const
    {
        // A clock target accepts integers, doubles, real expressions and other clocks.
        if (target.is(CLOCK)
            && (value.isIntegral() || value.is(DOUBLE) || value.is(REAL_EXPRESSION) || value.is(CLOCK))) {
            return true;
        }
        // Ranges are not compared: leaving one is a matter of run time.
        return (target.isIntegral() && value.isIntegral()) || areEquivalent(target, value);
    }

    bool TypeChecker::isParameterCompatible(const type_t& parameter, const expression_t& argument) const
    {
        const bool reference = parameter.is(REF);
        const bool constant = parameter.isConstant();
        const bool lvalue = isModifiableLValue(argument);
        const type_t type = argument.getType();
        // A non-constant reference must be bound to something writable.
        if (reference && !constant && !lvalue) {
            return false;
        }
        if (parameter.is(CHANNEL) && type.is(CHANNEL)) {
            // Example: an urgent parameter (0) takes broadcast (1) and plain (2) channels, while a
            // plain parameter takes only plain ones.
            return channelClass(parameter) <= channelClass(type);
        }
        if (reference && lvalue) {
            // A reference bound to a writable target aliases it, so the types must be equivalent.
            return areEquivalent(type, parameter);
        }
        // A value parameter, or a constant reference to a non-writable argument, follows the
        // assignment rules.
        return areAssignmentCompatible(parameter, type);
    }
}
