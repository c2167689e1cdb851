#ifndef KORVAL_TESTS_RUNTIME_STATENETWORK_H
#define KORVAL_TESTS_RUNTIME_STATENETWORK_H

#include "base/Exceptions.h"
#include "runtime/ChannelTable.h"
#include "runtime/System.h"
#include "TestNetwork.h"

#include <gtest/gtest.h>

/** x_i - x_j within an encoded bound, evaluated by tightening the state as a compiled guard would. */
class ClockGuard : public Expression
{
public:
    ClockGuard(uint32_t i, uint32_t j, int32_t bound) : constraint{i, j, bound} { isTrivial = false; }
    void accept(ExpressionVisitor&) override {}
    base::Pointer<Expression> negate() override { throw Bug("not needed by the tests"); }
    int32_t evaluate(PublicState* state) override { return state->tighten(&constraint, 1) ? 1 : 0; }

private:
    constraint_t constraint;
};

/**
 * A system built by hand, as the compiler would build it: the reference
 * clock first, the channel table emptied before and after.
 */
class StateNetworkTest : public ::testing::Test
{
protected:
    StateNetworkTest() { clearChannels(); system->addClock("t(0)"); }
    ~StateNetworkTest() override { clearChannels(); }

    base::Pointer<System> system{new System};
};

#endif
