#ifndef KORVAL_COMPILER_ARITHMETIC_H
#define KORVAL_COMPILER_ARITHMETIC_H

#include <cstdint>

// The integer semantics of the bytecode, shared by the interpreter and the
// constant folding of the optimiser so that both compute alike. Values are
// 32-bit two's complement and wrap around; the wrapping is done on unsigned
// words, where it is defined.

namespace arith
{
    inline int32_t plus(int32_t a, int32_t b)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    }

    inline int32_t mult(int32_t a, int32_t b)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    }

    inline int32_t negate(int32_t a)
    {
        return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    }

    /** Truncating division, b != 0; INT32_MIN / -1 wraps to INT32_MIN instead of trapping. */
    inline int32_t divide(int32_t a, int32_t b)
    {
        return b == -1 ? negate(a) : a / b;
    }

    /** Remainder with the sign of a, b != 0; anything % -1 is 0. */
    inline int32_t modulo(int32_t a, int32_t b)
    {
        return b == -1 ? 0 : a % b;
    }

    /** a shifted left by b mod 32, b >= 0. */
    inline int32_t shiftLeft(int32_t a, int32_t b)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31));
    }

    /** a shifted right by b mod 32, copying the sign in, b >= 0. */
    inline int32_t shiftRight(int32_t a, int32_t b)
    {
        const int32_t n = b & 31;
        return a >= 0 ? a >> n : static_cast<int32_t>(~(~static_cast<uint32_t>(a) >> n));
    }

    /** The encoded bound of x_i - x_j <= c (strict false) or < c (strict true). */
    inline int32_t bound(int32_t c, bool strict)
    {
        return static_cast<int32_t>((static_cast<uint32_t>(c) << 1) | (strict ? 0u : 1u));
    }
}

#endif
