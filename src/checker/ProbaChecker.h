#ifndef KORVAL_CHECKER_PROBACHECKER_H
#define KORVAL_CHECKER_PROBACHECKER_H

#include "checker/AbstractJob.h"
#include "checker/JobProgressFilter.h"
#include "pipeline/CompoundFilter.h"
#include "runtime/ConcreteState.h"
#include "simulation/BoundClock.h"
#include "simulation/ZenoGuard.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ConcreteDelay;
class ConcreteQuery;
class ConcreteTrans;
class System;

/**
 * Decides the probability queries Pr[bound](<> p) and Pr[bound]([] p), as a
 * hypothesis test (>= threshold, a sequential ratio test taking as many
 * runs as it needs) or as an estimate (a fixed number of runs from the
 * precision and confidence). Takes the model's initial concrete state and
 * runs copies of it through delay, transition and the query test until the
 * run bound (steps, global time or a clock) or the goal.
 *
 * Lives beside the job rather than with the simulation stages: it writes
 * the estimate and the histogram of run lengths into the job.
 */
class ProbaChecker : public pipeline::CompoundFilter<ConcreteState, bool>, private BoundClock
{
public:
    /** Steps without the bound clock advancing by more than 1 after which a run counts as Zeno. */
    static constexpr int32_t zenoSteps = ZenoGuard::steps;
    /** The most runs a check makes. */
    static constexpr int32_t maxRuns = 2147483647;

    static ProbaChecker* newInstance(const void* registry);

    ProbaChecker();
    ProbaChecker(const ProbaChecker&) = delete;
    ProbaChecker& operator=(const ProbaChecker&) = delete;
    ~ProbaChecker() override;

    void setProperty(const base::PropertyKey* key, void* value) override;
    void prepare() override;
    void unprepare() override;
    /** Runs the check from the initial state (which is only copied); passes the verdict on and returns it. */
    bool tryPut(ConcreteState* initial) override;

    /** A run met a fault (time-lock, nondeterminism, sanity, Zeno); the feedback holds its report. */
    bool failed() const noexcept { return errorFlag; }
    int32_t getDoneRuns() const noexcept { return doneRuns; }

private:
    /** One run from a copy of the initial state; false with the error flag set after a fault. */
    bool run(const ConcreteState& initial, std::unique_ptr<ConcreteState>& state, bool& outcome, double& sample);
    void computeHistogram(const std::vector<double>& samples);

    System* system = nullptr;
    bool silent = true;
    bool timeBounded = true;
    bool stopRequested = false;
    bool errorFlag = false;
    bool infiniteDelay = false;
    bool stopCondition = false;
    int32_t bound = 0;
    double histogramWidth = 0.0;
    int32_t histogramBars = 0;
    AbstractJob* job = nullptr;
    double theta = 0.5;
    double epsilon = 0.1;
    double deltaMinus = 0.01;
    double deltaPlus = 0.01;
    double alpha = 0.001;
    double beta = 0.001;
    int stepCounter = 0;
    std::string* feedback = nullptr;
    pipeline::Sink<ConcreteState>* head = nullptr;
    pipeline::AbstractFilter<ConcreteState, ConcreteState>* progress = nullptr;
    ConcreteDelay* delay = nullptr;
    ConcreteTrans* transition = nullptr;
    ConcreteQuery* query = nullptr;
    int32_t plannedRuns = 0;
    int32_t doneRuns = 0;
    // The flags of the run in progress.
    bool runStop = false;
    bool satisfied = false;
};

#endif
