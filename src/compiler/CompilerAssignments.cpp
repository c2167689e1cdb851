/*
 * Emits stack code for assignments, compound assignments, increments, initialiser lists and calls.
 * Each emitter first calls emitReference to leave the target's address. It then emits the source
 * with emitValue or emitExpression. The store opcode is chosen from the target's type and from
 * whether the source left an address or a value. Storing a real value clears system->integerOnly,
 * and copying one clock into another sets system->hasClockCopies. A call writes its return slot
 * and each parameter cell before the call opcode, so functionsInCompilation is checked first.
 */
#include "compiler/Compiler.h"

#include "base/Exceptions.h"

#include <limits>

// Assignments, compound assignments, increments, initialiser lists and
// function calls: the expression kinds that change variables or cross a
// function boundary. Every assignment leaves its target's address.

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    // True for a computed clock value: a clock-typed expression with at least two subexpressions
    // that is neither an element nor a field access. emitAssignment stores such a value as a
    // double.
    bool isCompoundClockExpression(const expression_t& x)
    {
        const kind_t kind = x.getKind();
        return x.getType().is(CLOCK) && x.getSize() >= 2 && kind != ARRAY && kind != DOT;
    }

    op_t operatorOf(kind_t kind)
    {
        // Maps a compound-assignment kind to its binary opcode. ASSRSHIFT and every kind not
        // listed fall to right shift, so the caller must already have handled ASSPLUS and
        // ASSMINUS.
        switch (kind) {
        case ASSDIV: return op_t::div;
        case ASSMOD: return op_t::mod;
        case ASSMULT: return op_t::mult;
        case ASSAND: return op_t::band;
        case ASSOR: return op_t::bor;
        case ASSXOR: return op_t::bxor;
        case ASSLSHIFT: return op_t::blsh;
        default: return op_t::brsh;
        }
    }
}

Symbol* Compiler::emitAssignment(const expression_t& expr)
{
    const position_t& pos = expr.getPosition();
    const expression_t& target = expr[0];
    const expression_t& source = expr[1];
    Symbol* symbol = emitReference(target);
    const type_t targetType = target.getType();

    // Scalar targets take three paths. A double literal or a real-valued source goes through
    // opDoubleStore and marks the system as not integer-only. A source that is a clock variable,
    // element or field uses clockCopy and sets hasClockCopies. Anything else is a plain store.
    if (targetType.is(INT) || targetType.is(SCALAR) || targetType.is(CLOCK)) {
        if (source.getKind() == DOUBLE) {
            system->integerOnly = false;
            program->emitDouble(pos, source.getDoubleValue());
            program->emit(pos, op_t::opDoubleStore);
        } else if (isCompoundClockExpression(source) || source.getType().is(REAL_EXPRESSION)) {
            system->integerOnly = false;
            emitValue(source);
            program->emit(pos, op_t::opDoubleStore);
        } else {
            emitValue(source);
            if (isClockReference(source)) {
                system->hasClockCopies = true;
                program->emit(pos, op_t::clockCopy);
            } else {
                program->emit(pos, op_t::store);
            }
        }
    } else if (targetType.is(BOOL)) {
        emitValue(source);
        // Two nots turn any nonzero value into 1, so the bool cell holds only 0 or 1; for example,
        // 7 becomes 0 and then 1.
        if (expr.getType().is(BOOL)) {
            program->emit(pos, op_t::not_);
            program->emit(pos, op_t::not_);
        }
        program->emit(pos, op_t::store);
    } else if (targetType.is(STRUCT) || targetType.is(ARRAY)) {
        // emitExpression returns a Symbol when the source left an address; symbol->size words are
        // then copied from it, with clockCopyN for clock arrays. Otherwise the flattened words are
        // on the stack and storeN writes them.
        if (emitExpression(source) != nullptr) {
            if (targetType.stripArrays().is(CLOCK)) {
                program->emit(pos, op_t::clockCopyN, symbol->size);
            } else {
                program->emit(pos, op_t::assignN, symbol->size);
            }
        } else {
            program->emit(pos, op_t::storeN, symbol->size);
        }
    } else {
        throw Bug("Not supported");
    }
    return symbol;
}

