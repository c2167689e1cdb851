// Packed zone forms: the exact words of the small forms, the thresholds at
// which the widths change, the choice of the smallest form, the allocation
// contract of the encoders, the minimal graph, and seeded round trips
// through every form.

#include "dbm/PackedZone.h"
#include "dbm/PackedZoneOperations.h"
#include "dbm/RawZone.h"
#include "dbm/RawZoneRelations.h"

#include "base/DataAllocator.h"

#include "PackedTestZones.h"
#include "TestZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

using namespace testzone;
using namespace packedtest;
using namespace dbm::packed;

namespace {

constexpr uint32_t packedSeed = 0x70616b64;

// Reads the k-th signed 16-bit entry after the header word; memcpy avoids alignment and aliasing
// trouble, and which half of a word is k = 0 follows the host byte order.
int16_t half(const Packed& packed, size_t k)
{
    int16_t value;
    std::memcpy(&value, reinterpret_cast<const char*>(packed.data() + 1) + 2 * k, sizeof value);
    return value;
}

struct Flags
{
    bool minimalGraph;
    bool use16;
};

// The order matters: RoundTripThroughEveryForm takes index 1 as the plain 16-bit copy and index 3
// as the 16-bit minimal-graph form.
const Flags allFlags[] = {{false, false}, {false, true}, {true, false}, {true, true}};

/** The bits of a minimal graph as a list of positions. */
std::vector<uint32_t> positions(const std::vector<uint32_t>& bits, uint32_t dim)
{
    // Bit p sits in word p >> 5 at bit p & 31, with p = i * dim + j in row-major order; for dim 3,
    // p = 5 is word 0, bit 5, the entry (1, 2).
    std::vector<uint32_t> list;
    // Only the dim * dim real positions are read, so spare bits in the last word never show up as
    // entries.
    for (uint32_t p = 0; p < dim * dim; ++p) {
        if ((bits[p >> 5] >> (p & 31)) & 1) {
            list.push_back(p);
        }
    }
    return list;
}

/** The zone made of the marked entries alone (every other entry infinity), closed. */
Zone closureOfMarked(const Zone& zone, const std::vector<uint32_t>& marked)
{
    // Starts from no constraints at all: every entry infinite except the zero diagonal, so only
    // the copied entries can shape the closure.
    Zone result(zone.dim);
    std::fill(result.m.begin(), result.m.end(), infinity);
    for (uint32_t k = 0; k < zone.dim; ++k) {
        result(k, k) = dbm::leZero;
    }
    for (uint32_t p : marked) {
        result.m[p] = zone.m[p];
    }
    // Closing spreads the marked bounds to every implied entry; the result equals the zone only if
    // the marked set implies all of it.
    EXPECT_TRUE(dbm_close(result.data(), zone.dim));
    return result;
}

} // namespace

TEST(PackedZoneTest, UnconstrainedZoneIsOneWord)
{
    for (uint32_t dim : {2u, 3u, 5u, 16u, 17u, 40u, 257u}) {
        SCOPED_TRACE(dim);
        const Zone zone(dim);
        for (const Flags& flags : allFlags) {
            const Packed packed = pack(zone, flags.minimalGraph, flags.use16);
            // Other dimensions in copy mode are not checked here; only the minimal-graph mode, and
            // the two-clock copy, must give the single header word.
            if (flags.minimalGraph || dim == 2) {
                ASSERT_EQ(packed.words, std::vector<uint32_t>{dim | 0x60000});
                EXPECT_EQ(dbm_packedGetSize(packed.data()), 1u);
                EXPECT_EQ(unpacked(packed, dim), zone);
            }
        }
        EXPECT_EQ(packAnalyzed(zone, true).words, std::vector<uint32_t>{dim | 0x60000});
    }
}

TEST(PackedZoneTest, DimensionOne)
{
    const Zone zone(1);
    for (const Flags& flags : allFlags) {
        EXPECT_EQ(pack(zone, flags.minimalGraph, flags.use16).words, std::vector<uint32_t>{1});
    }
    // The pattern ensures the check below sees a value written by dbm_unpack, not one that was
    // already there.
    bound_t d = 0x5a5a5a5a;
    const uint32_t one = 1;
    // A bare header of 1 is a complete dimension-1 form: the call returns dimension 1 and writes
    // only the diagonal entry, 1.
    EXPECT_EQ(dbm_unpack(&d, &one), 1u);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(dbm_packedGetSize(&one), 1u);

    // Through the analysed path dimension 1 is the unconstrained header.
    const Packed analyzed = packAnalyzed(zone, false);
    EXPECT_EQ(analyzed.words, std::vector<uint32_t>{0x60001});
    d = 0x5a5a5a5a;
    EXPECT_EQ(dbm_unpack(&d, analyzed.data()), 1u);
    EXPECT_EQ(d, 1);
}

