// Concrete simulation steps (a delay race and one transition) per second on
// the two protocol models, with an exponential rate on every location that
// has no invariant, as statistical checking requires.

#include "../models/CompiledModel.h"
#include "../models/ModelGenerator.h"
#include "RatedModels.h"

#include "base/PropertyKeys.h"
#include "runtime/ConcreteState.h"
#include "runtime/System.h"
#include "simulation/ConcreteDelay.h"
#include "simulation/ConcreteQuerySinks.h"
#include "simulation/ConcreteTrans.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace
{
    /** The delay and transition stages chained into a query sink, as a statistical checker runs them. */
    struct Run
    {
        explicit Run(const std::string& xml)
            : compiled(benchmodels::withRates(xml)), system(compiled.system.get()), delay(true)
        {
            predicate = new Constant(0);
            delay.setProperty(&base::keys::SYSTEM, system);
            delay.setProperty(&base::keys::EXPRESSION, predicate.get());
            delay.errorFlag = &error;
            delay.infiniteDelayFlag = &infinite;
            delay.querySink = &query;
            trans.setProperty(&base::keys::SYSTEM, system);
            trans.errorFlag = &error;
            trans.stepCounter = &steps;
            trans.delayCache = delay.getCacheFlags();
            query.setProperty(&base::keys::EXPRESSION, predicate.get());
            delay.setSink(&trans);
            trans.setSink(&query);
            trans.prepare();
            initial = ConcreteState::createInitial(system);
            state = std::make_unique<ConcreteState>(*initial);
        }

        /** One step; a run that ended starts again from the initial state. */
        void step()
        {
            delay.tryPut(state.get());
            if (error || infinite) {
                if (error) {
                    throw std::runtime_error("a simulation fault in a benchmark model");
                }
                infinite = false;
                state->assign(*initial);
                delay.clearCache();
            }
        }

        benchmodels::CompiledModel compiled;
        System* system;
        base::Pointer<Expression> predicate;
        ConcreteDelay delay;
        ConcreteTrans trans;
        ConcreteQuery query;
        std::unique_ptr<ConcreteState> initial;
        std::unique_ptr<ConcreteState> state;
        bool error = false;
        bool infinite = false;
        int steps = 0;
    };

    void simulate(benchmark::State& bench, const std::string& xml)
    {
        Run run(xml);
        int64_t count = 0;
        for (auto _ : bench) {
            run.step();
            ++count;
        }
        bench.SetItemsProcessed(count);
        bench.counters["transitions"] =
            benchmark::Counter(static_cast<double>(run.steps), benchmark::Counter::kIsRate);
    }

    void BM_FischerSteps(benchmark::State& bench)
    {
        simulate(bench, benchmodels::fischer(static_cast<int>(bench.range(0))));
    }
    BENCHMARK(BM_FischerSteps)->Arg(4)->Arg(10)->Arg(30);

    void BM_CsmacdSteps(benchmark::State& bench)
    {
        simulate(bench, benchmodels::csmacd(static_cast<int>(bench.range(0))));
    }
    BENCHMARK(BM_CsmacdSteps)->Arg(4)->Arg(11)->Arg(30);
}
