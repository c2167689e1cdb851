#ifndef KORVAL_SIMULATION_CONCRETEQUERYSINKS_H
#define KORVAL_SIMULATION_CONCRETEQUERYSINKS_H

#include "base/Object.h"
#include "pipeline/Sink.h"
#include "runtime/ConcreteState.h"
#include "runtime/Expression.h"

// The last stage of a simulation pipeline: it looks at every state a run
// reaches, after each transition and wherever a delay was cut because the
// watched predicate was reached. The outputs point at the checker's own
// per-run variables; the sinks never reset them.

/** Tests the query predicate and records that it held. */
class ConcreteQuery : public pipeline::Sink<ConcreteState>
{
public:
    /** EXPRESSION (Expression*): the predicate, counted here. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** True, with both flags set, when the predicate holds; false and nothing written otherwise. */
    bool tryPut(ConcreteState* state) override;

    bool* stopFlag = nullptr;
    bool* satisfiedFlag = nullptr;

private:
    base::Pointer<Expression> predicate;
};

/** Samples a numeric expression, or the value of the clock it names. */
class ConcreteValue : public pipeline::Sink<ConcreteState>
{
public:
    /** EXPRESSION (Expression*): the sampled expression, counted here. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Writes the sample to the target; always true. */
    bool tryPut(ConcreteState* state) override;

    /** Receives each sample. */
    double* target = nullptr;
    /** The expression's value is a clock index; the sample is that clock's value. */
    bool clockMode = false;

private:
    base::Pointer<Expression> expression;
};

#endif
