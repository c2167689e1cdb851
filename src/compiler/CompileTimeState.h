#ifndef KORVAL_COMPILER_COMPILETIMESTATE_H
#define KORVAL_COMPILER_COMPILETIMESTATE_H

#include "base/Exceptions.h"
#include "model/Position.h"
#include "runtime/PublicState.h"

/**
 * The state of compile-time evaluation: there is none. Code evaluated
 * before the model runs may only read constants and the static variables
 * of functions; anything that reaches for a state (a function called in an
 * array size that assigns a global, resets a clock or tests a location)
 * fails as an evaluation error at the evaluated expression.
 */
class CompileTimeState final : public PublicState
{
public:
    explicit CompileTimeState(ZALT::position_t position) : position(position) {}

    int32_t* getVariables() override { fail(); }
    const int32_t* readVariables() override { fail(); }
    int32_t* getMetaVariables() override { fail(); }
    bool tighten(const constraint_t*, unsigned long) override { fail(); }
    bool satisfies(uint32_t, uint32_t, int32_t) override { fail(); }
    void reset(uint32_t, int32_t) override { fail(); }
    void copyClock(uint32_t, uint32_t) override { fail(); }
    const Location* getLocation(int32_t) override { fail(); }
    System* getSystem() const override { fail(); }
    void setClockValue(int32_t, double) override { fail(); }
    void getClockValue(int32_t, double*) override { fail(); }

private:
    [[noreturn]] void fail() const
    {
        throw CannotEvaluateExpression("$Must_be_computable_at_compile_time", position.start, position.end);
    }

    ZALT::position_t position;
};

#endif
