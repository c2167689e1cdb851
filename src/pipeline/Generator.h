#ifndef KORVAL_PIPELINE_GENERATOR_H
#define KORVAL_PIPELINE_GENERATOR_H

#include "pipeline/Sink.h"

namespace pipeline
{
    /**
     * The producing side of a stage: where its output of type T goes.
     * Linking does not hand over ownership of the sink.
     */
    template <class T>
    class Generator
    {
    public:
        virtual ~Generator() = default;
        virtual void setSink(Sink<T>* sink) = 0;
    };
}

#endif
