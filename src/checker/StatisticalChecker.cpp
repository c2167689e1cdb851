/*
 * Builds the delay and transition stages shared by run-based checkers, points their fault and step
 * reports at this object's flags, and takes the run bound and output settings from properties. A
 * derived prepare calls linkChain, which adds the time clock that unprepare removes; zenoStep ends
 * a run once the Zeno guard refuses a step.
 */
#include "checker/StatisticalChecker.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "runtime/System.h"
#include "simulation/ConcreteTrans.h"

StatisticalChecker::StatisticalChecker(bool watchDelay)
{
    delay = new ConcreteDelay(watchDelay);
    transition = new ConcreteTrans();
    progress = JobProgressFilter<ConcreteState>::newInstance();
    delay->errorFlag = &errorFlag;
    delay->infiniteDelayFlag = &infiniteDelay;
    transition->errorFlag = &errorFlag;
    transition->stepCounter = &stepCounter;
}

StatisticalChecker::~StatisticalChecker() = default;

void StatisticalChecker::setProperty(const base::PropertyKey* key, void* value)
{
    using namespace base::keys;
    if (key == &SYSTEM) {
        system = static_cast<System*>(value);
    } else if (key == &SILENT) {
        silent = *static_cast<bool*>(value);
    } else if (key == &JOB) {
        job = static_cast<AbstractJob*>(value);
        bound = job->bound;
        // boundKind 0 is an unbounded run, so the delay gets time bound 0; from 2 up the job's
        // last expression is the clock the bound is read from.
        timeBounded = job->boundKind != 0;
        boundClock = job->boundKind >= 2 ? job->getLastExpression() : base::Pointer<Expression>();
        delay->boundClock = boundClock;
        delay->timeBound = timeBounded ? bound : 0;
    } else if (key == &STOP) {
        stopRequested = true;
    } else if (key == &FEEDBACK) {
        feedback = static_cast<std::string*>(value);
    }
    // The keys handled above are still passed on to the members.
    CompoundFilter::setProperty(key, value);
}

void StatisticalChecker::linkChain(pipeline::Sink<ConcreteSuccessor>* afterDelay,
                                   pipeline::Sink<ConcreteState>* afterTransition)
{
    if (system == nullptr) {
        // Throws before touching the chain when no SYSTEM property was given.
        throw Bug("A statistical checker has no system");
    }
    if (silent) {
        head = delay;
    } else {
        head = progress;
        progress->setSink(delay);
    }
    delay->setSink(afterDelay);
    transition->setSink(afterTransition);
    system->addTimeClock();
    system->resetStatistics();
    transition->delayCache = delay->getCacheFlags();
}

void StatisticalChecker::unprepare()
{
    if (system != nullptr) {
        system->removeTimeClock();
    }
    CompoundFilter::unprepare();
}

bool StatisticalChecker::zenoStep(ZenoGuard& zeno, ConcreteState& state)
{
    // The guard reads the bound clock's value in this state through the lambda.
    if (zeno.step([&] { return boundClockValue(state); })) {
        return true;
    }
    if (feedback != nullptr) {
        *feedback = ZenoGuard::message();
    }
    errorFlag = true;
    return false;
}
