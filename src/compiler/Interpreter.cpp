/*
 * Runs compiled code words against a state. execute starts at an address and dispatches each
 * opcode through a label table. Integers live on an int stack whose top is cached in a local, and
 * reals on a separate double stack. It stops at halt and returns the slot index where the final
 * top entry was spilled. An address on the stack is an index into the system's variable table.
 * Runtime errors throw through fail or refuseValue with the source position of the opcode word
 * recorded in instruction.
 */
#include "compiler/Arithmetic.h"
#include "compiler/Program.h"

#include "base/Exceptions.h"
#include "runtime/PublicState.h"
#include "runtime/Variable.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

// The interpreter is direct-threaded: every handler ends by jumping straight
// to the handler of the next opcode word through a table of label
// addresses (the code words are opcode numbers, so the table translates).
// The top of the int stack lives in a local; the array holds the entries
// below it. sp points at the slot of the top entry; dp at the first free
// slot of the double stack.

int32_t Program::execute(PublicState* state, int32_t start)
{
    // Dispatch indexes this table by the raw code word, so each label must sit at the position of
    // its opcode's number.
    static const void* const handlers[opCount] = {
        &&L_push, &&L_load, &&L_loadN, &&L_lid, &&L_plus, &&L_mult, &&L_div, &&L_mod, &&L_band, &&L_bor,
        &&L_bxor, &&L_blsh, &&L_brsh, &&L_and, &&L_lt, &&L_le, &&L_eq, &&L_min, &&L_max, &&L_store,
        &&L_storeN, &&L_storeI, &&L_storeIPop, &&L_assignN, &&L_increment, &&L_compareN, &&L_uminus,
        &&L_not, &&L_copy, &&L_pop, &&L_swap, &&L_clockCopy, &&L_clockCopyN, &&L_cexpr, &&L_cexpri,
        &&L_array, &&L_jmp, &&L_jmpz, &&L_halt, &&L_call, &&L_return, &&L_assert, &&L_opDoublePush,
        &&L_opDoubleStore, &&L_opDoublePlus, &&L_opDoubleMinus, &&L_opDoubleMul, &&L_opDoubleDiv,
        &&L_opDoubleNeg, &&L_opDoubleLoad, &&L_opInt2Double, &&L_opDoubleRet, &&L_opRational2Double,
        &&L_opDoubleCos, &&L_opDoubleSin, &&L_opDoubleExp, &&L_opDoubleLog, &&L_opDoubleSqrt,
        &&L_opDoubleRandom, &&L_nop};

    // A negative start returns 0 without running anything; the constructor makes such a call.
    if (start < 0) {
        return 0;
    }

    const int32_t* const base = code.data();
    const base::Pointer<Variable>* const vars = system->variables.data();
    int32_t* const stack = intStack.get();
    const int32_t* ip = base + start;
    const int32_t* instruction = ip;   // opcode word of the running instruction, for error positions
    int32_t* sp = stack;
    int32_t top = 0;
    double* dp = doubleStack.get();
    int32_t frame = 0;
    int32_t a;

// ip first skips the finished instruction's operand words, then is left on the next instruction's
// first operand, so handlers read their operands as ip[0], ip[1] and so on.
#define NEXT(words)                      \
    do {                                 \
        ip += (words);                   \
        instruction = ip;                \
        goto* handlers[*ip++];           \
    } while (0)
// PUSH spills the cached top into slot sp and advances; POP reloads top from the slot below.
#define PUSH(value)                      \
    do {                                 \
        *sp++ = top;                     \
        top = (value);                   \
    } while (0)
#define POP() (top = *--sp)
#define VALUE(v) (vars[(v)]->evaluate(state))
#define ASSIGN(v, x)                                         \
    do {                                                     \
        if (!vars[(v)]->setValue(state, (x))) {              \
            fail("Assignment is out of range", instruction); \
        }                                                    \
    } while (0)

    NEXT(0);

L_push:
    PUSH(ip[0]);
    NEXT(1);
L_load:
    top = VALUE(top);
    NEXT(0);
// Replaces an address v with the n values v..v+n-1, the last one on top; with n 0 it just drops
// the address. With n 3 the stack ends ..., value(v), value(v+1), value(v+2).
L_loadN: {
    const int32_t n = ip[0];
    const int32_t v = top;
    if (n == 0) {
        POP();
    } else {
        top = VALUE(v);
        for (int32_t i = 1; i < n; ++i) {
            PUSH(VALUE(v + i));
        }
    }
    NEXT(1);
}
L_lid:
    PUSH(VALUE(ip[0]));
    NEXT(1);
L_plus:
    a = *--sp;
    top = arith::plus(a, top);
    NEXT(0);
L_mult:
    a = *--sp;
    top = arith::mult(a, top);
    NEXT(0);
L_div:
    // The top is the divisor and the entry below is the dividend; the result replaces both.
    if (top == 0) {
        fail("Division by zero", instruction);
    }
    a = *--sp;
    top = arith::divide(a, top);
    NEXT(0);
L_mod:
    if (top == 0) {
        fail("Division by zero", instruction);
    }
    a = *--sp;
    top = arith::modulo(a, top);
    NEXT(0);
L_band:
    top &= *--sp;
    NEXT(0);
L_bor:
    top |= *--sp;
    NEXT(0);
L_bxor:
    top ^= *--sp;
    NEXT(0);
L_blsh:
    if (top < 0) {
        fail("Left shift count is negative", instruction);
    }
    a = *--sp;
    top = arith::shiftLeft(a, top);
    NEXT(0);
L_brsh:
    if (top < 0) {
        fail("Right shift count is negative", instruction);
    }
    a = *--sp;
    top = arith::shiftRight(a, top);
    NEXT(0);
L_and:
    a = *--sp;
    top = (a != 0 && top != 0) ? 1 : 0;
    NEXT(0);
L_lt:
    a = *--sp;
    top = a < top ? 1 : 0;
    NEXT(0);
L_le:
    a = *--sp;
    top = a <= top ? 1 : 0;
    NEXT(0);
L_eq:
    a = *--sp;
    top = a == top ? 1 : 0;
    NEXT(0);
L_min:
    a = *--sp;
    top = a < top ? a : top;
    NEXT(0);
L_max:
    a = *--sp;
    top = a > top ? a : top;
    NEXT(0);
// Pops the value and assigns it to the address below, which stays as the new top.
L_store:
    a = top;
    POP();
    ASSIGN(top, a);
    NEXT(0);
// The n values sit above the address, and spilling top lets values index them in the array. With n
// 2 and stack ..., v, x0, x1 the loop assigns x0 to v and x1 to v+1, then leaves v on top.
L_storeN: {
    const int32_t n = ip[0];
    *sp = top;
    int32_t* values = sp - n + 1;
    const int32_t v = sp[-n];
    for (int32_t i = 0; i < n; ++i) {
        ASSIGN(v + i, values[i]);
    }
    sp -= n;
    top = v;
    NEXT(1);
}
// Same effect as push v; push c; store, which the optimiser folds into this: the address stays on
// the stack.
L_storeI:
    ASSIGN(ip[0], ip[1]);
    PUSH(ip[0]);
    NEXT(2);
L_storeIPop:
    ASSIGN(ip[0], ip[1]);
    NEXT(2);
// Top is the source address and the entry below is the destination; n values are copied and the
// destination address remains.
L_assignN: {
    const int32_t n = ip[0];
    const int32_t s = top;
    POP();
    for (int32_t i = 0; i < n; ++i) {
        ASSIGN(top + i, VALUE(s + i));
    }
    NEXT(1);
}
L_increment:
    a = top;
    POP();
    if (!vars[top]->addValue(state, a)) {
        fail("Assignment is out of range", instruction);
    }
    NEXT(0);
// Consumes both addresses and leaves 1 only when all n pairs of variables hold equal values.
L_compareN: {
    const int32_t n = ip[0];
    const int32_t b = top;
    a = *--sp;
    top = 1;
    for (int32_t i = 0; i < n; ++i) {
        if (VALUE(b + i) != VALUE(a + i)) {
            top = 0;
            break;
        }
    }
    NEXT(1);
}
L_uminus:
    top = arith::negate(top);
    NEXT(0);
L_not:
    top = top == 0 ? 1 : 0;
    NEXT(0);
L_copy:
    *sp++ = top;
    NEXT(0);
L_pop:
    POP();
    NEXT(0);
L_swap:
    a = sp[-1];
    sp[-1] = top;
    top = a;
    NEXT(0);
L_clockCopy:
    a = top;
    POP();
    state->copyClock(static_cast<uint32_t>(VALUE(top)), static_cast<uint32_t>(a));
    NEXT(0);
L_clockCopyN: {
    const int32_t n = ip[0];
    const int32_t s = top;
    POP();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t source = VALUE(s + i);
        state->copyClock(static_cast<uint32_t>(VALUE(top + i)), static_cast<uint32_t>(source));
    }
    NEXT(1);
}
// Pops the bound value c, then the two clock indices j and i; the operand word chooses the
// strictness passed to arith::bound.
L_cexpr: {
    const int32_t c = top;
    const int32_t j = *--sp;
    const int32_t i = *--sp;
    top = state->satisfies(static_cast<uint32_t>(i), static_cast<uint32_t>(j), arith::bound(c, ip[0] != 0)) ? 1 : 0;
    NEXT(1);
}
L_cexpri:
    PUSH(state->satisfies(static_cast<uint32_t>(ip[0]), static_cast<uint32_t>(ip[1]), ip[2]) ? 1 : 0);
    NEXT(3);
