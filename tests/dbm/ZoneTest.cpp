// The zone handle: copy-on-write, empty handles, sharing, clock-set changes
// and the queries. Every changing operation is cross-checked against the raw
// operation it stands for, on a private block (changed in place), on a
// shared block (the other holder must not see the change, and a block that
// would not change must stay shared) and again on its own result (where
// most operations change nothing).

#include "dbm/RawZone.h"
#include "dbm/RawZoneExtrapolation.h"
#include "dbm/Zone.h"

#include "PackedTestZones.h"
#include "TestZone.h"
#include "ZoneHandles.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <vector>

using namespace testzone;
using dbm::blockFreeLists;
using dbm::relcode_t;
using dbm::zone_t;
using dbm::zoneblock_t;

namespace {


/** Random zones and constraints, with the cases where the handle keeps a shared block made likely. */
class ZoneRandom : public packedtest::ZoneMaker
{
public:
    using ZoneMaker::ZoneMaker;

    constraint_t constraint(uint32_t dim)
    {
        // Here i is any index, and j is drawn from the other dim - 1 indices by shifting values at
        // or above i up by one. For example, with dim 3 and i = 1, the draws 0 and 1 give j = 0
        // and j = 2.
        const uint32_t i = below(dim);
        uint32_t j = below(dim - 1);
        j += j >= i ? 1 : 0;
        // In the reference row the constant is non-positive. For example, c = -3 gives x_0 - x_j
        // <= -3, which is the lower bound x_j >= 3. Other rows take constants from -4 to 10, and
        // chance(60) draws the strictness.
        const int32_t c = i == 0 ? -between(0, 8) : between(-4, 10);
        return constraint_t{i, j, dbm::boundOf(c, chance(60))};
    }

    /** A closed non-empty zone; sometimes without upper bounds, all zero or unconstrained. */
    Zone zone(uint32_t dim)
    {
        // A one-clock zone has only the reference clock, so its unconstrained matrix is returned
        // unchanged.
        if (dim == 1 || chance(8)) {
            return Zone(dim);
        }
        if (chance(5)) {
            Zone zero(dim);
            // When every entry is <= 0, every clock equals the reference clock, which gives the
            // zero zone. This matrix is already closed.
            std::fill(zero.m.begin(), zero.m.end(), dbm::leZero);
            return zero;
        }
        Zone z = ZoneMaker::zone(dim);
        // Removing every upper bound makes the cases more likely in which up changes nothing and
        // the handle can keep a shared block.
        if (chance(20)) {
            dbm_up(z.data(), dim);
        }
        return z;
    }

    /** A zone related to z: itself, inside it, around it, or unrelated. */
    Zone partner(const Zone& z)
    {
        const uint32_t dim = z.dim;
        if (dim == 1) {
            return z;
        }
        switch (below(4)) {
        case 0:
            return z;
        case 1: {
            Zone inside = z;
            // Up to three random constraints are applied. A constraint is kept only when
            // dbm_constrain reports the result as non-empty, so the partner is always a non-empty
            // subset of z.
            for (int k = 0; k < 3; ++k) {
                Zone attempt = inside;
                const constraint_t c = constraint(dim);
                if (dbm_constrain(attempt.data(), dim, c.i, c.j, c.bound)) {
                    inside = attempt;
                }
            }
            return inside;
        }
        case 2: {
            Zone around = z;
            // Delaying and then moving back in time only widens the zone, so the result contains
            // z.
            dbm_up(around.data(), dim);
            dbm_down(around.data(), dim, 1);
            return around;
        }
        default:
            // An independent zone is drawn, which may be disjoint from z, equal to it, or
            // overlapping it.
            return zone(dim);
        }
    }

    /** A random permutation of the clocks. */
    std::vector<uint32_t> permutation(uint32_t dim)
    {
        std::vector<uint32_t> table(dim);
        for (uint32_t i = 0; i < dim; ++i) {
            table[i] = i;
        }
        // This is a Fisher–Yates shuffle. Each step swaps slot i - 1 with a random slot below i,
        // and slot 0 can move too.
        for (uint32_t i = dim; i > 1; --i) {
            std::swap(table[i - 1], table[below(i)]);
        }
        return table;
    }
};

/** Arguments of one trial, drawn for the zone's dimension. */
struct Args
{
    uint32_t dim = 1;
    // Clock x is never the reference clock, so operations on one clock always act on a real clock.
    uint32_t x = 0;     // a clock >= 1 (0 in dimension 1)
    uint32_t y = 0;     // another clock, possibly 0, different from x when there is one
    uint32_t k = 0;     // any clock
    int32_t value = 0;  // 1 to 6
    constraint_t c{0, 0, 0};
    std::vector<constraint_t> list;
    std::vector<uint32_t> table;
    std::vector<uint32_t> stopped;
    Zone other{1};

