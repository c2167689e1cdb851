#include "GeneratedModel.h"

#include "model/System.h"
#include "parser/ParseEntries.h"
#include "parser/SystemBuilder.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    /** Reads a model text of 1,000 templates into a fresh model. */
    void parseModelText(benchmark::State& state)
    {
        const std::string text = parser_bench::modelText(parser_bench::generatedModel(1000));
        for (auto _ : state) {
            ZALT::TimedAutomataSystem system;
            ZALT::SystemBuilder builder(&system);
            const int32_t result = parseXTA(text.c_str(), &builder, true);
            if (result != 0 || system.hasErrors()) {
                state.SkipWithError(system.hasErrors() ? system.getErrors().front().message.c_str()
                                                       : "the text was not accepted");
                break;
            }
            benchmark::DoNotOptimize(system.getTemplates().size());
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
        state.counters["bytes"] = static_cast<double>(text.size());
    }
    BENCHMARK(parseModelText)->Unit(benchmark::kMillisecond);
}
