#ifndef KORVAL_CHECKER_LIVENESSDELAYFILTERS_H
#define KORVAL_CHECKER_LIVENESSDELAYFILTERS_H

#include "base/Object.h"
#include "pipeline/Filter.h"
#include "runtime/Expression.h"
#include "runtime/Successor.h"

/**
 * Delay for the liveness search: a successor may delay only as far as the
 * property's expression ("verifier:EXPRESSION", Expression*) holds. A
 * successor where it does not hold at all, or outside the invariants, is
 * refused and goes back to its pool. No time passes in an urgent state.
 *
 * This one is for expressions whose clock part is one zone in every
 * discrete state: restricting the delayed zone once is exact.
 */
class ConvexDelayFilter : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    void setProperty(const base::PropertyKey* key, void* value) override;
    bool tryPut(Successor* successor) override;

private:
    base::Pointer<Expression> expression;
};

/**
 * The same for any expression: of every delayed zone it keeps the part
 * where the expression holds and that no point violating it reaches by
 * delaying.
 */
class RestrictedDelayFilter : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    /** "verifier:EXPRESSION" (Expression*): keeps it and its negation. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    bool tryPut(Successor* successor) override;

private:
    base::Pointer<Expression> expression;
    base::Pointer<Expression> negation;
};

#endif
