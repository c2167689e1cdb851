#ifndef KORVAL_RUNTIME_MITLEXPRESSION_H
#define KORVAL_RUNTIME_MITLEXPRESSION_H

#include "base/Object.h"
#include "model/Expression.h"
#include "runtime/Expression.h"

#include <cstdint>
#include <ostream>
#include <set>
#include <vector>

class MitlConj;
class MitlDisj;
class MitlUntil;
class MitlRelease;
class MitlAtom;
class MitlNext;
class MitlTrue;
class MitlFalse;

/**
 * Visitor over the formula classes. The statistical checker rewrites a
 * formula through it, so each visit gets the counted pointer it may
 * replace. Nobody deletes a visitor through this interface.
 */
class MitlVisitor
{
public:
    virtual void visitConj(base::Pointer<MitlConj>& node) = 0;
    virtual void visitDisj(base::Pointer<MitlDisj>& node) = 0;
    virtual void visitUntil(base::Pointer<MitlUntil>& node) = 0;
    virtual void visitRelease(base::Pointer<MitlRelease>& node) = 0;
    virtual void visitAtom(base::Pointer<MitlAtom>& node) = 0;
    virtual void visitNext(base::Pointer<MitlNext>& node) = 0;
    virtual void visitTrue(base::Pointer<MitlTrue>& node) = 0;
    virtual void visitFalse(base::Pointer<MitlFalse>& node) = 0;

protected:
    ~MitlVisitor() = default;
};

/**
 * A formula of metric interval temporal logic. Formulas are runtime
 * expressions only so that they can be shared and counted like the others:
 * they are never evaluated, negated or visited as expressions, and they
 * have no read set. The statistical checker walks them through MitlVisitor.
 */
class MitlExpr : public Expression
{
public:
    void accept(ExpressionVisitor&) override {}
    /** Formulas are not negated: the same formula. */
    base::Pointer<Expression> negate() override { return this; }
    int32_t evaluate(PublicState*) override { return 0; }

    /** Appends the propositions of all atoms, left to right, with repetitions. */
    virtual void obtainAtomicExpressions(std::vector<base::Pointer<Expression>>& atoms) = 0;
    virtual bool isTrue() const { return false; }
    virtual bool isFalse() const { return false; }
    /** Holds a counted reference to the node while the visit runs. */
    virtual void accept(MitlVisitor& visitor) = 0;
    /** Whether a next operator occurs anywhere in the formula. */
    virtual bool hasNext() const = 0;
    /** Always throws Bug: the atoms' read sets are what a caller wants. */
    virtual const std::set<uint32_t>& getReads() const;
    /** The formula's text; bounds use the stream's current formatting. */
    virtual void print(std::ostream& out) const = 0;

    /** 0 for the constants, 1 for an atom, one more than the deepest operand otherwise. */
    int32_t getDepth() const { return depth; }

protected:
    explicit MitlExpr(int32_t depth) : depth(depth) {}

private:
    int32_t depth;
};

std::ostream& operator<<(std::ostream& out, const MitlExpr& formula);

/** An atomic proposition: a compiled state predicate and the text it came from. */
class MitlAtom : public MitlExpr
{
public:
    /** Throws Bug when the proposition is missing. */
    MitlAtom(base::Pointer<Expression> proposition, ZALT::expression_t source);

    void obtainAtomicExpressions(std::vector<base::Pointer<Expression>>& atoms) override;
    void accept(MitlVisitor& visitor) override;
    using MitlExpr::accept;
    bool hasNext() const override { return false; }
    void print(std::ostream& out) const override;

    const base::Pointer<Expression>& getProposition() const { return proposition; }
    const ZALT::expression_t& getSource() const { return source; }

private:
    base::Pointer<Expression> proposition;
    ZALT::expression_t source;
};

/** Common part of the formulas with two operands. */
class MitlBinary : public MitlExpr
{
public:
    void obtainAtomicExpressions(std::vector<base::Pointer<Expression>>& atoms) override;
    bool hasNext() const override { return left->hasNext() || right->hasNext(); }

