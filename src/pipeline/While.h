#ifndef KORVAL_PIPELINE_WHILE_H
#define KORVAL_PIPELINE_WHILE_H

#include "pipeline/Filter.h"

#include <cstddef>
#include <vector>

namespace pipeline
{
    /** Passes each item to several sinks in turn while they accept it. */
    template <class T>
    class While : public Filter<T, T>
    {
    public:
        /** Appends a sink: sinks are offered items in the order they were set. */
        void setSink(Sink<T>* sink) override { sinks.push_back(sink); }

        /** Forgets every sink, so that the owner can set them again. */
        void clearSinks() noexcept { sinks.clear(); }

        std::size_t getSinkCount() const noexcept { return sinks.size(); }

        /**
         * False at the first sink that refuses the item, which is then not
         * offered to the rest; true when every sink accepts it (also with
         * no sinks).
         */
        bool tryPut(T* item) override
        {
            for (Sink<T>* sink : sinks) {
                if (!sink->tryPut(item)) {
                    return false;
                }
            }
            return true;
        }

    private:
        std::vector<Sink<T>*> sinks;
    };
}

#endif
