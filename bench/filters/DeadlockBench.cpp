// The deadlock predicate on reachable states of the protocol models, and
// the replay of a recorded trace into symbolic states.

#include "../models/ModelGenerator.h"
#include "SampleChain.h"

#include "filters/DeadlockExpr.h"
#include "filters/FilterConfiguration.h"
#include "filters/Path.h"
#include "filters/TraceStore.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    using benchfilters::Chain;

    // Samples up to 2000 states once. Each timed pass then evaluates Predicate on a clone of every
    // state, so cloning and recycling are timed as well.
    template <class Predicate>
    void predicate(benchmark::State& run, const std::string& xml)
    {
        Chain chain(xml);
        std::vector<SymbolicState*> states = chain.sample(2000);
        FilterConfiguration registry;
        Predicate evaluated(&registry, chain.system.get());
        // Sums evaluate's results over all passes; divided by the iteration count below, it gives
        // the count for one pass.
        int64_t nonEmpty = 0;
        for (auto _ : run) {
            for (SymbolicState* state : states) {
                SymbolicState* copy = state->clone();
                nonEmpty += evaluated.evaluate(copy);
                copy->recycle();
            }
        }
        run.SetItemsProcessed(static_cast<int64_t>(run.iterations()) * static_cast<int64_t>(states.size()));
        run.counters["states"] = static_cast<double>(states.size());
        run.counters["nonEmpty"] = static_cast<double>(nonEmpty) / static_cast<double>(run.iterations());
        // The sampled originals are released only after timing, since every pass clones them.
        for (SymbolicState* state : states) {
            state->recycle();
        }
    }

    void BM_FischerDeadlock(benchmark::State& run)
    {
        predicate<DeadlockExpr>(run, benchmodels::fischer(static_cast<int>(run.range(0))));
    }
    BENCHMARK(BM_FischerDeadlock)->Arg(6)->Arg(10)->Unit(benchmark::kMicrosecond);

    void BM_FischerNotDeadlock(benchmark::State& run)
    {
        predicate<NotDeadlockExpr>(run, benchmodels::fischer(static_cast<int>(run.range(0))));
    }
    BENCHMARK(BM_FischerNotDeadlock)->Arg(6)->Arg(10)->Unit(benchmark::kMicrosecond);

    void BM_CsmaCdDeadlock(benchmark::State& run)
    {
        predicate<DeadlockExpr>(run, benchmodels::csmacd(static_cast<int>(run.range(0))));
    }
    BENCHMARK(BM_CsmaCdDeadlock)->Arg(11)->Unit(benchmark::kMicrosecond);

    /**
     * A walk of the given length from the initial state, taking successor
     * number (step mod count) each time, recorded in a trace store.
     */
    base::Pointer<Trace> walk(Chain& chain, int length)
    {
        // The root entry has parent -1; each step adds an entry whose parent is the previous
        // index.
        base::Pointer<MemoryTraceStore> store(new MemoryTraceStore);
        int index = store->add(ConstEdgeArray(), -1);
        std::deque<SymbolicState*> reached;
        std::deque<ConstEdgeArray> transitions;
        // Redirect the sink so that the states and transitions reaching the end of the chain are
        // collected instead of recycled.
        chain.sink.keep = &reached;
        chain.sink.transitions = &transitions;
        // The initial state enters at the delay stage, the last one before the sink, so
        // reached.front() is the delayed initial state.
        Successor first(chain.system->getInitialState(nullptr), ConstEdgeArray(Chain::noEdges));
        chain.delay.tryPut(&first);
        SymbolicState* state = reached.front();
        reached.clear();
        transitions.clear();
        for (int step = 0; step < length && state != nullptr; ++step) {
            chain.transition.tryPut(state); // consumes the state
            state = nullptr;
            if (reached.empty()) {
                break;
            }
            // Cycles through the successors: at step 5 with 3 successors, number 2 is taken.
            const size_t chosen = static_cast<size_t>(step) % reached.size();
            index = store->add(transitions[chosen], index);
            state = reached[chosen];
            // Only the chosen state is kept; the others are recycled before the next step.
            for (SymbolicState* other : reached) {
                if (other != state) {
                    other->recycle();
                }
            }
            reached.clear();
            transitions.clear();
        }
        // The last reached state is not expanded and is released here.
        if (state != nullptr) {
            state->recycle();
        }
        // Detach the collections, which are local, so that later puts recycle again.
        chain.sink.keep = nullptr;
        chain.sink.transitions = nullptr;
        return store->createTrace(index);
    }

    void BM_FischerTraceReplay(benchmark::State& run)
    {
        Chain chain(benchmodels::fischer(6));
        // Recorded once, before timing. A walk that runs out of successors ends early, so
        // trace->length() can fall short of the argument.
        base::Pointer<Trace> trace = walk(chain, static_cast<int>(run.range(0)));
        FilterConfiguration registry;
        SymbolicState* initial = chain.system->getInitialState(nullptr);
        for (auto _ : run) {
            // Replays the whole trace from the same initial state on every pass; a null result
            // stops the benchmark with an error.
            base::Pointer<Path> last = buildSymbolicTrace(&registry, initial, trace, nullptr, nullptr, nullptr);
            if (!last) {
                run.SkipWithError("the recorded trace cannot be replayed");
                break;
            }
        }
        run.SetItemsProcessed(static_cast<int64_t>(run.iterations()) * trace->length());
        run.counters["steps"] = trace->length();
        initial->recycle();
    }
    BENCHMARK(BM_FischerTraceReplay)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
}
