/*
 * Checks the bytecode interpreter of Program one instruction at a time. Most cases push operands,
 * run one opcode, and compare the value that run reports, or the message that failure reports,
 * with the expected one; failure gives "none" when nothing is thrown. Tests that need jumps, calls
 * or source positions emit code straight into the fixture's program and call execute themselves.
 * Variable and clock contents live in the fixture's state. Tests set that state before running and
 * inspect it afterwards, so each expectation depends on the state its own test set up.
 */
#include "compiler/Program.h"

#include "ProgramFixture.h"

#include <climits>
#include <cmath>

class InterpreterTest : public ProgramFixture
{};

TEST_F(InterpreterTest, IntegerOperations)
{
    // Each case runs as push a, push b, op. The results pin down 32-bit wrapping (INT_MAX + 1
    // gives INT_MIN, 65536 * 65536 gives 0). Division truncates toward zero and the remainder
    // takes the dividend's sign (7 / -2 is -3, -7 % 2 is -1). Shift counts are used modulo 32 (1
    // << 33 is 2, 8 >> 35 is 1). INT_MIN / -1 yields INT_MIN and remainder 0 instead of failing,
    // and and_ yields 1 or 0 for nonzero or zero operands.
    const struct
    {
        op_t op;
        int32_t a, b;
        int32_t result;
    } cases[] = {
        {op_t::plus, INT_MAX, 1, INT_MIN},
        {op_t::mult, 65536, 65536, 0},
        {op_t::mult, INT_MIN, -1, INT_MIN},
        {op_t::div, 7, -2, -3},
        {op_t::mod, 7, -2, 1},
        {op_t::mod, -7, 2, -1},
        {op_t::div, INT_MIN, -1, INT_MIN},
        {op_t::mod, INT_MIN, -1, 0},
        {op_t::blsh, 1, 32, 1},
        {op_t::blsh, 1, 33, 2},
        {op_t::blsh, -1, 31, INT_MIN},
        {op_t::brsh, -8, 1, -4},
        {op_t::brsh, INT_MIN, 31, -1},
        {op_t::brsh, 8, 35, 1},
        {op_t::band, 12, 10, 8},
        {op_t::bor, 12, 10, 14},
        {op_t::bxor, 12, 10, 6},
        {op_t::and_, 2, -1, 1},
        {op_t::and_, 2, 0, 0},
        {op_t::lt, -1, 0, 1},
        {op_t::lt, 0, 0, 0},
        {op_t::le, 0, 0, 1},
        {op_t::eq, 3, 3, 1},
        {op_t::eq, 3, -3, 0},
        {op_t::min, -5, 2, -5},
        {op_t::max, -5, 2, 2},
    };
    // The opcode number, a and b are streamed into the failure message so a failing case can be
    // told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(run({{op_t::push, {c.a}}, {op_t::push, {c.b}}, {c.op}}), c.result)
            << static_cast<int>(c.op) << " " << c.a << " " << c.b;
    }
    // Negating INT_MIN wraps to itself, matching the wrapping plus and mult cases above.
    EXPECT_EQ(run({{op_t::push, {INT_MIN}}, {op_t::uminus}}), INT_MIN);
    EXPECT_EQ(run({{op_t::push, {5}}, {op_t::uminus}}), -5);
    // not_ maps zero to 1 and any nonzero value, -4 here, to 0.
    EXPECT_EQ(run({{op_t::push, {0}}, {op_t::not_}}), 1);
    EXPECT_EQ(run({{op_t::push, {-4}}, {op_t::not_}}), 0);
    // swap then pop drops the first-pushed 1 and leaves 2. In the next case copy duplicates the
    // top, so 6 * 6 gives 36.
    EXPECT_EQ(run({{op_t::push, {1}}, {op_t::push, {2}}, {op_t::swap}, {op_t::pop}}), 2);
    EXPECT_EQ(run({{op_t::push, {6}}, {op_t::copy}, {op_t::mult}}), 36);
}

