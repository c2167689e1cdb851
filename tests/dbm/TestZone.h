#ifndef KORVAL_TESTS_DBM_TESTZONE_H
#define KORVAL_TESTS_DBM_TESTZONE_H

// A raw zone owned by a test, with readable ways to build and inspect it.

#include "dbm/Bound.h"
#include "dbm/RawZone.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

namespace testzone {

/** No upper bound on a delay, as the zone queries report it. */
inline constexpr double inf = std::numeric_limits<double>::infinity();

using dbm::bound_t;
using dbm::boundLE;
using dbm::boundLT;
using dbm::infinity;

struct Zone
{
    uint32_t dim;
    std::vector<bound_t> m;

    /** The unconstrained zone of the dimension. */
    explicit Zone(uint32_t d) : dim(d), m(static_cast<size_t>(d) * d)
    {
        dbm_setUnconstrained(m.data(), dim);
    }

    /** The unconstrained zone intersected with the constraints (must stay non-empty). */
    Zone(uint32_t d, const std::vector<constraint_t>& constraints) : Zone(d)
    {
        bool nonEmpty = dbm_constrainList(m.data(), dim, constraints.data(), constraints.size());
        EXPECT_TRUE(nonEmpty) << "test zone is empty";
    }

    bound_t* data() { return m.data(); }
    const bound_t* data() const { return m.data(); }
    bound_t& operator()(uint32_t i, uint32_t j) { return m[static_cast<size_t>(i) * dim + j]; }
    bound_t operator()(uint32_t i, uint32_t j) const { return m[static_cast<size_t>(i) * dim + j]; }
    bool operator==(const Zone& other) const { return dim == other.dim && m == other.m; }
    bool operator!=(const Zone& other) const { return !(*this == other); }
};

/** x_i - x_j <= c and x_i - x_j < c as constraints. */
inline constraint_t le(uint32_t i, uint32_t j, int32_t c)
{
    return constraint_t{i, j, boundLE(c)};
}

inline constraint_t lt(uint32_t i, uint32_t j, int32_t c)
{
    return constraint_t{i, j, boundLT(c)};
}

using Constraints = std::vector<constraint_t>;

inline Constraints operator+(Constraints a, const Constraints& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/** low <= x_i <= high as two constraints. */
inline Constraints between(uint32_t i, int32_t low, int32_t high)
{
    return {le(0, i, -low), le(i, 0, high)};
}

inline std::ostream& operator<<(std::ostream& out, const Zone& zone)
{
    out << "\n";
    for (uint32_t i = 0; i < zone.dim; ++i) {
        for (uint32_t j = 0; j < zone.dim; ++j) {
            bound_t b = zone(i, j);
            if (b == infinity) {
                out << "   inf";
            } else {
                out << (dbm::isStrict(b) ? "  <" : " <=") << dbm::boundConstant(b);
            }
        }
        out << "\n";
    }
    return out;
}

} // namespace testzone

#endif
