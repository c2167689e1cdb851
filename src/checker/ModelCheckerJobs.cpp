// Checking one property: compiling its formula, the refusals, the
// recompilation for its constants, the dispatch to a checker and the
// verdict with its traces and answer text.

#include "checker/ModelChecker.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/AbstractJob.h"
#include "checker/LeadsToChecker.h"
#include "checker/LivenessChecker.h"
#include "checker/ProbaSimulator.h"
#include "checker/ResultSinks.h"
#include "checker/RobustDFSStack.h"
#include "checker/RobustReachabilityChecker.h"
#include "compiler/Compiler.h"
#include "dbm/Bound.h"
#include "filters/DeadlockExpr.h"
#include "filters/Path.h"
#include "filters/TraceStore.h"
#include "model/System.h"
#include "runtime/PropertyBuilder.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <memory>
#include <sstream>

namespace
{
    Edge* const noEdges[1] = {nullptr};

    bool isStatistical(int32_t type)
    {
        return type >= PT_PROB_TEST_BOX && type <= PT_SIMULATE_FILTER;
    }

    /** Checked on concrete runs: no zones, so no approximation of them either. */
    bool isRunBased(int32_t type)
    {
        return isStatistical(type) || type == PT_MITL;
    }

    bool isProbability(int32_t type)
    {
        return type >= PT_PROB_TEST_BOX && type <= PT_PROB_ESTIMATE_DIAMOND;
    }

    /** The types this build checks; the others are refused before they run. */
    bool isAvailable(int32_t type)
    {
        return type == PT_AG || type == PT_EF || type == PT_EG || type == PT_AF || type == PT_LEADSTO ||
               type == PT_AG_ROBUST || type == PT_EF_ROBUST || type == PT_SUP || type == PT_INF ||
               isProbability(type) || type == PT_EXPECTATION || type == PT_SIMULATE || type == PT_SIMULATE_FILTER ||
               type == PT_PROB_COMPARE || type == PT_MITL;
    }

    bool isUniversal(int32_t type)
    {
        return type == PT_AG || type == PT_AF || type == PT_LEADSTO || type == PT_AG_ROBUST;
    }

    bool hasClockType(const ZALT::expression_t& expr)
    {
        return expr.getType().is(ZALT::Constants::CLOCK);
    }

    /** The text of a query part as the user wrote it: a boolean constant reads true or false. */
    std::string queryText(const ZALT::expression_t& expr)
    {
        if (expr.getKind() == ZALT::Constants::CONSTANT && expr.getType().is(ZALT::Constants::BOOL)) {
            return expr.getValue() != 0 ? "true" : "false";
        }
        return expr.toString();
    }
}

void ModelChecker::check(AbstractJob* job)
{
    stopFlag = false;
    compileProperty(job);
    ExtrapolationInfo collected;
    job->acceptAll(collected);
    runJob(collected, job);
}

void ModelChecker::checkAll(const std::list<AbstractJob*>& jobs)
{
    stopFlag = false;
    if (options.reuse) {
        ExtrapolationInfo shared;
        for (AbstractJob* job : jobs) {
            compileProperty(job);
            job->acceptAll(shared);
        }
        for (AbstractJob* job : jobs) {
            if (stopFlag) {
                break;
            }
            runJob(shared, job);
        }
    } else {
        for (AbstractJob* job : jobs) {
            if (stopFlag) {
                break;
            }
            check(job);
        }
    }
}

void ModelChecker::refuseUnsupported(const AbstractJob& job) const
{
    const int32_t type = job.getType();
    if (system && !isStatistical(type)) {
        if (!system->integerOnly) {
            throw SystemException("$Property_cannot_be_checked_on_this_system");
        }
        if (system->urgentClockGuards) {
            throw SystemException("$Clock_guards_are_not_allowed_on_urgent_edges");
        }
    }
    // Checkers and stages this build does not have yet. Run-based checks
    // need neither zones nor the symbolic stages; the robust search has no
    // transition stage for priorities or guarded broadcast receivers.
    if (!isAvailable(type)) {
        throw SystemException("$Checker_is_not_available_yet");
    }
    const bool robust = type == PT_AG_ROBUST || type == PT_EF_ROBUST;
    if (!isRunBased(type) && robust && system && (system->hasPriorities || system->guardedBroadcastReceivers)) {
        throw SystemException("$Checker_is_not_available_yet");
    }
}

