/*
 * Implements shared handles for scopes and symbols with two kinds of reference: a count of strong
 * handles on each node and, for frame nodes, a count of back links from symbols and sub-frames. A
 * frame node's symbols vector holds strong symbol handles, while each symbol node and each
 * sub-frame names its frame through a raw pointer backed only by a link. When a frame's count
 * reaches zero, release drops its symbols and parent link, but the node stays allocated until
 * unlink brings its links to zero too, and isAlive makes such a node read as gone. Symbol nodes
 * are deleted when their count reaches zero and then give back their frame link.
 */
#include "model/Symbol.h"

#include "model/CountedHandle.h"

#include <cassert>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

namespace ZALT
{
    struct frame_t::frame_data
    {
        // Starts at one because the handle that creates the node owns it without a further share
        // call.
        int32_t count = 1;
        bool hasParent = false;
        frame_data* parent = nullptr;  // weak: holds a back link, not a count
        std::vector<symbol_t> symbols;
        // Maps each non-empty name to the position of the latest symbol appended under it; rebuilt
        // whenever the symbols vector is rebuilt.
        std::map<std::string, int32_t> mapping;
        // Back links naming this node: symbols it owns and sub-frames. They
        // keep the node allocated, not alive.
        int32_t links = 0;
    };

    struct symbol_t::symbol_data
    {
        // Starts at one for the handle made by the private constructor.
        int32_t count = 1;
        frame_t::frame_data* frame;  // weak: holds a back link, not a count
        type_t type;
        void* user;
        std::string name;

        symbol_data(frame_t::frame_data* frame, const type_t& type, const std::string& name, void* user)
            : frame(frame), type(type), user(user), name(name)
        {}
    };

    // ---- frame_t: counts and back links ------------------------------------

    bool frame_t::isAlive(const frame_data* node) noexcept
    {
        return node != nullptr && node->count > 0;
    }

    void frame_t::link(frame_data* node) noexcept
    {
        ++node->links;
    }

    void frame_t::unlink(frame_data* node)
    {
        assert(node->links > 0);
        // The node is freed only when both the strong count and the back links are zero; a dead
        // node still named by a symbol or sub-frame stays allocated.
        if (--node->links == 0 && node->count == 0) {
            delete node;
        }
    }

    void frame_t::release(frame_data* node)
    {
        if (--node->count > 0) {
            return;
        }
        // Releasing the symbols may drop the last back links on this very
        // node; hold one of our own until the node is done with.
        link(node);
        node->mapping.clear();
        {
            std::vector<symbol_t> symbols;
            // Swapping into a local empties the node before the symbol handles are destroyed, so a
            // symbol whose last reference goes here unlinks a node whose vector is already empty.
            symbols.swap(node->symbols);
        }
        // The parent pointer is cleared before unlinking, since the unlink may free the parent
        // node.
        if (node->parent != nullptr) {
            frame_data* parent = node->parent;
            node->parent = nullptr;
            node->hasParent = false;
            unlink(parent);
        }
        // Drops the hold taken above; this frees the node unless surviving symbols or sub-frames
        // still link to it.
        unlink(node);
    }

    frame_t::frame_t(frame_data* data) noexcept : data(data)
    {
        detail::share(data);
    }

    frame_t::frame_t(const frame_t& other) noexcept : data(other.data)
    {
        detail::share(data);
    }

    frame_t& frame_t::operator=(const frame_t& other) noexcept
    {
        detail::assign(data, other.data, release);
        return *this;
    }

    frame_t& frame_t::operator=(frame_t&& other) noexcept
    {
        detail::moveAssign(data, other.data, release);
        return *this;
    }

    frame_t::~frame_t()
    {
        // Default-constructed and moved-from handles hold null and release nothing.
        if (data != nullptr) {
            release(data);
        }
    }

    frame_t frame_t::createFrame()
    {
        frame_t frame;
        frame.data = new frame_data();
        return frame;
    }

    frame_t frame_t::createFrame(const frame_t& parent)
    {
        assert(parent.data != nullptr);
        frame_t frame;
        frame.data = new frame_data();
        frame.data->hasParent = true;
        frame.data->parent = parent.data;
        // A link, not a count: the child keeps the parent allocated but not alive, so once the
        // parent's last handle goes, hasParent turns false.
        link(parent.data);
        return frame;
    }

    // ---- frame_t: content --------------------------------------------------

    uint32_t frame_t::getSize() const
    {
        return static_cast<uint32_t>(data->symbols.size());
    }

    symbol_t frame_t::operator[](uint32_t index)
    {
        return data->symbols[index];
    }

    symbol_t frame_t::operator[](uint32_t index) const
    {
        return data->symbols[index];
    }

