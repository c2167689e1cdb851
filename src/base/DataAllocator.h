#ifndef KORVAL_BASE_DATAALLOCATOR_H
#define KORVAL_BASE_DATAALLOCATOR_H

#include "base/Object.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>

namespace base
{
    /**
     * Allocator of blocks of 32-bit words for the state stores (packed zones
     * and discrete state vectors). Blocks are cut from pools of 16 MiB with
     * a bump pointer; a freed block goes on the free list of its exact size
     * and serves the next request of that size. There is no block header:
     * the caller states the size on allocation and on release. Memory goes
     * back to the system only with the allocator.
     *
     * A free block links the next one through its first words, so a block
     * needs room for a pointer: requests of one word are served with blocks
     * of MIN_BLOCK words (and must be released with the size asked for).
     *
     * Positions: the stores keep 32-bit handles on their records even where
     * addresses are 64 bits wide. The position of a word is its byte offset
     * in the allocator's pools taken in creation order, (pool number *
     * POOL_WORDS + word offset) * 4: a multiple of 4, so the two low bits
     * stay free for tags, and turned back into an address in constant time.
     * 32 bits reach the first POSITION_POOLS pools, 4 GiB of blocks per
     * allocator; asking the position of a word beyond that reach throws
     * std::bad_alloc. The position 0 is the first word of the first pool.
     */
    class DataAllocator : public Object
    {
    public:
        /** Words of blocks in a pool: 16 MiB. The largest block that can be served. */
        static constexpr uint32_t POOL_WORDS = 4194304;
        static constexpr uint32_t INITIAL_FREE_LISTS = 145;
        /** The smallest block: it must hold the free-list link. */
        static constexpr uint32_t MIN_BLOCK = (sizeof(void*) + 3) / 4;

        DataAllocator();
        DataAllocator(const DataAllocator&) = delete;
        DataAllocator& operator=(const DataAllocator&) = delete;
        ~DataAllocator() override;

        /**
         * A block of n words, null for n = 0. A request larger than a pool
         * throws std::bad_alloc and changes nothing, and so does running out
         * of memory for a new pool or a larger free-list array.
         */
        uint32_t* allocate(uint32_t n)
        {
            if (n < MIN_BLOCK) {
                if (n == 0) {
                    return nullptr;
                }
                n = MIN_BLOCK;
            }
            if (n < freeListCount && freeLists[n] != nullptr) {
                uint32_t* block = freeLists[n];
                freeLists[n] = nextFree(block);
                wordsInUse += n;
                return block;
            }
            if (n <= static_cast<size_t>(poolEnd - bump)) {
                uint32_t* block = bump;
                bump += n;
                wordsInUse += n;
                return block;
            }
            uint32_t* block = allocateFromNewPool(n);
            wordsInUse += n;
            return block;
        }

        /** Gives back a block of n words; n = 0 does nothing. */
        void deallocate(void* block, uint32_t n)
        {
            if (n < MIN_BLOCK) {
                if (n == 0) {
                    return;
                }
                n = MIN_BLOCK;
            }
            wordsInUse -= n;
            uint32_t* words = static_cast<uint32_t*>(block);
            if (words + n == bump) {
                bump = words;   // the last block cut: just roll back
                return;
            }
            if (n >= freeListCount) {
                growFreeLists(n + 8);
            }
            setNextFree(words, freeLists[n]);
            freeLists[n] = words;
        }

        /**
         * Debugging check: whether the pointer lies in a part of a pool that
         * was handed out and is not on the free list of size n.
         */
        bool isAllocated(const void* pointer, uint32_t n) const;

        /** Forgets every block: keeps only the newest pool, empty, and empties the free lists. */
        void reset();

        /** Pools whose words have positions: 2^32 bytes of words. */
        static constexpr uint32_t POSITION_POOLS = 256;

        /**
         * The position of an allocated word. Throws std::bad_alloc when the
         * word lies in a pool beyond the reach of positions (see
         * limitPositionReach).
         */
        uint32_t positionOf(const void* word) const
        {
            const uint32_t* p = static_cast<const uint32_t*>(word);
            // Most blocks asked about were just cut from the newest pool.
            if (newestNumber < positionReach && std::less_equal<const uint32_t*>()(pools->words, p) &&
                std::less<const uint32_t*>()(p, pools->words + POOL_WORDS)) {
                return position(newestNumber, static_cast<uint32_t>(p - pools->words));
            }
            return positionInOlderPool(p);
        }