void ModelChecker::compileProperty(AbstractJob* job)
{
    const int32_t type = job->getType();
    if (type == PT_SCENARIO || type < 0) {
        // A query the builder accepted but no checker handles: refused as
        // input, never as an internal error that would end the server.
        throw SystemException("Invalid property type");
    }
    if (!isAvailable(type)) {
        throw SystemException("$Checker_is_not_available_yet");
    }
    if (!system) {
        throw SystemException("$Property_cannot_be_checked_on_this_system");
    }
    const ZALT::expression_t& f = job->getFormula();
    base::Pointer<Expression> deadlock(new DeadlockExpr(&configuration, system.get()));
    job->clearExpressions();
    switch (type) {
    case PT_AG:
    case PT_AF:
    case PT_AG_ROBUST:
        job->addExpression(f[0], compiler->compileSymbolicExpression(f[0], deadlock)->negate());
        break;
    case PT_EF:
    case PT_EG:
    case PT_EF_ROBUST:
        job->addExpression(f[0], compiler->compileSymbolicExpression(f[0], deadlock));
        break;
    case PT_LEADSTO:
        job->addExpression(f[0], compiler->compileSymbolicExpression(f[0], deadlock));
        job->addExpression(f[1], compiler->compileSymbolicExpression(f[1], deadlock)->negate());
        break;
    case PT_SUP:
    case PT_INF: {
        job->addExpression(f[0], compiler->compileSymbolicExpression(f[0], base::Pointer<Expression>()));
        const ZALT::expression_t& list = f[1];
        const size_t n = list.getSize();
        supEntries.reset(new SupFeedbackEntry[n]);
        for (size_t i = 0; i < n; ++i) {
            const ZALT::expression_t& e = list[static_cast<uint32_t>(i)];
            SupFeedbackEntry& entry = supEntries[i];
            if (hasClockType(e)) {
                entry.low = dbm::leZero;
                entry.high = dbm::infinity;
                entry.updated = false;
                if (type == PT_SUP) {
                    job->addExpression(e, compiler->compileSupExpression(e));
                } else {
                    job->addExpression(e, compiler->compileInfExpression(e));
                }
            } else {
                const ZALT::range_t range = compiler->getAnalyser()->getRange(e);
                entry.low = range.lower;
                entry.high = range.upper;
                entry.updated = false;
                job->addExpression(e, compiler->compileExpression(e));
            }
        }
        break;
    }
    case PT_PROB_TEST_BOX:
    case PT_PROB_TEST_DIAMOND: {
        base::Pointer<Expression> goal = compiler->compileSymbolicExpression(f[2], deadlock);
        job->addExpression(f[2], type == PT_PROB_TEST_BOX ? goal->negate() : goal);
        job->value = f[3].getDoubleValue();
        setRunBound(job, f[0], compiler->evaluate(f[1]));
        break;
    }
    case PT_PROB_ESTIMATE_BOX:
    case PT_PROB_ESTIMATE_DIAMOND: {
        base::Pointer<Expression> goal = compiler->compileSymbolicExpression(f[3], deadlock);
        job->addExpression(f[3], type == PT_PROB_ESTIMATE_BOX ? goal->negate() : goal);
        job->value = -1.0;
        job->addExpression(f[1], compiler->compileSymbolicExpression(f[1], deadlock)->negate());
        setRunBound(job, f[0], compiler->evaluate(f[2]));
        break;
    }
    case PT_EXPECTATION: {
        const int32_t runs = compiler->evaluate(f[2]);
        if (runs < 1) {
            throw SystemException("$Invalid_run_value");
        }
        job->runs = runs;
        if (hasClockType(f[3])) {
            // The value stage reads the clock this index names.
            job->expectationOfClock = 1;
            job->addExpression(f[3], compiler->compileExpression(f[3]));
        } else {
            job->expectationOfClock = 0;
            job->addExpression(f[3], compiler->compileSymbolicExpression(f[3], deadlock));
        }
        job->maximum = compiler->evaluate(f[4]);
        setRunBound(job, f[0], compiler->evaluate(f[1]));
        break;
    }
    case PT_SIMULATE:
    case PT_SIMULATE_FILTER: {
        // Every recorded run needs a run slot: no run count below one.
        if (f[0].getValue() < 1) {
            throw SystemException("$Invalid_run_value");
        }
        job->simulationRuns = f[0].getValue();
        setRunBound(job, f[1], compiler->evaluate(f[2]));
        uint32_t observedEnd = f.getSize();
        job->hasPredicate = type == PT_SIMULATE_FILTER;
        if (job->hasPredicate) {
            observedEnd -= 2;
            job->acceptancePredicate =
                compiler->compileSymbolicExpression(f[observedEnd], base::Pointer<Expression>());
            job->acceptTarget = f[observedEnd + 1].getValue();
        } else {
            job->acceptancePredicate = base::Pointer<Expression>();
            job->acceptTarget = 0;
        }
        bool marked = false;
        for (uint32_t i = 3; i < observedEnd; ++i) {
            system->observationMark = false;
            job->simulationData.push_back(
                SimulationData{f[i].toString(), hasClockType(f[i]), compiler->compileExpression(f[i], 1), {}});
            marked = marked || system->observationMark;
        }
        system->observationSummary = marked;
        ProbaSimulator::refuseUnboundedRecording(*job, simulationPointLimit);
        break;
    }
    case PT_PROB_COMPARE: {
        const bool firstBox = f[2].getValue() == ZALT::Constants::BOX;
        const bool secondBox = f[6].getValue() == ZALT::Constants::BOX;
        base::Pointer<Expression> first = compiler->compileSymbolicExpression(f[3], deadlock);
        base::Pointer<Expression> second = compiler->compileSymbolicExpression(f[7], deadlock);
        job->addExpression(f[3], firstBox ? first->negate() : first);
        job->addExpression(f[7], secondBox ? second->negate() : second);
        job->firstComparisonKind = f[2].getValue();
        job->secondComparisonKind = f[6].getValue();
        // The bound rule writes the first bound's fields: the second bound
        // goes through them, after the first (its clock pair comes second).
        setRunBound(job, f[0], compiler->evaluate(f[1]));
        const int32_t firstKind = job->boundKind;
        const int32_t firstBound = job->bound;
        setRunBound(job, f[4], compiler->evaluate(f[5]));
        job->secondBoundKind = job->boundKind;
        job->secondBound = job->bound;
        job->boundKind = firstKind;
        job->bound = firstBound;
        break;
    }
    case PT_MITL:
        job->addExpression(f[0], compiler->compileMitlFormula(f[0]));
        break;
    default:
        throw SystemException("$Checker_is_not_available_yet");
    }
}

