#ifndef KORVAL_CHECKER_PROBACOMPARECHECKER_H
#define KORVAL_CHECKER_PROBACOMPARECHECKER_H

#include "checker/ProbaChecker.h"
#include "checker/StatisticalChecker.h"
#include "runtime/ConcreteState.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ConcreteDelay;
class ConcreteQuery;
class ConcreteTrans;
class System;

/**
 * Decides Pr[bound1](phi1) >= Pr[bound2](phi2) from pairs of runs, the first
 * run of a pair for the first formula and the second for the second. Two
 * sequential tests read the pairs: a concordance test that stops once the
 * two outcomes agree so often that the probabilities are indistinguishable,
 * and a ratio test on the discordant pairs that decides whether the odds
 * ratio of the two probabilities is at least u1 or at most u0.
 *
 * In parametric mode, with equal bounds of the same kind, the same runs
 * decide the comparison for many bounds at once (every bound up to the
 * query's), and the job receives one value per bound: 1.0 greater, 0.0
 * smaller, 0.5 indistinguishable.
 *
 * The bound clock of the base is the clock of the run being made.
 */
class ProbaCompareChecker : public StatisticalChecker
{
public:
    /** The most bounds the parametric mode decides; a finer width is widened to fit. */
    static constexpr int32_t maxBounds = 100000;
    /** Bounds decided in parametric mode when neither a width nor a count is given. */
    static constexpr int32_t defaultBounds = 200;

    /** The state of one test record. */
    enum TestState
    {
        UNDECIDED = 0,
        /** The outcomes disagree often enough: only the ratio test goes on. */
        DISCORDANT = 1,
        INDISTINGUISHABLE = 2,
        GREATER = 3,
        SMALLER = 4
    };

    static ProbaCompareChecker* newInstance(const void* registry);

    ProbaCompareChecker();
    ProbaCompareChecker(const ProbaCompareChecker&) = delete;
    ProbaCompareChecker& operator=(const ProbaCompareChecker&) = delete;
    ~ProbaCompareChecker() override;

    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Links delay, transition and query behind the base's head. */
    void prepare() override;
    /**
     * Runs pairs from copies of the initial state until every test record
     * is decided; passes the verdict (greater or indistinguishable) on and
     * returns it. Throws RuntimeException for invalid parameters before
     * any run, and when the pairs would exceed 2147483647 runs.
     */
    bool tryPut(ConcreteState* initial) override;

    /** The most runs a check makes; the pairs stop with an error before they exceed it. */
    int32_t runLimit = ProbaChecker::maxRuns;

    int32_t getTotalRuns() const noexcept { return totalRuns; }
    /** The state of test record j after the check (parametric: one per bound). */
    int32_t getTestState(size_t j) const { return tests.at(j).state; }
    size_t getTestCount() const noexcept { return tests.size(); }

private:
    struct Test
    {
        int32_t discordant;
        int32_t firstWins;
        int32_t concordant;
        double lower;
        double upper;
        double concordanceSum;
        int32_t state;
    };

    /** What one run of a pair tells. */
    struct RunOutcome
    {
        /** The goal was reached within the bound (before the box negation). */
        bool reached;
        /** The formula holds on the run. */
        bool success;
        /** Where the run ended: its bound clock's value, or its step count for a step bound. */
        double at;
    };

    /** One run for formula k (0 or 1); false after a fault or a Zeno run. */
    bool run(int k, const ConcreteState& initial, ConcreteState& state, RunOutcome& outcome);
    /** Sets up the parametric bounds; the number of test records. */
    int32_t countBounds();
    /** Feeds one pair to every undecided record; true when all are decided. */
    bool record(const RunOutcome (&pair)[2]);
    void writeSeries();

    bool parametric = false;
    double histogramWidth = 0.0;
    int32_t histogramBars = 0;
    double deltaMinus = 0.01;
    double deltaPlus = 0.01;
    double alpha = 0.001;
    double beta = 0.001;
    double u0 = 0.9;
    double u1 = 1.1;
    ConcreteQuery* query = nullptr;

    // The two formulas, read from the job.
    int32_t boundKinds[2] = {0, 0};
    int32_t bounds[2] = {0, 0};
    bool boxes[2] = {false, false};
    base::Pointer<Expression> predicates[2];
    base::Pointer<Expression> clocks[2];

    // The check in progress.
    std::vector<Test> tests;
    /** Parametric mode: the distance between bounds; bound j is (j + 1) times it. */
    double boundStep = 0.0;
    /** Concordance test: the steps of an agreeing and a disagreeing pair, and its two lines. */
    double concordant = 0.0;
    double discordant = 0.0;
    double concordanceLower = 0.0;
    double concordanceUpper = 0.0;
    /** Ratio test: how far both lines move with every discordant pair. */
    double ratioStep = 0.0;
    int32_t totalRuns = 0;
    bool runStop = false;
    bool satisfied = false;
};

#endif
