/*
 * Checks how the Compiler turns expressions into runtime Expression objects. Constants and plain
 * variables come back as shared Constant or variable objects, and anything else becomes a
 * ProgramExpression over a code piece whose listing, read set and result are checked. Real-mode
 * pieces end in opDoubleRet and pass their value through state.realResult; clock subscripts give
 * clock sets to sup and inf expressions, and system-wide before and after updates run as
 * expressions. The last tests check the rows that compile-only mode writes, including that a
 * failed compilation leaves none for the next one.
 */
#include "ModelFixture.h"

#include "model/Template.h"
#include "runtime/ClockExpression.h"
#include "runtime/Variable.h"

#include <cstdlib>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    class RuntimeExpressionTest : public ModelFixture
    {
    protected:
        /** The listing of the piece a compile call appended. */
        template <class F>
        std::string pieceOf(F compileIt)
        {
            // The code size before the call marks where the new piece starts, so the listing shows
            // only what compileIt appended.
            const int32_t start = static_cast<int32_t>(program->getCodeSize());
            compileIt();
            return listing(start);
        }
        static type doubleType() { return type::create(DOUBLE); }
    };

    TEST_F(RuntimeExpressionTest, ConstantsAndVariablesNeedNoProgramExpression)
    {
        const sym v = declare("v", range(0, 9));
        const sym k = declare("k", constant(intType()), num(4));
        compile(true);
        const base::Pointer<Expression> five = compiler->compileExpression(num(5));
        ASSERT_TRUE(five->isConstant());
        EXPECT_EQ(five->evaluate(nullptr), 5);
        // Compiling 5 again returns the same Constant object.
        EXPECT_EQ(compiler->compileExpression(num(5)).get(), five.get());

        const base::Pointer<Expression> variable = compiler->compileExpression(id(v));
        EXPECT_EQ(variable.get(), system->variables[static_cast<size_t>(offsetOf(v))].get());

        // The constant k folds to a Constant 4 instead of a load.
        const base::Pointer<Expression> folded = compiler->compileExpression(id(k));
        ASSERT_NE(dynamic_cast<Constant*>(folded.get()), nullptr);
        EXPECT_EQ(folded->evaluate(nullptr), 4);

        // Anything else runs its piece and knows what it reads.
        const base::Pointer<Expression> sum = compiler->compileExpression(bin(PLUS, id(v), num(1)));
        ASSERT_NE(dynamic_cast<ProgramExpression*>(sum.get()), nullptr);
        EXPECT_EQ(sum->reads, (std::set<uint32_t>{static_cast<uint32_t>(offsetOf(v))}));
        state.system = system.get();
        // state.variables is indexed by the StateVariable's own offset, not by its index in
        // system->variables.
        state.variables[static_cast<size_t>(dynamic_cast<StateVariable&>(*variable).getOffset())] = 6;
        EXPECT_EQ(sum->evaluate(&state), 7);
    }

    TEST_F(RuntimeExpressionTest, RealModePieces)
    {
        const sym x = declare("x", clockType());
        const sym n = declare("n", range(0, 9));
        compile(true);
        // A clock variable evaluates to its clock number, which the piece pushes before
        // opDoubleLoad.
        const std::string clockNumber = std::to_string(system->variables[static_cast<size_t>(offsetOf(x))]->evaluate(nullptr));
        EXPECT_EQ(pieceOf([&] { compiler->compileExpression(id(x), 1); }),
                  "push " + clockNumber + "; opDoubleLoad; opDoubleRet; halt");
        EXPECT_EQ(pieceOf([&] { compiler->compileExpression(id(n), 1); }),
                  "lid " + std::to_string(offsetOf(n)) + "; opInt2Double; opDoubleRet; halt");
        EXPECT_TRUE(system->integerOnly);
        // integerOnly holds until a double literal is compiled and is false afterwards.
        EXPECT_EQ(pieceOf([&] { compiler->compileExpression(expr::createDouble(2.5), 1); }),
                  "opDoublePush 2.5; opDoubleRet; halt");
        EXPECT_FALSE(system->integerOnly);

        // Optimising is off so 1/3 stays as two pushes and opRational2Double rather than folding.
        program->setOptimising(false);
        EXPECT_EQ(pieceOf([&] { compiler->compileExpression(bin(FRACTION, num(1), num(3), doubleType()), 1); }),
                  "push 1; push 3; opRational2Double; opDoubleRet; halt");

        // The value travels through the state; the int result is 0.
        const base::Pointer<Expression> third = compiler->compileExpression(bin(FRACTION, num(1), num(3), doubleType()), 1);
        state.system = system.get();
        // The int result of a real piece is 0; its value is found in state.realResult.
        EXPECT_EQ(third->evaluate(&state), 0);
        EXPECT_DOUBLE_EQ(state.realResult, 1.0 / 3.0);
    }

    TEST_F(RuntimeExpressionTest, RealTypedConditionalIsNoLiteral)
    {
        const sym b = declare("b", boolType());
        compile(true);
        const expr conditional = cond(id(b), expr::createDouble(1.5), expr::createDouble(2.5), doubleType());
        // A real-typed conditional with literal branches is refused with CompileError.
        EXPECT_THROW(compiler->compileExpression(conditional, 1), CompileError);
    }

    TEST_F(RuntimeExpressionTest, ReadSetsHoldEveryCellASubscriptMaySelect)
    {
        const sym a = declare("a", array(intType(), 0, 3));
        const sym i = declare("i", range(1, 2));
        const sym c = declare("c", array(clockType(), 0, 2));
        const sym j = declare("j", range(0, 1));
        compile(true);
        const uint32_t a0 = static_cast<uint32_t>(offsetOf(a));
        const uint32_t iAt = static_cast<uint32_t>(offsetOf(i));
        const base::Pointer<Expression> element = compiler->compileExpression(index(id(a), id(i)));
        // i lies in [1,2], so the read set holds a0 + 1, a0 + 2 and i, but not a0 or a0 + 3.
        EXPECT_TRUE(element->reads.count(a0 + 1));
        EXPECT_TRUE(element->reads.count(a0 + 2));
        EXPECT_TRUE(element->reads.count(iAt));
        EXPECT_FALSE(element->reads.count(a0));
        EXPECT_FALSE(element->reads.count(a0 + 3));

        const uint32_t c0 = static_cast<uint32_t>(offsetOf(c));
        std::set<uint32_t> expected;
        for (uint32_t k = 0; k < 2; ++k) {
            expected.insert(static_cast<uint32_t>(system->variables[c0 + k]->evaluate(nullptr)));
        }
        // With j in [0,1], both sup and inf carry the clock numbers of c[0] and c[1]; inf comes
        // back as a ClockInfExpr.
        const base::Pointer<ClockSupExpr> sup = compiler->compileSupExpression(index(id(c), id(j)));
        EXPECT_EQ(sup->getClocks(), expected);
        const base::Pointer<ClockSupExpr> inf = compiler->compileInfExpression(index(id(c), id(j)));
        EXPECT_NE(dynamic_cast<ClockInfExpr*>(inf.get()), nullptr);
        EXPECT_EQ(inf->getClocks(), expected);
        // The inner piece computes the clock number.
        state.system = system.get();
        // Setting j to 1 through its StateVariable offset makes the inner piece compute c[1]'s
        // clock number.
        state.variables[static_cast<size_t>(dynamic_cast<StateVariable&>(*system->variables[offsetOf(j)]).getOffset())] = 1;
        EXPECT_EQ(sup->getClock()->evaluate(&state), system->variables[c0 + 1]->evaluate(nullptr));
    }

    TEST_F(RuntimeExpressionTest, SystemUpdatesRunBeforeAndAfter)
    {
        const sym v = declare("v", range(0, 9));
        model.setBeforeUpdate(assign(ASSIGN, id(v), num(3)));
        model.setAfterUpdate(assign(ASSIGN, id(v), bin(PLUS, id(v), num(1))));
        compile(true);
        ASSERT_TRUE(system->beforeUpdate);
        ASSERT_TRUE(system->afterUpdate);
        state.system = system.get();
        // Run in order, the before update sets v to 3 and the after update raises it to 4.
        system->beforeUpdate->evaluate(&state);
        system->afterUpdate->evaluate(&state);
        const int32_t at = dynamic_cast<StateVariable&>(*system->variables[offsetOf(v)]).getOffset();
        EXPECT_EQ(state.variables[static_cast<size_t>(at)], 4);
        EXPECT_EQ(system->afterUpdate->writes, (std::set<uint32_t>{static_cast<uint32_t>(offsetOf(v))}));
    }

    TEST_F(RuntimeExpressionTest, NoSystemUpdatesWithoutExpressions)
    {
        compile(true);
        // A model without update expressions leaves both pointers empty.
        EXPECT_FALSE(system->beforeUpdate);
        EXPECT_FALSE(system->afterUpdate);
    }

    // Runs with and without KORVAL_COMPILE_ONLY (see CMakeLists.txt).
    class ExpressionRowsTest : public RuntimeExpressionTest
    {
    };

    TEST_F(ExpressionRowsTest, OneRowPerPieceWhileCompilingOnly)
    {
        // Behind the first variable and b, x and y land at indices 2 and 3.
        declare("b", range(0, 1));
        const sym x = declare("x", range(0, 9));
        const sym y = declare("y", range(0, 9));
        compileQuietly(true);
        ASSERT_EQ(offsetOf(x), 2);
        ASSERT_EQ(offsetOf(y), 3);
        const size_t size = program->getCodeSize();
        // The code is padded with nops to exactly 17 words so the update's piece starts at 17
        // whatever the setup emitted.
        ASSERT_LE(size, 17u);
        if (size < 17) {
            program->reserve(position_t(), static_cast<int32_t>(17 - size));
        }
        // The row stream is static and shared, so it is emptied to compare only this test's rows.
        Compiler::expressionRows().str("");
        compiler->compileUpdate(assign(ASSIGN, id(x), bin(PLUS, id(y), num(1))));
        const int32_t five = static_cast<int32_t>(program->getCodeSize());
        compiler->compileExpression(num(5));
        compiler->compileExpression(num(5));
        const std::string rows = Compiler::expressionRows().str();
        if (Compiler::compileOnly) {
            // The update's row reads 17:3:2, whose 3 and 2 match y's and x's indices; each num(5)
            // appends its own three-word piece, so the second row starts at five + 3.
            EXPECT_EQ(rows, "17:3:2:x = y + 1\n" + std::to_string(five) + ":::5\n" + std::to_string(five + 3)
                                + ":::5\n");
        } else {
            EXPECT_EQ(rows, "");
        }
    }
}

