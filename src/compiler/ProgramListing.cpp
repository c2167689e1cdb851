/*
 * Turns the code vector into a readable listing. printInstruction writes one line per instruction:
 * its address, the raw opcode and operand words, then the mnemonic and its operands. operator<<
 * walks the code from address 0, stepping over each instruction by its operand count, so every
 * listed address starts an instruction.
 */
#include "compiler/Program.h"

#include "base/Exceptions.h"

#include <cstring>
#include <ostream>
#include <string>

namespace
{
    // Indexed by opcode value, so the order must follow op_t exactly; the four underscored names
    // are listed without the underscore.
    const char* const mnemonics[opCount] = {
        "push", "load", "loadN", "lid", "plus", "mult", "div", "mod", "band", "bor",
        "bxor", "blsh", "brsh", "and", "lt", "le", "eq", "min", "max", "store",
        "storeN", "storeI", "storeIPop", "assignN", "increment", "compareN", "uminus", "not", "copy", "pop",
        "swap", "clockCopy", "clockCopyN", "cexpr", "cexpri", "array", "jmp", "jmpz", "halt", "call",
        "return", "assert", "opDoublePush", "opDoubleStore", "opDoublePlus", "opDoubleMinus", "opDoubleMul",
        "opDoubleDiv", "opDoubleNeg", "opDoubleLoad", "opInt2Double", "opDoubleRet", "opRational2Double",
        "opDoubleCos", "opDoubleSin", "opDoubleExp", "opDoubleLog", "opDoubleSqrt", "opDoubleRandom", "nop"};
}

const char* Program::getMnemonic(op_t op)
{
    getOperandCount(op); // refuses opcodes outside the set
    return mnemonics[static_cast<int32_t>(op)];
}

void Program::printInstruction(std::ostream& out, int32_t address) const
{
    const size_t at = static_cast<size_t>(address);
    const op_t op = static_cast<op_t>(code[at]);
    const uint32_t count = getOperandCount(op);
    const int32_t* operands = code.data() + at + 1;

    std::string prefix = std::to_string(address) + ": " + std::to_string(static_cast<int32_t>(op)) + " ";
    for (uint32_t k = 0; k < count; ++k) {
        prefix += std::to_string(operands[k]) + " ";
    }
    out << prefix;
    // The mnemonic starts at column 24 with tab stops every 8 columns.
    if (prefix.size() > 23) {
        out << "\n\t\t\t";
    } else {
        out << std::string((23 - prefix.size()) / 8 + 1, '\t');
    }

    out << mnemonics[static_cast<int32_t>(op)];
    switch (op) {
    case op_t::clockCopyN:
        out << operands[0];
        break;
    case op_t::call:
        out << ' ';
        break;
    case op_t::opDoublePush: {
        double value;
        // The two operand words hold the double's bytes, so they are copied out as bytes rather
        // than read through a cast.
        std::memcpy(&value, operands, sizeof value);
        out << ' ' << value;
        break;
    }
    default:
        for (uint32_t k = 0; k < count; ++k) {
            out << ' ' << operands[k];
        }
        break;
    }
    out << '\n';
}

std::ostream& operator<<(std::ostream& out, const Program& program)
{
    const std::vector<int32_t>& code = program.getCode();
    // Relies on every opcode having a fixed operand count; an opcode outside the set makes
    // getOperandCount refuse, which ends the listing with that error.
    for (size_t address = 0; address < code.size();
         address += 1 + Program::getOperandCount(static_cast<op_t>(code[address]))) {
        program.printInstruction(out, static_cast<int32_t>(address));
    }
    return out;
}