TEST(PackedZoneTest, DimensionTwoTakesTheSmallestCopyWhateverTheFlags)
{
    struct Case
    {
        Constraints constraints;
        std::vector<uint32_t> header;
        std::vector<int32_t> entries; // (0, 1) and (1, 0)
    };
    // Each entry is 2c + 1 for <= c and 2c for < c; le(1, 0, 5) gives 11, and x1 >= 0 gives 1. For
    // le(1, 0, 20000), 40001 is too wide for 16 bits, so the header is plain 2. For le(0, 1,
    // -16384), the magnitude of -32767 is also too wide.
    const Case cases[] = {
        {{le(1, 0, 5)}, {0x10002}, {1, 11}},
        {{le(0, 1, -3)}, {0x10002}, {-5, 32766}},
        {{le(1, 0, 16382)}, {0x10002}, {1, 32765}},
        // Too large for 16 bits: the 32-bit copy, three words.
        {{le(1, 0, 20000)}, {2}, {1, 40001}},
        {{lt(0, 1, -16383)}, {0x10002}, {-32766, 32766}},
        {{le(0, 1, -16384)}, {2}, {-32767, infinity}},
    };
    for (const Case& c : cases) {
        const Zone zone(2, c.constraints);
        SCOPED_TRACE(::testing::Message() << zone);
        for (const Flags& flags : allFlags) {
            const Packed packed = pack(zone, flags.minimalGraph, flags.use16);
            ASSERT_EQ(packed.header(), c.header[0]);
            // A plain header of 2 is the 32-bit copy: the (0, 1) and (1, 0) entries follow as one
            // word each.
            if (packed.header() == 2) {
                EXPECT_EQ(packed.words, (std::vector<uint32_t>{2, uint32_t(c.entries[0]), uint32_t(c.entries[1])}));
            } else {
                ASSERT_EQ(packed.words.size(), 2u);
                EXPECT_EQ(half(packed, 0), c.entries[0]);
                EXPECT_EQ(half(packed, 1), c.entries[1]);
            }
            EXPECT_EQ(dbm_packedGetSize(packed.data()), packed.words.size());
            EXPECT_EQ(unpacked(packed, 2), zone);
        }
    }
}

TEST(PackedZoneTest, EqualClocksAreStoredAsACycle)
{
    // x1 = x2 and x1 <= 5: the class {1, 2} as (1, 2), (2, 1), with (1, 0);
    // x1 >= 0 is part of the minimal graph but never stored.
    const Zone zone(3, Constraints{le(1, 2, 0), le(2, 1, 0), le(1, 0, 5)});
    std::vector<uint32_t> bits(1);
    // In row-major order for dim 3, positions 1, 3, 5 and 7 are (0, 1), (1, 0), (1, 2) and (2, 1).
    EXPECT_EQ(dbm_markMinimalGraph(zone.data(), 3, bits.data()), 4u);
    EXPECT_EQ(bits[0], (1u << 1) | (1u << 3) | (1u << 5) | (1u << 7));
    // Position 1, the bound x1 >= 0 stored as leZero, is unmarked; the three other positions
    // remain.
    EXPECT_EQ(dbm_unmarkZeroLowerBounds(zone.data(), 3, bits.data(), 4), 3u);
    EXPECT_EQ(bits[0], (1u << 3) | (1u << 5) | (1u << 7));

    // 32-bit: bit matrix (5 words) ties with couples and wins; the copy takes 7.
    const Packed wide = pack(zone, true, false);
    // After the header come 11 (x1 <= 5), then 1 and 1 (the two zero-weight cycle edges), then the
    // bit matrix 0xa8 = bits 3, 5 and 7. The count 3 is stored from bit 22 of the header.
    EXPECT_EQ(wide.words, (std::vector<uint32_t>{3 | 0x40000 | 3u << 22, 11, 1, 1, 0xa8}));
    EXPECT_EQ(unpacked(wide, 3), zone);

    // 16-bit: copy, bit matrix and couples all take 4 words; the copy wins.
    const Packed narrow = pack(zone, true, true);
    ASSERT_EQ(narrow.header(), 0x10003u);
    ASSERT_EQ(narrow.words.size(), 4u);
    // The six off-diagonal entries in row-major order: (0,1), (0,2), (1,0), (1,2), (2,0), (2,1).
    // Six halves fill three words, which gives four with the header.
    const int32_t entries[] = {1, 1, 11, 1, 11, 1};
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(half(narrow, k), entries[k]) << k;
    }
    EXPECT_EQ(unpacked(narrow, 3), zone);
}

