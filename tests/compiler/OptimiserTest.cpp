/*
 * Checks the folding that Program applies while instructions are emitted. It compares the code
 * words of an optimising Program with those of a non-optimising one that is fed the expected
 * instructions. plain builds its own Program on a new System with folding off, so expected code
 * does not depend on the fixture, while folded feeds the fixture's program. Further tests check
 * the source position a folded instruction keeps, the error raised by a constant division by zero,
 * the barriers that labels and halt set, and the environment switch that decides the default.
 */
#include "compiler/Program.h"

#include "ProgramFixture.h"

#include <climits>
#include <cstdlib>

namespace
{
    /** The words of the instructions emitted without folding. */
    std::vector<int32_t> plain(const std::vector<Instr>& code)
    {
        Program program{base::Pointer<System>(new System)};
        program.setOptimising(false);
        for (const Instr& i : code) {
            emitInstr(program, i);
        }
        return program.getCode();
    }

    struct Case
    {
        const char* name;
        std::vector<Instr> emitted;
        std::vector<Instr> expected;
    };
}

class OptimiserTest : public ProgramFixture
{
protected:
    // Emits into whatever the fixture's program is at the time, so Rules must replace program
    // before each case, or the code of earlier cases would come before this one's.
    std::vector<int32_t> folded(const std::vector<Instr>& code)
    {
        emitAll(code);
        return program->getCode();
    }
};

TEST_F(OptimiserTest, Rules)
{
    using o = op_t;
    // The expected constants follow from the inputs. INT_MAX + 1 wraps to INT_MIN, -1 < 0 gives 1,
    // and negating INT_MIN stays INT_MIN. The third cexpri operand is twice the bound, plus one
    // when cexpr's operand is 0: 5 gives 10 strict and 11 non-strict, -3 gives -5, and INT_MAX
    // wraps to -1. An index of 2 with array {3, 4} becomes offset 8, or 9 after a constant base of
    // 1. Indices 3 and -1 stay as they are.
    const std::vector<Case> cases = {
        {"x = 3 + 4", {{o::push, {0}}, {o::push, {3}}, {o::push, {4}}, {o::plus}, {o::store}}, {{o::storeI, {0, 7}}}},
        {"product", {{o::push, {2}}, {o::push, {3}}, {o::mult}}, {{o::push, {6}}}},
        {"wrapping sum", {{o::push, {INT_MAX}}, {o::push, {1}}, {o::plus}}, {{o::push, {INT_MIN}}}},
        {"comparison", {{o::push, {-1}}, {o::push, {0}}, {o::lt}}, {{o::push, {1}}}},
        {"division stays", {{o::push, {7}}, {o::push, {0}}, {o::div}}, {{o::push, {7}}, {o::push, {0}}, {o::div}}},
        {"shift stays", {{o::push, {1}}, {o::push, {-1}}, {o::blsh}}, {{o::push, {1}}, {o::push, {-1}}, {o::blsh}}},
        {"negated minimum", {{o::push, {INT_MIN}}, {o::uminus}}, {{o::push, {INT_MIN}}}},
        {"not", {{o::push, {0}}, {o::not_}}, {{o::push, {1}}}},
        {"strict constraint", {{o::push, {1}}, {o::push, {2}}, {o::push, {5}}, {o::cexpr, {1}}}, {{o::cexpri, {1, 2, 10}}}},
        {"non-strict constraint", {{o::push, {1}}, {o::push, {2}}, {o::push, {5}}, {o::cexpr, {0}}}, {{o::cexpri, {1, 2, 11}}}},
        {"negative constraint", {{o::push, {0}}, {o::push, {1}}, {o::push, {-3}}, {o::cexpr, {0}}}, {{o::cexpri, {0, 1, -5}}}},
        {"huge constraint wraps", {{o::push, {0}}, {o::push, {1}}, {o::push, {INT_MAX}}, {o::cexpr, {0}}}, {{o::cexpri, {0, 1, -1}}}},
        {"rational", {{o::push, {5}}, {o::push, {2}}, {o::opRational2Double}}, {doublePush(2.5)}},
        {"integer to double", {{o::push, {3}}, {o::opInt2Double}}, {doublePush(3.0)}},
        {"constant index", {{o::push, {2}}, {o::array, {3, 4}}}, {{o::push, {8}}, {o::plus}}},
        {"constant index after a base", {{o::push, {1}}, {o::push, {2}}, {o::array, {3, 4}}}, {{o::push, {9}}}},
        {"index too large", {{o::push, {3}}, {o::array, {3, 4}}}, {{o::push, {3}}, {o::array, {3, 4}}}},
        {"negative index", {{o::push, {-1}}, {o::array, {3, 4}}}, {{o::push, {-1}}, {o::array, {3, 4}}}},
        {"block copy", {{o::push, {0}}, {o::push, {1}}, {o::loadN, {2}}, {o::storeN, {2}}},
         {{o::push, {0}}, {o::push, {1}}, {o::assignN, {2}}}},
        {"block sizes differ", {{o::push, {0}}, {o::push, {1}}, {o::loadN, {2}}, {o::storeN, {3}}},
         {{o::push, {0}}, {o::push, {1}}, {o::loadN, {2}}, {o::storeN, {3}}}},
        {"single load", {{o::push, {3}}, {o::loadN, {1}}}, {{o::lid, {3}}}},
        {"single store", {{o::push, {0}}, {o::push, {5}}, {o::storeN, {1}}}, {{o::storeI, {0, 5}}}},
        {"load of a variable", {{o::push, {1}}, {o::load}}, {{o::lid, {1}}}},
        {"constant variable", {{o::lid, {4}}}, {{o::push, {42}}}},
        {"load of a constant", {{o::push, {4}}, {o::load}}, {{o::push, {42}}}},
        {"clock number", {{o::lid, {7}}}, {{o::push, {1}}}},
        {"adding zero", {{o::lid, {0}}, {o::push, {0}}, {o::plus}}, {{o::lid, {0}}}},
        {"times one", {{o::lid, {0}}, {o::push, {1}}, {o::mult}}, {{o::lid, {0}}}},
        {"times zero stays", {{o::lid, {0}}, {o::push, {0}}, {o::mult}}, {{o::lid, {0}}, {o::push, {0}}, {o::mult}}},
        {"variable copy", {{o::lid, {0}}, {o::lid, {1}}, {o::load}, {o::store}}, {{o::lid, {0}}, {o::lid, {1}}, {o::assignN, {1}}}},
        {"dropped store", {{o::push, {0}}, {o::push, {5}}, {o::store}, {o::pop}}, {{o::storeIPop, {0, 5}}}},
        {"copied constant", {{o::push, {3}}, {o::copy}, {o::mult}}, {{o::push, {9}}}},
        {"double negation of a test", {{o::lid, {0}}, {o::lid, {1}}, {o::lt}, {o::not_}, {o::not_}}, {{o::lid, {0}}, {o::lid, {1}}, {o::lt}}},
        {"double negation of a value stays", {{o::lid, {0}}, {o::not_}, {o::not_}}, {{o::lid, {0}}, {o::not_}, {o::not_}}},
        {"swap", {{o::lid, {0}}, {o::push, {3}}, {o::swap}}, {{o::push, {3}}, {o::lid, {0}}}},
        {"swap then fold", {{o::push, {7}}, {o::push, {3}}, {o::swap}, {o::lt}}, {{o::push, {1}}}},
    };
    for (const Case& c : cases) {
        // Each case gets a new Program on the fixture's system with folding switched on
        // explicitly, so it starts from empty code whatever the environment default is.
        program = new Program(system);
        program->setOptimising(true);
        EXPECT_EQ(folded(c.emitted), plain(c.expected)) << c.name;
    }
}

