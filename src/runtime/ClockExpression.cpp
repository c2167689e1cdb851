/*
 * Builds and evaluates clock constraint expressions against a state's zone or concrete valuation.
 * ClockExpr, a conjunction of difference constraints, settles its evaluation mode on first use: it
 * compiles a cached constraint list when every part is a constant, and otherwise evaluates its
 * parts each time. And, Or and Sum nodes combine operands and union their read and write sets, and
 * ClockSup and ClockInf read a clock's bounds. The make functions combine operands, merging
 * ClockExprs into one conjunction where they can. federationToExpression turns a federation back
 * into an expression and its text.
 */
#include "runtime/ClockExpression.h"

#include "base/Exceptions.h"
#include "base/ScratchArray.h"
#include "dbm/ClockAccessor.h"
#include "dbm/Federation.h"
#include "dbm/PackedZone.h"
#include "runtime/ConcreteState.h"
#include "runtime/SymbolicState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <typeinfo>

namespace
{
    // Two's complement negation done in unsigned arithmetic, so INT32_MIN maps to itself instead
    // of overflowing.
    int32_t wrappedNegation(int32_t v)
    {
        return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
    }

    void unite(std::set<uint32_t>& into, const std::set<uint32_t>& from)
    {
        into.insert(from.begin(), from.end());
    }

    // Both operands' read and write sets.
    void combineSets(Expression& composite, const Expression& left, const Expression& right)
    {
        composite.reads = left.reads;
        unite(composite.reads, right.reads);
        composite.writes = left.writes;
        unite(composite.writes, right.writes);
    }

    void requireOperands(const base::Pointer<Expression>& left, const base::Pointer<Expression>& right,
                         const char* what)
    {
        if (!left || !right) {
            throw Bug(what);
        }
    }

    // Compares the dynamic type exactly, so a subclass of the given type does not match; constant
    // caching and ClockExpr merging choose their operands this way.
    bool exactly(const Expression* e, const std::type_info& type) { return typeid(*e) == type; }
}

// ---- Constraint ---------------------------------------------------------------------

Constraint Constraint::negate() const
{
    // The negation of x_i - x_j within bound c is x_j - x_i within -c with the opposite
    // strictness. So i, j and their clock sets swap, and the bound becomes -1 * bound. The value
    // range [lower, upper] turns into [-upper, -lower], e.g. [2, 5] into [-5, -2].
    Constraint result;
    result.i = j;
    result.j = i;
    result.bound = new Product(base::Pointer<Constant>(new Constant(-1)), bound);
    result.strict = !strict;
    result.clocksI = clocksJ;
    result.clocksJ = clocksI;
    result.lower = wrappedNegation(upper);
    result.upper = wrappedNegation(lower);
    result.reads = reads;
    return result;
}

// ---- ClockExpr ----------------------------------------------------------------------

ClockExpr::ClockExpr(const Constraint& constraint)
{
    // A ClockExpr is never trivial and always convex, and it reads what its constraints read.
    isTrivial = false;
    isConvex = true;
    constraints.push_back(constraint);
    reads = constraint.reads;
}

ClockExpr::ClockExpr(const ClockExpr& other) : Expression(), constraints(other.constraints)
{
    isTrivial = false;
    isConvex = true;
    reads = other.reads;
}

void ClockExpr::add(const ClockExpr& other)
{
    // Copy first: other may be this expression.
    std::vector<Constraint> more(other.constraints);
    const std::set<uint32_t> moreReads(other.reads);
    constraints.insert(constraints.end(), more.begin(), more.end());
    unite(reads, moreReads);
    // Dropping the cache and going back to evaluateFirst makes the next evaluation re-examine
    // every constraint, the appended ones included, before it picks a mode.
    cache.reset();
    evaluator = &ClockExpr::evaluateFirst;
}

ClockExpr::Mode ClockExpr::getMode() const
{
    // The mode is read from the installed evaluator; evaluateFirst counts as undecided.
    if (evaluator == &ClockExpr::evaluateCached) {
        return Mode::cached;
    }
    return evaluator == &ClockExpr::evaluateGeneral ? Mode::general : Mode::undecided;
}

base::Pointer<Expression> ClockExpr::negate()
{
    // The negated conjunction is the left-nested disjunction of the negated constraints, e.g.
    // three give Or(Or(not c0, not c1), not c2); front() needs at least one constraint.
    base::Pointer<Expression> result(new ClockExpr(constraints.front().negate()));
    for (size_t k = 1; k < constraints.size(); ++k) {
        result = new OrExpr(result, base::Pointer<Expression>(new ClockExpr(constraints[k].negate())));
    }
    return result;
}

