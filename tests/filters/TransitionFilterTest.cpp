/*
 * Tests the stage that turns a symbolic state into its enabled transitions (local steps, handshake
 * pairs and broadcast combinations) and sends each to its sink as a list of edges, followed by an
 * end marker with no edges. Edges are written as source, target, an optional channel (positive to
 * send, negative to receive) and false for a disabled edge. run prepares the filter with the
 * system before each feed. transitionsOf checks that every item belongs to the fed state and
 * strips the end marker. A reference implementation recomputes the expected output for all sixteen
 * location combinations of a mixed network.
 */
#include "FilterNetwork.h"

#include "../base/FailingAllocation.h"

#include "base/PropertyKeys.h"
#include "filters/TransitionFilter.h"
#include "runtime/ChannelTable.h"

#include <map>
#include <memory>

namespace
{
    class TransitionFilterTest : public FilterNetworkTest
    {
    protected:
        /** Prepares the filter into the collector and feeds it one state. */
        bool run(SymbolicState* state)
        {
            filter.setProperty(&base::keys::SYSTEM, system.get());
            filter.setSink(&out);
            filter.prepare();
            // run returns what tryPut returns. With no transitions at all, that is the collector's
            // answer to the end marker.
            return filter.tryPut(state);
        }

        /** Every item but the last, which must be the end marker of the fed state. */
        std::vector<std::vector<Edge*>> transitionsOf(SymbolicState* state)
        {
            EXPECT_FALSE(out.items.empty());
            EXPECT_EQ(out.items.back().state, state);
            EXPECT_TRUE(out.items.back().edges.empty());
            for (const Item& item : out.items) {
                EXPECT_EQ(item.state, state);
            }
            // The collector gives one edge list per item, the end marker's empty list included,
            // which is dropped here.
            std::vector<std::vector<Edge*>> all = out.transitions();
            all.pop_back();
            return all;
        }

        TransitionFilter filter;
    };

    TEST_F(TransitionFilterTest, LocalStepsThenChannelsInOrderThenTheEndMarker)
    {
        const int32_t c1 = addChannel(false, false, "c1");
        const int32_t c2 = addChannel(false, false, "c2");
        // P offers a step, a disabled step, a send on c2, a receive on c1 and another step from A,
        // plus one edge from B that is not enabled at A. The expected order is local steps in
        // process order (p0, p4, q1), then channels in number order: c1 with Q sending, then c2
        // with P sending.
        Process* p = addProcess("P", {"A", "B"},
                                {{0, 1}, {0, 1, 0, false}, {0, 1, c2}, {0, 0, -c1}, {0, 1}, {1, 0}});
        Process* q = addProcess("Q", {"C", "D"}, {{0, 1, -c2}, {0, 0}, {0, 1, c1}});
        finish();

        SymbolicState* state = initial();
        EXPECT_TRUE(run(state));
        const std::vector<std::vector<Edge*>> expected{
            {edgeOf(p, 0)},
            {edgeOf(p, 4)},
            {edgeOf(q, 1)},
            {edgeOf(q, 2), edgeOf(p, 3)},
            {edgeOf(p, 2), edgeOf(q, 0)},
        };
        EXPECT_EQ(transitionsOf(state), expected);
    }

    TEST_F(TransitionFilterTest, StateWithoutOutgoingEdgesYieldsTheEndMarkerAloneAndItsAnswer)
    {
        addProcess("P", {"A", "B"}, {{0, 1}});
        addProcess("Q", {"C", "D"}, {{0, 1}});
        finish();

        out.answer = false;
        // Both processes sit at B, which has no outgoing edges, so only the end marker is emitted.
        SymbolicState* state = initial({1, 1});
        EXPECT_FALSE(run(state));
        EXPECT_TRUE(transitionsOf(state).empty());
    }

