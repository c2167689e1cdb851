// Successors per second through each extrapolation stage, on a breadth-first
// sample of states of the two protocol models: 0 no stage (the cost of
// handing a cloned state to the sink, to subtract), 1 the global stage with
// active-clock reduction, 2 the local stage, 3 the lower/upper stage.

#include "../models/ModelGenerator.h"
#include "SampleChain.h"

#include "filters/ExtrapolationFilter.h"
#include "filters/LULocalExtrapolationFilter.h"
#include "filters/LocalExtrapolationFilter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
    using benchfilters::Chain;
    using Stage = pipeline::AbstractFilter<Successor, Successor>;

    // Variant 0, and any other unlisted value, yields no stage.
    std::unique_ptr<Stage> stageOf(int64_t variant)
    {
        switch (variant) {
        case 1: return std::unique_ptr<Stage>(ExtrapolationFilter::newInstance());
        case 2: return std::unique_ptr<Stage>(LocalExtrapolationFilter::newInstance());
        case 3: return std::unique_ptr<Stage>(LULocalExtrapolationFilter::newInstance());
        default: return nullptr;
        }
    }

    void extrapolations(benchmark::State& run, const std::string& xml)
    {
        Chain chain(xml);
        std::vector<SymbolicState*> states = chain.sample(2000);
        benchfilters::EndSink sink;
        std::unique_ptr<Stage> stage = stageOf(run.range(1));
        // Without a stage, items go straight to the sink, which measures only cloning, wrapping
        // and recycling.
        pipeline::Sink<Successor>* head = &sink;
        if (stage) {
            ExtrapolationInfo property;
            bool lowerUpper = true;
            // The properties are set before prepare.
            stage->setProperty(&base::keys::SYSTEM, chain.system.get());
            stage->setProperty(&base::keys::EXPRESSION_INFO, &property);
            stage->setProperty(&base::keys::EXTRAPOLATE_LU, &lowerUpper);
            stage->setSink(&sink);
            stage->prepare();
            head = stage.get();
        }
        for (auto _ : run) {
            for (SymbolicState* state : states) {
                // Each item owns a fresh clone with no edges; with keep unset, the sink recycles
                // it.
                Successor item(state->clone(), ConstEdgeArray(Chain::noEdges));
                head->tryPut(&item);
            }
        }
        // Counts only what reaches the sink, so successors that a stage drops add no items.
        run.SetItemsProcessed(sink.count);
        run.counters["states"] = static_cast<double>(states.size());
        for (SymbolicState* state : states) {
            state->recycle();
        }
    }

    void BM_FischerExtrapolation(benchmark::State& run)
    {
        extrapolations(run, benchmodels::fischer(static_cast<int>(run.range(0))));
    }
    // range(0) is the model size N and range(1) the stage variant.
    BENCHMARK(BM_FischerExtrapolation)
        ->ArgsProduct({{10}, {0, 1, 2, 3}})
        ->ArgNames({"N", "extrapolation"})
        ->Unit(benchmark::kMicrosecond);

    void BM_CsmaCdExtrapolation(benchmark::State& run)
    {
        extrapolations(run, benchmodels::csmacd(static_cast<int>(run.range(0))));
    }
    BENCHMARK(BM_CsmaCdExtrapolation)
        ->ArgsProduct({{11}, {0, 1, 2, 3}})
        ->ArgNames({"N", "extrapolation"})
        ->Unit(benchmark::kMicrosecond);
}