TEST_F(OptimiserTest, FoldedInstructionKeepsThePositionOfTheFirst)
{
    // These five instructions fold into one storeI {0, 7}, three words long, and every one of
    // those words must carry start 1 from the first push.
    program->emit(ZALT::position_t(1, 2), op_t::push, 0);
    program->emit(ZALT::position_t(3, 4), op_t::push, 3);
    program->emit(ZALT::position_t(5, 6), op_t::push, 4);
    program->emit(ZALT::position_t(7, 8), op_t::plus);
    program->emit(ZALT::position_t(9, 10), op_t::store);
    ASSERT_EQ(program->getCodeSize(), 3u);
    for (size_t address = 0; address < 3; ++address) {
        EXPECT_EQ(program->getPosition(address).start, 1) << address;
    }
}

TEST_F(OptimiserTest, ConstantDivisionByZeroFailsAtEmission)
{
    // The exception must carry (11, 12), the position of the first push, and not the conversion's
    // own (15, 16).
    program->emit(ZALT::position_t(11, 12), op_t::push, 5);
    program->emit(ZALT::position_t(13, 14), op_t::push, 0);
    try {
        program->emit(ZALT::position_t(15, 16), op_t::opRational2Double);
        ADD_FAILURE() << "emitted";
    } catch (const CannotEvaluateExpression& error) {
        EXPECT_STREQ(error.what(), "Division by zero");
        EXPECT_EQ(error.getPosition(), std::make_pair(11, 12));
    }
}

TEST_F(OptimiserTest, NothingFoldsAcrossALabel)
{
    // The label between the pushes stops push 2 from joining push 3 and mult, so all three stay as
    // emitted.
    program->emit(ZALT::position_t(), op_t::push, 2);
    program->newLabel();
    program->emit(ZALT::position_t(), op_t::push, 3);
    program->emit(ZALT::position_t(), op_t::mult);
    EXPECT_EQ(program->getCode(), plain({{op_t::push, {2}}, {op_t::push, {3}}, {op_t::mult}}));
    // Nor across the end of a piece.
    program->emit(ZALT::position_t(), op_t::halt);
    program->emit(ZALT::position_t(), op_t::push, 4);
    program->emit(ZALT::position_t(), op_t::plus);
    // The 9 words are 2 + 2 + 1 for the unfolded product, 1 for halt, and 2 + 1 for push 4 and
    // plus, which must not fold across halt.
    EXPECT_EQ(program->getCodeSize(), 9u);
}

TEST(OptimiserSwitchTest, EnvironmentDecidesTheDefault)
{
    // Run twice by the test suite: once without the switch, once with it set to an empty value.
    const bool disabled = std::getenv("KORVAL_DISABLE_OPTIMISER") != nullptr;
    Program program{base::Pointer<System>(new System)};
    program.emit(ZALT::position_t(), op_t::push, 2);
    program.emit(ZALT::position_t(), op_t::push, 3);
    program.emit(ZALT::position_t(), op_t::mult);
    // Unfolded, push 2, push 3 and mult take 5 words; folded, they become push 6 in 2 words.
    EXPECT_EQ(program.getCodeSize(), disabled ? 5u : 2u);
}
