/*
 * Type-checks function bodies and the statements inside them. The checker keeps the function being
 * walked in currentFunction so that return statements can be compared with its result type. After
 * the body is typed, separate visitors collect which symbols the function changes and which it
 * reads. Locals and parameters are then removed from those sets. Statement visitors return 0 and
 * report faults through handleError. Null child statements are skipped by the local visit helper.
 */
#include "typechecker/TypeChecker.h"
#include "typechecker/TypePredicates.h"

namespace ZALT
{
    using namespace Constants;

    namespace
    {
        int32_t visit(Statement* statement, StatementVisitor* visitor)
        {
            return statement != nullptr ? statement->accept(visitor) : 0;
        }
    }

    // The symbol's type lists the result at index 0 and the parameters after it. A function
    // without a body stops after its result type is checked, so it never gets change or dependency
    // sets.
    void TypeChecker::visitFunction(function_t& function)
    {
        const type_t type = function.symbol.getType();
        const type_t result = type[0];
        checkDeclaredType(result, false);
        if (!result.is(VOID_TYPE) && !isValidReturnType(result)) {
            handleError(result, "$Invalid_return_type");
        }
        if (function.body == nullptr) {
            return;
        }
        // The function must be set before the walk so that visitReturnStatement can check return
        // values against type[0]. It is cleared afterwards so that returns seen outside a function
        // skip that check.
        currentFunction = &function;
        function.body->accept(this);
        currentFunction = nullptr;

        // Calls later in the model test their side effects on these sets,
        // so they hold only what outlives the call.
        CollectChangesVisitor changes(function.changes);
        function.body->accept(&changes);
        CollectDependenciesVisitor dependencies(function.depends);
        function.body->accept(&dependencies);
        for (const variable_t& local : function.variables) {
            function.changes.erase(local.symbol);
            function.depends.erase(local.symbol);
        }
        const frame_t& frame = function.body->frame;
        // The first entries of the body frame are the parameters. For a result and two parameters,
        // type.size() is 3, so frame[0] and frame[1] are erased. The getSize() bound stops the
        // loop when the frame holds fewer entries than that.
        const uint32_t parameters = type.size() - 1;
        for (uint32_t i = 0; i < parameters && i < frame.getSize(); ++i) {
            function.changes.erase(frame[i]);
            function.depends.erase(frame[i]);
        }
    }

    // An empty condition, as in a for loop with none, is accepted. The boolean test runs only once
    // the condition has typed.
    void TypeChecker::checkCondition(const expression_t& condition)
    {
        if (!condition.empty() && checkExpression(condition)) {
            checkBooleanCondition(condition);
        }
    }

    int32_t TypeChecker::visitExprStatement(ExprStatement* statement)
    {
        checkAssignment(statement->expr);
        return 0;
    }

    int32_t TypeChecker::visitAssertStatement(AssertStatement* statement)
    {
        const expression_t& expr = statement->expr;
        // The side-effect test runs only on an expression that typed, so a typing fault is not
        // reported twice.
        if (!expr.empty() && checkExpression(expr) && expr.changesAnyVariable()) {
            handleError(expr, "$Assertion_must_be_side-effect_free");
        }
        return 0;
    }

    int32_t TypeChecker::visitForStatement(ForStatement* statement)
    {
        checkAssignment(statement->init);
        checkCondition(statement->condition);
        checkAssignment(statement->step);
        visit(statement->body, this);
        return 0;
    }

    int32_t TypeChecker::visitIterationStatement(IterationStatement* statement)
    {
        const type_t type = statement->symbol.getType();
        checkDeclaredType(type, false);
        // Non-scalar, non-integer types get only the first error. A scalar or integer type must
        // also be a range.
        if (!type.is(SCALAR) && !type.is(INT)) {
            handleError(type, "$Scalar_set_or_integer_expected");
        } else if (!type.is(RANGE)) {
            handleError(type, "$Range_expected");
        }
        visit(statement->body, this);
        return 0;
    }

    int32_t TypeChecker::visitWhileStatement(WhileStatement* statement)
    {
        checkCondition(statement->condition);
        visit(statement->body, this);
        return 0;
    }

    int32_t TypeChecker::visitDoWhileStatement(DoWhileStatement* statement)
    {
        checkCondition(statement->condition);
        visit(statement->body, this);
        return 0;
    }

    int32_t TypeChecker::visitBlockStatement(BlockStatement* statement)
    {
        frame_t& frame = statement->frame;
        // A default frame holds no declarations, so only statements are visited.
        if (frame != frame_t()) {
            for (uint32_t i = 0; i < frame.getSize(); ++i) {
                symbol_t symbol = frame[i];
                checkDeclaredType(symbol.getType(), false);
                // Locals carry their variable record; parameters and type
                // names carry none. Locals need not be known at compile time.
                if (void* record = symbol.getData()) {
                    checkDeclaredInitialiser(symbol.getType(), static_cast<variable_t*>(record)->initialiser, false);
                }
            }
        }
        for (Statement* inner : *statement) {
            visit(inner, this);
        }
        return 0;
    }

    int32_t TypeChecker::visitIfStatement(IfStatement* statement)
    {
        checkCondition(statement->condition);
        visit(statement->thenStatement, this);
        visit(statement->elseStatement, this);
        return 0;
    }

    int32_t TypeChecker::visitReturnStatement(ReturnStatement* statement)
    {
        const expression_t& value = statement->value;
        if (value.empty()) {
            return 0;
        }
        // A value that failed its typing is still compared: the result
        // type may be the clearer report.
        checkExpression(value);
        // A return met while no function is being walked is still typed, but it has no result type
        // to be compared with.
        if (currentFunction != nullptr) {
            checkArgument(currentFunction->symbol.getType()[0], value);
        }
        return 0;
    }
}
