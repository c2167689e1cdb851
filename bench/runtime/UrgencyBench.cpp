// Whether an urgent synchronisation is enabled in a state (the question the
// delay stage asks of every successor), on networks built by hand:
//   Common       three processes, one urgent edge each; a handshake is
//                enabled (arg 1) or the only partner's guard fails (arg 0);
//   Edges/n      a sender with n urgent sends, a receiver with n receives
//                whose guards all fail;
//   Processes/n  n processes, each sending on its own urgent channel and
//                receiving on the next one's with a failing guard;
//   Multiway/n   two members of n urgent multi-way channels, one offering
//                each of them and one offering none.
// The answer is false in all but Common/1, so every edge is looked at. The
// time per question should grow linearly with n.

#include "runtime/ChannelTable.h"
#include "runtime/ConcreteState.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    /** One urgent edge: the channel value of its synchronisation and whether its guard holds. */
    struct SyncEdge
    {
        int32_t value;
        bool enabled;
    };

    /**
     * n urgent channels; one process per entry, at a location with the
     * given edges. With multiway, every channel is in every process's set.
     */
    class Network
    {
    public:
        Network(size_t channels, const std::vector<std::vector<SyncEdge>>& processes, bool multiway = false)
        {
            clearChannels();
            system->addClock("t(0)");
            for (size_t c = 0; c < channels; ++c) {
                addChannel(true, false, "u" + std::to_string(c));
            }
            for (size_t p = 0; p < processes.size(); ++p) {
                base::Pointer<Process> process(new Process(2, "P" + std::to_string(p)));
                system->addProcess(process);
                for (int k = 0; k < 2; ++k) {
                    process->setLocation(k, system->addLocation(process->index, k, k == 0 ? "A" : "B", false, false));
                    process->locations[static_cast<size_t>(k)]->setInvariant(new Constant(1), "");
                }
                process->initial = process->locations[0];
                Process::EdgeList edges;
                for (const SyncEdge& wanted : processes[p]) {
                    base::Pointer<Edge> edge(new Edge);
                    edge->source = process->locations[0];
                    edge->target = process->locations[1];
                    const int32_t holds = wanted.enabled ? 1 : 0;
                    edge->setGuard(new Constant(holds), new Constant(holds), "");
                    edge->setSync(new Constant(wanted.value), {wanted.value}, "");
                    edge->setAssignment(new Constant(1), "");
                    edges.push_back(edge);
                }
                process->setEdges(edges);
                for (size_t c = 1; multiway && c <= channels; ++c) {
                    process->addCspChannel(static_cast<int32_t>(c));
                }
            }
            system->syncKind = multiway ? 2 : 0;
            system->analyseProcesses();
            state.reset(new ConcreteState(system.get()));
            for (size_t p = 0; p < processes.size(); ++p) {
                state->setLocation(static_cast<int32_t>(p), system->processes[p]->locations[0]);
            }
        }
        ~Network()
        {
            state.reset();
            clearChannels();
        }

        void measure(benchmark::State& run, size_t edges)
        {
            bool urgent = false;
            for (auto _ : run) {
                urgent = state->hasUrgentSync(-1, nullptr);
                benchmark::DoNotOptimize(urgent);
            }
            run.SetItemsProcessed(static_cast<int64_t>(run.iterations()) * static_cast<int64_t>(edges));
            run.SetLabel(urgent ? "urgent" : "not urgent");
        }

        base::Pointer<System> system{new System};
        std::unique_ptr<ConcreteState> state;
    };

    void BM_UrgentSyncCommon(benchmark::State& run)
    {
        const bool enabled = run.range(0) != 0;
        Network network(3, {{{1, true}}, {{-1, enabled}}, {{2, true}}});
        network.measure(run, 3);
    }
    BENCHMARK(BM_UrgentSyncCommon)->Arg(0)->Arg(1);

    void BM_UrgentSyncEdges(benchmark::State& run)
    {
        const int32_t n = static_cast<int32_t>(run.range(0));
        std::vector<SyncEdge> sends;
        std::vector<SyncEdge> receives;
        for (int32_t c = 1; c <= n; ++c) {
            sends.push_back({c, true});
            receives.push_back({-c, false});
        }
        Network network(static_cast<size_t>(n), {sends, receives});
        network.measure(run, 2 * static_cast<size_t>(n));
    }
    BENCHMARK(BM_UrgentSyncEdges)->Arg(256)->Arg(512)->Arg(1024)->Arg(2048);

    void BM_UrgentSyncProcesses(benchmark::State& run)
    {
        const int32_t n = static_cast<int32_t>(run.range(0));
        std::vector<std::vector<SyncEdge>> processes;
        for (int32_t p = 0; p < n; ++p) {
            processes.push_back({{p + 1, true}, {-((p + 1) % n + 1), false}});
        }
        Network network(static_cast<size_t>(n), processes);
        network.measure(run, 2 * static_cast<size_t>(n));
    }
    BENCHMARK(BM_UrgentSyncProcesses)->Arg(64)->Arg(128)->Arg(256)->Arg(512);

    void BM_UrgentSyncMultiway(benchmark::State& run)
    {
        const int32_t n = static_cast<int32_t>(run.range(0));
        std::vector<SyncEdge> offers;
        for (int32_t c = 1; c <= n; ++c) {
            offers.push_back({c, true});
        }
        // The second member offers none of them.
        const std::vector<SyncEdge> silent{{-1, false}};
        Network network(static_cast<size_t>(n), {offers, silent}, true);
        network.measure(run, static_cast<size_t>(n));
    }
    BENCHMARK(BM_UrgentSyncMultiway)->Arg(256)->Arg(512)->Arg(1024)->Arg(2048);
}
