#ifndef KORVAL_PIPELINE_SOURCE_H
#define KORVAL_PIPELINE_SOURCE_H

#include "pipeline/Connectable.h"

namespace pipeline
{
    /** Producer of items of type T that is polled. */
    template <class T>
    class Source : public virtual Connectable
    {
    public:
        /** Copies the next item into the argument; false when nothing is left. */
        virtual bool tryGet(T& item) = 0;
    };
}

#endif