void ModelChecker::runJob(const ExtrapolationInfo& given, AbstractJob* job)
{
    refuseUnsupported(*job);
    const int32_t type = job->getType();
    try {
        currentJob = job;
        job->setStatus(JOB_RUNNING);
        const bool deadlock = containsDeadlock(job->getFormula());
        if (deadlock) {
            lastPropertyType = -1;
        }
        supEntries.reset();
        resultText.clear();
        const bool mode = (type == PT_AG || type == PT_EF || type == PT_AG_ROBUST || type == PT_EF_ROBUST) &&
                          !deadlock;
        compile(ExtrapolationInfo(given), mode);
        if (deadlock) {
            lastPropertyType = -1;
        }
        compileProperty(job);

        // Statistical checks run on concrete states: no zone is stored or
        // extrapolated, so neither the approximation analysis nor its
        // refusal applies to them.
        const bool runBased = isRunBased(type);
        const bool under = !runBased && options.representation == 2;
        bool extrapolationApproximate = false;
        if (runBased) {
        } else if (differenceConstraints && nonZeroClockAssignments) {
            extrapolationApproximate = true;
        } else if (differenceConstraints) {
            extrapolationApproximate = options.extrapolation == 3 || options.extrapolation == 4;
        } else {
            extrapolationApproximate = options.extrapolation == 4 && !mode;
        }
        // Under convex hulls a found state is exact only when the search
        // confirmed its trace: with a trace kept, it checks the goal it stops
        // at, or the cheapest goal once the list is empty. The extreme values
        // of sup and inf are taken from hulls and stay possible results.
        const bool confirmed = traceStore && options.traceKind != 0 && (type == PT_AG || type == PT_EF);
        bool approximate = !runBased && options.representation == 3 ? (!confirmed || extrapolationApproximate)
                                                        : extrapolationApproximate;
        if (under && extrapolationApproximate) {
            job->error("$Cannot_use_under-approximation_for_system_with_expressions_over_clock_differences_and_"
                       "non-zero_assignments_to_clocks");
            return;
        }

        const CheckResult result = runChecker();
        if (result.failed) {
            // A fault of a simulated run: its report is the answer text.
            job->setStatus(JOB_ERROR);
            return;
        }
        // An unconfirmed goal's trace may be spurious: no trace is better than a false one.
        if (result.first != -1 && !extrapolationApproximate && !result.inexact && traceStore) {
            base::Pointer<Trace> loop = traceStore->createTrace(result.first, result.second);
            base::Pointer<Trace> trace = traceStore->createTrace(result.first);
            job->setTraces(trace, loop);
        }
        approximate = approximate || system->stoppedClocksUsed;
        int32_t r = result.found ? (approximate || result.inexact ? 1 : 0) : (under || result.incomplete) ? 2 : result.inexact ? 1 : 3;
        if (isUniversal(type)) {
            r = 3 - r;
        }
        if (type == PT_SUP || type == PT_INF) {
            writeSupInfText(*job);
        } else if (isProbability(type) || type == PT_MITL) {
            resultText += probabilityAnswer(type, r, job->value, options);
        } else if (type == PT_EXPECTATION && r <= 1) {
            resultText += expectationAnswer(*job);
        } else if (type == PT_PROB_COMPARE) {
            resultText += comparisonAnswer(r, options);
        }
        static const int32_t statusOf[] = {JOB_TRUE, JOB_MAYBE_TRUE, JOB_MAYBE_FALSE, JOB_FALSE};
        job->setStatus(statusOf[r]);
    } catch (const CompileError& error) {
        lastPropertyType = -1;
        recordModelError(error, error.getPosition());
        job->setStatus(JOB_ERROR);
    } catch (const CannotEvaluateExpression& error) {
        lastPropertyType = -1;
        recordModelError(error, error.getPosition());
        job->setStatus(JOB_ERROR);
    } catch (...) {
        // A half-explored state space must not be trusted by the next query.
        lastPropertyType = -1;
        throw;
    }
}

