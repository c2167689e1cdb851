/*
 * Builds the code of a Program. emit appends an opcode and its operands with one source position
 * per word, grows the stacks to cover every push emitted, records the instruction in the folding
 * window and runs the optimiser. Labels, reservations and checkpoints clear the window, so folding
 * never reaches back past a point whose address has been handed out. rollback restores the window
 * saved by the matching checkpoint. createExpression wraps a start address as an expression,
 * replacing trivial programs with a shared constant or the variable itself.
 */
#include "compiler/Program.h"

#include "base/Exceptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

namespace
{
    // Read once before the command loop; set means present, whatever the value.
    const bool optimiserDisabled = std::getenv("KORVAL_DISABLE_OPTIMISER") != nullptr;

    // Every compiled constant of one value shares one object, across
    // programs. Made before main, so it outlives the exit handler that
    // releases the model checker and with it the programs.
    std::map<int32_t, base::Pointer<Constant>> constantCache;

    // Creates the object on the first request for a value; later requests return the same pointer.
    base::Pointer<Constant> sharedConstant(int32_t value)
    {
        base::Pointer<Constant>& entry = constantCache[value];
        if (!entry) {
            entry = new Constant(value);
        }
        return entry;
    }
}

// The stacks start at 1024 and 512 entries and countPushes enlarges them; the call with start -1
// returns at once.
Program::Program(base::Pointer<System> system)
    : system(system.get()), systemHold(std::move(system)),
      intStack(new int32_t[1024]),
      doubleStack(new double[512]),
      optimising(!optimiserDisabled)
{
    execute(nullptr, -1);
}

Program::~Program() = default;

// Operand words per opcode; emitWords refuses any other count.
uint32_t Program::getOperandCount(op_t op)
{
    switch (op) {
    case op_t::push: case op_t::loadN: case op_t::lid: case op_t::storeN: case op_t::assignN:
    case op_t::compareN: case op_t::clockCopyN: case op_t::cexpr: case op_t::jmp: case op_t::jmpz:
        return 1;
    case op_t::storeI: case op_t::storeIPop: case op_t::array: case op_t::opDoublePush:
        return 2;
    case op_t::cexpri:
        return 3;
    default:
        if (static_cast<int32_t>(op) < 0 || static_cast<int32_t>(op) >= opCount) {
            throw Bug("Unsupported operation");
        }
        return 0;
    }
}

void Program::emit(ZALT::position_t position, op_t op)
{
    emitWords(position, op, nullptr, 0);
}

void Program::emit(ZALT::position_t position, op_t op, int32_t a)
{
    emitWords(position, op, &a, 1);
}

void Program::emit(ZALT::position_t position, op_t op, int32_t a, int32_t b)
{
    const int32_t words[] = {a, b};
    emitWords(position, op, words, 2);
}

void Program::emit(ZALT::position_t position, op_t op, int32_t a, int32_t b, int32_t c)
{
    const int32_t words[] = {a, b, c};
    emitWords(position, op, words, 3);
}

void Program::emitDouble(ZALT::position_t position, double value)
{
    int32_t words[2];
    static_assert(sizeof(words) == sizeof(value), "a double is two code words");
    std::memcpy(words, &value, sizeof(value)); // low-order word first on this little-endian host
    emitWords(position, op_t::opDoublePush, words, 2);
}

void Program::emitWords(ZALT::position_t position, op_t op, const int32_t* operands, uint32_t count)
{
    if (count != getOperandCount(op)) {
        throw Bug("Wrong number of operands");
    }
    // Unrolled quantifiers and process sets make code grow with the model's
    // ranges: refuse before changing anything.
    if (code.size() + 1 + count > codeLimit) {
        throw std::bad_alloc();
    }
    // Grow both vectors first, so that an allocation failure leaves no half instruction.
    const size_t needed = code.size() + 1 + count;
    // Doubling is capped at codeLimit but never falls below what is needed.
    if (needed > code.capacity()) {
        const size_t capacity = std::max(needed, std::min(2 * code.capacity(), codeLimit));
        code.reserve(capacity);
        positions.reserve(capacity);
    }
    countPushes(op, operands);

    window.push_back(static_cast<uint32_t>(code.size()));
    code.push_back(static_cast<int32_t>(op));
    positions.push_back(position);
    for (uint32_t k = 0; k < count; ++k) {
        code.push_back(operands[k]);
        positions.push_back(position);
    }

    // Nothing after halt or return continues from it, so the window restarts and no rule joins
    // instructions across it.
    if (op == op_t::halt || op == op_t::return_) {
        window.clear();
    } else if (optimising) {
        optimise();
    }
}

