/*
 * Builds the composite trivial expressions and gives the real constant its evaluation. Each
 * composite constructor takes its read and write sets from its operands and throws Bug for
 * operands that involve clock constraints. Each accept hands the operands to the visitor before
 * the composite itself, so a visitor sees a tree bottom-up.
 */
#include "runtime/Expression.h"

#include "base/Exceptions.h"
#include "runtime/PublicState.h"

namespace
{
    // A composite of two trivial operands reads and writes what they do.
    void combine(Expression& composite, const Expression& a, const Expression& b, const char* refusal)
    {
        if (!a.isTrivial || !b.isTrivial) {
            throw Bug(refusal);
        }
        composite.reads = a.reads;
        composite.reads.insert(b.reads.begin(), b.reads.end());
        composite.writes = a.writes;
        composite.writes.insert(b.writes.begin(), b.writes.end());
    }
}

base::Pointer<Expression> TrivialExpression::negate()
{
    // Holds this expression while the negation is built, so that a caller
    // holding no reference of its own does not lose it on failure.
    base::Pointer<Expression> self(this);
    // NotExpression::negate returns this operand, so negating twice gives back the original
    // expression rather than a second wrapper.
    return base::Pointer<Expression>(new NotExpression(self));
}

int32_t DoubleConstant::evaluate(PublicState* state)
{
    // The int result is always 0; callers that want the real value read realResult right after
    // this call.
    state->realResult = value;
    return 0;
}

NotExpression::NotExpression(base::Pointer<Expression> operand)
    : operand(std::move(operand))
{
    reads = this->operand->reads;
    writes = this->operand->writes;
    if (!this->operand->isTrivial) {
        throw Bug("NotExpression used with non-trivial expression.");
    }
}

void NotExpression::accept(ExpressionVisitor& visitor)
{
    // Operand first, then this node: the same bottom-up order the other composites use.
    operand->accept(visitor);
    visitor.visitNotExpression(this);
}

Product::Product(base::Pointer<Constant> factor, base::Pointer<Expression> operand)
    : factor(std::move(factor)), operand(std::move(operand))
{
    combine(*this, *this->factor, *this->operand, "Product used with non-trivial expressions.");
}

void Product::accept(ExpressionVisitor& visitor)
{
    factor->accept(visitor);
    operand->accept(visitor);
    visitor.visitProduct(this);
}

CommaExpression::CommaExpression(base::Pointer<Expression> first, base::Pointer<Expression> second)
    : first(std::move(first)), second(std::move(second))
{
    combine(*this, *this->first, *this->second, "CommaExpression used with non-trivial expressions.");
}

void CommaExpression::accept(ExpressionVisitor& visitor)
{
    first->accept(visitor);
    second->accept(visitor);
    visitor.visitCommaExpression(this);
}
