#include "model/System.h"
#include "parser/SystemBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    // A left-associative sum of n terms x + 1 + 1 ..., as the grammar hands
    // it over: every operator pops two operands and pushes one node.
    void BM_SumChain(benchmark::State& state)
    {
        const int64_t terms = state.range(0);
        TimedAutomataSystem system;
        SystemBuilder builder(&system);
        builder.typeInt(0);
        builder.typeDuplicate();
        builder.declVar("x", false);
        builder.typePop();
        for (auto _ : state) {
            builder.setPosition(0, 1);
            builder.exprId("x");
            for (int64_t i = 1; i < terms; ++i) {
                builder.exprNar(1);
                builder.exprBinary(PLUS);
            }
            builder.exprStatement();  // outside a body: popped and dropped
        }
        state.SetItemsProcessed(state.iterations() * terms);
    }
    BENCHMARK(BM_SumChain)->Arg(16)->Arg(1000);

    // One edge of a template with a select, a guard, a synchronisation and
    // an update, the labels of a typical model.
    void BM_Edge(benchmark::State& state)
    {
        TimedAutomataSystem system;
        SystemBuilder builder(&system);
        builder.typeChannel(0);
        builder.typeDuplicate();
        builder.declVar("c", false);
        builder.typePop();
        builder.procBegin("T", true, "", "");
        builder.procState("A", false, false);
        builder.procState("B", false, false);
        builder.typeInt(0);
        builder.typeDuplicate();
        builder.declVar("v", false);
        builder.typePop();
        for (auto _ : state) {
            builder.procEdgeBegin("A", "B", false, "");
            builder.exprNar(0);
            builder.exprNar(3);
            builder.typeBoundedInt(0);
            builder.procSelect("i");
            builder.exprId("v");
            builder.exprId("i");
            builder.exprBinary(LT);
            builder.procGuard();
            builder.exprId("c");
            builder.procSync(1);
            builder.exprId("v");
            builder.exprId("i");
            builder.exprAssignment(ASSIGN);
            builder.procUpdate();
            builder.procEdgeEnd("A", "B");
        }
        builder.procEnd();
    }
    BENCHMARK(BM_Edge);
}
