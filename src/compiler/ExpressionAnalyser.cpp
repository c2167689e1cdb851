/*
 * Computes a conservative interval (range_t) of possible values for integer expressions. It also
 * finds the storage cells, as (Symbol, offset) pairs, that a variable, array or record access may
 * denote, and from those the read and write index sets of expressions and function bodies.
 * getRange walks the tree: leaves take declared type ranges or the current values of constant
 * cells, and operators go through rangeOfBinary into combine, which does 64-bit interval
 * arithmetic. collectPossibleIndex resolves names through getSymbol and the current scope, then
 * turns index ranges into cell offsets. collectReads and collectWrites expand those cells into
 * variable indices by symbol size, and calls are followed into function bodies through
 * collectFunctionReads. Constructs with no known range raise UndefinedRangeException, which some
 * callers catch and widen.
 */
#include "compiler/ExpressionAnalyser.h"

#include "base/Exceptions.h"
#include "compiler/CompileTimeState.h"
#include "compiler/Compiler.h"
#include "compiler/Symbol.h"
#include "model/Declarations.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <limits>

// Value ranges are computed in 64 bits. A range whose bound leaves the
// 32-bit range becomes the full range: the run wraps around, so any value
// may come out. Every value an evaluation can produce lies in the range
// computed; evaluations that fail (division by zero, an out-of-range
// assignment) produce no value.

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    // The int32 limits are held as int64 so that comparisons against 64-bit intermediate results
    // cannot overflow.
    constexpr int64_t intMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t intMax = std::numeric_limits<int32_t>::max();

    // Every int32 value. This is the answer whenever a result may wrap around or nothing is known.
    const range_t fullRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());

    // For example, [2147483647] + [1] has a wide upper bound of 2147483648, which is above intMax.
    // The result is therefore fullRange, not a clipped range.
    range_t fromWide(int64_t lower, int64_t upper)
    {
        if (lower < intMin || upper > intMax) {
            return fullRange;
        }
        return range_t(static_cast<int32_t>(lower), static_cast<int32_t>(upper));
    }

    // The smallest range holding every candidate value. For MULT these are the four corner
    // products: [-2,3] * [4,5] gives -8, -10, 12 and 15, so the result is [-10,15].
    range_t hull(std::initializer_list<int64_t> values)
    {
        return fromWide(std::min(values), std::max(values));
    }

    int32_t truth(bool value)
    {
        return value ? 1 : 0;
    }

    bool mayBeZero(const range_t& r)
    {
        // True if 0 lies within the range.
        return r.contains(0);
    }

    bool mayBeNonZero(const range_t& r)
    {
        // False only for the exact range [0,0].
        return !(r.lower == 0 && r.upper == 0);
    }

    /** Floor of a / 2^s, the arithmetic right shift, for s in 0..31. */
    int64_t shiftRight(int64_t a, int64_t s)
    {
        // For negative a, the complement form gives the floor without relying on right-shifting a
        // negative value. For example, a = -5 and s = 1: ~a = 4, 4 >> 1 = 2, and ~2 = -3, which is
        // floor(-2.5).
        return a >= 0 ? a >> s : ~((~a) >> s);
    }

    /** Both operands within [-(w+1), w]: every bitwise result is too. */
    int64_t bitMask(const range_t& a, const range_t& b)
    {
        // w grows to the smallest 2^n - 1 that is at least the largest magnitude. For [-3,5] and
        // [0,2], m is 5 and w goes 0, 1, 3, 7, so the bound is [-8,7]. The absolute values are
        // taken in 64 bits, so INT_MIN is handled.
        const int64_t m = std::max({std::abs(int64_t(a.lower)), std::abs(int64_t(a.upper)),
                                    std::abs(int64_t(b.lower)), std::abs(int64_t(b.upper))});
        int64_t w = 0;
        while (w < m) {
            w = 2 * w + 1;
        }
        return w;
    }

    range_t divide(const range_t& a, const range_t& b)
    {
        // For a fixed dividend the truncating quotient is monotone in the
        // divisor on each side of 0, so the extremes lie at the divisors
        // nearest to and farthest from 0 on each side.
        int64_t divisors[4];
        int count = 0;
        // For a=[10,20] and b=[-2,5], the divisors are -2, -1, 1 and 5. The quotients are -5, -10,
        // -10, -20, 10, 20, 2 and 4, giving [-20,20]. INT_MIN / -1 is done in 64 bits and comes
        // out as fullRange through fromWide.
        if (b.lower <= -1) {
            divisors[count++] = b.lower;
            divisors[count++] = std::min<int64_t>(b.upper, -1);
        }
        if (b.upper >= 1) {
            divisors[count++] = std::max<int64_t>(b.lower, 1);
            divisors[count++] = b.upper;
        }
        if (count == 0) {
            // Only division by zero, which fails at run time.
            divisors[count++] = 1;
            divisors[count++] = -1;
        }
        int64_t lower = std::numeric_limits<int64_t>::max();
        int64_t upper = std::numeric_limits<int64_t>::min();
        for (int k = 0; k < count; ++k) {
            for (int64_t dividend : {int64_t(a.lower), int64_t(a.upper)}) {
                const int64_t q = dividend / divisors[k];
                lower = std::min(lower, q);
                upper = std::max(upper, q);
            }
        }
        return fromWide(lower, upper);
    }

    range_t modulo(const range_t& a, const range_t& b)
    {
        // When both operands are single values, the remainder is computed exactly. In 64 bits,
        // INT_MIN % -1 cannot overflow.
        if (b.lower == b.upper && a.lower == a.upper) {
            if (b.lower == 0) {
                return fullRange; // fails at run time; nothing to compute here
            }
            const int64_t r = int64_t(a.lower) % int64_t(b.lower);
            return fromWide(r, r);
        }
        // Otherwise the dividend is clamped to [-m, m], where m is the divisor's largest
        // magnitude, and widened to include 0. For a=[-20,3] and b=[2,5], m is 5 and the result is
        // [-5,3].
        const int64_t m = std::max(std::abs(int64_t(b.lower)), std::abs(int64_t(b.upper)));
        const int64_t lower = std::min<int64_t>(std::max<int64_t>(a.lower, -m), 0);
        const int64_t upper = std::max<int64_t>(std::min<int64_t>(a.upper, m), 0);
        return fromWide(lower, upper);
    }

    int64_t wideSize(const range_t& r)
    {
        // The count of values, in 64 bits: the full int32 range holds 2^32 values, and an empty
        // range holds 0.
        return r.isEmpty() ? 0 : int64_t(r.upper) - int64_t(r.lower) + 1;
    }

    /** Functions whose reads are being collected now: a call back into one of them adds nothing new. */
    std::set<Symbol*>& functionsInCollection()
    {
        // A single set shared by every analyser, filled and emptied only by collectFunctionReads.
        static std::set<Symbol*> functions;
        return functions;
    }
}