ModelChecker::CheckResult ModelChecker::runChecker()
{
    switch (currentJob->getType()) {
    case PT_AG:
    case PT_EF:
        return checkReachability(false);
    case PT_SUP:
    case PT_INF:
        return checkReachability(true);
    case PT_EG:
    case PT_AF:
        return checkLiveness();
    case PT_LEADSTO:
        return checkLeadsTo();
    case PT_AG_ROBUST:
    case PT_EF_ROBUST:
        return checkRobust();
    case PT_PROB_TEST_BOX:
    case PT_PROB_TEST_DIAMOND:
    case PT_PROB_ESTIMATE_BOX:
    case PT_PROB_ESTIMATE_DIAMOND:
        return checkProbability();
    case PT_EXPECTATION:
        return checkExpectation();
    case PT_SIMULATE:
    case PT_SIMULATE_FILTER:
        return checkSimulate();
    case PT_PROB_COMPARE:
        return checkProbabilityComparison();
    case PT_MITL:
        return checkMitl();
    default:
        throw SystemException("$Checker_is_not_available_yet");
    }
}

ModelChecker::CheckResult ModelChecker::checkReachability(bool supInf)
{
    if (!reachability) {
        throw SystemException("$Checker_is_not_available_yet");
    }
    std::unique_ptr<StopSink> sink;
    switch (options.traceKind) {
    case 0:
    case 1:
        sink.reset(new StopSink(reachability.get(), infimumCost));
        break;
    case 2:
        // An optimal trace needs a criterion; without one any trace is as good.
        if (infimumCost != nullptr) {
            sink.reset(new MinCostSink(reachability.get(), infimumCost));
        } else {
            sink.reset(new StopSink(reachability.get(), nullptr));
        }
        break;
    default:
        throw Bug("Cannot handle the requested trace type.");
    }
    ReachabilityFilter* checker = reachability.get();
    running = checker;
    AbstractJob* job = currentJob;
    if (job->getCollector()) {
        checker->setProperty(&base::keys::STATISTICS, job->getCollector().get());
    }
    checker->setSink(sink.get());
    checker->setProperty(&base::keys::JOB, job);
    checker->setProperty(&base::keys::SUP_FEEDBACK, supEntries.get());
    base::Pointer<Expression> predicate = job->getExpression(0);
    checker->setProperty(&base::keys::EXPRESSION, predicate.get());
    static bool checkTraceOn = true;
    const bool checkTrace = options.traceKind != 0 && options.representation == 3;
    checker->setProperty(&base::keys::CHECKTRACE, checkTrace ? &checkTraceOn : nullptr);
    checker->setProperty(&base::keys::REACHEDSTATE, nullptr);
    try {
        checker->prepare();
        SymbolicState* initial = system->getInitialState(nullptr);
        initial->traceIndex = traceStore ? traceStore->add(ConstEdgeArray(), -1) : -1;
        Successor start(initial, ConstEdgeArray(noEdges));
        checker->tryPut(&start);
        // A sink that keeps the cheapest goal never stops the search: its
        // goal is checked once the list is empty, and a spurious one sends
        // the search on through the refined list.
        while (checkTrace && !checker->isStopped() && sink->getState() != nullptr) {
            checker->setProperty(&base::keys::REACHEDSTATE, sink->getState());
            if (!checker->checkTrace()) {
                break;
            }
            checker->searchOn();
        }
    } catch (...) {
        checker->unprepare();
        running = nullptr;
        throw;
    }
    checker->unprepare();
    running = nullptr;
    CheckResult result;
    if (SymbolicState* held = sink->getState()) {
        result.found = true;
        result.first = held->traceIndex;
        result.inexact = checker->isUnconfirmed();
    } else {
        // A sup or inf whose search ran out of states answers with what it
        // saw; bit-state hashing may have missed states, so there its values
        // are reached but maybe not extreme (only stopping at the limits, a
        // state held above, makes them certain).
        result.found = supInf && options.representation != 2;
        result.inexact = checker->isRefined();
    }
    return result;
}