TEST_F(InterpreterTest, IntegerFailures)
{
    // Each case names the exact exception message. A negative shift count fails for any negative
    // value, INT_MIN included, while counts of 32 and over are accepted above.
    const struct
    {
        op_t op;
        int32_t a, b;
        const char* message;
    } cases[] = {
        {op_t::div, 7, 0, "Division by zero"},
        {op_t::mod, 7, 0, "Division by zero"},
        {op_t::blsh, 1, -1, "Left shift count is negative"},
        {op_t::blsh, 1, INT_MIN, "Left shift count is negative"},
        {op_t::brsh, 1, -32, "Right shift count is negative"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure({{op_t::push, {c.a}}, {op_t::push, {c.b}}, {c.op}}), c.message) << static_cast<int>(c.op);
    }
    // assert_ fails only on zero; with 1 the sequence completes, so failure gives "none".
    EXPECT_EQ(failure({{op_t::push, {0}}, {op_t::assert_}}), "Assertion failure");
    EXPECT_EQ(failure({{op_t::push, {1}}, {op_t::assert_}}), "none");
}

TEST_F(InterpreterTest, FailureCarriesThePositionOfTheFailingInstruction)
{
    program->setOptimising(false);
    // newLabel gives the address where the next emitted instruction goes, used here as the entry
    // point.
    int32_t start = program->newLabel();
    program->emit(ZALT::position_t(10, 20), op_t::lid, 0);
    program->emit(ZALT::position_t(10, 20), op_t::push, 0);
    program->emit(ZALT::position_t(30, 35), op_t::push, 2);
    program->emit(ZALT::position_t(30, 35), op_t::push, 4);
    // Index 4 into size 4 is out of range. The error must report this instruction's range 40..45,
    // not the ranges of the pushes before it.
    program->emit(ZALT::position_t(40, 45), op_t::array, 4, 1);
    program->emit(ZALT::position_t(), op_t::halt);
    // execute must throw; reaching the next line means the sequence ran through to halt.
    try {
        program->execute(&state, start);
        ADD_FAILURE() << "ran";
    } catch (const CannotEvaluateExpression& error) {
        EXPECT_STREQ(error.what(), "Index out of range");
        EXPECT_EQ(error.getPosition(), std::make_pair(40, 45));
    }
}

TEST_F(InterpreterTest, ArrayIndexMustLieWithinTheSize)
{
    // The index runs from -1 to 4, one step past each end of size 4. With base 1 and operands 4
    // and 3, an index inside gives 1 + 3 * index, e.g. index 2 gives 7.
    for (int32_t index = -1; index <= 4; ++index) {
        const bool inside = 0 <= index && index < 4;
        EXPECT_EQ(failure({{op_t::push, {1}}, {op_t::push, {index}}, {op_t::array, {4, 3}}}),
                  inside ? "none" : "Index out of range")
            << index;
        if (inside) {
            EXPECT_EQ(run({{op_t::push, {1}}, {op_t::push, {index}}, {op_t::array, {4, 3}}}), 1 + 3 * index);
        }
    }
}

TEST_F(InterpreterTest, LoadsAndStores)
{
    // These contents persist across the runs below, so later runs see earlier writes: variable 0
    // becomes 7 and variable 1 becomes 7 before storeI writes variable 2.
    state.variables = {1, 2, 3, 4, 0, 0, 0, 0};
    EXPECT_EQ(run({{op_t::push, {2}}, {op_t::load}}), 3);
    EXPECT_EQ(run({{op_t::lid, {4}}}), 42);
    EXPECT_EQ(run({{op_t::lid, {7}}}), 1); // a clock's value is its number
    // loadN 0 only drops the index.
    EXPECT_EQ(run({{op_t::push, {9}}, {op_t::push, {0}}, {op_t::loadN, {0}}}), 9);
    // loadN 3 from index 1 pushes variables 1 to 3, that is 2, 3 and 4, which the two plus
    // instructions sum to 9.
    EXPECT_EQ(run({{op_t::push, {1}}, {op_t::loadN, {3}}, {op_t::plus}, {op_t::plus}}), 2 + 3 + 4);
    // store takes index 0 and value 7, writes variable 0 and leaves the index 0 as the result.
    EXPECT_EQ(run({{op_t::push, {0}}, {op_t::push, {7}}, {op_t::store}}), 0);
    EXPECT_EQ(state.variables[0], 7);
    // increment adds 5 to variable 1 (2 becomes 7) and leaves index 1 for the load.
    EXPECT_EQ(run({{op_t::push, {1}}, {op_t::push, {5}}, {op_t::increment}, {op_t::load}}), 7);
    // storeI carries index and value as operands, writes -9 and leaves the index 2.
    EXPECT_EQ(run({{op_t::storeI, {2, -9}}}), 2);
    EXPECT_EQ(state.variables[2], -9);
}

