/*
 * Turns a type-checked guard, invariant or query formula into a tree of run-time Expression
 * objects. compileSymbolicExpression dispatches on the node kind and recurses. Integral-typed
 * subtrees go straight to compileExpression, quantifiers are unrolled over their bound variable's
 * range by compileSymbolicQuantifier, and every comparison is handed to compileClockConstraint.
 * There, NEQ and EQ are rewritten into OR and AND of simpler comparisons, and the rest become
 * ClockExpr constraints built from two clock sides and a data bound. Rate equalities in invariants
 * go to compileClockRate, which stores the rate on currentLocation, so that location must be set
 * while invariants are compiled.
 */
#include "compiler/Compiler.h"

#include "base/Exceptions.h"
#include "runtime/ClockExpression.h"
#include "runtime/Location.h"

#include <boost/format.hpp>

#include <typeinfo>

// Guards, invariants and query formulas that mention clocks become trees of
// clock-constraint expressions whose data-only leaves are compiled pieces.

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    // Points the CompileError at the offending clause's source span. It never returns, so callers
    // can use it at the end of a path that would otherwise have to return a value.
    [[noreturn]] void refuse(const std::string& message, const expression_t& expr)
    {
        const position_t& position = expr.getPosition();
        throw CompileError(message, position.start, position.end);
    }

    /** A new node with the position and type of the original. */
    expression_t like(const expression_t& original, kind_t kind, const expression_t& a, const expression_t& b)
    {
        // Lets the NEQ and EQ rewrites build new comparisons that still report errors at the
        // original comparison's position.
        return expression_t::createBinary(kind, a, b, original.getPosition(), original.getType());
    }
}

// The deadlock expression is handed down unchanged and is returned wherever a DEADLOCK node
// occurs.
base::Pointer<Expression> Compiler::compileSymbolicExpression(const expression_t& expr,
                                                              const base::Pointer<Expression>& deadlock)
{
    if (expr.empty()) {
        // There is no node position to report, so the error spans the whole int32 position range.
        throw CompileError("$Cannot_build_expression", 0, std::numeric_limits<int32_t>::max());
    }
    // Integral-typed subtrees are the data-only leaves and are compiled as ordinary expressions,
    // whatever their kind.
    if (expr.getType().isIntegral()) {
        return compileExpression(expr, 0);
    }
    const kind_t kind = expr.getKind();
    switch (kind) {
    case AND: {
        base::Pointer<Expression> right = compileSymbolicExpression(expr[1], deadlock);
        base::Pointer<Expression> left = compileSymbolicExpression(expr[0], deadlock);
        return makeConjunction(left, right);
    }
    case OR: {
        base::Pointer<Expression> left = compileSymbolicExpression(expr[0], deadlock);
        base::Pointer<Expression> right = compileSymbolicExpression(expr[1], deadlock);
        return base::Pointer<Expression>(new OrExpr(left, right));
    }
    case LT: case LE: case EQ: case NEQ: case GE: case GT:
        return compileClockConstraint(expr);
    case NOT:
        // Negation is not kept as a node: the compiled child negates itself.
        return compileSymbolicExpression(expr[0], deadlock)->negate();
    case FORALL: case EXISTS: case SUM:
        return compileSymbolicQuantifier(expr, deadlock);
    case DEADLOCK:
        // The NEQ and EQ rewrites pass nullptr here, which is harmless because a rewritten
        // comparison holds no DEADLOCK node.
        return deadlock;
    default:
        // A type-checked model can get here (a conditional choosing between
        // clock comparisons): a fault of the model, not of the compiler.
        refuse((boost::format("Operation %1% not supported.") % static_cast<int32_t>(kind)).str(), expr);
    }
}