    int32_t frame_t::getIndexOf(const symbol_t& symbol) const
    {
        const std::vector<symbol_t>& symbols = data->symbols;
        for (size_t i = 0; i < symbols.size(); ++i) {
            if (symbols[i] == symbol) {
                // Compares node identity, not names; a symbol added twice reports its first
                // position.
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    }

    int32_t frame_t::getIndexOf(const std::string& name) const
    {
        auto it = data->mapping.find(name);
        return it == data->mapping.end() ? -1 : it->second;
    }

    bool frame_t::hasParent() const
    {
        return data->hasParent && isAlive(data->parent);
    }

    frame_t frame_t::getParent() const
    {
        if (!hasParent()) {
            throw NoParentException();
        }
        // Only reached while the parent's count is positive, so the new handle shares a live node
        // rather than reviving a dead one.
        return frame_t(data->parent);
    }

    symbol_t frame_t::addSymbol(const std::string& name, const type_t& type, void* user)
    {
        // The symbol node starts with this frame as owner and one link on it; add then stores a
        // second strong reference in the vector, so the returned handle and the frame's entry
        // share the node.
        symbol_t symbol(data, type, name, user);
        add(symbol);
        return symbol;
    }

    void frame_t::append(frame_data* node, const symbol_t& symbol)
    {
        node->symbols.push_back(symbol);
        const std::string& name = symbol.data->name;
        if (!name.empty()) {
            // Later symbols with the same name overwrite the index: appending x at position 0 and
            // again at 1 leaves x mapped to 1, so lookups find the newer one.
            node->mapping[name] = static_cast<int32_t>(node->symbols.size() - 1);
        }
    }

    void frame_t::add(const symbol_t& symbol)
    {
        append(data, symbol);
    }

    void frame_t::add(const frame_t& other)
    {
        // Indexed, with the count taken first: the other frame may be this one.
        const size_t count = other.data->symbols.size();
        for (size_t i = 0; i < count; ++i) {
            // Copied by value before add, because appending to this same vector may reallocate it
            // and leave a reference into it dangling; with the count fixed, a frame of two symbols
            // added to itself ends with four.
            symbol_t symbol = other.data->symbols[i];
            add(symbol);
        }
    }

    void frame_t::remove(const symbol_t& symbol)
    {
        std::vector<symbol_t> symbols;
        symbols.swap(data->symbols);
        data->mapping.clear();
        // Rebuilding through append recomputes every position and name entry; with x at 0 and
        // another x at 1, removing the second leaves x mapped back to 0.
        for (const symbol_t& s : symbols) {
            if (s != symbol) {
                append(data, s);
                // This also makes this frame the owner of symbols that had only been added here
                // from another frame.
                symbol_t::setOwner(s.data, data);
            }
        }
    }

    void frame_t::moveTo(const frame_t& target)
    {
        if (target.data == data) {
            return;  // moving into itself would only empty it
        }
        for (const symbol_t& s : data->symbols) {
            append(target.data, s);
            // setOwner links the target before unlinking this node, and this node still has a live
            // handle, so the unlink does not free it during the loop.
            symbol_t::setOwner(s.data, target.data);
        }
        data->symbols.clear();
        data->mapping.clear();
    }

    bool frame_t::resolve(const std::string& name, symbol_t& out) const
    {
        for (const frame_data* node = data;;) {
            auto it = node->mapping.find(name);
            if (it != node->mapping.end()) {
                out = node->symbols[it->second];
                return true;
            }
            // The walk stops at a root or at a parent whose last handle is gone, so a sub-frame
            // that outlived its parent resolves only its own names.
            if (!node->hasParent || !isAlive(node->parent)) {
                return false;
            }
            node = node->parent;
        }
    }

    // ---- symbol_t -----------------------------------------------------------

    symbol_t::symbol_t(frame_t::frame_data* frame, const type_t& type, const std::string& name, void* user)
        : data(new symbol_data(frame, type, name, user))
    {
        // The back link keeps the owning frame node allocated for as long as this symbol node
        // exists.
        frame_t::link(frame);
    }

    void symbol_t::setOwner(symbol_data* symbol, frame_t::frame_data* frame)
    {
        frame_t::frame_data* old = symbol->frame;
        if (old == frame) {
            return;
        }
        // The new owner is linked first; unlinking the old owner afterwards may free it when it is
        // dead and this was its last link.
        frame_t::link(frame);
        symbol->frame = frame;
        if (old != nullptr) {
            frame_t::unlink(old);
        }
    }

    void symbol_t::release(symbol_data* node)
    {
        if (--node->count > 0) {
            return;
        }
        // The owner pointer is read before the node is deleted, and the unlink comes last because
        // it may free a dead frame node.
        frame_t::frame_data* frame = node->frame;
        delete node;
        if (frame != nullptr) {
            frame_t::unlink(frame);
        }
    }

    symbol_t::symbol_t(const symbol_t& other) noexcept : data(other.data)
    {
        detail::share(data);
    }

    symbol_t& symbol_t::operator=(const symbol_t& other) noexcept
    {
        detail::assign(data, other.data, release);
        return *this;
    }

    symbol_t& symbol_t::operator=(symbol_t&& other) noexcept
    {
        detail::moveAssign(data, other.data, release);
        return *this;
    }

    symbol_t::~symbol_t()
    {
        if (data != nullptr) {
            release(data);
        }
    }

    void* symbol_t::getData()
    {
        return data->user;
    }

    const void* symbol_t::getData() const
    {
        return data->user;
    }

    void symbol_t::setData(void* user)
    {
        data->user = user;
    }

    std::string symbol_t::getName() const
    {
        return data->name;
    }

    void symbol_t::setName(const std::string& name)
    {
        data->name = name;
    }

    type_t symbol_t::getType() const
    {
        return data->type;
    }

    void symbol_t::setType(const type_t& type)
    {
        data->type = type;
    }

    frame_t symbol_t::getFrame() const
    {
        // A dead owner yields the empty handle instead of a handle sharing a node whose count is
        // zero.
        return frame_t::isAlive(data->frame) ? frame_t(data->frame) : frame_t();
    }

    std::ostream& operator<<(std::ostream& out, const symbol_t& symbol)
    {
        return out << symbol.getType().toString() << ' ' << symbol.getName();
    }

    std::ostream& operator<<(std::ostream& out, const frame_t& frame)
    {
        out << '{';
        for (uint32_t i = 0; i < frame.getSize(); ++i) {
            if (i > 0) {
                out << ", ";
            }
            out << frame[i];
        }
        return out << '}';
    }
}
