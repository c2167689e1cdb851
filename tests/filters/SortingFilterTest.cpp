/*
 * Tests the two SortingFilter stages. CostSortingFilter buffers successors and, on notifyAfter,
 * releases them by descending cost from the PRUNING callback, with ties ordered by drawn keys.
 * RandomSortingFilter releases them in an order shuffled with the lrand48 stream. The tests reseed
 * the 48-bit generator so each draw the filter makes can be predicted. Costs live in a global map
 * keyed by state. ObservableFilter shows the release happening after each expansion, and the
 * fixture's pool check shows buffered states come back when a filter is deleted.
 */
#include "FilterNetwork.h"

#include "filters/SortingFilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace
{
    // Cleared by each fixture. costOf throws std::out_of_range through at for a state never
    // offered.
    std::map<PublicState*, int32_t> costs;

    int32_t costOf(PublicState* state)
    {
        return costs.at(state);
    }

    /** The 48-bit generator seeded; the draws it will make from there. */
    std::vector<long> drawsAfterSeeding(long seed, size_t n)
    {
        // The draws are taken, then the generator is reseeded, so the filter under test sees
        // exactly this sequence.
        srand48(seed);
        std::vector<long> draws;
        for (size_t k = 0; k < n; ++k) {
            draws.push_back(lrand48());
        }
        srand48(seed);
        return draws;
    }

    class SortingFilterTest : public FilterNetworkTest
    {
    protected:
        SortingFilterTest()
        {
            // One process with one location and no edges gives initial states to offer and nothing
            // to expand.
            addProcess("P", {"A"}, {});
            finish();
            costs.clear();
        }

        /** Buffers a fresh state with the given cost; returns it. */
        SymbolicState* offer(SortingFilter& filter, int32_t cost)
        {
            SymbolicState* state = initial();
            costs[state] = cost;
            // A null-terminated empty edge array, shared by every offered successor.
            static Edge* const noEdges[1] = {nullptr};
            Successor successor(state, ConstEdgeArray(noEdges));
            EXPECT_TRUE(filter.tryPut(&successor));
            return state;
        }

    public:
        // Public so the separate Expansion class can offer successors and inspect the output.
        void offerFrom(SortingFilter& filter, int32_t cost) { offer(filter, cost); }
        const Collector& output() const { return out; }

    protected:
        std::vector<SymbolicState*> released() const
        {
            std::vector<SymbolicState*> states;
            for (const Item& item : out.items) {
                states.push_back(item.state);
            }
            return states;
        }

        std::vector<int32_t> releasedCosts() const
        {
            std::vector<int32_t> result;
            for (const Item& item : out.items) {
                result.push_back(costs.at(item.state));
            }
            return result;
        }

        CostSortingFilter costFilter;
        RandomSortingFilter randomFilter;
    };

    TEST_F(SortingFilterTest, MostExpensiveFirst)
    {
        costFilter.setSink(&out);
        // The cost callback is handed over through the property as an untyped pointer.
        costFilter.setProperty(&base::keys::PRUNING, reinterpret_cast<void*>(&costOf));
        offer(costFilter, 5);
        offer(costFilter, 1);
        offer(costFilter, 3);
        EXPECT_TRUE(out.items.empty());
        // notifyAfter releases the whole buffer and returns the answer it was given.
        EXPECT_TRUE(costFilter.notifyAfter(true));
        EXPECT_EQ(releasedCosts(), (std::vector<int32_t>{5, 3, 1}));

        // The buffer starts empty again and the answer given is returned.
        out.release();
        offer(costFilter, -2);
        offer(costFilter, 7);
        EXPECT_FALSE(costFilter.notifyAfter(false));
        EXPECT_EQ(releasedCosts(), (std::vector<int32_t>{7, -2}));
    }

    TEST_F(SortingFilterTest, EqualCostsInDescendingTieKeyOrder)
    {
        costFilter.setSink(&out);
        costFilter.setProperty(&base::keys::PRUNING, reinterpret_cast<void*>(&costOf));
        for (long seed : {1L, 2L, 3L, 42L}) {
            // The three draws the filter will make, one per equal-cost state in offer order. The
            // release order is by key, largest first.
            const std::vector<long> keys = drawsAfterSeeding(seed, 3);
            std::vector<SymbolicState*> offered;
            for (int k = 0; k < 3; ++k) {
                offered.push_back(offer(costFilter, 4));
            }
            costFilter.notifyAfter(true);
            std::vector<size_t> order = {0, 1, 2};
            std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] > keys[b]; });
            EXPECT_EQ(released(), (std::vector<SymbolicState*>{offered[order[0]], offered[order[1]], offered[order[2]]}))
                << "seed " << seed;
            out.release();
        }
    }

    TEST_F(SortingFilterTest, RandomOrderFollowsTheDraws)
    {
        randomFilter.setSink(&out);
        for (long seed : {5L, 6L, 99L}) {
            const std::vector<long> draws = drawsAfterSeeding(seed, 4);
            std::vector<SymbolicState*> expected;
            for (int k = 0; k < 4; ++k) {
                expected.push_back(offer(randomFilter, k));
            }
            for (size_t i = 1; i < expected.size(); ++i) {
                // A forward shuffle: step i swaps position i with draws[i-1] mod (i+1). Example:
                // draws 7, 4, 9 on s0..s3. Step 1 swaps 1 with 1, step 2 swaps 2 with 1, step 3
                // swaps 3 with 1, giving s0, s3, s1, s2.
                std::swap(expected[i], expected[static_cast<size_t>(draws[i - 1]) % (i + 1)]);
            }
            EXPECT_TRUE(randomFilter.notifyAfter(false));
            EXPECT_EQ(released(), expected) << "seed " << seed;
            // One draw per successor after the first, no more.
            EXPECT_EQ(lrand48(), draws[3]) << "seed " << seed;
            out.release();
        }
    }

    TEST_F(SortingFilterTest, SmallExpansionsMakeNoDraw)
    {
        randomFilter.setSink(&out);
        costFilter.setSink(&out);
        for (int buffered : {0, 1}) {
            const std::vector<long> draws = drawsAfterSeeding(11, 1);
            // With zero or one buffered state there is nothing to shuffle, so the next draw is
            // still the first one after seeding.
            SymbolicState* state = buffered == 1 ? offer(randomFilter, 0) : nullptr;
            EXPECT_TRUE(randomFilter.notifyAfter(false));
            EXPECT_EQ(lrand48(), draws[0]) << buffered << " buffered";
            EXPECT_EQ(released(), buffered == 1 ? std::vector<SymbolicState*>{state} : std::vector<SymbolicState*>{});
            out.release();
        }
        // Nothing to sort: nothing released, the answer passed through.
        EXPECT_TRUE(costFilter.notifyAfter(true));
        EXPECT_FALSE(costFilter.notifyAfter(false));
        EXPECT_TRUE(out.items.empty());
    }

    /** Stands for the expansion of a state: offers successors of the given costs to the sorting stage. */
    class Expansion : public pipeline::Sink<SymbolicState>
    {
    public:
        Expansion(SortingFilterTest& test, SortingFilter& filter) : test(test), filter(filter) {}
        bool tryPut(SymbolicState* state) override;
        SortingFilterTest& test;
        SortingFilter& filter;
        std::vector<int32_t> costs;
        bool answer = true;
    };

    TEST_F(SortingFilterTest, ObservingHeadReleasesAfterEachExpansion)
    {
        costFilter.setSink(&out);
        costFilter.setProperty(&base::keys::PRUNING, reinterpret_cast<void*>(&costOf));
        // head hands each state to expansion and then the cost filter releases, so release follows
        // the expansion. head.tryPut returns the expansion's answer.
        pipeline::ObservableFilter<SymbolicState> head(&costFilter);
        Expansion expansion(*this, costFilter);
        head.setSink(&expansion);
        SymbolicState* source = initial();
        // Offered as 2, 8, 4 and released as 8, 4, 2.
        expansion.costs = {2, 8, 4};
        EXPECT_TRUE(head.tryPut(source));
        EXPECT_EQ(releasedCosts(), (std::vector<int32_t>{8, 4, 2}));
        out.release();
        expansion.costs = {1};
        expansion.answer = false;
        EXPECT_FALSE(head.tryPut(source));
        EXPECT_EQ(releasedCosts(), (std::vector<int32_t>{1}));
        // The source was never passed on, so the test recycles it itself.
        source->recycle();
    }

    // Offers one successor per configured cost while the expansion runs, then returns the
    // configured answer.
    bool Expansion::tryPut(SymbolicState*)
    {
        for (int32_t cost : costs) {
            test.offerFrom(filter, cost);
        }
        // Nothing leaves before the expansion is over.
        EXPECT_TRUE(test.output().items.empty());
        return answer;
    }

    TEST_F(SortingFilterTest, BufferedStatesGoBackWithTheFilter)
    {
        // The pool check of the fixture fails if either buffer keeps a state.
        auto* cost = CostSortingFilter::newInstance();
        auto* random = RandomSortingFilter::newInstance();
        offer(*cost, 1);
        offer(*cost, 2);
        offer(*random, 3);
        delete cost;
        delete random;
    }
}
