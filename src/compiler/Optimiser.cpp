/*
 * Folds the last few emitted instructions into shorter equivalents as each one is emitted.
 * emitWords calls optimise, which repeats foldOnce until a rule reports nothing more to do. Rules
 * match on the opcodes at the window's recorded start addresses and either rewrite words in place
 * or truncate and re-emit. A re-emit runs optimise again by itself, so rules that emit return
 * false. Constant results use the same arith functions as the interpreter, so folding never
 * changes a value.
 */
#include "compiler/Arithmetic.h"
#include "compiler/Program.h"

#include "base/Exceptions.h"

#include <utility>

// Peephole folding while code is emitted. Only the instructions of the
// window (emitted since the last jump target, checkpoint, reservation or
// end of a piece) are looked at, at most the last four, and only the end
// of the code is rewritten, so addresses handed out stay valid.

namespace
{
    // Binary operators whose interpreter handlers cannot fail; div, mod and the shifts, which can,
    // are not listed.
    bool isFoldable(op_t op)
    {
        switch (op) {
        case op_t::plus: case op_t::mult: case op_t::band: case op_t::bor: case op_t::bxor:
        case op_t::and_: case op_t::lt: case op_t::le: case op_t::eq: case op_t::min: case op_t::max:
            return true;
        default:
            return false;
        }
    }

    // Computed exactly as the interpreter computes it.
    int32_t fold(op_t op, int32_t u, int32_t t)
    {
        switch (op) {
        case op_t::plus: return arith::plus(u, t);
        case op_t::mult: return arith::mult(u, t);
        case op_t::band: return u & t;
        case op_t::bor: return u | t;
        case op_t::bxor: return u ^ t;
        case op_t::and_: return (u != 0 && t != 0) ? 1 : 0;
        case op_t::lt: return u < t ? 1 : 0;
        case op_t::le: return u <= t ? 1 : 0;
        case op_t::eq: return u == t ? 1 : 0;
        case op_t::min: return u < t ? u : t;
        case op_t::max: return u > t ? u : t;
        default: throw Bug("Unsupported operation");
        }
    }

    bool isPushOrLid(op_t op)
    {
        return op == op_t::push || op == op_t::lid;
    }

    // Opcodes whose result is always 0 or 1, so two nots after them give back the same value.
    bool isBooleanResult(op_t op)
    {
        return op == op_t::and_ || op == op_t::lt || op == op_t::le || op == op_t::eq || op == op_t::not_;
    }
}

void Program::optimise()
{
    while (foldOnce()) {
    }
}

