/*
 * Tests compiler pieces outside full code generation: shared constant expressions, substitution of
 * a constant into an expression tree, release of the scope tree once the compiler is dropped,
 * evaluation into lists of values or addresses, and the environment switches. Fixture tests
 * compile a declared model and then call single compiler methods; the CompilerSwitchTest tests
 * build their own model and compiler directly and capture what compiling prints.
 */
#include "ModelFixture.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    class CompilerCoreTest : public ModelFixture
    {};

    TEST_F(CompilerCoreTest, ConstantExpressionIsSharedAndStaysInTheProgram)
    {
        compile(true);
        const size_t before = program->getCodeSize();
        base::Pointer<Expression> seven = compiler->createConstantExpression(7);
        auto* constant = dynamic_cast<Constant*>(seven.get());
        ASSERT_NE(nullptr, constant);
        EXPECT_EQ(7, constant->getValue());
        // The constant's code, push 7 and halt, is appended at the end of the program.
        EXPECT_EQ("push 7; halt", listing(static_cast<int32_t>(before)));
        // A second request for 7 returns the same object instead of emitting again.
        EXPECT_EQ(seven.get(), compiler->createConstantExpression(7).get());
        EXPECT_EQ(0, program->getPosition(before).start);
        // The constant's position spans 0 to INT32_MAX.
        EXPECT_EQ(2147483647, program->getPosition(before).end);
    }

    TEST_F(CompilerCoreTest, SubstituteConstantCopiesAndPlacesTheConstant)
    {
        frame_t frame = frame_t::createFrame();
        const sym i = frame.addSymbol("i", intType(), nullptr);
        const sym j = frame.addSymbol("j", intType(), nullptr);
        const expr original = bin(PLUS, id(i, position_t(3, 4)), bin(MULT, id(j), id(i, position_t(9, 10))));
        const std::string text = original.toString();

        // Each occurrence of i becomes 5 at that occurrence's own position (3 and 9).
        const expr result = substituteConstant(original, i, 5);
        EXPECT_EQ("5 + j * 5", result.toString());
        EXPECT_EQ(text, original.toString()); // never changed
        EXPECT_EQ(CONSTANT, result[0].getKind());
        EXPECT_EQ(3, result[0].getPosition().start);
        EXPECT_EQ(9, result[1][1].getPosition().start);
        EXPECT_TRUE(result[1][0] == original[1][0]); // other leaves are shared
        EXPECT_TRUE(substituteConstant(expr(), i, 5).empty());
    }

    TEST_F(CompilerCoreTest, DroppingTheCompilerReleasesTheTree)
    {
        declare("r", record({intType(), array(boolType(), 0, 3)}, {"x", "b"}));
        compile();
        base::Pointer<Symbol> root(compiler->getGlobalScope());
        // Dropping the compiler must leave the scope tree held only by root.
        compiler = nullptr;
        // Only this reference is left; dropping it releases every node (the
        // sanitizer build reports any leak).
        EXPECT_EQ(1, root->getReferenceCount());
        root.reset();
    }

    TEST_F(CompilerCoreTest, EvaluateIntoValuesAndAddresses)
    {
        // int f() with a static array: an element of it is an address.
        FunctionBuilder f = function("f", voidType(), {});
        const sym local = f.local("local", array(range(0, 9), 0, 2));
        const sym k = declare("k", constant(array(intType(), 0, 2)), list({num(4), num(8), num(6)}));
        compile();
        std::vector<int32_t> out{99};
        // evaluateInto appends after what out already holds and returns false for values.
        EXPECT_FALSE(compiler->evaluateInto(list({num(1), num(2), num(3)}), out, false));
        EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 99}), out);

        // The scope is set to f so its local resolves; it is reset to the global scope afterwards.
        compiler->setScope(node(f.symbol()));
        out.clear();
        // Element 1 of the local lies one cell after the local's offset.
        const int32_t element = node(f.symbol())->resolve(local)->getOffset() + 1;
        // With addresses asked for, an element yields its address and the call returns true.
        EXPECT_TRUE(compiler->evaluateInto(index(id(local), num(1)), out, true));
        EXPECT_EQ(std::vector<int32_t>{element}, out);
        out.clear();
        // An expression that is no reference yields its value (2) and returns false even when
        // addresses are asked for.
        EXPECT_FALSE(compiler->evaluateInto(bin(PLUS, num(1), num(1)), out, true));
        EXPECT_EQ(std::vector<int32_t>{2}, out);
        compiler->setScope(compiler->getGlobalScope());

        // The values the cells of a constant array may denote.
        ExpressionAnalyser::cellset_t cells;
        compiler->getAnalyser()->collectPossibleIndex(id(k), cells);
        // The whole array counts as one cell.
        EXPECT_EQ(1u, cells.size()); // the array as a whole
        ExpressionAnalyser::cellset_t elements;
        for (int32_t e = 0; e < 3; ++e) {
            elements.insert(ExpressionAnalyser::cell_t(node(k)->firstChild.get(),
                                                       static_cast<uint32_t>(offsetOf(k) + e)));
        }
        std::set<int32_t> values;
        // The three element cells give the initial values 4, 8 and 6 as a set.
        compiler->collectCellValues(elements, values);
        EXPECT_EQ((std::set<int32_t>{4, 6, 8}), values);
        std::set<uint32_t> indices;
        for (const auto& cell : elements) {
            insertCellIndex(indices, cell);
        }
        // Each element cell gives a distinct index.
        EXPECT_EQ(3u, indices.size());
    }

    // Run twice by the test suite: once as is, once with the three switches
    // set to empty values, which count as set.
    TEST(CompilerSwitchTest, SwitchesAreSetWhenTheVariablesExist)
    {
        // Each switch depends only on whether its variable exists.
        EXPECT_EQ(std::getenv("KORVAL_DEBUG_VM") != nullptr, Compiler::debugVm);
        EXPECT_EQ(std::getenv("KORVAL_COMPILE_ONLY") != nullptr, Compiler::compileOnly);
        EXPECT_EQ(std::getenv("KORVAL_FORCE_FULL_PRIORITY_ORDER") != nullptr, Compiler::forceFullPriorityOrder);
    }

    TEST(CompilerSwitchTest, DebugListingIsWrittenAndCompilingGoesOn)
    {
        TimedAutomataSystem model;
        // A minimal model: counter in 0..3 and a void function f with an empty body.
        model.addVariable(model.getGlobalDeclarations(), type_t::createRange(type_t::create(INT), expression_t::createConstant(0), expression_t::createConstant(3)), "counter", expression_t());
        function_t* f = nullptr;
        model.getGlobalDeclarations().addFunction(
            type_t::createFunction(type_t::create(VOID_TYPE), {}, {}), "f", f);
        f->body.reset(new BlockStatement(frame_t::createFrame(model.getGlobalDeclarations().frame)));
        base::Pointer<Compiler> compiler(new Compiler(&model));
        std::ostringstream captured;
        // std::cout is captured during compilation and restored even if it throws.
        std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
        base::Pointer<System> system;
        try {
            system = compiler->compile();
        } catch (...) {
            std::cout.rdbuf(saved);
            throw;
        }
        std::cout.rdbuf(saved);
        ASSERT_TRUE(system);
        // With the debug switch the output names counter and lists f's return; without it
        // compiling prints nothing.
        if (Compiler::debugVm) {
            EXPECT_NE(std::string::npos, captured.str().find("name: 'counter'"));
            EXPECT_NE(std::string::npos, captured.str().find(":counter"));
            EXPECT_NE(std::string::npos, captured.str().find("\treturn")); // the listing of f
        } else {
            EXPECT_EQ("", captured.str());
        }
    }
}
