// Evaluating a guard of clock constraints on a symbolic state, the way the
// successor computation does for every transition: the state's zone is
// restored from a copy, then the guard tightens it. Constant operands take
// the cached path; operands that must be evaluated the general path.

#include "dbm/Bound.h"
#include "runtime/ChannelTable.h"
#include "runtime/ClockExpression.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    constexpr uint32_t clockCount = 10;

    base::Pointer<Expression> operand(int32_t value, bool general)
    {
        base::Pointer<Expression> c(new Constant(value));
        return general ? base::Pointer<Expression>(new Product(new Constant(1), c)) : c;
    }

    /** x_k - 0 <= 20 + k and 0 - x_k < -k for the first `count` clocks, and x_1 - x_2 <= 3. */
    base::Pointer<Expression> guard(uint32_t count, bool general)
    {
        base::Pointer<Expression> result;
        auto add = [&](uint32_t i, uint32_t j, int32_t bound, bool strict) {
            Constraint c;
            c.i = operand(static_cast<int32_t>(i), general);
            c.j = operand(static_cast<int32_t>(j), general);
            c.bound = operand(bound, general);
            c.strict = strict;
            result = makeConjunction(result, base::Pointer<Expression>(new ClockExpr(c)));
        };
        for (uint32_t k = 1; k <= count; ++k) {
            add(k, 0, 20 + static_cast<int32_t>(k), false);
            add(0, k, -static_cast<int32_t>(k), true);
        }
        add(1, 2, 3, false);
        return result;
    }

    void evaluateGuard(benchmark::State& run, bool general)
    {
        clearChannels();
        base::Pointer<System> system(new System);
        system->addClock("t(0)");
        for (uint32_t x = 1; x <= clockCount; ++x) {
            system->addClock("x" + std::to_string(x));
        }
        SymbolicState* state = system->allocateState();
        state->zone.setToZero();
        state->zone.up();
        const dbm::fed_t start = state->zone;
        const base::Pointer<Expression> g = guard(static_cast<uint32_t>(run.range(0)), general);
        int64_t satisfied = 0;
        for (auto _ : run) {
            state->zone = start;
            satisfied += g->evaluate(state);
        }
        benchmark::DoNotOptimize(satisfied);
        state->recycle();
        clearChannels();
    }

    void ClockGuardCached(benchmark::State& run) { evaluateGuard(run, false); }
    void ClockGuardGeneral(benchmark::State& run) { evaluateGuard(run, true); }
}

BENCHMARK(ClockGuardCached)->Arg(1)->Arg(5)->Arg(10);
BENCHMARK(ClockGuardGeneral)->Arg(1)->Arg(5)->Arg(10);
