// Queries on packed zones against the same queries on the decoded raw
// matrix, for seeded random pairs of zones in every packed form; the edge
// cases of the one-word forms; and the fatal end on an invalid form.

#include "dbm/PackedZone.h"
#include "dbm/PackedZoneOperations.h"
#include "dbm/RawZone.h"
#include "dbm/RawZoneRelations.h"

#include "base/Version.h"

#include "PackedTestZones.h"
#include "TestZone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testzone;
using namespace packedtest;
using namespace dbm::packed;

namespace {

// A fixed seed keeps the random zones the same on every run. The other tests add 1 and 2 to it to
// draw different streams.
constexpr uint32_t seed = 0x72656c61;

/** The forms a zone can be stored in: both modes, both widths, and through the analysed path. */
std::vector<Packed> allForms(const Zone& zone)
{
    // Five forms: every combination of minimal-graph mode and 16-bit width through dbm_pack, plus
    // the analysed path at 16 bits. The same zone can give different headers in each.
    return {pack(zone, false, false), pack(zone, false, true), pack(zone, true, false), pack(zone, true, true),
            packAnalyzed(zone, true)};
}

bool isGraphForm(const Packed& packed)
{
    // Excludes the one-word header 1 used by the dimension-one form before testing a single header
    // bit. The result decides when the subset-first relation is expected to answer Subset.
    return packed.header() != 1 && (packed.header() & 0x40000) != 0;
}

std::vector<uint32_t> minimalGraph(const Zone& zone, uint32_t* count)
{
    // The bit matrix is sized for the zone's dimension. The number of marked constraints is
    // returned through count.
    std::vector<uint32_t> bits(dbm_bitMatrixWords(zone.dim));
    *count = dbm_markMinimalGraph(zone.data(), zone.dim, bits.data());
    return bits;
}

/** Every query on the packed form of stored, with the raw zone a, against the raw answers. */
void expectSameAnswers(const Zone& a, const Zone& stored, const Packed& packed)
{
    // a and stored must share a dimension, since the raw answers below use it for both matrices.
    const uint32_t dim = a.dim;
    Zone scratch(dim);
    const dbm::relcode_t expected = dbm_relation(a.data(), stored.data(), dim);
    const bool included = dbm_isSubsetOrEqual(a.data(), stored.data(), dim);

    EXPECT_EQ(dbm_packedRelation(a.data(), dim, packed.data(), scratch.data()), expected);
    // Without a scratch matrix the relation only tests inclusion, so it can answer just Subset or
    // Different. An equal zone is reported as Subset.
    EXPECT_EQ(dbm_packedRelation(a.data(), dim, packed.data(), nullptr), included ? dbm::Subset : dbm::Different);
    // For the graph forms, subset-first returns Subset whenever a is included, even when a equals
    // stored. Other forms must give the full relation.
    const dbm::relcode_t subsetFirst = isGraphForm(packed) && included ? dbm::Subset : expected;
    EXPECT_EQ(dbm_packedRelationSubsetFirst(a.data(), dim, packed.data(), scratch.data()), subsetFirst);
    EXPECT_EQ(dbm_packedRelationSubsetFirst(a.data(), dim, packed.data(), nullptr),
              included ? dbm::Subset : dbm::Different);

    const bool equal = a == stored;
    EXPECT_EQ(dbm_packedIsEqual(a.data(), dim, packed.data()), equal);
    uint32_t count = 0;
    std::vector<uint32_t> bits = minimalGraph(a, &count);
    // The analysed comparison is called twice with the same bits and count. The first call may
    // lower count, as AnalyzedGraphLosesItsZeroLowerBoundsOnce shows, and the second must still
    // give the same answer.
    EXPECT_EQ(dbm_packedIsEqualAnalyzed(a.data(), dim, bits.data(), &count, packed.data()), equal);
    EXPECT_EQ(dbm_packedIsEqualAnalyzed(a.data(), dim, bits.data(), &count, packed.data()), equal);
    // The comparison by unpacking is only checked from dimension 2 up.
    if (dim >= 2) {
        EXPECT_EQ(dbm_packedIsEqualByUnpacking(a.data(), dim, packed.data(), scratch.data()), equal);
    }

    Zone united = a;
    // The packed convex union must widen a exactly as the raw dbm_convexUnion does with stored.
    dbm_packedConvexUnion(united.data(), dim, packed.data(), scratch.data());
    Zone expectedUnion = a;
    dbm_convexUnion(expectedUnion.data(), stored.data(), dim);
    EXPECT_EQ(united, expectedUnion);
}

/** The text as a regular expression that matches it alone. */
std::string escaped(const std::string& text)
{
    std::string result;
    for (char c : text) {
        // Each regular-expression metacharacter gets a backslash, so for example "a.b" becomes
        // "a\.b". The product and version text is then matched literally.
        if (std::string(".[]()*+?^$\\|{}").find(c) != std::string::npos) {
            result += '\\';
        }
        result += c;
    }
    return result;
}

} // namespace

