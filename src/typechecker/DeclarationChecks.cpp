/*
 * Checks declarations. checkDeclaredType walks a declared type's prefixes and parts.
 * checkDeclaredInitialiser types an initialiser and, through checkInitialiser and
 * checkListInitialiser, rebuilds list initialisers as lists of the declared type. checkAssignment
 * and checkEffect judge updates and warn about parts that change nothing. Errors are reported
 * through handleError and checking goes on, so one declaration may yield several messages.
 */
#include "typechecker/TypeChecker.h"
#include "typechecker/TypePredicates.h"

#include <vector>

namespace ZALT
{
    using namespace Constants;

    // A const or meta prefix sets constOrMeta, and it is passed down through array elements,
    // labels, references and the other prefixes. Only the default case reads it: a kind without a
    // case of its own is reported when the flag is set.
    void TypeChecker::checkDeclaredType(const type_t& type, bool constOrMeta)
    {
        // By the node's own kind: each prefix is checked where it stands.
        switch (type.getKind()) {
        case CONSTANT: case META:
            checkDeclaredType(type[0], true);
            return;
        case ARRAY: {
            const type_t size = type.getArraySize();
            // Only a range is a valid size. It is checked as a plain type with the flag cleared,
            // while the element type below keeps the flag.
            if (size.is(RANGE)) {
                checkDeclaredType(size, false);
            } else {
                handleError(type, "$Invalid_array_size");
            }
            checkDeclaredType(type[0], constOrMeta);
            return;
        }
        case INT: case BOOL:
            return;
        case RANGE: {
            if (!type.is(INT) && !type.is(SCALAR)) {
                handleError(type, "$Range_over_this_type_not_allowed");
            }
            const auto bounds = type.getRange();
            for (const expression_t& bound : {bounds.first, bounds.second}) {
                // An absent bound and one whose typing failed are skipped. The two checks below
                // are independent, so one bound can get both errors.
                if (bound.empty() || !checkExpression(bound)) {
                    continue;
                }
                if (!hasIntegerType(bound)) {
                    handleError(bound, "$Integer_expected");
                }
                if (!isCompileTimeComputable(bound)) {
                    handleError(bound, "$Must_be_computable_at_compile_time");
                }
            }
            return;
        }
        case LABEL:
            checkDeclaredType(type[0], constOrMeta);
            return;
        case STRUCT:
            // Fields are checked as if declared constant: they hold data only.
            for (uint32_t i = 0; i < type.size(); ++i) {
                checkDeclaredType(type.getChild(i), true);
            }
            return;
        case REF:
            if (!(type.isIntegral() || type.is(ARRAY) || type.is(STRUCT) || type.is(CHANNEL) || type.is(CLOCK)
                  || type.is(SCALAR))) {
                handleError(type, "$Reference_to_this_type_not_allowed");
            }
            checkDeclaredType(type[0], constOrMeta);
            return;
        case URGENT:
            if (!type.is(LOCATION) && !type.is(CHANNEL)) {
                handleError(type, "$Prefix_urgent_only_allowed_for_locations_and_channels");
            }
            checkDeclaredType(type[0], constOrMeta);
            return;
        case COMMITTED:
            if (!type.is(LOCATION)) {
                handleError(type, "$Prefix_committed_only_allowed_for_locations");
            }
            checkDeclaredType(type[0], constOrMeta);
            return;
        case BROADCAST:
            if (!type.is(CHANNEL)) {
                handleError(type, "$Prefix_broadcast_only_allowed_for_channels");
            }
            checkDeclaredType(type[0], constOrMeta);
            return;
        default:
            // Kinds without a case of their own are accepted unless a const or meta prefix lies
            // above them.
            if (constOrMeta) {
                handleError(type, "$This_type_cannot_be_declared_const_or_meta");
            }
            return;
        }
    }

    // Warns when the expression changes no variable at all. Otherwise, for a comma expression, it
    // warns when the right part changes none, e.g. the y in x = 1, y. The left part of a comma is
    // warned about by the comma typing rule.
    void TypeChecker::checkEffect(const expression_t& expr)
    {
        if (!expr.changesAnyVariable()) {
            handleWarning(expr, "$Expression_does_not_have_any_effect");
        } else if (expr.getKind() == COMMA && !expr[1].changesAnyVariable()) {
            handleWarning(expr[1], "$Expression_does_not_have_any_effect");
        }
    }

    bool TypeChecker::checkArgument(const type_t& parameter, const expression_t& expr)
    {
        if (isParameterCompatible(parameter, expr)) {
            return true;
        }
        handleError(expr, "$Incompatible_argument");
        return false;
    }

    bool TypeChecker::checkBooleanCondition(const expression_t& expr)
    {
        // Any integral type passes, so an int expression is accepted where a boolean is wanted.
        if (expr.getType().isIntegral()) {
            return true;
        }
        handleError(expr, "$Boolean_expected");
        return false;
    }

