// The exact passed/waiting list in a breadth-first search of the generated
// protocol models, with successors from the real stages (transition -> lazy
// copy -> successor -> delay), each successor's zone extrapolated before it
// is offered to the list. Arguments: the number of processes, the
// representation (0 plain zones and vectors, 1 compressed vectors and
// minimal-graph zones on 16 bits) and the extrapolation: 0 every clock's
// largest constant over the whole model applied to the zone directly (no
// stage), 1 the global extrapolation stage with active-clock reduction,
// 2 the local stage, 3 the lower/upper stage. The capped searches stop
// after CAP explored states; the full ones explore the whole state space.
//
// Counters as in the hand-built search: "stored/s", "checks/s" (successors
// offered to the list), "bytes/state" (store records, chain arrays and the
// order's keys over the stored states), "stored", "explored", and
// "peakRSS_MB" the process's peak resident memory so far, "rss_MB" its
// resident memory after the case.

#include "../models/CompiledModel.h"
#include "../models/ModelGenerator.h"

#include "base/PropertyKeys.h"
#include "filters/DelayFilter.h"
#include "filters/ExtrapolationFilter.h"
#include "filters/LULocalExtrapolationFilter.h"
#include "filters/LazyCopyFilter.h"
#include "filters/LocalExtrapolationFilter.h"
#include "filters/SuccessorFilter.h"
#include "filters/TransitionFilter.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "SearchBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr int CAP = 12000;

    /** Extrapolates every successor by the given constants (when any) and offers it to the list. */
    class ExtrapolatingSink : public pipeline::Sink<Successor>
    {
    public:
        bool tryPut(Successor* successor) override
        {
            if (constants != nullptr) {
                successor->state->zone.extrapolateMPlus(constants->data());
            }
            ++offered;
            return list->tryPut(successor);
        }

        const std::vector<int32_t>* constants = nullptr;
        PassedWaitingList* list = nullptr;
        double offered = 0;
    };

    /** The extrapolation stage of a variant (null for 0), given the system and an empty property. */
    std::unique_ptr<pipeline::AbstractFilter<Successor, Successor>> extrapolationStage(int64_t variant, System* system)
    {
        std::unique_ptr<pipeline::AbstractFilter<Successor, Successor>> stage;
        switch (variant) {
        case 1: stage.reset(ExtrapolationFilter::newInstance()); break;
        case 2: stage.reset(LocalExtrapolationFilter::newInstance()); break;
        case 3: stage.reset(LULocalExtrapolationFilter::newInstance()); break;
        default: return stage;
        }
        ExtrapolationInfo property;
        bool lowerUpper = true;
        stage->setProperty(&base::keys::SYSTEM, system);
        stage->setProperty(&base::keys::EXPRESSION_INFO, &property);
        stage->setProperty(&base::keys::EXTRAPOLATE_LU, &lowerUpper);
        return stage;
    }

    /** Per clock the largest constant any location's bounds compare it with; none for an untested clock. */
    std::vector<int32_t> maximalConstants(const System& system, uint32_t clocks)
    {
        std::vector<int32_t> constants(clocks, ExtrapolationInfo::noBound);
        constants[0] = 0;
        for (size_t l = 0; l < system.getNumberOfLocations(); ++l) {
            const ExtrapolationInfo& info = system.getLocationAt(l)->extrapolation;
            for (const auto* table : {&info.getLowerBounds(), &info.getUpperBounds()}) {
                for (const auto& [clock, constant] : *table) {
                    if (clock > 0 && clock < clocks) {
                        constants[clock] = std::max(constants[clock], constant);
                    }
                }
            }
        }
        return constants;
    }

    void search(benchmark::State& run, const std::string& xml, int cap)
    {
        const bool compact = run.range(1) == 1;
        const int64_t variant = run.range(2);
        benchmodels::CompiledModel compiled(xml);
        System* system = compiled.system.get();
        Edge* const noEdges[1] = {nullptr};
        double stored = 0;
        double checks = 0;
        double explored = 0;
        double bytes = 0;
        for (auto _ : run) {
            TransitionFilter transition;
            LazyCopyFilter copy;
            SuccessorFilter successor;
            DelayFilter delay;
            ExtrapolatingSink extrapolate;
            std::unique_ptr<pipeline::AbstractFilter<Successor, Successor>> stage = extrapolationStage(variant, system);
            transition.setProperty(&base::keys::SYSTEM, system);
            transition.setSink(&copy);
            copy.setSink(&successor);
            successor.setSink(&delay);
            if (stage) {
                delay.setSink(stage.get());
                stage->setSink(&extrapolate);
                stage->prepare();
            } else {
                delay.setSink(&extrapolate);
            }
            transition.prepare();

            base::Pointer<CSS> store(new CSS(system, compact));
            CSSPassedWaitingList list;
            searchbench::RecyclingSink sink;
            int32_t queue = 0;
            list.setSink(&sink);
            list.setProperty(&base::keys::STATE_ORDER, &queue);
            list.setProperty(&base::keys::COLOR_STATE_SET, store.get());
            list.prepare();

            SymbolicState* initial = system->getInitialState(nullptr);
            const std::vector<int32_t> constants = maximalConstants(*system, initial->zone.getDimension());
            extrapolate.constants = stage ? nullptr : &constants;
            extrapolate.list = &list;
            Successor first(initial, ConstEdgeArray(noEdges));
            delay.tryPut(&first);
            explored = 0;
            SymbolicStateReference* reference;
            while (explored < cap && list.tryGet(reference)) {
                SymbolicState* current = system->allocateState();
                reference->getState(current);
                reference->release(false);
                ++explored;
                transition.tryPut(current);
            }
            checks = extrapolate.offered;
            stored = list.getStoredCount();
            bytes = searchbench::bytesInUse(*store, list);
            list.clear();
            list.unprepare();
        }
        searchbench::report(run, stored, checks, explored, bytes);
    }

    void BM_FischerModelSearch(benchmark::State& run)
    {
        search(run, benchmodels::fischer(static_cast<int>(run.range(0))), CAP);
    }

    void BM_CsmaCdModelSearch(benchmark::State& run)
    {
        search(run, benchmodels::csmacd(static_cast<int>(run.range(0))), CAP);
    }

    void BM_FischerFullSearch(benchmark::State& run)
    {
        search(run, benchmodels::fischer(static_cast<int>(run.range(0))), INT_MAX);
    }

    void BM_CsmaCdFullSearch(benchmark::State& run)
    {
        search(run, benchmodels::csmacd(static_cast<int>(run.range(0))), INT_MAX);
    }
}

BENCHMARK(BM_FischerModelSearch)
    ->ArgsProduct({{4, 6, 8}, {0, 1}, {0}})
    ->ArgsProduct({{10}, {0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"N", "representation", "extrapolation"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CsmaCdModelSearch)
    ->ArgsProduct({{11}, {0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"N", "representation", "extrapolation"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FischerFullSearch)
    ->ArgsProduct({{6}, {0}, {0, 1, 2, 3}})
    ->ArgNames({"N", "representation", "extrapolation"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CsmaCdFullSearch)
    ->ArgsProduct({{6}, {0}, {0, 1, 2, 3}})
    ->ArgNames({"N", "representation", "extrapolation"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
