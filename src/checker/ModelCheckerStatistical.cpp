// The statistical side of the model checker: the run bounds of statistical
// queries, the probability checker's set-up and the verdict texts.

#include "checker/ModelChecker.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/AbstractJob.h"
#include "checker/ProbaChecker.h"
#include "checker/ResultSinks.h"
#include "model/Constants.h"
#include "runtime/ConcreteState.h"
#include "runtime/PropertyType.h"

#include <algorithm>
#include <memory>
#include <sstream>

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
        job->addExpression(operand, compiler->compileExpression(operand));
    }
}

ModelChecker::CheckResult ModelChecker::checkProbability()
{
    using namespace base::keys;
    SimpleStop stop;
    std::unique_ptr<ProbaChecker> checker(ProbaChecker::newInstance(nullptr));
    checker->setSink(&stop);
    AbstractJob* job = currentJob;
    bool silent = !options.progress && AbstractJob::getTickBound() == 0;
    base::Pointer<Expression> predicate = job->getExpression(0);
    int bars = static_cast<int>(std::min<uint32_t>(options.bucketCount, 0x7fffffff));
    running = checker.get();
    try {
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
        checker->prepare();
        try {
            std::unique_ptr<ConcreteState> initial = ConcreteState::createInitial(system.get());
            checker->tryPut(initial.get());
        } catch (...) {
            checker->unprepare();
            throw;
        }
        checker->unprepare();
    } catch (...) {
        running = nullptr;
        throw;
    }
    running = nullptr;
    CheckResult result;
    result.found = stop.getValue();
    result.failed = checker->failed();
    return result;
}

std::string probabilityAnswer(int32_t type, int32_t r, double p, const VerifierOptions& options)
{
    const char* path = type == PT_PROB_TEST_BOX || type == PT_PROB_ESTIMATE_BOX ? "[] ..." : "<> ...";
    std::ostringstream out;
    if (type == PT_PROB_TEST_BOX || type == PT_PROB_TEST_DIAMOND) {
        if (r <= 1) {
            out << "H0: Pr(" << path << ") >= " << (p + options.deltaPlus) << "\nwith confidence "
                << (1 - options.beta) << ".\n";
        } else {
            out << "H1: Pr(" << path << ") <= " << (p - options.deltaMinus) << "\nwith confidence "
                << (1 - options.alpha) << ".\n";
        }
    } else if ((type == PT_PROB_ESTIMATE_BOX || type == PT_PROB_ESTIMATE_DIAMOND) && r <= 1) {
        const double lo = std::min(1.0, std::max(0.0, p - options.epsilon));
        const double hi = std::min(1.0, std::max(0.0, p + options.epsilon));
        out << "Pr(" << path << ") in [" << lo << "," << hi << "]\nwith confidence " << (1 - options.alpha)
            << ".\n";
    }
    return out.str();
}