int32_t ClockExpr::evaluateFirst(PublicState* state)
{
    // The mode is chosen once. If i, j and bound of every constraint are exactly Constant, their
    // values are compiled into cache and evaluateCached is installed. Otherwise the first
    // constraint that is not switches the expression to evaluateGeneral until the next add.
    const size_t n = constraints.size();
    std::unique_ptr<constraint_t[]> list(new constraint_t[n]);
    for (size_t k = 0; k < n; ++k) {
        const Constraint& c = constraints[k];
        if (!exactly(c.i.get(), typeid(Constant)) || !exactly(c.j.get(), typeid(Constant))
            || !exactly(c.bound.get(), typeid(Constant))) {
            evaluator = &ClockExpr::evaluateGeneral;
            return evaluateGeneral(state);
        }
        // Constants need no state.
        list[k] = {static_cast<uint32_t>(c.i->evaluate(nullptr)), static_cast<uint32_t>(c.j->evaluate(nullptr)),
                   dbm::boundOf(c.bound->evaluate(nullptr), !c.strict)};
    }
    cache = std::move(list);
    evaluator = &ClockExpr::evaluateCached;
    return evaluateCached(state);
}

int32_t ClockExpr::evaluateCached(PublicState* state)
{
    // The answer is the state's tighten result: 1 when it reports success, 0 otherwise.
    return state->tighten(cache.get(), constraints.size()) ? 1 : 0;
}

int32_t ClockExpr::evaluateGeneral(PublicState* state)
{
    // A quantifier merged into one conjunction can hold thousands of
    // constraints: those go to the heap, the usual few stay on the stack.
    const size_t n = constraints.size();
    base::ScratchArray<constraint_t, 16> list(n);
    evaluateList(state, list.data(), false);
    return state->tighten(list.data(), n) ? 1 : 0;
}

void ClockExpr::evaluateList(PublicState* state, constraint_t* list, bool lowerBoundsNonStrict) const
{
    // Each part is evaluated against the state on every call. With lowerBoundsNonStrict, a
    // constraint whose i evaluates to 0 (a lower bound on clock j) is made non-strict, so x > 3
    // enters as x >= 3.
    for (size_t k = 0; k < constraints.size(); ++k) {
        const Constraint& c = constraints[k];
        const int32_t i = c.i->evaluate(state);
        const int32_t j = c.j->evaluate(state);
        const int32_t bound = c.bound->evaluate(state);
        const bool strict = c.strict && !(lowerBoundsNonStrict && i == 0);
        list[k] = {static_cast<uint32_t>(i), static_cast<uint32_t>(j), dbm::boundOf(bound, !strict)};
    }
}

bool ClockExpr::constrainFederation(PublicState* state, dbm::fed_t& federation) const
{
    const size_t n = constraints.size();
    base::ScratchArray<constraint_t, 16> list(n);
    // Unlike evaluate, this constrains the given federation with lower bounds made non-strict and
    // leaves the evaluator mode as it is.
    evaluateList(state, list.data(), true);
    return federation.constrainList(list.data(), n);
}

// ---- SimpleConstraintExpr -----------------------------------------------------------

SimpleConstraintExpr::SimpleConstraintExpr(const constraint_t& constraint) : constraint(constraint)
{
    isTrivial = false;
    isConvex = true;
}

base::Pointer<Expression> SimpleConstraintExpr::negate()
{
    // Negating x_i - x_j within a bound gives x_j - x_i within the complemented bound.
    return base::Pointer<Expression>(
        new SimpleConstraintExpr({constraint.j, constraint.i, dbm::complement(constraint.bound)}));
}

int32_t SimpleConstraintExpr::evaluate(PublicState* state)
{
    return state->tighten(&constraint, 1) ? 1 : 0;
}

// ---- AndExpr and OrExpr --------------------------------------------------------------

AndExpr::AndExpr(base::Pointer<Expression> l, base::Pointer<Expression> r) : left(std::move(l)), right(std::move(r))
{
    // A null operand is a Bug; the conjunction is trivial or convex only when both sides are.
    requireOperands(left, right, "AndExpr needs two operands.");
    isTrivial = left->isTrivial && right->isTrivial;
    isConvex = left->isConvex && right->isConvex;
    combineSets(*this, *left, *right);
}

void AndExpr::accept(ExpressionVisitor& visitor)
{
    // Post-order: the left subtree, then the right subtree, then this node.
    left->accept(visitor);
    right->accept(visitor);
    visitor.visitAndExpr(this);
}

base::Pointer<Expression> AndExpr::negate()
{
    // By De Morgan, not (a and b) is (not a) or (not b).
    return base::Pointer<Expression>(new OrExpr(left->negate(), right->negate()));
}