TEST(PackedZoneTest, SixteenBitEntriesUpToMagnitude32765)
{
    struct Case
    {
        Constraints constraints;
        bool half;
    };
    // A 16-bit form is used only while every stored entry has magnitude at most 32765. These cases
    // sit on both sides of that limit.
    const Case cases[] = {
        {{le(1, 0, 16382)}, true},    // word 32765
        {{lt(1, 0, 16383)}, false},   // word 32766: the infinity of the 16-bit copies
        {{lt(0, 1, -16383)}, true},   // word -32766, magnitude 32765
        {{le(0, 1, -16384)}, false},  // word -32767, magnitude 32766
        {{le(1, 0, 8192), le(2, 0, 8191)}, false}, // words 16385 and 16383: OR 32767
        {{le(1, 0, 8192), le(2, 0, 8190)}, true},  // words 16385 and 16381: OR 16381 | 16385
    };
    for (const Case& c : cases) {
        const Zone zone(3, c.constraints);
        SCOPED_TRACE(::testing::Message() << zone);
        for (bool minimalGraph : {false, true}) {
            const Packed narrow = pack(zone, minimalGraph, true);
            EXPECT_EQ((narrow.header() & 0x10000) != 0, c.half);
            EXPECT_EQ(unpacked(narrow, 3), zone);
            // Without use16, the 0x10000 bit is never set, even when every entry would fit.
            EXPECT_EQ(pack(zone, minimalGraph, false).header() & 0x10000, 0u);
        }
    }
}

TEST(PackedZoneTest, CoupleWidthGrowsAtDimensions17And257)
{
    struct Case
    {
        uint32_t dim;
        uint32_t code;
        uint32_t couple; // (1, 2)
    };
    // Couples pack the row and column in 4-, 8- or 16-bit fields chosen by dimension. So (1, 2)
    // reads 1 | 2 << 4 = 0x21, 1 | 2 << 8 = 0x201 or 1 | 2 << 16 = 0x20001.
    const Case cases[] = {{3, 0, 0x21}, {16, 0, 0x21}, {17, 1, 0x201}, {256, 1, 0x201}, {257, 2, 0x20001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dim);
        // x1 - x2 <= 5 is the one stored constraint.
        const Zone zone(c.dim, Constraints{le(1, 2, 5)});
        const Packed narrow = pack(zone, true, true);
        // The couple-width code sits at bit 19 and the stored count, here 1, at bit 22.
        const uint32_t header = c.dim | 0x70000 | c.code << 19 | 1u << 22;
        if (c.dim == 3) {
            // Copy (4 words) and couples (3) against the bit matrix (3): the bit matrix.
            EXPECT_EQ(narrow.words, (std::vector<uint32_t>{c.dim | 0x50000 | 1u << 22, 11, 1u << 5}));
        } else {
            ASSERT_EQ(narrow.words.size(), 3u);
            EXPECT_EQ(narrow.header(), header);
            EXPECT_EQ(half(narrow, 0), 11);
            // One 16-bit bound leaves half a word, which is zero-filled so the couples start on a
            // word boundary.
            EXPECT_EQ(half(narrow, 1), 0); // the half-word after an odd count
            EXPECT_EQ(narrow.words[2], c.couple);
        }
        EXPECT_EQ(unpacked(narrow, c.dim), zone);
        const Packed wide = pack(zone, true, false);
        if (c.dim > 3) {
            // The 32-bit form is the same minus the 0x10000 bit, with 11 filling a whole word.
            EXPECT_EQ(wide.words, (std::vector<uint32_t>{header & ~0x10000u, 11, c.couple}));
        }
        EXPECT_EQ(unpacked(wide, c.dim), zone);
    }
}

