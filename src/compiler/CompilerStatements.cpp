/*
 * A function compiles into one fixed block of static variables: a constant holding its entry
 * address, then the return slot, then its parameters and locals. The block is followed by the
 * body's stack code, visited with the function as the current scope. Loops and if statements emit
 * jumps with a placeholder 0 and patch the operand after the opcode once the target address is
 * known. Functions being compiled are tracked in functionsInCompilation while their body is
 * visited. Switch, case, default, break and continue are refused with a Bug.
 */
#include "compiler/Compiler.h"

#include "base/Exceptions.h"
#include "model/Declarations.h"

#include <limits>
#include <new>
#include <string>

// Functions and their bodies. Frames are static: every function owns one
// fixed block of variables (its entry address, its return slot, then its
// parameters and locals), shared by all its calls.

using namespace ZALT;
using namespace ZALT::Constants;

void Compiler::compileFunction(Symbol* function)
{
    // The entry label is the address of the function's first instruction, stored as a constant so
    // it can be read like a variable.
    const int32_t entry = program->newLabel();
    checkVariableCount(2);
    system->addConstant(entry);
    // The return slot directly follows the entry constant.
    function->resultIndex = static_cast<int32_t>(system->variables.size());
    system->addStaticVariable("return", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    // The first child describes the result and gets no variable, so allocation starts at its
    // sibling.
    Symbol* first = function->firstChild.get();
    for (Symbol* child = first != nullptr ? first->nextSibling.get() : nullptr; child != nullptr;
         child = child->nextSibling.get()) {
        // Children without data are marked as parameters.
        if (child->data == nullptr) {
            child->isParameter = true;
        }
        // Parameters and locals are named by their own names.
        allocateVariables(std::string(), child);
    }

    auto* record = static_cast<function_t*>(function->data);
    Symbol* previous = currentScope;
    currentScope = function;
    functionsInCompilation.insert(function);
    // On both a normal and a failing exit, the scope is set back and the function is removed from
    // the set.
    try {
        if (record != nullptr && record->body) {
            record->body->accept(this);
        }
    } catch (...) {
        functionsInCompilation.erase(function);
        currentScope = previous;
        throw;
    }
    functionsInCompilation.erase(function);
    currentScope = previous;

    // Only a function without a result symbol or with a void result gets a closing return; any
    // other function ends through its return statements.
    if (first == nullptr || first->type.is(VOID_TYPE)) {
        program->emit(position_t(), op_t::return_);
    }
}

void Compiler::allocateVariables(const std::string& prefix, Symbol* symbol)
{
    const std::string name = prefix + symbol->name;
    // Each symbol's offset is its first variable, and its size at the end counts every variable
    // added beneath it.
    symbol->setOffset(static_cast<int32_t>(system->variables.size()));
    const type_t& type = symbol->type;
    if (symbol->isReference) {
        // A reference takes one word holding an address from 0 to INT32_MAX.
        checkVariableCount(1);
        system->addStaticVariable(name, 0, std::numeric_limits<int32_t>::max());
        if (symbol->firstChild) {
            evaluateBounds(symbol->firstChild.get());
        }
    } else if (type.is(ARRAY)) {
        // Sizes first, in 64 bits: a layout beyond the table's limit is refused before allocating.
        evaluateBounds(symbol);
        checkVariableCount(symbol->size);
        for (int64_t i = symbol->arrayLower; i <= symbol->arrayUpper; ++i) {
            std::string element = name;
            element += '[';
            element += std::to_string(i);
            element += ']';
            // Elements are named with their index, so an array a of two int[0,3] gives "a[0]" and
            // "a[1]", each with range 0 to 3.
            allocateVariables(element, symbol->firstChild.get());
        }
    } else if (type.is(STRUCT)) {
        for (Symbol* field = symbol->firstChild.get(); field != nullptr; field = field->nextSibling.get()) {
            allocateVariables(name + ".", field);
        }
    } else if (type.is(INT) || type.is(SCALAR)) {
        // An int without a range may take any int32_t value.
        int32_t lower = std::numeric_limits<int32_t>::min();
        int32_t upper = std::numeric_limits<int32_t>::max();
        const std::pair<expression_t, expression_t> range = type.getRange();
        if (!range.first.empty() && !range.second.empty()) {
            lower = evaluate(range.first);
            upper = evaluate(range.second);
        }
        // For "for (i : int[3,2])" the range becomes 3 to 3, so the variable still gets a valid
        // slot.
        if (upper < lower && symbol->isLoopVariable) {
            upper = lower; // an iteration over an empty type never runs, nor sets its variable
        } else if (upper < lower) {
            const position_t& position = type.getPosition();
            throw CompileError("$Upper_bound_must_be_larger_than_lower_bound", position.start, position.end);
        }
        checkVariableCount(1);
        system->addStaticVariable(name, lower, upper);
    } else if (type.is(BOOL)) {
        checkVariableCount(1);
        system->addStaticVariable(name, 0, 1);
    } else if (type.is(CLOCK)) {
        const position_t& position = type.getPosition();
        throw CompileError("$Clock_type_not_allowed,_please_use_a_reference", position.start, position.end);
    } else if (type.is(CHANNEL)) {
        const position_t& position = type.getPosition();
        throw CompileError("$Channel_type_not_allowed,_please_use_a_reference", position.start, position.end);
    } else {
        throw Bug("Cannot add variable");
    }
    symbol->size = static_cast<int32_t>(system->variables.size()) - symbol->getOffset();
}

void Compiler::emitInitialiser(Symbol* symbol, const expression_t& init)
{
    const position_t& pos = init.getPosition();
    // The target's address is pushed first and stays under the value until the pop.
    program->emit(pos, op_t::push, symbol->getOffset());
    if (symbol->isReference) {
        // A reference holds the address of what it is bound to, never its value.
        if (emitExpression(init) == nullptr) {
            // When the initialiser is no lvalue, its value goes into a fresh temporary whose
            // address is then bound.
            emitTemporary(pos);
        }
        program->emit(pos, op_t::store);
        program->emit(pos, op_t::pop);
        return;
    }
    emitValue(init);
    // Two nots turn a non-bool value into 0 or 1, so 5 is stored as 1.
    if (symbol->type.is(BOOL) && !init.getType().is(BOOL)) {
        program->emit(pos, op_t::not_);
        program->emit(pos, op_t::not_);
    }
    // storeN copies size words, which covers arrays and records as well.
    program->emit(pos, op_t::storeN, symbol->size);
    program->emit(pos, op_t::pop);
}

void Compiler::emitTemporary(const position_t& pos)
{
    checkVariableCount(1);
    const int32_t temporary = static_cast<int32_t>(system->variables.size());
    // The temporary is unnamed and allows any int32_t value.
    system->addStaticVariable("", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    program->emit(pos, op_t::push, temporary);
    // After the swap and store, the temporary's address stands where the value stood, which the
    // caller's store then binds.
    program->emit(pos, op_t::swap);
    program->emit(pos, op_t::store);
}

int32_t Compiler::visitEmptyStatement(EmptyStatement*)
{
    return 0;
}

int32_t Compiler::visitExprStatement(ExprStatement* statement)
{
    emitExpression(statement->expr);
    // The value of an expression statement is discarded.
    program->emit(statement->expr.getPosition(), op_t::pop);
    return 0;
}

int32_t Compiler::visitAssertStatement(AssertStatement* statement)
{
    emitValue(statement->expr);
    program->emit(statement->expr.getPosition(), op_t::assert_);
    return 0;
}

int32_t Compiler::visitForStatement(ForStatement* statement)
{
    if (!statement->init.empty()) {
        emitExpression(statement->init);
        program->emit(statement->init.getPosition(), op_t::pop);
    }
    // Layout: init, then top: condition, jmpz to end, body, step, jmp back to top. Without a
    // condition there is no exit jump.
    const int32_t top = program->newLabel();
    int32_t exit = -1;
    if (!statement->condition.empty()) {
        emitValue(statement->condition);
        exit = program->newLabel();
        program->emit(statement->condition.getPosition(), op_t::jmpz, 0);
    }
    statement->body->accept(this);
    position_t stepPosition;
    if (!statement->step.empty()) {
        stepPosition = statement->step.getPosition();
        emitExpression(statement->step);
        program->emit(stepPosition, op_t::pop);
    }
    program->emit(stepPosition, op_t::jmp, top);
    const int32_t end = program->newLabel();
    if (exit >= 0) {
        // The placeholder sits one word after the jmpz opcode.
        program->patch(exit + 1, end);
    }
    return 0;
}

int32_t Compiler::visitIterationStatement(IterationStatement* statement)
{
    const std::pair<int32_t, int32_t> bounds = evaluateRange(statement->symbol.getType());
    // An empty range emits no code, not even the body.
    if (bounds.second < bounds.first) {
        return 0;
    }
    Symbol* variable = currentScope->resolve(statement->symbol);
    if (variable == nullptr) {
        throw Bug("Loop variable without layout");
    }
    const position_t none;
    const int32_t address = variable->getOffset();
    program->emit(none, op_t::push, address);
    program->emit(none, op_t::push, bounds.first);
    program->emit(none, op_t::store);
    const int32_t top = program->newLabel();
    statement->body->accept(this);
    // The loop ends after the body ran with the upper bound, so an upper
    // bound of INT32_MAX ends it too (the test wraps, the variable never does).
    program->emit(none, op_t::load);
    // Adding minus the upper bound gives 0 exactly when the variable equals it; the negation is
    // done on unsigned values so it cannot overflow. With bounds 0 to 2, the body runs with 0, 1
    // and 2.
    program->emit(none, op_t::push, static_cast<int32_t>(0u - static_cast<uint32_t>(bounds.second)));
    program->emit(none, op_t::plus);
    const int32_t exit = program->newLabel();
    program->emit(none, op_t::jmpz, 0);
    program->emit(none, op_t::push, address);
    program->emit(none, op_t::push, 1);
    program->emit(none, op_t::increment);
    program->emit(none, op_t::jmp, top);
    program->patch(exit + 1, program->newLabel());
    return 0;
}

int32_t Compiler::visitWhileStatement(WhileStatement* statement)
{
    const position_t& pos = statement->condition.getPosition();
    const int32_t top = program->newLabel();
    emitValue(statement->condition);
    const int32_t exit = program->newLabel();
    // The exit jump is patched to the address after the backward jump.
    program->emit(pos, op_t::jmpz, 0);
    statement->body->accept(this);
    program->emit(pos, op_t::jmp, top);
    program->patch(exit + 1, program->newLabel());
    return 0;
}

int32_t Compiler::visitDoWhileStatement(DoWhileStatement* statement)
{
    const position_t& pos = statement->condition.getPosition();
    const int32_t top = program->newLabel();
    statement->body->accept(this);
    emitValue(statement->condition);
    // The condition is negated, so jmpz goes back to the top while the condition holds.
    program->emit(pos, op_t::not_);
    program->newLabel();
    program->emit(pos, op_t::jmpz, top);
    return 0;
}

int32_t Compiler::visitBlockStatement(BlockStatement* statement)
{
    frame_t& frame = statement->frame;
    for (uint32_t i = 0; i < frame.getSize(); ++i) {
        Symbol* local = currentScope->resolve(frame[i]);
        // Locals with a value are initialised before any statement runs, and those without an
        // explicit initialiser get the default one.
        if (local != nullptr && local->hasValue) {
            emitInitialiser(local, local->value.empty() ? getDefaultInitialiser(local) : local->value);
        }
    }
    for (Statement* inner : statement->statements) {
        inner->accept(this);
    }
    return 0;
}

int32_t Compiler::visitSwitchStatement(SwitchStatement*)
{
    throw Bug("Not implemented");
}

int32_t Compiler::visitCaseStatement(CaseStatement*)
{
    throw Bug("Not implemented");
}

int32_t Compiler::visitDefaultStatement(DefaultStatement*)
{
    throw Bug("Not implemented");
}

int32_t Compiler::visitBreakStatement(BreakStatement*)
{
    throw Bug("Not implemented");
}

int32_t Compiler::visitContinueStatement(ContinueStatement*)
{
    throw Bug("Not implemented");
}

int32_t Compiler::visitIfStatement(IfStatement* statement)
{
    const position_t& pos = statement->condition.getPosition();
    emitValue(statement->condition);
    const int32_t test = program->newLabel();
    // When the condition is false, the jump goes to the else branch or, if there is none, to the
    // end.
    program->emit(pos, op_t::jmpz, 0);
    statement->thenStatement->accept(this);
    if (statement->elseStatement == nullptr) {
        program->patch(test + 1, program->newLabel());
        return 0;
    }
    const int32_t skip = program->newLabel();
    // The then branch ends with a jump over the else branch.
    program->emit(pos, op_t::jmp, 0);
    program->patch(test + 1, program->newLabel());
    statement->elseStatement->accept(this);
    program->patch(skip + 1, program->newLabel());
    return 0;
}

int32_t Compiler::visitReturnStatement(ReturnStatement* statement)
{
    if (!statement->value.empty()) {
        const position_t& pos = statement->value.getPosition();
        // The return slot's address is pushed as the target of what follows.
        program->emit(pos, op_t::lid, currentScope->resultIndex);
        if (Symbol* result = emitExpression(statement->value)) {
            // An lvalue result is copied word by word, by the size of its symbol.
            program->emit(pos, op_t::assignN, result->size);
        } else if (Symbol* slot = currentScope->firstChild.get();
                   slot != nullptr && (slot->type.is(STRUCT) || slot->type.is(ARRAY))) {
            // A record or array returned as a list of values: every word goes to the caller.
            evaluateBounds(slot);
            // The word count comes from the result symbol's evaluated bounds.
            program->emit(pos, op_t::storeN, slot->size);
        } else {
            program->emit(pos, op_t::store);
        }
    }
    // A return without a value only leaves the function, and leaves the return slot unchanged.
    program->emit(position_t(), op_t::return_);
    return 0;
}
