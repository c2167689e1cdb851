/*
 * Interns null-terminated arrays of edge pointers in one global hash table, so that equal arrays
 * share a single stored copy. intern counts the words with the terminator included, hashes them,
 * and searches that hash's bucket by hash and then by content. When nothing matches, it allocates
 * a node whose header is followed directly by a copy of the words. Stored copies live until
 * clearTable, or the table's destruction at exit, releases every node. equals, isControllable,
 * copyTo and print walk an array up to its null terminator, and Iterator visits every stored array
 * through the table.
 */
#include "runtime/ConstEdgeArray.h"

#include "base/Hash.h"
#include "runtime/Edge.h"

#include <cstring>
#include <new>
#include <ostream>

namespace
{
    // A node is one allocation: the table's link and hash, then the words of
    // the array. The header size is a multiple of the pointer alignment.
    static_assert(sizeof(base::HashTable::node) % alignof(Edge*) == 0, "edge words follow the header");

    Edge** wordsOf(base::HashTable::node* node)
    {
        // The words start right after the header, and the static_assert above keeps them aligned
        // for Edge*.
        return reinterpret_cast<Edge**>(reinterpret_cast<char*>(node) + sizeof(base::HashTable::node));
    }

    // A node and its words share one raw operator new block, so the block is freed with operator
    // delete.
    void releaseNode(base::HashTable::node* node)
    {
        ::operator delete(static_cast<void*>(node));
    }

    void releaseNodes(base::HashTable& table) noexcept
    {
        for (uint32_t b = 0; b < table.getBucketCount(); ++b) {
            base::HashTable::node* node = table.takeBucket(b);
            while (node != nullptr) {
                // next is read before the node is freed, because the node's memory is gone
                // afterwards.
                base::HashTable::node* next = node->next;
                releaseNode(node);
                node = next;
            }
        }
    }

    /**
     * The table of interned arrays, made before main: the exit handler that
     * releases the model checker clears it, so it must be destroyed after
     * the handler has run, whatever was used first. Its nodes are released
     * at exit together with the buckets.
     */
    class InternTable
    {
    public:
        InternTable() = default;
        InternTable(const InternTable&) = delete;
        InternTable& operator=(const InternTable&) = delete;
        ~InternTable() { releaseNodes(table); }

        base::HashTable table;
    };

    InternTable interned;

    base::HashTable& internTable() noexcept { return interned.table; }

    size_t countWords(Edge* const* edges)
    {
        size_t n = 0;
        while (edges[n] != nullptr) {
            ++n;
        }
        // The terminator is counted too: {e1, e2, null} has 3 words, so hashing, copying and
        // comparing all include the end marker.
        return n + 1;
    }

    // With 8-byte pointers each word is hashed as two 32-bit values, so 3 words feed 6 values into
    // the hash.
    uint32_t hashOf(Edge* const* edges, size_t n)
    {
        // Pointers are hashed as their 32-bit halves, terminator included.
        return base_hashWords(reinterpret_cast<const uint32_t*>(edges), n * (sizeof(Edge*) / sizeof(uint32_t)), 0);
    }
}

ConstEdgeArray ConstEdgeArray::intern(Edge* const* edges)
{
    const size_t n = countWords(edges);
    const uint32_t hash = hashOf(edges, n);
    base::HashTable& table = internTable();
    for (base::HashTable::node* node = table.getBucket(hash); node != nullptr; node = node->next) {
        // A different stored hash rules the node out before any content comparison.
        if (node->hash != hash) {
            continue;
        }
        Edge** stored = wordsOf(node);
        // An array that is already stored matches itself by address, without a memcmp.
        if (stored == edges || std::memcmp(stored, edges, n * sizeof(Edge*)) == 0) {
            return ConstEdgeArray(stored);
        }
    }
    void* memory = ::operator new(sizeof(base::HashTable::node) + n * sizeof(Edge*));
    base::HashTable::node* node = new (memory) base::HashTable::node;
    node->hash = hash;
    std::memcpy(wordsOf(node), edges, n * sizeof(Edge*));
    // If insertion throws, the fresh node is freed and the exception passes on.
    try {
        table.insert(node);
    } catch (...) {
        releaseNode(node);
        throw;
    }
    return ConstEdgeArray(wordsOf(node));
}

bool ConstEdgeArray::equals(ConstEdgeArray other) const noexcept
{
    if (edges == other.edges) {
        return true;
    }
    if (edges == nullptr || other.edges == nullptr) {
        return false;
    }
    size_t k = 0;
    // Both arrays are walked in step. Reaching a shared null means the same length and contents,
    // and any mismatch ends the loop.
    while (edges[k] == other.edges[k]) {
        if (edges[k] == nullptr) {
            return true;
        }
        ++k;
    }
    return false;
}

size_t ConstEdgeArray::storageSize() const noexcept
{
    return countWords(edges);
}

bool ConstEdgeArray::isControllable() const noexcept
{
    // An empty array has no edges to check, so it counts as controllable.
    for (Edge* const* e = edges; *e != nullptr; ++e) {
        if (!(*e)->controllable) {
            return false;
        }
    }
    return true;
}

void ConstEdgeArray::copyTo(Edge** destination) const noexcept
{
    // The terminator is copied too, so the destination needs storageSize() slots.
    std::memcpy(destination, edges, storageSize() * sizeof(Edge*));
}

std::ostream& ConstEdgeArray::print(std::ostream& out, ConstEdgeArray array)
{
    for (Edge* const* e = array.edges; *e != nullptr; ++e) {
        (*e)->print(out, 0);
        out << '\n';
    }
    return out;
}

void ConstEdgeArray::clearTable() noexcept
{
    // Every stored array is freed, so ConstEdgeArray values obtained earlier must not be used
    // afterwards.
    releaseNodes(internTable());
}

size_t ConstEdgeArray::tableSize() noexcept
{
    return internTable().size();
}

uint32_t ConstEdgeArray::tableBucketCount() noexcept
{
    return internTable().getBucketCount();
}

ConstEdgeArray::Iterator::Iterator() : position(internTable()) {}

bool ConstEdgeArray::Iterator::next(ConstEdgeArray& out)
{
    base::HashTable::node* node = nullptr;
    if (!position.next(node)) {
        return false;
    }
    // The iterator yields the stored words of each node, in the table's own order.
    out = ConstEdgeArray(wordsOf(node));
    return true;
}
