/*
 * Measures four compiler paths on models built directly in code: compiling a growing list of
 * global declarations, running a guard compiled into the program with optimisation on, the
 * analyser's range of a long sum, and compile-time evaluation of a constant expression. Each
 * benchmark builds and compiles its model before the timed loop, so only the call inside the loop
 * is measured.
 */
#include "compiler/Compiler.h"

#include "model/Declarations.h"
#include "model/System.h"

#include "../../tests/runtime/TestState.h"

#include <benchmark/benchmark.h>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    type_t range(int32_t lower, int32_t upper)
    {
        return type_t::createRange(type_t::create(INT), expression_t::createConstant(lower),
                                   expression_t::createConstant(upper));
    }

    expression_t binary(kind_t kind, const expression_t& a, const expression_t& b, const type_t& type)
    {
        return expression_t::createBinary(kind, a, b, position_t(), type);
    }

    /** A model of n global declarations: ints, arrays of 8 and records of 3. */
    void declare(TimedAutomataSystem& model, int n)
    {
        // One element type is shared by all three kinds: the plain int, the 8 array cells (indices
        // 0 to 7) and the record fields a and c all range over 0 to 100.
        const type_t element = range(0, 100);
        const type_t array = type_t::createArray(element, range(0, 7));
        const type_t record = type_t::createStruct({element, type_t::create(BOOL), element}, {"a", "b", "c"});
        for (int k = 0; k < n; ++k) {
            // Kinds rotate by k % 3: k = 0 is an int, 1 an array, 2 a record, 3 an int again; for
            // n = 100 that is 34 ints, 33 arrays and 33 records.
            const type_t& t = k % 3 == 0 ? element : (k % 3 == 1 ? array : record);
            model.addVariable(model.getGlobalDeclarations(), t, "v" + std::to_string(k), expression_t());
        }
    }

    void BM_CompileDeclarations(benchmark::State& s)
    {
        TimedAutomataSystem model;
        declare(model, static_cast<int>(s.range(0)));
        for (auto _ : s) {
            // A new compiler is made in every iteration, so each one compiles the whole
            // declaration list from the start.
            base::Pointer<Compiler> compiler(new Compiler(&model));
            benchmark::DoNotOptimize(compiler->compile());
        }
        // One item per declaration, so the rate is comparable between 100 and 3000.
        s.SetItemsProcessed(s.iterations() * s.range(0));
    }
    BENCHMARK(BM_CompileDeclarations)->Arg(100)->Arg(3000);

    /** a[i] + 2 * j > 5 && i != j, compiled with folding and run on a state. */
    void BM_CompiledGuard(benchmark::State& s)
    {
        TimedAutomataSystem model;
        declarations_t& globals = model.getGlobalDeclarations();
        // a holds 4 cells of range 0 to 9 (indices 0 to 3); i and j range over 0 to 3, so a[i]
        // stays in bounds.
        const symbol_t a = model.addVariable(globals, type_t::createArray(range(0, 9), range(0, 3)), "a",
                                             expression_t())->symbol;
        const symbol_t i = model.addVariable(globals, range(0, 3), "i", expression_t())->symbol;
        const symbol_t j = model.addVariable(globals, range(0, 3), "j", expression_t())->symbol;
        base::Pointer<Compiler> compiler(new Compiler(&model));
        // The model is compiled first; the guard's code is then appended to the same program,
        // starting at the label taken just before it is emitted.
        base::Pointer<System> system = compiler->compile();
        base::Pointer<Program> program = compiler->getProgram();
        program->setOptimising(true);
        const type_t intType = type_t::create(INT);
        const type_t boolType = type_t::create(BOOL);
        const expression_t element = binary(ARRAY, expression_t::createIdentifier(a), expression_t::createIdentifier(i),
                                            range(0, 9));
        const expression_t sum = binary(PLUS, element,
                                        binary(MULT, expression_t::createConstant(2), expression_t::createIdentifier(j),
                                               intType),
                                        intType);
        const expression_t guard =
            binary(AND, binary(GT, sum, expression_t::createConstant(5), boolType),
                   binary(NEQ, expression_t::createIdentifier(i), expression_t::createIdentifier(j), boolType),
                   boolType);
        const int32_t start = program->newLabel();
        compiler->emitValue(guard);
        // halt closes the guard's code, so evaluation stops at the end of this expression.
        program->emit(position_t(), op_t::halt);
        base::Pointer<Expression> compiled = program->createExpression(start, {}, {});
        TestState state(16, 4, 4);
        // Assuming a's four cells come first and then i and j, this gives i = 1 and j = 2: a[1] +
        // 2 * 2 = 4 + 4 = 8 > 5 and 1 != 2, so the guard holds.
        state.variables = {3, 4, 5, 6, 1, 2};
        for (auto _ : s) {
            benchmark::DoNotOptimize(compiled->evaluate(&state));
        }
    }
    BENCHMARK(BM_CompiledGuard);

    /** The range of a sum of 64 variables. */
    void BM_RangeOfSum(benchmark::State& s)
    {
        TimedAutomataSystem model;
        const symbol_t v = model.addVariable(model.getGlobalDeclarations(), range(-5, 5), "v", expression_t())->symbol;
        base::Pointer<Compiler> compiler(new Compiler(&model));
        // The analyser used in the loop is taken from this compiler, which has compiled the model
        // first.
        compiler->compile();
        expression_t sum = expression_t::createIdentifier(v);
        // Starting from one term, k = 1 to 63 adds 63 more for 64 in all, nested to the left; with
        // v in -5 to 5 the sum lies within -320 to 320.
        for (int k = 1; k < 64; ++k) {
            sum = binary(PLUS, sum, expression_t::createIdentifier(v), type_t::create(INT));
        }
        for (auto _ : s) {
            benchmark::DoNotOptimize(compiler->getAnalyser()->getRange(sum));
        }
    }
    BENCHMARK(BM_RangeOfSum);

    /** Compile-time evaluation of a small constant expression. */
    void BM_EvaluateConstant(benchmark::State& s)
    {
        TimedAutomataSystem model;
        base::Pointer<Compiler> compiler(new Compiler(&model));
        compiler->compile();
        // (2 + 3) * 7, which comes to 35.
        const expression_t e = binary(MULT, binary(PLUS, expression_t::createConstant(2),
                                                   expression_t::createConstant(3), type_t::create(INT)),
                                      expression_t::createConstant(7), type_t::create(INT));
        for (auto _ : s) {
            benchmark::DoNotOptimize(compiler->evaluate(e));
        }
    }
    BENCHMARK(BM_EvaluateConstant);
}
