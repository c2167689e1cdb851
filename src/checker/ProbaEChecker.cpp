/*
 * Estimates the expected extreme of an observed expression by simulation. Each run copies the
 * initial state and feeds it once to the value stage to seed current. It then steps the state
 * through the head chain, whose value stage rewrites current. After each step, current is folded
 * into a running maximum or minimum until the time or step bound, an infinite delay or a fault
 * ends the run. tryPut averages the per-run extremes into job->value and fills the histogram once
 * the last planned run finishes. prepare needs the job already set, since it reads it while
 * linking transition to the value stage.
 */
#include "checker/ProbaEChecker.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "simulation/ConcreteDelay.h"
#include "simulation/ConcreteQuerySinks.h"
#include "simulation/ConcreteTrans.h"

#include <algorithm>
#include <memory>

// The registry argument is ignored; each call allocates a fresh checker.
ProbaEChecker* ProbaEChecker::newInstance(const void*)
{
    return new ProbaEChecker();
}

// Built not watching: the observed expression arrives as the watched
// expression, and a delay cut where it becomes true hands the state to the
// value stage.
ProbaEChecker::ProbaEChecker() : StatisticalChecker(false)
{
    valueStage = new ConcreteValue();
    members.add(delay);
    members.add(transition);
    members.add(valueStage);
    members.add(progress);
    delay->querySink = valueStage;
    valueStage->target = &current;
}

ProbaEChecker::~ProbaEChecker() = default;

void ProbaEChecker::setProperty(const base::PropertyKey* key, void* value)
{
    using namespace base::keys;
    // Each key, handled here or not, is also passed to the base afterwards.
    if (key == &NBRUNS) {
        runs = *static_cast<int*>(value);
    } else if (key == &HISTOBARS) {
        histogramBars = *static_cast<int*>(value);
    } else if (key == &HISTOWIDTH) {
        histogramWidth = *static_cast<double*>(value);
    }
    StatisticalChecker::setProperty(key, value);
}

void ProbaEChecker::prepare()
{
    if (job == nullptr) {
        throw Bug("The expectation checker has no job");
    }
    linkChain(transition, valueStage);
    // Any nonzero expectationOfClock switches the value stage to its clock mode.
    valueStage->clockMode = job->expectationOfClock != 0;
    CompoundFilter::prepare();
}

bool ProbaEChecker::run(ConcreteState& state, bool maximum, double& best)
{
    // Combines the value stage's latest result into best; with maximum and values 3, 5, 4 along a
    // run, best goes 3, 5, 5.
    const auto fold = [&] { best = maximum ? std::max(best, current) : std::min(best, current); };
    infiniteDelay = false;
    stepCounter = 0;
    delay->clearCache();
    // Seeds current with the initial state's value, so best starts from it and not from the 0 the
    // caller passed.
    valueStage->tryPut(&state);
    best = current;
    ZenoGuard zeno;
    while (!infiniteDelay) {
        if (timeBounded) {
            // The state that passed the bound lies outside the run.
            if (boundClockValue(state) > static_cast<double>(bound)) {
                break;
            }
            // A step that fails the Zeno guard ends the whole check with a fault.
            if (!zenoStep(zeno, state)) {
                return false;
            }
        } else if (stepCounter >= bound) {
            // The state reached by the last step is still part of the run.
            fold();
            break;
        }
        fold();
        // Steps the run; the value stage in the chain overwrites current with the new state's
        // value, which the next pass folds or, if that state lies past the time bound, drops.
        head->tryPut(&state);
        if (errorFlag) {
            return false;
        }
    }
    return true;
}

bool ProbaEChecker::tryPut(ConcreteState* initial)
{
    errorFlag = false;
    const bool maximum = job->maximum != 0;
    bool verdict = true;
    int32_t doneRuns = 0;
    double sum = 0.0;
    std::vector<double> extremes;
    std::unique_ptr<ConcreteState> state;
    // With runs at zero or below the loop never runs: verdict stays true and no value or histogram
    // is written.
    while (doneRuns < runs) {
        if (stopRequested) {
            // Fewer runs than asked for estimate nothing.
            verdict = false;
            break;
        }
        // The state is allocated once and reassigned from the initial state for every later run.
        if (state) {
            state->assign(*initial);
        } else {
            state.reset(new ConcreteState(*initial));
        }
        double best = 0.0;
        if (!run(*state, maximum, best)) {
            verdict = false;
            break;
        }
        extremes.push_back(best);
        sum += best;
        ++doneRuns;
        // Mean and histogram are only written after the last planned run; a stop or a fault leaves
        // the job's value as it was.
        if (doneRuns == runs) {
            job->value = sum / runs;
            const ZALT::expression_t& formula = job->getFormula();
            const std::string title = (maximum ? "max: " : "min: ") + formula[3].toString();
            // formula[3] supplies the title and, through whether its type is integral, the first
            // argument of compute.
            job->histogram.compute(!formula[3].getType().isIntegral(), histogramBars, histogramWidth, extremes,
                                   runs, title);
        }
    }
    // After a fault the feedback text is not overwritten with the run count.
    if (!errorFlag && feedback != nullptr) {
        *feedback = "(" + std::to_string(doneRuns) + " runs) ";
    }
    // The working copy is freed before the verdict goes to the sink.
    state.reset();
    if (sink != nullptr) {
        sink->tryPut(&verdict);
    }
    return verdict;
}
