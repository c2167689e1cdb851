#ifndef KORVAL_CHECKER_PROBAECHECKER_H
#define KORVAL_CHECKER_PROBAECHECKER_H

#include "checker/StatisticalChecker.h"
#include "runtime/ConcreteState.h"

#include <cstdint>
#include <string>
#include <vector>

class ConcreteValue;

/**
 * Decides expectation queries E[bound; runs](max: e) and (min: e): makes
 * the given number of runs from the initial concrete state, takes the
 * largest (smallest) value the observed expression reaches in each run,
 * and writes their mean into the job's value and the per-run extremes into
 * the job's histogram.
 */
class ProbaEChecker : public StatisticalChecker
{
public:
    static ProbaEChecker* newInstance(const void* registry);

    ProbaEChecker();
    ProbaEChecker(const ProbaEChecker&) = delete;
    ProbaEChecker& operator=(const ProbaEChecker&) = delete;
    ~ProbaEChecker() override;

    void setProperty(const base::PropertyKey* key, void* value) override;
    void prepare() override;
    /** Runs the check from the initial state (which is only copied); passes the verdict on and returns it. */
    bool tryPut(ConcreteState* initial) override;

private:
    /** One run on state (a copy of the initial state); its extreme, or false after a fault. */
    bool run(ConcreteState& state, bool maximum, double& best);

    int32_t histogramBars = 0;
    int32_t runs = 0;
    /** Written by the value stage for every state it is given. */
    double current = 0.0;
    double histogramWidth = 0.0;
    ConcreteValue* valueStage = nullptr;
};

#endif
