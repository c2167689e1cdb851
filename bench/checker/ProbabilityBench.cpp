// Whole statistical checks on Fischer's protocol with exponential rates:
// an estimate (738 runs at the default precision) bounded in time, a
// hypothesis test, an expectation and a simulation, each from compiling the
// query to the verdict.

#include "../models/ModelGenerator.h"
#include "../simulation/RatedModels.h"

#include "checker/AbstractJob.h"
#include "checker/ModelChecker.h"
#include "model/System.h"
#include "parser/SystemBuilder.h"
#include "parser/XMLReader.h"
#include "runtime/PropertyBuilder.h"
#include "typechecker/TypeChecker.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
    class BenchJob : public AbstractJob
    {
    public:
        explicit BenchJob(const PropertyBuilder::entry_t& entry) : AbstractJob(entry) {}
        void progress() override {}
        void error(const char* message) override { throw std::runtime_error(message); }
    };

    struct Loaded
    {
        explicit Loaded(const std::string& xml)
        {
            options.setStatisticalDefaults();
            model = std::make_unique<ZALT::TimedAutomataSystem>();
            ZALT::SystemBuilder builder(model.get());
            parseXMLBuffer(xml.c_str(), &builder, true);
            ZALT::TypeChecker typeChecker(model.get());
            model->accept(typeChecker);
            if (model->hasErrors()) {
                throw std::runtime_error(model->getErrors()[0].message);
            }
            checker = new ModelChecker(model.get(), &options);
        }

        /** Checks the query; the number of simulated steps is not known, so runs are counted. */
        char check(const std::string& query)
        {
            base::Pointer<PropertyBuilder> builder = checker->newPropertyBuilder();
            builder->parse(query.c_str());
            if (model->hasErrors() || builder->getProperties().size() != 1) {
                throw std::runtime_error("query refused: " + query);
            }
            base::Pointer<BenchJob> job(new BenchJob(builder->getProperties().front()));
            checker->check(job.get());
            return "??TFMNE"[job->getStatus()];
        }

        VerifierOptions options;
        std::unique_ptr<ZALT::TimedAutomataSystem> model;
        base::Pointer<ModelChecker> checker;
    };

    void BM_FischerEstimate(benchmark::State& bench)
    {
        Loaded loaded(benchmodels::withRates(benchmodels::fischer(static_cast<int>(bench.range(0)))));
        for (auto _ : bench) {
            benchmark::DoNotOptimize(loaded.check("Pr[<=100](<> P1.cs)"));
        }
        bench.SetItemsProcessed(bench.iterations() * 738); // runs
    }
    BENCHMARK(BM_FischerEstimate)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);

    void BM_FischerHypothesis(benchmark::State& bench)
    {
        Loaded loaded(benchmodels::withRates(benchmodels::fischer(static_cast<int>(bench.range(0)))));
        for (auto _ : bench) {
            benchmark::DoNotOptimize(loaded.check("Pr[<=100](<> P1.cs) >= 0.5"));
        }
    }
    BENCHMARK(BM_FischerHypothesis)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);

    // The expected largest process number in the shared variable over 738 runs.
    void BM_FischerExpectation(benchmark::State& bench)
    {
        Loaded loaded(benchmodels::withRates(benchmodels::fischer(static_cast<int>(bench.range(0)))));
        for (auto _ : bench) {
            benchmark::DoNotOptimize(loaded.check("E[<=100; 738](max: id)"));
        }
        bench.SetItemsProcessed(bench.iterations() * 738); // runs
    }
    BENCHMARK(BM_FischerExpectation)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);

    // 100 recorded runs of the shared variable and one clock: sampling and curve merging on every step.
    void BM_FischerSimulate(benchmark::State& bench)
    {
        Loaded loaded(benchmodels::withRates(benchmodels::fischer(static_cast<int>(bench.range(0)))));
        for (auto _ : bench) {
            benchmark::DoNotOptimize(loaded.check("simulate 100 [<=100] { id, P1.x }"));
        }
        bench.SetItemsProcessed(bench.iterations() * 100); // runs
    }
    BENCHMARK(BM_FischerSimulate)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);
}

namespace
{
    // Probability comparisons (pairs of runs until both sequential tests
    // decide; parametric: 200 bounds from the same runs) and MITL estimates
    // (738 runs, the formula rewritten after every step).

    /** The number of runs of the last check, from its result text "(N runs) ...". */
    double runsOf(const Loaded& loaded)
    {
        return std::strtod(loaded.checker->getResultText().c_str() + 1, nullptr);
    }

    void BM_FischerComparison(benchmark::State& bench)
    {
        Loaded loaded(benchmodels::withRates(benchmodels::fischer(static_cast<int>(bench.range(0)))));
        loaded.options.smcParametric = bench.range(1) != 0;
        loaded.checker = new ModelChecker(loaded.model.get(), &loaded.options);
        double runs = 0;
        for (auto _ : bench) {
            benchmark::DoNotOptimize(loaded.check("Pr[<=100](<> P1.cs) >= Pr[<=100](<> P2.cs)"));
            runs += runsOf(loaded);
        }
        bench.counters["runs"] = benchmark::Counter(runs, benchmark::Counter::kAvgIterations);
        bench.counters["runs/s"] = benchmark::Counter(runs, benchmark::Counter::kIsRate);
    }
    BENCHMARK(BM_FischerComparison)->Args({4, 0})->Args({4, 1})->Args({10, 0})->Args({10, 1})
        ->Unit(benchmark::kMillisecond);

    void BM_FischerMitl(benchmark::State& bench)
    {
        Loaded loaded(benchmodels::withRates(benchmodels::fischer(static_cast<int>(bench.range(0)))));
        for (auto _ : bench) {
            benchmark::DoNotOptimize(loaded.check("MITL ((not P1.cs) U[0;100] P1.cs)"));
        }
        bench.SetItemsProcessed(bench.iterations() * 738); // runs
    }
    BENCHMARK(BM_FischerMitl)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);
}
