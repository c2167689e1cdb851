#ifndef KORVAL_TESTS_RUNTIME_STATENETWORK_H
#define KORVAL_TESTS_RUNTIME_STATENETWORK_H

#include "base/Exceptions.h"
#include "runtime/ChannelTable.h"
#include "runtime/System.h"
#include "TestNetwork.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

/** x_i - x_j within an encoded bound, evaluated by tightening the state as a compiled guard would. */
class ClockGuard : public Expression
{
public:
    ClockGuard(uint32_t i, uint32_t j, int32_t bound) : constraint{i, j, bound} { isTrivial = false; }
    void accept(::ExpressionVisitor&) override {}
    base::Pointer<Expression> negate() override { throw Bug("not needed by the tests"); }
    int32_t evaluate(PublicState* state) override { return state->tighten(&constraint, 1) ? 1 : 0; }

private:
    constraint_t constraint;
};

/** Two clock guards one after the other, as a compiled conjunction tightens. */
class BothGuards : public Expression
{
public:
    BothGuards(constraint_t first, constraint_t second) : first(first), second(second) { isTrivial = false; }
    void accept(::ExpressionVisitor&) override {}
    base::Pointer<Expression> negate() override { throw Bug("not needed by the tests"); }
    int32_t evaluate(PublicState* state) override
    {
        return state->tighten(&first, 1) && state->tighten(&second, 1) ? 1 : 0;
    }

private:
    constraint_t first;
    constraint_t second;
};

/**
 * variable := source, refused values failing as the interpreter fails them.
 * Clock variables reset their clock; the source is read through the state.
 */
class Assign : public TrivialExpression
{
public:
    Assign(Variable* variable, base::Pointer<Expression> source) : variable(variable), source(std::move(source)) {}
    Assign(Variable* variable, int32_t value) : Assign(variable, new Constant(value)) {}
    void accept(::ExpressionVisitor&) override {}
    int32_t evaluate(PublicState* state) override
    {
        if (!variable->setValue(state, source->evaluate(state))) {
            throw CannotEvaluateExpression("Assignment is out of range", 3, 9);
        }
        return 1;
    }

private:
    Variable* variable; // owned by the system's variable table
    base::Pointer<Expression> source;
};

/** Clock i := clock j. */
class ClockCopy : public TrivialExpression
{
public:
    ClockCopy(uint32_t i, uint32_t j) : i(i), j(j) {}
    void accept(::ExpressionVisitor&) override {}
    int32_t evaluate(PublicState* state) override
    {
        state->copyClock(i, j);
        return 1;
    }

private:
    uint32_t i;
    uint32_t j;
};

/** The expressions evaluated one after the other. */
inline base::Pointer<Expression> sequence(std::initializer_list<base::Pointer<Expression>> parts)
{
    base::Pointer<Expression> result;
    for (const base::Pointer<Expression>& part : parts) {
        result = result ? base::Pointer<Expression>(new CommaExpression(result, part)) : part;
    }
    return result;
}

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

/**
 * Clocks x (1) and y (2); a in [0, 10] starting at 3, b in [0, 10], meta m
 * in [0, 10] starting at 2; processes P (A -> B) and Q (C -> D).
 */
class TwoProcessTest : public StateNetworkTest
{
protected:
    TwoProcessTest()
    {
        x = system->addClock("x");
        system->addClock("y");
        a = system->addStateVariable("a", 0, 10, 3);
        b = system->addStateVariable("b", 0, 10, 0);
        m = system->addMetaVariable("m", 0, 10, 2);
        p = buildProcess(*system, "P", {"A", "B"}, {{0, 1}});
        q = buildProcess(*system, "Q", {"C", "D"}, {{0, 1}});
        edge = p->edges.front().get();
        other = q->edges.front().get();
    }

    ClockVariable* x = nullptr;
    StateVariable* a = nullptr;
    StateVariable* b = nullptr;
    MetaVariable* m = nullptr;
    Process* p = nullptr;
    Process* q = nullptr;
    Edge* edge = nullptr;
    Edge* other = nullptr;
};

#endif
