#ifndef KORVAL_PIPELINE_OBSERVABLEFILTER_H
#define KORVAL_PIPELINE_OBSERVABLEFILTER_H

#include "pipeline/Filter.h"

namespace pipeline
{
    /**
     * A filter that asks an observer before it passes an item on and lets
     * the observer decide what the sink's answer becomes. The sorting
     * stages of the search are the observers.
     */
    template <class T>
    class ObservableFilter : public AbstractFilter<T, T>
    {
    public:
        class Observer
        {
        public:
            virtual ~Observer() = default;
            /** False keeps the item from the sink. */
            virtual bool notifyBefore(T* item) { return true; }
            /** Turns the sink's answer into the filter's answer. */
            virtual bool notifyAfter(bool passed) { return passed; }
        };

        /** The observer is not owned and must outlive the filter's use. */
        explicit ObservableFilter(Observer* observer) : observer(observer) {}

        bool tryPut(T* item) override
        {
            if (!observer->notifyBefore(item)) {
                return false;
            }
            return observer->notifyAfter(this->sink->tryPut(item));
        }

    private:
        Observer* observer;
    };
}

#endif
