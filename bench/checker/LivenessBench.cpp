// Whole liveness and leads-to checks on the generated Fischer model, as the
// server runs them: compile the query, run the depth-first checker, set the
// verdict. Argument: the number of processes; representation 1 (the
// default). "P1.req --> P1.wait" holds, so the outer search explores the
// whole state space and starts an inner search from every state where P1
// requests; "P1.wait --> P1.cs" fails on a loop of the others;
// "E[] not P1.cs" finds a lasso at once; "E[] P1.idle and P1.x < 5" fails
// (time diverges) after exploring every state where P1 idles for less than 5.

#include "../models/ModelGenerator.h"

#include "checker/AbstractJob.h"
#include "checker/ModelChecker.h"
#include "model/System.h"
#include "parser/SystemBuilder.h"
#include "parser/XMLReader.h"
#include "runtime/PropertyBuilder.h"
#include "typechecker/TypeChecker.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace
{
    class BenchJob : public AbstractJob
    {
    public:
        explicit BenchJob(const PropertyBuilder::entry_t& entry) : AbstractJob(entry) {}
        void progress() override {}
        void error(const char* message) override { throw std::runtime_error(message); }
    };

    void runCheck(benchmark::State& state, const char* query, int32_t expected)
    {
        const int n = static_cast<int>(state.range(0));
        const std::string xml = benchmodels::fischer(n);
        ZALT::TimedAutomataSystem model;
        ZALT::SystemBuilder builder(&model);
        parseXMLBuffer(xml.c_str(), &builder, true);
        ZALT::TypeChecker typeChecker(&model);
        model.accept(typeChecker);
        VerifierOptions options;
        base::Pointer<ModelChecker> checker(new ModelChecker(&model, &options));
        base::Pointer<PropertyBuilder> properties = checker->newPropertyBuilder();
        properties->parse(query);
        if (model.hasErrors() || properties->getProperties().size() != 1) {
            state.SkipWithError("the model or the query has errors");
            return;
        }
        for (auto _ : state) {
            base::Pointer<BenchJob> job(new BenchJob(properties->getProperties().front()));
            checker->check(job.get());
            if (job->getStatus() != expected) {
                state.SkipWithError("unexpected verdict");
                break;
            }
        }
    }

    void BM_FischerLeadsToHolds(benchmark::State& state)
    {
        runCheck(state, "P1.req --> P1.wait", JOB_TRUE);
    }

    void BM_FischerLeadsToFails(benchmark::State& state)
    {
        runCheck(state, "P1.wait --> P1.cs", JOB_FALSE);
    }

    void BM_FischerAlwaysFindsLasso(benchmark::State& state)
    {
        runCheck(state, "E[] not P1.cs", JOB_TRUE);
    }

    void BM_FischerAlwaysFails(benchmark::State& state)
    {
        runCheck(state, "E[] P1.idle and P1.x < 5", JOB_FALSE);
    }
}

BENCHMARK(BM_FischerLeadsToHolds)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FischerLeadsToFails)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FischerAlwaysFindsLasso)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FischerAlwaysFails)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