OrExpr::OrExpr(base::Pointer<Expression> l, base::Pointer<Expression> r) : left(std::move(l)), right(std::move(r))
{
    // A null operand is a Bug, as in AndExpr.
    requireOperands(left, right, "OrExpr needs two operands.");
    isTrivial = left->isTrivial && right->isTrivial;
    isConvex = left->isTrivial && right->isConvex;
    combineSets(*this, *left, *right);
}

void OrExpr::accept(ExpressionVisitor& visitor)
{
    left->accept(visitor);
    right->accept(visitor);
    visitor.visitOrExpr(this);
}

base::Pointer<Expression> OrExpr::negate()
{
    // By De Morgan through makeConjunction, so two negated sides that are both exactly ClockExpr
    // merge into one conjunction.
    return makeConjunction(left->negate(), right->negate());
}

int32_t OrExpr::evaluate(PublicState* state)
{
    if (!left->isTrivial && right->isTrivial) {
        // The trivial side first: when it holds the zone stays whole.
        return right->evaluate(state) != 0 || left->evaluate(state) != 0 ? 1 : 0;
    }
    // When the left side is trivial, or the state has no symbolic part, no zone needs saving: a
    // plain short-circuit from left to right.
    SymbolicState* symbolic = left->isTrivial ? nullptr : state->getSymbolicState();
    if (symbolic == nullptr) {
        return left->evaluate(state) != 0 || right->evaluate(state) != 0 ? 1 : 0;
    }
    // Both sides cut the zone: the result is the union of the two cuts.
    const dbm::fed_t whole = symbolic->zone;
    // Example: with zone Z, where left cuts it to A and right cuts Z to B, the zone ends as A
    // union B when both hold, A when only left holds and B when only right holds, with result 1 in
    // each case.
    if (left->evaluate(state) != 0) {
        const dbm::fed_t byLeft = symbolic->zone;
        symbolic->zone = whole;
        if (right->evaluate(state) != 0) {
            symbolic->zone.unionWith(byLeft);
        } else {
            // Right's failed evaluation may have changed the zone, so left's cut is put back.
            symbolic->zone = byLeft;
        }
        return 1;
    }
    // Left failed: its effect on the zone is undone before right is tried on the whole zone.
    symbolic->zone = whole;
    return right->evaluate(state) != 0 ? 1 : 0;
}

// ---- SumExpr ---------------------------------------------------------------------------

void SumExpr::add(base::Pointer<Expression> operand)
{
    isConvex = isTrivial && operand->isConvex;
    isTrivial = isTrivial && operand->isTrivial;
    unite(reads, operand->reads);
    unite(writes, operand->writes);
    // Each operand goes to the front, so operands are evaluated and visited in the reverse of the
    // order they were added.
    operands.insert(operands.begin(), std::move(operand));
}

void SumExpr::accept(ExpressionVisitor& visitor)
{
    for (const base::Pointer<Expression>& operand : operands) {
        operand->accept(visitor);
    }
    visitor.visitSumExpr(this);
}

base::Pointer<Expression> SumExpr::negate()
{
    throw Bug("SumExpr cannot be negated.");
}

int32_t SumExpr::evaluate(PublicState* state)
{
    // Summed as unsigned, so overflow wraps modulo 2^32 instead of being undefined.
    uint32_t sum = 0;
    for (const base::Pointer<Expression>& operand : operands) {
        sum += static_cast<uint32_t>(operand->evaluate(state));
    }
    return static_cast<int32_t>(sum);
}

// ---- ClockSupExpr and ClockInfExpr -------------------------------------------------------

ClockSupExpr::ClockSupExpr(base::Pointer<Expression> c, const std::set<uint32_t>& cs)
    : clock(std::move(c)), clocks(cs)
{
    // A null clock is a Bug; the expression reads what its clock expression reads.
    if (!clock) {
        throw Bug("ClockSupExpr needs a clock.");
    }
    isTrivial = false;
    isConvex = true;
    reads = clock->reads;
}

base::Pointer<Expression> ClockSupExpr::negate()
{
    throw Bug("ClockSupExpr cannot be negated.");
}

uint32_t ClockSupExpr::clockIndex(PublicState* state, uint32_t dimension) const
{
    // The clock expression yields the index, and any value outside [0, dimension) throws
    // CannotEvaluateExpression instead of reading past the zone or valuation.
    const int32_t x = clock->evaluate(state);
    if (x < 0 || static_cast<uint32_t>(x) >= dimension) {
        throw CannotEvaluateExpression("Index out of range", 0, std::numeric_limits<int32_t>::max());
    }
    return static_cast<uint32_t>(x);
}