    Args(ZoneRandom& random, const Zone& zone) : dim(zone.dim), other(zone.dim)
    {
        if (dim > 1) {
            x = 1 + random.below(dim - 1);
            // The draw comes from dim - 1 values, and values at or above x are shifted up, so y
            // never equals x. For example, with dim 3 and x = 2, y is 0 or 1.
            y = random.below(dim - 1);
            y += y >= x ? 1 : 0;
            c = random.constraint(dim);
            for (uint32_t n = random.below(4); n > 0; --n) {
                list.push_back(random.constraint(dim));
            }
        }
        // Unlike x, k may be 0, so the row and column operations are also tried on the reference
        // clock.
        k = random.below(dim);
        value = random.between(1, 6);
        table = random.permutation(dim);
        // The stopped set has one bit per clock, 32 clocks to a word. Clock i is bit i & 31 of
        // word i >> 5; for example, clock 33 is bit 1 of word 1. Clock 0 is never set because the
        // loop starts at 1.
        stopped.assign(dbm_bitWords(dim), 0);
        for (uint32_t i = 1; i < dim; ++i) {
            if (random.chance(30)) {
                stopped[i >> 5] |= 1u << (i & 31);
            }
        }
        // Drawing the other zone with partner makes equal, subset, superset and unrelated
        // arguments likely for the intersect, union and assign operations.
        other = random.partner(zone);
    }
};

/** Emptiness semantics of an operation. */
enum class Empties
{
    Handle,  // an emptied zone leaves the empty handle
    Marked,  // the handle keeps its block with (0, 0) = -1 (zeroOtherClocks)
};

// Each entry pairs a handle method with a raw reference on a plain matrix. The checks apply both
// to the same input and arguments and compare the results.
struct Operation
{
    const char* name;
    // Operations that name a clock other than the reference clock need at least two clocks.
    uint32_t minDim;
    // When this is set, checkShared expects a new block even if the raw result equals the input.
    // The repeat pass and the random loop both skip such operations.
    bool alwaysCopy;
    // Applies the operation; false when the result is empty.
    std::function<bool(zone_t&, const Args&)> onHandle;
    std::function<bool(Zone&, const Args&)> onRaw;
    Empties empties = Empties::Handle;
    // Whether the change test keeps a shared block whenever the result is
    // unchanged (the exchange of clocks tests only for two equal clocks).
    bool exactTest = true;
};

// This is the raw reference for relaxBounds. Row 0 apart from (0, 0) is made strict. Every other
// off-diagonal entry that is not strict has 1 added to its bound word. The function never reports
// emptiness.
bool lowerAllStrictAndRaise(Zone& z)
{
    for (uint32_t j = 1; j < z.dim; ++j) {
        z(0, j) = dbm::strict(z(0, j));
    }
    for (uint32_t i = 1; i < z.dim; ++i) {
        for (uint32_t j = 0; j < z.dim; ++j) {
            if (j != i && !dbm::isStrict(z(i, j))) {
                z(i, j) += 1;
            }
        }
    }
    return true;
}

/** Every pair of clocks other than k made equal: the reference of zeroOtherClocks. */
bool zeroOthersReference(Zone& z, uint32_t k)
{
    // For each ordered pair of distinct indices, neither of them k, the constraint x_j - x_i <= 0
    // is added. The two directions together make the clocks equal. For example, with dim 3 and k =
    // 1, the pairs (0, 2) and (2, 0) give x2 = 0. With k = 0 the other clocks become equal to each
    // other but not to zero.
    Constraints pairs;
    for (uint32_t j = 0; j < z.dim; ++j) {
        for (uint32_t i = 0; i < z.dim; ++i) {
            if (i != j && i != k && j != k) {
                pairs.push_back(le(j, i, 0));
            }
        }
    }
    // A false result here is the empty case, which zeroOtherClocks reports with a marked block
    // instead of an empty handle.
    return dbm_constrainList(z.data(), z.dim, pairs.data(), pairs.size());
}

const std::vector<Operation>& operations()
{
    // The list is a function-local static, so it is built once and shared by every test. Some
    // handle methods are checked against a raw function with another name: assignClockPlus against
    // dbm_updateClock, updateClock(x, x, v) against dbm_shiftClock, and setZero against a matrix
    // filled with <= 0.
    static const std::vector<Operation> all = {
        {"up", 1, false, [](zone_t& z, const Args&) { z.up(); return true; },
         [](Zone& z, const Args&) { dbm_up(z.data(), z.dim); return true; }},
        {"upStopped", 1, true, [](zone_t& z, const Args& a) { z.upStopped(a.stopped.data()); return true; },
         [](Zone& z, const Args& a) { dbm_upStopped(z.data(), z.dim, a.stopped.data()); return true; }},
        {"down", 1, false, [](zone_t& z, const Args&) { z.down(); return true; },
         [](Zone& z, const Args&) { dbm_down(z.data(), z.dim, 1); return true; }},
        {"downStopped", 1, true, [](zone_t& z, const Args& a) { z.downStopped(a.stopped.data()); return true; },
         [](Zone& z, const Args& a) { dbm_downStopped(z.data(), z.dim, a.stopped.data()); return true; }},
        {"unconstrainClock", 2, false, [](zone_t& z, const Args& a) { z.unconstrainClock(a.x); return true; },
         [](Zone& z, const Args& a) { dbm_unconstrainClock(z.data(), z.dim, a.x); return true; }},
        {"unboundAbove", 2, false, [](zone_t& z, const Args& a) { z.unboundAbove(a.x); return true; },
         [](Zone& z, const Args& a) { dbm_unboundAbove(z.data(), z.dim, a.x); return true; }},
        {"unboundBelow", 2, false, [](zone_t& z, const Args& a) { z.unboundBelow(a.x); return true; },
         [](Zone& z, const Args& a) { dbm_unboundBelow(z.data(), z.dim, a.x); return true; }},
        {"unboundAllAbove", 1, false, [](zone_t& z, const Args&) { z.unboundAllAbove(); return true; },
         [](Zone& z, const Args&) { dbm_unboundAllAbove(z.data(), z.dim); return true; }},
        {"unboundAllBelow", 1, false, [](zone_t& z, const Args&) { z.unboundAllBelow(); return true; },
         [](Zone& z, const Args&) { dbm_unboundAllBelow(z.data(), z.dim); return true; }},
        {"assignValue", 2, false, [](zone_t& z, const Args& a) { z.assignValue(a.x, a.value); return true; },
         [](Zone& z, const Args& a) { dbm_assignValue(z.data(), z.dim, a.x, a.value); return true; }},
        {"assignClock", 2, false, [](zone_t& z, const Args& a) { z.assignClock(a.x, a.y); return true; },
         [](Zone& z, const Args& a) { dbm_assignClock(z.data(), z.dim, a.x, a.y); return true; }},
        {"assignClockPlus", 2, false, [](zone_t& z, const Args& a) { z.assignClockPlus(a.x, a.y, a.value); return true; },
         [](Zone& z, const Args& a) { dbm_updateClock(z.data(), z.dim, a.x, a.y, a.value); return true; }},
        {"updateClock", 2, false,
         [](zone_t& z, const Args& a) { z.updateClock(a.x, a.y, a.value % 3); return true; },
         [](Zone& z, const Args& a) { dbm_updateClock(z.data(), z.dim, a.x, a.y, a.value % 3); return true; }},
        {"shiftClock", 2, true, [](zone_t& z, const Args& a) { z.updateClock(a.x, a.x, a.value); return true; },
         [](Zone& z, const Args& a) { dbm_shiftClock(z.data(), z.dim, a.x, a.value); return true; }},
        {"exchangeClocks", 2, false, [](zone_t& z, const Args& a) { z.exchangeClocks(a.x, a.y); return true; },
         [](Zone& z, const Args& a) { dbm_exchangeClocks(z.data(), z.dim, a.x, a.y); return true; },
         Empties::Handle, false},
        {"makeNonStrict", 1, false, [](zone_t& z, const Args&) { z.makeNonStrict(); return true; },
         [](Zone& z, const Args&) { dbm_relaxAll(z.data(), z.dim); return true; }},
        {"makeRowNonStrict", 1, false, [](zone_t& z, const Args& a) { z.makeRowNonStrict(a.k); return true; },
         [](Zone& z, const Args& a) { dbm_relaxUpperBounds(z.data(), z.dim, a.k); return true; }},
        {"makeColumnNonStrict", 1, false, [](zone_t& z, const Args& a) { z.makeColumnNonStrict(a.k); return true; },
         [](Zone& z, const Args& a) { dbm_relaxLowerBounds(z.data(), z.dim, a.k); return true; }},
        {"relaxBounds", 1, true, [](zone_t& z, const Args&) { z.relaxBounds(); return true; },
         [](Zone& z, const Args&) { return lowerAllStrictAndRaise(z); }},
        {"makeUpperStrict", 1, true, [](zone_t& z, const Args&) { return z.makeUpperStrict(); },
         [](Zone& z, const Args&) { return dbm_makeUpperBoundsStrict(z.data(), z.dim); }},
        {"makeLowerStrict", 1, true, [](zone_t& z, const Args&) { return z.makeLowerStrict(); },
         [](Zone& z, const Args&) { return dbm_makeLowerBoundsStrict(z.data(), z.dim); }},
        {"constrain", 2, false, [](zone_t& z, const Args& a) { return z.constrain(a.c.i, a.c.j, a.c.bound); },
         [](Zone& z, const Args& a) { return dbm_constrain(z.data(), z.dim, a.c.i, a.c.j, a.c.bound); }},
        {"constrainList", 2, false, [](zone_t& z, const Args& a) { return z.constrainList(a.list.data(), a.list.size()); },
         [](Zone& z, const Args& a) { return dbm_constrainList(z.data(), z.dim, a.list.data(), a.list.size()); }},
        {"constrainIndexed", 2, false,
         [](zone_t& z, const Args& a) { return z.constrainIndexed(a.table.data(), a.list.data(), a.list.size()); },
         [](Zone& z, const Args& a) {
             // Both sides receive the same index table, a random permutation of the clocks,
             // together with the same constraint list.
             return dbm_constrainIndexed(z.data(), z.dim, a.table.data(), a.list.data(), a.list.size());
         }},
        {"restrictClockToValue", 2, false, [](zone_t& z, const Args& a) { return z.restrictClockToValue(a.x, a.value % 4); },
         [](Zone& z, const Args& a) { return dbm_restrictClockToValue(z.data(), z.dim, a.x, a.value % 4); }},
        {"zeroOtherClocks", 1, true, [](zone_t& z, const Args& a) { return z.zeroOtherClocks(a.k); },
         [](Zone& z, const Args& a) { return zeroOthersReference(z, a.k); }, Empties::Marked},
        {"intersectRaw", 1, false, [](zone_t& z, const Args& a) { return z.intersectRaw(a.other.data()); },
         [](Zone& z, const Args& a) { return dbm_intersection(z.data(), a.other.data(), z.dim); }},
        {"intersect", 1, false, [](zone_t& z, const Args& a) { return z.intersect(handleOf(a.other)); },
         [](Zone& z, const Args& a) { return dbm_intersection(z.data(), a.other.data(), z.dim); }},
        {"convexUnionRaw", 1, false, [](zone_t& z, const Args& a) { z.convexUnionRaw(a.other.data()); return true; },
         [](Zone& z, const Args& a) { dbm_convexUnion(z.data(), a.other.data(), z.dim); return true; }},
        {"convexUnion", 1, false, [](zone_t& z, const Args& a) { z.convexUnion(handleOf(a.other)); return true; },
         [](Zone& z, const Args& a) { dbm_convexUnion(z.data(), a.other.data(), z.dim); return true; }},
        {"assignRaw", 1, false, [](zone_t& z, const Args& a) { z.assignRaw(a.other.data(), a.dim); return true; },
         [](Zone& z, const Args& a) { z = a.other; return true; }},
        {"setUnconstrained", 1, false, [](zone_t& z, const Args&) { z.setUnconstrained(); return true; },
         [](Zone& z, const Args&) { dbm_setUnconstrained(z.data(), z.dim); return true; }},
        {"setZero", 1, false, [](zone_t& z, const Args&) { z.setZero(); return true; },
         [](Zone& z, const Args&) { std::fill(z.m.begin(), z.m.end(), dbm::leZero); return true; }},
    };
    return all;
}

// Repeating 2 and 3 makes those small dimensions more likely. With 33 clocks the stopped set needs
// a second word, because clock 32 falls in word 1.
constexpr uint32_t dims[] = {1, 2, 2, 3, 3, 4, 5, 7, 33};

/** Checks one result of an operation against the raw result. */
void expectResult(const Operation& op, const zone_t& z, bool nonEmpty, const Zone& expected, bool rawNonEmpty)
{
    // Emptiness must agree first. Only non-empty results are compared entry by entry.
    ASSERT_EQ(nonEmpty, rawNonEmpty);
    if (!rawNonEmpty) {
        // For a marked operation the handle keeps a block, and the empty mark -1 sits in its (0,
        // 0) entry.
        if (op.empties == Empties::Marked) {
            ASSERT_FALSE(z.isEmpty());
            EXPECT_EQ(z(0, 0), -1);
        } else {
            EXPECT_TRUE(z.isEmpty());
            // An empty handle still remembers its dimension.
            EXPECT_EQ(z.getDimension(), expected.dim);
        }
        return;
    }
    ASSERT_FALSE(z.isEmpty());
    ASSERT_EQ(z.getDimension(), expected.dim);
    // The whole matrix is copied out and compared word by word, so a result that describes the
    // same set with other entries still fails.
    Zone actual(expected.dim);
    z.copyTo(actual.data(), expected.dim);
    EXPECT_EQ(actual, expected);
}

/** The operation on a private copy of the zone: in place, or recycled when emptied. */
void checkPrivate(const Operation& op, const Zone& input, const Args& args)
{
    Zone expected = input;
    // The reference runs on a copy, so input stays intact for the handle.
    const bool rawNonEmpty = op.onRaw(expected, args);
    // handleOf creates a new block with one reference, so the handle is its only holder.
    zone_t z = handleOf(input);
    zoneblock_t* own = z.getBlock();
    const bool nonEmpty = op.onHandle(z, args);
    expectResult(op, z, nonEmpty, expected, rawNonEmpty);
    // Marked operations keep their block even when the result is empty. Other operations give an
    // emptied private block back to the free list of its dimension.
    if (rawNonEmpty || op.empties == Empties::Marked) {
        EXPECT_EQ(z.getBlock(), own) << "a private block changes in place";
    } else {
        EXPECT_TRUE(isOnFreeList(own, input.dim)) << "an emptied private block is recycled";
    }
}

/** The operation on a block shared with another handle; returns the raw result. */
void checkShared(const Operation& op, const Zone& input, const Args& args)
{
    Zone expected = input;
    const bool rawNonEmpty = op.onRaw(expected, args);
    zone_t z = handleOf(input);
    // The copy raises the block's reference count to 2, so every change must go to a new block.
    const zone_t other = z;
    zoneblock_t* shared = z.getBlock();
    const bool nonEmpty = op.onHandle(z, args);
    expectResult(op, z, nonEmpty, expected, rawNonEmpty);

    EXPECT_EQ(other.getBlock(), shared);
    EXPECT_TRUE(other.equalsRaw(input.data())) << "the other holder sees no change";
    // The result counts as unchanged only when it is non-empty and equal to the input word for
    // word.
    const bool unchanged = rawNonEmpty && expected == input;
    // An unchanged result may keep the shared block. When exactTest is false the handle may still
    // copy, so the count is checked against whichever block it ended up with.
    if (unchanged && !op.alwaysCopy) {
        if (op.exactTest) {
            EXPECT_EQ(z.getBlock(), shared) << "nothing changed: the block stays shared";
        }
        EXPECT_EQ(shared->refCount, z.getBlock() == shared ? 2u : 1u);
    } else {
        // A changed, emptied or always-copied result must leave the shared block and give up its
        // reference, which leaves the other holder with a count of 1.
        EXPECT_NE(z.getBlock(), shared);
        EXPECT_EQ(shared->refCount, 1u);
    }
}

} // namespace

