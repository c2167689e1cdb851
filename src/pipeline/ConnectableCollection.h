#ifndef KORVAL_PIPELINE_CONNECTABLECOLLECTION_H
#define KORVAL_PIPELINE_CONNECTABLECOLLECTION_H

#include "pipeline/Connectable.h"

namespace pipeline
{
    /**
     * Owner of the components of a chain. Components are added at the front
     * and every broadcast goes front to back, so the component added last
     * is visited first: a chain added from head to tail is configured,
     * prepared and unprepared from its tail to its head.
     */
    class ConnectableCollection
    {
    public:
        ConnectableCollection() = default;
        ConnectableCollection(const ConnectableCollection&) = delete;
        ConnectableCollection& operator=(const ConnectableCollection&) = delete;

        /** Deletes every component, front to back. */
        virtual ~ConnectableCollection();

        /** Takes ownership of the component and puts it in front; null is ignored. */
        void add(Connectable* component);

        void prepare();
        void unprepare();
        void setProperty(const base::PropertyKey* key, void* value);

        /** Deletes every component, leaving the collection empty. */
        void clear();

        bool empty() const noexcept { return head == nullptr; }

    private:
        struct Node
        {
            Node* next;
            Connectable* component;
        };

        Node* head = nullptr;
    };
}

#endif
