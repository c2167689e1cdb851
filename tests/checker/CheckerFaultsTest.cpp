// Faults a query can provoke: errors during the search, a query kind no
// checker handles, and the dump of reached states and cost bounds.

#include "CheckerFixture.h"

#include <cstdlib>

using namespace checkertest;

namespace
{
    class CheckerFaultsTest : public CheckerFixture
    {
    };

    TEST_F(CheckerFaultsTest, AnEvaluationErrorGivesStatusEAndTheNextQueryRecompiles)
    {
        // The update divides by zero once the loop has counted i down to 0.
        options.reuse = true;
        load(oneProcess("int[0,3] i = 2; int[0,9] j;", {{"A", ""}, {"B", ""}},
                        {{"A", "A", "i > 0", "", "i = i - 1"}, {"A", "B", "i == 0", "", "j = 4 / i"}}));
        EXPECT_EQ('T', verdict("E<> P.A"));
        const unsigned compiled = checker->getCompilationCount();
        // The division error ends the check with status E and leaves errors on the model. They are
        // cleared before the next query.
        EXPECT_EQ('E', verdict("E<> P.B"));
        EXPECT_TRUE(model->hasErrors());
        model->clearErrors();
        EXPECT_EQ('T', verdict("E<> P.A"));
        EXPECT_EQ(compiled + 1, checker->getCompilationCount()) << "a half-explored space is not reused";
    }

    TEST_F(CheckerFaultsTest, AQueryKindWithoutCheckerIsRefusedAsInput)
    {
        load(oneProcess("clock x;", {{"A", ""}}, {}));
        base::Pointer<TestJob> parsed = job("E<> P.A");
        // The entry is rebuilt from the parsed job, so only its type differs between the probes.
        // The scenario type and -1 are both refused with the same message before the job runs.
        PropertyBuilder::entry_t entry{parsed->getLine(), parsed->getNumber(), parsed->getType(), parsed->getFormula()};
        for (int32_t type : {int32_t(PT_SCENARIO), -1}) {
            entry.type = type;
            base::Pointer<TestJob> scenario(new TestJob(entry));
            EXPECT_THROW(
                try { checker->check(scenario.get()); } catch (const SystemException& e) {
                    EXPECT_STREQ("Invalid property type", e.what());
                    throw;
                },
                SystemException);
            EXPECT_EQ(JOB_NOT_RUN, scenario->getStatus());
        }
    }

    TEST_F(CheckerFaultsTest, TheInitialStateAsGoalIsTheFirstTraceEntry)
    {
        options.traceKind = 1;
        load(oneProcess("clock x;", {{"A", ""}, {"B", ""}}, {{"A", "B", "", "", ""}}));
        base::Pointer<TestJob> found = run("E<> P.A");
        EXPECT_EQ('T', letter(found->getStatus()));
        ASSERT_TRUE(found->getTrace());
        // P.A holds at the start, so the trace has length 0: it holds only the initial state.
        EXPECT_EQ(0, found->getTrace()->length());
    }

    TEST_F(CheckerFaultsTest, DumpOfCostBoundsAndReachedStates)
    {
        ::setenv("KORVAL_DUMP_STATE", "", 1);
        options.traceKind = 2;
        options.traceCriterion = 1;
        load(oneProcess("clock x;", {{"A", ""}, {"B", ""}, {"C", ""}},
                        {{"A", "B", "x >= 5", "", ""}, {"A", "C", "x >= 1", "", ""}, {"C", "B", "x >= 3", "", ""}}));
        testing::internal::CaptureStderr();
        EXPECT_EQ('T', verdict("E<> P.B"));
        const std::string optimal = testing::internal::GetCapturedStderr();
        // The dump must start with this cost line and contain it only once. cost=3 is the fastest
        // time to B: going through C at x >= 1 and then taking x >= 3 beats the direct edge at x
        // >= 5.
        EXPECT_EQ(0u, optimal.find("cost=1073741823\n")) << optimal;
        EXPECT_EQ(std::string::npos, optimal.find("cost=1073741823", 1)) << optimal;
        EXPECT_NE(std::string::npos, optimal.find("cost=3\n")) << optimal;

        options.traceKind = 1;
        options.traceCriterion = 0;
        load(oneProcess("clock x;", {{"A", ""}, {"B", ""}}, {{"A", "B", "x >= 2", "", ""}}));
        testing::internal::CaptureStderr();
        EXPECT_EQ('T', verdict("E<> P.B"));
        const std::string reached = testing::internal::GetCapturedStderr();
        ::unsetenv("KORVAL_DUMP_STATE");
        // Without an optimality criterion the dump starts with Reached: followed by the goal
        // location.
        EXPECT_EQ(0u, reached.find("Reached:\n( P.B )")) << reached;
        // B has no constant for x: the extrapolated zone is unbounded.
        EXPECT_NE(std::string::npos, reached.find("\n(0<=x)\n")) << reached;

        // After unsetenv the same query writes nothing to stderr.
        testing::internal::CaptureStderr();
        EXPECT_EQ('T', verdict("E<> P.B"));
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "looked up at each use";
    }
}