range_t ExpressionAnalyser::combine(range_t a, kind_t op, range_t b)
{
    // For comparisons and logic below, the result is a range within [0,1]. Its lower bound is 1
    // only if the relation holds for every pair of operand values; its upper bound is 1 if it
    // holds for some pair. For example, [1,3] < [2,5] gives [0,1].
    if (a.isEmpty() || b.isEmpty()) {
        return range_t(); // an operand without values gives no value
    }
    const int64_t al = a.lower, au = a.upper, bl = b.lower, bu = b.upper;
    switch (op) {
    case PLUS:
        return fromWide(al + bl, au + bu);
    case MINUS:
        return fromWide(al - bu, au - bl);
    case MULT:
        return hull({al * bl, al * bu, au * bl, au * bu});
    case DIV:
        return divide(a, b);
    case MOD:
        return modulo(a, b);
    case BIT_AND: {
        const int64_t w = bitMask(a, b);
        // If either operand is non-negative, so is the AND, and it is at most w. If both are
        // negative, the result is negative.
        if (al >= 0 || bl >= 0) {
            return fromWide(0, w);
        }
        if (au < 0 && bu < 0) {
            return fromWide(-(w + 1), -1);
        }
        return fromWide(-(w + 1), w);
    }
    case BIT_OR: {
        const int64_t w = bitMask(a, b);
        // If either operand is negative, the OR is negative. If both are non-negative, so is the
        // result.
        if (au < 0 || bu < 0) {
            return fromWide(-(w + 1), -1);
        }
        if (al >= 0 && bl >= 0) {
            return fromWide(0, w);
        }
        return fromWide(-(w + 1), w);
    }
    case XOR: {
        const int64_t w = bitMask(a, b);
        // Operands of the same definite sign give a non-negative XOR; operands of opposite
        // definite signs give a negative one.
        if ((al >= 0 && bl >= 0) || (au < 0 && bu < 0)) {
            return fromWide(0, w);
        }
        if ((al >= 0 && bu < 0) || (au < 0 && bl >= 0)) {
            return fromWide(-(w + 1), -1);
        }
        return fromWide(-(w + 1), w);
    }
    case LSHIFT:
        // A shift count that may fall outside 0..31 gives fullRange. Otherwise the corners of a
        // times 2^b are taken, and any overflow is widened by hull.
        if (bl < 0 || bu > 31) {
            return fullRange;
        }
        return hull({al * (int64_t(1) << bl), al * (int64_t(1) << bu), au * (int64_t(1) << bl), au * (int64_t(1) << bu)});
    case RSHIFT:
        if (bl < 0 || bu > 31) {
            return fullRange;
        }
        return hull({shiftRight(al, bl), shiftRight(al, bu), shiftRight(au, bl), shiftRight(au, bu)});
    case AND:
        // The result is 1 surely when both operands are surely non-zero, and 1 possibly when both
        // may be non-zero.
        return range_t(truth(!mayBeZero(a) && !mayBeZero(b)), truth(mayBeNonZero(a) && mayBeNonZero(b)));
    case OR:
        return range_t(truth(!mayBeZero(a) || !mayBeZero(b)), truth(mayBeNonZero(a) || mayBeNonZero(b)));
    case MIN:
        // MIN and MAX are monotone in both operands, so each bound comes from the matching bounds.
        return range_t(std::min(a.lower, b.lower), std::min(a.upper, b.upper));
    case MAX:
        return range_t(std::max(a.lower, b.lower), std::max(a.upper, b.upper));
    case LT:
        return range_t(truth(au < bl), truth(al < bu));
    case LE:
        return range_t(truth(au <= bl), truth(al <= bu));
    case GE:
        return range_t(truth(al >= bu), truth(au >= bl));
    case GT:
        return range_t(truth(al > bu), truth(au > bl));
    case EQ:
        // Equality is sure only if the join of both ranges holds at most one value, which happens
        // only when both are the same single value. Equality is possible if the ranges overlap.
        return range_t(truth(wideSize(a.join(b)) <= 1), truth(!a.intersect(b).isEmpty()));
    case NEQ:
        return range_t(truth(a.intersect(b).isEmpty()), truth(wideSize(a.join(b)) > 1));
    default:
        throw UndefinedRangeException("rangeOfBinary: unsupported operator");
    }
}

