#ifndef KORVAL_RUNTIME_CLOCKEXPRESSION_H
#define KORVAL_RUNTIME_CLOCKEXPRESSION_H

#include "dbm/Bound.h"
#include "runtime/Expression.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dbm {
class ClockAccessor;
class fed_t;
}

/**
 * One clock difference constraint x_i - x_j < (<=) bound in symbolic form.
 * Evaluation needs only the three expressions and the strictness; the clock
 * sets, the bound's range and the read set serve the clock-bound analysis.
 */
struct Constraint
{
    base::Pointer<Expression> i;
    base::Pointer<Expression> j;
    base::Pointer<Expression> bound;
    bool strict = false;
    std::set<uint32_t> clocksI;
    std::set<uint32_t> clocksJ;
    int32_t lower = 0;
    int32_t upper = 0;
    std::set<uint32_t> reads;

    /** The constraint that holds exactly where this one does not. */
    Constraint negate() const;
};

/**
 * A conjunction of clock constraints. All of them are tightened in one call,
 * so the zone is closed once per evaluation. The first evaluation decides
 * for good: when every operand is a plain Constant the encoded list is
 * cached, otherwise every evaluation computes it afresh.
 */
class ClockExpr : public Expression
{
public:
    enum class Mode { undecided, cached, general };

    explicit ClockExpr(const Constraint& constraint);
    /** A copy of the other's constraints, undecided. */
    ClockExpr(const ClockExpr& other);
    ClockExpr& operator=(const ClockExpr&) = delete;

    /** Appends the other's constraints; the decision is taken again. */
    void add(const ClockExpr& other);

    void accept(ExpressionVisitor& visitor) override { visitor.visitClockExpr(this); }
    base::Pointer<Expression> negate() override;
    int32_t evaluate(PublicState* state) override { return (this->*evaluator)(state); }

    const std::vector<Constraint>& getConstraints() const { return constraints; }
    Mode getMode() const;

    /**
     * Cuts the federation by the constraints evaluated on the state, all in
     * one call, a strict lower bound entered as non-strict; returns whether
     * a zone is left. The state is only read.
     */
    bool constrainFederation(PublicState* state, dbm::fed_t& federation) const;

private:
    typedef int32_t (ClockExpr::*evaluator_t)(PublicState*);

    int32_t evaluateFirst(PublicState* state);
    int32_t evaluateCached(PublicState* state);
    int32_t evaluateGeneral(PublicState* state);
    /** The constraints evaluated on the state in order, optionally every strict lower bound as non-strict. */
    void evaluateList(PublicState* state, constraint_t* list, bool lowerBoundsNonStrict) const;

    std::vector<Constraint> constraints;
    std::unique_ptr<constraint_t[]> cache;
    evaluator_t evaluator = &ClockExpr::evaluateFirst;
};

/** One fixed constraint {i, j, encoded bound}. */
class SimpleConstraintExpr : public Expression
{
public:
    explicit SimpleConstraintExpr(const constraint_t& constraint);

    void accept(ExpressionVisitor& visitor) override { visitor.visitSimpleConstraintExpr(this); }
    base::Pointer<Expression> negate() override;
    int32_t evaluate(PublicState* state) override;
    const constraint_t& getConstraint() const { return constraint; }

private:
    constraint_t constraint;
};

class AndExpr : public Expression
{
public:
    AndExpr(base::Pointer<Expression> left, base::Pointer<Expression> right);

    void accept(ExpressionVisitor& visitor) override;
    base::Pointer<Expression> negate() override;
    int32_t evaluate(PublicState* state) override
    {
        return left->evaluate(state) != 0 && right->evaluate(state) != 0 ? 1 : 0;
    }
    Expression* getLeft() const { return left.get(); }
    Expression* getRight() const { return right.get(); }

private:
    base::Pointer<Expression> left;
    base::Pointer<Expression> right;
};

