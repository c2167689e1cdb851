/*
 * Keeps owned pipeline components in a singly linked list with the newest at the head. add pushes
 * onto the front, and prepare, unprepare and setProperty walk from head to tail, forwarding the
 * call to each component. clear, which the destructor also runs, deletes every component and then
 * every node.
 */
#include "pipeline/ConnectableCollection.h"

namespace pipeline
{
    ConnectableCollection::~ConnectableCollection()
    {
        clear();
    }

    void ConnectableCollection::add(Connectable* component)
    {
        if (component != nullptr) {
            head = new Node{head, component};
        }
    }

    void ConnectableCollection::prepare()
    {
        for (Node* node = head; node != nullptr; node = node->next) {
            node->component->prepare();
        }
    }

    void ConnectableCollection::unprepare()
    {
        for (Node* node = head; node != nullptr; node = node->next) {
            node->component->unprepare();
        }
    }

    void ConnectableCollection::setProperty(const base::PropertyKey* key, void* value)
    {
        for (Node* node = head; node != nullptr; node = node->next) {
            node->component->setProperty(key, value);
        }
    }

    void ConnectableCollection::clear()
    {
        // Detached first: a component's destructor must not see a half-
        // deleted collection.
        Node* node = head;
        head = nullptr;
        // All components are deleted before any node, so the node list stays whole while their
        // destructors run.
        for (Node* n = node; n != nullptr; n = n->next) {
            delete n->component;
        }
        while (node != nullptr) {
            Node* next = node->next;
            delete node;
            node = next;
        }
    }
}