TEST(PackedZoneOperationsTest, QueriesAgreeWithTheRawZone)
{
    ZoneMaker maker(seed);
    // The counts are indexed by the relation code, so every code returned must lie in 0 to 3.
    int outcomes[4] = {0, 0, 0, 0};
    for (int trial = 0; trial < 1500; ++trial) {
        SCOPED_TRACE(trial);
        const uint32_t dim = maker.dimension();
        // A zone from the middle of a chain is stored; the raw zone is
        // another link of the chain (a subset or a superset), a copy, or an
        // unrelated zone.
        const std::vector<Zone> chain = maker.chain(dim);
        const Zone& stored = chain[maker.below(static_cast<uint32_t>(chain.size()))];
        const uint32_t pick = maker.below(4);
        // pick 0 copies stored (equal). pick 1 draws an unrelated zone. picks 2 and 3 take another
        // link of the same chain, which is nested in or around stored. This spread is what lets
        // every relation reach the count checked at the end.
        const Zone a = pick == 0 ? stored : pick == 1 ? maker.zone(dim) : chain[maker.below(uint32_t(chain.size()))];
        ++outcomes[dbm_relation(a.data(), stored.data(), dim)];

        for (const Packed& packed : allForms(stored)) {
            SCOPED_TRACE(::testing::Message() << "header " << std::hex << packed.header() << std::dec << " stored"
                                              << stored << "raw" << a);
            expectSameAnswers(a, stored, packed);
            EXPECT_EQ(dbm_packedContainsZero(packed.data()), dbm_containsZero(stored.data(), dim));
            // The test stops at the first failing trial, so one broken form does not flood the
            // output across 1500 trials.
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
    for (int code = 0; code < 4; ++code) {
        // Each relation code must come up at least 50 times, or the comparison above was hardly
        // tested for it.
        EXPECT_GE(outcomes[code], 50) << "relation " << code << " hardly exercised";
    }
}

TEST(PackedZoneOperationsTest, MinimalGraphOfAPackedZone)
{
    ZoneMaker maker(seed + 1);
    for (int trial = 0; trial < 1000; ++trial) {
        SCOPED_TRACE(trial);
        const uint32_t dim = maker.dimension();
        const Zone zone = maker.zone(dim);
        uint32_t expectedCount = 0;
        const std::vector<uint32_t> expected = minimalGraph(zone, &expectedCount);
        for (const Packed& packed : allForms(zone)) {
            SCOPED_TRACE(::testing::Message() << "header " << std::hex << packed.header());
            // Decoding on the way, and with the zone already decoded.
            for (bool decoded : {false, true}) {
                // The bits start as all ones, so any word the call fails to write shows up as a
                // mismatch.
                std::vector<uint32_t> bits(expected.size(), 0xffffffff);
                Zone matrix = decoded ? zone : Zone(dim);
                if (!decoded) {
                    // When the zone is not yet decoded, the matrix holds a filler pattern. The
                    // call must then decode every entry for the matrix to equal zone.
                    std::fill(matrix.m.begin(), matrix.m.end(), 0x5a5a5a5a);
                }
                ASSERT_EQ(dbm_packedGetMinimalGraph(bits.data(), packed.data(), decoded, matrix.data()), expectedCount);
                ASSERT_EQ(bits, expected);
                ASSERT_EQ(matrix, zone);
            }
        }
    }
}

TEST(PackedZoneOperationsTest, DimensionOneForm)
{
    // The single word 1 is a complete packed form: the unconstrained zone of dimension 1.
    const uint32_t one = 1;
    const Zone zone(1);
    Zone scratch(1);
    EXPECT_TRUE(dbm_packedIsEqual(zone.data(), 1, &one));
    EXPECT_EQ(dbm_packedRelation(zone.data(), 1, &one, scratch.data()), dbm::Equal);
    // Without scratch only inclusion is tested, so an equal zone reports Subset.
    EXPECT_EQ(dbm_packedRelation(zone.data(), 1, &one, nullptr), dbm::Subset);
    EXPECT_TRUE(dbm_packedContainsZero(&one));
    EXPECT_EQ(dbm_packedGetEncoding(&one), ENCODING_DIM1);
    EXPECT_EQ(dbm_packedGetDimension(&one), 1u);

    // Against another dimension, or an empty zone of dimension 1.
    const Zone two(2);
    EXPECT_FALSE(dbm_packedIsEqual(two.data(), 2, &one));
    EXPECT_EQ(dbm_packedRelation(two.data(), 2, &one, nullptr), dbm::Different);
    // Here a one-entry matrix holding -1 is the empty zone of dimension 1. It is neither equal to
    // nor related to the stored unconstrained zone.
    const bound_t empty = -1;
    EXPECT_FALSE(dbm_packedIsEqual(&empty, 1, &one));
    EXPECT_EQ(dbm_packedRelation(&empty, 1, &one, scratch.data()), dbm::Different);
}

TEST(PackedZoneOperationsTest, UnconstrainedForm)
{
    ZoneMaker maker(seed + 2);
    for (uint32_t dim : {2u, 3u, 8u, 20u}) {
        SCOPED_TRACE(dim);
        // A single header word with no body is the whole packed form for each dimension. Its
        // encoding is reported as GRAPH32_COUPLES.
        const uint32_t word = dim | 0x60000;
        const Zone unconstrained(dim);
        Zone scratch(dim);
        EXPECT_TRUE(dbm_packedIsEqual(unconstrained.data(), dim, &word));
        EXPECT_EQ(dbm_packedRelation(unconstrained.data(), dim, &word, scratch.data()), dbm::Equal);
        EXPECT_TRUE(dbm_packedContainsZero(&word));
        EXPECT_EQ(dbm_packedGetEncoding(&word), ENCODING_GRAPH32_COUPLES);
        for (int k = 0; k < 20; ++k) {
            Zone a = maker.zone(dim);
            // Every zone of the dimension is included.
            EXPECT_EQ(dbm_packedRelation(a.data(), dim, &word, nullptr), dbm::Subset);
            EXPECT_EQ(dbm_packedRelation(a.data(), dim, &word, scratch.data()),
                      a == unconstrained ? dbm::Equal : dbm::Subset);
            // Any zone widened by the unconstrained zone becomes unconstrained.
            dbm_packedConvexUnion(a.data(), dim, &word, scratch.data());
            EXPECT_EQ(a, unconstrained);
        }
    }
}

TEST(PackedZoneOperationsTest, EqualZoneInAMinimalGraphForm)
{
    // x1 - x2 <= 3, x2 in [1, 4], x3 free: a minimal-graph form in dimension 4.
    const Zone zone(4, Constraints{le(1, 2, 3)} + between(2, 1, 4));
    // Packed with a minimal graph at 16 bits; the assertion below confirms the graph form was
    // chosen.
    const Packed packed = pack(zone, true, true);
    ASSERT_TRUE(isGraphForm(packed));
    const Zone copy = zone;
    Zone scratch(4);
    EXPECT_EQ(dbm_packedRelation(copy.data(), 4, packed.data(), scratch.data()), dbm::Equal);
    // For an equal zone in a graph form, subset-first reports Subset where the full relation gives
    // Equal.
    EXPECT_EQ(dbm_packedRelationSubsetFirst(copy.data(), 4, packed.data(), scratch.data()), dbm::Subset);

    const Zone inside(4, Constraints{le(1, 2, 3), le(3, 0, 2)} + between(2, 1, 4));
    EXPECT_EQ(dbm_packedRelation(inside.data(), 4, packed.data(), scratch.data()), dbm::Subset);
    const Zone around(4, Constraints{le(1, 2, 3)} + between(2, 0, 4));
    EXPECT_EQ(dbm_packedRelation(around.data(), 4, packed.data(), scratch.data()), dbm::Superset);
    // Without scratch, a superset is not included, so the answer drops to Different.
    EXPECT_EQ(dbm_packedRelation(around.data(), 4, packed.data(), nullptr), dbm::Different);
    // x2 must be at least 1, so the zero valuation lies outside.
    EXPECT_FALSE(dbm_packedContainsZero(packed.data()));

    // Other dimensions are different and never equal.
    const Zone wider(5, Constraints{le(1, 2, 3)} + between(2, 1, 4));
    EXPECT_EQ(dbm_packedRelation(wider.data(), 5, packed.data(), nullptr), dbm::Different);
    EXPECT_FALSE(dbm_packedIsEqual(wider.data(), 5, packed.data()));
}

TEST(PackedZoneOperationsTest, AnalyzedGraphLosesItsZeroLowerBoundsOnce)
{
    const Zone zone(5, Constraints{le(1, 2, 3), le(3, 0, 7)} + between(4, 2, 9));
    const Packed packed = pack(zone, true, false);
    ASSERT_TRUE(isGraphForm(packed));
    uint32_t count = 0;
    std::vector<uint32_t> bits = minimalGraph(zone, &count);
    // The first analysed comparison removes the zero lower bounds from count. The second call
    // finds nothing more to remove and leaves count unchanged.
    const uint32_t full = count;
    EXPECT_TRUE(dbm_packedIsEqualAnalyzed(zone.data(), 5, bits.data(), &count, packed.data()));
    const uint32_t reduced = count;
    EXPECT_LT(reduced, full); // x1, x2 and x3 >= 0 were in the graph
    EXPECT_TRUE(dbm_packedIsEqualAnalyzed(zone.data(), 5, bits.data(), &count, packed.data()));
    EXPECT_EQ(count, reduced);

    const Zone other(5, Constraints{le(1, 2, 3), le(3, 0, 6)} + between(4, 2, 9));
    // The zones differ only in x3's upper bound, 6 against 7, and the comparison still works with
    // the already reduced count.
    EXPECT_FALSE(dbm_packedIsEqualAnalyzed(zone.data(), 5, bits.data(), &count, pack(other, true, false).data()));
}

TEST(PackedZoneOperationsTest, EncodingCodes)
{
    struct Case
    {
        Zone zone;
        bool minimalGraph;
        bool use16;
        uint32_t encoding;
    };
    // A sparse zone of dimension 20 gives the couple forms. bitsZone, with more constraints in
    // dimension 4, gives the bit forms. A constant of 70000 makes a 16-bit request fall back to a
    // 32-bit form.
    const Zone sparse(20, Constraints{le(1, 2, 3)});
    const Zone sparseWide(20, Constraints{le(1, 2, 70000)});
    const Zone bitsZone(4, Constraints{le(1, 2, 3), le(3, 0, 7)} + between(2, 1, 6));
    const Zone bitsWide(4, Constraints{le(1, 2, 70000), le(3, 0, 7)} + between(2, 1, 6));
    const Case cases[] = {
        {Zone(1), true, true, ENCODING_DIM1},
        {sparse, false, false, ENCODING_COPY32},
        {sparse, false, true, ENCODING_COPY16},
        {sparse, true, false, ENCODING_GRAPH32_COUPLES},
        {sparse, true, true, ENCODING_GRAPH16_COUPLES},
        {sparseWide, true, true, ENCODING_GRAPH32_COUPLES},
        {bitsZone, true, false, ENCODING_GRAPH32_BITS},
        {bitsZone, true, true, ENCODING_GRAPH16_BITS},
        {bitsWide, true, true, ENCODING_GRAPH32_BITS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.zone);
        EXPECT_EQ(dbm_packedGetEncoding(pack(c.zone, c.minimalGraph, c.use16).data()), c.encoding);
    }
    // Each header is dimension 3 with format code 2 or 3 at bit 16, as in the death test below.
    const uint32_t invalid[] = {0x20003, 0x30003};
    for (uint32_t header : invalid) {
        EXPECT_EQ(dbm_packedGetEncoding(&header), ENCODING_INVALID);
    }
}

TEST(PackedZoneOperationsDeathTest, InvalidFormatEndsTheProgram)
{
    // Format codes 2 and 3 (couples without a minimal graph), dimension 3,
    // with room behind the header for any reader.
    for (uint32_t code : {2u, 3u}) {
        SCOPED_TRACE(code);
        // Forty zero words behind the header leave room, so every reader reaches the header check
        // before running out of data.
        std::vector<uint32_t> form(40, 0);
        form[0] = 3 | code << 16 | 2u << 22;
        const uint32_t* packed = form.data();
        const Zone zone(3);
        Zone scratch(3);
        Zone work(3);
        std::vector<uint32_t> bits(1);
        uint32_t count = 0;
        auto line = [](const std::string& word) {
            // The whole error line must match, including the terminal colour codes around the
            // message. The bracket of each colour code is escaped, and the product and version
            // text goes through escaped.
            return "^\x1b\\[1;31m" + escaped(KORVAL_PRODUCT " " KORVAL_VERSION) + " fatal error: invalid encoded DBM " + word +
                   "\x1b\\[0;0m\n$";
        };
        // Every entry point must end the process with exit status 2.
        const auto status = ::testing::ExitedWithCode(2);

        EXPECT_EXIT(dbm_unpack(scratch.data(), packed), status, line("to read"));
        EXPECT_EXIT(dbm_packedGetMinimalGraph(bits.data(), packed, false, scratch.data()), status, line("to read"));
        EXPECT_EXIT(dbm_packedGetSize(packed), status, line("to read"));
        EXPECT_EXIT(dbm_packedConvexUnion(work.data(), 3, packed, scratch.data()), status, line("to read"));
        // Reading entry points report "to read", while the comparisons, relations and zero test
        // each report their own verb.
        EXPECT_EXIT(dbm_packedIsEqual(zone.data(), 3, packed), status, line("to compare with"));
        EXPECT_EXIT(dbm_packedIsEqualAnalyzed(zone.data(), 3, bits.data(), &count, packed), status,
                    line("to compare with"));
        EXPECT_EXIT(dbm_packedIsEqualByUnpacking(zone.data(), 3, packed, scratch.data()), status,
                    line("to compare with"));
        EXPECT_EXIT(dbm_packedRelation(zone.data(), 3, packed, scratch.data()), status, line("to compute relation with"));
        EXPECT_EXIT(dbm_packedRelationSubsetFirst(zone.data(), 3, packed, nullptr), status,
                    line("to compute relation with"));
        EXPECT_EXIT(dbm_packedContainsZero(packed), status, line("to test"));
    }
}