        /** The word at a position that positionOf gave. */
        uint32_t* atPosition(uint32_t position) const noexcept
        {
            return numbered[position >> POSITION_POOL_SHIFT]->words + ((position & POSITION_OFFSET_MASK) >> 2);
        }

        /**
         * Lowers the number of pools whose words get positions (at most
         * POSITION_POOLS), so that a store can be held to less memory.
         */
        void limitPositionReach(uint32_t poolCount) noexcept
        {
            positionReach = poolCount < POSITION_POOLS ? poolCount : POSITION_POOLS;
        }

        /** Pools, memory in use, in the current pool and on free lists, in bytes. */
        void printStatistics(std::ostream& out) const;
        void printStatistics(FILE* out) const;

        /** Allocation callback for the zone packing functions; the context is the allocator. */
        static uint32_t* allocateWords(uint32_t n, void* allocator)
        {
            return static_cast<DataAllocator*>(allocator)->allocate(n);
        }

        /** Release callback for the zone packing functions; the context is the allocator. */
        static void freeWords(uint32_t* block, uint32_t n, void* allocator)
        {
            static_cast<DataAllocator*>(allocator)->deallocate(block, n);
        }

        /** Bytes of the blocks handed out and not given back (kept as they come and go: searches ask often). */
        uint64_t getBytesInUse() const noexcept { return 4 * wordsInUse; }

        uint32_t getFreeListCount() const noexcept { return freeListCount; }
        uint32_t getPoolCount() const noexcept;

    protected:
        /**
         * The memory of a further pool, 16 MiB and a link, not initialised;
         * throws std::bad_alloc when there is none. An override may only
         * throw or return what this one returns (tests use it to fail).
         */
        virtual void* mapPool();

    private:
        struct Pool
        {
            Pool* previous;
            uint32_t words[POOL_WORDS];
        };

        static constexpr uint32_t POSITION_POOL_SHIFT = 24;
        static constexpr uint32_t POSITION_OFFSET_MASK = (1u << POSITION_POOL_SHIFT) - 1;

        static uint32_t position(uint32_t poolNumber, uint32_t offset) noexcept
        {
            return (poolNumber << POSITION_POOL_SHIFT) | (offset << 2);
        }

        uint32_t positionInOlderPool(const uint32_t* p) const;
        /** Numbers the newest pool; pools past the reach of positions get no number. */
        void numberNewestPool() noexcept;

        // A free block's first words hold the next free block of its size;
        // blocks are only word aligned, hence the byte copies.
        static uint32_t* nextFree(const uint32_t* block) noexcept
        {
            uint32_t* next;
            std::memcpy(&next, block, sizeof next);
            return next;
        }
        static void setNextFree(uint32_t* block, uint32_t* next) noexcept
        {
            std::memcpy(block, &next, sizeof next);
        }

        uint32_t* allocateFromNewPool(uint32_t n);
        void growFreeLists(uint32_t entries);
        uint64_t freeListBytes(uint32_t j) const noexcept;
        static void deletePool(Pool* pool) noexcept;

        uint32_t** freeLists;
        uint32_t freeListCount;
        Pool* pools;
        uint32_t* bump;
        uint32_t* poolEnd;
        uint64_t wordsInUse = 0;

        /** Pools by number (creation order), as far as positions reach. */
        Pool* numbered[POSITION_POOLS];
        /** Numbers of the numbered pools in increasing order of address. */
        uint32_t byAddress[POSITION_POOLS];
        /** Pools created so far; the newest has the number poolsCreated - 1. */
        uint32_t poolsCreated = 0;
        uint32_t newestNumber = 0;
        uint32_t positionReach = POSITION_POOLS;
    };
}

/** Allocation callback for callers without an allocator: a fresh array of n words. */
uint32_t* base_newWords(uint32_t n, void* context = nullptr);

/** Release callback that frees an array from base_newWords. */
void base_deleteWords(uint32_t* block, uint32_t n = 0, void* context = nullptr);

#endif
