// Copying, pooling, comparing and hashing symbolic states of a Fischer-like
// network: 10 processes, one shared int, 10 clocks and the reference clock.

#include "base/Hash.h"
#include "dbm/Bound.h"
#include "runtime/ChannelTable.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    constexpr int processCount = 10;

    struct Fischer
    {
        base::Pointer<System> system{new System};
        StateVariable* id = nullptr;

        Fischer()
        {
            clearChannels();
            system->addClock("t(0)");
            for (int p = 0; p < processCount; ++p) {
                system->addClock("P" + std::to_string(p) + ".x");
            }
            id = system->addStateVariable("id", 0, processCount, 0);
            const char* names[] = {"A", "req", "wait", "cs"};
            for (int p = 0; p < processCount; ++p) {
                base::Pointer<Process> process(new Process(4, "P" + std::to_string(p)));
                system->addProcess(process);
                for (int k = 0; k < 4; ++k) {
                    process->setLocation(k, system->addLocation(process->index, k, names[k], false, false));
                }
                process->initial = process->locations[0];
            }
        }

        /** Process p at location k for every p, id = value, a zone with bounds and a diagonal. */
        SymbolicState* make(int location, int32_t value, int32_t upper)
        {
            SymbolicState* state = system->allocateState();
            for (int p = 0; p < processCount; ++p) {
                state->setLocation(p, system->processes[static_cast<size_t>(p)]->locations[static_cast<size_t>(location)]);
            }
            id->setValue(state, value);
            state->zone.setToZero();
            state->zone.up();
            for (uint32_t x = 1; x <= processCount; ++x) {
                state->zone.constrain(x, 0, dbm::boundLE(upper + static_cast<int32_t>(x)));
            }
            state->zone.constrain(1, 2, dbm::boundLE(1));
            return state;
        }
    };

    void BM_Clone(benchmark::State& run)
    {
        Fischer model;
        SymbolicState* state = model.make(1, 3, 2);
        for (auto _ : run) {
            SymbolicState* copy = state->clone();
            benchmark::DoNotOptimize(copy);
            copy->recycle();
        }
        state->recycle();
    }
    BENCHMARK(BM_Clone);

    void BM_Assign(benchmark::State& run)
    {
        Fischer model;
        SymbolicState* a = model.make(1, 3, 2);
        SymbolicState* b = model.make(2, 4, 5);
        for (auto _ : run) {
            a->assign(*b);
            benchmark::ClobberMemory();
        }
        a->recycle();
        b->recycle();
    }
    BENCHMARK(BM_Assign);

    void BM_PoolTakeAndRecycle(benchmark::State& run)
    {
        Fischer model;
        model.make(0, 0, 0)->recycle();
        for (auto _ : run) {
            SymbolicState* state = model.system->allocateState();
            benchmark::DoNotOptimize(state);
            state->recycle();
        }
    }
    BENCHMARK(BM_PoolTakeAndRecycle);

    void BM_SameDiscretePart(benchmark::State& run)
    {
        Fischer model;
        const bool equal = run.range(0) != 0;
        SymbolicState* a = model.make(1, 3, 2);
        SymbolicState* b = model.make(1, equal ? 3 : 4, 2);
        for (auto _ : run) {
            benchmark::DoNotOptimize(a->sameDiscretePart(*b));
        }
        a->recycle();
        b->recycle();
    }
    BENCHMARK(BM_SameDiscretePart)->ArgName("equal")->Arg(1)->Arg(0);

    // 0: equal states (separate zone nodes), 1: different locations, 2: included zone.
    void BM_Relation(benchmark::State& run)
    {
        Fischer model;
        SymbolicState* a = model.make(1, 3, 2);
        SymbolicState* b = run.range(0) == 1 ? model.make(2, 3, 2) : model.make(1, 3, run.range(0) == 2 ? 1 : 2);
        for (auto _ : run) {
            benchmark::DoNotOptimize(SymbolicState::relation(*a, *b));
        }
        a->recycle();
        b->recycle();
    }
    BENCHMARK(BM_Relation)->ArgName("case")->Arg(0)->Arg(1)->Arg(2);

    void BM_HashDiscrete(benchmark::State& run)
    {
        Fischer model;
        SymbolicState* state = model.make(1, 3, 2);
        const size_t locationWords = processCount * sizeof(Location*) / sizeof(uint32_t);
        for (auto _ : run) {
            uint32_t h = base_hashWords(reinterpret_cast<const uint32_t*>(state->readLocations()), locationWords, 0);
            h = base_hashWords(reinterpret_cast<const uint32_t*>(state->readVariables()),
                               state->readVariableArray().size(), h);
            benchmark::DoNotOptimize(h);
        }
        state->recycle();
    }
    BENCHMARK(BM_HashDiscrete);

    void BM_HashZone(benchmark::State& run)
    {
        Fischer model;
        SymbolicState* state = model.make(1, 3, 2);
        for (auto _ : run) {
            benchmark::DoNotOptimize(dbm::fednode_t::hash(state->zone.getNode(), 0));
        }
        state->recycle();
    }
    BENCHMARK(BM_HashZone);
}
