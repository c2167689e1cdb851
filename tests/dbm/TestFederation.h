#ifndef KORVAL_TESTS_DBM_TESTFEDERATION_H
#define KORVAL_TESTS_DBM_TESTFEDERATION_H

// Federations built by tests with a given list order, and readable views of
// their zones.

#include "dbm/Federation.h"

#include "TestZone.h"
#include "ZoneHandles.h"

#include <gtest/gtest.h>

#include <vector>

namespace testfed {

using dbm::fdbm_t;
using dbm::fed_t;
using dbm::fednode_t;
using dbm::zone_t;
using testzone::Zone;

using testzone::handleOf;

/** A federation whose list holds the zones in this order (built directly, nothing removed). */
inline fed_t fedOf(uint32_t dim, const std::vector<Zone>& zones)
{
    fdbm_t* head = fdbm_t::listEnd;
    for (auto z = zones.rbegin(); z != zones.rend(); ++z) {
        EXPECT_EQ(z->dim, dim);
        head = fdbm_t::create(head);
        head->zone = handleOf(*z);
    }
    return fed_t::adopt(fednode_t::create(dim, static_cast<uint32_t>(zones.size()), head));
}

/** The zones of the federation in list order. */
inline std::vector<Zone> zonesOf(const fed_t& fed)
{
    std::vector<Zone> zones;
    for (const zone_t& z : fed) {
        EXPECT_FALSE(z.isEmpty());
        EXPECT_EQ(z.getDimension(), fed.getDimension());
        Zone copy(z.getDimension());
        z.copyTo(copy.data(), copy.dim);
        zones.push_back(copy);
    }
    EXPECT_EQ(zones.size(), fed.size());
    return zones;
}

/** The two-clock box x0 <= x <= x1, y0 <= y <= y1. */
inline Zone box(int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    using testzone::operator+;
    return Zone(3, testzone::between(1, x0, x1) + testzone::between(2, y0, y1));
}

/** The one-clock zone given by its two bounds on x (lower as the entry (0, 1)). */
inline Zone oneClock(dbm::bound_t lower, dbm::bound_t upper)
{
    Zone z(2);
    z(0, 1) = lower;
    z(1, 0) = upper;
    return z;
}

/** The federation holds exactly the valuations of the zones. */
inline void expectSet(const fed_t& f, uint32_t dim, const std::vector<Zone>& zones)
{
    EXPECT_EQ(f.exactRelation(zones.empty() ? fed_t(dim) : fedOf(dim, zones)), dbm::Equal)
        << testing::PrintToString(zonesOf(f));
}

template <class T>
std::vector<T> reversed(std::vector<T> v)
{
    return std::vector<T>(v.rbegin(), v.rend());
}

/** The zone of one clock x with low <= x <= high (high < 0: no upper bound). */
inline Zone interval(int32_t low, int32_t high)
{
    return high < 0 ? Zone(2, {testzone::le(0, 1, -low)}) : Zone(2, testzone::between(1, low, high));
}

/** The reference count of the block of a zone handle. */
inline uint32_t blockCount(const zone_t& z)
{
    return z.getBlock()->refCount;
}

} // namespace testfed

#endif
