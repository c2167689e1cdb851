#include "compiler/Compiler.h"

#include "base/Exceptions.h"
#include "runtime/PropertyBuilder.h"

// The formula of an MITL query becomes a tree of formula objects: atoms are
// compiled state predicates, time bounds fixed numbers.

using namespace ZALT;
using namespace ZALT::Constants;

base::Pointer<MitlExpr> Compiler::compileMitlFormula(const expression_t& expr)
{
    if (expr.empty()) {
        throw Bug("Not an MITL formula");
    }
    switch (expr.getKind()) {
    case MITL_RELEASE:
    case MITL_UNTIL: {
        base::Pointer<MitlExpr> left = compileMitlFormula(expr[0]);
        base::Pointer<MitlExpr> right = compileMitlFormula(expr[3]);
        const double lower = evaluate(expr[1]);
        const double upper = evaluate(expr[2]);
        if (expr.getKind() == MITL_RELEASE) {
            return new MitlRelease(left, right, lower, upper, false);
        }
        return new MitlUntil(left, right, lower, upper, false);
    }
    case MITL_CONJ: {
        base::Pointer<MitlExpr> left = compileMitlFormula(expr[0]);
        base::Pointer<MitlExpr> right = compileMitlFormula(expr[1]);
        return new MitlConj(left, right);
    }
    case MITL_DISJ: {
        base::Pointer<MitlExpr> left = compileMitlFormula(expr[0]);
        base::Pointer<MitlExpr> right = compileMitlFormula(expr[1]);
        return new MitlDisj(left, right);
    }
    case MITL_NEXT:
        return new MitlNext(compileMitlFormula(expr[0]));
    case MITL_ATOM: {
        const expression_t& source = expr[0];
        // Without a deadlock predicate the keyword would compile to nothing
        // (and inside a conjunction silently to true).
        if (containsDeadlock(source)) {
            const position_t& position = source.getPosition();
            throw CompileError("$Cannot_handle_this_deadlock_predicate", position.start, position.end);
        }
        return new MitlAtom(compileSymbolicExpression(source, nullptr), source);
    }
    default:
        throw Bug("Not an MITL formula");
    }
}