TEST(ZoneHandle, EveryOperationMatchesTheRawOperationPrivateAndShared)
{
    // A fixed seed makes every failure reproducible.
    ZoneRandom random(0x7a6f6e65);
    // This counts, per operation, how often a second application left its own result unchanged.
    std::map<std::string, int> unchangedShared;
    for (int trial = 0; trial < 400; ++trial) {
        const uint32_t dim = dims[random.below(sizeof dims / sizeof dims[0])];
        const Zone input = random.zone(dim);
        // The arguments are drawn once per trial, so every operation sees the same zone, clocks
        // and constraints.
        const Args args(random, input);
        for (const Operation& op : operations()) {
            if (dim < op.minDim) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << op.name << ", trial " << trial << ", dim " << dim << input);
            checkPrivate(op, input, args);
            checkShared(op, input, args);

            // Again on the result, which most operations leave as it is.
            Zone once = input;
            // The repeat pass uses the operation's own result as input. It is skipped for
            // always-copied operations and for results that are empty.
            if (op.alwaysCopy || !op.onRaw(once, args)) {
                continue;
            }
            Zone twice = once;
            op.onRaw(twice, args);
            // When the second raw application equals the first, the shared check below takes the
            // branch that keeps the block.
            unchangedShared[op.name] += twice == once;
            checkShared(op, once, args);
            checkPrivate(op, once, args);
        }
    }
    // Each idempotent operation met its unchanged case on a shared block.
    for (const Operation& op : operations()) {
        // Without at least one such case, the check that a shared block is kept would never have
        // run for that operation.
        if (!op.alwaysCopy && op.exactTest) {
            EXPECT_GT(unchangedShared[op.name], 0) << op.name;
        }
    }
}