// Computes the left operand's range first, then the right, and combines them. Operators without a
// rule raise UndefinedRangeException naming both operands.
range_t ExpressionAnalyser::rangeOfBinary(const expression_t& left, kind_t op, const expression_t& right)
{
    switch (op) {
    case PLUS: case MINUS: case MULT: case DIV: case MOD: case BIT_AND: case BIT_OR: case XOR: case LSHIFT:
    case RSHIFT: case AND: case OR: case MIN: case MAX: case LT: case LE: case EQ: case NEQ: case GE: case GT: {
        const range_t a = getRange(left);
        const range_t b = getRange(right);
        return combine(a, op, b);
    }
    default:
        throw UndefinedRangeException("rangeOfBinary: " + left.toString() + " " + right.toString());
    }
}

// For ARRAY, reference chains are followed through firstChild to the array symbol, and the element
// symbol (its firstChild) is returned. For DOT, the field child at the expression's index is
// returned, except that a field of a call result has none. For any other kind, the name is
// resolved in the current scope, giving null when there is no scope or no symbol.
Symbol* ExpressionAnalyser::getSymbol(const expression_t& expr) const
{
    if (expr.empty()) {
        return nullptr;
    }
    switch (expr.getKind()) {
    case ARRAY: {
        Symbol* node = getSymbol(expr[0]);
        while (node != nullptr && node->isReference) {
            node = node->firstChild.get();
        }
        return node != nullptr ? node->firstChild.get() : nullptr;
    }
    case DOT: {
        if (expr[0].getKind() == FUNCALL) {
            return nullptr;
        }
        Symbol* node = getSymbol(expr[0]);
        while (node != nullptr && node->isReference) {
            node = node->firstChild.get();
        }
        return node != nullptr ? node->getChild(static_cast<uint32_t>(expr.getIndex())) : nullptr;
    }
    default: {
        const symbol_t symbol = expr.getSymbol();
        if (symbol == symbol_t() || scope == nullptr) {
            return nullptr;
        }
        return scope->resolve(symbol);
    }
    }
}

