#ifndef KORVAL_MODEL_SYMBOL_H
#define KORVAL_MODEL_SYMBOL_H

#include "model/Type.h"

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>

namespace ZALT
{
    class symbol_t;

    /** getParent of a root frame (or of one whose parent is gone). */
    class NoParentException : public std::exception
    {};

    /**
     * A scope: the symbols declared in it, in the order added, and an index
     * from name to the position of the symbol added last under that name.
     * A cheap handle over a shared node; the empty handle is no frame.
     *
     * A frame keeps its symbols alive. The links back, from a symbol to its
     * owning frame and from a sub-frame to its parent, do not keep anything
     * alive: they are weak. A node whose last handle is gone releases its
     * symbols and its own parent link at once, and stays allocated (empty)
     * only while such back links still name it; through them it reads as
     * gone. So a symbol that outlives its frame answers the empty frame, and
     * a sub-frame that outlives its parent behaves as a root frame, instead
     * of reaching freed memory. The model's owners keep handles on all its
     * frames while the model lives, so within a model every link resolves.
     */
    class frame_t
    {
    public:
        frame_t() noexcept : data(nullptr) {}
        frame_t(const frame_t& other) noexcept;
        frame_t(frame_t&& other) noexcept : data(other.data) { other.data = nullptr; }
        frame_t& operator=(const frame_t& other) noexcept;
        frame_t& operator=(frame_t&& other) noexcept;
        ~frame_t();

        bool operator==(const frame_t& other) const noexcept { return data == other.data; }
        bool operator!=(const frame_t& other) const noexcept { return data != other.data; }

        /** A new root frame. */
        static frame_t createFrame();
        /** A new sub-frame of a non-empty parent. */
        static frame_t createFrame(const frame_t& parent);

        uint32_t getSize() const;
        symbol_t operator[](uint32_t index);
        symbol_t operator[](uint32_t index) const;

        /** Position of the first entry that is this very symbol, -1 when absent. */
        int32_t getIndexOf(const symbol_t& symbol) const;
        /** Position the name index holds for the name, -1 when not indexed. */
        int32_t getIndexOf(const std::string& name) const;

        /** False for a root frame, and once the parent frame is gone. */
        bool hasParent() const;
        /** The parent; throws NoParentException when hasParent() is false. */
        frame_t getParent() const;

        /** Creates a symbol owned by this frame, appends and indexes it. */
        symbol_t addSymbol(const std::string& name, const type_t& type, void* user = nullptr);
        /** Appends an existing symbol and indexes its name; its owner stays. */
        void add(const symbol_t& symbol);
        /** Appends every symbol of the other frame, in its order. */
        void add(const frame_t& other);
        /**
         * Removes every entry of the symbol and rebuilds the frame; every
         * symbol left names this frame as its owner afterwards.
         */
        void remove(const symbol_t& symbol);
        /** Moves all symbols into the target (which becomes their owner) and empties this frame. */
        void moveTo(const frame_t& target);

        /**
         * Looks the name up here, then in the ancestors. Sets out and
         * answers true on success; leaves out alone and answers false
         * otherwise. Empty names are never found.
         */
        bool resolve(const std::string& name, symbol_t& out) const;

    private:
        struct frame_data;
        friend class symbol_t;

        explicit frame_t(frame_data* data) noexcept;  // takes a reference

        static void release(frame_data* node);
        static void append(frame_data* node, const symbol_t& symbol);
        static void link(frame_data* node) noexcept;
        static void unlink(frame_data* node);
        static bool isAlive(const frame_data* node) noexcept;

        frame_data* data;
    };

    /**
     * A named thing of a model (variable, constant, parameter, function,
     * type name, location, template, process, ...). A cheap handle over a
     * shared node; equality and order are those of the node, never of the
     * name. The empty handle is no symbol. Only frame_t::addSymbol creates
     * symbols.
     */
    class symbol_t
    {
    public:
        symbol_t() noexcept : data(nullptr) {}
        symbol_t(const symbol_t& other) noexcept;
        symbol_t(symbol_t&& other) noexcept : data(other.data) { other.data = nullptr; }
        symbol_t& operator=(const symbol_t& other) noexcept;
        symbol_t& operator=(symbol_t&& other) noexcept;
        ~symbol_t();

        bool operator==(const symbol_t& other) const noexcept { return data == other.data; }
        bool operator!=(const symbol_t& other) const noexcept { return data != other.data; }
        /** A strict total order by node address, the key order of symbol sets and maps. */
        bool operator<(const symbol_t& other) const noexcept
        {
            return reinterpret_cast<uintptr_t>(data) < reinterpret_cast<uintptr_t>(other.data);
        }

        /** The model record the symbol names; not owned. */
        void* getData();
        const void* getData() const;
        void setData(void* user);

        std::string getName() const;
        /** The owning frame's name index is not updated. */
        void setName(const std::string& name);

        type_t getType() const;
        void setType(const type_t& type);

        /** The owning frame; the empty handle once that frame is gone. */
        frame_t getFrame() const;

    private:
        struct symbol_data;
        friend class frame_t;

        symbol_t(frame_t::frame_data* frame, const type_t& type, const std::string& name, void* user);

        static void release(symbol_data* node);
        static void setOwner(symbol_data* symbol, frame_t::frame_data* frame);

        symbol_data* data;
    };

    /** The type's text, one blank, then the name. */
    std::ostream& operator<<(std::ostream& out, const symbol_t& symbol);
    /** "{", the symbols separated by ", ", "}". */
    std::ostream& operator<<(std::ostream& out, const frame_t& frame);
}

#endif