TEST(PackedZoneTest, CountMovesToTheSecondWordAt1024)
{
    // Clocks 1 to 32 with every difference at most 10 and every clock at
    // most 20: no entry follows from two others, so all 32 * 31 differences
    // and 32 upper bounds are kept, 1024 constraints. Raising x1 - x2 to 20
    // makes it follow from x1 <= 20 and x2 >= 0: 1023. Clocks 33 to 46 are
    // free, which makes the bit matrix smaller than the copy.
    const uint32_t dim = 47;
    for (uint32_t stored : {1024u, 1023u}) {
        SCOPED_TRACE(stored);
        Zone zone(dim);
        for (uint32_t i = 1; i <= 32; ++i) {
            // Every clock in 1..32 is bounded by 20, and each pair differs by at most 10; columns
            // 33..46 get 20 so that the free clocks stay consistent.
            zone(i, 0) = boundLE(20);
            for (uint32_t j = 1; j <= 32; ++j) {
                zone(i, j) = i == j ? dbm::leZero : boundLE(10);
            }
            for (uint32_t j = 33; j < dim; ++j) {
                zone(i, j) = boundLE(20);
            }
        }
        if (stored == 1023) {
            zone(1, 2) = boundLE(20);
        }
        ASSERT_TRUE(dbm_isValid(zone.data(), dim));
        for (bool use16 : {false, true}) {
            const Packed packed = pack(zone, true, use16);
            const uint32_t header = packed.header();
            EXPECT_EQ(header & 0x1fffff, dim | (use16 ? 0x50000u : 0x40000u));
            if (stored == 1024) {
                // At 1024 only bit 21 is set above the other fields, and the count moves to the
                // next word; 1023 still fits in the header from bit 22.
                EXPECT_EQ(header >> 21, 1u);
                EXPECT_EQ(packed.words[1], 1024u);
            } else {
                EXPECT_EQ(header >> 21, 1023u << 1);
            }
            // 16-bit bounds pair up, rounding up: 1023 bounds need 512 words, and 1024 need 512
            // words plus the separate count word.
            const uint32_t boundWords = use16 ? (stored + 1) / 2 : stored;
            EXPECT_EQ(packed.words.size(), 1 + (stored == 1024 ? 1 : 0) + boundWords + dbm_bitMatrixWords(dim));
            EXPECT_EQ(dbm_packedGetSize(packed.data()), packed.words.size());
            EXPECT_EQ(unpacked(packed, dim), zone);
        }
    }
}

TEST(PackedZoneTest, EncodersLeaveTheReservedWordsToTheCaller)
{
    struct Recorder
    {
        std::vector<uint32_t> block;
        uint32_t asked = 0;
        // Fills the block with a marker so that words the encoder leaves alone can be told apart
        // from words it wrote.
        static uint32_t* alloc(uint32_t n, void* context)
        {
            Recorder* self = static_cast<Recorder*>(context);
            self->asked = n;
            self->block.assign(n, 0xdeadbeef);
            return self->block.data();
        }
        // Any call fails the test: the encoders must never release the block they asked for.
        static void release(uint32_t*, uint32_t, void*) { ADD_FAILURE() << "an encoder released memory"; }
    };
    ZoneMaker maker(packedSeed);
    for (int trial = 0; trial < 200; ++trial) {
        const uint32_t dim = maker.dimension();
        const Zone zone = maker.zone(dim);
        // From zero to three words are reserved in front of the packed form, so the no-reserve
        // case is covered too.
        const uint32_t reserved = maker.below(4);
        Recorder recorder;
        const bool minimalGraph = maker.chance(50), use16 = maker.chance(50);
        uint32_t* start = dbm_pack(zone.data(), dim, minimalGraph, use16, &recorder, &Recorder::alloc,
                                   &Recorder::release, reserved);
        ASSERT_EQ(start, recorder.block.data());
        for (uint32_t k = 0; k < reserved; ++k) {
            EXPECT_EQ(start[k], 0xdeadbeef);
        }
        // The request must be exact: the reserved words plus the packed size, with no slack.
        EXPECT_EQ(recorder.asked, reserved + dbm_packedGetSize(start + reserved));
        Zone back(dim);
        EXPECT_EQ(dbm_unpack(back.data(), start + reserved), dim);
        EXPECT_EQ(back, zone);
    }
}

