/*
 * Sets up the checker's state and holds the queries shared by every element check: where a fault
 * is reported, whether an expression is known before the run, and whether it names something that
 * can be read, written or referenced. All reports go to the model's error and warning lists at the
 * source range of the faulty expression or type. isLValue and isModifiableLValue share one
 * recursive walk that differs only in its IDENTIFIER and process-member cases. isUniqueReference
 * requires every array index on its path to be compile-time computable.
 */
#include "typechecker/TypeChecker.h"

#include <set>

namespace ZALT
{
    using namespace Constants;

    TypeChecker::TypeChecker(TimedAutomataSystem* system, bool refinement)
        : system(system), refinement(refinement)
    {
        // The compile-time values must be gathered first, because isCompileTimeComputable reads
        // them during any check.
        system->accept(compileTimeValues);
        checkExpression(system->getBeforeUpdate());
        checkExpression(system->getAfterUpdate());
    }

    TypeChecker::~TypeChecker() = default;

    // ---- reports ----------------------------------------------------------------

    void TypeChecker::handleError(const expression_t& expr, const std::string& message)
    {
        const position_t& position = expr.getPosition();
        system->addError(position.start, position.end, message);
    }

    void TypeChecker::handleError(const type_t& type, const std::string& message)
    {
        // An unknown type carries no source position, so a default position is used instead.
        const position_t position = type.isUnknown() ? position_t() : type.getPosition();
        system->addError(position.start, position.end, message);
    }

    void TypeChecker::handleWarning(const expression_t& expr, const std::string& message)
    {
        const position_t& position = expr.getPosition();
        system->addWarning(position.start, position.end, message);
    }

    // ---- values and references ---------------------------------------------------

    bool TypeChecker::isCompileTimeComputable(const expression_t& expr) const
    {
        std::set<symbol_t> reads;
        // An empty expression reads nothing and counts as computable.
        expr.collectPossibleReads(reads);
        for (const symbol_t& symbol : reads) {
            // Functions are not values, so calling one does not stop an expression from being
            // computable.
            if (!symbol.getType().is(FUNCTION) && !compileTimeValues.contains(symbol)) {
                return false;
            }
        }
        return true;
    }

    namespace
    {
        // The shared walk of the two left-hand-side tests; modifiable asks
        // for a target that may be written, not just named.
        bool isLeftHandSide(const TypeChecker& checker, const expression_t& expr, bool modifiable)
        {
            if (expr.empty()) {
                return false;
            }
            const kind_t kind = expr.getKind();
            // As in C, an assignment or a prefix increment or decrement yields its target, so it
            // counts as a left-hand side.
            if (isAssignment(kind) || kind == PREINCREMENT || kind == PREDECREMENT) {
                return true;
            }
            switch (kind) {
            case IDENTIFIER:
                return !modifiable || expr.getType().isNonConstant();
            case ARRAY:
                return isLeftHandSide(checker, expr[0], modifiable);
            case DOT:
                // A member of a process may be named but not written.
                if (expr[0].getType().is(PROCESS)) {
                    return !modifiable;
                }
                return isLeftHandSide(checker, expr[0], modifiable);
            case INLINEIF:
                // Example: b ? x : y is a left-hand side when x and y both are and their types are
                // equivalent, say both int[0,5].
                return isLeftHandSide(checker, expr[1], modifiable) && isLeftHandSide(checker, expr[2], modifiable)
                       && checker.areEquivalent(expr[1].getType(), expr[2].getType());
            case COMMA:
                // A comma expression yields its right operand.
                return isLeftHandSide(checker, expr[1], modifiable);
            default:
                return false;
            }
        }
    }

    bool TypeChecker::isModifiableLValue(const expression_t& expr) const
    {
        return isLeftHandSide(*this, expr, true);
    }

    bool TypeChecker::isLValue(const expression_t& expr) const
    {
        return isLeftHandSide(*this, expr, false);
    }

    bool TypeChecker::isUniqueReference(const expression_t& expr) const
    {
        if (expr.empty()) {
            return false;
        }
        const kind_t kind = expr.getKind();
        // These kinds refer to their first operand, so the test moves on to that operand.
        if (isAssignment(kind) || kind == PREINCREMENT || kind == PREDECREMENT || kind == DOT) {
            return isUniqueReference(expr[0]);
        }
        switch (kind) {
        case IDENTIFIER:
            return true;
        case COMMA:
            return isUniqueReference(expr[1]);
        case ARRAY:
            // a[2] names one fixed element; a[i] with a variable i does not.
            return isUniqueReference(expr[0]) && isCompileTimeComputable(expr[1]);
        default:
            return false;
        }
    }
}
