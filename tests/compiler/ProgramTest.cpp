/*
 * Checks Program, which emits and runs stack code: running pieces and reading the stack top,
 * turning pieces into shared constants, plain variables or program-backed expressions, sizing the
 * int and double stacks from the pushes emitted, checkpoints, rollbacks and reserved areas that
 * bound folding, the code-size limit and operand counts. Every test starts from the fixture's
 * system and a program with optimising on, so tests that inspect raw code or run unfolded code
 * turn it off first.
 */
#include "compiler/Program.h"

#include "base/Exceptions.h"
#include "ProgramFixture.h"

#include <new>

using base::Pointer;

class ProgramTest : public ProgramFixture
{};

TEST_F(ProgramTest, RunsReturnTheIndexOfTheTop)
{
    program->setOptimising(false);
    // A start of -1 yields index 0, the value the fixture's run reads as an empty stack.
    EXPECT_EQ(program->execute(&state, -1), 0);
    int32_t onlyHalt = program->newLabel();
    program->emit(ZALT::position_t(), op_t::halt);
    EXPECT_EQ(program->execute(&state, onlyHalt), 0);
    int32_t pushFour = program->newLabel();
    program->emit(ZALT::position_t(), op_t::push, 4);
    program->emit(ZALT::position_t(), op_t::halt);
    // Stack indices are 1-based: one push leaves the top at index 1, holding 4.
    EXPECT_EQ(program->execute(&state, pushFour), 1);
    EXPECT_EQ(program->getStackEntry(1), 4);
    EXPECT_EQ(program->execute(nullptr, pushFour), 1); // no state needed for constants
}

TEST_F(ProgramTest, ConstantPiecesShareOneConstant)
{
    // A second program on its own system; the test expects both pieces that only push 5 to come
    // back as the very same Constant object, so such constants belong to no program.
    Pointer<Program> other(new Program(new System));
    int32_t here = emitAll({{op_t::push, {5}}, {op_t::halt}});
    int32_t there = other->newLabel();
    other->emit(ZALT::position_t(), op_t::push, 5);
    other->emit(ZALT::position_t(), op_t::halt);
    Pointer<Expression> first = program->createExpression(here, {}, {});
    Pointer<Expression> second = other->createExpression(there, {}, {});
    EXPECT_EQ(first.get(), second.get());
    ASSERT_NE(dynamic_cast<Constant*>(first.get()), nullptr);
    EXPECT_EQ(first->evaluate(&state), 5);
}

TEST_F(ProgramTest, SingleVariablePieceIsTheVariable)
{
    // A piece that only loads one variable gives back that variable object of the system itself,
    // with no wrapper around it.
    int32_t start = emitAll({{op_t::lid, {3}}, {op_t::halt}});
    EXPECT_EQ(program->createExpression(start, {}, {}).get(), system->variables[3].get());
}

TEST_F(ProgramTest, OtherPiecesRunTheProgram)
{
    // Optimising is off so push 5, push 1, plus stays as three instructions; folded, it would
    // become a single push and yield a Constant instead of a ProgramExpression.
    program->setOptimising(false);
    int32_t sum = emitAll({{op_t::push, {5}}, {op_t::push, {1}}, {op_t::plus}, {op_t::halt}});
    // The code reads and writes no variable, yet reads and writes equal the sets passed in: the
    // expression keeps the given sets rather than deriving them from the code.
    Pointer<Expression> expression = program->createExpression(sum, {1, 2}, {3});
    auto* compiled = dynamic_cast<ProgramExpression*>(expression.get());
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(expression->evaluate(&state), 6);
    EXPECT_EQ(expression->reads, (std::set<uint32_t>{1, 2}));
    EXPECT_EQ(expression->writes, (std::set<uint32_t>{3}));
    EXPECT_TRUE(expression->isTrivial);
    EXPECT_FALSE(expression->isConstant());

    // storeIPop leaves nothing on the stack, so evaluate returns 0 while variable 1 still receives
    // 7.
    int32_t nothing = emitAll({{op_t::storeIPop, {1, 7}}, {op_t::halt}});
    state.variables[1] = 0;
    EXPECT_EQ(program->createExpression(nothing, {}, {1})->evaluate(&state), 0);
    EXPECT_EQ(state.variables[1], 7);
}

