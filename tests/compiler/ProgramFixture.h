#ifndef KORVAL_TESTS_COMPILER_PROGRAMFIXTURE_H
#define KORVAL_TESTS_COMPILER_PROGRAMFIXTURE_H

#include "compiler/Program.h"

#include "base/Exceptions.h"

#include "../runtime/TestState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

/** One instruction to emit: an opcode and its operand words. */
struct Instr
{
    op_t op;
    std::vector<int32_t> operands;

    Instr(op_t op, std::initializer_list<int32_t> operands = {}) : op(op), operands(operands) {}
};

/** opDoublePush of a value, as its two raw words. */
inline Instr doublePush(double value)
{
    int32_t words[2];
    std::memcpy(words, &value, sizeof value);
    return Instr(op_t::opDoublePush, {words[0], words[1]});
}

inline void emitInstr(Program& target, const Instr& i, ZALT::position_t position = ZALT::position_t())
{
    switch (i.operands.size()) {
    case 0: target.emit(position, i.op); break;
    case 1: target.emit(position, i.op, i.operands[0]); break;
    case 2: target.emit(position, i.op, i.operands[0], i.operands[1]); break;
    default: target.emit(position, i.op, i.operands[0], i.operands[1], i.operands[2]); break;
    }
}

/**
 * A system with a few variables and a program on it:
 *   0, 1, 2, 3: state variables v0..v3 in [-100, 100] at slots 0..3
 *   4: a constant 42
 *   5: the reference clock (clock 0)
 *   6: state variable w in [0, 3] at slot 4
 *   7: clock x (clock 1)
 */
class ProgramFixture : public ::testing::Test
{
protected:
    ProgramFixture()
    {
        for (int k = 0; k < 4; ++k) {
            system->addStateVariable("v" + std::to_string(k), -100, 100, 0);
        }
        system->addConstant(42);
        system->addClock("t(0)");
        system->addStateVariable("w", 0, 3, 0);
        system->addClock("x");
        program = new Program(system);
        program->setOptimising(true); // whatever the environment says
    }

    /** Emits the instructions with the optimiser on or off; returns the start address. */
    int32_t emitAll(const std::vector<Instr>& code, ZALT::position_t position = ZALT::position_t(3, 9))
    {
        int32_t start = program->newLabel();
        for (const Instr& i : code) {
            emitInstr(*program, i, position);
        }
        return start;
    }

    /** Runs a piece emitted without folding and returns the value on top (0 when none). */
    int32_t run(const std::vector<Instr>& code)
    {
        program->setOptimising(false);
        int32_t start = emitAll(code);
        program->emit(ZALT::position_t(), op_t::halt);
        int32_t top = program->execute(&state, start);
        return top == 0 ? 0 : program->getStackEntry(top);
    }

    /** The message of the evaluation error that running the piece raises, or "none". */
    std::string failure(const std::vector<Instr>& code)
    {
        try {
            run(code);
        } catch (const CannotEvaluateExpression& error) {
            return error.what();
        }
        return "none";
    }

    base::Pointer<System> system{new System};
    base::Pointer<Program> program;
    TestState state{8, 4, 4};
};

#endif
