// Copying, pooling, comparing, hashing, updating, checking, stepping back
// and writing symbolic states of a Fischer-like network: 10 processes, one shared int,
// 10 clocks and the reference clock.

#include "base/Hash.h"
#include "dbm/Bound.h"
#include "runtime/ChannelTable.h"
#include "runtime/Edge.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace
{
    // Sets the number of processes, the clocks x1..x10 (clock 0 is the reference) and the largest
    // value id takes (p + 1 for process 9).
    constexpr int processCount = 10;

    /** x_i - x_j within a bound, tightening the state as a compiled invariant does. */
    class Bound : public Expression
    {
    public:
        // Holds clock indices i and j and a bound already encoded by dbm::boundLE, so the
        // constraint reads x_i - x_j <= bound.
        Bound(uint32_t i, uint32_t j, int32_t bound) : constraint{i, j, bound} { isTrivial = false; }
        void accept(ExpressionVisitor&) override {}
        base::Pointer<Expression> negate() override { return nullptr; }
        // Tightens the state's zone by the single constraint and turns tighten's result into 1 or
        // 0.
        int32_t evaluate(PublicState* state) override { return state->tighten(&constraint, 1) ? 1 : 0; }

    private:
        constraint_t constraint;
    };

    /** variable := value (a clock variable resets its clock). */
    class Assign : public TrivialExpression
    {
    public:
        Assign(Variable* variable, int32_t value) : variable(variable), value(value) {}
        void accept(ExpressionVisitor&) override {}
        // Returns 1 when setValue reports success and 0 otherwise; for a clock variable the value
        // is the reset value.
        int32_t evaluate(PublicState* state) override { return variable->setValue(state, value) ? 1 : 0; }

    private:
        // Not owned here: it points at a variable held by the System.
        Variable* variable;
        int32_t value;
    };

    struct Fischer
    {
        // Created before the constructor body runs, so the clocks and processes can be added to it
        // there; id stays null until the constructor sets it.
        base::Pointer<System> system{new System};
        StateVariable* id = nullptr;

        Fischer()
        {
            // Clears the channel table first, because each benchmark builds its own model.
            clearChannels();
            // The reference clock is added first, so process p's clock gets index p + 1, which the
            // rest of the constructor relies on.
            system->addClock("t(0)");
            for (int p = 0; p < processCount; ++p) {
                system->addClock("P" + std::to_string(p) + ".x");
            }
            id = system->addStateVariable("id", 0, processCount, 0);
            const char* names[] = {"A", "req", "wait", "cs"};
            for (int p = 0; p < processCount; ++p) {
                base::Pointer<Process> process(new Process(4, "P" + std::to_string(p)));
                system->addProcess(process);
                // Locations are indexed 0..3 in the order of names, so make(1, ...) puts every
                // process in req and make(2, ...) in wait.
                for (int k = 0; k < 4; ++k) {
                    process->setLocation(k, system->addLocation(process->index, k, names[k], false, false));
                }
                process->initial = process->locations[0];
                const uint32_t x = static_cast<uint32_t>(p + 1);
                // req: x <= p + 3; the edge req -> wait sets id := p + 1, x := 0.
                process->locations[1]->setInvariant(new Bound(x, 0, dbm::boundLE(p + 3)), "x <= p + 3");
                // system->clocks maps a clock index to its variable index, and that Variable is
                // what the reset assigns.
                Variable* clock = system->variables[static_cast<size_t>(system->clocks[x])].get();
                base::Pointer<Edge> edge(new Edge);
                edge->source = process->locations[1];
                edge->target = process->locations[2];
                edge->setGuard(new Constant(1), new Constant(1), "");
                edge->setSync(new Constant(0), {}, "tau");
                // The comma expression performs id := p + 1 first, then resets the process's clock
                // to 0.
                edge->setAssignment(new CommaExpression(new Assign(id, p + 1), new Assign(clock, 0)), "id = p, x = 0");
                Process::EdgeList edges{edge};
                // Each process gets exactly one edge (req -> wait), which the benchmarks below
                // reach through edges.front().
                process->setEdges(edges);
            }
        }

        /** Process p at location k for every p, id = value, a zone with bounds and a diagonal. */
        SymbolicState* make(int location, int32_t value, int32_t upper)
        {
            SymbolicState* state = system->allocateState();
            for (int p = 0; p < processCount; ++p) {
                state->setLocation(p, system->processes[static_cast<size_t>(p)]->locations[static_cast<size_t>(location)]);
            }
            id->setValue(state, value);
            // setToZero followed by up gives the zone in which all clocks are equal and may grow
            // without limit, before it is bounded.
            state->zone.setToZero();
            state->zone.up();
            for (uint32_t x = 1; x <= processCount; ++x) {
                // Bounds x_k by upper + k: upper 2 gives x1 <= 3 up to x10 <= 12, and upper -1
                // gives x_k <= k - 1, which holds every x_k to 0.
                state->zone.constrain(x, 0, dbm::boundLE(upper + static_cast<int32_t>(x)));
            }
            // Adds a diagonal x1 - x2 <= 1, so the zone is not just a box of upper bounds.
            state->zone.constrain(1, 2, dbm::boundLE(1));
            return state;
        }
    };

    void BM_Clone(benchmark::State& run)
    {
        Fischer model;
        SymbolicState* state = model.make(1, 3, 2);
        for (auto _ : run) {
            SymbolicState* copy = state->clone();
            benchmark::DoNotOptimize(copy);
            // Each copy goes back at once, so every iteration measures one clone and one recycle.
            copy->recycle();
        }
        state->recycle();
    }
    BENCHMARK(BM_Clone);

    void BM_Assign(benchmark::State& run)
    {
        Fischer model;
        SymbolicState* a = model.make(1, 3, 2);
        SymbolicState* b = model.make(2, 4, 5);
        for (auto _ : run) {
            a->assign(*b);
            benchmark::ClobberMemory();
        }
        a->recycle();
        b->recycle();
    }
    BENCHMARK(BM_Assign);

    void BM_PoolTakeAndRecycle(benchmark::State& run)
    {
        Fischer model;
        // One state is made and returned before timing, so the loop takes a state that was already
        // recycled.
        model.make(0, 0, 0)->recycle();
        for (auto _ : run) {
            SymbolicState* state = model.system->allocateState();
            benchmark::DoNotOptimize(state);
            state->recycle();
        }
    }
    BENCHMARK(BM_PoolTakeAndRecycle);

    void BM_SameDiscretePart(benchmark::State& run)
    {
        Fischer model;
        const bool equal = run.range(0) != 0;
        SymbolicState* a = model.make(1, 3, 2);
        // The two states differ only in id (3 or 4); their locations and zones are built the same
        // way.
        SymbolicState* b = model.make(1, equal ? 3 : 4, 2);
        for (auto _ : run) {
            benchmark::DoNotOptimize(a->sameDiscretePart(*b));
        }
        a->recycle();
        b->recycle();
    }
    BENCHMARK(BM_SameDiscretePart)->ArgName("equal")->Arg(1)->Arg(0);

    // 0: equal states (separate zone nodes), 1: different locations, 2: included zone.
    void BM_Relation(benchmark::State& run)
    {
        Fischer model;
        SymbolicState* a = model.make(1, 3, 2);
        // Case 0 builds the same arguments into a second state; case 1 moves b to wait; case 2
        // uses upper 1, so b's bounds x_k <= 1 + k are each tighter than a's x_k <= 2 + k.
        SymbolicState* b = run.range(0) == 1 ? model.make(2, 3, 2) : model.make(1, 3, run.range(0) == 2 ? 1 : 2);
        for (auto _ : run) {
            benchmark::DoNotOptimize(SymbolicState::relation(*a, *b));
        }
        a->recycle();
        b->recycle();
    }
    BENCHMARK(BM_Relation)->ArgName("case")->Arg(0)->Arg(1)->Arg(2);

    void BM_HashDiscrete(benchmark::State& run)
    {
        Fischer model;
        SymbolicState* state = model.make(1, 3, 2);
        // Counts location pointers in 32-bit words: with 8-byte pointers 10 * 8 / 4 = 20 words.
        const size_t locationWords = processCount * sizeof(Location*) / sizeof(uint32_t);
        for (auto _ : run) {
            // Hashes the location pointers, then the variable values seeded with that hash, so
            // both discrete parts feed one value.
            uint32_t h = base_hashWords(reinterpret_cast<const uint32_t*>(state->readLocations()), locationWords, 0);
            h = base_hashWords(reinterpret_cast<const uint32_t*>(state->readVariables()),
                               state->readVariableArray().size(), h);
            benchmark::DoNotOptimize(h);
        }
        state->recycle();
    }
    BENCHMARK(BM_HashDiscrete);

    void BM_HashZone(benchmark::State& run)
    {
        Fischer model;
        SymbolicState* state = model.make(1, 3, 2);
        for (auto _ : run) {
            benchmark::DoNotOptimize(dbm::fednode_t::hash(state->zone.getNode(), 0));
        }
        state->recycle();
    }
    BENCHMARK(BM_HashZone);

    // One transition's updates (id := 1, x := 0) on a state in req; 1: buffered.
    void BM_ExecuteUpdates(benchmark::State& run)
    {
        Fischer model;
        // Arg 1 switches the system to buffered updates, so both update modes run over the same
        // edge.
        model.system->bufferedUpdates = run.range(0) != 0;
        SymbolicState* state = model.make(1, 1, 0);
        // A null-terminated edge array holding process 0's edge, which sets id := 1 and resets x1.
        Edge* edges[] = {model.system->processes[0]->edges.front().get(), nullptr};
        for (auto _ : run) {
            // Updates are applied again and again to the same state; after the first call id is 1
            // and x1 is 0.
            model.system->executeUpdates(*state, edges);
            benchmark::ClobberMemory();
        }
        state->recycle();
    }
    BENCHMARK(BM_ExecuteUpdates)->ArgName("buffered")->Arg(0)->Arg(1);

    // The invariants of ten processes in req, all holding.
    void BM_CheckInvariants(benchmark::State& run)
    {
        Fischer model;
        // With upper -1 every x_k <= k - 1 lies inside its invariant x_k <= k + 2, so every check
        // holds.
        SymbolicState* state = model.make(1, 1, -1);
        for (auto _ : run) {
            benchmark::DoNotOptimize(model.system->checkInvariants(*state, nullptr));
        }
        state->recycle();
    }
    BENCHMARK(BM_CheckInvariants);

    // The source zone of one transition (id := 1, x := 0) from the zone it
    // leads to, invariants of ten processes and the reset undone.
    void BM_StepBack(benchmark::State& run)
    {
        Fischer model;
        SymbolicState* state = model.make(1, 1, -1);
        Edge* edges[] = {model.system->processes[0]->edges.front().get(), nullptr};
        SymbolicState* target = state->clone();
        // The target is a clone with the transition's updates applied, giving the zone that
        // stepBack works back from.
        model.system->executeUpdates(*target, edges);
        for (auto _ : run) {
            // The target zone is copied each iteration, so every stepBack call starts from the
            // same input.
            dbm::fed_t zone = target->zone;
            model.system->stepBack(*state, edges, zone, nullptr, -1, nullptr);
            benchmark::DoNotOptimize(zone);
        }
        target->recycle();
        state->recycle();
    }
    BENCHMARK(BM_StepBack);

    // The state text of the line protocol; 1: minimal constraints.
    void BM_WriteState(benchmark::State& run)
    {
        Fischer model;
        SymbolicState* state = model.make(1, 1, 0);
        const bool minimal = run.range(0) != 0;
        std::ostringstream out;
        for (auto _ : run) {
            // Empties the buffer so each iteration writes the state text into an empty stream
            // instead of appending to the last one.
            out.str(std::string());
            state->writeState(out, minimal);
            benchmark::DoNotOptimize(out);
        }
        state->recycle();
    }
    BENCHMARK(BM_WriteState)->ArgName("minimal")->Arg(0)->Arg(1);
}
