/*
 * Unit tests of PriorityFilter on small networks built by hand through FilterNetworkTest, wired
 * transition filter to priority filter to the fixture's collector. Each test sets the system's
 * priorities and runs chain for one or both values of totalPriorityOrder. It then puts an initial
 * state into the transition filter and compares the collected transitions, ending in a flush. The
 * collector is released before the next round.
 */
#include "FilterNetwork.h"

#include "base/PropertyKeys.h"
#include "filters/PriorityFilter.h"
#include "filters/TransitionFilter.h"

namespace
{
    /** transition -> priority -> collector, over a network built by hand. */
    class PriorityFilterTest : public FilterNetworkTest
    {
    protected:
        // Run once per round, so both stages are prepared with the current order flag and priority
        // bits.
        void chain(bool total)
        {
            system->totalPriorityOrder = total;
            transition.setProperty(&base::keys::SYSTEM, system.get());
            priority.setProperty(&base::keys::SYSTEM, system.get());
            transition.setSink(&priority);
            priority.setSink(&out);
            transition.prepare();
            priority.prepare();
        }

        /** Channel priority bits over the channels 0 (local steps) to count. */
        void relate(int32_t channels, const std::vector<std::pair<int32_t, int32_t>>& higherLower)
        {
            // A square matrix over channels 0 to channels, indexed higher * n + lower. For
            // example, channels 2 gives n 3, and the pair (2, 0) sets entry 6. assign wipes the
            // bits of any earlier call.
            const size_t n = static_cast<size_t>(channels) + 1;
            system->priorities.assign(n * n, false);
            for (const auto& [a, b] : higherLower) {
                system->priorities[static_cast<size_t>(a) * n + static_cast<size_t>(b)] = true;
            }
            system->hasPriorities = true;
        }

        TransitionFilter transition;
        PriorityFilter priority;
    };

    TEST_F(PriorityFilterTest, WithoutPrioritiesEveryTransitionGetsItsOwnStateThenTheFlush)
    {
        Process* p = addProcess("P", {"A", "B"}, {{0, 1}});
        Process* q = addProcess("Q", {"A", "B"}, {{0, 1}});
        finish();
        for (bool total : {false, true}) {
            chain(total);
            SymbolicState* state = initial();
            EXPECT_TRUE(transition.tryPut(state));
            ASSERT_EQ(3u, out.items.size());
            std::vector<std::vector<Edge*>> got = out.transitions();
            // The two independent steps may come in either order, so only the first two entries
            // are sorted; the flush stays last.
            std::sort(got.begin(), got.begin() + 2);
            std::vector<std::vector<Edge*>> expected{{edgeOf(p, 0)}, {edgeOf(q, 0)}, {}};
            std::sort(expected.begin(), expected.begin() + 2);
            EXPECT_EQ(expected, got);
            // Even without priorities, each transition gets a state of its own rather than a
            // shared one.
            EXPECT_NE(out.items[0].state, out.items[1].state);
            EXPECT_TRUE(out.items[2].flush);
            out.release();
        }
    }

    TEST_F(PriorityFilterTest, AStateWithoutTransitionsGivesTheFlushAloneAndGoesBackToThePool)
    {
        // P's single edge yields no transition from the initial state, so the flush is the only
        // item.
        addProcess("P", {"A", "B"}, {{0, 1, 0, false}});
        finish();
        chain(false);
        EXPECT_TRUE(transition.tryPut(initial()));
        ASSERT_EQ(1u, out.items.size());
        EXPECT_TRUE(out.items[0].flush);
        // TearDown checks that every state is back in the pool.
    }

    /** P may step alone or hand over on c to Q; c above the local steps. */
    TEST_F(PriorityFilterTest, LocalStepsCompeteThroughRowAndColumnZero)
    {
        const int32_t c = addChannel(false, false, "c");
        Process* p = addProcess("P", {"A", "B"}, {{0, 1}, {0, 1, c}});
        Process* q = addProcess("Q", {"A", "B"}, {{0, 1, -c}});
        finish();
        // Two settings. With c above local steps, only the handshake of P's second edge with Q
        // survives. With local steps above c, only P's local step survives. Each is checked on
        // both paths.
        for (const auto& [bits, survivor] :
             std::vector<std::pair<std::vector<std::pair<int32_t, int32_t>>, std::vector<Edge*>>>{
                 {{{c, 0}}, {edgeOf(p, 1), edgeOf(q, 0)}}, {{{0, c}}, {edgeOf(p, 0)}}}) {
            for (bool total : {false, true}) {
                relate(c, bits);
                chain(total);
                SymbolicState* state = initial();
                EXPECT_TRUE(transition.tryPut(state));
                const std::vector<std::vector<Edge*>> expected{survivor, {}};
                EXPECT_EQ(expected, out.transitions()) << "total " << total;
                out.release();
            }
        }
    }

    /** Process levels P 2, Q 1, R 0, not a total order: Q and R are dominated. */
    TEST_F(PriorityFilterTest, PairwiseDropsEveryDominatedTransition)
    {
        Process* p = addProcess("P", {"A", "B"}, {{0, 1}});
        Process* q = addProcess("Q", {"A", "B"}, {{0, 1}});
        Process* r = addProcess("R", {"A", "B"}, {{0, 1}});
        p->priority = 2;
        q->priority = 1;
        r->priority = 0;
        finish();
        system->hasPriorities = true;
        for (bool total : {false, true}) {
            chain(total);
            SymbolicState* state = initial();
            state->delay();
            EXPECT_TRUE(transition.tryPut(state));
            // Only P, the highest level, survives; Q's and R's steps are dropped on either path.
            const std::vector<std::vector<Edge*>> expected{{edgeOf(p, 0)}, {}};
            EXPECT_EQ(expected, out.transitions()) << "total " << total;
            out.release();
        }
        (void)q;
        (void)r;
    }
}
