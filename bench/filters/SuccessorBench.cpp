// Successors per second through transition -> copy -> successor -> delay
// on states of the two protocol models.

#include "../models/ModelGenerator.h"
#include "SampleChain.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    using benchfilters::Chain;

    void successors(benchmark::State& run, const std::string& xml)
    {
        Chain chain(xml);
        std::vector<SymbolicState*> states = chain.sample(2000);
        // With fewer than two states the loop below does not run; the error is reported instead.
        if (states.size() < 2) {
            run.SkipWithError("the model has no successors");
        }
        // Sampling already pushed states through the sink, so its count is reset before timing.
        chain.sink.count = 0;
        for (auto _ : run) {
            for (SymbolicState* state : states) {
                // The clone goes to the transition stage, which consumes it.
                chain.transition.tryPut(state->clone());
            }
        }
        // Items are the successors reaching the sink, not the input states.
        run.SetItemsProcessed(chain.sink.count);
        run.counters["states"] = static_cast<double>(states.size());
        for (SymbolicState* state : states) {
            state->recycle();
        }
    }

    void BM_FischerSuccessors(benchmark::State& run)
    {
        successors(run, benchmodels::fischer(static_cast<int>(run.range(0))));
    }
    BENCHMARK(BM_FischerSuccessors)->Arg(10)->Unit(benchmark::kMicrosecond);

    void BM_CsmaCdSuccessors(benchmark::State& run)
    {
        successors(run, benchmodels::csmacd(static_cast<int>(run.range(0))));
    }
    BENCHMARK(BM_CsmaCdSuccessors)->Arg(11)->Unit(benchmark::kMicrosecond);
}
