// Seeded randomised cross-checks: the incremental closures against the full
// closure, the full closure against a plain reference written here, and the
// operations that promise a closed result against that promise. A failure
// names its trial, and the fixed seed makes it reproduce.

#include "dbm/RawZone.h"
#include "dbm/RawZoneExtrapolation.h"
#include "dbm/RawZoneRelations.h"

#include "TestZone.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace testzone;

namespace {

// A fixed seed, so a failing trial reproduces. Each test adds 0, 1 or 2 to it, so the three tests
// draw different streams.
constexpr uint32_t rawSeed = 0x6b6f7276;
constexpr int trials = 3000;

// Every draw comes from one engine. Changing the order or number of calls therefore shifts all
// later trials.
class Random
{
public:
    explicit Random(uint32_t s) : engine_(s) {}

    // Uniform in [0, n - 1]; n has to be positive for the result to lie below n.
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine_); }
    int32_t between(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(engine_); }
    // below(100) is uniform over 0..99, so this is true with a probability of percent / 100.
    bool chance(int percent) { return below(100) < static_cast<uint32_t>(percent); }

    /** Mostly small zones, sometimes more than 32 clocks (two words of bit vector). */
    uint32_t dimension()
    {
        // Repeated entries weight the draw towards small zones. 34 clocks needs a second word of
        // the clock bit vector.
        static const uint32_t dims[] = {2, 2, 3, 3, 4, 5, 6, 8, 10, 13, 34};
        return dims[below(sizeof dims / sizeof dims[0])];
    }

    constraint_t constraint(uint32_t dim)
    {
        // j is drawn from the dim - 1 indices other than i and shifted past i. For example, with
        // dim = 3 and i = 1, a draw of 0 or 1 gives j = 0 or 2. This needs dim >= 2.
        uint32_t i = below(dim);
        uint32_t j = below(dim - 1);
        j += j >= i ? 1 : 0;
        // Row 0 holds negated lower bounds, so it gets a constant in -12..0. Other rows get
        // constants in -6..14, which can contradict each other and empty the zone.
        int32_t c = i == 0 ? -between(0, 12) : between(-6, 14);
        // The second argument of boundOf is true for a non-strict bound, as referenceClose's
        // write-back shows, so about 60% of bounds are non-strict.
        return constraint_t{i, j, dbm::boundOf(c, chance(60))};
    }

    std::vector<constraint_t> constraints(uint32_t dim, uint32_t n)
    {
        std::vector<constraint_t> list;
        // With fewer than two clocks no pair i != j exists, and the list stays empty.
        for (uint32_t k = 0; dim >= 2 && k < n; ++k) {
            list.push_back(constraint(dim));
        }
        return list;
    }

    /** A closed non-empty zone: random constraints, each kept only when the zone stays non-empty. */
    Zone zone(uint32_t dim)
    {
        Zone result(dim);
        // Between 0 and 2 * dim + 1 attempts, so some zones stay unconstrained.
        const uint32_t n = below(2 * dim + 2);
        for (uint32_t k = 0; k < n; ++k) {
            // The constraint goes onto a copy first, so a rejected, emptying constraint never
            // touches result, and result stays non-empty.
            Zone attempt = result;
            const constraint_t c = constraint(dim);
            if (dbm_constrain(attempt.data(), dim, c.i, c.j, c.bound)) {
                result = attempt;
            }
        }
        return result;
    }

    /** Maximal constants: mostly small, sometimes unused. */
    std::vector<int32_t> constants(uint32_t dim)
    {
        // Index 0, the reference clock, keeps 0. Each other clock is unused with 15% chance and
        // otherwise gets a constant in 0..12.
        std::vector<int32_t> max(dim, 0);
        for (uint32_t k = 1; k < dim; ++k) {
            max[k] = chance(15) ? dbm::minusInfinityConstant : between(0, 12);
        }
        return max;
    }

private:
    std::mt19937 engine_;
};

/**
 * Floyd-Warshall on (constant, strictness) pairs in 64 bits, written apart
 * from the library's encoded sums. Returns false for a negative cycle.
 */
