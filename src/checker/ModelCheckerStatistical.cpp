// The statistical side of the model checker: the run bounds of statistical
// queries, the probability checker's set-up and the verdict texts.

#include "checker/ModelChecker.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/AbstractJob.h"
#include "checker/ProbaChecker.h"
#include "checker/ProbaEChecker.h"
#include "checker/ProbaSimulator.h"
#include "checker/ResultSinks.h"
#include "checker/StatisticalRun.h"
#include "model/Constants.h"
#include "runtime/ConcreteState.h"
#include "runtime/PropertyType.h"

#include <algorithm>
#include <memory>
#include <sstream>

// Records the bound of a run. A constant operand's value chooses a time bound (nonzero, kind 1,
// value at least 1) or a step bound (zero, kind 0, value at least 0). For example, a time bound of
// 0 is refused. Any other operand gives kind 2 and has its compiled expression added to the job.
// The call overwrites boundKind and bound, which is why the comparison case of compileProperty
// saves the first pair before its second call.
void ModelChecker::setRunBound(AbstractJob* job, const ZALT::expression_t& operand, int32_t value)
{
    if (operand.getKind() == ZALT::Constants::CONSTANT) {
        const bool time = operand.getValue() != 0;
        if (value < (time ? 1 : 0)) {
            throw SystemException("$Invalid_bound_value");
        }
        job->boundKind = time ? 1 : 0;
        job->bound = value;
    } else {
        job->boundKind = 2;
        job->bound = value;
        // The bound expression is appended after any expressions compileProperty added before this
        // call. For an estimate, that puts it third, after the goal and the second formula part.
        job->addExpression(operand, compiler->compileExpression(operand));
    }
}

// PROBABILITY points at job->value, which is the threshold f[3] for tests and -1.0 for estimates.
// runJob later passes the same field to probabilityAnswer as p.
ModelChecker::CheckResult ModelChecker::checkProbability()
{
    using namespace base::keys;
    std::unique_ptr<ProbaChecker> checker(ProbaChecker::newInstance(nullptr));
    AbstractJob* job = currentJob;
    // The run stays verbose when a tick bound is set, even with progress output off.
    bool silent = !options.progress && AbstractJob::getTickBound() == 0;
    base::Pointer<Expression> predicate = job->getExpression(0);
    // The same unsigned-to-int clamp as the other statistical checkers.
    int bars = static_cast<int>(std::min<uint32_t>(options.bucketCount, 0x7fffffff));
    return runStatistical(*checker, system.get(), running, [&] {
        checker->setProperty(&SYSTEM, system.get());
        checker->setProperty(&SILENT, &silent);
        checker->setProperty(&JOB, job);
        checker->setProperty(&EXPRESSION, predicate.get());
        checker->setProperty(&PROBABILITY, &job->value);
        checker->setProperty(&DELTAMINUS, &options.deltaMinus);
        checker->setProperty(&DELTAPLUS, &options.deltaPlus);
        checker->setProperty(&DELTATIME, &options.deltaTime);
        checker->setProperty(&ALPHA, &options.alpha);
        checker->setProperty(&BETA, &options.beta);
        checker->setProperty(&EPSILON, &options.epsilon);
        checker->setProperty(&HISTOWIDTH, &options.bucketWidth);
        checker->setProperty(&HISTOBARS, &bars);
        checker->setProperty(&FEEDBACK, &resultText);
    });
}

// Runs the expectation query. The run count comes from job->runs, which compileProperty has
// already refused below one, so it is copied into an int local whose address the lambda passes.
ModelChecker::CheckResult ModelChecker::checkExpectation()
{
    using namespace base::keys;
    std::unique_ptr<ProbaEChecker> checker(ProbaEChecker::newInstance(nullptr));
    AbstractJob* job = currentJob;
    bool silent = !options.progress;
    base::Pointer<Expression> observed = job->getExpression(0);
    int runs = job->runs;
    int bars = static_cast<int>(std::min<uint32_t>(options.bucketCount, 0x7fffffff));
    return runStatistical(*checker, system.get(), running, [&] {
        checker->setProperty(&SYSTEM, system.get());
        checker->setProperty(&SILENT, &silent);
        checker->setProperty(&JOB, job);
        checker->setProperty(&EXPRESSION, observed.get());
        checker->setProperty(&NBRUNS, &runs);
        checker->setProperty(&HISTOWIDTH, &options.bucketWidth);
        checker->setProperty(&HISTOBARS, &bars);
        checker->setProperty(&FEEDBACK, &resultText);
        checker->setProperty(&DELTATIME, &options.deltaTime);
    });
}