TEST_F(ProgramTest, ExpressionKeepsItsProgramAlive)
{
    int32_t start = emitAll({{op_t::lid, {0}}, {op_t::push, {2}}, {op_t::mult}, {op_t::halt}});
    Pointer<Expression> expression = program->createExpression(start, {0}, {});
    // Dropping the fixture's own references leaves the expression as the only holder, so it must
    // keep its program alive by itself for the evaluation to work.
    program.reset();
    system.reset();
    state.variables[0] = 21;
    EXPECT_EQ(expression->evaluate(&state), 42);
}

TEST_F(ProgramTest, StacksGrowWithThePushesEmitted)
{
    program->setOptimising(false);
    // A fresh program already counts one int push.
    EXPECT_EQ(program->getIntPushes(), 1u);
    for (int k = 0; k < 1023; ++k) {
        program->emit(ZALT::position_t(), op_t::push, k);
    }
    EXPECT_EQ(program->getIntPushes(), 1024u);
    EXPECT_EQ(program->getIntStackSize(), 1024u);
    // The 1025th push takes the stack to 2050 words, twice the push count, once the count passes
    // 1024.
    program->emit(ZALT::position_t(), op_t::push, 0);
    EXPECT_EQ(program->getIntPushes(), 1025u);
    EXPECT_EQ(program->getIntStackSize(), 2050u);
    for (int k = 1024; k < 1100; ++k) {
        program->emit(ZALT::position_t(), op_t::push, k);
    }
    for (int k = 0; k < 50; ++k) {
        program->emit(ZALT::position_t(), op_t::pop);
    }
    // After 76 more pushes the count is 1101; the pops and truncate(0) leave it there, and 1101
    // still fits in 2050, so the size does not change.
    program->truncate(0); // cutting code does not lower the counts
    EXPECT_EQ(program->getIntPushes(), 1101u);
    EXPECT_EQ(program->getIntStackSize(), 2050u);

    EXPECT_EQ(program->getDoublePushes(), 1u);
    // emitDouble and opInt2Double each add one double push: 1 + 2 = 3.
    program->emitDouble(ZALT::position_t(), 1.0);
    program->emit(ZALT::position_t(), op_t::opInt2Double);
    EXPECT_EQ(program->getDoublePushes(), 3u);
}

TEST_F(ProgramTest, DeepestRunFitsTheStack)
{
    // 1500 nested pushes and one loadN of 4: the stack sized during emission holds them all.
    program->setOptimising(false);
    int32_t start = program->newLabel();
    for (int k = 0; k < 1500; ++k) {
        program->emit(ZALT::position_t(), op_t::push, k);
    }
    program->emit(ZALT::position_t(), op_t::push, 0);
    program->emit(ZALT::position_t(), op_t::loadN, 4);
    program->emit(ZALT::position_t(), op_t::halt);
    state.variables[3] = 9;
    // 1500 pushes plus the address 0 put the top at 1501; loadN 4 replaces that address with
    // variables 0..3, so the top is at 1500 + 4 = 1504 and holds variables[3] = 9, while entry
    // 1500 keeps the last pushed k, 1499.
    EXPECT_EQ(program->execute(&state, start), 1504);
    EXPECT_EQ(program->getStackEntry(1504), 9);
    EXPECT_EQ(program->getStackEntry(1500), 1499);
}

