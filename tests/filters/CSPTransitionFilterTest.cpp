/*
 * Tests a CSP transition filter alone. share gives processes a set of multi-way channels. A label
 * in a process's set fires only with every process that has it in its set, while other labels are
 * steps of one process. transitionsOf prepares the filter with the fixture's collector and pushes
 * one state. It checks that every item refers to that state and that the last one is the empty end
 * marker, then returns the rest. Further tests cover committed locations, the order of
 * combinations, an overflowing number of combinations, and tryPut allocating nothing after a
 * second prepare.
 */
#include "FilterNetwork.h"

#include "../base/FailingAllocation.h"

#include "base/PropertyKeys.h"
#include "filters/CSPTransitionFilter.h"

namespace
{
    class CSPTransitionFilterTest : public FilterNetworkTest
    {
    protected:
        // Can run more than once on one filter; the last test prepares twice and expects the
        // tables rebuilt.
        void prepare(pipeline::Sink<Successor>* sink)
        {
            filter.setProperty(&base::keys::SYSTEM, system.get());
            filter.setSink(sink);
            filter.prepare();
        }

        /** The transitions of the state, checked to come over it and to end with its end marker. */
        std::vector<std::vector<Edge*>> transitionsOf(SymbolicState* state)
        {
            prepare(&out);
            filter.tryPut(state);
            EXPECT_FALSE(out.items.empty());
            for (const Item& item : out.items) {
                // The filter passes the state it was given along with each transition, not a copy.
                EXPECT_EQ(item.state, state);
            }
            std::vector<std::vector<Edge*>> all = out.transitions();
            EXPECT_TRUE(!all.empty() && all.back().empty()) << "the end marker comes last";
            // The end marker is dropped so callers compare only real transitions, and the
            // collector lets go of its items before the next call.
            all.pop_back();
            out.release();
            return all;
        }

        /** Gives every process the channels in its multi-way set. */
        static void share(const std::vector<Process*>& processes, std::initializer_list<int32_t> channels)
        {
            // Every listed process becomes a required partner on every listed channel.
            for (Process* process : processes) {
                for (int32_t c : channels) {
                    process->addCspChannel(c);
                }
            }
        }

        CSPTransitionFilter filter;
    };

    TEST_F(CSPTransitionFilterTest, EveryProcessWithTheChannelInItsSetMustTakePart)
    {
        const int32_t c = addChannel(false, false, "c");
        // R's only edge on c is disabled by its data guard in A and absent in B.
        Process* p = addProcess("P", {"A", "B"}, {{0, 1, c}, {0, 0}});
        Process* q = addProcess("Q", {"A", "B"}, {{0, 1, c}});
        Process* r = addProcess("R", {"A", "B"}, {{0, 1, c, false}, {1, 1}});
        share({p, q, r}, {c});
        finish();

        struct Case
        {
            const char* name;
            std::vector<int> at;
            std::vector<std::vector<Edge*>> expected;
        };
        // In A, every partner is present but R's edge is off, so only P's local step remains. In
        // B, R has no c edge at all, so the local steps of P and R remain and c still does not
        // fire.
        const std::vector<Case> cases{
            {"R's edge disabled: c is blocked", {0, 0, 0}, {{edgeOf(p, 1)}}},
            {"R has no edge on c: c is blocked", {0, 0, 1}, {{edgeOf(p, 1)}, {edgeOf(r, 1)}}},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            EXPECT_EQ(transitionsOf(initial(k.at)), k.expected);
        }

        // Once R's edge is enabled all three go together.
        r->edges[0]->setGuard(new Constant(1), new Constant(1), "");
        // P's local step comes first. The three-way c transition then lists its edges in process
        // order.
        const std::vector<std::vector<Edge*>> all{{edgeOf(p, 1)}, {edgeOf(p, 0), edgeOf(q, 0), edgeOf(r, 0)}};
        EXPECT_EQ(transitionsOf(initial()), all);
    }

    TEST_F(CSPTransitionFilterTest, CombinationsLetTheLowestProcessVaryFastest)
    {
        const int32_t c = addChannel(false, false, "c");
        Process* p = addProcess("P", {"A", "B"}, {{0, 1, c}, {0, 0, c}});
        Process* q = addProcess("Q", {"A", "B"}, {{0, 1, c}, {0, 0, c}});
        share({p, q}, {c});
        finish();

        Edge* p1 = edgeOf(p, 0);
        Edge* p2 = edgeOf(p, 1);
        Edge* q1 = edgeOf(q, 0);
        Edge* q2 = edgeOf(q, 1);
        // P's edge changes first: p1 q1, p2 q1, p1 q2, p2 q2.
        const std::vector<std::vector<Edge*>> expected{{p1, q1}, {p2, q1}, {p1, q2}, {p2, q2}};
        EXPECT_EQ(transitionsOf(initial()), expected);
    }

