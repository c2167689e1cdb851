/*
 * Times reading one generated model of 1,000 templates into a fresh model, once from the textual
 * language and once from the XML document. Both inputs have the same content.
 */
#include "GeneratedModel.h"

#include "model/System.h"
#include "parser/ParseEntries.h"
#include "parser/SystemBuilder.h"
#include "parser/XMLReader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    /** Reads a model of 1,000 templates into a fresh model, as text or as
        a document. */
    template <bool document>
    void readModel(benchmark::State& state)
    {
        const parser_bench::Model model = parser_bench::generatedModel(1000);
        // The input text is built once, before the timed loop, so only reading is measured.
        const std::string text = document ? parser_bench::modelDocument(model) : parser_bench::modelText(model);
        for (auto _ : state) {
            // A new system and builder each round keep earlier rounds' templates from piling up.
            ZALT::TimedAutomataSystem system;
            ZALT::SystemBuilder builder(&system);
            const int32_t result = document ? parseXMLBuffer(text.c_str(), &builder, true)
                                            : parseXTA(text.c_str(), &builder, true);
            // Stops the benchmark on the first failure, reporting the first recorded error when
            // there is one.
            if (result != 0 || system.hasErrors()) {
                state.SkipWithError(system.hasErrors() ? system.getErrors().front().message.c_str()
                                                       : "the text was not accepted");
                break;
            }
            benchmark::DoNotOptimize(system.getTemplates().size());
        }
        // Throughput is input bytes times iterations.
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
        state.counters["bytes"] = static_cast<double>(text.size());
    }
    void parseModelText(benchmark::State& state) { readModel<false>(state); }
    void readModelDocument(benchmark::State& state) { readModel<true>(state); }
    BENCHMARK(parseModelText)->Unit(benchmark::kMillisecond);
    BENCHMARK(readModelDocument)->Unit(benchmark::kMillisecond);
}
