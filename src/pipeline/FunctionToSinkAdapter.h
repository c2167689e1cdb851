#ifndef KORVAL_PIPELINE_FUNCTIONTOSINKADAPTER_H
#define KORVAL_PIPELINE_FUNCTIONTOSINKADAPTER_H

#include "pipeline/Sink.h"

#include <utility>

namespace pipeline
{
    /**
     * A sink that hands each item to a function object, typically a member
     * function bound to another stage, so that the stage can take a second
     * stream of items. The answer is the function's.
     */
    template <class F, class T>
    class FunctionToSinkAdapter : public Sink<T>
    {
    public:
        explicit FunctionToSinkAdapter(F function) : function(std::move(function)) {}

        bool tryPut(T* item) override { return function(item); }

    private:
        F function;
    };
}

#endif
