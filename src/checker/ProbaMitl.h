#ifndef KORVAL_CHECKER_PROBAMITL_H
#define KORVAL_CHECKER_PROBAMITL_H

#include "checker/StatisticalChecker.h"
#include "runtime/ConcreteState.h"
#include "runtime/MitlExpression.h"

#include <cstdint>
#include <string>

class ConcreteDelay;
class ConcreteMitlQuery;
class ConcreteTrans;
class System;

/**
 * Estimates the probability that a random run satisfies an MITL formula.
 * Makes a fixed number of runs, chosen from alpha and epsilon; after every
 * step of a run the formula is rewritten over the step until it is true or
 * false. The fraction of runs decided true is the estimate; the times at
 * which they were decided make the job's histogram.
 */
class ProbaMitl : public StatisticalChecker
{
public:
    static ProbaMitl* newInstance(const void* registry);

    ProbaMitl();
    ProbaMitl(const ProbaMitl&) = delete;
    ProbaMitl& operator=(const ProbaMitl&) = delete;
    ~ProbaMitl() override;

    /**
     * EPSILON, ALPHA, HISTOBARS, HISTOWIDTH and JOB (whose expression 0 is
     * the formula) are taken here, then every key but EXPRESSION goes to
     * the base (which ignores STOP: the planned runs are all made). EXPRESSION goes only to the
     * MITL stage: the delay stage has nothing to watch in a formula.
     */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Links delay, transition and the MITL stage behind the base's head. */
    void prepare() override;
    /**
     * Makes all runs from copies of the initial state, writes the estimate
     * and the histogram into the job, passes the outcome on and returns it:
     * false after a fault or a Zeno run. Throws RuntimeException "Overflow
     * in the number of runs: %g" when alpha and epsilon ask for more runs
     * than an int32 counts.
     */
    bool tryPut(ConcreteState* initial) override;

    int32_t getPlannedRuns() const noexcept { return plannedRuns; }
    int32_t getDoneRuns() const noexcept { return doneRuns; }
    /** The MITL stage, for its depth limit. */
    ConcreteMitlQuery& getQuery() noexcept { return *query; }

private:
    enum class RunEnd
    {
        /** Decided, or ended by an infinite delay. */
        ended,
        /** A stage reported a fault; the error flag is set. */
        fault,
        /** Time stopped advancing; the error flag is set. */
        zeno
    };

    /** One run from a copy of the initial state. */
    RunEnd run(const ConcreteState& initial, ConcreteState& state, bool& success, double& sample);

    bool stopCondition = false;
    double histogramWidth = 0.0;
    int32_t histogramBars = 0;
    ConcreteMitlQuery* query = nullptr;
    int32_t plannedRuns = 0;
    int32_t doneRuns = 0;
    base::Pointer<MitlExpr> formula;
    double epsilon = 0.05;
    double alpha = 0.05;
    bool decided = false;
    bool verdict = false;
    double delayValue = 0.0;
};

#endif
