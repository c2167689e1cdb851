// The builders of the probability comparison and the MITL checkers and
// their verdict texts.

#include "checker/ModelChecker.h"

#include "base/PropertyKeys.h"
#include "checker/AbstractJob.h"
#include "checker/ProbaCompareChecker.h"
#include "checker/ProbaMitl.h"
#include "checker/StatisticalRun.h"
#include "runtime/ConcreteState.h"
#include "runtime/PropertyType.h"

#include <algorithm>
#include <memory>
#include <sstream>

// Builds a new comparison checker for each call and runs it through runStatistical with a set-up
// lambda. The lambda captures by reference and passes the addresses of the locals silent,
// parametric and bars, so those locals stay alive for the whole run.
ModelChecker::CheckResult ModelChecker::checkProbabilityComparison()
{
    using namespace base::keys;
    std::unique_ptr<ProbaCompareChecker> checker(ProbaCompareChecker::newInstance(nullptr));
    bool silent = !options.progress;
    bool parametric = options.smcParametric;
    // bucketCount is unsigned, so it is clamped to the int maximum before the cast. For example,
    // 4294967295 becomes 2147483647 instead of wrapping to a negative bar count.
    int bars = static_cast<int>(std::min<uint32_t>(options.bucketCount, 0x7fffffff));
    return runStatistical(*checker, system.get(), running, [&] {
        checker->setProperty(&SYSTEM, system.get());
        checker->setProperty(&SILENT, &silent);
        checker->setProperty(&JOB, currentJob);
        checker->setProperty(&RATIO_U0, &options.u0);
        checker->setProperty(&RATIO_U1, &options.u1);
        checker->setProperty(&DELTAMINUS, &options.deltaMinus);
        checker->setProperty(&DELTAPLUS, &options.deltaPlus);
        checker->setProperty(&DELTATIME, &options.deltaTime);
        checker->setProperty(&ALPHA, &options.alpha);
        checker->setProperty(&BETA, &options.beta);
        checker->setProperty(&HISTOWIDTH, &options.bucketWidth);
        checker->setProperty(&HISTOBARS, &bars);
        checker->setProperty(&FEEDBACK, &resultText);
        checker->setProperty(&CMPPARAM, &parametric);
    });
}

// Runs the MITL formula that compileProperty compiled and stored as the job's first expression,
// with a smaller set of settings than the comparison: no ratio bounds, deltas or beta, but with
// epsilon.
ModelChecker::CheckResult ModelChecker::checkMitl()
{
    using namespace base::keys;
    std::unique_ptr<ProbaMitl> checker(ProbaMitl::newInstance(nullptr));
    bool silent = !options.progress;
    // Holding the Pointer in a local keeps the formula referenced while its raw pointer is handed
    // to the checker.
    base::Pointer<Expression> formula = currentJob->getExpression(0);
    int bars = static_cast<int>(std::min<uint32_t>(options.bucketCount, 0x7fffffff));
    return runStatistical(*checker, system.get(), running, [&] {
        checker->setProperty(&SYSTEM, system.get());
        checker->setProperty(&SILENT, &silent);
        checker->setProperty(&JOB, currentJob);
        checker->setProperty(&EXPRESSION, formula.get());
        checker->setProperty(&DELTATIME, &options.deltaTime);
        checker->setProperty(&ALPHA, &options.alpha);
        checker->setProperty(&EPSILON, &options.epsilon);
        checker->setProperty(&HISTOWIDTH, &options.bucketWidth);
        checker->setProperty(&HISTOBARS, &bars);
        checker->setProperty(&FEEDBACK, &resultText);
    });
}

// r is the verdict index used by runJob's statusOf (0 true, 1 maybe true, 2 maybe false, 3 false).
// Both true verdicts report the ratio as at least u1, and the others as at most u0. With alpha
// 0.05 the text ends in "with confidence 0.95.".
std::string comparisonAnswer(int32_t r, const VerifierOptions& options)
{
    std::ostringstream out;
    if (r <= 1) {
        out << "Pr(..)/Pr(..) >= " << options.u1;
    } else {
        out << "Pr(..)/Pr(..) <= " << options.u0;
    }
    out << " with confidence " << (1 - options.alpha) << ".\n";
    return out.str();
}