// Top is the index, checked against the size operand; the entry below is the base address, and the
// result is base + index · stride. Size 4, stride 3, base 10 and index 2 give 16.
L_array:
    if (top < 0 || top >= ip[0]) {
        fail("Index out of range", instruction);
    }
    a = top;
    POP();
    top = arith::plus(top, arith::mult(a, ip[1]));
    NEXT(2);
L_jmp:
    ip = base + ip[0];
    NEXT(0);
// Pops the condition; when it is zero, jumps to the operand address, otherwise skips the operand
// word.
L_jmpz:
    a = top;
    POP();
    if (a == 0) {
        ip = base + ip[0];
        NEXT(0);
    }
    NEXT(1);
// Spills the top so that the caller finds the result at stack[returned index].
L_halt:
    *sp = top;
    return static_cast<int32_t>(sp - stack);
// Top holds the address of the variable whose value is the callee's entry. It is replaced by the
// return address (ip is already past the opcode), which is pushed below the caller's frame index.
// The new frame is the slot that holds that frame index.
L_call: {
    const int32_t entry = VALUE(top);
    top = static_cast<int32_t>(ip - base); // the return address
    PUSH(frame);
    frame = static_cast<int32_t>(sp - stack);
    // The stacks are sized for code without recursion, which the compiler refuses.
    assert(static_cast<size_t>(frame) + 1 < intStackSize);
    ip = base + entry;
    NEXT(0);
}
// Return address at frame-1, caller's frame at frame; everything from the return address up is
// dropped, so the entry that was below the call's operand becomes top again.
L_return: {
    *sp = top;
    const int32_t returnAddress = stack[frame - 1];
    const int32_t callerFrame = stack[frame];
    sp = stack + (frame - 2);
    top = *sp;
    frame = callerFrame;
    ip = base + returnAddress;
    NEXT(0);
}
L_assert:
    a = top;
    POP();
    if (a == 0) {
        fail("Assertion failure", instruction);
    }
    NEXT(0);