Symbol* Compiler::emitCompoundAssignment(const expression_t& expr)
{
    const position_t& pos = expr.getPosition();
    const kind_t kind = expr.getKind();
    Symbol* symbol = emitReference(expr[0]);
    // += and -= apply the increment opcode to the address with the operand, negated for -=, so the
    // target is never loaded here.
    if (kind == ASSPLUS || kind == ASSMINUS) {
        emitValue(expr[1]);
        if (kind == ASSMINUS) {
            program->emit(pos, op_t::uminus);
        }
        program->emit(pos, op_t::increment);
        return symbol;
    }
    // Other operators duplicate the address and load the current value. With x = 6 and x /= 4, the
    // stack goes addr, addr, then addr, 6, then addr, 6, 4; div and store then write the result.
    program->emit(pos, op_t::copy);
    program->emit(pos, op_t::load);
    emitValue(expr[1]);
    program->emit(pos, operatorOf(kind));
    // A bool target is renormalised after the operator; for example, b = 1 with b ^= 2 gives 3,
    // which is stored as 1.
    if (expr[0].getType().is(BOOL)) {
        program->emit(pos, op_t::not_);
        program->emit(pos, op_t::not_);
    }
    program->emit(pos, op_t::store);
    return symbol;
}

Symbol* Compiler::emitIncrement(const expression_t& expr)
{
    const position_t& pos = expr.getPosition();
    const kind_t kind = expr.getKind();
    const int32_t step = kind == POSTINCREMENT || kind == PREINCREMENT ? 1 : -1;
    Symbol* symbol = emitReference(expr[0]);
    program->emit(pos, op_t::copy);
    program->emit(pos, op_t::load);
    // The prefix forms load, add the step and store, leaving the address, so the Symbol is
    // returned as for an assignment.
    if (kind == PREINCREMENT || kind == PREDECREMENT) {
        program->emit(pos, op_t::push, step);
        program->emit(pos, op_t::plus);
        program->emit(pos, op_t::store);
        return symbol;
    }
    // The old value stays below the address, which is popped at the end.
    program->emit(pos, op_t::swap);
    // For x++ with x = 5, the stack after the swap is 5, addr. This reloads x, stores 6, and the
    // final pop drops addr, leaving 5 as a plain value, which is why null is returned.
    program->emit(pos, op_t::copy);
    program->emit(pos, op_t::load);
    program->emit(pos, op_t::push, step);
    program->emit(pos, op_t::plus);
    program->emit(pos, op_t::store);
    program->emit(pos, op_t::pop);
    return nullptr;
}

void Compiler::emitList(const expression_t& expr)
{
    const type_t type = expr.getType();
    if (type.is(ARRAY)) {
        // An array initialiser must list exactly one element per index; bounds [0,3] need 4. The
        // count is taken in 64 bits so extreme bounds cannot overflow.
        const std::pair<int32_t, int32_t> bounds = evaluateRange(type.getArraySize());
        const int64_t count = int64_t(bounds.second) - int64_t(bounds.first) + 1;
        if (count != static_cast<int64_t>(expr.getSize())) {
            const position_t& position = expr.getPosition();
            throw CompileError("$Wrong_number_of_elements_in_array_initialiser", position.start, position.end);
        }
    }
    // Element values are emitted in order, so the list's flattened words lie on the stack with the
    // first element lowest.
    for (size_t i = 0; i < expr.getSize(); ++i) {
        emitValue(expr[static_cast<uint32_t>(i)]);
    }
}

