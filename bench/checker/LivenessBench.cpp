// Whole liveness and leads-to checks on the generated Fischer model, as the
// server runs them: compile the query, run the depth-first checker, set the
// verdict. Argument: the number of processes; representation 1 (the
// default). "P1.req --> P1.wait" holds, so the outer search explores the
// whole state space and starts an inner search from every state where P1
// requests; "P1.wait --> P1.cs" fails on a loop of the others;
// "E[] not P1.cs" finds a lasso at once; "E[] P1.idle and P1.x < 5" fails
// (time diverges) after exploring every state where P1 idles for less than 5.
// The handover checks run the same three kinds of query on a model of two
// large priority classes.

#include "../models/ModelGenerator.h"
#include "WholeCheck.h"

#include <string>

namespace
{
    void runCheck(benchmark::State& state, const char* query, int32_t expected)
    {
        benchchecker::runWholeCheck(state, benchmodels::fischer(static_cast<int>(state.range(0))), query, expected);
    }

    void BM_FischerLeadsToHolds(benchmark::State& state)
    {
        runCheck(state, "P1.req --> P1.wait", JOB_TRUE);
    }

    void BM_FischerLeadsToFails(benchmark::State& state)
    {
        runCheck(state, "P1.wait --> P1.cs", JOB_FALSE);
    }

    void BM_FischerAlwaysFindsLasso(benchmark::State& state)
    {
        runCheck(state, "E[] not P1.cs", JOB_TRUE);
    }

    void BM_FischerAlwaysFails(benchmark::State& state)
    {
        runCheck(state, "E[] P1.idle and P1.x < 5", JOB_FALSE);
    }
}

namespace
{
    // The handover of two priority classes of n handshakes each (the
    // argument is n), under no priorities, a partial and a total order: a
    // check costs about the same under each, since a class's shared
    // condition is cut from a state once, not once per transition.
    const char* const orders[] = {"", "chan priority a < b;", "chan priority default < a < b;"};

    void runHandover(benchmark::State& state, const char* query, int32_t expected)
    {
        const std::string range = "int[0," + std::to_string(state.range(0) - 1) + "]";
        benchchecker::runWholeCheck(state, benchmodels::priorityHandover(range, orders[state.range(1)]), query,
                                    expected);
    }

    void BM_PriorityClassesEventually(benchmark::State& state)
    {
        runHandover(state, "A<> Q.B", JOB_TRUE);
    }

    void BM_PriorityClassesAlways(benchmark::State& state)
    {
        runHandover(state, "E[] Q.A", JOB_FALSE);
    }

    void BM_PriorityClassesLeadsTo(benchmark::State& state)
    {
        runHandover(state, "Q.A --> Q.B", JOB_TRUE);
    }
}

BENCHMARK(BM_PriorityClassesEventually)
    ->ArgsProduct({{1024, 4096, 16384}, {0, 1, 2}})
    ->ArgNames({"n", "order"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriorityClassesAlways)
    ->ArgsProduct({{1024, 4096, 16384}, {0, 1, 2}})
    ->ArgNames({"n", "order"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriorityClassesLeadsTo)
    ->ArgsProduct({{1024, 4096, 16384}, {0, 1, 2}})
    ->ArgNames({"n", "order"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FischerLeadsToHolds)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FischerLeadsToFails)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FischerAlwaysFindsLasso)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FischerAlwaysFails)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