TEST_F(ProgramTest, RollbackReopensTheWindowOfTheCheckpoint)
{
    program->emit(ZALT::position_t(), op_t::push, 2);
    // The checkpoint returns the current code size (2, after push 2), which also serves as the
    // start address of the code that follows.
    int32_t start = program->checkpoint();
    EXPECT_TRUE(program->getWindow().empty());
    program->emit(ZALT::position_t(), op_t::push, 9);
    program->emit(ZALT::position_t(), op_t::push, 9);
    program->emit(ZALT::position_t(), op_t::plus);
    program->emit(ZALT::position_t(), op_t::halt);
    EXPECT_EQ(program->getStackEntry(program->execute(nullptr, start)), 18);
    // Rolling back cuts the code to the checkpoint and reopens the folding window, so push 3, mult
    // then folds with the push 2 from before it into push 6.
    program->rollback(start);
    EXPECT_EQ(program->getCodeSize(), static_cast<size_t>(start));
    program->emit(ZALT::position_t(), op_t::push, 3);
    program->emit(ZALT::position_t(), op_t::mult);
    EXPECT_EQ(program->getCode(), (std::vector<int32_t>{static_cast<int32_t>(op_t::push), 6}));
}

TEST_F(ProgramTest, ReserveGivesNopsAndClosesTheWindow)
{
    program->emit(ZALT::position_t(), op_t::push, 2);
    // Reserving puts three nops at address 2, right after the two words of push 2, and carries the
    // given position.
    int32_t area = program->reserve(ZALT::position_t(1, 2), 3);
    EXPECT_EQ(area, 2);
    EXPECT_TRUE(program->getWindow().empty());
    const int32_t nop = static_cast<int32_t>(op_t::nop);
    EXPECT_EQ(program->getCode(), (std::vector<int32_t>{static_cast<int32_t>(op_t::push), 2, nop, nop, nop}));
    EXPECT_EQ(program->getPosition(4).end, 2);
    // Nothing folds across the reserved area.
    program->emit(ZALT::position_t(), op_t::push, 3);
    program->emit(ZALT::position_t(), op_t::plus);
    // Since the window closed, push 3 and plus stay unfolded: 5 + 2 + 1 = 8 words.
    EXPECT_EQ(program->getCodeSize(), 8u);
}

TEST_F(ProgramTest, CodeBeyondTheLimitIsRefusedUntouched)
{
    // The limit is 6 words; the two lid instructions take 4, so storeI (3 words) and a 3-word
    // reserve must both throw and leave code and push count as they were.
    program->setCodeLimit(6);
    program->emit(ZALT::position_t(), op_t::lid, 0);
    program->emit(ZALT::position_t(), op_t::lid, 1);
    const std::vector<int32_t> before = program->getCode();
    const uint32_t pushes = program->getIntPushes();
    EXPECT_THROW(program->emit(ZALT::position_t(), op_t::storeI, 0, 1), std::bad_alloc);
    EXPECT_THROW(program->reserve(ZALT::position_t(), 3), std::bad_alloc);
    EXPECT_EQ(program->getCode(), before);
    EXPECT_EQ(program->getIntPushes(), pushes);
    program->emit(ZALT::position_t(), op_t::plus); // still room for one word
    EXPECT_EQ(program->getCodeSize(), 5u);
    EXPECT_THROW(program->reserve(ZALT::position_t(), static_cast<int32_t>(Program::maxCodeSize)), std::bad_alloc);
}

TEST_F(ProgramTest, OperandCounts)
{
    EXPECT_EQ(Program::getOperandCount(op_t::push), 1u);
    EXPECT_EQ(Program::getOperandCount(op_t::array), 2u);
    EXPECT_EQ(Program::getOperandCount(op_t::cexpri), 3u);
    EXPECT_EQ(Program::getOperandCount(op_t::nop), 0u);
    try {
        // An opcode value outside the operand table is rejected with a Bug carrying this message.
        Program::getOperandCount(static_cast<op_t>(60));
        ADD_FAILURE() << "accepted";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "Unsupported operation");
    }
    // push without its operand throws before anything is appended.
    EXPECT_THROW(program->emit(ZALT::position_t(), op_t::push), Bug);
    EXPECT_EQ(program->getCodeSize(), 0u);
}