void ExpressionAnalyser::collectReferenceCells(Symbol* node, cellset_t& cells)
{
    // A reference denotes what its bound argument, or its initialiser, denotes.
    if (!node->value.empty()) {
        // A reference with no bound value contributes no cell.
        collectPossibleIndex(node->value, cells);
    }
}

// Collects every (Symbol, offset) cell the expression may denote as a storage location. Value-only
// expressions denote none, and unknown kinds are a Bug.
void ExpressionAnalyser::collectPossibleIndex(const expression_t& expr, cellset_t& cells)
{
    if (expr.empty()) {
        return;
    }
    const int32_t kind = expr.getKind();
    switch (kind) {
    case IDENTIFIER: {
        Symbol* node = getSymbol(expr);
        if (node == nullptr) {
            return;
        }
        if (node->isReference) {
            collectReferenceCells(node, cells);
        } else {
            // A plain variable denotes its own cell at its offset.
            cells.insert(cell_t(node, static_cast<uint32_t>(node->getOffset())));
        }
        return;
    }
    case ARRAY: {
        range_t index;
        try {
            index = getRange(expr[1]);
        } catch (const UndefinedRangeException&) {
            // The element loop below is clipped to the array bounds, so this enumerates every
            // element.
            index = fullRange; // nothing known of the index: every element
        }
        cellset_t arrays;
        collectPossibleIndex(expr[0], arrays);
        for (const cell_t& cell : arrays) {
            Symbol* array = cell.first;
            Symbol* element = array->firstChild.get();
            if (element == nullptr) {
                continue;
            }
            const int64_t first = std::max<int64_t>(index.lower, array->arrayLower);
            const int64_t last = std::min<int64_t>(index.upper, array->arrayUpper);
            for (int64_t k = first; k <= last; ++k) {
                // Each element's offset is the array's offset plus the index distance times the
                // element size. For an array at offset 10 with arrayLower 0, element size 2 and
                // index range [1,2], the offsets are 12 and 14. An index range lying outside the
                // bounds yields no cell.
                const int64_t at = int64_t(cell.second) + (k - array->arrayLower) * element->size;
                cells.insert(cell_t(element, static_cast<uint32_t>(at)));
            }
        }
        return;
    }
    case DOT: {
        cellset_t records;
        collectPossibleIndex(expr[0], records);
        for (const cell_t& cell : records) {
            Symbol* field = cell.first->getChild(static_cast<uint32_t>(expr.getIndex()));
            if (field == nullptr) {
                continue;
            }
            if (field->isReference) {
                collectReferenceCells(field, cells);
            } else {
                // A field's offset is relative to the record cell it is reached through.
                cells.insert(cell_t(field, cell.second + static_cast<uint32_t>(field->offset)));
            }
        }
        return;
    }
    case INLINEIF:
        // Either branch may be selected, so both branches' cells are included.
        collectPossibleIndex(expr[1], cells);
        collectPossibleIndex(expr[2], cells);
        return;
    case COMMA:
        collectPossibleIndex(expr[1], cells);
        return;
    case PREINCREMENT: case PREDECREMENT:
        collectPossibleIndex(expr[0], cells);
        return;
    default:
        break;
    }
    // An assignment denotes the location it assigns to.
    if (kind >= ASSIGN && kind <= ASSRSHIFT) {
        collectPossibleIndex(expr[0], cells);
        return;
    }
    if ((kind >= PLUS && kind <= GT) || (kind >= NOT && kind <= RANDOM) || (kind >= 50 && kind <= 54) || kind == 84
        || kind == CONSTANT || kind == POSTINCREMENT || kind == POSTDECREMENT || kind == UNARY_MINUS || kind == LIST
        || kind == SYNC || kind == DEADLOCK || kind == FUNCALL || kind == DOUBLE) {
        return;
    }
    throw Bug(boost::format("Expression not supported (%1%)") % kind);
}

