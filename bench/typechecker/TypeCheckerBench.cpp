/*
 * Benchmarks the type checker on a generated model whose size is the benchmark argument (10 or
 * 200), reporting items as that size per round.
 */
#include "../parser/GeneratedModel.h"

#include "model/System.h"
#include "parser/ParseEntries.h"
#include "parser/SystemBuilder.h"
#include "typechecker/TypeChecker.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
    // Checking rewrites the model, so every round checks a fresh copy; only
    // the check is timed.
    void BM_CheckGeneratedModel(benchmark::State& state)
    {
        // The model text is generated once, outside the timed loop, and reparsed each round.
        const std::string text = parser_bench::modelText(parser_bench::generatedModel(int(state.range(0))));
        for (auto _ : state) {
            state.PauseTiming();
            auto system = std::make_unique<ZALT::TimedAutomataSystem>();
            {
                ZALT::SystemBuilder builder(system.get());
                parseXTA(text.c_str(), &builder, true);
            }
            // A model that fails to parse stops the run instead of timing a check of a broken
            // system.
            if (system->hasErrors()) {
                state.SkipWithError("the generated model does not read");
                return;
            }
            state.ResumeTiming();
            ZALT::TypeChecker checker(system.get());
            system->accept(checker);
            // Reading the error count keeps the check's work observable.
            benchmark::DoNotOptimize(system->getErrors().size());
            state.PauseTiming();
            // Destroying the system is paused so teardown is not counted.
            system.reset();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    BENCHMARK(BM_CheckGeneratedModel)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);
}
