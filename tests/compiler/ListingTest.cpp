/*
 * Checks Program's text listing. Each line holds the address, the opcode number and operand words,
 * then tab padding, the mnemonic and the operands. The line helper remembers the current end of
 * the code, emits one instruction there and prints only that instruction. Tests can therefore grow
 * or truncate the code to control the addresses shown.
 */
#include "compiler/Program.h"

#include "base/Exceptions.h"
#include "ProgramFixture.h"

#include <sstream>

class ListingTest : public ProgramFixture
{
protected:
    std::string line(const Instr& instruction)
    {
        program->setOptimising(false);
        // The code size before emitting is the new instruction's address, as the 7:, 8: and 12:
        // lines below show.
        int32_t address = static_cast<int32_t>(program->getCodeSize());
        emitInstr(*program, instruction);
        std::ostringstream out;
        program->printInstruction(out, address);
        return out.str();
    }
};

TEST_F(ListingTest, Lines)
{
    // Seven nops fill addresses 0 to 6, so push lands at 7.
    for (int k = 0; k < 7; ++k) {
        emitInstr(*program, Instr(op_t::nop));
    }
    EXPECT_EQ(line({op_t::push, {5}}), "7: 0 5 \t\t\tpush 5\n");
    // push took words 7 and 8. Truncating to 8 drops its operand word, so plus is emitted at 8.
    program->truncate(8);
    EXPECT_EQ(line({op_t::plus}), "8: 4 \t\t\tplus\n");
    for (int k = 9; k < 12; ++k) {
        emitInstr(*program, Instr(op_t::nop));
    }
    // After three nops at 9 to 11, cexpri lands at 12; its 14-character prefix gets two tabs.
    EXPECT_EQ(line({op_t::cexpri, {0, 1, 11}}), "12: 34 0 1 11 \t\tcexpri 0 1 11\n");
}

TEST_F(ListingTest, Mnemonics)
{
    const struct
    {
        Instr instruction;
        const char* text;
    } cases[] = {
        {{op_t::clockCopyN, {3}}, "clockCopyN3"},
        {{op_t::call}, "call "},
        {{op_t::storeIPop, {4, -2}}, "storeIPop 4 -2"},
        {{op_t::array, {3, 4}}, "array 3 4"},
        {{op_t::and_}, "and"},
        {{op_t::not_}, "not"},
        {{op_t::return_}, "return"},
        {{op_t::assert_}, "assert"},
        {{op_t::opDoubleCos}, "opDoubleCos"},
        {{op_t::opDoubleSin}, "opDoubleSin"},
        {{op_t::opDoubleExp}, "opDoubleExp"},
        {{op_t::opDoubleLog}, "opDoubleLog"},
        {{op_t::opDoubleSqrt}, "opDoubleSqrt"},
        {{op_t::opDoubleRandom}, "opDoubleRandom"},
        {{op_t::nop}, "nop"},
    };
    for (const auto& c : cases) {
        const std::string text = line(c.instruction);
        // Only the text after the last tab is compared, so each check covers the mnemonic and
        // operands exactly as printed.
        const size_t tabs = text.find_last_of('\t');
        ASSERT_NE(tabs, std::string::npos);
        EXPECT_EQ(text.substr(tabs + 1), std::string(c.text) + "\n");
    }
}

TEST_F(ListingTest, AlignmentDependsOnThePrefixLength)
{
    const struct
    {
        Instr instruction;
        const char* line;
    } cases[] = {
        // 23 characters: one tab.
        {{op_t::cexpri, {10000, 20000, 1234}}, "0: 34 10000 20000 1234 \tcexpri 10000 20000 1234\n"},
        // 24 characters: a new line and three tabs.
        {{op_t::cexpri, {10000, 20000, 12345}}, "0: 34 10000 20000 12345 \n\t\t\tcexpri 10000 20000 12345\n"},
    };
    for (const auto& c : cases) {
        // The code is emptied before each case so both lines start at address 0.
        program->truncate(0);
        EXPECT_EQ(line(c.instruction), c.line);
    }
}

TEST_F(ListingTest, DoubleShowsItsWordsAndValue)
{
    const Instr push = doublePush(2.5);
    std::ostringstream expected;
    expected << "0: 42 " << push.operands[0] << " " << push.operands[1] << " ";
    const std::string prefix = expected.str();
    // This builds the padding the same way the listing does. A prefix of up to 23 characters gets
    // (23 - length) / 8 + 1 tabs, e.g. 7 characters give 3 tabs and 14 give 2. A longer prefix is
    // followed by a new line and three tabs.
    expected << (prefix.size() > 23 ? std::string("\n\t\t\t") : std::string((23 - prefix.size()) / 8 + 1, '\t'))
             << "opDoublePush 2.5\n";
    EXPECT_EQ(line(push), expected.str());
}

TEST_F(ListingTest, WholeProgramWithAPatchedReservation)
{
    program->setOptimising(false);
    program->emit(ZALT::position_t(), op_t::lid, 1);
    // reserve returns address 2, the first of three words after lid's two. They become jmp 5
    // (words 2 and 3) and a nop at 4, so the jump lands on the halt at 5.
    int32_t area = program->reserve(ZALT::position_t(), 3);
    program->patchOpcode(area, op_t::jmp);
    program->patch(area + 1, area + 3);
    program->patchOpcode(area + 2, op_t::nop);
    program->emit(ZALT::position_t(), op_t::halt);
    std::ostringstream out;
    out << *program;
    EXPECT_EQ(out.str(), "0: 3 1 \t\t\tlid 1\n2: 36 5 \t\tjmp 5\n4: 59 \t\t\tnop\n5: 38 \t\t\thalt\n");
}