void Program::countPushes(op_t op, const int32_t* operands)
{
    // Each stack keeps room for its initial entry and one entry for every
    // push emitted so far: without recursion no run goes deeper.
    uint32_t ints = 0;
    uint32_t doubles = 0;
    switch (op) {
    case op_t::push: case op_t::lid: case op_t::storeI: case op_t::copy: case op_t::cexpri: case op_t::call:
        ints = 1;
        break;
    case op_t::loadN:
        // A negative count adds nothing.
        ints = operands[0] > 0 ? static_cast<uint32_t>(operands[0]) : 0;
        break;
    case op_t::opDoublePush: case op_t::opDoubleLoad: case op_t::opInt2Double: case op_t::opRational2Double:
        doubles = 1;
        break;
    default:
        break;
    }
    uint32_t newIntPushes = intPushes + ints;
    uint32_t newDoublePushes = doublePushes + doubles;
    // Catches wrap-around of the unsigned sum as well as a total beyond twice maxCodeSize.
    if (newIntPushes < intPushes || newIntPushes > maxCodeSize * 2) {
        throw std::bad_alloc(); // a loadN beyond any real variable table
    }
    if (newIntPushes > intStackSize) {
        // Sized to twice the need so that growth is rare; the old contents are not kept.
        intStack.reset(new int32_t[2 * size_t(newIntPushes)]);
        intStackSize = 2 * size_t(newIntPushes);
    }
    if (newDoublePushes > doubleStackSize) {
        doubleStack.reset(new double[2 * size_t(newDoublePushes)]);
        doubleStackSize = 2 * size_t(newDoublePushes);
    }
    intPushes = newIntPushes;
    doublePushes = newDoublePushes;
}

// The label is the current end; clearing the window keeps a later fold from merging code that a
// jump may enter here.
int32_t Program::newLabel()
{
    window.clear();
    return static_cast<int32_t>(code.size());
}

void Program::patch(int32_t address, int32_t value)
{
    code[static_cast<size_t>(address)] = value;
}

void Program::patchOpcode(int32_t address, op_t op)
{
    code[static_cast<size_t>(address)] = static_cast<int32_t>(op);
}

// Fills count words with nop for later patching; the window is cleared so the optimiser never
// rewrites the reserved words.
int32_t Program::reserve(ZALT::position_t position, int32_t count)
{
    if (count < 0 || code.size() + static_cast<size_t>(count) > codeLimit) {
        throw std::bad_alloc();
    }
    window.clear();
    int32_t start = static_cast<int32_t>(code.size());
    code.insert(code.end(), static_cast<size_t>(count), static_cast<int32_t>(op_t::nop));
    positions.insert(positions.end(), static_cast<size_t>(count), position);
    return start;
}

// Checkpoints nest: each rollback pops the most recently saved window, so checkpoints and
// rollbacks must pair in last-in, first-out order.
int32_t Program::checkpoint()
{
    savedWindows.push_back(window);
    window.clear();
    return static_cast<int32_t>(code.size());
}

void Program::rollback(int32_t address)
{
    truncate(static_cast<uint32_t>(address));
    window = std::move(savedWindows.back());
    savedWindows.pop_back();
}

// Also drops window entries at or past the cut, so the window lists only instructions still
// present.
void Program::truncate(uint32_t address)
{
    if (address < code.size()) {
        code.resize(address);
        positions.resize(address);
    }
    while (!window.empty() && window.back() >= address) {
        window.pop_back();
    }
}

// A program of exactly push c; halt or lid v; halt (halt at start+2) becomes the shared constant
// or the variable; anything else is wrapped with its read and write sets.
base::Pointer<Expression> Program::createExpression(int32_t start, const std::set<uint32_t>& reads,
                                                    const std::set<uint32_t>& writes)
{
    const size_t at = static_cast<size_t>(start);
    if (at + 2 < code.size() && isOp(static_cast<uint32_t>(at + 2), op_t::halt)) {
        if (isOp(static_cast<uint32_t>(at), op_t::push)) {
            return sharedConstant(code[at + 1]);
        }
        if (isOp(static_cast<uint32_t>(at), op_t::lid)) {
            return system->variables[static_cast<size_t>(code[at + 1])];
        }
    }
    return new ProgramExpression(this, start, reads, writes);
}

// instruction points at the opcode word, so its offset from the start of the code indexes
// positions.
void Program::fail(const char* message, const int32_t* instruction) const
{
    const ZALT::position_t& position = positions[static_cast<size_t>(instruction - code.data())];
    throw CannotEvaluateExpression(message, position.start, position.end);
}

// Same position lookup as fail, but throws UnrepresentableValue; the double clock handlers call it
// when the state refuses a value.
void Program::refuseValue(const char* message, const int32_t* instruction) const
{
    const ZALT::position_t& position = positions[static_cast<size_t>(instruction - code.data())];
    throw UnrepresentableValue(message, position.start, position.end);
}

ProgramExpression::ProgramExpression(base::Pointer<Program> program, int32_t start, const std::set<uint32_t>& reads,
                                     const std::set<uint32_t>& writes)
    : program(std::move(program)), start(start)
{
    this->reads = reads;
    this->writes = writes;
}