base::Pointer<Path> ModelChecker::getSymbolicTrace(PublicState* initial, const base::Pointer<Trace>& trace,
                                                   const base::Pointer<Expression>& goal)
{
    return buildSymbolicTrace(&configuration, initial, trace, goal, nullptr, nullptr);
}

void ModelChecker::writeSupInfText(const AbstractJob& job)
{
    const ZALT::expression_t& f = job.getFormula();
    const bool sup = job.getType() == PT_SUP;
    std::ostringstream out;
    out << (sup ? "sup{" : "inf{") << queryText(f[0]) << "}:\n";
    const ZALT::expression_t& list = f[1];
    for (size_t i = 0; i < list.getSize(); ++i) {
        const ZALT::expression_t& e = list[static_cast<uint32_t>(i)];
        const SupFeedbackEntry& entry = supEntries[i];
        out << queryText(e);
        if (hasClockType(e)) {
            if (!entry.updated) {
                out << " ???\n";
            } else if (sup) {
                if (entry.low == dbm::infinity) {
                    out << " < inf\n";
                } else {
                    out << ((entry.low & 1) ? " <= " : " < ") << (entry.low >> 1) << "\n";
                }
            } else {
                out << ((entry.high & 1) ? " >= " : " > ") << (entry.high >> 1) << "\n";
            }
        } else if (sup) {
            out << " <= " << entry.low << "\n";
        } else {
            out << " >= " << entry.high << "\n";
        }
    }
    resultText = out.str();
}

