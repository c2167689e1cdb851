// Successors per second through transition -> copy -> successor -> delay
// on states of the two protocol models.

#include "../models/CompiledModel.h"
#include "../models/ModelGenerator.h"

#include "base/PropertyKeys.h"
#include "filters/DelayFilter.h"
#include "filters/LazyCopyFilter.h"
#include "filters/SuccessorFilter.h"
#include "filters/TransitionFilter.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

namespace
{
    /** Keeps every state it is given, or counts and recycles it. */
    class EndSink : public pipeline::Sink<Successor>
    {
    public:
        bool tryPut(Successor* successor) override
        {
            if (keep != nullptr) {
                keep->push_back(successor->state);
            } else {
                successor->state->recycle();
            }
            ++count;
            return true;
        }

        std::deque<SymbolicState*>* keep = nullptr;
        int64_t count = 0;
    };

    /** A compiled model with the four stages chained into one sink. */
    struct Chain
    {
        explicit Chain(const std::string& xml) : compiled(xml), system(compiled.system)
        {
            transition.setProperty(&base::keys::SYSTEM, system.get());
            transition.setSink(&copy);
            copy.setSink(&successor);
            successor.setSink(&delay);
            delay.setSink(&sink);
            transition.prepare();
        }

        /** Up to count states met breadth first from the initial one, without storage. */
        std::vector<SymbolicState*> sample(size_t count)
        {
            std::deque<SymbolicState*> waiting;
            sink.keep = &waiting;
            Successor first(system->getInitialState(nullptr), ConstEdgeArray(noEdges));
            delay.tryPut(&first);
            std::vector<SymbolicState*> states;
            while (!waiting.empty() && states.size() < count) {
                SymbolicState* state = waiting.front();
                waiting.pop_front();
                states.push_back(state->clone());
                transition.tryPut(state);
            }
            for (SymbolicState* state : waiting) {
                state->recycle();
            }
            sink.keep = nullptr;
            return states;
        }

        static Edge* const noEdges[1];
        benchmodels::CompiledModel compiled;
        base::Pointer<System> system;
        TransitionFilter transition;
        LazyCopyFilter copy;
        SuccessorFilter successor;
        DelayFilter delay;
        EndSink sink;
    };

    Edge* const Chain::noEdges[1] = {nullptr};

    void successors(benchmark::State& run, const std::string& xml)
    {
        Chain chain(xml);
        std::vector<SymbolicState*> states = chain.sample(2000);
        if (states.size() < 2) {
            run.SkipWithError("the model has no successors");
        }
        chain.sink.count = 0;
        for (auto _ : run) {
            for (SymbolicState* state : states) {
                chain.transition.tryPut(state->clone());
            }
        }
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
