#ifndef KORVAL_PIPELINE_CHAINLINKER_H
#define KORVAL_PIPELINE_CHAINLINKER_H

#include "pipeline/Filter.h"
#include "pipeline/Generator.h"

namespace pipeline
{
    /**
     * Links a run of optional stages behind a first one: each stage given
     * becomes the sink of the last one linked, a missing (null) stage is
     * passed over. The checkers build their chains from the registry this
     * way, where a stage the configuration leaves out is null.
     */
    template <class T>
    class ChainLinker
    {
    public:
        explicit ChainLinker(Generator<T>* first) noexcept : last(first) {}

        void link(Filter<T, T>* next)
        {
            if (next != nullptr) {
                last->setSink(next);
                last = next;
            }
        }

        /** The stage linked last (the first one when none was given). */
        Generator<T>* end() const noexcept { return last; }

    private:
        Generator<T>* last;
    };
}

#endif
