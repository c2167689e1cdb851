#ifndef KORVAL_COMPILER_PROGRAM_H
#define KORVAL_COMPILER_PROGRAM_H

#include "base/Object.h"
#include "base/RandomGenerator.h"
#include "model/Position.h"
#include "runtime/Expression.h"
#include "runtime/System.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <vector>

/**
 * The instruction set of the stack machine. An instruction is its opcode
 * word (the number below) followed by a fixed number of operand words.
 * Scoped, because several names are C++ keywords or C library functions:
 * those carry a trailing underscore (and_, not_, return_, assert_).
 */
enum class op_t : int32_t {
    push, load, loadN, lid, plus, mult, div, mod, band, bor,
    bxor, blsh, brsh, and_, lt, le, eq, min, max, store,
    storeN, storeI, storeIPop, assignN, increment, compareN, uminus, not_, copy, pop,
    swap, clockCopy, clockCopyN, cexpr, cexpri, array, jmp, jmpz, halt, call,
    return_, assert_, opDoublePush, opDoubleStore, opDoublePlus, opDoubleMinus, opDoubleMul, opDoubleDiv,
    opDoubleNeg, opDoubleLoad, opInt2Double, opDoubleRet, opRational2Double, opDoubleCos, opDoubleSin,
    opDoubleExp, opDoubleLog, opDoubleSqrt, opDoubleRandom, nop
};

/** Number of opcodes. */
constexpr int32_t opCount = 60;

/**
 * The one bytecode program of a compiled model: every compiled piece
 * (guards, invariants, updates, functions, initialisers, queries) in one
 * growing vector of code words, the interpreter's stacks, and what the
 * emitter needs to fold constants as it goes.
 *
 * Code only grows, except that truncation, rollback and the optimiser cut
 * it at the end, so addresses handed out stay valid. The stacks are sized
 * while code is emitted, from the number of pushes emitted: a run allocates
 * nothing and checks no stack bounds. One run at a time per program.
 */
class Program : public base::Object
{
public:
    /** The most code words a program may hold; emitting beyond throws std::bad_alloc. */
    static constexpr size_t maxCodeSize = size_t(1) << 26;

    explicit Program(base::Pointer<System> system);
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    /** Operand words that follow the opcode word; Bug "Unsupported operation" beyond the set. */
    static uint32_t getOperandCount(op_t op);
    /** The opcode's name in listings. */
    static const char* getMnemonic(op_t op);

    /**
     * Appends one instruction with the given operand words (exactly as many
     * as the opcode takes), then lets the optimiser fold the end of the code.
     */
    void emit(ZALT::position_t position, op_t op);
    void emit(ZALT::position_t position, op_t op, int32_t a);
    void emit(ZALT::position_t position, op_t op, int32_t a, int32_t b);
    void emit(ZALT::position_t position, op_t op, int32_t a, int32_t b, int32_t c);
    /** opDoublePush of a double (its two words, low word first). */
    void emitDouble(ZALT::position_t position, double value);

    /** Address of the next instruction; nothing folds across it. */
    int32_t newLabel();
    void patch(int32_t address, int32_t value);
    void patchOpcode(int32_t address, op_t op);
    /** count one-word nops to be patched later; returns the first address. */
    int32_t reserve(ZALT::position_t position, int32_t count);
    /** Saves the folding window and starts a fresh one; returns the code size. */
    int32_t checkpoint();
    /** Cuts the code back to address and reopens the window of the matching checkpoint. */
    void rollback(int32_t address);
    void truncate(uint32_t address);

    /**
     * The runtime expression of the piece at start: a shared Constant for
     * "push c; halt", the system's variable for "lid v; halt", otherwise a
     * ProgramExpression that runs the piece.
     */
    base::Pointer<Expression> createExpression(int32_t start, const std::set<uint32_t>& reads,
                                               const std::set<uint32_t>& writes);

    /**
     * Runs from start to halt on the state (null for code that touches no
     * state) and returns the int stack index of the top entry; 0 when
     * nothing is left above the initial entry. A negative start runs
     * nothing and returns 0. Failures throw CannotEvaluateExpression with
     * the position of the failing instruction.
     */
    int32_t execute(PublicState* state, int32_t start);

    /** The entry of the int stack at index, as left by the last run. */
    int32_t getStackEntry(int32_t index) const { return intStack[index]; }

    /** One listing line of the instruction at address. */
    void printInstruction(std::ostream& out, int32_t address) const;

    /** Lowers the code limit below maxCodeSize (for tests of the refusal). */
    void setCodeLimit(size_t words) { codeLimit = words < maxCodeSize ? words : maxCodeSize; }

    /** Turns folding on or off for this program (the default comes from KORVAL_DISABLE_OPTIMISER). */
    void setOptimising(bool on) { optimising = on; }

    System* getSystem() const { return system; }
    /**
     * From now on the program refers to its system without holding it. A
     * compiled system holds its edges' and locations' expressions, which
     * hold the program: holding the system too would keep every compiled
     * model alive for good. Whoever owns the compiled model (the compiler,
     * the model checker) then keeps the system alive.
     */
    void releaseSystem() { systemHold.reset(); }
    size_t getCodeSize() const { return code.size(); }
    const std::vector<int32_t>& getCode() const { return code; }
    ZALT::position_t getPosition(size_t address) const { return positions[address]; }
    const std::vector<uint32_t>& getWindow() const { return window; }
    uint32_t getIntPushes() const { return intPushes; }
    uint32_t getDoublePushes() const { return doublePushes; }
    size_t getIntStackSize() const { return intStackSize; }
    size_t getDoubleStackSize() const { return doubleStackSize; }

private:
    void emitWords(ZALT::position_t position, op_t op, const int32_t* operands, uint32_t count);
    void countPushes(op_t op, const int32_t* operands);
    void optimise();
    bool foldOnce();
    op_t opAt(uint32_t address) const { return static_cast<op_t>(code[address]); }
    bool isOp(uint32_t address, op_t op) const { return code[address] == static_cast<int32_t>(op); }
    int32_t operand(uint32_t address, uint32_t k) const { return code[address + 1 + k]; }
    [[noreturn]] void fail(const char* message, const int32_t* instruction) const;
    /** As fail, with UnrepresentableValue. */
    [[noreturn]] void refuseValue(const char* message, const int32_t* instruction) const;

    System* system;
    base::Pointer<System> systemHold;
    std::vector<int32_t> code;
    std::vector<ZALT::position_t> positions;
    std::unique_ptr<int32_t[]> intStack;
    std::unique_ptr<double[]> doubleStack;
    size_t intStackSize = 1024;
    size_t doubleStackSize = 512;
    uint32_t intPushes = 1;
    uint32_t doublePushes = 1;
    std::vector<uint32_t> window;
    std::vector<std::vector<uint32_t>> savedWindows;
    base::RandomGenerator random;
    size_t codeLimit = maxCodeSize;
    bool optimising;
};

/** The listing of every instruction, one line each. */
std::ostream& operator<<(std::ostream& out, const Program& program);

/** An expression computed by running a piece of a program. */
class ProgramExpression : public TrivialExpression
{
public:
    ProgramExpression(base::Pointer<Program> program, int32_t start, const std::set<uint32_t>& reads,
                      const std::set<uint32_t>& writes);

    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState* state) override
    {
        int32_t top = program->execute(state, start);
        return top == 0 ? 0 : program->getStackEntry(top);
    }
    int32_t getStart() const { return start; }

private:
    base::Pointer<Program> program;
    int32_t start;
};

#endif
