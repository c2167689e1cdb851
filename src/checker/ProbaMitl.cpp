/*
 * Estimates the probability that a random run satisfies an MITL formula. tryPut derives the run
 * count from alpha and epsilon. Each run copies the initial state, starts the MITL stage on the
 * formula and steps the head chain until that stage marks the formula decided or a delay is
 * infinite. The MITL stage reports through the decided, verdict and delay pointers given to it in
 * prepare. The delay stage was handed delayValue when JOB was set. The estimate is the number of
 * runs decided true over the planned runs.
 */
#include "checker/ProbaMitl.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/JobProgressFilter.h"
#include "checker/ProbaChecker.h"
#include "runtime/System.h"
#include "simulation/ConcreteDelay.h"
#include "simulation/ConcreteMitlQuery.h"
#include "simulation/ConcreteTrans.h"
#include "simulation/ZenoGuard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    /** Global time: the last clock of every state during a statistical check. */
    double timeOf(const ConcreteState& state)
    {
        // Reads the last entry of the valuation, so the state must hold at least one clock.
        return state.readValuation()[state.getClockCount() - 1];
    }
}

ProbaMitl* ProbaMitl::newInstance(const void*)
{
    return new ProbaMitl();
}

ProbaMitl::ProbaMitl() : StatisticalChecker(false)
{
    query = new ConcreteMitlQuery();
    members.add(delay);
    members.add(transition);
    members.add(query);
    members.add(progress);
    delay->stopFlag = &stopCondition;
}

ProbaMitl::~ProbaMitl() = default;

void ProbaMitl::setProperty(const base::PropertyKey* key, void* value)
{
    using namespace base::keys;
    if (key == &EPSILON) {
        epsilon = *static_cast<double*>(value);
    } else if (key == &ALPHA) {
        alpha = *static_cast<double*>(value);
    } else if (key == &HISTOBARS) {
        histogramBars = *static_cast<int*>(value);
    } else if (key == &HISTOWIDTH) {
        histogramWidth = *static_cast<double*>(value);
    } else if (key == &JOB) {
        job = static_cast<AbstractJob*>(value);
        // The delay stage is given delayValue only when JOB arrives, so JOB must be set before the
        // checker runs.
        delay->setProperty(&SMCDELAYVARIABLE, &delayValue);
        base::Pointer<Expression> expression = job->getExpression(0);
        // A first expression that is not an MitlExpr leaves formula null, which tryPut rejects
        // with a Bug.
        formula = dynamic_cast<MitlExpr*>(expression.get());
    } else if (key == &EXPRESSION) {
        // EXPRESSION returns here and never reaches the base.
        query->setProperty(key, value);
        return;
    }
    // The job of an MITL check has no run bound: the base leaves the delay stage unbounded.
    StatisticalChecker::setProperty(key, value);
}

void ProbaMitl::prepare()
{
    linkChain(transition, query);
    query->decided = &decided;
    query->verdict = &verdict;
    query->delay = &delayValue;
    CompoundFilter::prepare();
}

ProbaMitl::RunEnd ProbaMitl::run(const ConcreteState& initial, ConcreteState& state, bool& success,
                                 double& sample)
{
    decided = verdict = infiniteDelay = false;
    stepCounter = 0;
    delay->clearCache();
    state.assign(initial);
    query->start(formula, state);

    ZenoGuard zeno;
    double t = 0.0;
    while (!infiniteDelay && !decided) {
        // Cleared before each step, so a value left from the previous step is not carried into
        // this one.
        delayValue = 0.0;
        // t is the time before the step, so a decided run's sample is the time at the start of its
        // deciding step.
        t = timeOf(state);
        head->tryPut(&state);
        // A fault leaves the state as it was: stepping on would meet it again.
        if (errorFlag) {
            return RunEnd::fault;
        }
        // The guard reads the global time after the step to see whether it advanced.
        if (!zeno.step([&] { return timeOf(state); })) {
            if (feedback != nullptr) {
                *feedback = ZenoGuard::message();
            }
            errorFlag = true;
            return RunEnd::zeno;
        }
    }
    success = decided && verdict;
    // An infinite time becomes the largest double, so the histogram always gets a finite sample.
    sample = std::isinf(t) ? std::numeric_limits<double>::max() : t;
    return RunEnd::ended;
}

bool ProbaMitl::tryPut(ConcreteState* initial)
{
    if (!formula) {
        throw Bug("The MITL checker has no formula");
    }
    // n = ln(2/alpha) / (2·epsilon²); with both at 0.05 that is ln 40 / 0.005 ≈ 737.8, so 738
    // runs.
    const double n = std::log(2 / alpha) / (epsilon * (2 * epsilon));
    // Also refuses a NaN from settings outside their ranges.
    if (!(n <= static_cast<double>(ProbaChecker::maxRuns))) {
        throw RuntimeException("Overflow in the number of runs: %g", n);
    }
    // At least one run is made even when n is zero or negative, as with an alpha of 2 or more.
    plannedRuns = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(n)));
    doneRuns = 0;
    errorFlag = false;
    int32_t successes = 0;
    RunEnd end = RunEnd::ended;
    std::vector<double> samples;
    // One state is copied here and reassigned from the initial state at the start of every run.
    ConcreteState state(*initial);
    while (doneRuns < plannedRuns) {
        bool success = false;
        double sample = 0.0;
        end = run(*initial, state, success, sample);
        if (success) {
            samples.push_back(sample);
            ++successes;
        }
        // A run ending in a fault or a Zeno stop still counts as done.
        ++doneRuns;
        if (end != RunEnd::ended) {
            break;
        }
    }
    // A Zeno run leaves the job's value and histogram untouched.
    if (end != RunEnd::zeno && job != nullptr) {
        // After a fault too: the successes so far over the planned runs.
        job->value = static_cast<double>(successes) / plannedRuns;
        job->histogram.compute(true, histogramBars, histogramWidth, samples, plannedRuns, "run duration in time");
    }
    if (!errorFlag && feedback != nullptr) {
        *feedback = "(" + std::to_string(doneRuns) + " runs) ";
    }
    // The outcome is whether the check ran without fault, not whether the formula held.
    bool outcome = !errorFlag;
    if (sink != nullptr) {
        sink->tryPut(&outcome);
    }
    return outcome;
}
