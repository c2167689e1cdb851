#include "runtime/Expression.h"

#include "base/Exceptions.h"
#include "runtime/PublicState.h"

namespace
{
    void unite(std::set<uint32_t>& into, const std::set<uint32_t>& from)
    {
        into.insert(from.begin(), from.end());
    }
}

base::Pointer<Expression> TrivialExpression::negate()
{
    // Holds this expression while the negation is built, so that a caller
    // holding no reference of its own does not lose it on failure.
    base::Pointer<Expression> self(this);
    return base::Pointer<Expression>(new NotExpression(self));
}

int32_t DoubleConstant::evaluate(PublicState* state)
{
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
    operand->accept(visitor);
    visitor.visitNotExpression(this);
}

Product::Product(base::Pointer<Constant> factor, base::Pointer<Expression> operand)
    : factor(std::move(factor)), operand(std::move(operand))
{
    if (!this->factor->isTrivial || !this->operand->isTrivial) {
        throw Bug("Product used with non-trivial expressions.");
    }
    reads = this->factor->reads;
    unite(reads, this->operand->reads);
    writes = this->factor->writes;
    unite(writes, this->operand->writes);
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
    if (!this->first->isTrivial || !this->second->isTrivial) {
        throw Bug("CommaExpression used with non-trivial expressions.");
    }
    reads = this->first->reads;
    unite(reads, this->second->reads);
    writes = this->first->writes;
    unite(writes, this->second->writes);
}

void CommaExpression::accept(ExpressionVisitor& visitor)
{
    first->accept(visitor);
    second->accept(visitor);
    visitor.visitCommaExpression(this);
}