// The point limit is set before the run starts; compileProperty checks the same
// simulationPointLimit through refuseUnboundedRecording.
ModelChecker::CheckResult ModelChecker::checkSimulate()
{
    using namespace base::keys;
    std::unique_ptr<ProbaSimulator> checker(ProbaSimulator::newInstance(nullptr));
    checker->setPointLimit(simulationPointLimit);
    AbstractJob* job = currentJob;
    bool silent = !options.progress;
    // Nothing ends a run early but the acceptance predicate, which the simulator sets up itself.
    base::Pointer<Expression> never(new Constant(0));
    // resolution is clamped to the int maximum like the bar counts.
    int resolution = static_cast<int>(std::min<uint32_t>(options.resolution, 0x7fffffff));
    return runStatistical(*checker, system.get(), running, [&] {
        checker->setProperty(&SYSTEM, system.get());
        checker->setProperty(&SILENT, &silent);
        checker->setProperty(&JOB, job);
        checker->setProperty(&EXPRESSION, never.get());
        checker->setProperty(&SMCSTOPCONDITION, never.get());
        checker->setProperty(&FEEDBACK, &resultText);
        checker->setProperty(&SMCRESOLUTION, &resolution);
        checker->setProperty(&DELTATIME, &options.deltaTime);
    });
}

/** The answer of an expectation query whose runs were made: the mean of the per-run extremes. */
std::string expectationAnswer(const AbstractJob& job)
{
    std::ostringstream out;
    // A nonzero maximum labels the value as a mean of maxima, and zero as a mean of minima.
    out << (job.maximum != 0 ? "E(max) = " : "E(min) = ") << job.value << "\n";
    return out.str();
}

// Test queries report H0 for the true verdicts (r 0 or 1), using p plus deltaPlus and confidence
// 1-beta. Otherwise they report H1, using p minus deltaMinus and confidence 1-alpha. For example,
// p 0.5, deltaPlus 0.01 and beta 0.05 give "H0: Pr(<> ...) >= 0.51 with confidence 0.95.".
std::string probabilityAnswer(int32_t type, int32_t r, double p, const VerifierOptions& options)
{
    const char* path = type == PT_MITL ? "MITL "
                       : type == PT_PROB_TEST_BOX || type == PT_PROB_ESTIMATE_BOX ? "[] ..."
                                                                                   : "<> ...";
    std::ostringstream out;
    if (type == PT_PROB_TEST_BOX || type == PT_PROB_TEST_DIAMOND) {
        if (r <= 1) {
            out << "H0: Pr(" << path << ") >= " << (p + options.deltaPlus) << "\nwith confidence "
                << (1 - options.beta) << ".\n";
        } else {
            out << "H1: Pr(" << path << ") <= " << (p - options.deltaMinus) << "\nwith confidence "
                << (1 - options.alpha) << ".\n";
        }
    } else if ((type == PT_PROB_ESTIMATE_BOX || type == PT_PROB_ESTIMATE_DIAMOND || type == PT_MITL) && r <= 1) {
        // The interval is clamped to [0,1]. For example, p 0.98 with epsilon 0.05 gives [0.93,1].
        const double lo = std::min(1.0, std::max(0.0, p - options.epsilon));
        const double hi = std::min(1.0, std::max(0.0, p + options.epsilon));
        out << "Pr(" << path << ") in [" << lo << "," << hi << "]\nwith confidence " << (1 - options.alpha)
            << ".\n";
    }
    // Estimate and MITL queries with verdict 2 or 3, and any other type, get an empty string.
    return out.str();
}