TEST_F(InterpreterTest, RefusedAssignments)
{
    const std::vector<std::vector<Instr>> pieces = {
        {{op_t::push, {6}}, {op_t::push, {4}}, {op_t::store}},
        {{op_t::storeI, {6, -1}}},
        {{op_t::storeIPop, {6, 99}}},
        {{op_t::push, {6}}, {op_t::push, {4}}, {op_t::increment}},
        {{op_t::push, {6}}, {op_t::push, {0}}, {op_t::assignN, {1}}}, // v0 = 50 does not fit w
    };
    for (const auto& piece : pieces) {
        // The variables are reset for every piece so one refused write cannot hide another.
        // Variable 4 must still hold 3 after each refusal.
        state.variables = {50, 0, 0, 0, 3, 0, 0, 0};
        EXPECT_EQ(failure(piece), "Assignment is out of range");
        EXPECT_EQ(state.variables[4], 3);
    }
}

TEST_F(InterpreterTest, ClockResetsBeyondTheZoneConstantsAreRefused)
{
    // Variable 7 addresses clock 1, as the clock tests below also show. A refused reset leaves
    // clock 1 at 4, while 1073741822 is accepted and stored as given.
    state.clocks = {0, 4, 0, 0};
    EXPECT_EQ(failure({{op_t::storeIPop, {7, 2000000000}}}), "Assignment is out of range");
    EXPECT_EQ(failure({{op_t::storeIPop, {7, -1}}}), "Assignment is out of range");
    EXPECT_EQ(state.clocks[1], 4);
    EXPECT_EQ(failure({{op_t::storeIPop, {7, 1073741822}}}), "none");
    EXPECT_EQ(state.clocks[1], 1073741822);
}

TEST_F(InterpreterTest, StoreNStopsAtTheFirstRefusal)
{
    // v2 = 500 is refused: v1 keeps 11, v2 and v3 stay.
    state.variables = {0, 0, 0, 0, 2, 0, 0, 0};
    // Index 1 is pushed first, then the three values. storeN writes upward from variable 1 and
    // stops at the refused 500, so only variable 1 has changed.
    EXPECT_EQ(failure({{op_t::push, {1}}, {op_t::push, {11}}, {op_t::push, {500}}, {op_t::push, {13}},
                       {op_t::storeN, {3}}}),
              "Assignment is out of range");
    EXPECT_EQ(state.variables[1], 11);
    EXPECT_EQ(state.variables[2], 0);
    EXPECT_EQ(state.variables[3], 0);
    // With all three values accepted, the result is the base index 1 and variables 1 to 3 hold 11,
    // 12 and 13.
    EXPECT_EQ(run({{op_t::push, {1}}, {op_t::push, {11}}, {op_t::push, {12}}, {op_t::push, {13}},
                   {op_t::storeN, {3}}}),
              1);
    EXPECT_EQ(state.variables, (std::vector<int32_t>{0, 11, 12, 13, 2, 0, 0, 0}));
}

TEST_F(InterpreterTest, AssignNCopiesUpwardWordByWord)
{
    // Destination 1 and source 0 overlap, and each word is read after the previous one was
    // written. Variable 1 takes 5, then variable 2 copies the new variable 1, and so on, giving 5
    // in all four.
    state.variables = {5, 6, 7, 8, 0, 0, 0, 0};
    EXPECT_EQ(run({{op_t::push, {1}}, {op_t::push, {0}}, {op_t::assignN, {3}}}), 1);
    EXPECT_EQ(state.variables, (std::vector<int32_t>{5, 5, 5, 5, 0, 0, 0, 0}));
}

TEST_F(InterpreterTest, CompareN)
{
    // compareN n compares n words from index 0 with n words from index 2. n = 0 gives 1, n = 1
    // compares 1 with 1 and gives 1, and n = 2 also compares 2 with 3 and gives 0.
    state.variables = {1, 2, 1, 3, 0, 0, 0, 0};
    EXPECT_EQ(run({{op_t::push, {0}}, {op_t::push, {2}}, {op_t::compareN, {0}}}), 1);
    EXPECT_EQ(run({{op_t::push, {0}}, {op_t::push, {2}}, {op_t::compareN, {1}}}), 1);
    EXPECT_EQ(run({{op_t::push, {0}}, {op_t::push, {2}}, {op_t::compareN, {2}}}), 0);
}

