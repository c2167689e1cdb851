/*
 * Tests the waiting stack, which buffers transitions as records of a state, an edge array and an
 * optional condition carried in extra. Records come back last in, first out. A put whose edge
 * array begins with null is an end marker that is accepted but adds no record.
 */
#include "storage/WaitingStack.h"

#include "../runtime/StateNetwork.h"

#include "runtime/SymbolicState.h"

#include <gtest/gtest.h>

namespace
{
    class WaitingStackTest : public StateNetworkTest
    {
    protected:
        WaitingStackTest()
        {
            // Three edges in a ring: A to B, B to C, C to A.
            Process* process = buildProcess(*system, "P", {"A", "B", "C"}, {{0, 1}, {1, 2}, {2, 0}});
            for (const base::Pointer<Edge>& e : process->edges) {
                edges.push_back(e.get());
            }
        }

        /** Puts the transition of an edge through a reused buffer, as a transition stage does. */
        void put(WaitingStack& stack, SymbolicState* state, Edge* edge, base::Pointer<Expression> condition = {})
        {
            // The one buffer is overwritten on every put, as a transition stage reuses its own, so
            // the stack must not rely on the caller's array.
            buffer[0] = edge;
            buffer[1] = nullptr;
            Successor successor(state, ConstEdgeArray(buffer));
            successor.extra = std::move(condition);
            EXPECT_TRUE(stack.tryPut(&successor));
        }

        std::vector<Edge*> edges;
        Edge* buffer[2] = {nullptr, nullptr};
    };
}

TEST_F(WaitingStackTest, TransitionsComeBackLastInFirstOutAndSurviveTheProducersBuffer)
{
    SymbolicState* s1 = system->allocateState();
    SymbolicState* s2 = system->allocateState();
    WaitingStack stack;
    // Where a transition may be taken travels with its record; a record
    // without one replaces the caller's earlier condition by none.
    base::Pointer<Expression> condition(new Constant(1));
    put(stack, s1, edges[0], condition);
    put(stack, s1, edges[1]);
    // A null first edge makes the next successor an end marker.
    buffer[0] = nullptr;
    Successor end(s1, ConstEdgeArray(buffer));
    EXPECT_TRUE(stack.tryPut(&end)) << "the end marker is accepted";
    put(stack, s2, edges[2]);
    // Three records: the end marker is not counted.
    EXPECT_EQ(3, stack.size());

    Successor record(nullptr, ConstEdgeArray());
    // The record is given a condition first, so the test can see that a record stored without one
    // overwrites it with null.
    record.extra = new Constant(7);
    const struct
    {
        SymbolicState* state;
        Edge* edge;
        Expression* condition;
    } expected[] = {{s2, edges[2], nullptr}, {s1, edges[1], nullptr}, {s1, edges[0], condition.get()}};
    for (const auto& e : expected) {
        ASSERT_TRUE(stack.tryGet(record));
        EXPECT_EQ(e.state, record.state);
        EXPECT_EQ(e.edge, record.edges[0]);
        EXPECT_EQ(nullptr, record.edges[1]);
        EXPECT_EQ(e.condition, record.extra.get());
        Edge* const single[2] = {e.edge, nullptr};
        // Each array handed back equals the interned array of its single edge.
        EXPECT_EQ(ConstEdgeArray::intern(single), record.edges) << "records hold interned arrays";
    }

    // Empty: false, and the caller's record stays as it was.
    record.extra = new Constant(7);
    const ConstEdgeArray before = record.edges;
    EXPECT_FALSE(stack.tryGet(record));
    EXPECT_EQ(s1, record.state);
    EXPECT_EQ(before, record.edges);
    EXPECT_TRUE(record.extra);
    s1->recycle();
    s2->recycle();
}

TEST_F(WaitingStackTest, AnEndMarkerAloneLeavesTheStackEmptyAndClearDropsRecords)
{
    SymbolicState* s = system->allocateState();
    WaitingStack stack;
    buffer[0] = nullptr;
    Successor end(s, ConstEdgeArray(buffer));
    EXPECT_TRUE(stack.tryPut(&end));
    // An end marker on an empty stack leaves its size at 0.
    EXPECT_EQ(0, stack.size());
    put(stack, s, edges[0]);
    put(stack, s, edges[1]);
    // Clear drops the two records, after which get fails.
    stack.clear();
    EXPECT_EQ(0, stack.size());
    Successor record;
    EXPECT_FALSE(stack.tryGet(record));
    s->recycle();
}
