#ifndef KORVAL_RUNTIME_CONCRETESTATE_H
#define KORVAL_RUNTIME_CONCRETESTATE_H

#include "runtime/DiscreteState.h"

#include <cstdint>
#include <memory>

/**
 * One point of the state space: the discrete part and a real value per
 * clock (the reference clock 0 included, always 0). Non-strict clock
 * bounds are met within TOLERANCE, strict ones exactly; clock constraints
 * are tests here and never change the valuation.
 */
class ConcreteState : public DiscreteState
{
public:
    static constexpr double TOLERANCE = 1e-14;

    /** Variables 0, every clock 0.0, locations set by the creator. */
    explicit ConcreteState(System* system);
    ConcreteState(const ConcreteState& other);
    ConcreteState& operator=(const ConcreteState&) = delete;

    /**
     * The initial state: initial variable values (a value outside its
     * range leaves 0), every process at its initial location. Throws
     * InitialStateUndefinedException when an invariant does not hold.
     */
    static std::unique_ptr<ConcreteState> createInitial(System* system);

    /** Everything of another state of the same system. */
    void assign(const ConcreteState& other) noexcept;

    double* getValuation() noexcept { return valuation.get(); }
    const double* readValuation() const noexcept { return valuation.get(); }
    int32_t getClockCount() const noexcept { return clockCount; }

    /** True when every constraint holds; changes nothing. */
    bool tighten(const constraint_t* constraints, unsigned long count) override;
    bool satisfies(uint32_t i, uint32_t j, int32_t bound) override;
    void reset(uint32_t clock, int32_t value) override { valuation[clock] = value; }
    void copyClock(uint32_t i, uint32_t j) override { valuation[i] = valuation[j]; }
    void setClockValue(int32_t clock, double value) override { valuation[clock] = value; }
    void getClockValue(int32_t clock, double* value) override { *value = valuation[clock]; }
    ConcreteState* getConcreteState() override { return this; }

private:
    std::unique_ptr<double[]> valuation;
    int32_t clockCount;
};

#endif