namespace
{
    /**
     * Runs a depth-first checker once into the sink: settings, prepare, the
     * initial state, unprepare (also when the search fails).
     */
    template <class Out>
    void runDepthFirst(ModelChecker& modelChecker, pipeline::CompoundFilter<Successor, Out>& checker,
                       pipeline::Sink<Out>& sink, pipeline::Connectable*& running, AbstractJob& job,
                       Expression* expression)
    {
        System& system = *modelChecker.getSystem();
        TraceStore* traceStore = modelChecker.getTraceStore();
        running = &checker;
        try {
            if (job.getCollector()) {
                checker.setProperty(&base::keys::STATISTICS, job.getCollector().get());
            }
            modelChecker.configureChecker(&checker);
            checker.setSink(&sink);
            checker.setProperty(&base::keys::JOB, &job);
            if (expression != nullptr) {
                checker.setProperty(&base::keys::EXPRESSION, expression);
            }
            checker.prepare();
            try {
                SymbolicState* initial = system.getInitialState(nullptr);
                initial->traceIndex = traceStore != nullptr ? traceStore->add(ConstEdgeArray(), -1) : -1;
                Successor start(initial, ConstEdgeArray(noEdges));
                checker.tryPut(&start);
            } catch (...) {
                checker.unprepare();
                throw;
            }
            checker.unprepare();
        } catch (...) {
            running = nullptr;
            throw;
        }
        running = nullptr;
    }

    /** A liveness or leads-to run: the lasso or end reported last. */
    ModelChecker::CheckResult runLiveness(ModelChecker& modelChecker,
                                          pipeline::CompoundFilter<Successor, IndexPair>& checker,
                                          pipeline::Connectable*& running, AbstractJob& job, Expression* expression)
    {
        TraceStopSink sink(&checker);
        runDepthFirst(modelChecker, checker, sink, running, job, expression);
        ModelChecker::CheckResult result;
        result.found = sink.isFound();
        result.first = sink.getFirst();
        result.second = sink.getSecond();
        return result;
    }
}

ModelChecker::CheckResult ModelChecker::checkLiveness()
{
    std::unique_ptr<LivenessChecker> checker(LivenessChecker::newInstance(&configuration));
    base::Pointer<Expression> expression = currentJob->getExpression(0);
    return runLiveness(*this, *checker, running, *currentJob, expression.get());
}

ModelChecker::CheckResult ModelChecker::checkLeadsTo()
{
    if (!reachability) {
        throw SystemException("$Checker_is_not_available_yet");
    }
    // The outer search must not replay a reached state left by an earlier check.
    reachability->setProperty(&base::keys::CHECKTRACE, nullptr);
    reachability->setProperty(&base::keys::REACHEDSTATE, nullptr);
    std::unique_ptr<LeadsToChecker> checker(new LeadsToChecker(reachability.get(), &configuration));
    // No expression of its own: the job gives both searches theirs.
    return runLiveness(*this, *checker, running, *currentJob, nullptr);
}

ModelChecker::CheckResult ModelChecker::checkRobust()
{
    std::unique_ptr<RobustReachabilityChecker> checker(RobustReachabilityChecker::newInstance(&configuration));
    StopSink sink(checker.get(), infimumCost);
    base::Pointer<Expression> expression = currentJob->getExpression(0);
    runDepthFirst(*this, *checker, sink, running, *currentJob, expression.get());
    CheckResult result;
    if (const SymbolicState* held = sink.getState()) {
        result.found = true;
        result.first = held->traceIndex;
    }
    // A reached goal is reached whatever drift was left out; only a goal
    // not reached is in doubt.
    const RobustDFSStack& stack = checker->getPathStack();
    if (stack.isIncomplete() && !result.found) {
        result.incomplete = true;
        resultText += stack.incompletenessNote();
    }
    return result;
}
