// The guards and updates of a compiled Fischer-like model (ten processes,
// one clock each) evaluated on a symbolic state, edge by edge, as the
// successor computation does: data guard, symbolic guard (which cuts the
// zone), update. The zone is restored from a copy before each edge.

#include "compiler/Compiler.h"

#include "model/Template.h"
#include "runtime/Edge.h"
#include "runtime/SymbolicState.h"

#include <benchmark/benchmark.h>

namespace
{
    using namespace ZALT;
    using namespace ZALT::Constants;

    // Keeps the hand-built model, its compiler and the compiled system in one object, so the raw
    // edge pointers taken from the compiled system stay usable for as long as the benchmark holds
    // this object.
    struct FischerModel
    {
        TimedAutomataSystem model;
        base::Pointer<Compiler> compiler;
        base::Pointer<System> system;
        // Pointers into the compiled processes' edges, in process order and then edge order; they
        // are valid only while system is alive.
        std::vector<Edge*> edges;

        static type_t intRange(int32_t lower, int32_t upper)
        {
            return type_t::createRange(type_t::create(INT), expression_t::createConstant(lower),
                                       expression_t::createConstant(upper));
        }
        static expression_t id(const symbol_t& s) { return expression_t::createIdentifier(s); }
        static expression_t num(int32_t v) { return expression_t::createConstant(v); }
        static expression_t bin(kind_t kind, const expression_t& a, const expression_t& b, const type_t& type)
        {
            return expression_t::createBinary(kind, a, b, position_t(), type);
        }

        // Builds template P over a global lock and a clock x: A to req when the lock is free
        // (resets x), req to wait writes pid + 1 into the lock, wait to cs when x > 2 and the lock
        // still holds this process's value, wait back to req when the lock is free again, and cs
        // to A frees the lock.
        FischerModel()
        {
            const type_t boolType = type_t::create(BOOL);
            const type_t intType = type_t::create(INT);
            const type_t guardType = type_t::create(GUARD);
            // The global declared as "id" is the lock; its range 0 to 10 leaves 0 for free and
            // fits pid + 1, which runs from 1 to 10.
            const symbol_t lock = model.addVariable(model.getGlobalDeclarations(), intRange(0, 10), "id",
                                                    expression_t())->symbol;
            frame_t parameters = frame_t::createFrame();
            const symbol_t pid = parameters.addSymbol(
                "pid", type_t::createPrefix(intRange(0, 9), CONSTANT));
            template_t* t = model.addTemplate("P", parameters, true, "", "");
            const symbol_t x = model.addVariable(*t, type_t::create(CLOCK), "x", expression_t())->symbol;
            state_t* A = t->addLocation("A", expression_t(), expression_t());
            // The invariant x <= 2 on req bounds how long a process may stay before writing the
            // lock.
            state_t* req = t->addLocation("req", bin(LE, id(x), num(2), type_t::create(INVARIANT)), expression_t());
            state_t* wait = t->addLocation("wait", expression_t(), expression_t());
            state_t* cs = t->addLocation("cs", expression_t(), expression_t());
            t->initial = A->symbol;
            // Adding 1 keeps every written value apart from 0, the free value: pid 0 writes 1 and
            // pid 9 writes 10.
            const expression_t mine = bin(PLUS, id(pid), num(1), intType);
            auto edge = [&](state_t* from, state_t* to, const expression_t& guard, const expression_t& update) {
                edge_t* e = t->addEdge(from->symbol, to->symbol, false, "");
                // An empty guard or update is replaced by the constant 1, so every edge carries
                // both expressions and the benchmark never meets an empty one.
                e->guard = guard.empty() ? num(1) : guard;
                e->update = update.empty() ? num(1) : update;
            };
            auto assign = [&](const expression_t& target, const expression_t& value) {
                return bin(ASSIGN, target, value, target.getType());
            };
            edge(A, req, bin(EQ, id(lock), num(0), boolType), assign(id(x), num(0)));
            edge(req, wait, expression_t(),
                 bin(COMMA, assign(id(lock), mine), assign(id(x), num(0)), intType));
            // The clock comparison makes this conjunction a GUARD, which is the part applyGuard
            // later uses to cut the zone.
            edge(wait, cs, bin(AND, bin(GT, id(x), num(2), guardType), bin(EQ, id(lock), mine, boolType), guardType),
                 expression_t());
            edge(wait, req, bin(EQ, id(lock), num(0), boolType), assign(id(x), num(0)));
            edge(cs, A, expression_t(), assign(id(lock), num(0)));
            model.addProcess(*t);
            compiler = new Compiler(&model);
            system = compiler->compile();
            // Flattens the edges of every compiled process into one list, so each iteration visits
            // them all in a fixed order.
            for (const auto& process : system->processes) {
                for (const auto& e : process->getEdges()) {
                    edges.push_back(e.get());
                }
            }
        }
    };

    void CompiledGuardsAndUpdates(benchmark::State& run)
    {
        FischerModel fischer;
        System& system = *fischer.system;
        SymbolicState* state = system.allocateState();
        for (const auto& process : system.processes) {
            state->setLocation(process->index, process->initial);
        }
        // Zero then up gives the start zone: all clocks equal and any delay allowed.
        state->zone.setToZero();
        state->zone.up();
        // Kept as the start value because applyGuard narrows the zone; without restoring it, each
        // edge would be tested on what the previous edges left behind.
        const dbm::fed_t start = state->zone;
        int64_t enabled = 0;
        for (auto _ : run) {
            for (Edge* edge : fischer.edges) {
                state->zone = start;
                // The data guard runs first and short-circuits; applyGuard is reached only when it
                // holds, and the update runs only when both do.
                if (edge->evaluateGuard(state) && edge->applyGuard(state)) {
                    edge->assignment->evaluate(state);
                    ++enabled;
                }
            }
        }
        // Keeps the count of enabled edges live, so the guard and update calls cannot be removed
        // as unused.
        benchmark::DoNotOptimize(enabled);
        run.counters["edges"] = static_cast<double>(fischer.edges.size());
        // One item per edge evaluated, so the per-item time is the cost of one edge.
        run.SetItemsProcessed(run.iterations() * static_cast<int64_t>(fischer.edges.size()));
        // Returns the state taken from the system at the start.
        state->recycle();
    }
}

BENCHMARK(CompiledGuardsAndUpdates);
