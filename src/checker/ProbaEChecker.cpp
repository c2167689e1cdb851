#include "checker/ProbaEChecker.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "runtime/System.h"
#include "simulation/ConcreteDelay.h"
#include "simulation/ConcreteQuerySinks.h"
#include "simulation/ConcreteTrans.h"
#include "simulation/ZenoGuard.h"

#include <algorithm>
#include <memory>

ProbaEChecker* ProbaEChecker::newInstance(const void*)
{
    return new ProbaEChecker();
}

ProbaEChecker::ProbaEChecker()
{
    // Built not watching: the observed expression arrives as the watched
    // expression, and a delay cut where it becomes true hands the state to
    // the value stage.
    delay = new ConcreteDelay(false);
    transition = new ConcreteTrans();
    valueStage = new ConcreteValue();
    progress = JobProgressFilter<ConcreteState>::newInstance();
    members.add(delay);
    members.add(transition);
    members.add(valueStage);
    members.add(progress);
    delay->errorFlag = &errorFlag;
    delay->infiniteDelayFlag = &infiniteDelay;
    delay->querySink = valueStage;
    transition->errorFlag = &errorFlag;
    transition->stepCounter = &stepCounter;
    valueStage->target = &current;
}

ProbaEChecker::~ProbaEChecker() = default;

void ProbaEChecker::setProperty(const base::PropertyKey* key, void* value)
{
    using namespace base::keys;
    if (key == &SYSTEM) {
        system = static_cast<System*>(value);
    } else if (key == &SILENT) {
        silent = *static_cast<bool*>(value);
    } else if (key == &JOB) {
        job = static_cast<AbstractJob*>(value);
        bound = job->bound;
        timeBounded = job->boundKind != 0;
        boundClock = job->boundKind >= 2 ? job->getLastExpression() : base::Pointer<Expression>();
        delay->boundClock = boundClock;
        delay->timeBound = timeBounded ? bound : 0;
    } else if (key == &NBRUNS) {
        runs = *static_cast<int*>(value);
    } else if (key == &STOP) {
        stopRequested = true;
    } else if (key == &FEEDBACK) {
        feedback = static_cast<std::string*>(value);
    } else if (key == &HISTOBARS) {
        histogramBars = *static_cast<int*>(value);
    } else if (key == &HISTOWIDTH) {
        histogramWidth = *static_cast<double*>(value);
    }
    CompoundFilter::setProperty(key, value);
}

void ProbaEChecker::prepare()
{
    if (system == nullptr || job == nullptr) {
        throw Bug("The expectation checker has no system or job");
    }
    if (silent) {
        head = delay;
    } else {
        head = progress;
        progress->setSink(delay);
    }
    delay->setSink(transition);
    transition->setSink(valueStage);
    transition->delayCache = delay->getCacheFlags();
    system->addTimeClock();
    system->resetStatistics();
    valueStage->clockMode = job->expectationOfClock != 0;
    CompoundFilter::prepare();
}

void ProbaEChecker::unprepare()
{
    if (system != nullptr) {
        system->removeTimeClock();
    }
    CompoundFilter::unprepare();
}

bool ProbaEChecker::run(ConcreteState& state, bool maximum, double& best)
{
    const auto fold = [&] { best = maximum ? std::max(best, current) : std::min(best, current); };
    infiniteDelay = false;
    stepCounter = 0;
    delay->clearCache();
    valueStage->tryPut(&state);
    best = current;
    ZenoGuard zeno;
    while (!infiniteDelay) {
        if (timeBounded) {
            // The state that passed the bound lies outside the run.
            if (boundClockValue(state) > static_cast<double>(bound)) {
                break;
            }
            if (!zeno.step([&] { return boundClockValue(state); })) {
                if (feedback != nullptr) {
                    *feedback = ZenoGuard::message();
                }
                errorFlag = true;
                return false;
            }
        } else if (stepCounter >= bound) {
            // The state reached by the last step is still part of the run.
            fold();
            break;
        }
        fold();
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
    while (doneRuns < runs) {
        if (stopRequested) {
            // Fewer runs than asked for estimate nothing.
            verdict = false;
            break;
        }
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
        if (doneRuns == runs) {
            job->value = sum / runs;
            const ZALT::expression_t& formula = job->getFormula();
            const std::string title = (maximum ? "max: " : "min: ") + formula[3].toString();
            job->histogram.compute(!formula[3].getType().isIntegral(), histogramBars, histogramWidth, extremes,
                                   runs, title);
        }
    }
    if (!errorFlag && feedback != nullptr) {
        *feedback = "(" + std::to_string(doneRuns) + " runs) ";
    }
    state.reset();
    if (sink != nullptr) {
        sink->tryPut(&verdict);
    }
    return verdict;
}
