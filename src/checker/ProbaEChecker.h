#ifndef KORVAL_CHECKER_PROBAECHECKER_H
#define KORVAL_CHECKER_PROBAECHECKER_H

#include "checker/AbstractJob.h"
#include "checker/JobProgressFilter.h"
#include "pipeline/CompoundFilter.h"
#include "runtime/ConcreteState.h"
#include "simulation/BoundClock.h"

#include <cstdint>
#include <string>
#include <vector>

class ConcreteDelay;
class ConcreteTrans;
class ConcreteValue;
class System;

/**
 * Decides expectation queries E[bound; runs](max: e) and (min: e): makes
 * the given number of runs from the initial concrete state, takes the
 * largest (smallest) value the observed expression reaches in each run,
 * and writes their mean into the job's value and the per-run extremes into
 * the job's histogram.
 */
class ProbaEChecker : public pipeline::CompoundFilter<ConcreteState, bool>, private BoundClock
{
public:
    static ProbaEChecker* newInstance(const void* registry);

    ProbaEChecker();
    ProbaEChecker(const ProbaEChecker&) = delete;
    ProbaEChecker& operator=(const ProbaEChecker&) = delete;
    ~ProbaEChecker() override;

    void setProperty(const base::PropertyKey* key, void* value) override;
    void prepare() override;
    void unprepare() override;
    /** Runs the check from the initial state (which is only copied); passes the verdict on and returns it. */
    bool tryPut(ConcreteState* initial) override;

    /** A run met a fault (time-lock, nondeterminism, sanity, Zeno); the feedback holds its report. */
    bool failed() const noexcept { return errorFlag; }

private:
    /** One run on state (a copy of the initial state); its extreme, or false after a fault. */
    bool run(ConcreteState& state, bool maximum, double& best);

    System* system = nullptr;
    bool silent = true;
    bool timeBounded = true;
    bool stopRequested = false;
    bool errorFlag = false;
    bool infiniteDelay = false;
    int32_t bound = 0;
    int32_t histogramBars = 0;
    AbstractJob* job = nullptr;
    int stepCounter = 0;
    int32_t runs = 0;
    std::string* feedback = nullptr;
    double current = 0.0;
    double histogramWidth = 0.0;
    pipeline::Sink<ConcreteState>* head = nullptr;
    pipeline::AbstractFilter<ConcreteState, ConcreteState>* progress = nullptr;
    ConcreteDelay* delay = nullptr;
    ConcreteTrans* transition = nullptr;
    ConcreteValue* valueStage = nullptr;
};

#endif
