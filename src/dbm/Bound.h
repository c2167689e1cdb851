#ifndef KORVAL_DBM_BOUND_H
#define KORVAL_DBM_BOUND_H

#include <cstdint>

// Encoded bounds of clock differences. A bound on x_i - x_j is one signed
// word: (c << 1) | 1 for "<= c" and c << 1 for "< c". The integer order of
// the words is the order of tightness (a smaller word is a stronger bound,
// and "< c" is below "<= c"), so minimum and maximum are plain integer
// operations. Infinity is the strict bound with the constant 0x3fffffff.
//
// Finite constants lie within [-0x3ffffffe, 0x3ffffffe]; every operation of
// the library assumes that the constants it is given keep all sums within
// that range. Input read from outside (state texts, model constants) must be
// checked against it by the layer that reads it.

namespace dbm {

typedef int32_t bound_t;

/** No bound: the strict bound with the constant 0x3fffffff. */
constexpr bound_t infinity = 0x7ffffffe;
/** The largest word that is a finite bound. */
constexpr bound_t maxFiniteBound = 0x7ffffffd;
/** "<= 0", the diagonal entry of a non-empty zone. */
constexpr bound_t leZero = 1;
/** "< 0". */
constexpr bound_t lsZero = 0;

/** The largest and smallest finite constants. */
constexpr int32_t maxConstant = 0x3ffffffe;
constexpr int32_t minConstant = -0x3ffffffe;
/** Constants that stand for plus and minus infinity in arrays of constants. */
constexpr int32_t infinityConstant = 0x3fffffff;
constexpr int32_t minusInfinityConstant = -0x3fffffff;

/** x_i - x_j <= c. */
constexpr bound_t boundLE(int32_t c)
{
    return static_cast<bound_t>(static_cast<uint32_t>(c) << 1) | 1;
}

/** x_i - x_j < c. */
constexpr bound_t boundLT(int32_t c)
{
    return static_cast<bound_t>(static_cast<uint32_t>(c) << 1);
}

/** The bound with the constant c, non-strict when nonStrict holds. */
constexpr bound_t boundOf(int32_t c, bool nonStrict)
{
    return boundLT(c) | (nonStrict ? 1 : 0);
}

/** The constant of a bound (0x3fffffff for infinity). */
constexpr int32_t boundConstant(bound_t b)
{
    return b >> 1;
}

constexpr bool isStrict(bound_t b)
{
    return (b & 1) == 0;
}

constexpr bool isFinite(bound_t b)
{
    return b <= maxFiniteBound;
}

/**
 * The bound on x_i - x_k obtained from a on x_i - x_j and b on x_j - x_k.
 * Both must be finite; the result is non-strict only when both are.
 */
constexpr bound_t addFinite(bound_t a, bound_t b)
{
    return a + b - ((a | b) & 1);
}

/** As addFinite, but infinity when either operand is infinity. */
constexpr bound_t addBounds(bound_t a, bound_t b)
{
    return (a == infinity || b == infinity) ? infinity : addFinite(a, b);
}

/**
 * The bound of the negated constraint: not (x_i - x_j bounded by b) is
 * x_j - x_i bounded by complement(b). An entry b on (i, j) and an entry e on
 * (j, i) leave no point exactly when e <= complement(b).
 */
constexpr bound_t complement(bound_t b)
{
    return 1 - b;
}

/** The non-strict bound with the same constant; infinity stays infinity. */
constexpr bound_t relax(bound_t b)
{
    return b == infinity ? b : (b | 1);
}

/** The strict bound with the same constant. */
constexpr bound_t strict(bound_t b)
{
    return b & ~1;
}

/** The constraint x_i - x_j bounded by bound. */
struct constraint_t
{
    uint32_t i;
    uint32_t j;
    bound_t bound;
};

/** Order of constraint lists: i, then j (both unsigned), then the bound. */
inline bool operator<(const constraint_t& a, const constraint_t& b)
{
    if (a.i != b.i) {
        return a.i < b.i;
    }
    if (a.j != b.j) {
        return a.j < b.j;
    }
    return a.bound < b.bound;
}

inline bool operator==(const constraint_t& a, const constraint_t& b)
{
    return a.i == b.i && a.j == b.j && a.bound == b.bound;
}

inline bool operator!=(const constraint_t& a, const constraint_t& b)
{
    return !(a == b);
}

} // namespace dbm

// Constraint lists are used unqualified throughout the system.
using dbm::constraint_t;

#endif