    bool TypeChecker::checkAssignment(const expression_t& expr)
    {
        if (expr.empty()) {
            return true;
        }
        if (!checkExpression(expr)) {
            return false;
        }
        // Expressions of void type pass as well as assignable ones.
        if (!isAssignableType(expr.getType()) && !hasVoidType(expr)) {
            handleError(expr, "$Invalid_assignment_expression");
            return false;
        }
        // The constant 1 is how an absent update is written.
        if (!(expr.getKind() == CONSTANT && expr.getValue() == 1)) {
            checkEffect(expr);
        }
        return true;
    }

    void TypeChecker::visitVariable(variable_t& variable)
    {
        // Every visited variable is checked as global, so its initialiser must be computable at
        // compile time.
        checkDeclaredType(variable.symbol.getType(), false);
        checkDeclaredInitialiser(variable.symbol.getType(), variable.initialiser, true);
    }

    void TypeChecker::checkDeclaredInitialiser(const type_t& type, expression_t& initialiser, bool global)
    {
        if (initialiser.empty() || !checkExpression(initialiser)) {
            return;
        }
        if (global && !isCompileTimeComputable(initialiser)) {
            // Reported as a model error at the initialiser, and nowhere
            // else: the client reads standard output only.
            handleError(initialiser, "$Must_be_computable_at_compile_time");
        } else if (initialiser.changesAnyVariable()) {
            handleError(initialiser, "$Initialiser_must_be_side-effect_free");
        } else {
            // Only a computable initialiser without side effects is checked against the declared
            // type. The result replaces the initialiser, so list initialisers come out rebuilt
            // with the declared type.
            initialiser = checkInitialiser(type, initialiser);
        }
    }

    // Answers the initialiser unchanged when it is assignment-compatible. Otherwise an array given
    // a list is checked element by element and structs and other lists field by field; anything
    // else is reported and returned as is.
    expression_t TypeChecker::checkInitialiser(const type_t& declared, const expression_t& initialiser)
    {
        if (areAssignmentCompatible(declared, initialiser.getType())) {
            return initialiser;
        }
        if (declared.is(ARRAY) && initialiser.getKind() == LIST) {
            // The element count is not compared with the array's size here.
            const type_t element = declared.getElementType();
            const type_t listType = initialiser.getType();
            std::vector<expression_t> slots(initialiser.getSize());
            for (uint32_t i = 0; i < slots.size(); ++i) {
                if (i < listType.getFieldCount() && !listType.getFieldLabel(i).empty()) {
                    // The label is reported, but the element is still checked, so its own errors
                    // show too.
                    handleError(initialiser[i], "$Field_name_not_allowed_in_array_initialiser");
                }
                slots[i] = checkInitialiser(element, initialiser[i]);
            }
            // The rebuilt list carries the declared array type, and each element carries the
            // result of its own check.
            return expression_t::createNary(LIST, slots, initialiser.getPosition(), declared);
        }
        // A list given for a type that is neither array nor struct is also matched here against
        // the declared type's fields.
        if (declared.is(STRUCT) || initialiser.getKind() == LIST) {
            return checkListInitialiser(declared, initialiser);
        }
        handleError(initialiser, "$Invalid_initialiser");
        return initialiser;
    }

    // Places elements by position, and a label moves the position to its field. E.g. for struct
    // {a, b, c} and {b: 1, 2}, 1 goes to field 1 and 2 to field 2, and the empty field 0 gives one
    // $Incomplete_initialiser.
    expression_t TypeChecker::checkListInitialiser(const type_t& declared, const expression_t& initialiser)
    {
        const uint32_t fields = declared.getFieldCount();
        std::vector<expression_t> slots(fields);
        // Only a list is walked element by element; any other expression
        // has no elements and leaves every field without initialiser.
        const bool isList = initialiser.getKind() == LIST;
        const uint32_t elements = isList ? static_cast<uint32_t>(initialiser.getSize()) : 0;
        const type_t listType = initialiser.getType();
        uint32_t field = 0;
        for (uint32_t k = 0; k < elements; ++k, ++field) {
            const expression_t& element = initialiser[k];
            const std::string label = k < listType.getFieldCount() ? listType.getFieldLabel(k) : std::string();
            if (!label.empty()) {
                const int32_t index = declared.getFieldIndex(label);
                // An unknown label or an overflow ends the walk, so the remaining elements are
                // neither placed nor checked.
                if (index < 0) {
                    handleError(element, "$Unknown_field");
                    break;
                }
                field = static_cast<uint32_t>(index);
            }
            if (field >= fields) {
                handleError(element, "$Too_many_elements_in_initialiser");
                break;
            }
            // A field that is already filled, e.g. field 0 in {1, a: 2}, is reported and the
            // second value dropped.
            if (slots[field].empty()) {
                slots[field] = checkInitialiser(declared.getChild(field), element);
            } else {
                handleError(element, "$Multiple_initialisers_for_field");
            }
        }
        for (const expression_t& slot : slots) {
            if (slot.empty()) {
                handleError(initialiser, "$Incomplete_initialiser");
                break;
            }
        }
        return expression_t::createNary(LIST, slots, initialiser.getPosition(), declared);
    }
}
