/*
 * Implements PublicState over plain vectors, so a test can set and read back variables, meta
 * variables, locations and clocks directly. Clock constraints are checked against the single
 * integer valuation: tighten never narrows anything and returns false at the first unmet
 * constraint.
 */
#ifndef KORVAL_TESTS_RUNTIME_TESTSTATE_H
#define KORVAL_TESTS_RUNTIME_TESTSTATE_H

#include "runtime/PublicState.h"

#include <vector>

/**
 * A state over plain arrays: integer and meta variables, one location per
 * process and integer clock values, tested exactly as a point valuation.
 */
class TestState : public PublicState
{
public:
    std::vector<int32_t> variables;
    std::vector<int32_t> metaVariables;
    std::vector<const Location*> locations;
    std::vector<int32_t> clocks;
    System* system = nullptr;

    /* The locations vector starts empty and system starts null, so a test must fill locations
       before anything calls getLocation. */
    explicit TestState(size_t variableCount = 8, size_t metaCount = 4, size_t clockCount = 4)
        : variables(variableCount, 0), metaVariables(metaCount, 0), clocks(clockCount, 0)
    {}

    int32_t* getVariables() override { return variables.data(); }
    const int32_t* readVariables() override { return variables.data(); }
    int32_t* getMetaVariables() override { return metaVariables.data(); }
    bool tighten(const constraint_t* constraints, unsigned long count) override
    {
        for (unsigned long k = 0; k < count; ++k) {
            if (!satisfies(constraints[k].i, constraints[k].j, constraints[k].bound)) {
                return false;
            }
        }
        return true;
    }
    bool satisfies(uint32_t i, uint32_t j, int32_t bound) override
    {
        /* The difference is widened to 64 bits so that cases such as INT_MAX minus a negative
           clock cannot overflow. */
        int64_t difference = int64_t(clocks[i]) - clocks[j];
        /* The low bit of bound picks the relation and the remaining bits are the constant: 11
           gives difference <= 5, and 10 gives difference < 5. */
        int64_t constant = bound >> 1;
        return (bound & 1) != 0 ? difference <= constant : difference < constant;
    }
    void reset(uint32_t clock, int32_t value) override { clocks[clock] = value; }
    void copyClock(uint32_t i, uint32_t j) override { clocks[i] = clocks[j]; }
    const Location* getLocation(int32_t process) override { return locations[process]; }
    System* getSystem() const override { return system; }
    /* Fractions are truncated, so 2.7 is stored as 2. */
    void setClockValue(int32_t clock, double value) override { clocks[clock] = static_cast<int32_t>(value); }
    void getClockValue(int32_t clock, double* value) override { *value = clocks[clock]; }
};

#endif
