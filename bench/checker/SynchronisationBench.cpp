// Whole checks, as the server runs them, on two generated models whose
// transitions need the special stages. Argument: the number of workers.
//
// Barrier (multi-way synchronisation): each worker works for 1 to 3 time
// units and then waits at most 5; all of them leave together on the
// channel go, which every worker has in its set.
//
// Dispatch (priorities and clock-guarded broadcast receivers): a dispatcher
// broadcasts go every 1 to 4 time units; a worker that has been ready for 2
// time units takes it, the others stay. go has priority over the workers'
// local steps. The liveness checks use the liveness transition stage.

#include "../models/ModelGenerator.h"
#include "WholeCheck.h"

#include <string>

namespace
{
    using benchchecker::runWholeCheck;
    using benchmodels::escaped;
    using benchmodels::templateXml;

    std::string barrier(int n)
    {
        std::string system = "system ";
        std::string sets;
        for (int i = 1; i <= n; ++i) {
            system += (i > 1 ? ", W" : "W") + std::to_string(i);
            sets += " IO W" + std::to_string(i) + " { go }";
        }
        std::string instances;
        for (int i = 1; i <= n; ++i) {
            instances += "W" + std::to_string(i) + " = W();\n";
        }
        return "<nta><declaration>chan go;</declaration>" +
               templateXml("W", "", "clock x;", {{"Work", "x <= 3"}, {"Wait", "x <= 5"}}, "Work",
                           {{"Work", "Wait", "x >= 1", "", "x = 0"}, {"Wait", "Work", "", "go", "x = 0"}}) +
               "<system>" + escaped(instances + system + ";" + sets) + "</system></nta>";
    }

    std::string dispatch(int n)
    {
        std::string system = "D";
        std::string instances = "D = TD();\n";
        for (int i = 1; i <= n; ++i) {
            instances += "W" + std::to_string(i) + " = TW();\n";
            system += ", W" + std::to_string(i);
        }
        return "<nta><declaration>broadcast chan go; chan priority default &lt; go;</declaration>" +
               templateXml("TD", "", "clock y;", {{"A", "y <= 4"}}, "A", {{"A", "A", "y >= 1", "go!", "y = 0"}}) +
               templateXml("TW", "", "clock x;", {{"Work", "x <= 3"}, {"Ready", ""}}, "Work",
                           {{"Work", "Ready", "x >= 1", "", "x = 0"}, {"Ready", "Work", "x >= 2", "go?", "x = 0"}}) +
               "<system>" + escaped(instances + "system " + system + ";") + "</system></nta>";
    }

    void BM_BarrierSafety(benchmark::State& state)
    {
        runWholeCheck(state, barrier(static_cast<int>(state.range(0))), "A[] W1.Wait imply W1.x <= 5", JOB_TRUE);
    }

    void BM_BarrierLeadsTo(benchmark::State& state)
    {
        runWholeCheck(state, barrier(static_cast<int>(state.range(0))), "W1.Wait --> W1.Work", JOB_TRUE);
    }

    void BM_DispatchSafety(benchmark::State& state)
    {
        runWholeCheck(state, dispatch(static_cast<int>(state.range(0))), "A[] W1.Work imply W1.x <= 3", JOB_TRUE);
    }

    void BM_DispatchLeadsTo(benchmark::State& state)
    {
        runWholeCheck(state, dispatch(static_cast<int>(state.range(0))), "W1.Ready --> W1.Work", JOB_TRUE);
    }
}

BENCHMARK(BM_BarrierSafety)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarrierLeadsTo)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchSafety)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchLeadsTo)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