// Returns (nullptr, 0) unless exactly one cell is possible, so callers can tell an ambiguous
// location from a known one.
ExpressionAnalyser::cell_t ExpressionAnalyser::getUniqueIndex(const expression_t& expr)
{
    cellset_t cells;
    collectPossibleIndex(expr, cells);
    return cells.size() == 1 ? *cells.begin() : cell_t(nullptr, 0);
}

// Wrapper types take the range of their first subtype; BOOL and LOCATION are [0,1]. RANGE types
// have their bounds evaluated by the compiler, so int[0,5] gives [0,5]. Any other type throws.
range_t ExpressionAnalyser::getRange(const type_t& type)
{
    switch (type.getKind()) {
    case CONSTANT: case ARRAY: case LABEL: case REF: case URGENT: case COMMITTED: case META:
        if (type.size() > 0) {
            return getRange(type[0]);
        }
        break;
    case BOOL: case LOCATION:
        return range_t(0, 1);
    case RANGE: {
        const std::pair<expression_t, expression_t> bounds = type.getRange();
        const int32_t lower = compiler->evaluate(bounds.first);
        const int32_t upper = compiler->evaluate(bounds.second);
        return range_t(lower, upper);
    }
    default:
        break;
    }
    throw UndefinedRangeException("ExpressionAnalyser::getRange(type_t): " + type.toString());
}

// For a reference parameter bound to a named argument, the argument's declared type is used. Other
// parameters use the range of their value if they have one, or else their type.
range_t ExpressionAnalyser::getDeclaredRange(const expression_t& expr)
{
    Symbol* node = getSymbol(expr);
    if (node == nullptr) {
        return getRange(expr.getType());
    }
    if (node->isParameter) {
        if (node->isReference && !node->value.empty()) {
            if (Symbol* bound = getSymbol(node->value)) {
                return getRange(bound->type);
            }
        }
        return node->value.empty() ? getRange(node->type) : getRange(node->value);
    }
    if (node->type.is(CONSTANT)) {
        // The hull of the values the constant cells hold.
        cellset_t cells;
        collectPossibleIndex(expr, cells);
        const std::vector<base::Pointer<Variable>>& variables = compiler->getSystem()->variables;
        // Constants are evaluated with a state that holds only an empty position.
        CompileTimeState noState{position_t()};
        // The result starts empty and grows by join, so no cells at all give an empty range.
        range_t result;
        for (const cell_t& cell : cells) {
            Variable* variable = cell.second < variables.size() ? variables[cell.second].get() : nullptr;
            if (variable == nullptr || !variable->isConstant()) {
                // A constant of a function is a static variable: its declared type bounds it.
                return getRange(node->type);
            }
            const int32_t value = variable->evaluate(&noState);
            result = result.join(range_t(value));
        }
        return result;
    }
    return getRange(node->type);
}

