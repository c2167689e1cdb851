#ifndef KORVAL_MODEL_COUNTEDHANDLE_H
#define KORVAL_MODEL_COUNTEDHANDLE_H

namespace ZALT
{
    namespace detail
    {
        // The common steps of the model library's handles: one pointer to a
        // node with a plain-integer count field, released by the handle
        // class's own function when the count runs out.

        template <typename Node>
        inline void share(Node* node) noexcept
        {
            if (node != nullptr) {
                ++node->count;
            }
        }

        /** Takes the new reference before dropping the old one, so the
            old node may own the new one (or be the same). */
        template <typename Node, typename Release>
        inline void assign(Node*& slot, Node* node, Release release) noexcept
        {
            share(node);
            Node* old = slot;
            slot = node;
            if (old != nullptr) {
                release(old);
            }
        }

        /** Not a swap: the old node may own the other handle (as a node owns
            its sub-expressions) and must not end up holding itself. */
        template <typename Node, typename Release>
        inline void moveAssign(Node*& slot, Node*& other, Release release) noexcept
        {
            if (&slot != &other) {
                Node* old = slot;
                slot = other;
                other = nullptr;
                if (old != nullptr) {
                    release(old);
                }
            }
        }
    }
}

#endif
