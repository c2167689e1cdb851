#ifndef KORVAL_FILTERS_QUERYFILTER_H
#define KORVAL_FILTERS_QUERYFILTER_H

#include "base/Object.h"
#include "pipeline/Filter.h"
#include "runtime/Expression.h"
#include "runtime/Successor.h"

/** Passes on only the successors whose state satisfies the predicate; drops the others. */
class QueryFilter : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    static QueryFilter* newInstance() { return new QueryFilter(); }

    /** "verifier:EXPRESSION" (Expression*): the predicate, counted. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    bool tryPut(Successor* successor) override;

private:
    base::Pointer<Expression> predicate;
};

#endif
