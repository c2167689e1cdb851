// Whole robust reachability checks beside the plain check of the same query
// on the same model, as the server runs them: a fresh model checker per
// iteration (no state space kept from the last one), representation 1 (the
// default). Arguments: the number of processes, then 0 for the plain query
// (`A[]`, `E<>`) or 1 for its robust form (`A[]*`, `E<>*`). The label gives
// the verdict: the robust checks decide these models (T or F), and the loop
// analysis, which unfolds loops deep along the path, is what they cost
// beyond the plain check.
//
// Models: Fischer's protocol (mutual exclusion holds), Fischer with the
// entry guard `x >= k` (two processes may meet in cs; `A[] true` explores
// everything), CSMA/CD (two stations never start on an idle bus), and a
// small network of processes resetting shared clocks on their loops (no two
// processes are ever in l2 together), whose robust check unfolds loops
// hundreds of states deep.

#include "../models/ModelGenerator.h"
#include "WholeCheck.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    /** The query in its plain form, or robust when the second argument is 1 (`A[]` → `A[]*`, `E<>` → `E<>*`). */
    std::string form(const benchmark::State& run, const std::string& plain)
    {
        if (run.range(1) == 0) {
            return plain;
        }
        const size_t quantifier = plain.find(' ');
        return plain.substr(0, quantifier) + "*" + plain.substr(quantifier);
    }

    void check(benchmark::State& run, const std::string& xml, const std::string& query)
    {
        ZALT::TimedAutomataSystem model;
        if (!benchchecker::readModel(run, xml, model)) {
            return;
        }
        VerifierOptions options;
        char verdict = '?';
        for (auto _ : run) {
            base::Pointer<ModelChecker> checker(new ModelChecker(&model, &options));
            base::Pointer<PropertyBuilder> properties;
            if (!benchchecker::parseQuery(run, *checker, model, query, properties)) {
                return;
            }
            base::Pointer<benchchecker::BenchJob> job(new benchchecker::BenchJob(properties->getProperties().front()));
            checker->check(job.get());
            verdict = "??TFMNE"[job->getStatus()];
        }
        run.SetLabel(query.substr(0, query.find(' ')) + " verdict " + verdict);
    }

    int processes(const benchmark::State& run) { return static_cast<int>(run.range(0)); }

    void BM_RobustFischerMutex(benchmark::State& run)
    {
        check(run, benchmodels::fischer(processes(run)), form(run, benchmodels::fischerMutualExclusion(processes(run))));
    }

    void BM_RobustFischerCriticalSection(benchmark::State& run)
    {
        check(run, benchmodels::fischer(processes(run)), form(run, "E<> P1.cs"));
    }

    void BM_RobustFischerEntryBugAll(benchmark::State& run)
    {
        check(run, benchmodels::fischer(processes(run), "x >= k"), form(run, "A[] true"));
    }

    void BM_RobustFischerEntryBugMutex(benchmark::State& run)
    {
        check(run, benchmodels::fischer(processes(run), "x >= k"),
              form(run, benchmodels::fischerMutualExclusion(processes(run))));
    }

    void BM_RobustSharedResetLoops(benchmark::State& run)
    {
        check(run, benchmodels::sharedResetLoops(processes(run)), form(run, "E<> Pa(1).l2 and Pa(2).l2"));
    }

    void BM_RobustCsmaCdSafety(benchmark::State& run)
    {
        check(run, benchmodels::csmacd(processes(run)), form(run, "A[] not (Bus.Idle and S1.Start and S2.Start)"));
    }
}

BENCHMARK(BM_RobustFischerMutex)->ArgNames({"N", "robust"})->ArgsProduct({{2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobustFischerCriticalSection)
    ->ArgNames({"N", "robust"})
    ->ArgsProduct({{2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobustFischerEntryBugAll)
    ->ArgNames({"N", "robust"})
    ->ArgsProduct({{2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobustFischerEntryBugMutex)
    ->ArgNames({"N", "robust"})
    ->ArgsProduct({{2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobustCsmaCdSafety)->ArgNames({"N", "robust"})->ArgsProduct({{3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobustSharedResetLoops)
    ->ArgNames({"N", "robust"})
    ->ArgsProduct({{2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