range_t ExpressionAnalyser::getRange(const expression_t& expr)
{
    if (expr.empty()) {
        throw UndefinedRangeException("getRange: ");
    }
    const kind_t kind = expr.getKind();
    switch (kind) {
    case PLUS: case MINUS: case MULT: case DIV: case MOD: case BIT_AND: case BIT_OR: case XOR: case LSHIFT:
    case RSHIFT: case AND: case OR: case MIN: case MAX: case LT: case LE: case EQ: case NEQ: case GE: case GT:
        return rangeOfBinary(expr[0], kind, expr[1]);
    case NOT: {
        const range_t a = getRange(expr[0]);
        if (a.isEmpty()) {
            return a;
        }
        // The result is 1 surely when the operand is exactly 0, and 1 possibly when it may be 0.
        return range_t(truth(a.lower == 0 && a.upper == 0), truth(a.contains(0)));
    }
    case SUM: {
        const symbol_t bound = expr[0].getSymbol();
        const range_t domain = getRange(bound.getType());
        // The bounds of each term's range are summed for every value of the bound variable, in 64
        // bits. An empty domain or an empty term gives an empty range.
        if (domain.isEmpty()) {
            return range_t();
        }
        if (domain.size() > maxSumValues) {
            return fullRange; // too many terms to enumerate
        }
        int64_t lower = 0;
        int64_t upper = 0;
        for (int64_t i = domain.lower; i <= domain.upper; ++i) {
            const range_t term = getRange(substituteConstant(expr[1], bound, static_cast<int32_t>(i)));
            if (term.isEmpty()) {
                return range_t();
            }
            lower += term.lower;
            upper += term.upper;
        }
        return fromWide(lower, upper);
    }
    case ASSIGN:
        // Only values fitting the target's declared range can be stored, so the result is
        // intersected with that range. Values outside it belong to a failing assignment and
        // produce no value.
        return getRange(expr[1]).intersect(getDeclaredRange(expr[0]));
    case ASSPLUS: case ASSMINUS: case ASSDIV: case ASSMOD: case ASSMULT: case ASSAND: case ASSOR: case ASSXOR:
    case ASSLSHIFT: case ASSRSHIFT: {
        // Indexed by kind - ASSPLUS, so the assignment kinds must be consecutive and in this
        // order.
        static const kind_t operators[] = {PLUS, MINUS, DIV, MOD, MULT, BIT_AND, BIT_OR, XOR, LSHIFT, RSHIFT};
        return rangeOfBinary(expr[0], operators[kind - ASSPLUS], expr[1]).intersect(getDeclaredRange(expr[0]));
    }
    case IDENTIFIER: case ARRAY: case DOT:
        return getDeclaredRange(expr);
    case CONSTANT:
        return range_t(expr.getValue());
    case POSTINCREMENT: case POSTDECREMENT:
        return getRange(expr[0]);
    case PREINCREMENT: case PREDECREMENT: {
        // An increment stores at most the declared upper bound, so [0,3] gives [1,3]. The guards
        // stop lower+1 and upper-1 from leaving int32.
        const range_t declared = getDeclaredRange(expr[0]);
        if (declared.isEmpty()) {
            return declared;
        }
        if (kind == PREINCREMENT) {
            return declared.upper == std::numeric_limits<int32_t>::min() || declared.lower == intMax
                ? range_t()
                : range_t(declared.lower + 1, declared.upper);
        }
        return declared.lower == intMax || declared.upper == std::numeric_limits<int32_t>::min()
            ? range_t()
            : range_t(declared.lower, declared.upper - 1);
    }
    case UNARY_MINUS: {
        const range_t a = getRange(expr[0]);
        if (a.isEmpty()) {
            return a;
        }
        // Negating in 64 bits sends -INT_MIN through fromWide to fullRange.
        return fromWide(-int64_t(a.upper), -int64_t(a.lower));
    }
    case INLINEIF: {
        const range_t c = getRange(expr[0]);
        // A condition of [0,1] may pick either branch, and [0,0] picks only the else branch. A
        // condition that excludes 0, such as [2,4], picks only the then branch.
        if (c.lower == 0 && c.upper == 1) {
            return getRange(expr[1]).join(getRange(expr[2]));
        }
        if (c.contains(0)) {
            // A condition that may be 0 or other values than 1 still picks either branch.
            return c.lower == 0 && c.upper == 0 ? getRange(expr[2]) : getRange(expr[1]).join(getRange(expr[2]));
        }
        return getRange(expr[1]);
    }
    case COMMA:
        return getRange(expr[1]);
    case FUNCALL:
        // A call takes the range of its declared return type.
        return getRange(expr.getType());
    default:
        throw UndefinedRangeException("getRange: " + expr.toString());
    }
}

