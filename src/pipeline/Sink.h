#ifndef KORVAL_PIPELINE_SINK_H
#define KORVAL_PIPELINE_SINK_H

#include "pipeline/Connectable.h"

namespace pipeline
{
    /**
     * Consumer of items of type T. The item travels by address and belongs
     * to the caller for the duration of the call; a sink may change it
     * before passing it on, and keeps a copy when it needs it longer.
     */
    template <class T>
    class Sink : public virtual Connectable
    {
    public:
        /** False when the item was refused and the producer should stop. */
        virtual bool tryPut(T* item) = 0;
    };
}

#endif
