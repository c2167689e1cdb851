/*
 * Steps a parameter tuple like an odometer, first parameter fastest, and substitutes a tuple's
 * values into an expression.
 */
#include "compiler/ParameterDomain.h"

#include "compiler/Compiler.h"

bool ParameterDomain::advance(std::vector<int64_t>& value) const
{
    for (size_t digit = 0; digit < value.size(); ++digit) {
        // With bounds 0..1 and 0..2, {1,0} steps to {0,1}; after {1,2} every digit resets and
        // false is returned.
        if (value[digit] < upper[digit]) {
            ++value[digit];
            return true;
        }
        value[digit] = lower[digit];
    }
    return false;
}

ZALT::expression_t ParameterDomain::substitute(const ZALT::expression_t& expr,
                                               const std::vector<int64_t>& value) const
{
    ZALT::expression_t result = expr;
    for (size_t i = 0; i < symbols.size(); ++i) {
        result = substituteConstant(result, symbols[i], static_cast<int32_t>(value[i]));
    }
    return result;
}