    TEST_F(TransitionFilterTest, HandshakePairsDifferentProcessesOnceSenderFirst)
    {
        const int32_t c = addChannel(false, false, "c");
        Process* p = addProcess("P", {"A", "B"}, {{0, 1, c}, {0, 1, -c}});
        Process* q = addProcess("Q", {"C", "D"}, {{0, 1, c}, {0, 1, -c}});
        finish();

        SymbolicState* state = initial();
        run(state);
        // Each send pairs only with the receive of the other process, sender first, so each pair
        // appears once in each direction.
        const std::vector<std::vector<Edge*>> expected{{edgeOf(p, 0), edgeOf(q, 1)}, {edgeOf(q, 0), edgeOf(p, 1)}};
        EXPECT_EQ(transitionsOf(state), expected);
    }

    TEST_F(TransitionFilterTest, BroadcastCombinesReceiversLowestProcessFastest)
    {
        const int32_t b = addChannel(false, true, "b");
        Process* s = addProcess("S", {"A", "B"}, {{0, 1, b}, {0, 1, -b}});
        Process* p = addProcess("P", {"C", "D"}, {{0, 1, -b}, {0, 0, -b}, {0, 1, -b, false}});
        Process* q = addProcess("Q", {"E", "F"}, {{0, 1, -b}, {0, 0, -b}});
        finish();

        SymbolicState* state = initial();
        run(state);
        Edge* a1 = edgeOf(p, 0);
        Edge* a2 = edgeOf(p, 1);
        Edge* b1 = edgeOf(q, 0);
        // With S's send fixed, P's two enabled receives vary fastest under Q's two, giving 2 × 2 =
        // 4 combinations.
        Edge* b2 = edgeOf(q, 1);
        // The sender's own receiving edge never joins, nor the disabled one.
        const std::vector<std::vector<Edge*>> expected{{edgeOf(s, 0), a1, b1},
                                                       {edgeOf(s, 0), a2, b1},
                                                       {edgeOf(s, 0), a1, b2},
                                                       {edgeOf(s, 0), a2, b2}};
        EXPECT_EQ(transitionsOf(state), expected);
    }