/**
 * A disjunction. On a symbolic state where both operands cut the zone the
 * result zone is the union of the two cuts.
 */
class OrExpr : public Expression
{
public:
    OrExpr(base::Pointer<Expression> left, base::Pointer<Expression> right);

    void accept(ExpressionVisitor& visitor) override;
    base::Pointer<Expression> negate() override;
    int32_t evaluate(PublicState* state) override;
    Expression* getLeft() const { return left.get(); }
    Expression* getRight() const { return right.get(); }

private:
    base::Pointer<Expression> left;
    base::Pointer<Expression> right;
};

/** The sum of the values of its operands (wrapping), the last added first. */
class SumExpr : public Expression
{
public:
    SumExpr() = default;

    void add(base::Pointer<Expression> operand);

    void accept(ExpressionVisitor& visitor) override;
    [[noreturn]] base::Pointer<Expression> negate() override;
    int32_t evaluate(PublicState* state) override;
    const std::vector<base::Pointer<Expression>>& getOperands() const { return operands; }

private:
    /** In list order: the operand added last comes first. */
    std::vector<base::Pointer<Expression>> operands;
};

/**
 * The supremum of one clock over a state, as an encoded bound: the largest
 * upper bound over the zones of a symbolic state, or the bound "<= ceil(v)"
 * of a concrete value v.
 */
class ClockSupExpr : public Expression
{
public:
    ClockSupExpr(base::Pointer<Expression> clock, const std::set<uint32_t>& clocks);

    void accept(ExpressionVisitor& visitor) override { visitor.visitClockSupExpr(this); }
    [[noreturn]] base::Pointer<Expression> negate() override;
    int32_t evaluate(PublicState* state) override;

    Expression* getClock() const { return clock.get(); }
    const std::set<uint32_t>& getClocks() const { return clocks; }

protected:
    /** The clock's index, checked against the state's clocks. */
    uint32_t clockIndex(PublicState* state, uint32_t dimension) const;

    base::Pointer<Expression> clock;
    std::set<uint32_t> clocks;
};

/** The infimum of one clock: the negated lower bound, its strictness kept. */
class ClockInfExpr : public ClockSupExpr
{
public:
    using ClockSupExpr::ClockSupExpr;

    int32_t evaluate(PublicState* state) override;
};

/**
 * The conjunction of two possibly empty expressions: either alone when the
 * other is empty, one merged ClockExpr for two ClockExprs, else an AndExpr.
 * Neither operand is changed.
 */
base::Pointer<Expression> makeConjunction(const base::Pointer<Expression>& left,
                                          const base::Pointer<Expression>& right);

/**
 * The conjunction of the non-empty operands in order, as folding them from
 * the left with makeConjunction evaluates it: the leading run of ClockExprs
 * merged into one, then every further operand in turn, stopping at the first
 * that leaves nothing. Built in time linear in the operands, and as a
 * balanced tree of AndExprs, so that evaluating, visiting or releasing a
 * long conjunction stays shallow. Empty when every operand is.
 */
base::Pointer<Expression> makeConjunction(const std::vector<base::Pointer<Expression>>& operands);

/** The disjunction of two possibly empty expressions. */
base::Pointer<Expression> makeDisjunction(const base::Pointer<Expression>& left,
                                          const base::Pointer<Expression>& right);

/**
 * The federation as an expression: per zone the conjunction of the
 * constraints of its minimal graph (lower bounds x >= 0 left out, and those
 * where the reference federation is nowhere weaker), the zones joined by
 * OrExpr in list order. A zone without any such constraint restricts
 * nothing, so the result is then empty, as it is for an empty federation.
 * When text is given it receives the same as "(x<=5 && y>=3)||(x-y<2)".
 */
base::Pointer<Expression> federationToExpression(const dbm::fed_t& federation, const dbm::fed_t& reference,
                                                 const dbm::ClockAccessor& accessor, std::string* text);

#endif