namespace
{
    // The bound "<= c" of a concrete value's rounded constant; values beyond
    // the largest finite constant have no finite bound.
    int32_t concreteBound(double c)
    {
        // The negated test also sends NaN to infinity, and values below minConstant are clamped.
        // Callers pass an already rounded value, so the cast keeps it exact.
        if (!(c <= dbm::maxConstant)) {
            return dbm::infinity;
        }
        if (c < dbm::minConstant) {
            return dbm::boundLE(dbm::minConstant);
        }
        return dbm::boundLE(static_cast<int32_t>(c));
    }
}

int32_t ClockSupExpr::evaluate(PublicState* state)
{
    // A symbolic part takes precedence over a concrete one; the supremum is the largest
    // upper-bound entry of the clock over the federation's zones.
    if (SymbolicState* symbolic = state->getSymbolicState()) {
        // The smallest int32 of a federation without zones is passed on as it is.
        return symbolic->zone.maxUpperBoundEntry(clockIndex(state, symbolic->zone.getDimension()));
    }
    if (ConcreteState* concrete = state->getConcreteState()) {
        const uint32_t x = clockIndex(state, static_cast<uint32_t>(concrete->getClockCount()));
        // A concrete valuation is rounded up: 2.3 gives the bound <= 3.
        return concreteBound(std::ceil(concrete->getValuation()[x]));
    }
    throw Bug("ClockIndexExp cannot be evaluated");
}

int32_t ClockInfExpr::evaluate(PublicState* state)
{
    if (SymbolicState* symbolic = state->getSymbolicState()) {
        // The lower-bound entry bounds 0 - x, so its constant is negated to give the clock's
        // infimum.
        const int32_t b = symbolic->zone.maxLowerBoundEntry(clockIndex(state, symbolic->zone.getDimension()));
        if (b == std::numeric_limits<int32_t>::min()) {
            return b; // no zone: nothing to negate
        }
        // The lower bound's constant negated, its strictness kept.
        return wrappedNegation(b & ~1) | (b & 1);
    }
    if (ConcreteState* concrete = state->getConcreteState()) {
        const uint32_t x = clockIndex(state, static_cast<uint32_t>(concrete->getClockCount()));
        // A concrete valuation is rounded down: 2.7 gives the bound <= 2.
        return concreteBound(std::floor(concrete->getValuation()[x]));
    }
    throw Bug("ClockIndexExp cannot be evaluated");
}

// ---- combinations ----------------------------------------------------------------------------

base::Pointer<Expression> makeConjunction(const base::Pointer<Expression>& left,
                                          const base::Pointer<Expression>& right)
{
    // A null operand counts as absent, so the other side is returned as it is.
    if (!left) {
        return right;
    }
    if (!right) {
        return left;
    }
    // Two exact ClockExprs merge into a copy of left with right's constraints appended, so neither
    // operand is changed.
    if (exactly(left.get(), typeid(ClockExpr)) && exactly(right.get(), typeid(ClockExpr))) {
        ClockExpr* merged = new ClockExpr(static_cast<const ClockExpr&>(*left));
        base::Pointer<Expression> result(merged);
        merged->add(static_cast<const ClockExpr&>(*right));
        return result;
    }
    return base::Pointer<Expression>(new AndExpr(left, right));
}

namespace
{
    /** Operands [first, last) joined by AndExprs, halves on each side: evaluation visits them in order. */
    base::Pointer<Expression> balancedConjunction(const base::Pointer<Expression>* first,
                                                  const base::Pointer<Expression>* last)
    {
        // The range must be non-empty. Five operands a..e give And(And(a,b), And(c, And(d,e))), so
        // depth grows with the logarithm of the count.
        if (last - first == 1) {
            return *first;
        }
        const base::Pointer<Expression>* middle = first + (last - first) / 2;
        return base::Pointer<Expression>(
            new AndExpr(balancedConjunction(first, middle), balancedConjunction(middle, last)));
    }
}