bool referenceClose(Zone& zone)
{
    // finite == false stands for infinity, and c and strict are then ignored. The 64-bit constant
    // lets sums of two constants go past the 32-bit range without wrapping.
    struct Edge
    {
        bool finite;
        int64_t c;
        bool strict;
    };
    const uint32_t n = zone.dim;
    std::vector<Edge> e(size_t(n) * n);
    for (size_t p = 0; p < e.size(); ++p) {
        const bound_t b = zone.m[p];
        // A finite bound is split into its constant and strictness so the reference never adds
        // encoded words.
        e[p] = b == infinity ? Edge{false, 0, false} : Edge{true, dbm::boundConstant(b), dbm::isStrict(b)};
    }
    // A strict order on bounds: any finite bound is below infinity, a smaller constant is tighter,
    // and at equal constants strict is tighter. For example, (3, strict) is below (3, non-strict).
    auto less = [](const Edge& a, const Edge& b) {
        return a.finite && (!b.finite || a.c < b.c || (a.c == b.c && a.strict && !b.strict));
    };
    // The pivot k must be the outermost loop for Floyd-Warshall to find every shortest path.
    for (uint32_t k = 0; k < n; ++k) {
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t j = 0; j < n; ++j) {
                const Edge& ik = e[i * n + k];
                const Edge& kj = e[k * n + j];
                if (ik.finite && kj.finite) {
                    // x < a and y <= b give x + y < a + b, so the sum is strict when either part
                    // is.
                    Edge sum{true, ik.c + kj.c, ik.strict || kj.strict};
                    if (less(sum, e[i * n + j])) {
                        e[i * n + j] = sum;
                    }
                }
            }
        }
    }
    // A diagonal below (0, non-strict), such as -1 or a strict 0, is a negative cycle. The zone is
    // then returned unchanged, because nothing has been written back yet.
    for (uint32_t i = 0; i < n; ++i) {
        const Edge& d = e[i * n + i];
        if (d.c < 0 || (d.c == 0 && d.strict)) {
            return false;
        }
    }
    for (size_t p = 0; p < e.size(); ++p) {
        // The write-back converts the constants to int32_t, relying on the generated constants
        // staying small (at most 14 per entry on paths of at most 11 edges).
        zone.m[p] = e[p].finite ? dbm::boundOf(static_cast<int32_t>(e[p].c), !e[p].strict) : infinity;
    }
    return true;
}

/** The zone with the constraints written in without closing. */
Zone withRawConstraints(Zone zone, const std::vector<constraint_t>& constraints)
{
    for (const constraint_t& c : constraints) {
        // Keeps the smaller encoded word, as the tests do throughout, and does no closure, so
        // implied entries go stale. The zone parameter is a by-value copy, so the caller's zone is
        // untouched.
        zone(c.i, c.j) = std::min(zone(c.i, c.j), c.bound);
    }
    return zone;
}

} // namespace

TEST(RawZoneRandomTest, FullClosureAgreesWithReference)
{
    Random random(rawSeed);
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        // Maps the drawn sizes into 2..11, for example 13 gives 2 and 34 gives 11. This keeps the
        // cubic reference cheap.
        const uint32_t dim = random.dimension() % 12 + 1;
        Zone raw(dim);
        // Up to 3 * dim raw constraints, written in without closing, so closure has work to do and
        // may find a negative cycle.
        for (const constraint_t& c : random.constraints(dim, random.below(3 * dim + 1))) {
            raw(c.i, c.j) = std::min(raw(c.i, c.j), c.bound);
        }
        Zone closed = raw;
        Zone expected = raw;
        const bool nonEmpty = dbm_close(closed.data(), dim);
        // Both closures must agree on emptiness. Streaming raw prints the unclosed input on
        // failure.
        ASSERT_EQ(nonEmpty, referenceClose(expected)) << raw;
        if (nonEmpty) {
            ASSERT_EQ(closed, expected) << raw;
            ASSERT_TRUE(dbm_isValid(closed.data(), dim));
            // Closing does not change the set of (integer) points.
            for (int probe = 0; probe < 20; ++probe) {
                // Clock 0 stays at 0 and the other clocks get 0..14. Containment must be the same
                // before and after closing.
                std::vector<int32_t> point(dim, 0);
                for (uint32_t k = 1; k < dim; ++k) {
                    point[k] = random.between(0, 14);
                }
                ASSERT_EQ(dbm_containsIntPoint(point.data(), raw.data(), dim),
                          dbm_containsIntPoint(point.data(), closed.data(), dim));
            }
        } else {
            // An empty result is marked by -1 in entry (0, 0).
            ASSERT_EQ(closed(0, 0), -1);
        }
    }
}