TEST(ZoneHandle, SharedBlocksCopyAlikeOnEitherSideOfTheLargeCopySize)
{
    // 13 x 13 = 169 words take the word copy, 14 x 14 = 196 the block copy.
    static_assert(13 * 13 < DBM_LARGE_COPY_WORDS && 14 * 14 >= DBM_LARGE_COPY_WORDS, "dimensions at the threshold");
    // Only the shared path is checked here, because that is where a block is copied.
    ZoneRandom random(0x6c617267);
    for (uint32_t dim : {13u, 14u}) {
        for (int trial = 0; trial < 20; ++trial) {
            const Zone input = random.zone(dim);
            const Args args(random, input);
            for (const Operation& op : operations()) {
                SCOPED_TRACE(testing::Message() << op.name << ", trial " << trial << ", dim " << dim << input);
                checkShared(op, input, args);
            }
            // Both the handle's copyTo and the raw dbm_copy must reproduce the matrix at both
            // sizes.
            std::vector<dbm::bound_t> out(static_cast<size_t>(dim) * dim);
            handleOf(input).copyTo(out.data(), dim);
            EXPECT_EQ(out, input.m);
            std::vector<dbm::bound_t> raw(out.size());
            dbm_copy(raw.data(), input.data(), dim);
            EXPECT_EQ(raw, input.m);
        }
    }
}

