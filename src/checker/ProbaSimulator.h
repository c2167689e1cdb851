#ifndef KORVAL_CHECKER_PROBASIMULATOR_H
#define KORVAL_CHECKER_PROBASIMULATOR_H

#include "checker/AbstractJob.h"
#include "checker/StatisticalChecker.h"
#include "pipeline/Filter.h"
#include "pipeline/Sink.h"
#include "runtime/ConcreteState.h"
#include "simulation/BoundClock.h"
#include "simulation/ConcreteDelay.h"
#include "simulation/SimulationData.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ConcreteQuery;

/**
 * Samples every observed expression of a simulate query on the state after
 * each delay, before the transition fires, into the curve of the run being
 * recorded; the simulator samples through it before each step too.
 */
class PostDelay : public pipeline::AbstractFilter<ConcreteSuccessor, ConcreteSuccessor>, private BoundClock
{
public:
    /** JOB: the job's simulated series and run bound. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Samples the successor's state, then passes the successor on. */
    bool tryPut(ConcreteSuccessor* successor) override;

    /** Samples every observed expression on the state into the current run slot. */
    void sample(ConcreteState& state);

    /** The step counter of the simulator's runs. */
    int* stepCounter = nullptr;
    /** The index of the run slot being recorded. */
    size_t currentSlot = 0;
    /** One record per observed expression, owned by the simulator. */
    SampleRecord* records = nullptr;
    /** Points closer than this in time are merged more eagerly. */
    double samplingStep = 0.0;
    /** Points recorded in the job's series, counted up as samples are added (owned by the simulator). */
    uint64_t* recordedPoints = nullptr;

private:
    std::vector<SimulationData>* data = nullptr;
    bool timeBounded = false;
};

/** The end of a simulation chain without an acceptance predicate: takes every state. */
class SMCDummySink : public pipeline::Sink<ConcreteState>
{
public:
    bool tryPut(ConcreteState*) override { return true; }
};

/**
 * Answers simulate queries: runs the model from the initial concrete state
 * a given number of times and records the curve of every observed
 * expression over each run in the job's simulated series. With an
 * acceptance predicate only the runs in which it becomes true are kept, the
 * simulation may stop after a wanted number of them, and the feedback text
 * reports how many runs were tried and accepted.
 */
class ProbaSimulator : public StatisticalChecker
{
public:
    static ProbaSimulator* newInstance(const void* registry);

    ProbaSimulator();
    ProbaSimulator(const ProbaSimulator&) = delete;
    ProbaSimulator& operator=(const ProbaSimulator&) = delete;
    ~ProbaSimulator() override;

    void setProperty(const base::PropertyKey* key, void* value) override;
    void prepare() override;
    /** Runs the simulation from the initial state (which is only copied); passes the verdict on and returns it. */
    bool tryPut(ConcreteState* initial) override;

    /**
     * The points one check may hold in its series (16 bytes each, and the
     * plot repeats them as text). Every kept run records at least one point
     * per observed expression: a query whose kept runs alone would pass the
     * bound is refused before it runs (refuseUnboundedRecording); a run
     * that takes the points past it ends the check with the runs kept so
     * far, and the feedback text says so.
     */
    static constexpr uint64_t DEFAULT_POINT_LIMIT = uint64_t(1) << 22;
    /** The bound on recorded points; 0 stands for DEFAULT_POINT_LIMIT. */
    void setPointLimit(uint64_t limit) noexcept { pointLimit = limit != 0 ? limit : DEFAULT_POINT_LIMIT; }
    /** Throws SystemException when the job's kept runs would record more than limit points (0: the default). */
    static void refuseUnboundedRecording(const AbstractJob& job, uint64_t limit);

private:
    /** One run on state (a copy of the initial state); false after a fault. */
    bool run(ConcreteState& state);
    /** Closes the run in its slot: the last samples, the tail line, accepted or emptied. */
    void finishRun(std::FILE* tail);

    bool stopCondition = false;
    SMCDummySink* dummySink = nullptr;
    ConcreteQuery* query = nullptr;
    PostDelay* postDelay = nullptr;
    int32_t plannedRuns = 0;
    int32_t doneRuns = 0;
    uint32_t resolution = 256;
    bool satisfied = false;
    bool runStop = false;
    bool hasPredicate = false;
    base::Pointer<Expression> predicate;
    std::vector<SampleRecord> records;
    uint64_t pointLimit = DEFAULT_POINT_LIMIT;
    uint64_t recordedPoints = 0;
    bool pointLimitReached = false;
};

#endif
