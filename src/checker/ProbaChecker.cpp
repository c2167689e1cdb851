/*
 * Checks probability queries by simulation on concrete states: each run copies the initial state,
 * shows it to the query stage, then feeds it to head step by step until the query stops the run,
 * the stop condition holds, delay becomes infinite or the step or time bound is passed. The query
 * and delay stages report through flags that the constructor points at this object's fields, so
 * run resets them first. tryPut folds run outcomes either into a sequential ratio test or into a
 * fixed-count estimate, then passes the verdict to the sink.
 */
#include "checker/ProbaChecker.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "model/Constants.h"
#include "runtime/System.h"
#include "simulation/ConcreteDelay.h"
#include "simulation/ConcreteQuerySinks.h"
#include "simulation/ConcreteTrans.h"
#include "simulation/ZenoGuard.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
    /** A goal reached this little after the time bound still counts. */
    constexpr double boundTolerance = 2.220446049250313e-16;

    /** The x label of the histogram: what the run bound measures. */
    std::string histogramTitle(const ZALT::expression_t& bound)
    {
        // Constants 0 and 1 get fixed titles; any other bound is titled by its expression text.
        if (bound.getKind() == ZALT::Constants::CONSTANT) {
            if (bound.getValue() == 0) {
                return "run length in steps";
            }
            if (bound.getValue() == 1) {
                return "run duration in time";
            }
        }
        return bound.toString();
    }
}

ProbaChecker* ProbaChecker::newInstance(const void*)
{
    return new ProbaChecker();
}

ProbaChecker::ProbaChecker() : StatisticalChecker(true)
{
    query = new ConcreteQuery();
    members.add(delay);
    members.add(transition);
    members.add(query);
    members.add(progress);
    // The stages report through these flags rather than return values; run resets all of them
    // before each run.
    delay->stopFlag = &stopCondition;
    delay->querySink = query;
    query->stopFlag = &runStop;
    query->satisfiedFlag = &satisfied;
}

ProbaChecker::~ProbaChecker() = default;

void ProbaChecker::setProperty(const base::PropertyKey* key, void* value)
{
    using namespace base::keys;
    if (key == &JOB) {
        const AbstractJob* given = static_cast<AbstractJob*>(value);
        if (given->getType() == PT_PROB_ESTIMATE_DIAMOND) {
            base::Pointer<Expression> condition = given->getExpression(1);
            // Only the estimate of a diamond passes its second expression on as the delay stage's
            // stop condition.
            delay->setProperty(&SMCSTOPCONDITION, condition.get());
        }
    } else if (key == &PROBABILITY) {
        theta = *static_cast<double*>(value);
    } else if (key == &DELTAMINUS) {
        deltaMinus = *static_cast<double*>(value);
    } else if (key == &DELTAPLUS) {
        deltaPlus = *static_cast<double*>(value);
    } else if (key == &ALPHA) {
        alpha = *static_cast<double*>(value);
    } else if (key == &BETA) {
        beta = *static_cast<double*>(value);
    } else if (key == &EPSILON) {
        epsilon = *static_cast<double*>(value);
    } else if (key == &HISTOBARS) {
        histogramBars = *static_cast<int*>(value);
    } else if (key == &HISTOWIDTH) {
        histogramWidth = *static_cast<double*>(value);
    }
    // Every key, handled here or not, also reaches the base.
    StatisticalChecker::setProperty(key, value);
}

void ProbaChecker::prepare()
{
    linkChain(transition, query);
    CompoundFilter::prepare();
}

bool ProbaChecker::run(const ConcreteState& initial, std::unique_ptr<ConcreteState>& state, bool& outcome,
                       double& sample)
{
    runStop = satisfied = infiniteDelay = stopCondition = false;
    stepCounter = 0;
    delay->clearCache();
    // One copy per check, overwritten by every run.
    if (state) {
        state->assign(initial);
    } else {
        state.reset(new ConcreteState(initial));
    }
    // The predicate is checked on the initial state before any step is taken.
    query->tryPut(state.get());

    ZenoGuard zeno;
    while (!runStop && !stopCondition && !infiniteDelay) {
        // Checked before each step: a step bound stops the run once stepCounter reaches it, a time
        // bound once the bound clock exceeds it.
        if (timeBounded ? boundClockValue(*state) > static_cast<double>(bound) : stepCounter >= bound) {
            runStop = true;
            break;
        }
        if (timeBounded && !zenoStep(zeno, *state)) {
            return false;
        }
        head->tryPut(state.get());
        if (errorFlag) {
            return false;
        }
    }
    // A run ended by the stop condition or an infinite delay never counts as reaching the goal.
    outcome = satisfied && !stopCondition && !infiniteDelay;
    sample = timeBounded ? boundClockValue(*state) : static_cast<double>(stepCounter);
    if (timeBounded && outcome) {
        // The last step may overshoot the time bound; a goal found past the bound plus the
        // tolerance is dropped.
        outcome = bound + boundTolerance >= sample;
    }
    return !errorFlag;
}

