// The exact passed/waiting list in a capped breadth-first search of a
// Fischer-like mutual exclusion protocol, with successors computed by hand
// on the runtime's states: N processes, each with its own clock, the shared
// variable id and the bound k = 2; successors are guarded, updated, delayed,
// bounded by the invariant and extrapolated by the maximal constant k, then
// offered to the list. Arguments: N and the representation (0 plain zones
// and vectors, 1 compressed vectors and minimal-graph zones on 16 bits);
// the search stops after CAP explored states.
//
// Counters: "stored/s" states kept per second, "checks/s" successors offered
// to the list (each an inclusion check against the stored zones of its
// discrete state) per second, "bytes/state" the store's records (entries,
// vectors, zones) and chain arrays plus the order's keys over the number of
// stored states, "stored" and "explored" the counts, "peakRSS_MB" the
// process's peak resident memory so far (the benchmarks run by growing N).

#include "SearchBench.h"

#include "base/Exceptions.h"
#include "dbm/Bound.h"
#include "runtime/ChannelTable.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
    constexpr int32_t K = 2;
    constexpr int CAP = 20000;
    enum Location { IDLE, REQ, WAIT, CS };

    struct Fischer
    {
        base::Pointer<System> system{new System};
        StateVariable* id = nullptr;
        int n;
        std::vector<int32_t> constants;

        explicit Fischer(int processes) : n(processes), constants(static_cast<size_t>(processes) + 1, K)
        {
            clearChannels();
            system->addClock("t(0)");
            for (int p = 0; p < n; ++p) {
                system->addClock("P" + std::to_string(p) + ".x");
            }
            id = system->addStateVariable("id", 0, n, 0);
            const char* names[] = {"A", "req", "wait", "cs"};
            for (int p = 0; p < n; ++p) {
                base::Pointer<Process> process(new Process(4, "P" + std::to_string(p)));
                system->addProcess(process);
                for (int k = 0; k < 4; ++k) {
                    process->setLocation(k, system->addLocation(process->index, k, names[k], false, false));
                }
                process->initial = process->locations[0];
            }
            constants[0] = 0;
        }
        ~Fischer() { clearChannels(); }

        int locationOf(const SymbolicState& s, int p) const
        {
            return s.getLocationOf(p)->id - system->processes[static_cast<size_t>(p)]->locations[0]->id;
        }

        SymbolicState* initial()
        {
            SymbolicState* s = system->allocateState();
            for (int p = 0; p < n; ++p) {
                s->setLocation(p, system->processes[static_cast<size_t>(p)]->locations[0]);
            }
            id->setValue(s, 0);
            s->store = 1;
            s->traceIndex = -1;
            s->zone.setToZero();
            s->zone.up();
            return s;
        }

        /** Offers the successor of process p moving to location to, after guard and updates, to the list. */
        void offer(PassedWaitingList& list, const SymbolicState& source, int p, int to, const constraint_t* guard,
                   int32_t newId, bool reset)
        {
            SymbolicState* next = source.clone();
            if (guard != nullptr && !next->tighten(guard, 1)) {
                next->recycle();
                return;
            }
            next->setLocation(p, system->processes[static_cast<size_t>(p)]->locations[static_cast<size_t>(to)]);
            if (newId >= 0) {
                id->setValue(next, newId);
            }
            const uint32_t clock = static_cast<uint32_t>(p) + 1;
            if (reset) {
                next->reset(clock, 0);
            }
            next->delay();
            for (int q = 0; q < n; ++q) {
                if (locationOf(*next, q) == REQ) {
                    const constraint_t invariant{static_cast<uint32_t>(q) + 1, 0, dbm::boundLE(K)};
                    if (!next->tighten(&invariant, 1)) {
                        next->recycle();
                        return;
                    }
                }
            }
            next->zone.extrapolateMPlus(constants.data());
            Successor successor(next, ConstEdgeArray());
            list.tryPut(&successor);
        }

        /** The successors of every process's enabled edge; answers how many were offered. */
        int expand(PassedWaitingList& list, const SymbolicState& s)
        {
            int offered = 0;
            const int32_t shared = s.readVariableArray().data[0];
            for (int p = 0; p < n; ++p) {
                const uint32_t clock = static_cast<uint32_t>(p) + 1;
                switch (locationOf(s, p)) {
                case IDLE:
                    if (shared == 0) {
                        offer(list, s, p, REQ, nullptr, -1, true);
                        ++offered;
                    }
                    break;
                case REQ: {
                    const constraint_t guard{clock, 0, dbm::boundLE(K)};
                    offer(list, s, p, WAIT, &guard, p + 1, true);
                    ++offered;
                    break;
                }
                case WAIT:
                    if (shared == p + 1) {
                        const constraint_t guard{0, clock, dbm::boundLT(-K)};
                        offer(list, s, p, CS, &guard, -1, false);
                        ++offered;
                    }
                    if (shared == 0) {
                        offer(list, s, p, REQ, nullptr, -1, true);
                        ++offered;
                    }
                    break;
                case CS:
                    offer(list, s, p, IDLE, nullptr, 0, false);
                    ++offered;
                    break;
                }
            }
            return offered;
        }
    };

    void BM_FischerSearch(benchmark::State& state)
    {
        const int n = static_cast<int>(state.range(0));
        const bool compact = state.range(1) == 1;
        double stored = 0;
        double checks = 0;
        double explored = 0;
        double bytes = 0;
        for (auto _ : state) {
            Fischer model(n);
            base::Pointer<CSS> store(new CSS(model.system.get(), compact));
            CSSPassedWaitingList list;
            searchbench::RecyclingSink sink;
            int32_t queue = 0;
            list.setSink(&sink);
            list.setProperty(&base::keys::STATE_ORDER, &queue);
            list.setProperty(&base::keys::COLOR_STATE_SET, store.get());
            list.prepare();

            Successor first(model.initial(), ConstEdgeArray());
            list.tryPut(&first);
            checks = 1;
            explored = 0;
            SymbolicState* current = model.system->allocateState();
            SymbolicStateReference* reference;
            while (explored < CAP && list.tryGet(reference)) {
                reference->getState(current);
                reference->release(false);
                ++explored;
                checks += model.expand(list, *current);
            }
            current->recycle();
            stored = list.getStoredCount();
            bytes = searchbench::bytesInUse(*store, list);
            list.clear();
            list.unprepare();
        }
        searchbench::report(state, stored, checks, explored, bytes);
    }
}

BENCHMARK(BM_FischerSearch)
    ->ArgsProduct({{4, 6, 8, 10}, {0, 1}})
    ->ArgNames({"N", "representation"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
