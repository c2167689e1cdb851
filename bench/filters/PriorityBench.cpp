// The priority filter's pairwise path (a partial channel order) on one state
// whose transitions fall into two priority classes: a sender offers a and b,
// a receiver takes either with a select of the given width, and b has
// priority over a. Transitions per second through the transition and
// priority stages, with and without clocks.

#include "../models/CompiledModel.h"
#include "../models/ModelGenerator.h"

#include "base/PropertyKeys.h"
#include "filters/PriorityFilter.h"
#include "filters/TransitionFilter.h"
#include "pipeline/Sink.h"
#include "runtime/ChannelTable.h"
#include "runtime/SymbolicState.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    using benchmodels::EdgeText;

    /** Counts and recycles the passed transitions; the flush marker ends a state's group. */
    class CountingSink : public pipeline::Sink<Successor>
    {
    public:
        bool tryPut(Successor* successor) override
        {
            if (successor != nullptr) {
                successor->state->recycle();
                ++count;
            }
            return true;
        }

        int64_t count = 0;
    };


    enum class Clocks { none, unguarded, guarded };

    /**
     * With guarded clocks the b receptions need x > k, so the a transitions
     * remain only where no b transition is enabled (x == 0): each a
     * transition carries the conjunction of every b transition's negated
     * guard.
     */
    std::string selectPair(int width, Clocks clocks)
    {
        const std::string select = "k : int[0," + std::to_string(width - 1) + "]";
        const std::string guard = clocks == Clocks::guarded ? "x > k" : "";
        std::string templates =
            benchmodels::templateXml("P", "", "", {{"A", "", false}, {"B", "", false}}, "A",
                                     {{"A", "B", "", "a!", ""}, {"A", "B", "", "b!", ""}});
        templates += benchmodels::templateXml(
            "Q", "", "", {{"A", "", false}, {"B", "", false}}, "A",
            {EdgeText{"A", "B", "", "a?", "", select}, EdgeText{"A", "B", guard, "b?", "", select}});
        const std::string clock = clocks == Clocks::none ? "" : "clock x; ";
        return benchmodels::document(clock + "chan a, b; chan priority a < b;", templates, "", "P, Q");
    }

    void pairwise(benchmark::State& run, Clocks clocks)
    {
        const int width = static_cast<int>(run.range(0));
        clearChannels();
        benchmodels::CompiledModel compiled(selectPair(width, clocks));
        System* system = compiled.system.get();
        TransitionFilter transition;
        PriorityFilter priority;
        CountingSink sink;
        transition.setProperty(&base::keys::SYSTEM, system);
        priority.setProperty(&base::keys::SYSTEM, system);
        transition.setSink(&priority);
        priority.setSink(&sink);
        transition.prepare();
        priority.prepare();
        if (system->totalPriorityOrder) {
            run.SkipWithError("the order is total: the pairwise path is not taken");
        }
        SymbolicState* source = system->getInitialState(nullptr);
        source->delay();
        for (auto _ : run) {
            transition.tryPut(source->clone());
        }
        source->recycle();
        // Without guards the a transitions are all dominated; with them they
        // remain on x == 0: half or all of the transitions pass.
        run.counters["passed"] = static_cast<double>(sink.count) / static_cast<double>(run.iterations());
        run.SetItemsProcessed(run.iterations() * 2 * width);
        clearChannels();
    }

    void BM_PriorityPairwiseWithoutClocks(benchmark::State& run) { pairwise(run, Clocks::none); }
    BENCHMARK(BM_PriorityPairwiseWithoutClocks)->RangeMultiplier(4)->Range(1024, 16384)->Unit(benchmark::kMillisecond);

    void BM_PriorityPairwiseClocks(benchmark::State& run) { pairwise(run, Clocks::unguarded); }
    BENCHMARK(BM_PriorityPairwiseClocks)->RangeMultiplier(4)->Range(1024, 16384)->Unit(benchmark::kMillisecond);

    void BM_PriorityPairwiseGuardedClocks(benchmark::State& run) { pairwise(run, Clocks::guarded); }
    BENCHMARK(BM_PriorityPairwiseGuardedClocks)->RangeMultiplier(4)->Range(1024, 16384)->Unit(benchmark::kMillisecond);
}
