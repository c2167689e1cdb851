/*
 * Runs code emitted by hand on the program's stack machine: a guard a < 5 && b <= c && a != c, and
 * an update that writes two cells of an array t[8], advances i and calls a function that
 * increments a counter modulo 1000. Model emits all of this once into one Program and records the
 * start label of each piece; the benchmarks then call execute or build an Expression from those
 * labels. BenchState supplies the variables as a plain vector and answers every clock query with a
 * fixed value, so only the interpreter's own work is timed. instructionsPerRun counts the
 * instructions on the straight path, used as items processed.
 */
#include "compiler/Program.h"

#include "runtime/PublicState.h"
#include "runtime/System.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    /** Integer variables in a plain array; clocks are not used here. */
    class BenchState : public PublicState
    {
    public:
        // Sixteen slots cover indices 0 to 13 used by Model; meta variables are served from the
        // same vector.
        std::vector<int32_t> variables = std::vector<int32_t>(16, 0);
        int32_t* getVariables() override { return variables.data(); }
        const int32_t* readVariables() override { return variables.data(); }
        int32_t* getMetaVariables() override { return variables.data(); }
        // The code emitted here touches no clocks, so these answers are fixed: every constraint
        // holds, resets and copies do nothing, and every clock reads 0.
        bool tighten(const constraint_t*, unsigned long) override { return true; }
        bool satisfies(uint32_t, uint32_t, int32_t) override { return true; }
        void reset(uint32_t, int32_t) override {}
        void copyClock(uint32_t, uint32_t) override {}
        const Location* getLocation(int32_t) override { return nullptr; }
        System* getSystem() const override { return nullptr; }
        void setClockValue(int32_t, double) override {}
        void getClockValue(int32_t, double* value) override { *value = 0; }
    };

    // One default position, passed to every emitted instruction.
    const ZALT::position_t here;

    /**
     * Variables 0..3 scalars a, b, c, i; 4..11 an array t[8]; 12 the
     * counter the function increments; 13 the function's entry address.
     */
    struct Model
    {
        base::Pointer<System> system{new System};
        base::Pointer<Program> program;
        int32_t guard = 0;
        int32_t update = 0;
        size_t instructionsPerRun = 0;

        Model()
        {
            for (const char* name : {"a", "b", "c", "i"}) {
                // State variables are added in order, so a, b, c and i take indices 0 to 3 and the
                // eight t cells 4 to 11.
                system->addStateVariable(name, -1000, 1000, 0);
            }
            for (int k = 0; k < 8; ++k) {
                system->addStateVariable("t", -1000, 1000, 0);
            }
            system->addStateVariable("counter", 0, 999, 0); // 12
            program = new Program(system);

            // void f() { counter = (counter + 1) % 1000; }
            int32_t function = program->newLabel();
            // Address and then value of the counter; store writes (counter + 1) % 1000 back, so
            // 999 becomes 0, and pop drops what store leaves on the stack.
            program->emit(here, op_t::push, 12);
            program->emit(here, op_t::lid, 12);
            program->emit(here, op_t::push, 1);
            program->emit(here, op_t::plus);
            program->emit(here, op_t::push, 1000);
            program->emit(here, op_t::mod);
            program->emit(here, op_t::store);
            program->emit(here, op_t::pop);
            program->emit(here, op_t::return_);
            // The function's start label is kept as a constant, index 13; the update pushes 13
            // before its call.
            system->addConstant(function); // 13
            // Measured now, while return_ is the last instruction emitted, so the count covers the
            // whole function body.
            const size_t functionLength = count(function, op_t::return_);

            // a < 5 && b <= c && a != c (short-circuit through copy and jmpz)
            guard = program->newLabel();
            std::vector<int32_t> exits;
            // Each shortCircuit follows one operand; the returned labels are patched once the end
            // is known.
            comparison(0, op_t::lt, 5);
            exits.push_back(shortCircuit());
            program->emit(here, op_t::lid, 1);
            program->emit(here, op_t::lid, 2);
            program->emit(here, op_t::le);
            exits.push_back(shortCircuit());
            program->emit(here, op_t::lid, 0);
            program->emit(here, op_t::lid, 2);
            program->emit(here, op_t::eq);
            program->emit(here, op_t::not_);
            // The label taken here is the address of the halt emitted next, so a failing operand
            // jumps straight to the end.
            const int32_t end = program->newLabel();
            for (int32_t exit : exits) {
                // The jump target sits one slot after the jmpz opcode; patching it to end makes
                // each early exit leave its copied false value as the result.
                program->patch(exit + 1, end);
            }
            program->emit(here, op_t::halt);

            // t[i] = a + b; t[(i + 1) % 8] = t[i] * 2; i = (i + 1) % 8; f();
            update = program->newLabel();
            indexed(3);
            program->emit(here, op_t::lid, 0);
            program->emit(here, op_t::lid, 1);
            program->emit(here, op_t::plus);
            program->emit(here, op_t::store);
            program->emit(here, op_t::pop);
            program->emit(here, op_t::push, 4);
            program->emit(here, op_t::lid, 3);
            program->emit(here, op_t::push, 1);
            program->emit(here, op_t::plus);
            program->emit(here, op_t::push, 8);
            program->emit(here, op_t::mod);
            // The index is (i + 1) % 8, so i = 7 writes t[0] instead of running past the array.
            program->emit(here, op_t::array, 8, 1);
            indexed(3);
            program->emit(here, op_t::load);
            program->emit(here, op_t::push, 2);
            program->emit(here, op_t::mult);
            program->emit(here, op_t::store);
            program->emit(here, op_t::pop);
            program->emit(here, op_t::push, 3);
            program->emit(here, op_t::lid, 3);
            program->emit(here, op_t::push, 1);
            program->emit(here, op_t::plus);
            program->emit(here, op_t::push, 8);
            program->emit(here, op_t::mod);
            program->emit(here, op_t::store);
            program->emit(here, op_t::pop);
            program->emit(here, op_t::push, 13);
            program->emit(here, op_t::call);
            program->emit(here, op_t::halt);

            // Both pieces run straight through (the guard holds on the bench state).
            instructionsPerRun = count(guard, op_t::halt) + count(update, op_t::halt) + functionLength;
        }

        void comparison(int32_t variable, op_t op, int32_t constant)
        {
            program->emit(here, op_t::lid, variable);
            program->emit(here, op_t::push, constant);
            program->emit(here, op);
        }

        // Leaves the false value as the result when the left operand fails.
        int32_t shortCircuit()
        {
            // copy duplicates the left operand: jmpz consumes the copy and jumps when it is 0,
            // leaving the original as the result; otherwise pop drops it and the right operand's
            // value becomes the result.
            program->emit(here, op_t::copy);
            int32_t jump = program->newLabel();
            // The 0 operand is filled in by patch once the end label exists.
            program->emit(here, op_t::jmpz, 0);
            program->emit(here, op_t::pop);
            return jump;
        }

        // The address of t[variable's value] on the stack.
        void indexed(int32_t indexVariable)
        {
            program->emit(here, op_t::push, 4);
            program->emit(here, op_t::lid, indexVariable);
            program->emit(here, op_t::array, 8, 1);
        }

        // Walks forward from start, one instruction at a time, stepping over each instruction's
        // operands, and counts up to and including the first occurrence of last; the walk ends
        // only when it finds last.
        size_t count(int32_t start, op_t last) const
        {
            const std::vector<int32_t>& code = program->getCode();
            size_t n = 0;
            for (size_t at = static_cast<size_t>(start);; ) {
                ++n;
                op_t op = static_cast<op_t>(code[at]);
                if (op == last) {
                    return n;
                }
                at += 1 + Program::getOperandCount(op);
            }
        }
    };
}

