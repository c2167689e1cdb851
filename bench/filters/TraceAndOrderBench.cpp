// The per-successor cost of recording successors in the trace store and of
// ordering them by cost, and the cost of turning a stored path into a trace.

#include "base/PropertyKeys.h"
#include "filters/SortingFilter.h"
#include "filters/TraceStore.h"
#include "filters/TraceStoreFilter.h"
#include "runtime/Edge.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
    /** Accepts every other successor, as a passed list that finds half of them covered. */
    class AlternatingSink : public pipeline::Sink<Successor>
    {
    public:
        bool tryPut(Successor*) override { return accept = !accept; }
        bool accept = false;
    };

    /** Counts what it receives. */
    class CountingSink : public pipeline::Sink<Successor>
    {
    public:
        bool tryPut(Successor* successor) override
        {
            benchmark::DoNotOptimize(successor->state);
            ++count;
            return true;
        }
        int64_t count = 0;
    };

    /** A system with one clock besides the reference clock and a few pooled states. */
    struct Network
    {
        Network()
        {
            system->addClock("t(0)");
            system->addClock("x");
            edges[0] = edge.get();
        }

        base::Pointer<System> system{new System};
        base::Pointer<Edge> edge{new Edge};
        Edge* edges[2] = {nullptr, nullptr};
    };

    void BM_TraceStoreFilter(benchmark::State& state)
    {
        Network network;
        base::Pointer<MemoryTraceStore> store(new MemoryTraceStore);
        const int root = store->add(ConstEdgeArray(), -1);
        TraceStoreFilter filter;
        AlternatingSink sink;
        filter.setSink(&sink);
        filter.setProperty(&base::keys::TRACESTORE, store.get());
        SymbolicState* successorState = network.system->allocateState();
        Successor successor(successorState, ConstEdgeArray::intern(network.edges));
        for (auto _ : state) {
            successorState->traceIndex = root;
            benchmark::DoNotOptimize(filter.tryPut(&successor));
        }
        state.SetItemsProcessed(state.iterations());
        successorState->recycle();
    }
    BENCHMARK(BM_TraceStoreFilter);

    int32_t costOf(PublicState* state)
    {
        return static_cast<SymbolicState*>(state)->traceIndex;
    }

    /** One expansion of n successors with pseudo-random costs, buffered and released. */
    void BM_CostSortingExpansion(benchmark::State& state)
    {
        Network network;
        const auto n = static_cast<size_t>(state.range(0));
        std::vector<SymbolicState*> states;
        srand48(1);
        for (size_t k = 0; k < n; ++k) {
            states.push_back(network.system->allocateState());
            states.back()->traceIndex = static_cast<int32_t>(lrand48() % 100);
        }
        CostSortingFilter filter;
        CountingSink sink;
        filter.setSink(&sink);
        filter.setProperty(&base::keys::PRUNING, reinterpret_cast<void*>(&costOf));
        Successor successor(nullptr, ConstEdgeArray::intern(network.edges));
        for (auto _ : state) {
            for (SymbolicState* s : states) {
                successor.state = s;
                filter.tryPut(&successor);
            }
            filter.notifyAfter(true);
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
        for (SymbolicState* s : states) {
            s->recycle();
        }
    }
    BENCHMARK(BM_CostSortingExpansion)->Arg(4)->Arg(32);

    /** A path of the given depth turned into a trace and played. */
    void BM_CreateTrace(benchmark::State& state)
    {
        Network network;
        MemoryTraceStore store;
        const auto depth = static_cast<int>(state.range(0));
        const ConstEdgeArray edges = ConstEdgeArray::intern(network.edges);
        int last = store.add(ConstEdgeArray(), -1);
        for (int k = 0; k < depth; ++k) {
            last = store.add(edges, last);
        }
        for (auto _ : state) {
            base::Pointer<Trace> trace = store.createTrace(last);
            for (trace->reset(); !trace->atEnd(); trace->next()) {
                benchmark::DoNotOptimize(trace->current());
            }
        }
        state.SetItemsProcessed(state.iterations() * depth);
    }
    BENCHMARK(BM_CreateTrace)->Arg(1000);
}