TEST(RawZoneRandomTest, IncrementalClosuresAgreeWithFullClosure)
{
    Random random(rawSeed + 1);
    int emptyResults = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        // The full dimension range, including 34, so the marked path uses two words of clock bits.
        const uint32_t dim = random.dimension();
        const Zone base = random.zone(dim);
        const std::vector<constraint_t> list = random.constraints(dim, 1 + random.below(5));

        // Reference: write every constraint in and close fully.
        Zone expected = withRawConstraints(base, list);
        const bool nonEmpty = dbm_close(expected.data(), dim);
        // Counts empty outcomes for the check after the loop.
        emptyResults += nonEmpty ? 0 : 1;

        // The list at once.
        Zone byList = base;
        // The list call must agree on emptiness here. Its matrix is compared further down, only
        // when the result is non-empty.
        ASSERT_EQ(dbm_constrainList(byList.data(), dim, list.data(), list.size()), nonEmpty);

        // One constraint at a time (dbm_closeConstraint after each).
        Zone oneByOne = base;
        bool stillNonEmpty = true;
        for (const constraint_t& c : list) {
            // Stops at the first constraint that empties the zone, which must leave the empty
            // mark.
            if (!dbm_constrain(oneByOne.data(), dim, c.i, c.j, c.bound)) {
                stillNonEmpty = false;
                ASSERT_EQ(oneByOne(0, 0), -1);
                break;
            }
        }
        ASSERT_EQ(stillNonEmpty, nonEmpty);

        // Tighten with marks, then close through the marked clocks, both at
        // once and one pivot at a time.
        Zone marked = base;
        // One bit per clock in dbm_bitWords(dim) words, all cleared. The marked constraints fill
        // it, and the loop below reads it to pick pivots.
        std::vector<uint32_t> clocks(dbm_bitWords(dim), 0);
        bool direct = true;
        for (const constraint_t& c : list) {
            // && short-circuits, so once a marked constraint reports empty, no further entries are
            // written.
            direct = direct && dbm_constrainEntryMarked(marked.data(), dim, c.i, c.j, c.bound, clocks.data());
        }
        // Copied before closing, so the all-at-once closure and the pivot-by-pivot closure start
        // from the same tightened, unclosed matrix.
        Zone pivots = marked;
        const bool markedNonEmpty = direct && dbm_closeClocks(marked.data(), dim, clocks.data());
        ASSERT_EQ(markedNonEmpty, nonEmpty);
        bool pivotsNonEmpty = direct;
        for (uint32_t k = 0; pivotsNonEmpty && k < dim; ++k) {
            // Clock k is bit k & 31 of word k >> 5; clock 33, for instance, is bit 1 of word 1.
            if ((clocks[k >> 5] >> (k & 31)) & 1) {
                pivotsNonEmpty = dbm_closeClock(pivots.data(), dim, k);
            }
        }
        ASSERT_EQ(pivotsNonEmpty, nonEmpty);

        // The same constraints as a zone to intersect with.
        Zone other(dim);
        // The list alone, closed over the unconstrained zone. When the list contradicts itself,
        // the intersection checks are skipped.
        Zone otherClosed = withRawConstraints(other, list);
        if (dbm_close(otherClosed.data(), dim)) {
            Zone intersected = base;
            Zone reference = base;
            // The reference intersection is the entrywise minimum followed by a full closure.
            for (size_t p = 0; p < reference.m.size(); ++p) {
                reference.m[p] = std::min(reference.m[p], otherClosed.m[p]);
            }
            const bool meets = dbm_close(reference.data(), dim);
            // dbm_intersection and dbm_intersects, in both argument orders, must all agree with
            // the reference on whether the zones meet.
            ASSERT_EQ(dbm_intersection(intersected.data(), otherClosed.data(), dim), meets);
            ASSERT_EQ(dbm_intersects(base.data(), otherClosed.data(), dim), meets) << base << otherClosed;
            ASSERT_EQ(dbm_intersects(otherClosed.data(), base.data(), dim), meets);
            if (meets) {
                ASSERT_EQ(intersected, reference) << base << otherClosed;
            }
        }

        // For empty outcomes only emptiness was compared, never the matrices.
        if (!nonEmpty) {
            continue;
        }
        ASSERT_EQ(byList, expected) << base;
        ASSERT_EQ(oneByOne, expected) << base;
        ASSERT_EQ(marked, expected) << base;
        ASSERT_EQ(pivots, expected) << base;

        // A closed zone is Equal to itself and to a copy; constraining only shrinks.
        ASSERT_EQ(dbm_relation(expected.data(), expected.data(), dim), dbm::Equal);
        const Zone copy = expected;
        ASSERT_EQ(dbm_relation(expected.data(), copy.data(), dim), dbm::Equal);
        // Constraining only removes points, so expected is a subset of base or equal to it. The
        // reverse relation must mirror that answer.
        const dbm::relcode_t toBase = dbm_relation(expected.data(), base.data(), dim);
        ASSERT_TRUE(toBase == dbm::Subset || toBase == dbm::Equal) << toBase;
        ASSERT_EQ(dbm_relation(base.data(), expected.data(), dim), toBase == dbm::Equal ? dbm::Equal : dbm::Superset);
        ASSERT_TRUE(dbm_isSubsetOrEqual(expected.data(), base.data(), dim));
    }
    // The generator must reach both outcomes for the check to mean anything.
    EXPECT_GT(emptyResults, trials / 20);
    EXPECT_LT(emptyResults, trials - trials / 5);
}