    TEST_F(CSPTransitionFilterTest, LabelsOutsideTheSharedChannelsAreStepsOfOneProcess)
    {
        const int32_t c = addChannel(false, false, "c");
        const int32_t d = addChannel(false, false, "d");
        const int32_t e = addChannel(false, false, "e");
        // d is in P's set only; e in nobody's; -c is a receiving label.
        Process* p = addProcess("P", {"A", "B"}, {{0, 1, d}, {0, 1, -c}, {0, 1, c}});
        Process* q = addProcess("Q", {"A", "B"}, {{0, 1, e}, {0, 1, c}, {0, 1, d}});
        share({p}, {c, d});
        share({q}, {c});
        finish();

        // Local steps come at once in process and edge order, the shared
        // channel after them.
        const std::vector<std::vector<Edge*>> expected{{edgeOf(p, 0)}, {edgeOf(p, 1)}, {edgeOf(q, 0)},
                                                       {edgeOf(q, 2)}, {edgeOf(p, 2), edgeOf(q, 1)}};
        EXPECT_EQ(transitionsOf(initial()), expected);
    }

    TEST_F(CSPTransitionFilterTest, CommittedLocationsRestrictAsForHandshakes)
    {
        const int32_t c = addChannel(false, false, "c");
        const int32_t d = addChannel(false, false, "d");
        // P is committed in K; c joins P and Q, d joins Q and R.
        Process* p = addProcess("P", {"K", "N"}, {{0, 1, c}, {0, 1}, {1, 1, c}});
        Process* q = addProcess("Q", {"A", "B"}, {{0, 1, c}, {0, 1, d}, {0, 1}});
        Process* r = addProcess("R", {"A", "B"}, {{0, 1, d}});
        p->locations[0]->setCommitted(true);
        share({p, q}, {c});
        share({q, r}, {d});
        finish();

        struct Case
        {
            const char* name;
            std::vector<int> at;
            std::vector<std::vector<Edge*>> expected;
        };
        // With P in its committed location K, only transitions holding a P edge remain: its local
        // step and c with Q. Q's local step and d with R are left out. With P in N, P's edge from
        // N joins Q0 on c.
        const std::vector<Case> cases{
            {"P committed: its step and the synchronisation it takes part in",
             {0, 0, 0},
             {{edgeOf(p, 1)}, {edgeOf(p, 0), edgeOf(q, 0)}}},
            {"nobody committed: everything",
             {1, 0, 0},
             {{edgeOf(q, 2)}, {edgeOf(p, 2), edgeOf(q, 0)}, {edgeOf(q, 1), edgeOf(r, 0)}}},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            EXPECT_EQ(transitionsOf(initial(k.at)), k.expected);
        }
    }

    TEST_F(CSPTransitionFilterTest, TooManyCombinationsThrowWithTheChannelAndRecycleTheState)
    {
        const int32_t c = addChannel(false, false, "wide");
        std::vector<Process*> processes;
        // 33 processes sharing c, each with two c edges, make 2^33 combinations, which the filter
        // reports as an overflow.
        for (int k = 0; k < 33; ++k) {
            processes.push_back(addProcess("P" + std::to_string(k), {"A"}, {{0, 0, c}, {0, 0, c}}));
        }
        share(processes, {c});
        finish();

        prepare(&out);
        try {
            // tryPut has to throw, so FAIL runs only if it returns normally.
            filter.tryPut(initial());
            FAIL() << "no overflow";
        } catch (const SuccessorException& e) {
            // The exception names the channel, carries a fixed message key, and includes a text of
            // the state that shows the last process's location.
            EXPECT_EQ(e.getChannel(), "wide");
            EXPECT_STREQ(e.what(), "$Combinatorial_explosion_caused_overflow");
            EXPECT_NE(e.getState().find("P32.A"), std::string::npos);
        }
        // TearDown finds the state back in the pool, once.
        EXPECT_TRUE(out.items.empty());
    }

    TEST_F(CSPTransitionFilterTest, PreparingAgainRebuildsTheTablesAndTryPutAllocatesNothing)
    {
        const int32_t c = addChannel(false, false, "c");
        const int32_t d = addChannel(false, false, "d");
        Process* p = addProcess("P", {"A"}, {{0, 0, c}, {0, 0, d}, {0, 0}});
        Process* q = addProcess("Q", {"A"}, {{0, 0, c}, {0, 0, c}, {0, 0, d}});
        Process* r = addProcess("R", {"A"}, {{0, 0, d}, {0, 0, d}});
        share({p, q}, {c});
        share({q, r}, {d});
        finish();

        // Counts the items it receives without keeping them.
        CountingSink counting;
        for (int round = 0; round < 2; ++round) {
            // Each round prepares the filter again with the counter reset, so both rounds must
            // give the same six items.
            prepare(&counting);
            counting.items = 0;
            SymbolicState* state = initial();
            // Created after prepare and initial(), so only allocations made during tryPut are
            // counted.
            AllocationCounter allocations;
            filter.tryPut(state);
            EXPECT_EQ(allocations.count(), 0) << "round " << round;
            // One local step, two on c, two on d, the end marker.
            EXPECT_EQ(counting.items, 6u) << "round " << round;
        }
    }
}
