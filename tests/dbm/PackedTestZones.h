#ifndef KORVAL_TESTS_DBM_PACKEDTESTZONES_H
#define KORVAL_TESTS_DBM_PACKEDTESTZONES_H

// Seeded random closed zones for the packed forms, and packing helpers that
// own the packed words. The zones cover what decides the form: dimension,
// density, classes of clocks with fixed differences, clocks fixed to a
// value, and constants on both sides of the 16-bit limit.

#include "dbm/PackedZone.h"
#include "dbm/PackedZoneOperations.h"

#include "TestZone.h"

#include <random>
#include <vector>

namespace packedtest {

using testzone::Zone;

/** A packed form owned by the test (no reserved words). */
struct Packed
{
    std::vector<uint32_t> words;

    const uint32_t* data() const { return words.data(); }
    uint32_t header() const { return words[0]; }
};

/** Calls pack (an encoder call taking context, alloc, free and reserved) and keeps the form. */
template <typename Pack>
Packed packWith(Pack pack)
{
    struct Recorder
    {
        std::vector<uint32_t> block;
        static uint32_t* alloc(uint32_t n, void* context)
        {
            Recorder* self = static_cast<Recorder*>(context);
            self->block.assign(n, 0xdeadbeef);
            return self->block.data();
        }
    } recorder;
    uint32_t* start = pack(&recorder, &Recorder::alloc);
    EXPECT_EQ(start, recorder.block.data());
    return Packed{recorder.block};
}

inline Packed pack(const Zone& zone, bool minimalGraph, bool use16)
{
    return packWith([&](void* context, dbm::packalloc_t alloc) {
        return dbm_pack(zone.data(), zone.dim, minimalGraph, use16, context, alloc, nullptr, 0);
    });
}

/** dbm_packAnalyzed on a freshly computed minimal graph. */
inline Packed packAnalyzed(const Zone& zone, bool use16)
{
    std::vector<uint32_t> bits(dbm_bitMatrixWords(zone.dim));
    const uint32_t count = dbm_markMinimalGraph(zone.data(), zone.dim, bits.data());
    return packWith([&](void* context, dbm::packalloc_t alloc) {
        return dbm_packAnalyzed(zone.data(), zone.dim, bits.data(), count, use16, context, alloc, nullptr, 0);
    });
}

inline Zone unpacked(const Packed& packed, uint32_t dim)
{
    Zone zone(dim);
    std::fill(zone.m.begin(), zone.m.end(), 0x5a5a5a5a);
    EXPECT_EQ(dbm_unpack(zone.data(), packed.data()), dim);
    return zone;
}

class ZoneMaker
{
public:
    explicit ZoneMaker(uint32_t seed) : engine_(seed) {}

    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine_); }
    int32_t between(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(engine_); }
    bool chance(int percent) { return below(100) < static_cast<uint32_t>(percent); }

    /** Mostly small dimensions, some past the couple widths of 4-bit indices. */
    uint32_t dimension()
    {
        static const uint32_t dims[] = {1, 2, 2, 3, 3, 4, 5, 6, 8, 10, 12, 16, 17, 24, 30, 40};
        return dims[below(sizeof dims / sizeof dims[0])];
    }

    /**
     * The chain of zones made by constraining the unconstrained zone of dim
     * one random constraint at a time (each non-empty and closed, each
     * included in the ones before it). The last is the zone.
     */
    std::vector<Zone> chain(uint32_t dim)
    {
        std::vector<Zone> zones{Zone(dim)};
        if (dim < 2) {
            return zones;
        }
        // The scale of the constants: mostly small, sometimes at the 16-bit limit or far past it.
        const int32_t scale = chance(70) ? 1 : chance(60) ? 16383 : 300000;
        const uint32_t steps = below(3 * dim + 2);
        for (uint32_t s = 0; s < steps; ++s) {
            Zone next = zones.back();
            uint32_t i = below(dim);
            uint32_t j = below(dim - 1);
            j += j >= i ? 1 : 0;
            const int32_t c = constant(i, scale);
            bool nonEmpty = dbm_constrain(next.data(), dim, i, j, dbm::boundOf(c, chance(60)));
            if (nonEmpty && chance(20)) {
                // A fixed difference (or a fixed value when one side is clock 0).
                nonEmpty = dbm_constrain(next.data(), dim, j, i, dbm::boundLE(-c));
            }
            if (nonEmpty && next != zones.back()) {
                zones.push_back(next);
            }
        }
        return zones;
    }

    Zone zone(uint32_t dim) { return chain(dim).back(); }

private:
    int32_t constant(uint32_t i, int32_t scale)
    {
        if (scale == 1) {
            return i == 0 ? -between(0, 12) : between(-6, 14);
        }
        const int32_t c = scale + between(-3, 3);
        return i == 0 ? -c : (chance(50) ? c : -c + between(0, 2 * scale));
    }

    std::mt19937 engine_;
};

} // namespace packedtest

#endif
