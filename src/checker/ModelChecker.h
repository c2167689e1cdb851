#ifndef KORVAL_CHECKER_MODELCHECKER_H
#define KORVAL_CHECKER_MODELCHECKER_H

#include "base/Object.h"
#include "checker/ReachabilityFilter.h"
#include "checker/VerifierOptions.h"
#include "compiler/Compiler.h"
#include "filters/TraceStore.h"
#include "runtime/System.h"
#include "filters/FilterConfiguration.h"
#include "filters/Path.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>

namespace ZALT {
class TimedAutomataSystem;
}
class AbstractJob;
class Compiler;
class PropertyBuilder;
class PublicState;
class System;
class Trace;
class TraceStore;
class Variable;

/**
 * Owns one compiled model and everything a check needs around it: the
 * compiler and the compiled System, the filter registry configured for the
 * model and the options, the reachability pipeline (whose stored state
 * space a later E<> or A[] query may reuse), the trace store and a copy of
 * the options. The server caches one instance between commands and drops it
 * whenever the model or an option it depends on changes.
 *
 * One compiled model is current at a time: the values the registry's
 * factories read (the current options and System) are process-wide.
 */
/**
 * The verdict text of a probability query of the given type: r is 0 or 1
 * when the goal was found (hypothesis accepted, estimate made), 2 or 3 when
 * not; p is the job's threshold or estimate.
 */
std::string probabilityAnswer(int32_t type, int32_t r, double p, const VerifierOptions& options);

/** The answer text of an expectation query whose runs were all made: "E(max) = " or "E(min) = " and the mean. */
std::string expectationAnswer(const AbstractJob& job);
/**
 * The verdict text of a probability comparison: the ratio of the two
 * probabilities is at least u1 (r 0 or 1) or at most u0 (r 2 or 3).
 */
std::string comparisonAnswer(int32_t r, const VerifierOptions& options);

class ModelChecker : public base::Object
{
public:
    /** The outcome of one checker run: found, and the trace-store indices of the goal (and loop end). */
    struct CheckResult
    {
        bool found = false;
        int32_t first = -1;
        int32_t second = -1;
        /** A statistical run met a fault; the result text holds its report. */
        bool failed = false;
        /**
         * The search refined an over-approximation by dropping states that
         * were not all unreachable, so "not found" is not proved; or it
         * stopped refining at a goal its trace did not confirm, so "found"
         * is not proved either.
         */
        bool inexact = false;
        /** The search left part of what it should explore unexplored: a goal it did not reach may be reachable. */
        bool incomplete = false;
    };

    typedef int32_t (*CostFunction)(PublicState* state);

    /**
     * Compiles the model at once. Errors of the model (CompileError,
     * CannotEvaluateExpression) go to the model's error list and leave the
     * checker without a compiled model; any other exception leaves.
     */
    ModelChecker(ZALT::TimedAutomataSystem* model, const VerifierOptions* options);
    ModelChecker(const ModelChecker&) = delete;
    ModelChecker& operator=(const ModelChecker&) = delete;
    ~ModelChecker() override;

    /** Releases the compiled model and everything built on it. */
    virtual void reset();
    /** Rebuilds the registry for the options and the model with extrapolation choice 1 to 4. */
    virtual void configure(unsigned extrapolation);
    /**
     * Compiles the model for the property constants, or keeps the compiled
     * model (and its explored state space) when an E<> or A[] query follows
     * another with nothing relevant changed.
     */
    virtual void compile(const ExtrapolationInfo& constants, bool reachabilityMode);
    /**
     * The extrapolation chosen when the options leave it open: 2 (difference)
     * with difference constraints, 3 (local) for a deadlock query of type 0
     * to 4 or a model with priorities, guarded broadcast receivers or lower/
     * upper extrapolation excluded, else 4 (lower/upper).
     */
    static unsigned automaticExtrapolation(const System& system, bool differenceConstraints, const AbstractJob* job);
    /**
     * Whether the model is compiled with the options' trace criterion (the
     * step counter of shortest traces, the clock of fastest ones and the
     * costs read from them) for the job; always without a job. Not for a
     * robust check: its search is depth first and stops at the first goal,
     * so it never gives a shortest or fastest trace, and a counter or clock
     * that grows round every loop keeps its loops from ever repeating.
     */
    static bool compilesTraceCriterion(const AbstractJob* job) noexcept;
    /** Runs the checker of the current job's property type. */
    virtual CheckResult runChecker();
    virtual std::string getResultText() const { return resultText; }
    /** The points one simulate query may record; 0, the default, leaves the simulator's bound. */
    void setSimulationPointLimit(uint64_t limit) noexcept { simulationPointLimit = limit; }
    virtual base::Pointer<PropertyBuilder> newPropertyBuilder();
    /** Fills the job's compiled pairs and parameters for the current System. */
    virtual void compileProperty(AbstractJob* job);