// Unrolls a quantifier by substituting each value of the bound variable into the body. For
// example, forall over int[0,2] yields body[0] && body[1] && body[2]. On an empty range, SUM and
// EXISTS yield 0 and FORALL yields 1.
base::Pointer<Expression> Compiler::compileSymbolicQuantifier(const expression_t& expr,
                                                              const base::Pointer<Expression>& deadlock)
{
    const kind_t kind = expr.getKind();
    const symbol_t bound = expr[0].getSymbol();
    const std::pair<int32_t, int32_t> range = evaluateRange(bound.getType());
    // 64-bit counters: an upper bound of INT32_MAX must still end the loop.
    const int64_t lower = range.first;
    const int64_t upper = range.second;
    const expression_t& body = expr[1];
    // Each value gets a freshly substituted copy of the body, compiled with the same deadlock
    // expression.
    auto instance = [&](int64_t v) {
        return compileSymbolicExpression(substituteConstant(body, bound, static_cast<int32_t>(v)), deadlock);
    };
    if (kind == SUM) {
        if (upper < lower) {
            return createConstantExpression(0);
        }
        base::Pointer<SumExpr> sum(new SumExpr);
        for (int64_t v = lower; v <= upper; ++v) {
            sum->add(instance(v));
        }
        return sum;
    }
    if (upper < lower) {
        return createConstantExpression(kind == FORALL ? 1 : 0);
    }
    // Chains of AndExpr and OrExpr are walked recursively by evaluation,
    // negation, visits and release: keep them as shallow as the model
    // reader keeps expressions.
    if (kind == EXISTS && upper - lower > int64_t(maxUnrolledDepth)) {
        refuse("$Expression_is_nested_too_deeply", expr);
    }
    // Counts only the makeConjunction nestings; ClockExprs merged in place add no depth.
    uint32_t depth = 0;
    base::Pointer<Expression> result = instance(lower);
    bool owned = false; // result is a ClockExpr made here, which may grow in place
    for (int64_t v = lower + 1; v <= upper; ++v) {
        base::Pointer<Expression> next = instance(v);
        if (kind == EXISTS) {
            result = new OrExpr(result, next);
            continue;
        }
        const Expression& left = *result;
        const Expression& right = *next;
        // typeid demands exactly ClockExpr, so subclasses take the makeConjunction path.
        if (typeid(left) == typeid(ClockExpr) && typeid(right) == typeid(ClockExpr)) {
            // Merged as makeConjunction would, without copying the list once per value.
            if (!owned) {
                // The first merge copies the accumulated ClockExpr, so the object returned for the
                // first value is never changed. Later merges append to that copy.
                result = new ClockExpr(static_cast<const ClockExpr&>(*result));
                owned = true;
            }
            static_cast<ClockExpr&>(*result).add(static_cast<const ClockExpr&>(*next));
            continue;
        }
        result = makeConjunction(result, next);
        // The result from makeConjunction is not this function's copy, so it must be copied again
        // before it can grow.
        owned = false;
        if (++depth > maxUnrolledDepth) {
            refuse("$Expression_is_nested_too_deeply", expr);
        }
    }
    return result;
}

