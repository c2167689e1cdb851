#ifndef KORVAL_BASE_HASHTABLE_H
#define KORVAL_BASE_HASHTABLE_H

#include <cstdint>

namespace base
{
    /**
     * Intrusive chained hash table. The caller allocates the nodes, gives
     * each its 32-bit hash (as a rule from base_hashWords) and does its own
     * lookup by walking the chain of the bucket the table names; the table
     * only links and unlinks nodes and never compares payloads.
     *
     * The bucket of a hash is its top bits (hash >> shift), so growing only
     * looks at the next lower bit of every stored hash: nothing is rehashed
     * and no node moves in memory. The table doubles when the nodes exceed
     * twice the buckets.
     */
    class HashTable
    {
    public:
        /** The head of every caller node; the payload follows (derive from it). */
        struct node
        {
            node* next = nullptr;
            uint32_t hash = 0;
        };

        /** Largest log2 of the bucket count: the count is a 32-bit figure. */
        static constexpr uint32_t MAX_BITS = 31;

        /** 4096 buckets. */
        HashTable() : HashTable(12) {}

        /** 2^bits buckets (bits at most MAX_BITS, else std::invalid_argument). */
        explicit HashTable(uint32_t bits);

        HashTable(const HashTable&) = delete;
        HashTable& operator=(const HashTable&) = delete;

        /** Frees the bucket array only: the nodes belong to the caller. */
        ~HashTable() { delete[] buckets; }

        /** The bucket index of a hash: its top log2(bucket count) bits. */
        uint32_t getBucketIndex(uint32_t hash) const noexcept
        {
            // Widened so that a one-bucket table (shift 32) is well defined.
            return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> shift);
        }

        /** The first node of the chain that a node with this hash belongs to. */
        node* getBucket(uint32_t hash) const noexcept { return buckets[getBucketIndex(hash)]; }

        /** The first node of bucket i (i below the bucket count). */
        node* getBucketAt(uint32_t i) const noexcept { return buckets[i]; }

        /**
         * The link word that heads the chain of this hash, for callers that
         * walk a chain by its links and unlink a node through one (unlink).
         */
        node** getBucketLink(uint32_t hash) noexcept { return &buckets[getBucketIndex(hash)]; }

        uint32_t getBucketCount() const noexcept { return bucketCount; }
        uint32_t getGrowthLimit() const noexcept { return growthLimit; }
        uint32_t getShift() const noexcept { return shift; }
        uint32_t size() const noexcept { return count; }

        /**
         * Links the node at the front of its bucket and counts it; doubles
         * the table when the count then exceeds the growth limit. When the
         * larger bucket array cannot be allocated, std::bad_alloc leaves the
         * table exactly as it was, without the node.
         */
        void insert(node* n)
        {
            if (count >= growthLimit) {
                insertAndGrow(n);
                return;
            }
            node** head = &buckets[getBucketIndex(n->hash)];
            n->next = *head;
            *head = n;
            ++count;
        }

        /**
         * Unlinks a node that is in the table, clears its next link and
         * uncounts it. The node itself is not freed.
         */
        void remove(node* n);

        /**
         * Unlinks the node that *link points to, where link is a bucket link
         * or the next field of a node of the same chain, and uncounts it.
         */
        void unlink(node** link) noexcept
        {
            node* n = *link;
            *link = n->next;
            n->next = nullptr;
            --count;
        }

        /** Detaches the whole chain of bucket i and returns its first node. */
        node* takeBucket(uint32_t i);

        /** Empties every bucket; the nodes are not touched. */
        void clear();

        /** Doubles the bucket count, splitting every chain by the next hash bit. */
        void grow();

        /**
         * Visits the buckets in index order and each chain from its head.
         * The node just handed out may be removed before the next call.
         */
        class Iterator
        {
        public:
            explicit Iterator(const HashTable& table);

            /** Hands out the next node; false when none is left. */
            bool next(node*& out);

        private:
            void findBucket();

            const HashTable* table;
            uint32_t bucket;        // the next bucket to look at
            uint32_t bucketCount;   // when the iterator was made
            node* current;
        };

    private:
        void insertAndGrow(node* n);
        void splitInto(node** larger) noexcept;

        node** buckets;
        uint32_t bucketCount;
        uint32_t growthLimit;
        uint32_t shift;
        uint32_t count;
    };
}

#endif