TEST(ZoneHandle, UpKeepsSharingOnlyWithoutUpperBounds)
{
    // The zone has only the lower bound x >= 2, so up leaves the matrix as it is and the copy
    // keeps the same block.
    zone_t unbounded = handleOf(Zone(3, {le(0, 1, -2)}));
    zone_t copy = unbounded;
    copy.up();
    EXPECT_EQ(copy.getBlock(), unbounded.getBlock());

    // The bound x <= 4 is removed by up, so the delayed handle gets its own block with an infinite
    // (1, 0) entry while the original keeps its bound.
    const Zone boundedRaw(3, between(1, 1, 4));
    zone_t bounded = handleOf(boundedRaw);
    zone_t delayed = bounded;
    delayed.up();
    EXPECT_NE(delayed.getBlock(), bounded.getBlock());
    EXPECT_TRUE(bounded.equalsRaw(boundedRaw.data()));
    EXPECT_EQ(delayed(1, 0), dbm::infinity);
}

TEST(ZoneHandle, ConstrainThatEmptiesLeavesTheEmptyHandleOfTheDimension)
{
    const Zone raw(3, between(1, 2, 5));
    zone_t z = handleOf(raw);
    zone_t copy = z;

    // The zone already has x <= 5, so a bound of 7 changes nothing and the block stays shared.
    EXPECT_TRUE(z.constrain(1, 0, dbm::boundLE(7))) << "no tighter than the entry";
    EXPECT_EQ(z.getBlock(), copy.getBlock());

    // The negation of x >= 2 is x < 2.
    EXPECT_FALSE(z.constrain(1, 0, dbm::complement(raw(0, 1))));
    // An emptied handle holds no block but keeps its dimension.
    EXPECT_TRUE(z.isEmpty());
    EXPECT_EQ(z.getDimension(), 3u);
    EXPECT_EQ(z.getBlock(), nullptr);
    EXPECT_TRUE(copy.equalsRaw(raw.data()));
    // The emptied handle dropped its reference, so the copy is now the only holder.
    EXPECT_EQ(copy.getBlock()->refCount, 1u);

    // The empty handle compares as equal to another empty handle of the same dimension and as a
    // subset of any zone of that dimension. A different dimension gives Different, even between
    // two empty handles.
    zone_t other = zone_t::empty(3);
    EXPECT_EQ(z.relation(other), dbm::Equal);
    EXPECT_TRUE(z.equals(other));
    EXPECT_EQ(z.relation(copy), dbm::Subset);
    EXPECT_EQ(copy.relation(z), dbm::Superset);
    EXPECT_EQ(z.relation(zone_t::empty(2)), dbm::Different);
    EXPECT_EQ(copy.relation(handleOf(Zone(2))), dbm::Different);
}

TEST(ZoneHandle, SeveralConstraintsThatEmptyOnlyTogether)
{
    const Zone raw(3, between(1, 0, 5) + between(2, 0, 5));
    zone_t z = handleOf(raw);
    zone_t copy = z;
    // x - y <= -1 and y - x <= 0 contradict each other, not the zone.
    const Constraints list = {le(1, 2, -1), le(2, 1, 0)};
    // The list is applied as a whole, so its result is empty even though each constraint alone
    // fits the zone.
    EXPECT_FALSE(z.constrainList(list.data(), list.size()));
    EXPECT_TRUE(z.isEmpty());
    EXPECT_EQ(z.getDimension(), 3u);
    EXPECT_TRUE(copy.equalsRaw(raw.data()));
    EXPECT_EQ(copy.getBlock()->refCount, 1u);
}

TEST(ZoneHandle, IntersectWithAZoneStrictlyInsideSharesItsBlock)
{
    zone_t outer = handleOf(Zone(3, between(1, 0, 10)));
    const zone_t keep = outer;
    const zone_t inner = handleOf(Zone(3, between(1, 2, 4) + between(2, 1, 3)));
    // The inner zone lies inside the outer one, so the intersection equals inner. The handle takes
    // inner's block and adds a reference instead of copying it, and keep becomes the only holder
    // of the outer block.
    EXPECT_TRUE(outer.intersect(inner));
    EXPECT_EQ(outer.getBlock(), inner.getBlock());
    EXPECT_EQ(inner.getBlock()->refCount, 2u);
    EXPECT_EQ(keep.getBlock()->refCount, 1u);

    // A disjoint zone empties it; an empty argument too.
    zone_t a = keep;
    // The range 11 <= x <= 12 lies outside 0 <= x <= 10, so the intersection is empty.
    EXPECT_FALSE(a.intersect(handleOf(Zone(3, between(1, 11, 12)))));
    EXPECT_TRUE(a.isEmpty());
    zone_t b = keep;
    EXPECT_FALSE(b.intersect(zone_t::empty(3)));
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(keep.getBlock()->refCount, 1u);
}

TEST(ZoneHandle, IntersectRawTakesACopyOfAMatrixStrictlyInside)
{
    const Zone inner(3, between(1, 2, 4));
    zone_t outer = handleOf(Zone(3));
    const zone_t keep = outer;
    // A raw matrix has no block that could be shared, so the handle takes a private copy with one
    // reference, and keep still sees the unconstrained zone.
    EXPECT_TRUE(outer.intersectRaw(inner.data()));
    EXPECT_NE(outer.getBlock(), keep.getBlock());
    EXPECT_TRUE(outer.equalsRaw(inner.data()));
    EXPECT_EQ(outer.getBlock()->refCount, 1u);
    EXPECT_TRUE(keep.equalsRaw(Zone(3).data()));

    // An empty handle stays empty whatever it is intersected with.
    zone_t empty = zone_t::empty(3);
    EXPECT_FALSE(empty.intersectRaw(inner.data()));
    EXPECT_TRUE(empty.isEmpty());
}