TEST(RawZoneRandomTest, OperationsKeepZonesClosed)
{
    Random random(rawSeed + 2);
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        // Maps the drawn sizes into 4..15 (2 gives 4, 34 gives 8), so x and y have room.
        const uint32_t dim = random.dimension() % 14 + 2;
        const Zone zone = random.zone(dim);
        const Zone other = random.zone(dim);
        // x is never the reference clock, while y may be clock 0.
        const uint32_t x = 1 + random.below(dim - 1);
        const uint32_t y = random.below(dim);
        const int32_t value = random.between(0, 9);
        const std::vector<int32_t> max = random.constants(dim);
        const std::vector<int32_t> lower = random.constants(dim);
        const std::vector<int32_t> upper = random.constants(dim);

        // A common signature lets one table hold every operation. Each lambda ignores the inputs
        // it does not need, mayEmpty says whether a false return is allowed, and name labels
        // failures.
        struct Step
        {
            const char* name;
            bool mayEmpty;
            bool (*apply)(bound_t* d, uint32_t dim, uint32_t x, uint32_t y, int32_t value, const bound_t* other,
                          const int32_t* max, const int32_t* lower, const int32_t* upper);
        };
        // Captureless lambdas convert to the function pointer in Step. Those wrapping void calls
        // use `return call, true` to report non-empty.
        static const Step steps[] = {
            {"up", false, [](bound_t* d, uint32_t n, uint32_t, uint32_t, int32_t, const bound_t*, const int32_t*,
                             const int32_t*, const int32_t*) { return dbm_up(d, n), true; }},
            {"down", false, [](bound_t* d, uint32_t n, uint32_t, uint32_t, int32_t, const bound_t*, const int32_t*,
                               const int32_t*, const int32_t*) { return dbm_down(d, n, 1), true; }},
            {"unconstrain", false, [](bound_t* d, uint32_t n, uint32_t x, uint32_t, int32_t, const bound_t*,
                                      const int32_t*, const int32_t*, const int32_t*) {
                 return dbm_unconstrainClock(d, n, x), true;
             }},
            {"assign clock", false, [](bound_t* d, uint32_t n, uint32_t x, uint32_t y, int32_t, const bound_t*,
                                       const int32_t*, const int32_t*, const int32_t*) {
                 return dbm_assignClock(d, n, x, y), true;
             }},
            {"assign value", false, [](bound_t* d, uint32_t n, uint32_t x, uint32_t, int32_t v, const bound_t*,
                                       const int32_t*, const int32_t*, const int32_t*) {
                 return dbm_assignValue(d, n, x, v), true;
             }},
            {"update", false, [](bound_t* d, uint32_t n, uint32_t x, uint32_t y, int32_t v, const bound_t*,
                                 const int32_t*, const int32_t*, const int32_t*) {
                 return dbm_updateClock(d, n, x, y, v), true;
             }},
            {"shift", false, [](bound_t* d, uint32_t n, uint32_t x, uint32_t, int32_t v, const bound_t*,
                                const int32_t*, const int32_t*, const int32_t*) {
                 return dbm_shiftClock(d, n, x, v), true;
             }},
            {"exchange", false, [](bound_t* d, uint32_t n, uint32_t x, uint32_t y, int32_t, const bound_t*,
                                   const int32_t*, const int32_t*, const int32_t*) {
                 return dbm_exchangeClocks(d, n, x, y), true;
             }},
            {"restrict", true, [](bound_t* d, uint32_t n, uint32_t x, uint32_t, int32_t v, const bound_t*,
                                  const int32_t*, const int32_t*, const int32_t*) {
                 return dbm_restrictClockToValue(d, n, x, v);
             }},
            {"convex union", false, [](bound_t* d, uint32_t n, uint32_t, uint32_t, int32_t, const bound_t* o,
                                       const int32_t*, const int32_t*, const int32_t*) {
                 return dbm_convexUnion(d, o, n), true;
             }},
            {"extrapolate M", false, [](bound_t* d, uint32_t n, uint32_t, uint32_t, int32_t, const bound_t*,
                                        const int32_t* m, const int32_t*, const int32_t*) {
                 return dbm_extrapolateM(d, n, m), true;
             }},
            {"extrapolate M+", false, [](bound_t* d, uint32_t n, uint32_t, uint32_t, int32_t, const bound_t*,
                                         const int32_t* m, const int32_t*, const int32_t*) {
                 return dbm_extrapolateMPlus(d, n, m), true;
             }},
            {"extrapolate LU", false, [](bound_t* d, uint32_t n, uint32_t, uint32_t, int32_t, const bound_t*,
                                         const int32_t*, const int32_t* l, const int32_t* u) {
                 return dbm_extrapolateLU(d, n, l, u), true;
             }},
            {"extrapolate LU+", false, [](bound_t* d, uint32_t n, uint32_t, uint32_t, int32_t, const bound_t*,
                                          const int32_t*, const int32_t* l, const int32_t* u) {
                 return dbm_extrapolateLUPlus(d, n, l, u), true;
             }},
            {"relax all", false, [](bound_t* d, uint32_t n, uint32_t, uint32_t, int32_t, const bound_t*,
                                    const int32_t*, const int32_t*, const int32_t*) {
                 return dbm_relaxAll(d, n), true;
             }},
            {"upper bounds strict", true, [](bound_t* d, uint32_t n, uint32_t, uint32_t, int32_t, const bound_t*,
                                             const int32_t*, const int32_t*, const int32_t*) {
                 return dbm_makeUpperBoundsStrict(d, n);
             }},
            {"lower bounds strict", true, [](bound_t* d, uint32_t n, uint32_t, uint32_t, int32_t, const bound_t*,
                                             const int32_t*, const int32_t*, const int32_t*) {
                 return dbm_makeLowerBoundsStrict(d, n);
             }},
        };
        // Each step starts from a fresh copy of zone, so the steps do not affect one another.
        for (const Step& step : steps) {
            Zone result = zone;
            const bool nonEmpty = step.apply(result.data(), dim, x, y, value, other.data(), max.data(), lower.data(),
                                             upper.data());
            // A false return is only accepted from steps flagged mayEmpty, and the emptied result
            // is not checked further.
            if (!nonEmpty) {
                ASSERT_TRUE(step.mayEmpty) << step.name;
                continue;
            }
            // Closing the result again must keep it non-empty and leave every entry as it was,
            // which shows the operation returned a closed zone.
            Zone reclosed = result;
            ASSERT_TRUE(dbm_close(reclosed.data(), dim)) << step.name << zone << result;
            ASSERT_EQ(result, reclosed) << step.name << zone;
        }

        // Extrapolations only enlarge, and the plus forms more than the plain ones.
        Zone m = zone, mPlus = zone, lu = zone, luPlus = zone;
        dbm_extrapolateM(m.data(), dim, max.data());
        dbm_extrapolateMPlus(mPlus.data(), dim, max.data());
        dbm_extrapolateLU(lu.data(), dim, max.data(), max.data());
        dbm_extrapolateLUPlus(luPlus.data(), dim, max.data(), max.data());
        // Extrapolation only adds points, and Extra+_M adds at least as many as Extra_M.
        ASSERT_TRUE(dbm_isSubsetOrEqual(zone.data(), m.data(), dim));
        ASSERT_TRUE(dbm_isSubsetOrEqual(m.data(), mPlus.data(), dim));
        // With L = U = max, the LU forms must match the M forms entry for entry.
        ASSERT_EQ(lu, m);
        ASSERT_EQ(luPlus, mPlus) << zone;
        // Separate L and U arrays, each with its own unused clocks, must still only enlarge the
        // zone.
        Zone luLower = zone;
        dbm_extrapolateLUPlus(luLower.data(), dim, lower.data(), upper.data());
        ASSERT_TRUE(dbm_isSubsetOrEqual(zone.data(), luLower.data(), dim));
    }
}
