// Whole checks under the two lists that bound memory: bit-state hashing
// (representation 2, an under-approximation) and the sweep-line list of
// models with progress measures.

#include "CheckerFixture.h"

#include "checker/ReachabilityFilter.h"
#include "filters/Path.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/CSSBitStateHashingPassedWaitingList.h"
#include "storage/CSSPassedWaitingList.h"
#include "storage/CSSSweepLinePassedWaitingList.h"
#include "storage/Statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace checkertest
{
    namespace
    {
        struct Case
        {
            const char* query;
            char expected;
        };

        /** P: A -> B when x >= 2; C has no way in. */
        std::string unreachableC()
        {
            return oneProcess("clock x;", {{"A", ""}, {"B", ""}, {"C", ""}}, {{"A", "B", "x >= 2", "", ""}});
        }

        /**
         * Two processes; every transition adds one to i, up to 8. A process
         * reaches C from B only at i == 5, so only one of them can.
         */
        std::string steps(bool progress)
        {
            const std::string templ = benchmodels::templateXml(
                "T", "", "clock x;", {{"A", "x <= 2"}, {"B", ""}, {"C", ""}}, "A",
                {{"A", "B", "x >= 1 && i < 8", "", "i = i + 1, x = 0"},
                 {"B", "A", "i < 8", "", "i = i + 1, x = 0"},
                 {"B", "C", "i == 5 && x >= 1", "", "i = i + 1"},
                 {"C", "A", "i < 8", "", "i = i + 1, x = 0"}});
            return benchmodels::document("int[0,8] i;", templ, "P = T(); Q = T();", "P, Q",
                                         progress ? " progress { i; }" : "");
        }

        class BoundedMemoryListsTest : public CheckerFixture
        {
        protected:
            PassedWaitingList* list() { return checker->getReachabilityPipeline()->getPassedWaitingList(); }

            /** The trace of the job rebuilt from the initial state; null when it does not replay. */
            base::Pointer<Path> rebuilt(TestJob& job)
            {
                SymbolicState* initial = checker->getSystem()->getInitialState(nullptr);
                base::Pointer<Path> last = checker->getSymbolicTrace(initial, job.getTrace(), job.getExpression(0));
                initial->recycle();
                return last;
            }

            static std::string location(const Path& path, int32_t process)
            {
                return path.getState()->getLocationOf(process)->name;
            }
        };
    }

    TEST_F(BoundedMemoryListsTest, BitStateAnswersMaybeNotWhenNothingIsFound)
    {
        options.representation = 2;
        options.hashSize = 20;
        load(unreachableC());
        const Case cases[] = {
            {"E<> P.C", 'N'}, {"A[] not P.C", 'M'}, {"E<> P.B", 'T'}, {"A[] not P.B", 'F'},
            {"E<> P.B and x < 2", 'N'}, {"P.B --> P.B", 'M'}, {"P.A --> P.B", 'F'},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.expected, verdict(c.query)) << c.query;
        }
        EXPECT_EQ(typeid(*list()), typeid(CSSBitStateHashingPassedWaitingList));
    }

    // A sup or inf is certain under bit-state hashing only when it stops at
    // its limits; a search that runs out of states may have missed some.
    TEST_F(BoundedMemoryListsTest, BitStateSupAndInfAreCertainOnlyAtTheirLimits)
    {
        options.representation = 2;
        options.hashSize = 20;
        load(unreachableC());
        const Case cases[] = {
            // >= 0 and < inf are the limits; x >= 2 and ??? are not.
            {"inf{true}: x", 'T'}, {"sup{P.A}: x", 'T'}, {"inf{P.B}: x", 'N'}, {"sup{P.C}: x", 'N'},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.expected, verdict(c.query)) << c.query;
        }
        // A counter to 99, one step per time unit: 100 states in a table of 32
        // bits. The states whose bits another set first are never explored.
        const std::string counter = oneProcess("clock x; int[0,99] i;", {{"A", "x <= 1"}},
                                               {{"A", "A", "x == 1 && i < 99", "", "i = i + 1, x = 0"}});
        options.hashSize = 5;
        load(counter);
        base::Pointer<TestJob> small = run("sup{true}: i");
        EXPECT_EQ('N', letter(small->getStatus()));
        EXPECT_NE("sup{true}:\ni <= 99\n", checker->getResultText()) << "no state was missed";
        options.hashSize = 20;
        load(counter);
        EXPECT_EQ('T', verdict("sup{true}: i")) << "i reaches the top of its range: the search stops there";
        EXPECT_EQ("sup{true}:\ni <= 99\n", checker->getResultText());
    }

    TEST_F(BoundedMemoryListsTest, BitStateTracesReplayToTheGoal)
    {
        // Deep enough that the states the search reads its waiting states
        // into have held other states before.
        const char* const goal = "E<> P1.cs and P2.wait and P3.wait";
        options.traceKind = 1;
        load(benchmodels::fischer(3));
        ASSERT_EQ('T', verdict(goal));
        options.representation = 2;
        options.hashSize = 20;
        load(benchmodels::fischer(3));
        base::Pointer<TestJob> job = run(goal);
        ASSERT_EQ('T', letter(job->getStatus()));
        ASSERT_TRUE(job->getTrace());
        EXPECT_GE(job->getTrace()->length(), 6);
        base::Pointer<Path> last = rebuilt(*job);
        ASSERT_TRUE(last);
        EXPECT_EQ("cs", location(*last, 0));
        EXPECT_EQ("wait", location(*last, 1));
        EXPECT_EQ("wait", location(*last, 2));
    }

    TEST_F(BoundedMemoryListsTest, BitStateSearchEndsHoldingOnlyDroppedDuplicates)
    {
        options.representation = 2;
        options.hashSize = 20;
        load(benchmodels::fischer(3));
        base::Pointer<TestJob> safety = run("A[] not (P1.cs and P2.cs)");
        EXPECT_EQ('M', letter(safety->getStatus())) << "no counterexample, but states may have been missed";
        auto* collector = dynamic_cast<DefaultStatisticsCollector*>(safety->getCollector().get());
        ASSERT_NE(collector, nullptr);
        const StatisticsCollector::Statistic* load = collector->findByName("Load");
        ASSERT_NE(load, nullptr);
        auto* bitState = dynamic_cast<CSSBitStateHashingPassedWaitingList*>(list());
        ASSERT_NE(bitState, nullptr);
        EXPECT_EQ(bitState->getBits(), 20);
        // Explored states are only bits; what stays stored are the states
        // dropped because their bit was set, kept to cover equal zones.
        const size_t stored = bitState->getStore()->size();
        EXPECT_EQ(static_cast<int64_t>(stored), load->provider->getStatistic(load->id));
        EXPECT_GT(bitState->countSetBits(), 50u);
        EXPECT_LT(stored, bitState->countSetBits());
    }

    TEST_F(BoundedMemoryListsTest, SweepLineGivesTheVerdictsOfTheExactSearch)
    {
        // Both processes in B at i == 5 would take an odd number of moves
        // each, ten in all; P in C with Q in B is reached at i == 7.
        const Case cases[] = {
            {"E<> i == 8", 'T'},           {"E<> P.C", 'T'},
            {"E<> P.C and Q.C", 'F'},      {"A[] i <= 8", 'T'},
            {"A[] not (P.C and Q.B)", 'F'}, {"E<> P.B and P.x > 3", 'T'},
            {"A[] (P.A imply P.x <= 2)", 'T'}, {"E<> deadlock", 'T'},
            {"P.A --> P.B", 'F'},          {"E<> i == 6 and Q.C and P.x > 1", 'T'},
        };
        for (bool progress : {false, true}) {
            load(steps(progress));
            for (const Case& c : cases) {
                EXPECT_EQ(c.expected, verdict(c.query)) << c.query << (progress ? ", sweep-line" : "");
            }
            EXPECT_EQ(progress ? typeid(CSSSweepLinePassedWaitingList) : typeid(CSSPassedWaitingList),
                      typeid(*list()));
        }
    }

    TEST_F(BoundedMemoryListsTest, SweepLineTracesReplayAndOtherRepresentationsRun)
    {
        options.traceKind = 1;
        load(steps(true));
        {
            base::Pointer<TestJob> job = run("E<> P.C and Q.B");
            ASSERT_EQ('T', letter(job->getStatus()));
            base::Pointer<Path> last = rebuilt(*job);
            ASSERT_TRUE(last);
            EXPECT_EQ("C", location(*last, 0));
            EXPECT_EQ("B", location(*last, 1));
        }

        options = VerifierOptions();
        options.representation = 3;
        load(steps(true));
        EXPECT_EQ(typeid(*list()), typeid(CHSweepLinePassedWaitingList));
        EXPECT_EQ('M', verdict("E<> P.C"));
        EXPECT_EQ('T', verdict("A[] i <= 8"));

        options.representation = 2;
        options.hashSize = 20;
        load(steps(true));
        EXPECT_EQ(typeid(*list()), typeid(CSSBitStateHashingPassedWaitingList)) << "bit-state never sweeps";
        EXPECT_EQ('T', verdict("E<> P.C"));
        EXPECT_EQ('N', verdict("E<> P.C and Q.C"));
    }
}