// A double literal fills the two operand words, copied bit for bit as emitDouble wrote them.
L_opDoublePush: {
    double d;
    std::memcpy(&d, ip, sizeof d);
    *dp++ = d;
    NEXT(2);
}
L_opDoubleStore:
    --dp;
    try {
        state->setClockValue(VALUE(top), *dp);
    } catch (const UnrepresentableValue& refusal) {
        refuseValue(refusal.what(), instruction);
    }
    NEXT(0);
L_opDoublePlus:
    --dp;
    dp[-1] += *dp;
    NEXT(0);
L_opDoubleMinus:
    --dp;
    dp[-1] -= *dp;
    NEXT(0);
L_opDoubleMul:
    --dp;
    dp[-1] *= *dp;
    NEXT(0);
// The divisor is the top of the double stack; any divisor within machine epsilon of zero fails,
// not only an exact zero.
L_opDoubleDiv: {
    const double b = dp[-1];
    const double epsilon = std::numeric_limits<double>::epsilon();
    if (-epsilon <= b && b <= epsilon) {
        fail("Division by zero", instruction);
    }
    --dp;
    dp[-1] /= b;
    NEXT(0);
}
L_opDoubleNeg:
    dp[-1] = -dp[-1];
    NEXT(0);
// The top int is passed directly as the clock index and then popped.
L_opDoubleLoad: {
    double d;
    try {
        state->getClockValue(top, &d);
    } catch (const UnrepresentableValue& refusal) {
        refuseValue(refusal.what(), instruction);
    }
    POP();
    *dp++ = d;
    NEXT(0);
}
L_opInt2Double:
    *dp++ = static_cast<double>(top);
    POP();
    NEXT(0);
L_opDoubleRet:
    state->realResult = *--dp;
    NEXT(0);
// Numerator below, denominator on top; both are popped and the quotient is pushed on the double
// stack.
L_opRational2Double:
    if (top == 0) {
        fail("Division by zero", instruction);
    }
    a = *--sp;
    *dp++ = static_cast<double>(a) / static_cast<double>(top);
    top = *--sp;
    NEXT(0);
L_opDoubleCos:
    dp[-1] = std::cos(dp[-1]);
    NEXT(0);
L_opDoubleSin:
    dp[-1] = std::sin(dp[-1]);
    NEXT(0);
L_opDoubleExp:
    dp[-1] = std::exp(dp[-1]);
    NEXT(0);
L_opDoubleLog:
    if (dp[-1] <= 0) {
        fail("Log of non-positive number", instruction);
    }
    dp[-1] = std::log(dp[-1]);
    NEXT(0);
L_opDoubleSqrt:
    if (dp[-1] < 0) {
        fail("Sqrt of negative number", instruction);
    }
    dp[-1] = std::sqrt(dp[-1]);
    NEXT(0);
L_opDoubleRandom:
    dp[-1] *= random.uniform();
    NEXT(0);
L_nop:
    NEXT(0);

#undef NEXT
#undef PUSH
#undef POP
#undef VALUE
#undef ASSIGN
}