// ---- read and write sets ---------------------------------------------------------

void ExpressionAnalyser::addCells(const cellset_t& cells, std::set<uint32_t>& indices)
{
    // Each cell becomes as many consecutive indices as its symbol's size, or one index when there
    // is no symbol. For example, a size-2 cell at 12 gives 12 and 13.
    for (const cell_t& cell : cells) {
        const int32_t size = cell.first != nullptr ? cell.first->size : 1;
        for (int32_t k = 0; k < size; ++k) {
            indices.insert(cell.second + static_cast<uint32_t>(k));
        }
    }
}

// Adds the indices of every cell the expression may denote.
void ExpressionAnalyser::addCellsOf(const expression_t& expr, std::set<uint32_t>& indices)
{
    cellset_t cells;
    collectPossibleIndex(expr, cells);
    addCells(cells, indices);
}

// Operands contribute the reads nested inside them plus the cells they denote. An assignment
// target contributes only what is read inside it, such as its index, while its right side's cells
// are added.
void ExpressionAnalyser::collectReads(const expression_t& expr, std::set<uint32_t>& reads)
{
    if (expr.empty()) {
        return;
    }
    const int32_t kind = expr.getKind();
    if ((kind >= PLUS && kind <= MAX) || (kind >= FRACTION && kind <= GT)) {
        collectReads(expr[0], reads);
        collectReads(expr[1], reads);
        addCellsOf(expr[0], reads);
        addCellsOf(expr[1], reads);
        return;
    }
    if (kind >= ASSIGN && kind <= ASSRSHIFT) {
        collectReads(expr[0], reads);
        collectReads(expr[1], reads);
        addCellsOf(expr[1], reads);
        return;
    }
    switch (kind) {
    case RATE: case NOT: case UNARY_MINUS:
    case POSTINCREMENT: case PREINCREMENT: case POSTDECREMENT: case PREDECREMENT:
        collectReads(expr[0], reads);
        addCellsOf(expr[0], reads);
        return;
    case FORALL: case EXISTS: case SUM:
        collectReads(expr[1], reads);
        return;
    // A bare name adds nothing itself; the enclosing node adds its cells through addCellsOf.
    case COS: case SIN: case LOG: case EXP: case SQRT: case RANDOM: case IDENTIFIER: case CONSTANT: case DOUBLE:
        return;
    case ARRAY:
        collectReads(expr[0], reads);
        collectReads(expr[1], reads);
        // The index value is read; the cells of the whole access are added by the enclosing node.
        addCellsOf(expr[1], reads);
        return;
    case LIST:
        for (size_t i = 0; i < expr.getSize(); ++i) {
            collectReads(expr[static_cast<uint32_t>(i)], reads);
            addCellsOf(expr[static_cast<uint32_t>(i)], reads);
        }
        return;
    case DOT: case SYNC:
        collectReads(expr[0], reads);
        return;
    case INLINEIF:
        collectReads(expr[0], reads);
        collectReads(expr[1], reads);
        collectReads(expr[2], reads);
        // The condition's cells are read here. The branches' cells come from the enclosing node,
        // since collectPossibleIndex on INLINEIF covers both branches.
        addCellsOf(expr[0], reads);
        return;
    case COMMA:
        collectReads(expr[0], reads);
        collectReads(expr[1], reads);
        return;
    case FUNCALL:
        for (size_t i = 1; i < expr.getSize(); ++i) {
            collectReads(expr[static_cast<uint32_t>(i)], reads);
            addCellsOf(expr[static_cast<uint32_t>(i)], reads);
        }
        // Calls whose callee is a DOT expression are not followed into a body; only their
        // arguments count.
        if (expr[0].getKind() != DOT) {
            if (Symbol* function = getSymbol(expr[0])) {
                collectFunctionReads(compiler, function, reads);
            }
        }
        return;
    default:
        std::cerr << expr.toString() << "\n";
        throw Bug(boost::format("Expression not supported (%1%)") % kind);
    }
}

