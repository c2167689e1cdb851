#ifndef KORVAL_PIPELINE_CONNECTABLE_H
#define KORVAL_PIPELINE_CONNECTABLE_H

#include "base/PropertyKeys.h"

namespace pipeline
{
    /**
     * Root of every pipeline component. The owner of a chain configures it
     * with setProperty, calls prepare once before the first item and
     * unprepare once after the last. A component takes the keys it knows,
     * compared by the identity of the key object, and ignores the rest.
     *
     * A virtual base of Sink and of Source, so that a component that is
     * both has one set of these operations, whichever side it is reached
     * through.
     */
    class Connectable
    {
    public:
        virtual ~Connectable();

        virtual void prepare() {}
        virtual void unprepare() {}

        /**
         * One setting: the value is an untyped pointer whose meaning the key
         * fixes. The default ignores every key.
         */
        virtual void setProperty(const base::PropertyKey* key, void* value) {}
    };
}

#endif