    TEST_F(TransitionFilterTest, BroadcastTableOfReceiverCounts)
    {
        const int32_t b = addChannel(false, true, "b");
        Process* s1 = addProcess("S1", {"A"}, {{0, 0, b}});
        Process* s2 = addProcess("S2", {"A"}, {{0, 0, b}});
        std::vector<Process*> receivers;
        for (const char* name : {"P", "Q", "R"}) {
            receivers.push_back(addProcess(name, {"C", "D"}, {{0, 1, -b}, {0, 0, -b}}));
        }
        Process* silent = addProcess("T", {"C", "D"}, {{1, 0, -b}});
        finish();

        struct Case
        {
            const char* name;
            std::vector<int> at;
            size_t perSender;
        };
        const Case cases[] = {
            {"three receiving processes of two edges each", {0, 0, 0, 0, 0, 0}, 8},
            {"one receiving process", {0, 0, 1, 1, 0, 0}, 2},
            {"no enabled receiver", {0, 0, 1, 1, 1, 0}, 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SymbolicState* state = initial(c.at);
            run(state);
            const std::vector<std::vector<Edge*>> got = transitionsOf(state);
            ASSERT_EQ(got.size(), 2 * c.perSender);
            for (size_t k = 0; k < got.size(); ++k) {
                EXPECT_EQ(got[k][0], edgeOf(k < c.perSender ? s1 : s2, 0));
                // The size is the sender plus one edge per receiving process: three, one or none
                // for the three cases.
                EXPECT_EQ(got[k].size(), 1 + (c.perSender == 8 ? 3 : c.perSender == 2 ? 1 : 0));
                for (size_t r = 1; r < got[k].size(); ++r) {
                    EXPECT_NE(got[k][r]->process, silent);
                }
            }
            // All combinations are different.
            for (size_t i = 0; i < got.size(); ++i) {
                for (size_t j = i + 1; j < got.size(); ++j) {
                    EXPECT_NE(got[i], got[j]);
                }
            }
            // The collector is emptied between cases so each case sees only its own items.
            out.release();
        }
    }

    TEST_F(TransitionFilterTest, CommittedLocationsRestrictWhatIsProduced)
    {
        const int32_t c = addChannel(false, false, "c");
        const int32_t b = addChannel(false, true, "b");
        // P: committed K with a local step, a receive and a broadcast receive; Q and R uncommitted.
        Process* p = addProcess("P", {"K", "N"}, {{0, 1}, {0, 1, -c}, {0, 1, -b}, {1, 0}, {1, 0, -c}});
        Process* q = addProcess("Q", {"A", "B"}, {{0, 1}, {0, 1, c}, {0, 1, b}});
        Process* r = addProcess("R", {"A", "B"}, {{0, 1, -c}, {0, 1, b}});
        p->locations[0]->setCommitted(true);
        finish();

        struct Case
        {
            const char* name;
            std::vector<int> at;
            std::vector<std::vector<Edge*>> expected;
        };
        const std::vector<Case> cases{
            {"committed P: its own step, handshakes and broadcasts it takes part in",
             {0, 0, 0},
             {{edgeOf(p, 0)}, {edgeOf(q, 1), edgeOf(p, 1)}, {edgeOf(q, 2), edgeOf(p, 2)}, {edgeOf(r, 1), edgeOf(p, 2)}}},
            {"nobody committed: everything",
             {1, 0, 0},
             {{edgeOf(p, 3)},
              {edgeOf(q, 0)},
              {edgeOf(q, 1), edgeOf(p, 4)},
              {edgeOf(q, 1), edgeOf(r, 0)},
              {edgeOf(q, 2)},
              {edgeOf(r, 1)}}},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            SymbolicState* state = initial(k.at);
            run(state);
            EXPECT_EQ(transitionsOf(state), k.expected);
            out.release();
        }
    }

    TEST_F(TransitionFilterTest, HandshakeSkipsEachSendersOwnRunAmongSeveralProcesses)
    {
        const int32_t c = addChannel(false, false, "c");
        // Each process receives in a run of its own; P and R also send, twice.
        Process* p = addProcess("P", {"A"}, {{0, 0, -c}, {0, 0, c}, {0, 0, -c}, {0, 0, c}});
        Process* q = addProcess("Q", {"A"}, {{0, 0, -c}});
        Process* r = addProcess("R", {"A"}, {{0, 0, c}, {0, 0, -c}, {0, 0, -c}});
        finish();

        SymbolicState* state = initial();
        run(state);
        Edge* p0 = edgeOf(p, 0);
        Edge* p2 = edgeOf(p, 2);
        Edge* q0 = edgeOf(q, 0);
        Edge* r1 = edgeOf(r, 1);
        Edge* r2 = edgeOf(r, 2);
        // Senders come in process order: p1, p3, r0. Each pairs with the receivers of the other
        // processes in list order, skipping the receives of its own process.
        const std::vector<std::vector<Edge*>> expected{
            {edgeOf(p, 1), q0}, {edgeOf(p, 1), r1}, {edgeOf(p, 1), r2},
            {edgeOf(p, 3), q0}, {edgeOf(p, 3), r1}, {edgeOf(p, 3), r2},
            {edgeOf(r, 0), p0}, {edgeOf(r, 0), p2}, {edgeOf(r, 0), q0},
        };
        EXPECT_EQ(transitionsOf(state), expected);
    }

    /**
     * Every location combination of a network that mixes handshakes and
     * broadcasts, committed and uncommitted senders and receivers, senders
     * that also receive, and several processes with runs of receivers,
     * against the definition: each sender with each receiver in list order.
     */
    class TransitionFilterReferenceTest : public TransitionFilterTest
    {
    protected:
        /** What the filter must emit for the state, before the end marker, computed pair by pair. */
        std::vector<std::vector<Edge*>> reference(SymbolicState* state)
        {
            // Tells whether the process owning an edge is at a committed location in this state.
            const auto committedAt = [state](const Edge* e) {
                return state->getLocationOf(e->process->index)->committed;
            };
            // Under commitment, only transitions with at least one process at a committed location
            // are kept.
            bool committed = false;
            for (size_t p = 0; p < system->processes.size(); ++p) {
                committed = committed || state->getLocationOf(static_cast<int32_t>(p))->committed;
            }
            std::vector<std::vector<Edge*>> result;
            std::map<int32_t, std::vector<Edge*>> sends;
            std::map<int32_t, std::vector<Edge*>> receives;
            for (size_t p = 0; p < system->processes.size(); ++p) {
                const Location* at = state->getLocationOf(static_cast<int32_t>(p));
                for (const base::Pointer<Edge>& e : system->processes[p]->outgoing[static_cast<size_t>(at->number)]) {
                    if (!e->evaluateGuard(state)) {
                        continue;
                    }
                    const int32_t sync = e->sync->evaluate(state);
                    if (sync < 0) {
                        receives[-sync].push_back(e.get());
                    } else if (sync > 0) {
                        sends[sync].push_back(e.get());
                    } else if (!committed || at->committed) {
                        result.push_back({e.get()});
                    }
                }
            }
            // std::map walks channels in ascending number, which matches the filter's channel
            // order. Within a channel, senders keep process order.
            for (const auto& [channel, senders] : sends) {
                const std::vector<Edge*>& receivers = receives[channel];
                for (Edge* s : senders) {
                    if (!getChannel(channel).broadcast) {
                        for (Edge* r : receivers) {
                            // A handshake needs two different processes, and under commitment at
                            // least one of them must be committed.
                            if (r->process != s->process && (!committed || committedAt(s) || committedAt(r))) {
                                result.push_back({s, r});
                            }
                        }
                        continue;
                    }
                    // Receivers are grouped by process index, so groups are visited in process
                    // order. Receives of the sender's own process never join.
                    std::map<int32_t, std::vector<Edge*>> byProcess;
                    // A broadcast leaves commitment if the sender or any joining receiver is
                    // committed; otherwise it is dropped under commitment.
                    bool leaves = committedAt(s);
                    for (Edge* r : receivers) {
                        if (r->process != s->process) {
                            byProcess[r->process->index].push_back(r);
                            leaves = leaves || committedAt(r);
                        }
                    }
                    if (committed && !leaves) {
                        continue;
                    }
                    // The count is the product of the group sizes. With no receivers it stays 1:
                    // the sender alone.
                    size_t combinations = 1;
                    for (const auto& group : byProcess) {
                        combinations *= group.second.size();
                    }
                    for (size_t k = 0; k < combinations; ++k) {
                        std::vector<Edge*> transition{s};
                        // k is read as a mixed-radix number, first process least significant. With
                        // two groups of 2, k = 1 picks the second edge of the first group and the
                        // first of the second.
                        size_t x = k;
                        for (const auto& group : byProcess) {
                            transition.push_back(group.second[x % group.second.size()]);
                            x /= group.second.size();
                        }
                        result.push_back(transition);
                    }
                }
            }
            return result;
        }
    };

    TEST_F(TransitionFilterReferenceTest, EveryLocationCombinationMatchesTheDefinition)
    {
        const int32_t c = addChannel(false, false, "c");
        const int32_t d = addChannel(false, false, "d");
        const int32_t b = addChannel(false, true, "b");
        // Location 1 is committed in every process; the comments list what each location offers.
        std::vector<Process*> processes{
            // A: two sends and a receive on c, a broadcast and its receive; K: a step, a receive, a send
            addProcess("P", {"A", "K"},
                       {{0, 1, c}, {0, 1, -c}, {0, 0, c}, {0, 1, b}, {0, 0, -b}, {1, 0}, {1, 0, -c}, {1, 0, d}}),
            // A: receives on c (one disabled), b twice, and a send on d; K: a broadcast, a receive
            addProcess("Q", {"A", "K"},
                       {{0, 1, -c}, {0, 1, -c, false}, {0, 0, -c}, {0, 1, -b}, {0, 0, -b}, {0, 1, d}, {1, 0, b},
                        {1, 0, -c}}),
            // A: a send and a receive on c, a receive on d and b; K: receives on b, d and c
            addProcess("R", {"A", "K"}, {{0, 1, c}, {0, 0, -c}, {0, 0, -d}, {0, 1, -b}, {1, 0, -b}, {1, 1, -d}, {1, 0, -c}}),
            // A: a step and a broadcast; K: two receives on b and one on d, a send on c
            addProcess("S", {"A", "K"}, {{0, 0}, {0, 1, b}, {1, 0, -b}, {1, 1, -b}, {1, 0, -d}, {1, 1, c}}),
        };
        for (Process* process : processes) {
            // Location 1 is committed in all four processes, so the sixteen combinations cover no
            // commitment, partial commitment and full commitment.
            process->locations[1]->setCommitted(true);
        }
        finish();

        for (int combination = 0; combination < 16; ++combination) {
            std::vector<int> at;
            for (size_t p = 0; p < processes.size(); ++p) {
                // Bit p of the combination places process p: 5 puts P and R at K, and Q and S at
                // A.
                at.push_back((combination >> p) & 1);
            }
            SCOPED_TRACE("locations " + std::to_string(combination));
            SymbolicState* state = initial(at);
            const std::vector<std::vector<Edge*>> expected = reference(state);
            run(state);
            EXPECT_EQ(transitionsOf(state), expected);
            out.release();
        }
    }

    TEST_F(TransitionFilterTest, TryPutAllocatesNothingUnderACommittedLocation)
    {
        const int32_t c = addChannel(false, false, "c");
        const int32_t b = addChannel(false, true, "b");
        Process* p = addProcess("P", {"K"}, {{0, 0, -c}, {0, 0, -b}, {0, 0, c}});
        addProcess("Q", {"A"}, {{0, 0, c}, {0, 0, c}, {0, 0, b}, {0, 0, -c}, {0, 0, -b}});
        addProcess("R", {"A"}, {{0, 0, -c}, {0, 0, b}, {0, 0, -b}});
        p->locations[0]->setCommitted(true);
        finish();

        CountingSink counting;
        filter.setProperty(&base::keys::SYSTEM, system.get());
        filter.setSink(&counting);
        filter.prepare();
        for (int round = 0; round < 2; ++round) {
            counting.items = 0;
            SymbolicState* state = initial();
            // The state is built before the counter exists, so only allocations made by tryPut
            // itself are counted. Both rounds must count zero.
            AllocationCounter allocations;
            filter.tryPut(state);
            EXPECT_EQ(allocations.count(), 0) << "round " << round;
            // Q's two sends with P's receive, P's send with Q's and R's
            // receives, Q's and R's broadcasts, each received by the other two; the end marker.
            EXPECT_EQ(counting.items, 7u) << "round " << round;
        }
    }

    TEST_F(TransitionFilterTest, BroadcastOverflowThrowsWithTheChannelAndRecyclesTheState)
    {
        const int32_t b = addChannel(false, true, "wide");
        addProcess("S", {"A"}, {{0, 0, b}});
        for (int k = 0; k < 33; ++k) {
            // Each of the 33 receiving processes has two receives, so one send would need 2 to the
            // 33rd combinations. The filter must report this as an overflow rather than emit them.
            addProcess("P" + std::to_string(k), {"A"}, {{0, 0, -b}, {0, 0, -b}});
        }
        finish();

        SymbolicState* state = initial();
        try {
            run(state);
            FAIL() << "no overflow";
        } catch (const SuccessorException& e) {
            EXPECT_EQ(e.getChannel(), "wide");
            EXPECT_STREQ(e.what(), "$Combinatorial_explosion_caused_overflow");
            // The exception names the channel and describes the state, including the last
            // receiver's location.
            EXPECT_NE(e.getState().find("P32.A"), std::string::npos);
        }
        // Nothing reaches the collector, not even the end marker.
        EXPECT_TRUE(out.items.empty());
    }

    TEST_F(TransitionFilterTest, PreparingAgainRebuildsTheLists)
    {
        const int32_t c = addChannel(false, false, "c");
        Process* p = addProcess("P", {"A"}, {{0, 0, c}});
        Process* q = addProcess("Q", {"A"}, {{0, 0, -c}, {0, 0, -c}});
        finish();

        SymbolicState* state = initial();
        run(state);
        EXPECT_EQ(transitionsOf(state).size(), 2u);
        out.release();
        // run calls prepare again, which must rebuild the lists rather than add to them: still two
        // transitions, in the same order.
        state = initial();
        run(state);
        const std::vector<std::vector<Edge*>> expected{{edgeOf(p, 0), edgeOf(q, 0)}, {edgeOf(p, 0), edgeOf(q, 1)}};
        EXPECT_EQ(transitionsOf(state), expected);
    }
}
