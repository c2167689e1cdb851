#ifndef KORVAL_RUNTIME_EXPRESSIONVISITOR_H
#define KORVAL_RUNTIME_EXPRESSIONVISITOR_H

class Product;
class CommaExpression;
class Constant;
class NotExpression;
class DeadlockExpr;
class NotDeadlockExpr;
class ClockExpr;
class AndExpr;
class OrExpr;
class SumExpr;
class SimpleConstraintExpr;
class ClockSupExpr;

/**
 * Visitor over the runtime expression classes. Composites hand their
 * operands to the visitor before themselves. Leaves without a visit of
 * their own (variables, real constants, compiled bytecode) are invisible:
 * analyses that need them use the read and write sets.
 */
class ExpressionVisitor
{
public:
    virtual ~ExpressionVisitor() = default;
    virtual void visitProduct(Product*) {}
    virtual void visitCommaExpression(CommaExpression*) {}
    virtual void visitConstant(Constant*) {}
    virtual void visitNotExpression(NotExpression*) {}
    virtual void visitDeadlockExpr(DeadlockExpr*) {}
    virtual void visitNotDeadlockExpr(NotDeadlockExpr*) {}
    virtual void visitClockExpr(ClockExpr*) {}
    virtual void visitAndExpr(AndExpr*) {}
    virtual void visitOrExpr(OrExpr*) {}
    virtual void visitSumExpr(SumExpr*) {}
    virtual void visitSimpleConstraintExpr(SimpleConstraintExpr*) {}
    // Both the supremum and the infimum over clocks arrive here.
    virtual void visitClockSupExpr(ClockSupExpr*) {}
    virtual void visitClockInfExpr(ClockSupExpr*) {}
};

#endif
