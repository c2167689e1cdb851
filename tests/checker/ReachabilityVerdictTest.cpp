// Verdicts and traces of E<> and A[] queries, run through the model checker
// as the server runs them.

#include "CheckerFixture.h"

#include "filters/TraceStore.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"

using namespace checkertest;
using benchmodels::EdgeText;
using benchmodels::LocationText;

namespace
{
    /** P: A (initial) -> B with guard x >= 2. */
    std::string guardedStep()
    {
        return oneProcess("clock x;", {{"A", ""}, {"B", ""}}, {{"A", "B", "x >= 2", "", ""}});
    }

    class ReachabilityVerdictTest : public CheckerFixture
    {
    };

    TEST_F(ReachabilityVerdictTest, ReachabilityAndSafetyOnAGuardedStep)
    {
        load(guardedStep());
        struct Case
        {
            const char* query;
            char expected;
        };
        const Case cases[] = {
            {"E<> P.B", 'T'},       {"A[] not P.B", 'F'},   {"A[] true", 'T'},
            {"A[] false", 'F'},     {"E<> false", 'F'},     {"E<> P.B and x < 2", 'F'},
            {"E<> P.B and x > 100", 'T'}, {"A[] P.A or x >= 2", 'T'}, {"A[] P.A imply x < 2", 'F'},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.expected, verdict(c.query)) << c.query;
        }
    }

    TEST_F(ReachabilityVerdictTest, TracesEndInTheGoalState)
    {
        options.traceKind = 1;
        load(guardedStep());

        base::Pointer<TestJob> none = run("A[] true");
        EXPECT_EQ('T', letter(none->getStatus()));
        EXPECT_FALSE(none->getTrace());

        base::Pointer<TestJob> initial = run("A[] false");
        EXPECT_EQ('F', letter(initial->getStatus()));
        ASSERT_TRUE(initial->getTrace());
        EXPECT_EQ(0, initial->getTrace()->length());

        base::Pointer<TestJob> step = run("E<> P.B");
        EXPECT_EQ('T', letter(step->getStatus()));
        base::Pointer<Trace> trace = step->getTrace();
        ASSERT_TRUE(trace);
        ASSERT_EQ(1, trace->length());
        trace->reset();
        Edge* const* edges = trace->current().get();
        ASSERT_NE(nullptr, edges[0]);
        EXPECT_EQ(nullptr, edges[1]);
        EXPECT_EQ("B", edges[0]->target->name);
    }

    TEST_F(ReachabilityVerdictTest, WithoutTraceKindNoTraceIsKept)
    {
        load(guardedStep());
        base::Pointer<TestJob> found = run("E<> P.B");
        EXPECT_EQ('T', letter(found->getStatus()));
        EXPECT_FALSE(found->getTrace());
    }
}
