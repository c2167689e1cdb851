#ifndef KORVAL_STORAGE_DISCRETESTORAGE_H
#define KORVAL_STORAGE_DISCRETESTORAGE_H

#include "base/DataAllocator.h"
#include "base/Object.h"
#include "storage/ChainTable.h"

#include <cstdint>

namespace storage
{
    /**
     * Hash-consing store of integer vectors (location vectors, variables):
     * every distinct vector is kept once and named by a 32-bit handle, so
     * that equal vectors have equal handles. Handle 0 is the empty vector.
     * Vectors are never freed: a handle is valid for the life of the store.
     * The memory comes from a word allocator that the store shares with the
     * other stores of one state set; handles are positions in its pools
     * (base::DataAllocator::positionOf), so a store reaches 4 GiB of records
     * per allocator and throws std::bad_alloc beyond.
     */
    class DiscreteStorage : public base::Object
    {
    public:
        /** Writes the stored vector into words and answers its length; handle 0 writes nothing. */
        virtual uint32_t retrieve(int32_t* words, uint32_t handle) const = 0;

        /**
         * The handle of the vector of n words, stored when new. The hash is
         * the caller's hash of the vector: equal vectors must come with equal
         * hashes. n = 0 answers 0.
         */
        virtual uint32_t store(const int32_t* words, uint32_t n, uint32_t hash) = 0;

        /** Whether the handle names the vector of n words; handle 0 only the empty one. */
        virtual bool equals(const int32_t* words, uint32_t n, uint32_t handle) const = 0;

        /** Nothing: vectors live as long as the store. */
        virtual void release(uint32_t handle) {}

        /** Number of vectors kept in records (vectors held in their handle are not counted). */
        virtual uint32_t getCount() const noexcept = 0;
        /** Number of chains of the hash table. */
        virtual uint32_t getChainCount() const noexcept = 0;

    protected:
        explicit DiscreteStorage(base::DataAllocator* allocator) : allocator(allocator) {}

        base::Pointer<base::DataAllocator> allocator;
    };

    /** Records of the vector stores: {next, header, [length], words}; the handle names the header. */
    struct VectorRecordLayout
    {
        static constexpr int NEXT = -1;
        static constexpr int HEADER = 0;
        static constexpr bool BACK_LINKED = false;
        static constexpr int BACK = 0;
    };

    /**
     * Keeps vectors as plain copies. Header word: bits 0-14 the length when
     * it is at most 0x7FFF, else bit 15 set and the length in the next word;
     * bits 16-31 the top hash bits.
     */
    class CopyIntStorage : public DiscreteStorage
    {
    public:
        CopyIntStorage(base::DataAllocator* allocator, uint8_t growthShift);

        uint32_t retrieve(int32_t* words, uint32_t handle) const override;
        uint32_t store(const int32_t* words, uint32_t n, uint32_t hash) override;
        bool equals(const int32_t* words, uint32_t n, uint32_t handle) const override;

        uint32_t getCount() const noexcept override { return table.getCount(); }
        uint32_t getChainCount() const noexcept override { return table.getChainCount(); }

    protected:
        /**
         * Find-or-insert of a record {header, [extra], payload}: a record
         * matches when its header, its extra word (when hasExtra) and its
         * payload words are equal.
         */
        uint32_t findOrInsert(uint32_t hash, uint32_t header, bool hasExtra, uint32_t extra,
                              const uint32_t* payload, uint32_t payloadWords);

        ChainTable<VectorRecordLayout> table;
    };

    /**
     * A new vector store on the allocator: type 1 compresses the vectors
     * (CompressIntStorage), any other type copies them. The growth shift is
     * that of ChainTable.
     */
    base::Pointer<DiscreteStorage> createDiscreteStorage(base::DataAllocator* allocator, uint8_t growthShift,
                                                         int32_t type);
}

#endif
