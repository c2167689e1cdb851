#ifndef KORVAL_BENCH_CHECKER_WHOLECHECK_H
#define KORVAL_BENCH_CHECKER_WHOLECHECK_H

// Whole checks as the server runs them: a model read and type checked from
// its document, and one query checked on it again and again.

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

namespace benchchecker
{
    class BenchJob : public AbstractJob
    {
    public:
        explicit BenchJob(const PropertyBuilder::entry_t& entry) : AbstractJob(entry) {}
        void progress() override {}
        void error(const char* message) override { throw std::runtime_error(message); }
    };

    /** Reads and type checks the document into the model; false, the run skipped, on model errors. */
    inline bool readModel(benchmark::State& run, const std::string& xml, ZALT::TimedAutomataSystem& model)
    {
        ZALT::SystemBuilder builder(&model);
        parseXMLBuffer(xml.c_str(), &builder, true);
        if (!model.hasErrors()) {
            ZALT::TypeChecker typeChecker(&model);
            model.accept(typeChecker);
        }
        if (model.hasErrors()) {
            run.SkipWithError(model.getErrors()[0].message.c_str());
            return false;
        }
        return true;
    }

    /** The query's one property for the checker; false, the run skipped, when the query has errors. */
    inline bool parseQuery(benchmark::State& run, ModelChecker& checker, const ZALT::TimedAutomataSystem& model,
                           const std::string& query, base::Pointer<PropertyBuilder>& properties)
    {
        properties = checker.newPropertyBuilder();
        properties->parse(query.c_str());
        if (model.hasErrors() || properties->getProperties().size() != 1) {
            run.SkipWithError("the query has errors");
            return false;
        }
        return true;
    }

    /** Checks the query on the model once per iteration with the default options; the verdict must be expected. */
    inline void runWholeCheck(benchmark::State& run, const std::string& xml, const char* query, int32_t expected)
    {
        ZALT::TimedAutomataSystem model;
        if (!readModel(run, xml, model)) {
            return;
        }
        VerifierOptions options;
        base::Pointer<ModelChecker> checker(new ModelChecker(&model, &options));
        base::Pointer<PropertyBuilder> properties = checker->newPropertyBuilder();
        properties->parse(query);
        if (model.hasErrors() || properties->getProperties().size() != 1) {
            run.SkipWithError("the query has errors");
            return;
        }
        for (auto _ : run) {
            base::Pointer<BenchJob> job(new BenchJob(properties->getProperties().front()));
            checker->check(job.get());
            if (job->getStatus() != expected) {
                run.SkipWithError("unexpected verdict");
                break;
            }
        }
    }
}

#endif
