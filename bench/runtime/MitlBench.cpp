// The operations a statistical checker performs on an MITL formula at every
// step of every run: it builds a rewritten node over operands it keeps,
// asks whether a next operator remains, and collects the atoms to evaluate.

#include "model/Constants.h"
#include "model/Symbol.h"
#include "runtime/MitlExpression.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
    /** Alternating untils and conjunctions over atoms a0, a1, ...: depth + 1 atoms. */
    base::Pointer<MitlExpr> chain(int64_t depth)
    {
        ZALT::frame_t frame = ZALT::frame_t::createFrame();
        auto atom = [&](int64_t k) {
            const ZALT::symbol_t s = frame.addSymbol("a" + std::to_string(k), ZALT::type_t::create(ZALT::Constants::BOOL));
            return base::Pointer<MitlExpr>(
                new MitlAtom(new Constant(static_cast<int32_t>(k & 1)), ZALT::expression_t::createIdentifier(s)));
        };
        base::Pointer<MitlExpr> f = atom(0);
        for (int64_t k = 1; k <= depth; ++k) {
            if (k % 2 == 0) {
                f = new MitlUntil(atom(k), f, 0, 10);
            } else {
                f = new MitlConj(f, atom(k));
            }
        }
        return f;
    }

    void rebuildUntilNode(benchmark::State& run)
    {
        const base::Pointer<MitlExpr> left = chain(4);
        const base::Pointer<MitlExpr> right = chain(4);
        for (auto _ : run) {
            base::Pointer<MitlExpr> node(new MitlUntil(left, right, 0.5, 10));
            benchmark::DoNotOptimize(node.get());
        }
    }
    BENCHMARK(rebuildUntilNode);

    void hasNextWithoutNext(benchmark::State& run)
    {
        const base::Pointer<MitlExpr> f = chain(run.range(0));
        for (auto _ : run) {
            benchmark::DoNotOptimize(f->hasNext());
        }
    }
    BENCHMARK(hasNextWithoutNext)->Arg(4)->Arg(32);

    void obtainAtoms(benchmark::State& run)
    {
        const base::Pointer<MitlExpr> f = chain(run.range(0));
        std::vector<base::Pointer<Expression>> atoms;
        for (auto _ : run) {
            atoms.clear();
            f->obtainAtomicExpressions(atoms);
            benchmark::DoNotOptimize(atoms.data());
        }
    }
    BENCHMARK(obtainAtoms)->Arg(4)->Arg(32);
}
