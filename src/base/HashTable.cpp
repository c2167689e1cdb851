#include "base/HashTable.h"

#include <cassert>
#include <cstdint>
#include <stdexcept>

namespace base
{
    namespace
    {
        // Twice the bucket count; the largest table never grows again.
        uint32_t limitFor(uint32_t bucketCount)
        {
            uint64_t limit = 2 * static_cast<uint64_t>(bucketCount);
            return limit > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(limit);
        }
    }

    HashTable::HashTable(uint32_t bits)
    {
        if (bits > MAX_BITS) {
            throw std::invalid_argument("HashTable: at most 2^31 buckets");
        }
        bucketCount = uint32_t(1) << bits;
        buckets = new node*[bucketCount]();
        growthLimit = limitFor(bucketCount);
        shift = 32 - bits;
        count = 0;
    }

    void HashTable::remove(node* n)
    {
        node** link = &buckets[getBucketIndex(n->hash)];
        while (*link != n) {
            assert(*link != nullptr && "HashTable::remove: the node is not in the table");
            link = &(*link)->next;
        }
        unlink(link);
    }

    HashTable::node* HashTable::takeBucket(uint32_t i)
    {
        node* first = buckets[i];
        buckets[i] = nullptr;
        for (node* n = first; n != nullptr; n = n->next) {
            --count;
        }
        return first;
    }

    void HashTable::clear()
    {
        for (uint32_t i = 0; i < bucketCount; ++i) {
            buckets[i] = nullptr;
        }
        count = 0;
    }

    void HashTable::grow()
    {
        if (shift <= 32 - MAX_BITS) {
            return;
        }
        // Allocated before any field changes: a failure leaves the table whole.
        splitInto(new node*[2 * static_cast<size_t>(bucketCount)]());
    }

    void HashTable::insertAndGrow(node* n)
    {
        node** larger = nullptr;
        if (shift > 32 - MAX_BITS) {
            larger = new node*[2 * static_cast<size_t>(bucketCount)]();
        }
        // Link first, then split, so that the node ends where it would have
        // ended had it been linked into the old table before it grew.
        node** head = &buckets[getBucketIndex(n->hash)];
        n->next = *head;
        *head = n;
        ++count;
        if (larger != nullptr) {
            splitInto(larger);
        }
    }

    void HashTable::splitInto(node** larger) noexcept
    {
        const uint32_t oldCount = bucketCount;
        node** old = buckets;
        --shift;
        bucketCount = 2 * oldCount;
        growthLimit = limitFor(bucketCount);
        buckets = larger;
        // Old bucket i splits into 2i and 2i + 1 by the next lower hash bit,
        // which is exactly the new top-bits index; each node goes to the
        // front, so every chain is reversed.
        for (uint32_t i = 0; i < oldCount; ++i) {
            node* n = old[i];
            while (n != nullptr) {
                node* following = n->next;
                node** head = &buckets[getBucketIndex(n->hash)];
                n->next = *head;
                *head = n;
                n = following;
            }
        }
        delete[] old;
    }

    HashTable::Iterator::Iterator(const HashTable& table)
        : table(&table), bucket(0), bucketCount(table.bucketCount), current(nullptr)
    {
        findBucket();
    }

    void HashTable::Iterator::findBucket()
    {
        while (bucket < bucketCount) {
            current = table->buckets[bucket++];
            if (current != nullptr) {
                return;
            }
        }
        current = nullptr;
    }

    bool HashTable::Iterator::next(node*& out)
    {
        if (current == nullptr) {
            return false;
        }
        out = current;
        current = current->next;
        if (current == nullptr) {
            findBucket();
        }
        return true;
    }
}
