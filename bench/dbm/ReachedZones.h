#ifndef KORVAL_BENCH_DBM_REACHEDZONES_H
#define KORVAL_BENCH_DBM_REACHEDZONES_H

// Zones like those a search reaches, for the benchmarks of the zone forms
// and of the state stores: short random runs from the zero point, each step
// a delay followed by an invariant, a guard or a difference guard (or
// nothing), sometimes with a reset, so that the zones have the equal clocks
// and the sparse constraints of reached states.

#include "dbm/Bound.h"
#include "dbm/RawZone.h"

#include <cstdint>
#include <random>
#include <vector>

/** A random reached zone of the dimension after 2 dim steps, drawn from the engine. */
inline std::vector<dbm::bound_t> bench_reachedZone(uint32_t dim, std::mt19937& random)
{
    auto below = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
    auto clock = [&] { return 1 + below(dim - 1); };
    std::vector<dbm::bound_t> zone(size_t(dim) * dim, dbm::leZero); // every clock 0
    for (uint32_t step = 0; step < 2 * dim; ++step) {
        std::vector<dbm::bound_t> next = zone;
        dbm_up(next.data(), dim);
        bool nonEmpty = true;
        switch (below(4)) {
        case 0: // invariant
            nonEmpty = dbm_constrain(next.data(), dim, clock(), 0, dbm::boundLE(static_cast<int32_t>(below(30))));
            break;
        case 1: // guard
            nonEmpty = dbm_constrain(next.data(), dim, 0, clock(), dbm::boundLE(-static_cast<int32_t>(below(20))));
            break;
        case 2: { // difference guard
            const uint32_t i = clock(), j = clock();
            if (i != j) {
                nonEmpty = dbm_constrain(next.data(), dim, i, j, dbm::boundLT(static_cast<int32_t>(below(10))));
            }
            break;
        }
        default:
            break;
        }
        if (nonEmpty && below(3) == 0) {
            dbm_assignValue(next.data(), dim, clock(), 0);
        }
        if (nonEmpty) {
            zone.swap(next);
        }
    }
    return zone;
}

#endif
