#ifndef KORVAL_MODEL_RANGE_H
#define KORVAL_MODEL_RANGE_H

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ZALT
{
    /**
     * A closed interval [lower, upper] of 32-bit integers, empty when upper
     * lies below lower. The default interval is the empty one with the
     * largest lower and the smallest upper bound: the neutral element of
     * join.
     */
    struct range_t
    {
        int32_t lower;
        int32_t upper;

        constexpr range_t() noexcept
            : lower(std::numeric_limits<int32_t>::max()), upper(std::numeric_limits<int32_t>::min())
        {}
        constexpr explicit range_t(int32_t value) noexcept : lower(value), upper(value) {}
        /** Kept as given, not normalised. */
        constexpr range_t(int32_t lower, int32_t upper) noexcept : lower(lower), upper(upper) {}

        constexpr bool operator==(const range_t& other) const noexcept
        {
            return lower == other.lower && upper == other.upper;
        }
        constexpr bool operator!=(const range_t& other) const noexcept { return !(*this == other); }

        /** Compares the lower bounds only. */
        constexpr bool lowerAtMost(const range_t& other) const noexcept { return lower <= other.lower; }

        constexpr bool contains(int32_t value) const noexcept { return lower <= value && value <= upper; }

        constexpr bool isEmpty() const noexcept { return upper < lower; }

        /**
         * The number of values, 0 when empty. Counted in 64 bits: the
         * interval of all 2^32 values has no 32-bit count, and a wrapped
         * 0 would pass for a single value in the range analysis.
         */
        constexpr uint64_t size() const noexcept
        {
            return isEmpty() ? 0 : static_cast<uint64_t>(int64_t(upper) - int64_t(lower)) + 1;
        }

        constexpr range_t intersect(const range_t& other) const noexcept
        {
            return range_t(std::max(lower, other.lower), std::min(upper, other.upper));
        }

        constexpr range_t join(const range_t& other) const noexcept
        {
            return range_t(std::min(lower, other.lower), std::max(upper, other.upper));
        }
    };
}

#endif
