/*
 * Tests System's text output: per-location entry counts and time spent, per-edge visit counts and
 * how a reset clears them, the description of the whole system, and clock names looked up through
 * SystemClockAccessor. The fixture builds P, with an edge from A to B carrying the texts g, s and
 * u, and Q, with a self-loop on C that has no texts. It also links every edge to its process.
 */
#include "runtime/System.h"
#include "runtime/SystemClockAccessor.h"

#include "runtime/SymbolicState.h"
#include "StateNetwork.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

TEST(SystemStatisticsTest, WithoutLocationsEveryHeaderIsWritten)
{
    System system;
    std::ostringstream out;
    system.printStatistics(out);
    // With no processes, only the three section headers are written.
    EXPECT_EQ(out.str(), "\nEntered locations:\n\nTime spent in locations:\n\nVisited edges: \n");
}

namespace
{
    class SystemPrintingTest : public StateNetworkTest
    {
    protected:
        SystemPrintingTest()
        {
            p = buildProcess(*system, "P", {"A", "B"}, {{0, 1}});
            q = buildProcess(*system, "Q", {"C"}, {{0, 0}});
            p->edges.front()->guardText = "g";
            p->edges.front()->syncText = "s";
            p->edges.front()->assignmentText = "u";
            // Each edge gets its owning process set, which the edge lines of the statistics are
            // printed with.
            for (const base::Pointer<Process>& process : system->processes) {
                for (const base::Pointer<Edge>& edge : process->edges) {
                    edge->setProcess(process.get());
                }
            }
        }

        Process* p = nullptr;
        Process* q = nullptr;
    };
}

TEST_F(SystemPrintingTest, StatisticsPerLocationAndEdgeUntilReset)
{
    p->locations[0]->entered = 3;
    p->locations[0]->timeSpent = 2.5;
    q->locations[0]->entered = 1;
    q->locations[0]->timeSpent = 0.125;
    p->edges.front()->visits = 2;
    q->edges.front()->visits = 7;
    std::ostringstream out;
    system->printStatistics(out);
    // Q's edge has empty guard and assignment texts and prints tau for its sync.
    EXPECT_EQ(out.str(),
              "\nEntered locations:\nP.A => 3\nP.B => 0\nQ.C => 1\n"
              "\nTime spent in locations:\nP.A => 2.5\nP.B => 0\nQ.C => 0.125\n"
              "\nVisited edges: \nP.A->P.B { g, s, u } => 2\nQ.C->Q.C { , tau,  } => 7\n");

    // Resetting zeroes every count and time but keeps the location and edge lines.
    system->resetStatistics();
    std::ostringstream reset;
    system->printStatistics(reset);
    EXPECT_EQ(reset.str(),
              "\nEntered locations:\nP.A => 0\nP.B => 0\nQ.C => 0\n"
              "\nTime spent in locations:\nP.A => 0\nP.B => 0\nQ.C => 0\n"
              "\nVisited edges: \nP.A->P.B { g, s, u } => 0\nQ.C->Q.C { , tau,  } => 0\n");
}

TEST_F(SystemPrintingTest, SystemDescribesEveryProcess)
{
    std::ostringstream expected;
    expected << "The system has 2 processes.\n\n";
    p->print(expected);
    q->print(expected);
    std::ostringstream out;
    system->print(out);
    EXPECT_EQ(out.str(), expected.str());
    // Confirms the second process's block is really part of the output.
    EXPECT_NE(out.str().find("Process: Q\n"), std::string::npos);
}

TEST_F(SystemPrintingTest, ClockNamesFromTheClockTable)
{
    system->addClock("x");
    system->addClock("P.y");
    SymbolicState* state = system->getInitialState(nullptr);
    base::Pointer<SystemClockAccessor> clocks(new SystemClockAccessor(*system, *state));
    // Clock 0 is named t(0) even though only x and P.y were added. An index past the table gives
    // an empty name.
    EXPECT_EQ(clocks->getClockName(0), "t(0)");
    EXPECT_EQ(clocks->getClockName(1), "x");
    EXPECT_EQ(clocks->getClockName(2), "P.y");
    EXPECT_EQ(clocks->getClockName(3), "") << "beyond the clock table";
    state->recycle();
}