// For example, x != y becomes x < y || x > y, and x == y becomes x <= y && x >= y. The exception
// is an equality typed as an invariant with rates, which records a rate instead.
base::Pointer<Expression> Compiler::compileClockConstraint(const expression_t& expr)
{
    const kind_t kind = expr.getKind();
    switch (kind) {
    case LT: case LE: case GE: case GT:
        break;
    case NEQ:
        return compileSymbolicExpression(
            like(expr, OR, like(expr, LT, expr[0], expr[1]), like(expr, GT, expr[0], expr[1])), nullptr);
    case EQ:
        if (expr.getType().is(INVARIANT_WITH_RATES)) {
            return compileClockRate(expr);
        }
        return compileSymbolicExpression(
            like(expr, AND, like(expr, LE, expr[0], expr[1]), like(expr, GE, expr[0], expr[1])), nullptr);
    default:
        throw Bug("Cannot normalise constraint of this kind");
    }

    expression_t triple[3];
    // The left side is split with true and the right side with false into the same three slots.
    // For LT and LE the slots are used exactly as they are filled.
    splitConstraintSide(triple, expr[0], true);
    splitConstraintSide(triple, expr[1], false);
    if (kind == GE || kind == GT) {
        // L >= R is neg - pos <= -bound.
        std::swap(triple[0], triple[1]);
        if (!triple[2].empty()) {
            // The negated bound has no source position and a plain INT type.
            triple[2] = expression_t::createUnary(UNARY_MINUS, triple[2], position_t(), type_t::create(INT));
        }
    }

    Constraint constraint;
    // Compiles one clock side into an index expression. It also adds, to the constraint and to the
    // given set, every variable and clock that the side's cells or its index expression may
    // involve.
    auto side = [&](const expression_t& clock, std::set<uint32_t>& clocks) -> base::Pointer<Expression> {
        if (clock.empty()) {
            return createConstantExpression(0); // the reference clock
        }
        ExpressionAnalyser::cellset_t cells;
        // Each cell the clock expression may denote is found. For an array access, that is every
        // element its index range allows.
        analyser->collectPossibleIndex(clock, cells);
        std::set<uint32_t> variables;
        for (const ExpressionAnalyser::cell_t& cell : cells) {
            insertCellIndex(variables, cell);
        }
        analyser->collectReads(clock, constraint.reads);
        constraint.reads.insert(variables.begin(), variables.end());
        base::Pointer<Expression> index = compileExpression(clock, 0);
        clocks = system->getClocks(variables);
        return index;
    };
    constraint.i = side(triple[0], constraint.clocksI);
    constraint.j = side(triple[1], constraint.clocksJ);

    const expression_t& bound = triple[2];
    // With no data bound, the constraint compares against 0 and its bound range is the single
    // value 0.
    if (bound.empty()) {
        constraint.bound = createConstantExpression(0);
        constraint.lower = 0;
        constraint.upper = 0;
    } else {
        constraint.bound = compileExpression(bound, 0);
        range_t range;
        try {
            range = analyser->getRange(bound);
        } catch (const UndefinedRangeException& error) {
            // A bound whose value range cannot be computed becomes a user error at the constraint,
            // not an internal one.
            refuse(error.what(), expr);
        }
        analyser->collectReads(bound, constraint.reads);
        // A bare variable as bound is read too (the analyser counts only operator reads).
        constraint.reads.insert(constraint.bound->reads.begin(), constraint.bound->reads.end());
        // 1073741822 is the largest finite constant an encoded bound holds.
        if (range.lower < -1073741822 || range.upper > 1073741822) {
            refuse("$Out_of_range_clock_constraint", expr);
        }
        constraint.lower = range.lower;
        constraint.upper = range.upper;
    }
    // Strictness is read from the original kind, so a swapped GT still compiles as strict.
    constraint.strict = kind == LT || kind == GT;
    return base::Pointer<Expression>(new ClockExpr(constraint));
}

// Returns the constant 1, so the equality adds "true" to the invariant. The rate itself lives on
// the location.
base::Pointer<Expression> Compiler::compileClockRate(const expression_t& expr)
{
    if (expr.getType().is(COST)) {
        return createConstantExpression(1);
    }
    if (currentLocation == nullptr) {
        // Rates belong to invariants; nothing else may record one.
        refuse("$Cannot_build_expression", expr);
    }
    // The side that is a RATE node, or has RATE type, names the clock; the other side is the rate
    // value. In x' == 2, the rate side is x' and the rate is 2.
    const bool rateOnLeft = expr[0].getKind() == RATE || expr[0].getType().getKind() == RATE;
    const expression_t& rateSide = rateOnLeft ? expr[0] : expr[1];
    const expression_t& rate = rateOnLeft ? expr[1] : expr[0];
    // A rate node with children wraps the clock as its first child; otherwise the side is used as
    // the clock itself.
    const expression_t clock = rateSide.getSize() > 0 ? rateSide[0] : rateSide;
    const bool realValued = rate.getType().getKind() == REAL_EXPRESSION;
    base::Pointer<Expression> rateCode = compileExpression(rate, 1);
    base::Pointer<Expression> clockCode = compileExpression(clock, 0);
    currentLocation->addClockRate(clockCode, rateCode, realValued);
    return createConstantExpression(1);
}
