/*
 * Compares the probabilities of two bounded formulas by simulation: each loop makes one run per
 * formula from a copy of the initial state, retargeting the shared delay and query stages to that
 * formula before its run. record feeds the pair into every test record, each holding a concordance
 * test and a ratio test side by side, and the loop ends once all records are settled. countBounds
 * decides how many records there are, writeSeries turns them into the job's series in parametric
 * mode, and the last record's state gives the verdict passed to the sink.
 */
#include "checker/ProbaCompareChecker.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/JobProgressFilter.h"
#include "checker/ProbaChecker.h"
#include "model/Constants.h"
#include "runtime/System.h"
#include "simulation/ConcreteDelay.h"
#include "simulation/ConcreteQuerySinks.h"
#include "simulation/ConcreteTrans.h"
#include "simulation/ZenoGuard.h"

#include <cmath>

namespace
{
    /** A goal reached this little after the time bound still counts. */
    constexpr double boundTolerance = 2.220446049250313e-16;
}

ProbaCompareChecker* ProbaCompareChecker::newInstance(const void*)
{
    return new ProbaCompareChecker();
}

ProbaCompareChecker::ProbaCompareChecker() : StatisticalChecker(true)
{
    query = new ConcreteQuery();
    members.add(delay);
    members.add(transition);
    members.add(query);
    members.add(progress);
    delay->querySink = query;
    query->stopFlag = &runStop;
    query->satisfiedFlag = &satisfied;
}

ProbaCompareChecker::~ProbaCompareChecker() = default;

void ProbaCompareChecker::setProperty(const base::PropertyKey* key, void* value)
{
    using namespace base::keys;
    if (key == &JOB) {
        // Both formulas are copied out of the job so that each run can switch between them.
        job = static_cast<AbstractJob*>(value);
        boundKinds[0] = job->boundKind;
        boundKinds[1] = job->secondBoundKind;
        bounds[0] = job->bound;
        bounds[1] = job->secondBound;
        boxes[0] = job->firstComparisonKind == ZALT::Constants::BOX;
        boxes[1] = job->secondComparisonKind == ZALT::Constants::BOX;
        predicates[0] = job->getExpression(0);
        predicates[1] = job->getExpression(1);
        // The clocks of clock bounds follow the two predicates, the first formula's first.
        unsigned next = 2;
        for (int k = 0; k < 2; ++k) {
            // Kinds 2 and up take the next clock expression: with two clock bounds these are
            // expressions 2 and 3, with only the second, expression 2.
            clocks[k] = boundKinds[k] >= 2 ? job->getExpression(next++) : base::Pointer<Expression>();
        }
    } else if (key == &DELTAMINUS) {
        deltaMinus = *static_cast<double*>(value);
    } else if (key == &DELTAPLUS) {
        deltaPlus = *static_cast<double*>(value);
    } else if (key == &ALPHA) {
        alpha = *static_cast<double*>(value);
    } else if (key == &BETA) {
        beta = *static_cast<double*>(value);
    } else if (key == &RATIO_U0) {
        u0 = *static_cast<double*>(value);
    } else if (key == &RATIO_U1) {
        u1 = *static_cast<double*>(value);
    } else if (key == &HISTOBARS) {
        histogramBars = *static_cast<int*>(value);
    } else if (key == &HISTOWIDTH) {
        histogramWidth = *static_cast<double*>(value);
    } else if (key == &CMPPARAM) {
        parametric = *static_cast<bool*>(value);
    }
    // The base also reads the job's run bound, which every run sets anew.
    StatisticalChecker::setProperty(key, value);
}

void ProbaCompareChecker::prepare()
{
    linkChain(transition, query);
    CompoundFilter::prepare();
}