// Records the cells written on every path, and only when the target is a single known cell.
void ExpressionAnalyser::collectWrites(const expression_t& expr, std::set<uint32_t>& writes)
{
    if (expr.empty()) {
        return;
    }
    const int32_t kind = expr.getKind();
    if ((kind >= PLUS && kind <= RSHIFT) || kind == MIN || kind == MAX || (kind >= FRACTION && kind <= GT)
        || kind == ARRAY || kind == COMMA) {
        collectWrites(expr[0], writes);
        collectWrites(expr[1], writes);
        return;
    }
    if ((kind >= ASSIGN && kind <= ASSRSHIFT) || (kind >= POSTINCREMENT && kind <= PREDECREMENT)) {
        collectWrites(expr[0], writes);
        if (kind >= ASSIGN && kind <= ASSRSHIFT) {
            collectWrites(expr[1], writes);
        }
        // A target that may denote several cells adds no write, because which cell is written is
        // not known.
        const cell_t cell = getUniqueIndex(expr[0]);
        if (cell.first != nullptr && cell.first->size > 0) {
            for (int32_t k = 0; k < cell.first->size; ++k) {
                writes.insert(cell.second + static_cast<uint32_t>(k));
            }
        }
        return;
    }
    switch (kind) {
    case AND: case OR:
        // Only the left operand of AND and OR is searched.
        collectWrites(expr[0], writes);
        return;
    case RATE: case NOT: case UNARY_MINUS: case DOT: case SYNC:
        collectWrites(expr[0], writes);
        return;
    case FORALL: case EXISTS: case SUM:
        collectWrites(expr[1], writes);
        return;
    // Calls add no writes here.
    case COS: case SIN: case LOG: case EXP: case SQRT: case RANDOM: case IDENTIFIER: case CONSTANT: case FUNCALL:
    case DOUBLE:
        return;
    case LIST:
        // Every element of an initialiser list is evaluated.
        for (size_t i = 0; i < expr.getSize(); ++i) {
            collectWrites(expr[static_cast<uint32_t>(i)], writes);
        }
        return;
    case INLINEIF: {
        collectWrites(expr[0], writes);
        std::set<uint32_t> thenWrites;
        std::set<uint32_t> elseWrites;
        collectWrites(expr[1], thenWrites);
        collectWrites(expr[2], elseWrites);
        // Only cells written by both branches are certain. For example, then {3,4} and else {4}
        // give {4}.
        for (uint32_t index : thenWrites) {
            if (elseWrites.count(index) != 0) {
                writes.insert(index);
            }
        }
        return;
    }
    default:
        throw Bug(boost::format("Expression not supported (%1%)") % kind);
    }
}

void ExpressionAnalyser::collectFunctionReads(Compiler* compiler, Symbol* function, std::set<uint32_t>& reads)
{
    std::set<Symbol*>& active = functionsInCollection();
    auto* record = static_cast<function_t*>(function->data);
    // Nothing is added without a body, or when the function is already in progress higher up this
    // call chain, which also stops endless recursion.
    if (record == nullptr || !record->body || !active.insert(function).second) {
        // A function whose reads are being collected already adds them to this very set.
        return;
    }
    // Removes the function from the in-progress set when this call ends, even if an exception is
    // thrown, so later calls are collected again.
    struct Leave
    {
        std::set<Symbol*>& active;
        Symbol* function;
        ~Leave() { active.erase(function); }
    } leave{active, function};

    // A fresh analyser scoped to the function resolves its parameters and locals. Its reads go
    // into the caller's set.
    base::Pointer<ExpressionAnalyser> analyser(new ExpressionAnalyser(compiler));
    analyser->setScope(function);
    FunctionAnalyserRead visitor(analyser.get(), &reads);
    record->body->accept(&visitor);
}

void FunctionAnalyserRead::visitExpression(expression_t expr)
{
    // Each expression the visitor meets in the body adds its reads to the shared set.
    analyser->collectReads(expr, *reads);
}
