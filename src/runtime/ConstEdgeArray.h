#ifndef KORVAL_RUNTIME_CONSTEDGEARRAY_H
#define KORVAL_RUNTIME_CONSTEDGEARRAY_H

#include "base/HashTable.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class Edge;

/**
 * A transition of the network: the edges that fire together, as a
 * null-terminated array of edge pointers passed around as one pointer.
 * Arrays are interned in one process-wide table, so that equal transitions
 * share one array and compare, hash and store as a pointer. The edges are
 * not counted: the system that owns them outlives the table's contents,
 * which clearTable() drops when a compiled model is released.
 */
class ConstEdgeArray
{
public:
    /** No transition at all (not the empty one). */
    ConstEdgeArray() noexcept = default;
    /** Wraps an array, interned or not (for instance in a scratch buffer). */
    explicit ConstEdgeArray(Edge* const* edges) noexcept : edges(edges) {}

    /** The interned array with the same edges in the same order. */
    static ConstEdgeArray intern(Edge* const* edges);
    ConstEdgeArray intern() const { return intern(edges); }

    Edge* const* get() const noexcept { return edges; }
    bool isNull() const noexcept { return edges == nullptr; }
    Edge* operator[](size_t k) const noexcept { return edges[k]; }

    /** The same pointer, or the same edges in the same order. */
    bool equals(ConstEdgeArray other) const noexcept;
    /** Pointer identity: the comparison of interned arrays. */
    bool operator==(ConstEdgeArray other) const noexcept { return edges == other.edges; }
    bool operator!=(ConstEdgeArray other) const noexcept { return edges != other.edges; }

    /** Words of the array, terminator included: 1 for the empty transition. */
    size_t storageSize() const noexcept;
    /** Every edge is controllable (true for the empty transition). */
    bool isControllable() const noexcept;
    /** Copies the array, terminator included, into room for storageSize() pointers. */
    void copyTo(Edge** destination) const noexcept;

    /** Every edge at indent 0, each followed by a newline. */
    static std::ostream& print(std::ostream& out, ConstEdgeArray array);

    /** Releases every interned array; the bucket count stays. Arrays handed out become invalid. */
    static void clearTable() noexcept;
    /** Number of interned arrays. */
    static size_t tableSize() noexcept;
    static uint32_t tableBucketCount() noexcept;

    /** Every interned array once, in bucket order and then chain order. */
    class Iterator
    {
    public:
        Iterator();
        /** Hands out the next array; false when all have been visited. */
        bool next(ConstEdgeArray& out);

    private:
        base::HashTable::Iterator position;
    };

private:
    Edge* const* edges = nullptr;
};

#endif