bool ProbaCompareChecker::run(int k, const ConcreteState& initial, ConcreteState& state, RunOutcome& outcome)
{
    const bool timeBounded = boundKinds[k] != 0;
    const int32_t bound = bounds[k];
    // The base's bound clock, the delay stage's clock and time bound, and both stages' predicate
    // are set anew for every run, since the two formulas alternate over the same stages.
    boundClock = clocks[k];
    delay->boundClock = clocks[k];
    delay->timeBound = timeBounded ? bound : 0;
    query->setProperty(&base::keys::EXPRESSION, predicates[k].get());
    delay->setProperty(&base::keys::EXPRESSION, predicates[k].get());

    // runStop and satisfied are written by the query stage through the pointers set in the
    // constructor.
    runStop = satisfied = infiniteDelay = false;
    stepCounter = 0;
    delay->clearCache();
    state.assign(initial);
    query->tryPut(&state);

    ZenoGuard zeno;
    while (!runStop && !infiniteDelay) {
        if (timeBounded ? boundClockValue(state) > static_cast<double>(bound) : stepCounter >= bound) {
            runStop = true;
            break;
        }
        // A Zeno run fails the whole check, with the guard's message as feedback.
        if (timeBounded && !zeno.step([&] { return boundClockValue(state); })) {
            if (feedback != nullptr) {
                *feedback = ZenoGuard::message();
            }
            errorFlag = true;
            return false;
        }
        head->tryPut(&state);
        if (errorFlag) {
            return false;
        }
    }
    outcome.reached = satisfied && !infiniteDelay;
    // Where the run ended on the scale of its bound: a step bound counts steps.
    outcome.at = timeBounded ? boundClockValue(state) : static_cast<double>(stepCounter);
    if (timeBounded && outcome.reached) {
        // A goal found past the bound plus the tolerance no longer counts as reached.
        outcome.reached = bound + boundTolerance >= outcome.at;
    }
    // For a box, success means the goal was not reached.
    outcome.success = outcome.reached != boxes[k];
    return true;
}

int32_t ProbaCompareChecker::countBounds()
{
    boundStep = 0.0;
    // Only step against time is compared: any two nonzero kinds count as the same.
    const bool sameKind = (boundKinds[0] == 0) == (boundKinds[1] == 0);
    if (!parametric || bounds[0] != bounds[1] || !sameKind) {
        return 1;
    }
    const double bound = bounds[0];
    if (histogramWidth > 0) {
        // Bound 100 with width 10 gives n = 11 records spaced 10 apart; bound 1000000 with width 1
        // gives 1000001, capped at 100000 records spaced 10 apart.
        const double n = std::floor(bound / histogramWidth) + 1;
        if (n < 2) {
            return 1; // a bound below the width (or a negative clock bound): one test
        }
        if (n > maxBounds) {
            boundStep = bound / maxBounds;
            return maxBounds;
        }
        boundStep = histogramWidth;
        return static_cast<int32_t>(n);
    }
    if (histogramBars <= 0) {
        // The default is stored back, so a later check starts from it too.
        histogramBars = defaultBounds;
    }
    // With no width and 200 bars, bound 100 gives 200 records spaced 0.5 apart, the last at 100.
    const int32_t n = std::min(histogramBars, maxBounds);
    boundStep = bound / n;
    return n;
}

bool ProbaCompareChecker::record(const RunOutcome (&pair)[2])
{
    const size_t n = tests.size();
    bool allDecided = true;
    for (size_t j = 0; j < n; ++j) {
        Test& test = tests[j];
        // Indistinguishable, greater and smaller records are settled and skipped; a discordant one
        // still feeds its ratio test.
        if (test.state != UNDECIDED && test.state != DISCORDANT) {
            continue;
        }
        bool r[2];
        for (int k = 0; k < 2; ++k) {
            const RunOutcome& run = pair[k];
            if (n == 1) {
                // A single record judges each run against that run's own bound.
                r[k] = run.success;
            } else {
                // Does the formula hold with bound x? A box holds up to a
                // violation; a diamond from where its goal was reached.
                const double x = static_cast<double>(j + 1) * boundStep;
                // With step 10 and j = 2, x is 30: a diamond whose goal was reached at 25 holds,
                // one reached at 35 does not.
                r[k] = boxes[k] ? !run.reached || run.at > x : run.reached && run.at <= x;
            }
        }
        const bool same = r[0] == r[1];
        if (same) {
            ++test.concordant;
        } else {
            ++test.discordant;
        }
        if (test.state == UNDECIDED) {
            // With deltas 0.01, p0 = 0.99 and p1 = 0.98, so an agreeing pair adds about -0.0102
            // and a disagreeing one ln 2, about 0.693; at alpha = beta = 0.001, about 681 agreeing
            // pairs in a row reach the lower line and about 10 disagreeing pairs the upper.
            test.concordanceSum += same ? concordant : discordant;
            if (test.concordanceSum <= concordanceLower) {
                test.state = INDISTINGUISHABLE;
                // The sum falls only on an agreeing pair, so this skips no ratio step.
                continue;
            }
            if (test.concordanceSum >= concordanceUpper) {
                test.state = DISCORDANT;
            }
        }
        if (!same) {
            test.firstWins += r[0] ? 1 : 0;
            // Both lines rise by ratioStep per discordant pair, so the first formula must win more
            // than that share of them to reach upper; with u0 0.9 and u1 1.1, ratioStep is about
            // 0.499 and the lines start near -34.4 and +34.4.
            test.lower += ratioStep;
            test.upper += ratioStep;
            if (test.firstWins <= test.lower) {
                test.state = SMALLER;
            } else if (test.firstWins >= test.upper) {
                test.state = GREATER;
            }
        }
        allDecided = allDecided && test.state != UNDECIDED && test.state != DISCORDANT;
    }
    return allDecided;
}

