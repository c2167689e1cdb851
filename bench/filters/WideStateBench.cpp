// One state whose processes offer n edges each, through the stage that
// meets them all; the time per state must grow with n, not with n * n.
//
// Handshakes under a committed location: S sends on c with n edges, R
// receives with n, a third process is committed, so no pair is taken.
// Handshakes within one process: one process sends and receives on c with n
// edges each and can pair with nobody. Broadcasts under a committed
// location: as the first, on a broadcast channel. Guarded broadcast
// receivers: one sender, n receiving edges with the clock guards x >= k,
// split and pruned by the broadcast successor stage. Symmetry: a scalar
// set of n elements whose array values are rotated by one, so that the
// canonical order is one cycle through all of them.

#include "../models/CompiledModel.h"
#include "../models/ModelGenerator.h"

#include "base/PropertyKeys.h"
#include "filters/LazyCopyFilter.h"
#include "filters/SuccessorFilter.h"
#include "filters/SymmetryFilter.h"
#include "filters/TransitionFilter.h"
#include "runtime/SymbolicState.h"
#include "runtime/Variable.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    using benchmodels::CompiledModel;
    using benchmodels::EdgeText;
    using benchmodels::document;
    using benchmodels::templateXml;

    Edge* const noEdges[1] = {nullptr};

    /** Counts what arrives and recycles the states it owns (the end marker's, every copied one). */
    class Counter : public pipeline::Sink<Successor>
    {
    public:
        explicit Counter(bool owns) : owns(owns) {}

        bool tryPut(Successor* successor) override
        {
            if (successor == nullptr) {
                return true;
            }
            ++count;
            if (owns || successor->edges[0] == nullptr) {
                successor->state->recycle();
            }
            return true;
        }

        bool owns;
        int64_t count = 0;
    };

    /** A template A -> B whose edges all carry the given label, n times over a select. */
    std::string offering(const std::string& name, const std::string& sync, int n, bool committed = false,
                         const std::string& guard = "")
    {
        const std::string range = "k : int[0," + std::to_string(n - 1) + "]";
        return templateXml(name, "", "", {{"A", "", committed}, {"B", ""}}, "A",
                           {EdgeText{"A", "B", guard, sync, "", sync.empty() ? "" : range}});
    }

    /** The transitions of the initial state, over and over. */
    void transitions(benchmark::State& run, const std::string& xml)
    {
        CompiledModel model(xml);
        TransitionFilter filter;
        Counter sink(false);
        filter.setProperty(&base::keys::SYSTEM, model.system.get());
        filter.setSink(&sink);
        filter.prepare();
        SymbolicState* state = model.system->getInitialState(nullptr);
        for (auto _ : run) {
            filter.tryPut(state->clone());
        }
        state->recycle();
        run.counters["emitted"] = static_cast<double>(sink.count) / static_cast<double>(run.iterations());
    }

    void BM_HandshakeUnderCommitted(benchmark::State& run)
    {
        const int n = static_cast<int>(run.range(0));
        transitions(run, document("chan c;",
                                  offering("S", "c!", n) + offering("R", "c?", n) +
                                      templateXml("C", "", "", {{"A", "", true}, {"B", ""}}, "A", {{"A", "B", "", "", ""}}),
                                  "", "S, R, C"));
    }
    BENCHMARK(BM_HandshakeUnderCommitted)->RangeMultiplier(2)->Range(4096, 16384)->Unit(benchmark::kMicrosecond);

    void BM_HandshakeWithinOneProcess(benchmark::State& run)
    {
        const int n = static_cast<int>(run.range(0));
        const std::string range = "k : int[0," + std::to_string(n - 1) + "]";
        transitions(run, document("chan c;",
                                  templateXml("P", "", "", {{"A", ""}, {"B", ""}}, "A",
                                              {EdgeText{"A", "B", "", "c!", "", range},
                                               EdgeText{"A", "B", "", "c?", "", range}}),
                                  "", "P"));
    }
    BENCHMARK(BM_HandshakeWithinOneProcess)->RangeMultiplier(2)->Range(4096, 16384)->Unit(benchmark::kMicrosecond);

    void BM_BroadcastUnderCommitted(benchmark::State& run)
    {
        const int n = static_cast<int>(run.range(0));
        transitions(run, document("broadcast chan b;",
                                  offering("S", "b!", n) + offering("R", "b?", n) +
                                      templateXml("C", "", "", {{"A", "", true}, {"B", ""}}, "A", {{"A", "B", "", "", ""}}),
                                  "", "S, R, C"));
    }
    BENCHMARK(BM_BroadcastUnderCommitted)->RangeMultiplier(2)->Range(4096, 16384)->Unit(benchmark::kMicrosecond);

    void BM_GuardedBroadcastReceivers(benchmark::State& run)
    {
        const int n = static_cast<int>(run.range(0));
        CompiledModel model(document("broadcast chan b; clock x;",
                                     offering("S", "b!", 1) + offering("R", "b?", n, false, "x >= k"), "", "S, R"));
        TransitionFilter transition;
        LazyCopyFilter copy;
        SuccessorFilterBroadcast broadcast;
        Counter sink(true);
        transition.setProperty(&base::keys::SYSTEM, model.system.get());
        broadcast.setProperty(&base::keys::SYSTEM, model.system.get());
        transition.setSink(&copy);
        copy.setSink(&broadcast);
        broadcast.setSink(&sink);
        transition.prepare();
        copy.prepare();
        broadcast.prepare();
        SymbolicState* state = model.system->getInitialState(nullptr);
        state->delay();
        for (auto _ : run) {
            transition.tryPut(state->clone());
        }
        state->recycle();
        run.counters["emitted"] = static_cast<double>(sink.count) / static_cast<double>(run.iterations());
    }
    BENCHMARK(BM_GuardedBroadcastReceivers)->RangeMultiplier(2)->Range(1024, 4096)->Unit(benchmark::kMicrosecond);

    void BM_SymmetryOneLongCycle(benchmark::State& run)
    {
        const int n = static_cast<int>(run.range(0));
        const std::string size = std::to_string(n);
        CompiledModel model(document("typedef scalar[" + size + "] S;\nint[0," + size + "] a[S];\nS last;\n",
                                     templateXml("P", "const S i", "", {{"A", ""}}, "A", {{"A", "A", "", "", ""}}),
                                     "", "P"));
        SymmetryFilter filter;
        Counter sink(true);
        filter.setProperty(&base::keys::SYSTEM, model.system.get());
        filter.setProperty(&base::keys::SCALARSET_INFO, model.compiler->getScalarInfo());
        filter.setSink(&sink);
        filter.prepare();
        const SymmetryFilter::scalarset_t& set = filter.getScalarsets().at(0);
        SymbolicState* state = model.system->getInitialState(nullptr);
        for (int e = 0; e < n; ++e) {
            set.elements[static_cast<size_t>(e)].variables.at(0)->setValue(state, (e + n - 1) % n);
        }
        set.data.at(0)->setValue(state, 0);
        for (auto _ : run) {
            Successor item(state->clone(), ConstEdgeArray(noEdges));
            filter.tryPut(&item);
        }
        state->recycle();
    }
    BENCHMARK(BM_SymmetryOneLongCycle)->RangeMultiplier(2)->Range(1024, 4096)->Unit(benchmark::kMicrosecond);
}
