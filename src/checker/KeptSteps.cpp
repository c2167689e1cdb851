/*
 * Helpers for keying and weighing kept zone steps. zonesKey folds every matrix cell into a key
 * with mixKey, sameZones confirms a key match by exact bytes, and zonesBytes estimates a
 * federation's weight against the budget.
 */
#include "checker/KeptSteps.h"

#include "dbm/ZoneBlock.h"

#include <cstring>

uint64_t mixKey(uint64_t key, uint64_t word) noexcept
{
    key ^= word + 0x9e3779b97f4a7c15ull + (key << 6) + (key >> 2);
    return key;
}

uint64_t zonesKey(const dbm::fed_t& zones, uint64_t key) noexcept
{
    for (auto z = zones.begin(); z != zones.end(); ++z) {
        const dbm::bound_t* m = z->getMatrix();
        // A zone's matrix has dimension squared cells; a zone without a matrix adds nothing to the
        // key.
        const size_t cells = static_cast<size_t>(z->getDimension()) * z->getDimension();
        for (size_t k = 0; m != nullptr && k < cells; ++k) {
            key = mixKey(key, static_cast<uint32_t>(m[k]));
        }
    }
    return key;
}

bool sameZones(const dbm::fed_t& a, const dbm::fed_t& b) noexcept
{
    // Federations that share one node are equal without looking at their zones.
    if (a.getNode() == b.getNode()) {
        return true;
    }
    if (a.size() != b.size()) {
        return false;
    }
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        const uint32_t dim = x->getDimension();
        if (dim != y->getDimension()) {
            return false;
        }
        const dbm::bound_t* p = x->getMatrix();
        const dbm::bound_t* q = y->getMatrix();
        // Equal matrix pointers, both null included, count as the same zone.
        if (p != q && (p == nullptr || q == nullptr || std::memcmp(p, q, sizeof(dbm::bound_t) * dim * dim) != 0)) {
            return false;
        }
    }
    return true;
}

uint64_t zonesBytes(const dbm::fed_t& zones) noexcept
{
    return sizeof(dbm::fednode_t) +
           zones.size() * (sizeof(dbm::fdbm_t) + dbm::zoneblock_t::bytes(zones.getDimension()));
}