void ProbaCompareChecker::writeSeries()
{
    ComparisonSeries& series = job->comparison;
    const size_t n = tests.size();
    // The title follows the first formula; countBounds gives more than one record only when both
    // bounds are of one kind.
    series.title = boundKinds[0] != 0 ? "time" : "steps";
    series.values.resize(n);
    for (size_t j = 0; j < n; ++j) {
        switch (tests[j].state) {
        case GREATER: series.values[j] = 1.0; break;
        case SMALLER: series.values[j] = 0.0; break;
        case INDISTINGUISHABLE: series.values[j] = 0.5; break;
        // A decided check leaves no record undecided or discordant.
        default: throw Bug("Incomplete stats");
        }
    }
    // The series is plotted from its first point: value j belongs to bound j + 1 steps up.
    series.minimum = boundStep;
    series.maximum = boundStep * static_cast<double>(n);
    series.width = boundStep;
    series.count = static_cast<int32_t>(n);
}

bool ProbaCompareChecker::tryPut(ConcreteState* initial)
{
    // p0 and p1 are measured down from 1: with deltaPlus 0.01 and deltaMinus 0.01 they are 0.99
    // and 0.98.
    const double p0 = 1 - deltaPlus;
    if (p0 <= 0 || p0 >= 1) {
        throw RuntimeException("Invalid theta+delta = %g", p0);
    }
    const double p1 = p0 - deltaMinus;
    if (p1 <= 0 || p1 >= 1) {
        throw RuntimeException("Invalid theta-delta = %g", p1);
    }
    if (u0 <= 0) {
        throw RuntimeException("u0 must be > 0");
    }
    if (u1 <= 0) {
        throw RuntimeException("u1 must be > 0");
    }
    if (u0 >= u1) {
        throw RuntimeException("u0 and u1 must respect u0 < u1");
    }
    concordant = std::log(p1 / p0);
    discordant = std::log((1 - p1) / (1 - p0));
    concordanceLower = std::log(beta / (1 - alpha));
    concordanceUpper = std::log((1 - beta) / alpha);
    const double logRatio = std::log(u1) - std::log(u0);
    ratioStep = std::log((1 + u1) / (1 + u0)) / logRatio;
    const Test fresh{0, 0, 0, concordanceLower / logRatio, concordanceUpper / logRatio, 0.0, UNDECIDED};
    // Every record starts with the same lines, zero counts and an empty sum.
    tests.assign(static_cast<size_t>(countBounds()), fresh);

    errorFlag = false;
    totalRuns = 0;
    bool verdict = false;
    bool decided = false;
    // One state copy serves every run, reassigned from the initial state at each run's start.
    ConcreteState state(*initial);
    RunOutcome pair[2];
    while (!stopRequested) {
        // Checked before the pair, so two more runs never take totalRuns past runLimit.
        if (totalRuns > runLimit - 2) {
            throw RuntimeException("Overflow in the number of runs: %g", static_cast<double>(totalRuns) + 2);
        }
        if (!run(0, *initial, state, pair[0]) || !run(1, *initial, state, pair[1])) {
            // A fault or Zeno run in either formula ends the check undecided.
            break;
        }
        // A pair broken off by a fault is not counted.
        totalRuns += 2;
        if (record(pair)) {
            decided = true;
            break;
        }
    }
    if (decided) {
        if (tests.size() > 1 && job != nullptr) {
            writeSeries();
        }
        // The last record holds the largest bound; a stopped or failed check leaves verdict false.
        const int32_t last = tests.back().state;
        verdict = last == INDISTINGUISHABLE || last == GREATER;
    }
    if (!errorFlag && feedback != nullptr) {
        *feedback = "(" + std::to_string(totalRuns) + " runs) ";
    }
    if (sink != nullptr) {
        sink->tryPut(&verdict);
    }
    return verdict;
}
