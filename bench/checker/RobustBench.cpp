// Whole robust reachability checks on the generated Fischer model, as the
// server runs them: compile the query, run the depth-first robust checker
// (drift on every loop that may drift), set the verdict. Argument: the
// number of processes; representation 1 (the default). The label gives the
// verdict. The loop analysis runs at every inclusion in a path state, so
// the cost grows steeply with the number of processes.

#include "../models/ModelGenerator.h"

#include "checker/AbstractJob.h"
#include "checker/ModelChecker.h"
#include "model/System.h"
#include "parser/SystemBuilder.h"
#include "parser/XMLReader.h"
#include "runtime/PropertyBuilder.h"
#include "typechecker/TypeChecker.h"

#include <benchmark/benchmark.h>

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

    void runRobust(benchmark::State& state, const std::string& query)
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
        properties->parse(query.c_str());
        if (model.hasErrors() || properties->getProperties().size() != 1) {
            state.SkipWithError("the model or the query has errors");
            return;
        }
        int32_t status = 0;
        for (auto _ : state) {
            base::Pointer<BenchJob> job(new BenchJob(properties->getProperties().front()));
            checker->check(job.get());
            status = job->getStatus();
            if (status != JOB_TRUE && status != JOB_FALSE) {
                state.SkipWithError("no exact verdict");
                break;
            }
        }
        state.SetLabel(status == JOB_TRUE ? "T" : "F");
    }

    void BM_FischerRobustMutualExclusion(benchmark::State& state)
    {
        std::string query = benchmodels::fischerMutualExclusion(static_cast<int>(state.range(0)));
        runRobust(state, query.replace(0, 3, "A[]*"));
    }

    void BM_FischerRobustCriticalSection(benchmark::State& state)
    {
        runRobust(state, "E<>* P1.cs");
    }
}

BENCHMARK(BM_FischerRobustMutualExclusion)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FischerRobustCriticalSection)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