TEST(ZoneHandle, SetUnconstrainedOnEmptyHandles)
{
    // Any dimension-1 result lands on the unit zone's block. A larger dimension gets a private
    // block that is not interned.
    zone_t one = zone_t::empty(1);
    one.setUnconstrained();
    EXPECT_EQ(one.getBlock(), dbm::unitZone().getBlock());
    zone_t zeroOne = zone_t::empty(1);
    zeroOne.setZero();
    EXPECT_EQ(zeroOne.getBlock(), dbm::unitZone().getBlock());

    zone_t three = zone_t::empty(3);
    three.setUnconstrained();
    ASSERT_FALSE(three.isEmpty());
    EXPECT_TRUE(three.equalsRaw(Zone(3).data()));
    EXPECT_EQ(three.getBlock()->refCount, 1u);
    EXPECT_FALSE(three.getBlock()->isInterned());
}

TEST(ZoneHandle, EmptyHandlesBecomeZonesOnlyThroughTheirBuilders)
{
    const Zone raw(3, between(1, 1, 2));
    // A union with an empty handle takes the argument's matrix.
    zone_t viaUnion = zone_t::empty(3);
    viaUnion.convexUnionRaw(raw.data());
    EXPECT_TRUE(viaUnion.equalsRaw(raw.data()));

    const zone_t source = handleOf(raw);
    zone_t shared = zone_t::empty(3);
    // Given a handle, the union shares that handle's block, and a further union with an empty
    // handle changes nothing.
    shared.convexUnion(source);
    EXPECT_EQ(shared.getBlock(), source.getBlock());
    shared.convexUnion(zone_t::empty(3));
    EXPECT_EQ(shared.getBlock(), source.getBlock());

    zone_t untouched = zone_t::empty(3);
    // Other operations leave an empty handle empty and report no result.
    untouched.updateClock(1, 2, 3);
    EXPECT_TRUE(untouched.isEmpty());
    EXPECT_FALSE(untouched.zeroOtherClocks(1));
    EXPECT_FALSE(untouched.intersect(source));
    EXPECT_TRUE(untouched.isEmpty());
}

TEST(ZoneHandle, ChangingTheClockSet)
{
    const Zone raw(4, between(1, 1, 2) + between(3, 0, 5) + Constraints{le(3, 1, 1)});
    const zone_t original = handleOf(raw);

    // Keep clocks 0, 3 and 1 in this order and add a new one.
    const int32_t oldOf[] = {0, 3, 1, -1};
    zone_t changed = original;
    // oldOf gives, for each new position, the old clock it comes from, with -1 for a new clock.
    // The handle result is checked against dbm_changeClocks on the same table.
    changed.changeClocks(oldOf, 4);
    Zone expected(4);
    dbm_changeClocks(expected.data(), raw.data(), 4, 4, oldOf);
    EXPECT_TRUE(changed.equalsRaw(expected.data()));
    EXPECT_NE(changed.getBlock(), original.getBlock());
    EXPECT_EQ(original.getBlock()->refCount, 1u);

    zone_t one = original;
    // Keeping one clock gives dimension 1, which is the unit zone.
    one.changeClocks(oldOf, 1);
    EXPECT_EQ(one.getBlock(), dbm::unitZone().getBlock());
    zone_t empty = zone_t::empty(4);
    // An empty handle stays empty but takes the new dimension.
    empty.changeClocks(oldOf, 2);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.getDimension(), 2u);

    // Clock positions {0, 1, 2, 3} to {0, 2, 3, 5}.
    const uint32_t oldClocks[] = {0x0f};
    const uint32_t newClocks[] = {0x2d};
    uint32_t positions[32] = {};
    zone_t shrunk = original;
    EXPECT_EQ(shrunk.shrinkExpand(oldClocks, newClocks, 1, positions), 4u);
    uint32_t rawPositions[32] = {};
    Zone rawShrunk(4);
    dbm_shrinkExpand(raw.data(), rawShrunk.data(), 4, oldClocks, newClocks, 1, rawPositions);
    EXPECT_TRUE(shrunk.equalsRaw(rawShrunk.data()));
    // Bit 5 is the fourth selected bit of the new set, so it maps to position 3.
    EXPECT_EQ(positions[5], 3u);
    EXPECT_EQ(rawPositions[5], 3u);

    zone_t same = original;
    // With equal old and new sets, nothing moves and the block stays shared.
    EXPECT_EQ(same.shrinkExpand(oldClocks, oldClocks, 1, positions), 4u);
    EXPECT_EQ(same.getBlock(), original.getBlock());

    const uint32_t onlyReference[] = {0x01};
    zone_t toOne = original;
    // Setting positions[0] to 7 first shows that the dimension-1 case still writes positions: the
    // reference clock is reset to 0.
    positions[0] = 7;
    EXPECT_EQ(toOne.shrinkExpand(oldClocks, onlyReference, 1, positions), 1u);
    EXPECT_EQ(toOne.getBlock(), dbm::unitZone().getBlock());
    EXPECT_EQ(positions[0], 0u);

    zone_t emptyShrunk = zone_t::empty(4);
    uint32_t emptyPositions[32] = {};
    EXPECT_EQ(emptyShrunk.shrinkExpand(oldClocks, newClocks, 1, emptyPositions), 4u);
    EXPECT_TRUE(emptyShrunk.isEmpty());
    EXPECT_EQ(emptyShrunk.getDimension(), 4u);
    // The positions are written even for an empty handle. Bit 3 is the third selected bit of 0x2d,
    // so it maps to position 2.
    EXPECT_EQ(emptyPositions[3], 2u);
}

