#ifndef KORVAL_TYPECHECKER_TYPEPREDICATES_H
#define KORVAL_TYPECHECKER_TYPEPREDICATES_H

#include "model/Expression.h"
#include "model/Type.h"

namespace ZALT
{
    // Value classes of typed expressions. They ask type_t::is, which looks
    // through prefixes, names, ranges and references.

    bool hasCostType(const expression_t& expr);
    bool hasDiffType(const expression_t& expr);
    /** int, not bool. */
    bool hasIntegerType(const expression_t& expr);
    bool isIntegerConstant(const expression_t& expr);
    bool hasVoidType(const expression_t& expr);
    bool hasClockType(const expression_t& expr);
    /** A double or a value computed in floating point. */
    bool hasDoubleType(const expression_t& expr);
    bool hasClockOrDoubleType(const expression_t& expr);
    /** A double or an int or a bool. */
    bool hasNumberType(const expression_t& expr);
    /** An invariant, possibly with rate equations. */
    bool hasInvariantType(const expression_t& expr);

    /** Whether values of the type can be assigned (by the node's own kind). */
    bool isAssignableType(const type_t& type);
    /** Whether a function may return values of the type. */
    bool isValidReturnType(const type_t& type);
    /** Whether a guard bounds a clock strictly from below (c < x or x > c). */
    bool hasStrictLowerBound(const expression_t& guard);
    /** Whether the two types name the same scalar set, by their outer nodes. */
    bool isSameScalarType(const type_t& a, const type_t& b);
}

#endif
