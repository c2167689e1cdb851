#ifndef KORVAL_CHECKER_STATISTICALCHECKER_H
#define KORVAL_CHECKER_STATISTICALCHECKER_H

#include "checker/AbstractJob.h"
#include "checker/JobProgressFilter.h"
#include "pipeline/CompoundFilter.h"
#include "runtime/ConcreteState.h"
#include "simulation/BoundClock.h"
#include "simulation/ConcreteDelay.h"
#include "simulation/ZenoGuard.h"

#include <cstdint>
#include <string>

class ConcreteTrans;
class System;

/**
 * What the checkers that decide from runs of the model share: the delay
 * and transition stages of every step with the flags they report through,
 * the run bound taken from the job, the optional progress stage at the
 * head of the chain, and the time clock the runs are measured with. A
 * checker takes one concrete state, the model's initial state, and passes
 * its verdict on.
 */
class StatisticalChecker : public pipeline::CompoundFilter<ConcreteState, bool>, protected BoundClock
{
public:
    StatisticalChecker(const StatisticalChecker&) = delete;
    StatisticalChecker& operator=(const StatisticalChecker&) = delete;
    ~StatisticalChecker() override;

    /** SYSTEM, SILENT, JOB (the run bound), STOP and FEEDBACK; then every key goes to every member. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Removes the time clock, then unprepares the members. */
    void unprepare() override;

    /** A run met a fault (time-lock, nondeterminism, sanity, Zeno); the feedback holds its report. */
    bool failed() const noexcept { return errorFlag; }

protected:
    /**
     * Makes the delay stage (watchDelay: it watches the query predicate
     * during delays) and the transition stage, wired to the flags. The
     * derived constructor adds them, the progress stage and its own stages
     * to the members.
     */
    explicit StatisticalChecker(bool watchDelay);

    /**
     * Links the chain: the progress stage (unless silent), the delay,
     * afterDelay, ..., the transition, afterTransition; adds the time clock.
     * The derived prepare links what lies between, then prepares the members.
     */
    void linkChain(pipeline::Sink<ConcreteSuccessor>* afterDelay, pipeline::Sink<ConcreteState>* afterTransition);

    /** One more step of a time-bounded run; false after reporting a Zeno run (error flag set). */
    bool zenoStep(ZenoGuard& zeno, ConcreteState& state);

    System* system = nullptr;
    bool silent = true;
    bool timeBounded = true;
    bool stopRequested = false;
    bool errorFlag = false;
    bool infiniteDelay = false;
    int32_t bound = 0;
    AbstractJob* job = nullptr;
    /** Counted up by the transition stage. */
    int stepCounter = 0;
    std::string* feedback = nullptr;
    pipeline::Sink<ConcreteState>* head = nullptr;
    pipeline::AbstractFilter<ConcreteState, ConcreteState>* progress = nullptr;
    ConcreteDelay* delay = nullptr;
    ConcreteTrans* transition = nullptr;
};

#endif