Symbol* Compiler::emitCall(const expression_t& expr)
{
    const position_t& pos = expr.getPosition();
    const expression_t& callee = expr[0];
    Symbol* function = emitReference(callee);
    if (functionsInCompilation.count(function) != 0) {
        // Frames are static: a recursive call would overwrite its caller's
        // parameters and return slot.
        throw CompileError("$Recursion_is_not_allowed", pos.start, pos.end);
    }
    // The function's first child is its result slot, and the following siblings are its parameters
    // in order. A missing first child means the call cannot be built.
    Symbol* result = function->firstChild.get();
    if (result == nullptr) {
        throw CompileError("$Cannot_build_expression", pos.start, pos.end);
    }
    const bool hasResult = !result->type.is(VOID_TYPE);
    // The result gets fresh variables at the current end of the table, and their first index is
    // stored at function address + 1. Each call site therefore has its own result cells.
    const int32_t resultAddress = static_cast<int32_t>(system->variables.size());
    if (hasResult) {
        allocateVariables("return ", result);
        program->emit(pos, op_t::copy);
        program->emit(pos, op_t::push, 1);
        program->emit(pos, op_t::plus);
        program->emit(pos, op_t::push, resultAddress);
        program->emit(pos, op_t::store);
        program->emit(pos, op_t::pop);
    }

    const size_t arguments = expr.getSize() - 1;
    std::vector<Symbol*> parameters;
    std::vector<Symbol*> values;
    parameters.reserve(arguments);
    values.reserve(arguments);
    Symbol* parameter = result->nextSibling.get();
    for (size_t k = 1; k <= arguments; ++k) {
        if (parameter == nullptr) {
            throw CompileError("$Cannot_build_expression", pos.start, pos.end);
        }
        const expression_t& argument = expr[static_cast<uint32_t>(k)];
        // Each argument is preceded by its parameter cell's address, the function address plus the
        // parameter's offset, so the stack holds (slot, argument) pairs.
        emitReference(callee);
        program->emit(pos, op_t::push, parameter->offset);
        program->emit(pos, op_t::plus);
        Symbol* value = emitExpression(argument);
        if (hasResult) {
            // An argument that calls the same function has overwritten the return slot.
            emitReference(callee);
            program->emit(pos, op_t::push, 1);
            program->emit(pos, op_t::plus);
            program->emit(pos, op_t::push, resultAddress);
            program->emit(pos, op_t::store);
            program->emit(pos, op_t::pop);
        }
        // A plain value passed to a bool parameter is normalised to 0 or 1 unless it is already
        // bool.
        if (value == nullptr && parameter->type.is(BOOL) && !argument.getType().is(BOOL)) {
            program->emit(pos, op_t::not_);
            program->emit(pos, op_t::not_);
        }
        parameters.push_back(parameter);
        values.push_back(value);
        parameter = parameter->nextSibling.get();
    }

    // The pairs are stored from the last argument down, because the last pair is on top. Each
    // store consumes the argument, and the pop drops the slot address.
    for (size_t k = arguments; k-- > 0;) {
        Symbol* formal = parameters[k];
        if (formal->isReference && values[k] == nullptr) {
            // A value bound to a reference aliases a private temporary of this call site.
            emitTemporary(pos);
            program->emit(pos, op_t::store);
        } else if (formal->isReference || values[k] == nullptr) {
            if (!formal->isReference && formal->size > 1) {
                program->emit(pos, op_t::storeN, formal->size);
            } else {
                program->emit(pos, op_t::store);
            }
        } else {
            // A value formal given an lvalue copies formal->size words from that address.
            program->emit(pos, op_t::assignN, formal->size);
        }
        program->emit(pos, op_t::pop);
    }

    program->emit(pos, op_t::call);
    // A void call pushes 0 so every call leaves one word. Otherwise the result's address is pushed
    // and the result Symbol returned, so callers treat the call as an address.
    if (!hasResult) {
        program->emit(pos, op_t::push, 0);
        return nullptr;
    }
    program->emit(pos, op_t::push, resultAddress);
    return result;
}