    const base::Pointer<MitlExpr>& getLeft() const { return left; }
    const base::Pointer<MitlExpr>& getRight() const { return right; }

protected:
    /** Throws Bug when an operand is missing. */
    MitlBinary(base::Pointer<MitlExpr> left, base::Pointer<MitlExpr> right);
    /** "(", left, the operator text, right, ")". */
    void printWith(std::ostream& out, const char* op) const;

private:
    base::Pointer<MitlExpr> left;
    base::Pointer<MitlExpr> right;
};

class MitlConj : public MitlBinary
{
public:
    MitlConj(base::Pointer<MitlExpr> left, base::Pointer<MitlExpr> right)
        : MitlBinary(std::move(left), std::move(right))
    {}
    void accept(MitlVisitor& visitor) override;
    using MitlExpr::accept;
    void print(std::ostream& out) const override { printWith(out, "/\\"); }
};

class MitlDisj : public MitlBinary
{
public:
    MitlDisj(base::Pointer<MitlExpr> left, base::Pointer<MitlExpr> right)
        : MitlBinary(std::move(left), std::move(right))
    {}
    void accept(MitlVisitor& visitor) override;
    using MitlExpr::accept;
    void print(std::ostream& out) const override { printWith(out, "\\/"); }
};

/** Common part of until and release: two operands within a time interval. */
class MitlTimed : public MitlBinary
{
public:
    double getLower() const { return lower; }
    double getUpper() const { return upper; }
    bool getMarker() const { return marker; }

protected:
    MitlTimed(base::Pointer<MitlExpr> left, base::Pointer<MitlExpr> right, double lower, double upper,
              bool marker)
        : MitlBinary(std::move(left), std::move(right)), lower(lower), upper(upper), marker(marker)
    {}
    /** "(", left, letter, "[lower;upper]", "*" when marked, right, ")". */
    void printTimed(std::ostream& out, char letter) const;

private:
    double lower;
    double upper;
    bool marker;
};

/** left holds until right, which happens within [lower, upper]. */
class MitlUntil : public MitlTimed
{
public:
    MitlUntil(base::Pointer<MitlExpr> left, base::Pointer<MitlExpr> right, double lower, double upper,
              bool marker = false)
        : MitlTimed(std::move(left), std::move(right), lower, upper, marker)
    {}
    void accept(MitlVisitor& visitor) override;
    using MitlExpr::accept;
    void print(std::ostream& out) const override { printTimed(out, 'U'); }
};

/** The dual of until: right holds within [lower, upper] unless left released it. */
class MitlRelease : public MitlTimed
{
public:
    MitlRelease(base::Pointer<MitlExpr> left, base::Pointer<MitlExpr> right, double lower, double upper,
                bool marker = false)
        : MitlTimed(std::move(left), std::move(right), lower, upper, marker)
    {}
    void accept(MitlVisitor& visitor) override;
    using MitlExpr::accept;
    void print(std::ostream& out) const override { printTimed(out, 'R'); }
};

class MitlNext : public MitlExpr
{
public:
    /** Throws Bug when the operand is missing. */
    explicit MitlNext(base::Pointer<MitlExpr> operand);

    void obtainAtomicExpressions(std::vector<base::Pointer<Expression>>& atoms) override;
    void accept(MitlVisitor& visitor) override;
    using MitlExpr::accept;
    bool hasNext() const override { return true; }
    void print(std::ostream& out) const override;

    const base::Pointer<MitlExpr>& getOperand() const { return operand; }

private:
    base::Pointer<MitlExpr> operand;
};

class MitlTrue : public MitlExpr
{
public:
    MitlTrue();
    void obtainAtomicExpressions(std::vector<base::Pointer<Expression>>&) override {}
    bool isTrue() const override { return true; }
    void accept(MitlVisitor& visitor) override;
    using MitlExpr::accept;
    bool hasNext() const override { return false; }
    void print(std::ostream& out) const override { out << "(true)"; }
};

class MitlFalse : public MitlExpr
{
public:
    MitlFalse();
    void obtainAtomicExpressions(std::vector<base::Pointer<Expression>>&) override {}
    bool isFalse() const override { return true; }
    void accept(MitlVisitor& visitor) override;
    using MitlExpr::accept;
    bool hasNext() const override { return false; }
    void print(std::ostream& out) const override { out << "(false)"; }
};

#endif