TEST_F(InterpreterTest, ClocksAndConstraints)
{
    state.clocks = {0, 5, 2, 0};
    // x1 - x0 <= 5 holds, x1 - x0 < 5 does not.
    EXPECT_EQ(run({{op_t::push, {1}}, {op_t::push, {0}}, {op_t::push, {5}}, {op_t::cexpr, {0}}}), 1);
    // The last operand of cexpr picks strictness: 0 tests x1 - x0 <= 5, 1 tests x1 - x0 < 5, and
    // the difference here is exactly 5.
    EXPECT_EQ(run({{op_t::push, {1}}, {op_t::push, {0}}, {op_t::push, {5}}, {op_t::cexpr, {1}}}), 0);
    // cexpri carries both clocks and the bound as operands. Clock 2 minus clock 1 is 2 - 5 = -3,
    // which is below -2 but not below -3.
    EXPECT_EQ(run({{op_t::cexpri, {2, 1, dbm::boundLT(-2)}}}), 1);
    EXPECT_EQ(run({{op_t::cexpri, {2, 1, dbm::boundLT(-3)}}}), 0);
    // clockCopy: the clock of variable 7 (clock 1) takes clock 2's value.
    EXPECT_EQ(run({{op_t::push, {7}}, {op_t::push, {2}}, {op_t::clockCopy}}), 7);
    // Clock 1 now holds clock 2's value 2. The clocks are reset next so clockCopyN starts from the
    // original values.
    EXPECT_EQ(state.clocks[1], 2);
    state.clocks = {0, 5, 2, 0};
    EXPECT_EQ(run({{op_t::push, {5}}, {op_t::push, {7}}, {op_t::clockCopyN, {1}}}), 5);
    // clockCopyN leaves 5 as the result, and clock 0 ends holding 5, the value clock 1 had.
    EXPECT_EQ(state.clocks[0], 5);
}

TEST_F(InterpreterTest, Doubles)
{
    // real appends opDoubleRet and seeds realResult with -99, so the value read afterwards can
    // only come from the run. The integer result of such a run must be 0.
    auto real = [this](std::vector<Instr> code) {
        code.push_back(Instr(op_t::opDoubleRet));
        state.realResult = -99.0;
        EXPECT_EQ(run(code), 0);
        return state.realResult;
    };
    auto push = doublePush;
    EXPECT_EQ(real({push(2.5)}), 2.5);
    EXPECT_EQ(real({{op_t::push, {5}}, {op_t::push, {2}}, {op_t::opRational2Double}}), 2.5);
    EXPECT_EQ(real({{op_t::push, {-3}}, {op_t::opInt2Double}}), -3.0);
    EXPECT_EQ(real({push(1.5), push(2.0), {op_t::opDoublePlus}}), 3.5);
    EXPECT_EQ(real({push(1.5), push(2.0), {op_t::opDoubleMinus}}), -0.5);
    EXPECT_EQ(real({push(1.5), push(2.0), {op_t::opDoubleMul}}), 3.0);
    // A divisor of 3e-16 is accepted, while the failure cases below refuse 1e-16 and -2.2e-16 as
    // division by zero. Divisors that close to zero, of either sign, therefore count as zero.
    EXPECT_EQ(real({push(1.0), push(3e-16), {op_t::opDoubleDiv}}), 1.0 / 3e-16);
    EXPECT_EQ(real({push(1.5), {op_t::opDoubleNeg}}), -1.5);
    EXPECT_EQ(real({push(0.0), {op_t::opDoubleCos}}), 1.0);
    EXPECT_EQ(real({push(0.0), {op_t::opDoubleSin}}), 0.0);
    EXPECT_EQ(real({push(0.0), {op_t::opDoubleExp}}), 1.0);
    EXPECT_EQ(real({push(1.0), {op_t::opDoubleLog}}), 0.0);
    EXPECT_EQ(real({push(9.0), {op_t::opDoubleSqrt}}), 3.0);
    // sqrt of -0.0 succeeds and keeps the negative sign, while -1e-300 below fails. A NaN divisor
    // is not treated as zero and yields NaN.
    const double negativeZero = real({push(-0.0), {op_t::opDoubleSqrt}});
    EXPECT_EQ(negativeZero, 0.0);
    EXPECT_TRUE(std::signbit(negativeZero));
    EXPECT_TRUE(std::isnan(real({push(1.0), push(NAN), {op_t::opDoubleDiv}})));
    // opDoubleRandom with 4.0 must draw a value in [0, 4).
    const double drawn = real({push(4.0), {op_t::opDoubleRandom}});
    EXPECT_GE(drawn, 0.0);
    EXPECT_LT(drawn, 4.0);

    const struct
    {
        std::vector<Instr> code;
        const char* message;
    } failures[] = {
        {{push(1.0), push(1e-16), {op_t::opDoubleDiv}}, "Division by zero"},
        {{push(1.0), push(-2.2e-16), {op_t::opDoubleDiv}}, "Division by zero"},
        {{{op_t::push, {1}}, {op_t::push, {0}}, {op_t::opRational2Double}}, "Division by zero"},
        {{push(0.0), {op_t::opDoubleLog}}, "Log of non-positive number"},
        {{push(-1.0), {op_t::opDoubleLog}}, "Log of non-positive number"},
        {{push(-1e-300), {op_t::opDoubleSqrt}}, "Sqrt of negative number"},
    };
    for (const auto& f : failures) {
        EXPECT_EQ(failure(f.code), f.message);
    }
}

