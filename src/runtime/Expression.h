#ifndef KORVAL_RUNTIME_EXPRESSION_H
#define KORVAL_RUNTIME_EXPRESSION_H

#include "base/Object.h"
#include "runtime/ExpressionVisitor.h"

#include <cstdint>
#include <set>

class PublicState;

/**
 * The executable form of a guard, invariant, update or query expression.
 * Expressions are immutable after construction and shared through counted
 * pointers. evaluate() runs in the innermost loop of every search: one
 * virtual call per node and no allocation.
 */
class Expression : public base::Object
{
public:
    /** No clock constraint is involved: negation is plain logical negation. */
    bool isTrivial = true;
    /** Within one discrete state the satisfying clock valuations form one zone. */
    bool isConvex = true;
    /** Variable indices that evaluation may read. */
    std::set<uint32_t> reads;
    /** Variable indices that evaluation may write. */
    std::set<uint32_t> writes;

    virtual void accept(ExpressionVisitor& visitor) = 0;
    virtual base::Pointer<Expression> negate() = 0;
    virtual int32_t evaluate(PublicState* state) = 0;
    virtual bool isConstant() const { return false; }
};

/** Base of the expressions that do not involve clock constraints. */
class TrivialExpression : public Expression
{
public:
    base::Pointer<Expression> negate() override;
};

class Constant : public TrivialExpression
{
public:
    explicit Constant(int32_t value) : value(value) {}

    void accept(ExpressionVisitor& visitor) override { visitor.visitConstant(this); }
    int32_t evaluate(PublicState*) override { return value; }
    bool isConstant() const override { return true; }
    int32_t getValue() const { return value; }

private:
    int32_t value;
};

/** A real constant: its value travels through the state's realResult. */
class DoubleConstant : public TrivialExpression
{
public:
    explicit DoubleConstant(double value) : value(value) {}

    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState* state) override;
    bool isConstant() const override { return true; }
    double getValue() const { return value; }

private:
    double value;
};

/** Logical negation of a trivial expression. */
class NotExpression : public TrivialExpression
{
public:
    /** Throws Bug when the operand involves clock constraints. */
    explicit NotExpression(base::Pointer<Expression> operand);

    void accept(ExpressionVisitor& visitor) override;
    /** Double negation cancels: the operand itself. */
    base::Pointer<Expression> negate() override { return operand; }
    int32_t evaluate(PublicState* state) override { return operand->evaluate(state) == 0 ? 1 : 0; }
    Expression* getOperand() const { return operand.get(); }

private:
    base::Pointer<Expression> operand;
};

/** A constant factor times an expression, with 32-bit wrap-around. */
class Product : public TrivialExpression
{
public:
    /** Throws Bug when an operand involves clock constraints. */
    Product(base::Pointer<Constant> factor, base::Pointer<Expression> operand);

    void accept(ExpressionVisitor& visitor) override;
    int32_t evaluate(PublicState* state) override
    {
        uint32_t f = static_cast<uint32_t>(factor->evaluate(state));
        return static_cast<int32_t>(f * static_cast<uint32_t>(operand->evaluate(state)));
    }
    Constant* getFactor() const { return factor.get(); }
    Expression* getOperand() const { return operand.get(); }

private:
    base::Pointer<Constant> factor;
    base::Pointer<Expression> operand;
};

/** Evaluates both operands in order and yields the second's value. */
class CommaExpression : public TrivialExpression
{
public:
    /** Throws Bug when an operand involves clock constraints. */
    CommaExpression(base::Pointer<Expression> first, base::Pointer<Expression> second);

    void accept(ExpressionVisitor& visitor) override;
    int32_t evaluate(PublicState* state) override
    {
        first->evaluate(state);
        return second->evaluate(state);
    }
    Expression* getFirst() const { return first.get(); }
    Expression* getSecond() const { return second.get(); }

private:
    base::Pointer<Expression> first;
    base::Pointer<Expression> second;
};

#endif
