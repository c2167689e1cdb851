/*
 * Tests the result sinks that end or bound a search: StopSink, MinCostSink, TraceStopSink and
 * SimpleStop. A RecordingPipeline stands in for the checker and logs each property a sink sets on
 * it. The fixture builds a one-process network and feeds goal states through goal(), which gives
 * each state a cost in the shared costs map. The tests then check what the sink holds, what it
 * told the checker, and, through the state pool's size, whether replaced goals were handed back.
 */
#include "../filters/FilterNetwork.h"

#include "base/Exceptions.h"
#include "checker/ResultSinks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
    // Cost of each goal state, cleared by every fixture; costOf uses at(), so a state that never
    // went through goal() makes it throw std::out_of_range.
    std::map<PublicState*, int32_t> costs;

    int32_t costOf(PublicState* state)
    {
        return costs.at(state);
    }

    /** A checker stand-in: records the settings its sink gives it. */
    class RecordingPipeline : public pipeline::Connectable
    {
    public:
        // Logs the key text, with the value appended for STOP and MINCOST; the MINCOST pointer is
        // kept so a test can read the bound's current value later, and the reached state is kept
        // without any text.
        void setProperty(const base::PropertyKey* key, void* value) override
        {
            std::string entry = key->getText();
            if (key == &base::keys::STOP) {
                entry += *static_cast<bool*>(value) ? "=true" : "=false";
            } else if (key == &base::keys::MINCOST) {
                bound = static_cast<int32_t*>(value);
                entry += "=" + std::to_string(*bound);
            } else if (key == &base::keys::REACHEDSTATE) {
                reached = static_cast<SymbolicState*>(value);
            }
            settings.push_back(entry);
        }

        std::vector<std::string> settings;
        SymbolicState* reached = nullptr;
        const int32_t* bound = nullptr;
    };

    class ResultSinksTest : public FilterNetworkTest
    {
    protected:
        ResultSinksTest()
        {
            addProcess("P", {"A"}, {});
            finish();
            costs.clear();
        }

        /** A goal state of the given cost, passed to the sink. */
        SymbolicState* goal(pipeline::Sink<Successor>& sink, int32_t cost, bool expected = true)
        {
            SymbolicState* state = initial();
            // The cost doubles as the trace index, so a goal of cost 4 gives getTraceIndex() == 4.
            state->traceIndex = cost;
            costs[state] = cost;
            // A single null entry makes an empty edge list, as for an initial successor.
            static Edge* const noEdges[1] = {nullptr};
            Successor successor(state, ConstEdgeArray(noEdges));
            EXPECT_EQ(sink.tryPut(&successor), expected);
            return state;
        }

        size_t pooled() const { return system->statePool.size(); }

        RecordingPipeline checker;
    };

    TEST_F(ResultSinksTest, StopSinkHoldsTheLastGoal)
    {
        StopSink sink(&checker, nullptr);
        EXPECT_EQ(sink.getState(), nullptr);
        EXPECT_EQ(sink.getTraceIndex(), -1);
        const size_t before = pooled();
        goal(sink, 3);
        SymbolicState* second = goal(sink, 4);
        EXPECT_EQ(sink.getState(), second);
        EXPECT_EQ(sink.getTraceIndex(), 4);
        EXPECT_EQ(sink.getCost(), 0);
        // Two goals took two states from the pool, and the replaced first one was returned: before
        // - 2 + 1.
        EXPECT_EQ(pooled(), before - 1); // the first is back
        EXPECT_EQ(checker.reached, second);
        EXPECT_EQ(checker.settings, (std::vector<std::string>{"verifier:STOP=true", "verifier:REACHEDSTATE",
                                                               "verifier:STOP=true", "verifier:REACHEDSTATE"}));
    }

    TEST_F(ResultSinksTest, NullItemClearsTheHeldGoal)
    {
        StopSink sink(&checker, &costOf);
        const size_t before = pooled();
        goal(sink, 6);
        // With a cost function the held cost comes from costs; StopSink built without one reports
        // 0.
        EXPECT_EQ(sink.getCost(), 6);
        EXPECT_FALSE(sink.tryPut(nullptr));
        EXPECT_EQ(sink.getState(), nullptr);
        // Clearing returns the held state, so the pool is back to its size before the goal.
        EXPECT_EQ(pooled(), before);
        EXPECT_FALSE(sink.tryPut(nullptr));
    }

    TEST_F(ResultSinksTest, MinCostSinkKeepsTheCheapestGoal)
    {
        const size_t before = pooled();
        {
            MinCostSink sink(&checker, &costOf);
            ASSERT_NE(checker.bound, nullptr);
            // The first MINCOST is logged before any goal arrives, as the constructor's initial
            // bound.
            EXPECT_EQ(*checker.bound, 1073741823);
            goal(sink, 7);
            goal(sink, 9);
            SymbolicState* cheapest = goal(sink, 5);
            EXPECT_EQ(sink.getState(), cheapest);
            EXPECT_EQ(sink.getCost(), 5);
            // The checker reads the current bound through the pointer it was given.
            EXPECT_EQ(*checker.bound, 5);
            EXPECT_EQ(checker.settings,
                      (std::vector<std::string>{"verifier:MINCOST=1073741823", "verifier:MINCOST=7",
                                                "verifier:MINCOST=5"}));
            // Of the three goals, cost 7 and cost 9 went back to the pool; only the cheapest is
            // held.
            EXPECT_EQ(pooled(), before - 1);

            // An equal cost does not replace the held goal.
            goal(sink, 5);
            EXPECT_EQ(sink.getState(), cheapest);
            // The equal-cost goal went back to the pool, since the count is unchanged.
            EXPECT_EQ(pooled(), before - 1);
            // Costs compare signed.
            SymbolicState* negative = goal(sink, -1);
            EXPECT_EQ(sink.getState(), negative);
        }
        // Leaving the scope destroys the sink, and its held goal goes back to the pool.
        EXPECT_EQ(pooled(), before);
        // A MinCostSink has nothing to compare without a cost function, so its constructor throws
        // Bug.
        EXPECT_THROW(MinCostSink(&checker, nullptr), Bug);
    }

    TEST_F(ResultSinksTest, MinCostSinkClearsOnANullItem)
    {
        MinCostSink sink(&checker, &costOf);
        const size_t before = pooled();
        goal(sink, 2);
        EXPECT_FALSE(sink.tryPut(nullptr));
        EXPECT_EQ(sink.getState(), nullptr);
        EXPECT_EQ(pooled(), before);
    }

    TEST(TraceStopSinkTest, RecordsThePairAndStops)
    {
        RecordingPipeline checker;
        TraceStopSink sink(&checker);
        EXPECT_FALSE(sink.isFound());
        EXPECT_EQ(sink.getFirst(), -1);
        EXPECT_EQ(sink.getSecond(), -1);
        IndexPair lasso{3, 8};
        EXPECT_TRUE(sink.tryPut(&lasso));
        IndexPair deadlock{8, 8};
        // A later pair overwrites the earlier one, and each put sets STOP again.
        EXPECT_TRUE(sink.tryPut(&deadlock));
        EXPECT_TRUE(sink.isFound());
        EXPECT_EQ(sink.getFirst(), 8);
        EXPECT_EQ(sink.getSecond(), 8);
        EXPECT_EQ(checker.settings, (std::vector<std::string>{"verifier:STOP=true", "verifier:STOP=true"}));
    }

    TEST(SimpleStopTest, AnswersTheOutcome)
    {
        SimpleStop sink;
        EXPECT_FALSE(sink.getValue());
        // tryPut returns the outcome itself, and getValue keeps the latest one.
        for (bool outcome : {true, false, true}) {
            EXPECT_EQ(sink.tryPut(&outcome), outcome);
            EXPECT_EQ(sink.getValue(), outcome);
        }
    }
}
