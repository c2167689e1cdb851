#ifndef KORVAL_PIPELINE_BUFFER_H
#define KORVAL_PIPELINE_BUFFER_H

#include "pipeline/Sink.h"
#include "pipeline/Source.h"

#include <cstdint>

namespace pipeline
{
    /**
     * A sink of In that is also a source of Out (a waiting list, say): the
     * one queue in a chain that is otherwise synchronous.
     */
    template <class In, class Out>
    class Buffer : public Sink<In>, public Source<Out>
    {
    public:
        /** The number of items held. */
        virtual int32_t size() = 0;
    };
}

#endif
