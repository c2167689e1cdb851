#ifndef KORVAL_STORAGE_PROGRESSEXPRESSION_H
#define KORVAL_STORAGE_PROGRESSEXPRESSION_H

#include "runtime/Expression.h"
#include "runtime/System.h"

#include <cstdint>

/**
 * The value of a guarded progress measure: the measure where the guard
 * holds, NO_PROGRESS where it does not (below every value a measure can
 * take, so such states sort first).
 */
class ProgressExpression : public TrivialExpression
{
public:
    static constexpr int32_t NO_PROGRESS = static_cast<int32_t>(0xc0000001);

    ProgressExpression(base::Pointer<Expression> guard, base::Pointer<Expression> measure)
        : guard(std::move(guard)), measure(std::move(measure))
    {
    }

    /** The measure itself when it has no guard, else a guarded one. */
    static base::Pointer<Expression> create(const System::ProgressMeasure& progress)
    {
        if (!progress.guard) {
            return progress.measure;
        }
        return base::Pointer<Expression>(new ProgressExpression(progress.guard, progress.measure));
    }

    void accept(ExpressionVisitor& visitor) override
    {
        guard->accept(visitor);
        measure->accept(visitor);
    }
    int32_t evaluate(PublicState* state) override
    {
        return guard->evaluate(state) == 0 ? NO_PROGRESS : measure->evaluate(state);
    }

private:
    base::Pointer<Expression> guard;
    base::Pointer<Expression> measure;
};

#endif