    /** Checks one job: compiles its formula, recompiles the model when needed, runs and sets the verdict. */
    void check(AbstractJob* job);
    /** Checks the jobs in turn, stopping between them when stop() was called. */
    void checkAll(const std::list<AbstractJob*>& jobs);
    /** Runs one compiled job with the given property constants. */
    void runJob(const ExtrapolationInfo& constants, AbstractJob* job);
    /** Sets the settings every symbolic checker pipeline shares. */
    void configureChecker(pipeline::Connectable* checker);
    /** Runs the reachability checker for the current job. */
    CheckResult checkReachability(bool supInf);
    /** Runs the liveness checker (E[], and A<> as E[] of the negation) for the current job. */
    CheckResult checkLiveness();
    /** Runs the leads-to checker for the current job. */
    CheckResult checkLeadsTo();
    /** Runs the robust reachability checker (E<>*, and A[]* as E<>* of the negation) for the current job. */
    CheckResult checkRobust();
    /** Runs the probability checker (hypothesis test or estimate) for the current job. */
    CheckResult checkProbability();
    /** Runs the expectation checker (E[bound; runs](max: e) or min) for the current job. */
    CheckResult checkExpectation();
    /** Runs the simulator (simulate queries, with or without acceptance predicate) for the current job. */
    CheckResult checkSimulate();
    /** Runs the probability comparison checker for the current job. */
    CheckResult checkProbabilityComparison();
    /** Estimates the probability of the current job's MITL formula. */
    CheckResult checkMitl();
    /** The trace rebuilt from the initial state (exact zones); null when it reaches no goal state. */
    base::Pointer<Path> getSymbolicTrace(PublicState* initial, const base::Pointer<Trace>& trace,
                                         const base::Pointer<Expression>& goal);
    /** Asks a running check to stop (cooperatively) and checkAll not to start another job. */
    void stop();

    FilterConfiguration* getConfiguration() { return &configuration; }
    ZALT::TimedAutomataSystem* getTimedAutomataSystem() const { return model; }
    base::Pointer<System> getSystem() const;
    const VerifierOptions& getOptions() const { return options; }
    /** The number of full compilations so far (reuse keeps the count). */
    unsigned getCompilationCount() const noexcept { return compilations; }
    /** The property type of the last full compilation; -1 when it must not be reused. */
    int32_t getLastPropertyType() const noexcept { return lastPropertyType; }
    /** The extrapolation choice of the last configure (1 to 4). */
    unsigned getExtrapolationChoice() const noexcept { return extrapolationChoice; }
    bool hasDifferenceConstraints() const noexcept { return differenceConstraints; }
    TraceStore* getTraceStore() const;
    /** The reachability checker of the compiled model (null without one). */
    ReachabilityFilter* getReachabilityPipeline() const noexcept { return reachability.get(); }

    // Process-wide values of the current compiled model.
    /** The clock number of "#tau", -1 when the model has none. */
    static int32_t getTauClockIndex() noexcept;
    static Variable* getDepthVariable() noexcept;
    static Variable* getDistanceVariable() noexcept;
    /** The options of the last full compilation (the passed-list factories read them). */
    static const VerifierOptions& getCurrentOptions() noexcept;
    static System* getCurrentSystem() noexcept;
    /** Releases the published System (at exit). */
    static void releaseCurrentSystem() noexcept;

private:
    /** The refusals that leave a check before it starts; see runJob. */
    void refuseUnsupported(const AbstractJob& job) const;
    /** The answer text of a sup or inf query. */
    void writeSupInfText(const AbstractJob& job);
    /** Sets the job's run bound from the bound operand and its value; adds a clock bound's expression. */
    void setRunBound(AbstractJob* job, const ZALT::expression_t& operand, int32_t value);
    void recordModelError(const std::runtime_error& error, std::pair<int32_t, int32_t> position);

    ZALT::TimedAutomataSystem* model;
    base::Pointer<Compiler> compiler;
    base::Pointer<System> system;
    bool nonZeroClockAssignments = false;
    bool differenceConstraints = false;
    bool lastCompileMode = false;
    CostFunction infimumCost = nullptr;
    CostFunction pruning = nullptr;
    CostFunction stateMeasure = nullptr;
    FilterConfiguration configuration;
    std::unique_ptr<SupFeedbackEntry[]> supEntries;
    std::string resultText;
    uint64_t simulationPointLimit = 0;
    std::unique_ptr<ReachabilityFilter> reachability;
    AbstractJob* currentJob = nullptr;
    int32_t lastPropertyType = -1;
    ExtrapolationInfo constants;
    bool stopFlag = false;
    pipeline::Connectable* running = nullptr;
    VerifierOptions options;
    base::Pointer<TraceStore> traceStore;
    unsigned compilations = 0;
    unsigned extrapolationChoice = 0;
};

#endif
