/*
 * Checks one edge of a small test network: its printed text, its model-edge numbers, its two
 * guards and sync, the variables its expressions read and write, its visited flags and how guards
 * are conjoined. The fixture registers five channels and builds three processes. It then gives P's
 * only edge a guard, a sync and an assignment before the system analyses its processes.
 */
#include "runtime/Edge.h"

#include "base/Exceptions.h"
#include "runtime/ChannelTable.h"
#include "runtime/ClockExpression.h"
#include "TestNetwork.h"
#include "TestState.h"

#include <gtest/gtest.h>

#include <sstream>

using base::Pointer;

namespace
{
    class EdgeTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The channel table sits outside the fixture, so it is cleared here and again in
            // TearDown to keep each test's channels apart.
            clearChannels();
            for (const char* name : {"a", "b", "c", "d", "e"}) {
                addChannel(false, false, name);
            }
            buildProcess(*system, "O", {"X"}, {});
            buildProcess(*system, "N", {"Y"}, {});
            process = buildProcess(*system, "P", {"A", "B"}, {{0, 1}});
            edge = process->getEdges()[0].get();
            // The texts g, s and u are what PrintsOneLine expects inside the braces.
            edge->setGuard(new Constant(0), new Constant(1), "g");
            edge->setSync(new Constant(-5), {-5}, "s");
            edge->setAssignment(new Constant(1), "u");
            system->analyseProcesses();
        }

        void TearDown() override { clearChannels(); }

        Pointer<System> system{new System};
        Process* process = nullptr;
        Edge* edge = nullptr;
    };
}

TEST_F(EdgeTest, PrintsOneLine)
{
    const struct
    {
        int indent;
        const char* text;
    } cases[] = {
        {0, "P.A->P.B { g, s, u }"},
        {2, "\t\tP.A->P.B { \t\tg, s, u }"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        edge->print(out, c.indent);
        EXPECT_EQ(out.str(), c.text);
    }
    // The overload without a stream must throw Bug, so reaching ADD_FAILURE means it printed
    // instead.
    try {
        edge->print();
        ADD_FAILURE() << "printed";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "Edge::print() should NOT be used !!");
    }
}

TEST_F(EdgeTest, NumbersOfTheModelEdges)
{
    edge->addModelEdge(3); // into the branchpoint
    edge->addModelEdge(7); // out of it
    std::ostringstream out;
    // The edges come out in reverse order of addition, 7 before 3, each printed one higher than
    // the number passed.
    edge->printNumbers(out);
    EXPECT_EQ(out.str(), "2 8\n2 4\n");
}

TEST_F(EdgeTest, GuardsAreEvaluatedSeparately)
{
    TestState state;
    // evaluateGuard uses the first guard, Constant(0), and applyGuard uses the second,
    // Constant(1).
    EXPECT_FALSE(edge->evaluateGuard(&state));
    EXPECT_TRUE(edge->applyGuard(&state));
    EXPECT_EQ(edge->sync->evaluate(&state), -5);
    // The receive on channel 5 is filed in the source location.
    EXPECT_EQ(edge->source->channels.receive, (std::vector<uint32_t>{16}));
}

TEST_F(EdgeTest, ReadsAndWrites)
{
    edge->setGuard(new Touching({1}), new Touching({2}), "g");
    edge->setSync(new Touching({3}), {}, "tau");
    edge->setAssignment(new Touching({4}, {5, 6}), "u");
    edge->setProbability(new Touching({9}), "p");
    // The probability's read of 9 is left out of the reads.
    EXPECT_EQ(edge->getReads(), (std::set<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(edge->getWrites(), (std::set<uint32_t>{5, 6}));
    Edge bare;
    EXPECT_TRUE(bare.getReads().empty());
    EXPECT_TRUE(bare.getWrites().empty());
}

TEST_F(EdgeTest, VisitedFlags)
{
    EXPECT_FALSE(edge->isVisited(0));
    EXPECT_FALSE(edge->isVisited(1000));
    // Only index 2 is marked, not 3 or 4.
    edge->markVisited(2, 4);
    EXPECT_TRUE(edge->isVisited(2));
    EXPECT_FALSE(edge->isVisited(3));
    EXPECT_FALSE(edge->isVisited(4));
}

TEST_F(EdgeTest, AddGuardConjoinsTheSymbolicGuardAndItsText)
{
    edge->guardText = "y == 1";
    Pointer<Expression> before = edge->guard;
    // A null guard changes neither the expression nor the text.
    edge->addGuard(nullptr, "ignored");
    EXPECT_EQ(edge->guardText, "y == 1");
    EXPECT_EQ(edge->guard.get(), before.get());

    Constraint c;
    c.i = new Constant(1);
    c.j = new Constant(0);
    c.bound = new Constant(-2);
    c.strict = true;
    Pointer<Expression> clock(new ClockExpr(c));
    // The old guard becomes the left operand of an AndExpr, and the new text is appended in
    // parentheses after " && ".
    edge->addGuard(clock, "x > 2");
    EXPECT_EQ(edge->guardText, "y == 1 && (x > 2)");
    AndExpr* conjunction = dynamic_cast<AndExpr*>(edge->guard.get());
    ASSERT_NE(conjunction, nullptr);
    EXPECT_EQ(conjunction->getLeft(), before.get());
    EXPECT_EQ(conjunction->getRight(), clock.get());
}
