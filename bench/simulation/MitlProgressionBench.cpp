// Rewriting an MITL formula over one step of a run: the work the MITL
// checker adds to every simulated step.

#include "../models/CompiledModel.h"
#include "../parser/GeneratedModel.h"

#include "model/Constants.h"
#include "model/Symbol.h"
#include "runtime/ConcreteState.h"
#include "runtime/System.h"
#include "simulation/Alterator.h"

#include <benchmark/benchmark.h>

namespace
{
    using base::Pointer;

    const char* const model = "<nta><declaration>int p = 1, q;</declaration><template><name>T</name>"
                              "<location id=\"a\"><name>A</name></location><init ref=\"a\"/></template>"
                              "<system>system T;</system></nta>";

    struct Formulas
    {
        Formulas() : compiled(model), state(ConcreteState::createInitial(compiled.system.get())) {}

        Pointer<MitlExpr> atom(const char* name)
        {
            const ZALT::symbol_t symbol = frame.addSymbol(name, ZALT::type_t::create(ZALT::Constants::BOOL));
            return new MitlAtom(compiled.system->findVariable(name), ZALT::expression_t::createIdentifier(symbol));
        }

        benchmodels::CompiledModel compiled;
        ZALT::frame_t frame = ZALT::frame_t::createFrame();
        std::unique_ptr<ConcreteState> state;
        Alterator alterator;
    };

    /** p U[0;100] q while p holds and q does not: one shifted copy per step. */
    void BM_RewriteUntil(benchmark::State& bench)
    {
        Formulas f;
        Pointer<MitlExpr> formula(new MitlUntil(f.atom("p"), f.atom("q"), 0, 1e9));
        for (auto _ : bench) {
            formula = f.alterator.alter(formula, f.state.get(), 1e-3);
        }
        bench.SetItemsProcessed(bench.iterations());
    }
    BENCHMARK(BM_RewriteUntil);

    /** A conjunction of n untils: the cost of a step grows with the formula. */
    void BM_RewriteConjunction(benchmark::State& bench)
    {
        Formulas f;
        Pointer<MitlExpr> formula(new MitlUntil(f.atom("p"), f.atom("q"), 0, 1e9));
        for (int64_t i = 1; i < bench.range(0); ++i) {
            formula = new MitlConj(new MitlUntil(f.atom("p"), f.atom("q"), 0, 1e9), formula);
        }
        for (auto _ : bench) {
            formula = f.alterator.alter(formula, f.state.get(), 1e-3);
        }
        bench.SetItemsProcessed(bench.iterations());
    }
    BENCHMARK(BM_RewriteConjunction)->Arg(4)->Arg(32);

    /** An atom decided at once: folding to a constant allocates nothing. */
    void BM_RewriteAtom(benchmark::State& bench)
    {
        Formulas f;
        const Pointer<MitlExpr> formula = f.atom("p");
        for (auto _ : bench) {
            benchmark::DoNotOptimize(f.alterator.alter(formula, f.state.get(), 1e-3));
        }
        bench.SetItemsProcessed(bench.iterations());
    }
    BENCHMARK(BM_RewriteAtom);
}