// Applies the first rule that matches; true when the optimiser should look again.
bool Program::foldOnce()
{
    const size_t n = window.size();
    if (n == 0) {
        return false;
    }
    const uint32_t p4 = window[n - 1];
    const op_t i4 = opAt(p4);

    if (n >= 4) {
        const uint32_t p1 = window[n - 4], p2 = window[n - 3], p3 = window[n - 2];
        // push i; push j; push c; cexpr becomes cexpri i j with the bound precomputed.
        if (opAt(p1) == op_t::push && opAt(p2) == op_t::push && opAt(p3) == op_t::push && i4 == op_t::cexpr) {
            const int32_t i = operand(p1, 0), j = operand(p2, 0), c = operand(p3, 0);
            const bool strict = operand(p4, 0) != 0;
            const ZALT::position_t position = positions[p1];
            truncate(p1);
            emit(position, op_t::cexpri, i, j, arith::bound(c, strict));
            return false;
        }
    }

    if (n >= 3) {
        const uint32_t p2 = window[n - 3], p3 = window[n - 2];
        const op_t i2 = opAt(p2), i3 = opAt(p3);
        if (i2 == op_t::push && i3 == op_t::push) {
            const int32_t u = operand(p2, 0), t = operand(p3, 0);
            if (isFoldable(i4)) {
                // push 2; push 3; plus: the first push's operand becomes 5, and the second push
                // and the operator are removed.
                code[p2 + 1] = fold(i4, u, t);
                truncate(p3);
                return true;
            }
            if (i4 == op_t::opRational2Double) {
                const ZALT::position_t position = positions[p2];
                // A constant zero denominator is reported at compile time with the expression's
                // position.
                if (t == 0) {
                    throw CannotEvaluateExpression("Division by zero", position.start, position.end);
                }
                truncate(p2);
                emitDouble(position, static_cast<double>(u) / static_cast<double>(t));
                return false;
            }
        }
        // Two single-operand loads before a swap are reordered instead: each is two words, so
        // swapping their opcode and operand words exchanges them in place.
        if (isPushOrLid(i2) && isPushOrLid(i3) && i4 == op_t::swap) {
            truncate(p4);
            std::swap(code[p2], code[p3]);
            std::swap(code[p2 + 1], code[p3 + 1]);
            return true;
        }
        // Drops both nots.
        if (isBooleanResult(i2) && i3 == op_t::not_ && i4 == op_t::not_) {
            truncate(p3);
            return false;
        }
        if (i2 == op_t::push && i3 == op_t::push && i4 == op_t::store) {
            const int32_t v = operand(p2, 0), c = operand(p3, 0);
            const ZALT::position_t position = positions[p2];
            truncate(p2);
            emit(position, op_t::storeI, v, c);
            return false;
        }
    }

    if (n >= 2) {
        const uint32_t p3 = window[n - 2];
        const op_t i3 = opAt(p3);
        const ZALT::position_t position = positions[p3];
        if (i3 == op_t::push) {
            const int32_t c = operand(p3, 0);
            switch (i4) {
            // push c; load reads a fixed variable, which lid c does in one instruction.
            case op_t::load:
                code[p3] = static_cast<int32_t>(op_t::lid);
                truncate(p4);
                return true;
            case op_t::uminus:
            case op_t::not_:
                code[p3 + 1] = i4 == op_t::uminus ? arith::negate(c) : (c == 0 ? 1 : 0);
                truncate(p4);
                return true;
            // push 0; plus and push 1; mult are removed entirely.
            case op_t::plus:
                if (c == 0) {
                    truncate(p3);
                    return false;
                }
                break;
            case op_t::mult:
                if (c == 1) {
                    truncate(p3);
                    return false;
                }
                break;
            // A constant index in range becomes a constant offset: index 2 with stride 3 gives
            // push 6; plus.
            case op_t::array: {
                const int32_t size = operand(p4, 0), stride = operand(p4, 1);
                if (0 <= c && c < size) {
                    truncate(p3);
                    emit(position, op_t::push, arith::mult(c, stride));
                    emit(position, op_t::plus);
                }
                // An index out of range is left for the run to report.
                return false;
            }
            // push c; copy becomes two pushes of c, which later rules can fold.
            case op_t::copy:
                truncate(p4);
                emit(position, op_t::push, c);
                return false;
            case op_t::opInt2Double:
                truncate(p3);
                emitDouble(position, static_cast<double>(c));
                return false;
            default:
                break;
            }
        }
        // load; store copies one variable into another, which assignN 1 does without putting the
        // value on the stack.
        if (i3 == op_t::load && i4 == op_t::store) {
            truncate(p3);
            emit(position, op_t::assignN, 1);
            return false;
        }
        if (i3 == op_t::loadN && i4 == op_t::storeN && operand(p3, 0) == operand(p4, 0)) {
            code[p3] = static_cast<int32_t>(op_t::assignN);
            truncate(p4);
            return false;
        }
        if (i3 == op_t::storeI && i4 == op_t::pop) {
            code[p3] = static_cast<int32_t>(op_t::storeIPop);
            truncate(p4);
            return false;
        }
    }

    switch (i4) {
    // A read of a constant variable becomes a push of its value, evaluated without a state.
    case op_t::lid: {
        Variable* variable = system->variables[static_cast<size_t>(operand(p4, 0))].get();
        if (variable->isConstant()) {
            const ZALT::position_t position = positions[p4];
            const int32_t value = variable->evaluate(nullptr);
            truncate(p4);
            emit(position, op_t::push, value);
        }
        return false;
    }
    // A count of 1 turns into the plain form; truncating after p4 removes only the operand word,
    // so p4 stays in the window for further rules.
    case op_t::loadN:
    case op_t::storeN:
        if (operand(p4, 0) == 1) {
            truncate(p4 + 1); // the operand word goes; the window keeps p4
            code[p4] = static_cast<int32_t>(i4 == op_t::loadN ? op_t::load : op_t::store);
            return true;
        }
        return false;
    default:
        return false;
    }
}
