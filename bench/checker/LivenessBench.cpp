// Whole liveness and leads-to checks on the generated Fischer model, as the
// server runs them: compile the query, run the depth-first checker, set the
// verdict. Argument: the number of processes; representation 1 (the
// default). "P1.req --> P1.wait" holds, so the outer search explores the
// whole state space and starts an inner search from every state where P1
// requests; "P1.wait --> P1.cs" fails on a loop of the others;
// "E[] not P1.cs" finds a lasso at once; "E[] P1.idle and P1.x < 5" fails
// (time diverges) after exploring every state where P1 idles for less than 5.

#include "../models/ModelGenerator.h"
#include "WholeCheck.h"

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

BENCHMARK(BM_FischerLeadsToHolds)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FischerLeadsToFails)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FischerAlwaysFindsLasso)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FischerAlwaysFails)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