namespace
{
    TEST_F(ExpressionRowsTest, RowsOfAFailedCompilationNeverReachALaterDump)
    {
        {
            // The second location's invariant bound cannot be encoded: compilation fails after rows were written.
            TimedAutomataSystem failing;
            const sym x = failing.addVariable(failing.getGlobalDeclarations(), clockType(), "x", expr())->symbol;
            const sym big = failing.addVariable(failing.getGlobalDeclarations(), range(0, 1073741823), "big", expr())->symbol;
            template_t* t = failing.addTemplate("P", frame_t::createFrame(), true, "", "");
            t->initial = t->addLocation("A", bin(LE, id(x), num(5), type::create(INVARIANT)), expr())->symbol;
            t->addLocation("B", bin(LE, id(x), id(big), type::create(INVARIANT)), expr());
            failing.addProcess(*t);
            base::Pointer<Compiler> first(new Compiler(&failing));
            std::ostringstream captured;
            // cout goes to a buffer while the failing compilation runs and is restored after
            // EXPECT_THROW, which catches the error.
            std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
            EXPECT_THROW(first->compile(), CompileError);
            std::cout.rdbuf(saved);
            // Rows exist after the failure exactly when compile-only mode is on.
            EXPECT_EQ(Compiler::compileOnly, !Compiler::expressionRows().str().empty());
        }
        // A fresh compilation must find no rows, location rows or initial locations left from the
        // failed one.
        compileQuietly(true);
        EXPECT_EQ(Compiler::expressionRows().str(), "");
        EXPECT_EQ(Compiler::locationRows().str(), "");
        EXPECT_TRUE(Compiler::initialLocations().empty());
    }
}