TEST(ZoneHandle, RelationsAndInclusion)
{
    const Zone small(3, between(1, 1, 2));
    const Zone large(3, between(1, 0, 5));
    // Here x = 0, while small needs x between 1 and 2, so the two zones are disjoint.
    const Zone apart(3, between(2, 1, 2) + between(1, 0, 0));
    const zone_t s = handleOf(small), l = handleOf(large), a = handleOf(apart), e = zone_t::empty(3);

    struct Case
    {
        const zone_t& first;
        const zone_t& second;
        relcode_t relation;
        bool subset;
        bool intersects;
    };
    // The empty handle is a subset of every zone and equal only to itself, and it never intersects
    // anything.
    const Case cases[] = {
        {s, l, dbm::Subset, true, true},   {l, s, dbm::Superset, false, true}, {s, s, dbm::Equal, true, true},
        {s, a, dbm::Different, false, false}, {e, s, dbm::Subset, true, false}, {s, e, dbm::Superset, false, false},
        {e, e, dbm::Equal, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.first.relation(c.second), c.relation);
        EXPECT_EQ(c.first.isSubsetOf(c.second), c.subset);
        EXPECT_EQ(c.first.intersects(c.second), c.intersects);
    }
    EXPECT_TRUE(s.equals(handleOf(small)));
    EXPECT_FALSE(s.equals(e));

    EXPECT_EQ(s.relationRaw(large.data(), 3), dbm::Subset);
    // A matrix of another dimension always gives Different.
    EXPECT_EQ(s.relationRaw(Zone(2).data(), 2), dbm::Different);
    EXPECT_EQ(e.relationRaw(large.data(), 3), dbm::Subset);
    EXPECT_EQ(e.relationRaw(Zone(2).data(), 2), dbm::Different);
    // A strict relation fails when the two sets are equal. The empty handle is strictly inside any
    // non-empty zone.
    EXPECT_TRUE(l.strictlyContainsRaw(small.data()));
    EXPECT_FALSE(l.strictlyContainsRaw(large.data()));
    EXPECT_TRUE(s.isStrictSubsetOfRaw(large.data()));
    EXPECT_FALSE(s.isStrictSubsetOfRaw(small.data()));
    EXPECT_TRUE(e.isStrictSubsetOfRaw(small.data()));
    EXPECT_TRUE(s.equalsRaw(small.data()));
    EXPECT_FALSE(e.equalsRaw(small.data()));
    EXPECT_TRUE(s.intersectsRaw(large.data(), 3));
    EXPECT_FALSE(e.intersectsRaw(large.data(), 3));
}

TEST(ZoneHandle, PointAndBoundQueries)
{
    // 1 <= x <= 3, y = x - 1 (so 0 <= y <= 2).
    const zone_t z = handleOf(Zone(3, between(1, 1, 3) + Constraints{le(1, 2, 1), le(2, 1, -1)}));
    // The point (2, 1) satisfies y = x - 1, while (2, 2) does not.
    const int32_t inside[] = {0, 2, 1};
    const int32_t outside[] = {0, 2, 2};
    EXPECT_TRUE(z.containsIntPoint(inside));
    EXPECT_FALSE(z.containsIntPoint(outside));
    const double real[] = {0, 1.5, 0.5};
    EXPECT_TRUE(z.containsRealPoint(real));
    EXPECT_TRUE(z.containsRealPoint(real, 3));
    // The zone needs x >= 1, so the zero point lies outside it.
    EXPECT_FALSE(z.containsZero());
    EXPECT_TRUE(zone_t::zero(3).containsZero());
    EXPECT_FALSE(zone_t::empty(3).containsZero());
    EXPECT_FALSE(zone_t::empty(3).containsIntPoint(inside));

    // The result is true when the zone's (1, 0) entry, here <= 3, is looser than the argument. An
    // argument of <= 2 gives true, and the equal bound <= 3 gives false.
    EXPECT_TRUE(z.hasBoundAbove(1, 0, dbm::boundLE(2)));
    EXPECT_FALSE(z.hasBoundAbove(1, 0, dbm::boundLE(3)));
    EXPECT_FALSE(zone_t::empty(3).hasBoundAbove(1, 0, dbm::boundLE(2)));

    EXPECT_TRUE(z.hasNoFixedClock());
    // The bounds 4 <= y <= 4 fix y. In the next zone, 3 <= y < 4 leaves y a range of values, so no
    // clock is fixed.
    EXPECT_FALSE(handleOf(Zone(3, between(2, 4, 4))).hasNoFixedClock());
    EXPECT_TRUE(handleOf(Zone(3, {lt(2, 0, 4), le(0, 2, -4 + 1)})).hasNoFixedClock());
    EXPECT_FALSE(zone_t::empty(3).hasNoFixedClock());

    // x <= 3 and y <= 2 with x - y = 1: seen from x, y's bound gives 2 + 1.
    EXPECT_EQ(z.maxUpperValue(1), 3);
    EXPECT_EQ(z.maxUpperValue(2), 3 - 1);
    // With no upper bound the result is the infinity constant. The empty handle gives the
    // minus-infinity constant instead.
    EXPECT_EQ(handleOf(Zone(3)).maxUpperValue(1), dbm::infinityConstant);
    EXPECT_EQ(zone_t::empty(3).maxUpperValue(1), dbm::minusInfinityConstant);
    EXPECT_EQ(dbm::unitZone().maxUpperValue(0), dbm::infinityConstant);
}

TEST(ZoneHandle, StrictlyAboveBuildsLowerBoundsOnly)
{
    // Entry 0 belongs to the reference clock and is ignored. Minus infinity leaves clock 2 without
    // a bound. The values 2 and 0 become x1 > 2 and x3 > 0.
    const int32_t values[] = {99, 2, dbm::minusInfinityConstant, 0};
    const zone_t z = zone_t::strictlyAbove(values, 4);
    Zone expected(4, {lt(0, 1, -2), lt(0, 3, 0)});
    EXPECT_TRUE(z.equalsRaw(expected.data()));
    EXPECT_EQ(z.getBlock()->refCount, 1u);
}

TEST(ZoneHandle, CopyToWritesTheMatrixOrTheEmptyMark)
{
    const Zone raw(3, between(1, 1, 2));
    Zone out(3);
    handleOf(raw).copyTo(out.data(), 3);
    EXPECT_EQ(out, raw);
    zone_t::empty(3).copyTo(out.data(), 3);
    // An empty handle writes only the mark -1 into (0, 0).
    EXPECT_EQ(out(0, 0), -1);
}