TEST(PackedZoneTest, FailedAllocationThrowsBadAlloc)
{
    // A lambda with no capture converts to the plain function pointer that dbm_pack takes; a null
    // return must surface as std::bad_alloc.
    auto refuse = [](uint32_t, void*) -> uint32_t* { return nullptr; };
    // The set covers the one-word forms, the 16-bit and 32-bit two-clock copies, and larger free
    // and constrained zones, so every allocation site is reached.
    std::vector<Zone> zones{Zone(1), Zone(2), Zone(2, Constraints{le(1, 0, 5)}), Zone(2, Constraints{le(1, 0, 90000)}),
                            Zone(5), Zone(5, Constraints{le(1, 2, 3), le(3, 0, 4)})};
    for (const Zone& zone : zones) {
        SCOPED_TRACE(::testing::Message() << zone);
        for (const Flags& flags : allFlags) {
            EXPECT_THROW(dbm_pack(zone.data(), zone.dim, flags.minimalGraph, flags.use16, nullptr, refuse, nullptr, 2),
                         std::bad_alloc);
        }
        std::vector<uint32_t> bits(dbm_bitMatrixWords(zone.dim));
        const uint32_t count = dbm_markMinimalGraph(zone.data(), zone.dim, bits.data());
        EXPECT_THROW(dbm_packAnalyzed(zone.data(), zone.dim, bits.data(), count, true, nullptr, refuse, nullptr, 0),
                     std::bad_alloc);
    }
}

TEST(PackedZoneTest, PacksIntoTheWordAllocator)
{
    base::DataAllocator allocator;
    ZoneMaker maker(packedSeed + 1);
    struct Stored
    {
        Zone zone;
        uint32_t* block;
    };
    std::vector<Stored> stored;
    for (int k = 0; k < 100; ++k) {
        const Zone zone = maker.zone(maker.dimension());
        uint32_t* block = dbm_pack(zone.data(), zone.dim, true, true, &allocator, base::DataAllocator::allocateWords,
                                   base::DataAllocator::freeWords, 1);
        // The reserved word holds the index, so later packs that overwrite an earlier block would
        // show up as a mismatch below.
        block[0] = static_cast<uint32_t>(k); // the caller's own word
        stored.push_back({zone, block});
    }
    for (size_t k = 0; k < stored.size(); ++k) {
        const Stored& s = stored[k];
        EXPECT_EQ(s.block[0], k);
        EXPECT_EQ(unpacked(Packed{std::vector<uint32_t>(s.block + 1, s.block + 1 + dbm_packedGetSize(s.block + 1))},
                           s.zone.dim),
                  s.zone);
        // The size given back must match the request: one reserved word plus the packed size read
        // from the form.
        base::DataAllocator::freeWords(s.block, 1 + dbm_packedGetSize(s.block + 1), &allocator);
    }
}

