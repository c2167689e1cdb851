#ifndef KORVAL_TESTS_DBM_RANDOMFEDERATIONS_H
#define KORVAL_TESTS_DBM_RANDOMFEDERATIONS_H

// Seeded random zones and federations with small integer constants, and an
// exact membership test of rational points (clock values k / scale) that
// does not go through the library, to check the federation algorithms
// against.

#include "dbm/Federation.h"

#include "TestFederation.h"
#include "TestZone.h"

#include <random>
#include <vector>

namespace testfed {

/** Whether the point (v[i] / scale for clock i, v[0] = 0) satisfies every entry of the matrix. */
inline bool holds(const dbm::bound_t* m, uint32_t dim, const int32_t* v, int32_t scale)
{
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            const dbm::bound_t b = m[static_cast<size_t>(i) * dim + j];
            if (i == j || b == dbm::infinity) {
                continue;
            }
            const int64_t difference = static_cast<int64_t>(v[i]) - v[j];
            const int64_t limit = static_cast<int64_t>(dbm::boundConstant(b)) * scale;
            if (dbm::isStrict(b) ? difference >= limit : difference > limit) {
                return false;
            }
        }
    }
    return true;
}

inline bool inFederation(const fed_t& f, const int32_t* v, int32_t scale)
{
    for (const zone_t& z : f) {
        if (holds(z.getMatrix(), f.getDimension(), v, scale)) {
            return true;
        }
    }
    return false;
}

/**
 * Visits every point whose clocks are multiples of 1 / scale in [0, top];
 * stops when visit returns false.
 */
template <class Visit>
void forEachGridPoint(uint32_t dim, int32_t scale, int32_t top, Visit visit)
{
    std::vector<int32_t> v(dim, 0);
    for (;;) {
        if (!visit(v.data())) {
            return;
        }
        uint32_t i = 1;
        while (i < dim && ++v[i] > top * scale) {
            v[i++] = 0;
        }
        if (i >= dim) {
            return;
        }
    }
}

class RandomFederations
{
public:
    explicit RandomFederations(uint32_t seed) : engine(seed) {}

    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine); }

    /**
     * A zone whose clocks lie in [0, 8] (when bounded; otherwise some
     * clocks have no upper bound), cut by one to three random constraints
     * that leave it non-empty.
     */
    Zone zone(uint32_t dim, bool bounded)
    {
        Zone z(dim);
        for (uint32_t i = 1; i < dim; ++i) {
            if (bounded || below(3) != 0) {
                dbm_constrain(z.data(), dim, i, 0, dbm::boundLE(static_cast<int32_t>(3 + below(6))));
            }
        }
        const uint32_t cuts = 1 + below(3);
        for (uint32_t k = 0; k < cuts && dim > 1; ++k) {
            const uint32_t i = below(dim);
            uint32_t j = below(dim - 1);
            j += j >= i ? 1 : 0;
            const int32_t c = i == 0 ? -static_cast<int32_t>(below(6)) : static_cast<int32_t>(below(9)) - 3;
            Zone next = z;
            if (dbm_constrain(next.data(), dim, i, j, dbm::boundOf(c, below(2) == 0))) {
                z = next;
            }
        }
        return z;
    }

    /** One to maxZones zones in the order drawn; they may overlap. */
    fed_t federation(uint32_t dim, uint32_t maxZones, bool bounded)
    {
        std::vector<Zone> zones;
        const uint32_t n = 1 + below(maxZones);
        for (uint32_t k = 0; k < n; ++k) {
            zones.push_back(zone(dim, bounded));
        }
        return fedOf(dim, zones);
    }

    /** A point whose clocks are multiples of 1 / scale in [0, top]. */
    std::vector<int32_t> point(uint32_t dim, int32_t scale, int32_t top)
    {
        std::vector<int32_t> v(dim, 0);
        for (uint32_t i = 1; i < dim; ++i) {
            v[i] = static_cast<int32_t>(below(static_cast<uint32_t>(top * scale + 1)));
        }
        return v;
    }

private:
    std::mt19937 engine;
};

} // namespace testfed

#endif