TEST(ZoneHandle, ZeroOtherClocksLeavesAMarkedBlockWhenEmptied)
{
    // y >= 1 cannot be 0.
    zone_t z = handleOf(Zone(3, between(2, 1, 4)));
    // Zeroing every clock other than x forces y = 0, which contradicts y >= 1.
    EXPECT_FALSE(z.zeroOtherClocks(1));
    ASSERT_FALSE(z.isEmpty());
    EXPECT_EQ(z(0, 0), -1);

    zone_t ok = handleOf(Zone(3, between(1, 2, 4)));
    // Clock x keeps its bounds 2 <= x <= 4, and y is set to exactly 0.
    EXPECT_TRUE(ok.zeroOtherClocks(1));
    EXPECT_EQ(ok(2, 0), dbm::leZero);
    EXPECT_EQ(ok(0, 2), dbm::leZero);
    EXPECT_EQ(ok(1, 0), dbm::boundLE(4));
}

TEST(ZoneHandle, AssignRawAcrossDimensions)
{
    const Zone two(2, between(1, 1, 1));
    zone_t z = handleOf(Zone(4));
    const zone_t keep = z;
    // Assigning a smaller matrix replaces the block and changes the dimension, so keep becomes the
    // only holder of the old block.
    z.assignRaw(two.data(), 2);
    EXPECT_EQ(z.getDimension(), 2u);
    EXPECT_TRUE(z.equalsRaw(two.data()));
    EXPECT_EQ(keep.getBlock()->refCount, 1u);

    zoneblock_t* own = z.getBlock();
    // When the assigned matrix equals the current one, the block is kept as it is.
    z.assignRaw(two.data(), 2);
    EXPECT_EQ(z.getBlock(), own) << "an equal matrix changes nothing";
}

TEST(ZoneHandle, MoveAndSelfAssignment)
{
    zone_t z = handleOf(Zone(3, between(1, 1, 2)));
    zoneblock_t* b = z.getBlock();
    zone_t& alias = z;
    // Self-assignment must not release the block before it takes it again, so the count stays at
    // 1.
    z = alias;
    EXPECT_EQ(z.getBlock(), b);
    EXPECT_EQ(b->refCount, 1u);

    zone_t moved = std::move(z);
    EXPECT_EQ(moved.getBlock(), b);
    // The moved-from handle is empty but keeps dimension 3, and the block's count is unchanged
    // because only its holder changed.
    EXPECT_TRUE(z.isEmpty());
    EXPECT_EQ(z.getDimension(), 3u);
    EXPECT_EQ(b->refCount, 1u);

    zone_t target = zone_t::unconstrained(3);
    // Move-assignment releases the target's old unconstrained block and takes b with no extra
    // reference.
    target = std::move(moved);
    EXPECT_EQ(target.getBlock(), b);
    EXPECT_EQ(b->refCount, 1u);
}

// Copies, shares, changes and drops handles in a random loop while a plain
// matrix shadows every slot. A change that reached another holder's block,
// a reference count that does not match the holders, or a block used after
// it was recycled (poisoned under the address sanitizer) fails the test.
TEST(ZoneHandle, CopyShareDropLoopKeepsEveryHolderIntact)
{
    // A slot holds a handle, a plain matrix that mirrors the handle's zone, and a flag saying
    // whether the handle should be empty.
    struct Slot
    {
        zone_t zone;
        bool empty = true;
        Zone shadow{1};
    };
    ZoneRandom random(0x6c6f6f70);
    for (uint32_t dim : {1u, 3u, 5u, 34u}) {
        std::vector<Slot> slots(8);
        for (Slot& s : slots) {
            s.zone = zone_t::empty(dim);
            s.shadow = Zone(dim);
        }
        // The large dimension runs fewer steps, because each step copies and compares much bigger
        // matrices.
        const int steps = dim > 8 ? 1500 : 6000;
        for (int step = 0; step < steps; ++step) {
            Slot& a = slots[random.below(8)];
            Slot& b = slots[random.below(8)];
            switch (random.below(8)) {
            case 0: // a fresh zone
                a.shadow = random.zone(dim);
                a.zone = handleOf(a.shadow);
                a.empty = false;
                break;
            case 1: // share
                b.zone = a.zone;
                b.shadow = a.shadow;
                b.empty = a.empty;
                break;
            case 2: // move
                // A move from a slot to itself is skipped.
                if (&a != &b) {
                    b.zone = std::move(a.zone);
                    b.shadow = a.shadow;
                    b.empty = a.empty;
                    a.empty = true;
                }
                break;
            case 3: // drop
                a.zone = zone_t::empty(dim);
                a.empty = true;
                break;
            case 4:
                // Interning changes only the block and not the set, so the shadow stays valid.
                a.zone.intern();
                break;
            default: { // change
                if (a.empty) {
                    break;
                }
                const auto& ops = operations();
                const Operation& op = ops[random.below(static_cast<uint32_t>(ops.size()))];
                if (dim < op.minDim || op.alwaysCopy) {
                    break; // results that are not closed would feed later steps
                }
                // The arguments are drawn from the shadow, which is the plain matrix of the
                // handle's current zone.
                const Args args(random, a.shadow);
                const bool rawNonEmpty = op.onRaw(a.shadow, args);
                const bool nonEmpty = op.onHandle(a.zone, args);
                ASSERT_EQ(nonEmpty, rawNonEmpty) << op.name << " at step " << step;
                // An emptied slot is reset to a plain empty handle, because zeroOtherClocks keeps
                // a marked block that would not read as empty.
                if (!rawNonEmpty) {
                    a.zone = zone_t::empty(dim);
                    a.empty = true;
                }
                break;
            }
            }

            // Every holder still sees its own zone, and every block is
            // referenced exactly by its holders.
            std::map<zoneblock_t*, uint32_t> holders;
            for (const Slot& s : slots) {
                ASSERT_EQ(s.zone.isEmpty(), s.empty) << "step " << step;
                if (!s.empty) {
                    ASSERT_TRUE(s.zone.equalsRaw(s.shadow.data())) << "step " << step;
                    ++holders[s.zone.getBlock()];
                }
            }
            for (const auto& [block, count] : holders) {
                // The unit zone's block carries one reference more than the slots hold.
                const uint32_t unit = block == dbm::unitZone().getBlock() ? 1 : 0;
                ASSERT_EQ(block->refCount, count + unit) << "step " << step;
            }
        }
    }
}
