// Whole checks under the lists that bound memory, against the exact list.
//
// BM_FischerHashing: A[] mutual exclusion on the generated Fischer model
// (it holds, so the whole state space is explored) under representation 1
// (exact, compact) and 2 (bit-state hashing) with hashsize 25 or 27 (4 or
// 16 MiB of bits). Arguments: N, representation, hashsize.
//
// BM_FischerRoundsSweep: Fischer where every exit from cs counts one round,
// up to R rounds, with the progress measure `rounds`; A[] mutual exclusion.
// The sweep-line list is used unless KORVAL_DISABLE_SWEEPLINE is set when
// the program starts: run the program once with and once without it (the
// label says which). Arguments: N, R.
//
// Counters: "explored" states taken from the list; "stored" states the list
// holds at the end of the check (for bit-state hashing: the set bits, one
// per passed state); "peakStore_MB" the most the state store held during the
// check (records and chain arrays, sampled every 256 explored states) plus
// the bit table; "peakRSS_MB" the process's peak resident memory so far:
// run one case per process (--benchmark_filter) to read it per case.

#include "../models/ModelGenerator.h"

#include "checker/AbstractJob.h"
#include "checker/ModelChecker.h"
#include "checker/ReachabilityFilter.h"
#include "model/System.h"
#include "parser/SystemBuilder.h"
#include "parser/XMLReader.h"
#include "runtime/PropertyBuilder.h"
#include "storage/CSSBitStateHashingPassedWaitingList.h"
#include "storage/CSSPassedWaitingList.h"
#include "storage/CSSSweepLinePassedWaitingList.h"
#include "storage/PassedWaitingListFactory.h"
#include "typechecker/TypeChecker.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
    /** The store and table bytes of whichever list the check uses. */
    double listBytes(PassedWaitingList* list)
    {
        CSS* store = nullptr;
        double table = 0;
        if (auto* exact = dynamic_cast<CSSPassedWaitingList*>(list)) {
            store = exact->getStore();
        } else if (auto* bits = dynamic_cast<CSSBitStateHashingPassedWaitingList*>(list)) {
            store = bits->getStore();
            table = static_cast<double>(bits->getTableBytes());
        } else if (auto* sweep = dynamic_cast<CSSSweepLinePassedWaitingList*>(list)) {
            store = sweep->getStore();
        }
        return store == nullptr ? table : static_cast<double>(store->getBytesInUse() + store->getTableBytes()) + table;
    }

    /** Counts the explored states (the progress stage ticks once per state) and samples the store. */
    class SamplingJob : public AbstractJob
    {
    public:
        SamplingJob(const PropertyBuilder::entry_t& entry, ModelChecker* checker) : AbstractJob(entry), checker(checker)
        {
        }
        void progress() override
        {
            if ((++explored & 255) == 0) {
                sample();
            }
        }
        void error(const char* message) override { throw std::runtime_error(message); }
        void sample()
        {
            if (ReachabilityFilter* pipeline = checker->getReachabilityPipeline()) {
                peakBytes = std::max(peakBytes, listBytes(pipeline->getPassedWaitingList()));
            }
        }

        ModelChecker* checker;
        uint64_t explored = 0;
        double peakBytes = 0;
    };

    /**
     * Fischer's protocol where every exit from cs counts a round. No process
     * starts a request after R rounds; those already under way end in cs
     * with the count kept at R.
     */
    std::string fischerRounds(int n, int rounds)
    {
        const std::string declaration = "const int N = " + std::to_string(n) + ";\nconst int k = 2;\nconst int R = " +
                                        std::to_string(rounds) + ";\ntypedef int[1,N] pid_t;\nint id;\nint[0,R] rounds;\n";
        const std::string templates = benchmodels::templateXml(
            "P", "const pid_t pid", "clock x;",
            {{"idle", "", false}, {"req", "x <= k", false}, {"wait", "", false}, {"cs", "", false}}, "idle",
            {{"idle", "req", "id == 0 && rounds < R", "", "x = 0"},
             {"req", "wait", "x <= k", "", "x = 0, id = pid"},
             {"wait", "req", "id == 0", "", "x = 0"},
             {"wait", "cs", "x > k && id == pid", "", ""},
             {"cs", "idle", "", "", "id = 0, rounds = rounds < R ? rounds + 1 : R"}});
        std::string system;
        const std::string instantiation = benchmodels::instances("P", "P", n, system);
        return benchmodels::document(declaration, templates, instantiation, system, " progress { rounds; }");
    }

    void check(benchmark::State& run, const std::string& xml, const std::string& query, VerifierOptions options,
               const std::string& label = "")
    {
        ZALT::TimedAutomataSystem model;
        ZALT::SystemBuilder builder(&model);
        parseXMLBuffer(xml.c_str(), &builder, true);
        if (!model.hasErrors()) {
            ZALT::TypeChecker typeChecker(&model);
            model.accept(typeChecker);
        }
        if (model.hasErrors()) {
            run.SkipWithError(model.getErrors()[0].message.c_str());
            return;
        }
        options.progress = true;   // the progress stage counts the explored states
        double explored = 0;
        double stored = 0;
        double peak = 0;
        char verdict = '?';
        for (auto _ : run) {
            base::Pointer<ModelChecker> checker(new ModelChecker(&model, &options));
            base::Pointer<PropertyBuilder> properties = checker->newPropertyBuilder();
            properties->parse(query.c_str());
            if (model.hasErrors() || properties->getProperties().size() != 1) {
                run.SkipWithError("the query does not parse");
                return;
            }
            base::Pointer<SamplingJob> job(new SamplingJob(properties->getProperties().front(), checker.get()));
            checker->check(job.get());
            job->sample();
            verdict = "??TFMNE"[job->getStatus()];
            PassedWaitingList* list = checker->getReachabilityPipeline()->getPassedWaitingList();
            if (auto* bits = dynamic_cast<CSSBitStateHashingPassedWaitingList*>(list)) {
                stored = static_cast<double>(bits->countSetBits());
            } else {
                stored = list->getStoredCount();
            }
            explored = static_cast<double>(job->explored);
            peak = job->peakBytes;
        }
        run.counters["explored"] = explored;
        run.counters["stored"] = stored;
        run.counters["peakStore_MB"] = peak / (1024.0 * 1024.0);
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        run.counters["peakRSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        run.SetLabel(label + "verdict " + verdict);
    }

    void BM_FischerHashing(benchmark::State& run)
    {
        const int n = static_cast<int>(run.range(0));
        VerifierOptions options;
        options.representation = static_cast<int32_t>(run.range(1));
        options.hashSize = static_cast<int32_t>(run.range(2));
        check(run, benchmodels::fischer(n), benchmodels::fischerMutualExclusion(n), options);
    }

    void BM_FischerRoundsSweep(benchmark::State& run)
    {
        const int n = static_cast<int>(run.range(0));
        check(run, fischerRounds(n, static_cast<int>(run.range(1))), benchmodels::fischerMutualExclusion(n),
              VerifierOptions(), isSweepLineDisabled() ? "sweep-line disabled, " : "sweep-line, ");
    }
}

BENCHMARK(BM_FischerHashing)
    ->ArgNames({"N", "repr", "hashsize"})
    ->Args({8, 1, 27})->Args({8, 2, 25})->Args({8, 2, 27})
    ->Args({10, 1, 27})->Args({10, 2, 25})->Args({10, 2, 27})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FischerRoundsSweep)
    ->ArgNames({"N", "R"})
    ->Args({5, 10})->Args({6, 10})->Args({6, 40})->Args({8, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