TEST_F(InterpreterTest, RealClockValues)
{
    // Clock 1 holds 3 and opDoubleLoad reads it as the double 3.0.
    state.clocks = {0, 3, 0, 0};
    EXPECT_EQ(run({{op_t::push, {1}}, {op_t::opDoubleLoad}, {op_t::opDoubleRet}}), 0);
    EXPECT_EQ(state.realResult, 3.0);
    // x := 8.0, with the clock variable's index left on the int stack.
    EXPECT_EQ(run({{op_t::push, {7}}, doublePush(8.0), {op_t::opDoubleStore}}), 7);
    // Storing 8.0 leaves clock 1 holding the integer 8.
    EXPECT_EQ(state.clocks[1], 8);
}

TEST_F(InterpreterTest, JumpsCallsAndReturns)
{
    program->setOptimising(false);
    const ZALT::position_t none;
    // A function that adds 10 to v0; its entry address lives in variable 8.
    int32_t function = program->newLabel();
    // The body adds 10 to variable 0 through increment and then returns.
    program->emit(none, op_t::push, 0);
    program->emit(none, op_t::push, 10);
    program->emit(none, op_t::increment);
    program->emit(none, op_t::push, 77); // left on the stack: does not survive the return
    program->emit(none, op_t::return_);
    system->addConstant(function);       // variable 8

    // if (v1 == 0) call f twice; result 5 under the call's results.
    int32_t start = program->newLabel();
    program->emit(none, op_t::push, 5);
    program->emit(none, op_t::lid, 1);
    program->emit(none, op_t::push, 0);
    program->emit(none, op_t::eq);
    int32_t branch = program->newLabel();
    // jmpz is emitted with target 0. branch was taken just before it, so branch + 1 is its
    // operand, patched below.
    program->emit(none, op_t::jmpz, 0);
    program->emit(none, op_t::push, 8);
    program->emit(none, op_t::call);
    program->emit(none, op_t::push, 8);
    program->emit(none, op_t::call);
    // The patched target is the address after the second call, which is the halt.
    program->patch(branch + 1, program->newLabel());
    program->emit(none, op_t::halt);

    // With v1 equal to 0 both calls run, so variable 0 goes from 1 to 21, and 5 sits at stack
    // entry 1.
    state.variables[0] = 1;
    state.variables[1] = 0;
    int32_t top = program->execute(&state, start);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(program->getStackEntry(1), 5);
    EXPECT_EQ(state.variables[0], 21);

    // With v1 equal to 1, jmpz skips both calls and variable 0 stays 21.
    state.variables[1] = 1;
    EXPECT_EQ(program->execute(&state, start), 1);
    EXPECT_EQ(state.variables[0], 21);

    int32_t loop = program->newLabel(); // jmp skips the failing assert
    // jmp and push take two words each and assert_ one, so loop + 5 is the halt and the assert
    // never runs.
    program->emit(none, op_t::jmp, loop + 5);
    program->emit(none, op_t::push, 0);
    program->emit(none, op_t::assert_);
    program->emit(none, op_t::halt);
    EXPECT_EQ(program->execute(&state, loop), 0);
}