bool ProbaChecker::tryPut(ConcreteState* initial)
{
    doneRuns = 0;
    plannedRuns = 0;
    errorFlag = false;
    std::vector<double> samples;
    // s and f are the log-likelihood steps of a success and a failure, lower and upper the
    // decision lines; only the test uses them.
    double s = 0.0, f = 0.0, lower = 0.0, upper = 0.0;
    if (theta > 0) {
        const double p0 = theta + deltaPlus;
        if (p0 <= 0 || p0 >= 1) {
            throw RuntimeException("Invalid theta+delta = %g", p0);
        }
        const double p1 = theta - deltaMinus;
        if (p1 <= 0 || p1 >= 1) {
            throw RuntimeException("Invalid theta-delta = %g", p1);
        }
        // With theta 0.5 and both deltas 0.01, p0 = 0.51 and p1 = 0.49, so s is about -0.040 and f
        // about +0.040; with alpha = beta = 0.001 the lines sit at about -6.907 and +6.907, so
        // roughly 173 more successes than failures give a true verdict.
        s = std::log(p1 / p0);
        f = std::log((1 - p1) / (1 - p0));
        lower = std::log(beta / (1 - alpha));
        upper = std::log((1 - beta) / alpha);
    } else {
        // Run count from alpha and epsilon: with alpha 0.001 and epsilon 0.1, n = ln 2000 / 0.02,
        // about 380.04, so 381 runs.
        const double n = std::log(2 / alpha) / (epsilon * (2 * epsilon));
        // Also refuses a NaN from settings outside their ranges.
        if (!(n <= static_cast<double>(maxRuns))) {
            throw RuntimeException("Overflow in the number of runs: %g", n);
        }
        // A nonzero plannedRuns selects the estimate in the loop below; zero selects the test.
        plannedRuns = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(n)));
    }
    const int32_t type = job != nullptr ? job->getType() : PT_PROB_TEST_DIAMOND;
    // For a box the goal outcome is inverted: a run succeeds when the goal was not reached.
    const bool box = type == PT_PROB_TEST_BOX || type == PT_PROB_ESTIMATE_BOX;

    bool verdict = false;
    double sum = 0.0;
    int32_t successes = 0;
    std::unique_ptr<ConcreteState> state;
    while (!stopRequested) {
        if (doneRuns == maxRuns) {
            throw RuntimeException("Overflow in the number of runs: %g", static_cast<double>(doneRuns));
        }
        bool outcome = false;
        double sample = 0.0;
        if (!run(*initial, state, outcome, sample)) {
            // A faulted run ends the check with a false verdict and leaves the feedback to the
            // fault's report.
            verdict = false;
            break;
        }
        const bool success = outcome != box;
        // Setting the variable to any value dumps each run's success and final state to stderr.
        if (std::getenv("KORVAL_DUMP_STATE") != nullptr) {
            std::cerr << (success ? "1" : "0") << ' ';
            state->print(std::cerr);
        }
        ++doneRuns;
        if (plannedRuns > 0) {
            if (outcome) {
                // Only runs that reached the goal give a histogram sample, even where a box counts
                // the others as successes.
                samples.push_back(sample);
            }
            successes += success ? 1 : 0;
            if (doneRuns == plannedRuns) {
                if (job != nullptr) {
                    // The estimate is the success fraction: 190 successes of 381 runs give about
                    // 0.499.
                    job->value = static_cast<double>(successes) / plannedRuns;
                    computeHistogram(samples);
                }
                verdict = true;
                break;
            }
        } else {
            // Successes push the sum down toward lower (verdict true), failures up toward upper
            // (verdict false).
            sum += success ? s : f;
            if (sum <= lower) {
                verdict = true;
                break;
            }
            if (sum >= upper) {
                verdict = false;
                break;
            }
        }
    }
    if (!errorFlag && feedback != nullptr) {
        *feedback = "(" + std::to_string(doneRuns) + " runs) ";
    }
    // The run copy is freed before the verdict goes downstream.
    state.reset();
    if (sink != nullptr) {
        sink->tryPut(&verdict);
    }
    return verdict;
}

void ProbaChecker::computeHistogram(const std::vector<double>& samples)
{
    // The full run count is passed, though the samples hold only runs that reached the goal.
    job->histogram.compute(timeBounded, histogramBars, histogramWidth, samples, doneRuns,
                                histogramTitle(job->getFormula()[0]));
}