static void BM_GuardAndUpdate(benchmark::State& s)
{
    Model model;
    BenchState state;
    // b = 1 and c = 2, so b <= c holds; a starts at 0.
    state.variables[1] = 1;
    state.variables[2] = 2;
    for (auto _ : s) {
        int32_t top = model.program->execute(&state, model.guard);
        benchmark::DoNotOptimize(model.program->getStackEntry(top));
        model.program->execute(&state, model.update);
        // The mask keeps a in 0 to 3, so a < 5 always holds and the guard's first operand never
        // exits early.
        state.variables[0] = (state.variables[0] + 1) & 3;
    }
    // Items are interpreted instructions, so the rate reads as instructions per second.
    s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * model.instructionsPerRun));
    s.counters["instructions/run"] = static_cast<double>(model.instructionsPerRun);
}
BENCHMARK(BM_GuardAndUpdate);

static void BM_GuardThroughExpression(benchmark::State& s)
{
    // x < 5 && y == 2, as a compiled guard.
    Model model;
    int32_t start = model.program->newLabel();
    // Uses index 0 as x and index 1 as y, the same slots as a and b.
    model.comparison(0, op_t::lt, 5);
    int32_t exit = model.shortCircuit();
    model.comparison(1, op_t::eq, 2);
    // Patches the early exit to the address of the halt emitted next.
    model.program->patch(exit + 1, model.program->newLabel());
    model.program->emit(here, op_t::halt);
    base::Pointer<Expression> guard = model.program->createExpression(start, {0, 1}, {});
    BenchState state;
    // y = 2, so the second comparison holds; x cycles 0 to 7 by the mask below, so the guard holds
    // for x = 0 to 4, five of every eight iterations.
    state.variables[1] = 2;
    int32_t holds = 0;
    for (auto _ : s) {
        // Summing the results keeps evaluate's value in use; after 8 iterations holds is 5.
        holds += guard->evaluate(&state);
        state.variables[0] = (state.variables[0] + 1) & 7;
    }
    benchmark::DoNotOptimize(holds);
    s.SetItemsProcessed(static_cast<int64_t>(s.iterations()));
}
BENCHMARK(BM_GuardThroughExpression);