base::Pointer<Expression> makeConjunction(const std::vector<base::Pointer<Expression>>& operands)
{
    std::vector<base::Pointer<Expression>> joined;
    joined.reserve(operands.size());
    bool merging = true; // still in the leading run of ClockExprs
    bool owned = false;  // joined's only element is a ClockExpr made here, which may grow in place
    for (const base::Pointer<Expression>& operand : operands) {
        if (!operand) {
            continue;
        }
        // Only ClockExprs that follow a leading ClockExpr merge. [C1, C2, A, C3] becomes [C1 with
        // C2's constraints, A, C3].
        if (merging && !joined.empty() && exactly(operand.get(), typeid(ClockExpr))) {
            if (!owned) {
                // The first ClockExpr is copied before the first merge, so the caller's operand is
                // never extended.
                joined.front() = new ClockExpr(static_cast<const ClockExpr&>(*joined.front()));
                owned = true;
            }
            static_cast<ClockExpr&>(*joined.front()).add(static_cast<const ClockExpr&>(*operand));
            continue;
        }
        // Merging stays on only when the first element kept is exactly a ClockExpr; any other
        // first element or later element ends it.
        merging = merging && joined.empty() && exactly(operand.get(), typeid(ClockExpr));
        joined.push_back(operand);
    }
    // Empty input, or input of only nulls, gives a null pointer, which makeConjunction treats as
    // absent.
    if (joined.empty()) {
        return base::Pointer<Expression>();
    }
    return balancedConjunction(joined.data(), joined.data() + joined.size());
}

base::Pointer<Expression> makeDisjunction(const base::Pointer<Expression>& left,
                                          const base::Pointer<Expression>& right)
{
    if (!left) {
        return right;
    }
    if (!right) {
        return left;
    }
    // Disjunctions are never merged; a null side counts as absent.
    return base::Pointer<Expression>(new OrExpr(left, right));
}

namespace
{
    /** x_i - x_j within the encoded bound b as text: "y>=3", "x<5", "x-y<=2". */
    std::string constraintText(uint32_t i, uint32_t j, dbm::bound_t b, const dbm::ClockAccessor& accessor)
    {
        // c is the bound's constant. For i == 0 the constraint 0 - x_j within c reads as a lower
        // bound on clock j: c = -3, non-strict, gives "y>=3".
        const int32_t c = b >> 1;
        const bool strict = dbm::isStrict(b);
        char number[32];
        std::string text;
        if (i == 0) {
            text = accessor.getClockName(j);
            std::snprintf(number, sizeof number, "%s%d", strict ? ">" : ">=", wrappedNegation(c));
        } else {
            text = accessor.getClockName(i);
            if (j != 0) {
                text += '-';
                text += accessor.getClockName(j);
            }
            std::snprintf(number, sizeof number, "%s%d", strict ? "<" : "<=", c);
        }
        return text + number;
    }
}

base::Pointer<Expression> federationToExpression(const dbm::fed_t& federation, const dbm::fed_t& reference,
                                                 const dbm::ClockAccessor& accessor, std::string* text)
{
    if (text != nullptr) {
        text->clear();
    }
    base::Pointer<Expression> result;
    std::string all;
    const uint32_t dim = federation.getDimension();
    // One bit per matrix entry, 32 entries to a word.
    std::vector<uint32_t> marks(dbm_bitMatrixWords(dim));
    bool first = true;
    for (const dbm::zone_t& zone : federation) {
        const dbm::bound_t* m = zone.getMatrix();
        std::fill(marks.begin(), marks.end(), 0u);
        // Only the constraints of the zone's minimal graph are kept, less its zero lower bounds.
        dbm_unmarkZeroLowerBounds(m, dim, marks.data(), dbm_markMinimalGraph(m, dim, marks.data()));
        base::Pointer<Expression> conjunction;
        std::string zoneText;
        for (uint32_t i = 0; i < dim; ++i) {
            for (uint32_t j = 0; j < dim; ++j) {
                const uint32_t p = i * dim + j;
                const dbm::bound_t b = m[p];
                // Entry p is at bit p & 31 of word p >> 5; it is used only when it is marked and
                // reference.hasBoundAbove holds for it.
                if ((marks[p >> 5] & (1u << (p & 31))) == 0 || !reference.hasBoundAbove(i, j, b)) {
                    continue;
                }
                conjunction = makeConjunction(conjunction, new SimpleConstraintExpr(constraint_t{i, j, b}));
                if (!zoneText.empty()) {
                    zoneText += " && ";
                }
                zoneText += constraintText(i, j, b, accessor);
            }
        }
        // The whole federation then reduces to no restriction: a null result, with text left
        // cleared as at the start.
        if (!conjunction) {
            // This zone admits everything the reference does.
            return base::Pointer<Expression>();
        }
        if (first) {
            result = conjunction;
            all = "(" + zoneText + ")";
            first = false;
        } else {
            // Zones join in a left-nested disjunction, and the text reads, e.g., "(x<5 &&
            // y>=3)||(x>=7)".
            result = new OrExpr(result, conjunction);
            all += "||(" + zoneText + ")";
        }
    }
    if (text != nullptr) {
        *text = all;
    }
    return result;
}
