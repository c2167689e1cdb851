// Updates in bytecode run by the system on symbolic states: buffered
// semantics, failures, and the backward step through recorded clock
// operations.

#include "ProgramFixture.h"

#include "dbm/Bound.h"
#include "runtime/SymbolicState.h"

#include "../runtime/TestNetwork.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /**
     * The program fixture's system (v0..v3 and w at slots 0..4, clock x at
     * variable 7) with clock y (variable 8, clock 2) and a process P whose
     * edge A -> B runs a piece of the program as its update.
     */
    class CompiledUpdatesTest : public ProgramFixture
    {
    protected:
        CompiledUpdatesTest()
        {
            system->addClock("y");
            edge = buildProcess(*system, "P", {"A", "B"}, {{0, 1}})->edges.front().get();
        }
        // The program holds the system, which holds the edge: break the cycle.
        ~CompiledUpdatesTest() override { edge->assignment = nullptr; }

        /** The edge runs the instructions, emitted without folding, as its update. */
        void setUpdate(const std::vector<Instr>& code)
        {
            program->setOptimising(false);
            const int32_t start = emitAll(code);
            program->emit(ZALT::position_t(), op_t::halt);
            edge->setAssignment(program->createExpression(start, {}, {}), "update");
        }

        int32_t value(SymbolicState* s, int32_t variable) { return system->variables[variable]->getValue(s); }

        Edge* edge = nullptr;
    };

    constexpr int32_t v0 = 0;
    constexpr int32_t v1 = 1;
    constexpr int32_t w = 6;
    constexpr int32_t x = 7;
    constexpr int32_t y = 8;
}

TEST_F(CompiledUpdatesTest, BufferedUpdatesReadTheValuesFromBeforeTheTransition)
{
    // v0 := 1; v1 := v0 with v0 = 0 beforehand.
    setUpdate({{op_t::storeIPop, {v0, 1}}, {op_t::push, {v1}}, {op_t::lid, {v0}}, {op_t::store}, {op_t::pop}});
    const struct
    {
        bool buffered;
        int32_t v1;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& test : cases) {
        system->bufferedUpdates = test.buffered;
        SymbolicState* s = system->getInitialState(nullptr);
        Edge* edges[] = {edge, nullptr};
        system->executeUpdates(*s, edges);
        EXPECT_EQ(value(s, v0), 1);
        EXPECT_EQ(value(s, v1), test.v1) << "buffered " << test.buffered;
        s->recycle();
    }
}

TEST_F(CompiledUpdatesTest, FailingBufferedAssignmentLeavesTheVariables)
{
    system->bufferedUpdates = true;
    // v0 := 5, then w := 4 beyond its range [0, 3].
    setUpdate({{op_t::storeIPop, {v0, 5}}, {op_t::storeIPop, {w, 4}}});
    SymbolicState* s = system->getInitialState(nullptr);
    Edge* edges[] = {edge, nullptr};
    try {
        system->executeUpdates(*s, edges);
        ADD_FAILURE() << "the assignment out of range was accepted";
    } catch (const CannotEvaluateExpression& error) {
        EXPECT_STREQ(error.what(), "Assignment is out of range");
        EXPECT_EQ(error.getPosition(), (std::pair<int32_t, int32_t>(3, 9)));
    }
    EXPECT_EQ(value(s, v0), 0);
    EXPECT_EQ(value(s, w), 0);
    s->recycle();
}

TEST_F(CompiledUpdatesTest, StepBackThroughCompiledClockResetsAndCopies)
{
    using dbm::boundLE;
    const struct
    {
        const char* name;
        std::vector<Instr> update;
        std::vector<constraint_t> target;
        std::vector<constraint_t> expected; // empty: the empty zone
    } cases[] = {
        {"x := 5 into x == 5", {{op_t::storeIPop, {x, 5}}}, {{1, 0, boundLE(5)}, {0, 1, boundLE(-5)}, {2, 0, boundLE(3)}},
         {{2, 0, boundLE(3)}}},
        {"x := 5 into x == 3", {{op_t::storeIPop, {x, 5}}}, {{1, 0, boundLE(3)}, {0, 1, boundLE(-3)}}, {}},
        {"x := y", {{op_t::push, {x}}, {op_t::lid, {y}}, {op_t::clockCopy}}, {{1, 0, boundLE(2)}}, {{2, 0, boundLE(2)}}},
        {"x := 0, x := 7", {{op_t::storeIPop, {x, 0}}, {op_t::storeIPop, {x, 7}}},
         {{1, 0, boundLE(7)}, {0, 1, boundLE(-7)}, {2, 0, boundLE(3)}}, {{2, 0, boundLE(3)}}},
    };
    for (const auto& test : cases) {
        setUpdate(test.update);
        SymbolicState* s = system->getInitialState(nullptr);
        dbm::fed_t zone(3);
        zone.setUnconstrained();
        zone.constrainList(test.target.data(), test.target.size());
        Edge* edges[] = {edge, nullptr};
        system->stepBack(*s, edges, zone, nullptr, -1, nullptr);
        if (test.expected.empty()) {
            EXPECT_TRUE(zone.isEmpty()) << test.name;
        } else {
            dbm::fed_t expected(3);
            expected.setUnconstrained();
            expected.constrainList(test.expected.data(), test.expected.size());
            EXPECT_EQ(zone.relation(expected), dbm::Equal) << test.name;
        }
        s->recycle();
    }
}
