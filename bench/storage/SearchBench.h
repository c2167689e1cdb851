#ifndef KORVAL_BENCH_STORAGE_SEARCHBENCH_H
#define KORVAL_BENCH_STORAGE_SEARCHBENCH_H

// What the capped search benchmarks share: the sink that drops what the list
// passes on, the list's bytes and the counters they report.

#include "base/ResourceStatistics.h"
#include "storage/CSSPassedWaitingList.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace searchbench
{
    class RecyclingSink : public pipeline::Sink<Successor>
    {
    public:
        bool tryPut(Successor* successor) override
        {
            successor->state->recycle();
            return true;
        }
    };

    /** The store's records and chain arrays plus the order's keys. */
    inline double bytesInUse(CSS& store, PassedWaitingList& list)
    {
        return static_cast<double>(store.getBytesInUse() + store.getTableBytes()) +
               static_cast<double>(list.size()) * sizeof(void*);
    }

    /** Rates over the run's time, bytes per stored state and the process's memory. */
    inline void report(benchmark::State& run, double stored, double checks, double explored, double bytes)
    {
        run.counters["stored/s"] = benchmark::Counter(stored, benchmark::Counter::kIsIterationInvariantRate);
        run.counters["checks/s"] = benchmark::Counter(checks, benchmark::Counter::kIsIterationInvariantRate);
        run.counters["bytes/state"] = bytes / stored;
        run.counters["stored"] = stored;
        run.counters["explored"] = explored;
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        run.counters["peakRSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        base::ProcessStatistics process;
        base::getProcessStatistics(process);
        run.counters["rss_MB"] = static_cast<double>(process.residentMemory) / 1024.0;
    }
}

#endif
