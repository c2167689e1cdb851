#ifndef KORVAL_COMPILER_PARAMETERDOMAIN_H
#define KORVAL_COMPILER_PARAMETERDOMAIN_H

#include "model/Expression.h"
#include "model/Symbol.h"

#include <cstdint>
#include <vector>

/**
 * The values of a list of bound parameters (edge selects, chart and chart
 * entry parameters), each ranging over its type's bounds. Tuples are
 * enumerated with the first parameter varying fastest; the counters are
 * 64 bits wide, so an upper bound of INT32_MAX still ends the loop.
 */
struct ParameterDomain
{
    std::vector<ZALT::symbol_t> symbols;
    std::vector<int64_t> lower;
    std::vector<int64_t> upper;
    /** The number of tuples: 0 when some range is empty, 1 without parameters; saturated at limit + 1. */
    uint64_t size = 1;

    bool empty() const { return size == 0; }
    /** Steps value to the next tuple; false (and back at the first tuple) after the last. */
    bool advance(std::vector<int64_t>& value) const;
    /** A copy of the expression with every parameter replaced by its value in the tuple. */
    ZALT::expression_t substitute(const ZALT::expression_t& expr, const std::vector<int64_t>& value) const;
};

/** a · b, or limit + 1 when that exceeds limit. */
inline uint64_t saturatingProduct(uint64_t a, uint64_t b, uint64_t limit)
{
    if (a == 0 || b == 0) {
        return 0;
    }
    return a > limit / b ? limit + 1 : a * b;
}

#endif