TEST(PackedZoneTest, MarkedConstraintsAloneGiveBackTheZoneAndNoneIsRedundant)
{
    ZoneMaker maker(packedSeed + 2);
    for (int trial = 0; trial < 1500; ++trial) {
        SCOPED_TRACE(trial);
        const uint32_t dim = maker.dimension();
        const Zone zone = maker.zone(dim);
        // Pre-set to all ones, so positions counts a leftover bit unless the marking clears it.
        std::vector<uint32_t> bits(dbm_bitMatrixWords(dim), 0xffffffff);
        const uint32_t count = dbm_markMinimalGraph(zone.data(), dim, bits.data());
        const std::vector<uint32_t> marked = positions(bits, dim);
        ASSERT_EQ(marked.size(), count);
        for (uint32_t p : marked) {
            ASSERT_NE(zone.m[p], infinity);
            // Diagonal positions are multiples of dim + 1; for dim 3 they are 0, 4 and 8.
            ASSERT_NE(p % (dim + 1), 0u) << "diagonal entry marked";
        }
        ASSERT_EQ(closureOfMarked(zone, marked), zone) << zone;
        // Dropping each marked entry in turn costs one closure per entry, so the check runs only
        // on small zones.
        if (dim <= 10) {
            for (size_t drop = 0; drop < marked.size(); ++drop) {
                std::vector<uint32_t> fewer = marked;
                fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(drop));
                ASSERT_NE(closureOfMarked(zone, fewer), zone) << zone << " drop " << marked[drop];
            }
        }

        // Unmarking and restoring the constraints x_i >= 0 gives back the graph.
        std::vector<uint32_t> reduced = bits;
        const uint32_t left = dbm_unmarkZeroLowerBounds(zone.data(), dim, reduced.data(), count);
        ASSERT_EQ(positions(reduced, dim).size(), left);
        for (uint32_t p : positions(reduced, dim)) {
            // A position below dim is in row 0; leZero there is a bound x_j >= 0, and no such
            // bound may stay marked.
            ASSERT_FALSE(p < dim && zone.m[p] == dbm::leZero);
        }
        ASSERT_EQ(dbm_restoreZeroLowerBounds(reduced.data(), zone.data(), dim, left), count);
        ASSERT_EQ(reduced, bits);

        std::vector<uint32_t> listed(count);
        dbm_listMarkedEntries(bits.data(), count, listed.data(), dim);
        for (uint32_t k = 0; k < count; ++k) {
            // Each listed entry packs the row in the low 16 bits and the column above them; for
            // dim 3, position 5 gives 1 | 2 << 16.
            ASSERT_EQ(listed[k], (marked[k] / dim) | (marked[k] % dim) << 16);
        }
    }
}

TEST(PackedZoneTest, RoundTripThroughEveryForm)
{
    ZoneMaker maker(packedSeed + 3);
    // Counts how often each encoding is produced across all forms, for the coverage check at the
    // end.
    std::vector<int> encodings(8, 0);
    for (int trial = 0; trial < 3000; ++trial) {
        SCOPED_TRACE(trial);
        const uint32_t dim = maker.dimension();
        const Zone zone = maker.zone(dim);
        std::vector<Packed> forms;
        for (const Flags& flags : allFlags) {
            forms.push_back(pack(zone, flags.minimalGraph, flags.use16));
        }
        // The fifth form goes through the analysed path, with its flag drawn at random.
        forms.push_back(packAnalyzed(zone, maker.chance(50)));
        for (size_t f = 0; f < forms.size(); ++f) {
            const Packed& packed = forms[f];
            SCOPED_TRACE(f);
            ASSERT_EQ(dbm_packedGetSize(packed.data()), packed.words.size());
            ASSERT_EQ(dbm_packedGetDimension(packed.data()), dim == 1 && packed.header() == 1 ? 1 : dim);
            ASSERT_EQ(unpacked(packed, dim), zone) << zone;
            const uint32_t encoding = dbm_packedGetEncoding(packed.data());
            ASSERT_LT(encoding, ENCODING_INVALID);
            ++encodings[encoding];
        }
        if (dim >= 3) {
            // The minimal-graph mode picks the smallest of the three forms.
            const Packed& graph = forms[3];
            const Packed& copy = forms[1];
            ASSERT_LE(graph.words.size(), copy.words.size());
            std::vector<uint32_t> bits(dbm_bitMatrixWords(dim));
            uint32_t n = dbm_markMinimalGraph(zone.data(), dim, bits.data());
            n = dbm_unmarkZeroLowerBounds(zone.data(), dim, bits.data(), n);
            if (n > 0) {
                const bool half = (graph.header() & 0x10000) != 0;
                // The minimal-graph size is at most the header, a count word from 1024 on, and the
                // bounds, plus either the bit matrix or the couples.
                const size_t base = 1 + (n >= 1024 ? 1 : 0) + (half ? (n + 1) / 2 : n);
                ASSERT_LE(graph.words.size(), base + dbm_bitMatrixWords(dim));
                // Each couple takes 8 << code bits, rounded up to words; for dim 3 and n = 1 that
                // is (8 + 31) / 32 = 1 word.
                ASSERT_LE(graph.words.size(), base + (n * (8u << coupleCodeFor(dim)) + 31) / 32);
            }
        }
    }
    for (uint32_t e = 0; e < ENCODING_INVALID; ++e) {
        // Each encoding must turn up at least 20 times in the 15000 packed forms, so no form goes
        // untested by the round trips.
        EXPECT_GE(encodings[e], 20) << "encoding " << e << " hardly exercised";
    }
}
