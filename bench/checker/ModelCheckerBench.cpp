// Whole checks through the model checker on the generated protocol models:
// A[] of mutual exclusion on Fischer, a safety property of CSMA/CD (two
// stations never both transmit while the bus is idle) and one of workers
// handing jobs to a controller over an urgent channel, each checked to the
// end (the properties hold, so the whole state space is explored).
//
// Arguments: the number of processes, the representation (0 plain zones and
// vectors, 1 compressed vectors and minimal-graph zones) and the reduction
// (0 none, 1 the default). The Fischer model whose identities are a scalar
// set is checked with default options, with symmetry reduction (1) and
// without it (0, as with KORVAL_DISABLE_SYMMETRY set). Counters: "stored" states kept by the list,
// "explored" states taken from it, "stored/s", "bytes/state" (the store's
// records and tables over the stored states), "peakRSS_MB" the process's
// peak resident memory so far, and the wall time of the check.

#include "../models/CheckerWithoutSymmetry.h"
#include "../models/ModelGenerator.h"
#include "WholeCheck.h"

#include "base/ResourceStatistics.h"
#include "checker/AbstractJob.h"
#include "checker/ModelChecker.h"
#include "model/System.h"
#include "runtime/PropertyBuilder.h"
#include "storage/CSSPassedWaitingList.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace
{
    class CountingJob : public AbstractJob
    {
    public:
        explicit CountingJob(const PropertyBuilder::entry_t& entry) : AbstractJob(entry) {}
        void progress() override { ++explored; }
        void error(const char* message) override { throw std::runtime_error(message); }
        double explored = 0;
    };

    const char* const csmaSafety = "A[] not (Bus.Idle and S1.Start and S2.Start)";

    void check(benchmark::State& run, const std::string& xml, const std::string& query, VerifierOptions options,
               bool symmetry = true)
    {
        ZALT::TimedAutomataSystem model;
        if (!benchchecker::readModel(run, xml, model)) {
            return;
        }
        options.progress = true; // the progress stage counts the explored states
        double stored = 0;
        double explored = 0;
        double bytes = 0;
        char verdict = '?';
        for (auto _ : run) {
            base::Pointer<ModelChecker> checker(symmetry ? new ModelChecker(&model, &options)
                                                         : new benchmodels::CheckerWithoutSymmetry(&model, &options));
            base::Pointer<PropertyBuilder> properties = checker->newPropertyBuilder();
            properties->parse(query.c_str());
            if (model.hasErrors() || properties->getProperties().size() != 1) {
                run.SkipWithError("the query does not parse");
                return;
            }
            base::Pointer<CountingJob> job(new CountingJob(properties->getProperties().front()));
            checker->check(job.get());
            verdict = "??TFMNE"[job->getStatus()];
            auto* list = dynamic_cast<CSSPassedWaitingList*>(checker->getReachabilityPipeline()->getPassedWaitingList());
            stored = list->getStoredCount();
            bytes = static_cast<double>(list->getStore()->getBytesInUse() + list->getStore()->getTableBytes());
            explored = job->explored;
        }
        run.counters["stored"] = stored;
        run.counters["explored"] = explored;
        run.counters["stored/s"] = benchmark::Counter(stored, benchmark::Counter::kIsIterationInvariantRate);
        run.counters["bytes/state"] = bytes / stored;
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        run.counters["peakRSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        run.SetLabel(std::string("verdict ") + verdict);
    }

    /** The representation and reduction of the arguments 1 and 2. */
    VerifierOptions optionsOf(const benchmark::State& run)
    {
        VerifierOptions options;
        options.representation = static_cast<int32_t>(run.range(1));
        options.reduction = static_cast<int32_t>(run.range(2));
        return options;
    }

    void BM_FischerMutex(benchmark::State& run)
    {
        const int n = static_cast<int>(run.range(0));
        check(run, benchmodels::fischer(n), benchmodels::fischerMutualExclusion(n), optionsOf(run));
    }

    void BM_CsmaCdSafety(benchmark::State& run)
    {
        check(run, benchmodels::csmacd(static_cast<int>(run.range(0))), csmaSafety, optionsOf(run));
    }

    /** Every successor asks whether an urgent handshake is enabled. */
    void BM_UrgentWorkersSafety(benchmark::State& run)
    {
        check(run, benchmodels::urgentWorkers(static_cast<int>(run.range(0))), benchmodels::urgentWorkersSafety(),
              optionsOf(run));
    }

    /**
     * An inf over every state: n cycling processes whose clocks invariants
     * bound (a queried clock is never extrapolated), and a counter whose
     * range starts below any value it takes, so that the search never stops
     * early and the inf stage weighs four values in each state.
     */
    void BM_CyclesInf(benchmark::State& run)
    {
        const int n = static_cast<int>(run.range(0));
        const std::string templates = benchmodels::templateXml(
            "P", "const int pid", "clock x;", {{"a", "x <= 3", false}, {"b", "x <= 4", false}, {"c", "x <= 5", false}},
            "a",
            {{"a", "b", "x >= 1", "", "x = 0"},
             {"b", "c", "x >= 2", "", "x = 0, k = (k + 1) % 3"},
             {"c", "a", "x >= pid", "", "x = 0"}});
        std::string system;
        const std::string instantiation = benchmodels::instances("P", "P", n, system);
        check(run, benchmodels::document("int[-1,2] k;\n", templates, instantiation, system),
              "inf{true}: P1.x, P2.x, P3.x, k", optionsOf(run));
    }

    void BM_FischerScalarMutex(benchmark::State& run)
    {
        check(run, benchmodels::fischerScalar(static_cast<int>(run.range(0))),
              benchmodels::fischerScalarMutualExclusion(), VerifierOptions(), run.range(1) != 0);
    }
}

// Default options (representation 1, reduction 1), then representation 0 and reduction 0.
BENCHMARK(BM_FischerMutex)
    ->ArgNames({"N", "repr", "reduction"})
    ->Args({4, 1, 1})->Args({6, 1, 1})->Args({8, 1, 1})->Args({10, 1, 1})
    ->Args({8, 0, 1})->Args({10, 0, 1})
    ->Args({8, 1, 0})->Args({10, 1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CsmaCdSafety)
    ->ArgNames({"N", "repr", "reduction"})
    ->Args({5, 1, 1})->Args({8, 1, 1})->Args({11, 1, 1})
    ->Args({11, 0, 1})
    ->Args({11, 1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_UrgentWorkersSafety)
    ->ArgNames({"N", "repr", "reduction"})
    ->Args({4, 1, 1})->Args({6, 1, 1})->Args({8, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CyclesInf)
    ->ArgNames({"N", "repr", "reduction"})
    ->Args({3, 1, 1})->Args({4, 1, 1})->Args({4, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Symmetry reduction (1) against none (0) for growing N.
BENCHMARK(BM_FischerScalarMutex)
    ->ArgNames({"N", "symmetry"})
    ->Args({4, 0})->Args({4, 1})->Args({5, 0})->Args({5, 1})->Args({6, 0})->Args({6, 1})
    ->Args({7, 0})->Args({7, 1})->Args({8, 0})->Args({8, 1})
    ->Args({10, 1})->Args({12, 1})->Args({16, 1})->Args({20, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
