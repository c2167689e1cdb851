/*
 * Tests a memory-backed trace store and the filter stage that records into it. Each store entry
 * holds one transition and the index of its parent, so a trace is rebuilt by following parents
 * back from an entry to the root, or to a chosen ancestor. The fixtures build small chains of
 * single-edge transitions. play drives a trace through reset, atEnd, current and next to list what
 * it yields. The tests cover index reuse after removeLast, memory accounting, invalid indices
 * raising Bug, branching, concatenation, and the recording stage that adds an entry only for
 * successors its sink accepts.
 */
#include "FilterNetwork.h"

#include "base/Exceptions.h"
#include "filters/TraceStore.h"
#include "filters/TraceStoreFilter.h"
#include "runtime/Edge.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** Two transitions, each of one edge. */
    class TraceStoreTest : public ::testing::Test
    {
    protected:
        /** The transitions a trace plays after reset, in order. */
        static std::vector<ConstEdgeArray> play(Trace& trace)
        {
            std::vector<ConstEdgeArray> steps;
            trace.reset();
            // The cap of 100 steps keeps a trace that never reaches its end from looping forever.
            // It also cuts long traces short: a 9999-step trace yields exactly 100 entries.
            while (!trace.atEnd() && steps.size() < 100) {
                steps.push_back(trace.current());
                trace.next();
            }
            return steps;
        }

        // Members are initialized in declaration order, so the edges exist before the arrays below
        // take their raw pointers. Each transition is a one-edge array closed by a null entry.
        base::Pointer<Edge> edge1{new Edge};
        base::Pointer<Edge> edge2{new Edge};
        base::Pointer<Edge> edge3{new Edge};
        Edge* const array1[2] = {edge1.get(), nullptr};
        Edge* const array2[2] = {edge2.get(), nullptr};
        Edge* const array3[2] = {edge3.get(), nullptr};
        const ConstEdgeArray e1{array1};
        const ConstEdgeArray e2{array2};
        const ConstEdgeArray e3{array3};
    };

    /** root 0, then 0 -e1-> 1 -e2-> 2. */
    class ChainStoreTest : public TraceStoreTest
    {
    protected:
        ChainStoreTest()
        {
            // Entry 0 is the root, an empty transition with parent -1. Entries 1 and 2 each hang
            // off the one before, so index 2 names the path e1 then e2.
            store->add(ConstEdgeArray(), -1);
            store->add(e1, 0);
            store->add(e2, 1);
        }

        // Member initializers run before the constructor body, so the store already exists for the
        // adds above.
        base::Pointer<MemoryTraceStore> store{new MemoryTraceStore};
    };

    TEST_F(TraceStoreTest, ItsBytesCoverItsEntriesAndStayWhileTheNewestAreRemoved)
    {
        MemoryTraceStore store;
        // The empty store's figure is the baseline, so the checks below measure only what the
        // entries add.
        const uint64_t empty = store.getBytesInUse();
        const int entries = 10000;
        store.add(ConstEdgeArray(), -1);
        for (int i = 1; i < entries; ++i) {
            store.add(e1, i - 1);
        }
        const uint64_t full = store.getBytesInUse();
        // Lower bound: each of the 10000 entries must account for at least one transition plus a
        // 32-bit parent index.
        EXPECT_GE(full - empty, uint64_t(entries) * (sizeof(ConstEdgeArray) + sizeof(int32_t)));
        EXPECT_LE(full, uint64_t(entries) * 4 * sizeof(ConstEdgeArray) + (uint64_t(64) << 10))
            << "no more than the entries and a chunk beside them";
        for (int i = 1; i < entries; ++i) {
            store.removeLast();
        }
        // Removing all but the root must not shrink the reported figure.
        EXPECT_EQ(full, store.getBytesInUse()) << "the entries' memory is kept for the next adds";
    }

    TEST_F(TraceStoreTest, AddReturnsConsecutiveIndices)
    {
        MemoryTraceStore store;
        EXPECT_EQ(store.add(ConstEdgeArray(), -1), 0);
        EXPECT_EQ(store.add(e1, 0), 1);
        EXPECT_EQ(store.add(e2, 0), 2);
        // A second root simply takes the next index, 3. After removeLast the next add reuses 3,
        // whatever parent it names.
        EXPECT_EQ(store.add(ConstEdgeArray(), -1), 3);
        store.removeLast();
        EXPECT_EQ(store.add(e3, 2), 3);
    }

    TEST_F(TraceStoreTest, LongChainsAcrossStorageBlocks)
    {
        MemoryTraceStore store;
        int last = store.add(ConstEdgeArray(), -1);
        for (int k = 1; k < 10000; ++k) {
            // Entry k holds e1 for odd k and e2 for even k, and each entry is the child of the one
            // before.
            last = store.add(k % 2 == 0 ? e2 : e1, last);
        }
        // Back below a block boundary and up again: the entries re-added are the new ones.
        for (int k = 0; k < 5000; ++k) {
            store.removeLast();
        }
        // Removing 5000 of 10000 entries leaves indices 0 to 4999, so index 5000 no longer names
        // an entry and createTrace refuses it.
        EXPECT_EQ(store.size(), 5000u);
        EXPECT_THROW(store.createTrace(5000), Bug);
        last = 4999;
        // Re-adding from 4999 with e3 means entries 5000 to 9999 now hold e3, not the e1/e2 they
        // held before the removal.
        for (int k = 0; k < 5000; ++k) {
            last = store.add(e3, last);
        }
        base::Pointer<Trace> trace = store.createTrace(last);
        // The length counts transitions below the root: 9999 entries follow entry 0.
        EXPECT_EQ(trace->length(), 9999);
        std::vector<ConstEdgeArray> steps = play(*trace);
        ASSERT_EQ(steps.size(), 100u); // play stops at 100
        EXPECT_EQ(steps[0], e1);
        EXPECT_EQ(steps[1], e2);
        // The trace from 4999 to the last entry covers only the 5000 e3 entries added after the
        // removal.
        base::Pointer<Trace> tail = store.createTrace(4999, last);
        EXPECT_EQ(tail->length(), 5000);
        tail->reset();
        EXPECT_EQ(tail->current(), e3);
    }

    TEST_F(ChainStoreTest, TraceFromTheRoot)
    {
        base::Pointer<Trace> trace = store->createTrace(2);
        // A real entry gives an MTSTrace. The root's trace has no transitions and is at its end at
        // once. Index -1 gives a NullTrace whose current list starts with null.
        EXPECT_NE(dynamic_cast<MTSTrace*>(trace.get()), nullptr);
        EXPECT_EQ(trace->length(), 2);
        EXPECT_EQ(play(*trace), (std::vector<ConstEdgeArray>{e1, e2}));

        base::Pointer<Trace> root = store->createTrace(0);
        EXPECT_NE(dynamic_cast<MTSTrace*>(root.get()), nullptr);
        EXPECT_EQ(root->length(), 0);
        root->reset();
        EXPECT_TRUE(root->atEnd());

        base::Pointer<Trace> none = store->createTrace(-1);
        EXPECT_NE(dynamic_cast<NullTrace*>(none.get()), nullptr);
        EXPECT_TRUE(none->atEnd());
        EXPECT_EQ(none->current()[0], nullptr);
    }

    TEST_F(ChainStoreTest, TraceBetweenTwoEntries)
    {
        // The two-index form plays the transitions after entry from, up to and including entry to.
        base::Pointer<Trace> tail = store->createTrace(1, 2);
        EXPECT_EQ(play(*tail), (std::vector<ConstEdgeArray>{e2}));
        EXPECT_EQ(play(*store->createTrace(0, 2)), (std::vector<ConstEdgeArray>{e1, e2}));

        struct Case
        {
            int from;
            int to;
        };
        // These pairs give an empty NullTrace rather than an error: equal ends, a -1 end, an end
        // past the store, and a start past the store.
        for (Case c : {Case{2, 2}, Case{0, -1}, Case{0, 3}, Case{3, 2}}) {
            base::Pointer<Trace> trace = store->createTrace(c.from, c.to);
            EXPECT_NE(dynamic_cast<NullTrace*>(trace.get()), nullptr) << c.from << " " << c.to;
        }
        try {
            // Both entries exist, but 2 is not an ancestor of 1, so this is a Bug with the exact
            // message checked below.
            store->createTrace(2, 1);
            FAIL() << "entry 1 does not descend from entry 2";
        } catch (const Bug& bug) {
            EXPECT_STREQ(bug.what(), "Invalid arguments in call to MemoryTraceStore::createTrace");
        }
    }

    TEST_F(ChainStoreTest, InvalidIndicesAreBugs)
    {
        // Indices that name no entry must never be read.
        EXPECT_THROW(store->createTrace(3), Bug);
        // Only -1 is accepted as "no entry": -2 and indices past the end throw, both for reading
        // and as a parent for add.
        EXPECT_THROW(store->createTrace(-2), Bug);
        EXPECT_THROW(store->createTrace(0, -2), Bug);
        EXPECT_THROW(store->add(e1, 3), Bug);
        EXPECT_THROW(store->add(e1, -2), Bug);
        // The refused adds leave the store at its three entries.
        EXPECT_EQ(store->size(), 3u);

        MemoryTraceStore empty;
        // An empty store has nothing to remove and no entry 0.
        EXPECT_THROW(empty.removeLast(), Bug);
        EXPECT_THROW(empty.createTrace(0), Bug);
    }

    TEST_F(ChainStoreTest, ParentsLeadBackToTheRoot)
    {
        // Entry 3 branches off entry 1 beside entry 2, and entry 4 is a second root, which gives
        // the parents listed below.
        EXPECT_EQ(store->add(e3, 1), 3);
        EXPECT_EQ(store->add(ConstEdgeArray(), -1), 4);
        const int parents[] = {-1, 0, 1, 1, -1};
        for (int index = 0; index < 5; ++index) {
            EXPECT_EQ(store->parent(index), parents[index]) << index;
        }
        EXPECT_THROW(store->parent(5), Bug);
        // -1 is what parent returns for a root, yet as an argument it names no entry and throws.
        EXPECT_THROW(store->parent(-1), Bug);
    }

    TEST_F(ChainStoreTest, BranchesShareTheirPrefix)
    {
        EXPECT_EQ(store->add(e3, 1), 3);
        // Entries 2 and 3 share the step to entry 1 and differ only in their last step. Entry 3 is
        // not below entry 2, so a trace between them is refused.
        EXPECT_EQ(play(*store->createTrace(3)), (std::vector<ConstEdgeArray>{e1, e3}));
        EXPECT_EQ(play(*store->createTrace(2)), (std::vector<ConstEdgeArray>{e1, e2}));
        EXPECT_THROW(store->createTrace(2, 3), Bug);
    }

    TEST_F(ChainStoreTest, CursorStaysAtTheEnd)
    {
        base::Pointer<Trace> trace = store->createTrace(1);
        ASSERT_FALSE(trace->atEnd());
        trace->next();
        // Further next calls at the end keep the cursor there, and reset returns to the first
        // transition.
        EXPECT_TRUE(trace->atEnd());
        trace->next();
        trace->next();
        EXPECT_TRUE(trace->atEnd());
        trace->reset();
        EXPECT_EQ(trace->current(), e1);
    }

    TEST_F(ChainStoreTest, ConcatenatedTraces)
    {
        base::Pointer<Trace> path = store->createTrace(2);
        base::Pointer<Trace> loop = store->createTrace(1);
        base::Pointer<Trace> empty = store->createTrace(0);
        // When the other operand is empty or a NullTrace, concatTraces returns the non-empty
        // operand itself, compared here by pointer.
        EXPECT_EQ(concatTraces(empty, path), path);
        EXPECT_EQ(concatTraces(path, empty), path);
        EXPECT_EQ(concatTraces(new NullTrace, loop), loop);

        // Two non-empty traces give a ConcatTrace whose length is the sum, 2 + 1, and which plays
        // path, then loop.
        base::Pointer<Trace> both = concatTraces(path, loop);
        ASSERT_NE(dynamic_cast<ConcatTrace*>(both.get()), nullptr);
        EXPECT_EQ(both->length(), 3);
        EXPECT_EQ(play(*both), (std::vector<ConstEdgeArray>{e1, e2, e1}));
        EXPECT_TRUE(both->atEnd());
        both->next();
        EXPECT_TRUE(both->atEnd());
        // Played again from the start after a reset.
        EXPECT_EQ(play(*both), (std::vector<ConstEdgeArray>{e1, e2, e1}));
    }

    TEST_F(ChainStoreTest, ConcatenationSkipsEmptyParts)
    {
        // Built directly, an empty part must neither hold the cursor nor hide the end.
        ConcatTrace emptyFirst(store->createTrace(0), store->createTrace(1));
        // A directly built ConcatTrace must step past an empty first part and end at an empty
        // second part.
        EXPECT_EQ(play(emptyFirst), (std::vector<ConstEdgeArray>{e1}));
        ConcatTrace emptySecond(store->createTrace(1), new NullTrace);
        EXPECT_EQ(play(emptySecond), (std::vector<ConstEdgeArray>{e1}));
        ConcatTrace neither(new NullTrace, store->createTrace(0));
        neither.reset();
        EXPECT_TRUE(neither.atEnd());
        EXPECT_EQ(neither.length(), 0);
    }

    /** The recording stage in front of a collector that accepts or refuses. */
    class TraceStoreFilterTest : public FilterNetworkTest
    {
    protected:
        TraceStoreFilterTest()
        {
            // One process with two plain edges. The filter forwards to the collector out and
            // records into store through the TRACESTORE property. The root entry is added first so
            // every fed state has an entry to hang off.
            process = addProcess("P", {"A", "B"}, {{0, 1}, {1, 0}});
            finish();
            filter.setSink(&out);
            filter.setProperty(&base::keys::TRACESTORE, store.get());
            root = store->add(ConstEdgeArray(), -1);
        }

        /** A successor of a state recorded at the root entry, over edge k. */
        bool feed(size_t k)
        {
            SymbolicState* state = initial();
            // Every fed state is a fresh initial state marked as recorded at the root, paired with
            // the one-edge transition over edge k.
            state->traceIndex = root;
            Edge* const edges[2] = {edgeOf(process, k), nullptr};
            Successor successor(state, ConstEdgeArray::intern(edges));
            const bool answer = filter.tryPut(&successor);
            // On refusal the test recycles the state itself; on acceptance the state stays with
            // the collector, which keeps it in out.items.
            if (!answer) {
                state->recycle();
            }
            return answer;
        }

        Process* process = nullptr;
        TraceStoreFilter filter;
        base::Pointer<MemoryTraceStore> store{new MemoryTraceStore};
        int root = -1;
    };

    TEST_F(TraceStoreFilterTest, RecordsAcceptedSuccessors)
    {
        ASSERT_TRUE(feed(0));
        ASSERT_EQ(out.items.size(), 1u);
        SymbolicState* state = out.items[0].state;
        // The accepted state is stamped with the new entry, 1, and the trace from it is that
        // single edge.
        EXPECT_EQ(state->traceIndex, 1);
        EXPECT_EQ(store->size(), 2u);
        base::Pointer<Trace> trace = store->createTrace(state->traceIndex);
        ASSERT_EQ(trace->length(), 1);
        EXPECT_EQ(trace->current()[0], edgeOf(process, 0));
    }

    TEST_F(TraceStoreFilterTest, RefusedSuccessorLeavesTheStoreUnchanged)
    {
        out.answer = false;
        EXPECT_FALSE(feed(1));
        // The collector still saw the item, but no entry remains in the store for it.
        EXPECT_EQ(out.items.size(), 1u);
        EXPECT_EQ(store->size(), 1u);
        out.items.clear();

        // The next accepted successor gets the index the refused one had.
        out.answer = true;
        ASSERT_TRUE(feed(0));
        // Index 1 is handed out again, so a refusal leaves no gap.
        EXPECT_EQ(out.items.at(0).state->traceIndex, 1);
        EXPECT_EQ(store->size(), 2u);
    }

    TEST_F(TraceStoreFilterTest, WithoutStoreOnlyPassesOn)
    {
        filter.setProperty(&base::keys::TRACESTORE, nullptr);
        ASSERT_TRUE(feed(0));
        // With no store set, the state keeps its root index and nothing is added.
        EXPECT_EQ(out.items.at(0).state->traceIndex, root);
        EXPECT_EQ(store->size(), 1u);
        // The store stays alive for its other owner.
        EXPECT_EQ(store->getReferenceCount(), 1);
    }
}
