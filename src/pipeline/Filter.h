#ifndef KORVAL_PIPELINE_FILTER_H
#define KORVAL_PIPELINE_FILTER_H

#include "pipeline/Generator.h"
#include "pipeline/Sink.h"

namespace pipeline
{
    /** A stage: a sink of In that generates Out for the next sink. */
    template <class In, class Out>
    class Filter : public Sink<In>, public Generator<Out>
    {
    };

    /**
     * A filter that keeps its next sink; the base of almost every stage.
     * Feeding it before a sink is set is a caller error.
     */
    template <class In, class Out>
    class AbstractFilter : public Filter<In, Out>
    {
    public:
        /** Replaces any earlier sink. */
        void setSink(Sink<Out>* next) override { sink = next; }

        Sink<Out>* getSink() const noexcept { return sink; }

    protected:
        Sink<Out>* sink = nullptr;
    };
}

#endif
