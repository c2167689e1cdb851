#ifndef KORVAL_STORAGE_CHAINTABLE_H
#define KORVAL_STORAGE_CHAINTABLE_H

#include "base/DataAllocator.h"
#include "base/ZeroedWords.h"

#include <cstdint>
#include <cstdlib>

namespace storage
{
    /**
     * The hash table of the hash-consing stores. Records live in the
     * stores' word allocator and are named by 32-bit handles, the
     * allocator's positions of one of their words; the links between them
     * are such handles too, 0 ending a chain. The chain of a hash is
     * hash & mask. Each record keeps the top 16 bits of its hash in bits
     * 16-31 of its header word, so that doubling the table (splitting each
     * chain by the next hash bit) never hashes a value again.
     *
     * Layout describes a record around the word its handle names:
     *     static constexpr int NEXT, HEADER;   word offsets of the link and the header
     *     static constexpr bool BACK_LINKED;   whether it keeps a back-link
     *     static constexpr int BACK;           word offset of the back-link
     * A back-link names the word that points to the record: the handle of
     * the previous record, or (chain << 1) | 1 for the chain's head. Handles
     * are multiples of 4, so the low bit tells the two apart.
     */
    template <class Layout>
    class ChainTable
    {
    public:
        /**
         * 65536 empty chains; the table doubles when count > chains >> growthShift, up to 2^26 chains.
         * The chain heads are zeroed words (base::zeroedWords): a store holding a few records touches
         * a few pages of its table.
         */
        ChainTable(base::DataAllocator* allocator, uint8_t growthShift)
            : allocator(allocator), count(0), mask(0xFFFF), growthShift(growthShift), canGrow(true),
              chains(base::zeroedWords(0x10000))
        {
        }
        ChainTable(const ChainTable&) = delete;
        ChainTable& operator=(const ChainTable&) = delete;
        ~ChainTable() { std::free(chains); }

        uint32_t getCount() const noexcept { return count; }
        uint32_t getChainCount() const noexcept { return mask + 1; }

        /** The words of a record: the word its handle names. */
        uint32_t* at(uint32_t handle) const noexcept { return allocator->atPosition(handle); }

        uint32_t first(uint32_t hash) const noexcept { return chains[hash & mask]; }
        uint32_t next(uint32_t handle) const noexcept { return at(handle)[Layout::NEXT]; }
        uint32_t header(uint32_t handle) const noexcept { return at(handle)[Layout::HEADER]; }

        /**
         * Doubles the table when one more record would pass the limit. Called
         * before a record is made, so that a failure changes nothing.
         */
        void makeRoomForOne()
        {
            if (canGrow && count + 1 > limit()) {
                doubleChains();
            }
        }

        /** Puts a record at the front of the chain of the hash. */
        void link(uint32_t handle, uint32_t hash) noexcept
        {
            const uint32_t chain = hash & mask;
            linkAtFront(chains, chain, handle);
            ++count;
        }

        /** Takes a back-linked record out of its chain. */
        void unlink(uint32_t handle) noexcept
        {
            static_assert(Layout::BACK_LINKED, "only back-linked records can be taken out");
            uint32_t* words = at(handle);
            const uint32_t back = words[Layout::BACK];
            const uint32_t following = words[Layout::NEXT];
            if ((back & 1) != 0) {
                chains[back >> 1] = following;
            } else {
                at(back)[Layout::NEXT] = following;
            }
            if (following != 0) {
                at(following)[Layout::BACK] = back;
            }
            --count;
        }

    private:
        // More records than chains >> growthShift: with shift 0, more records than chains.
        uint32_t limit() const noexcept { return growthShift < 32 ? (mask + 1) >> growthShift : 0; }

        void linkAtFront(uint32_t* heads, uint32_t chain, uint32_t handle) noexcept
        {
            uint32_t* words = at(handle);
            const uint32_t old = heads[chain];
            words[Layout::NEXT] = old;
            if constexpr (Layout::BACK_LINKED) {
                words[Layout::BACK] = (chain << 1) | 1;
                if (old != 0) {
                    at(old)[Layout::BACK] = handle;
                }
            }
            heads[chain] = handle;
        }

        void doubleChains()
        {
            const uint32_t oldSize = mask + 1;
            // Made before anything changes: a failure leaves the table as it was.
            uint32_t* larger = base::zeroedWords(2 * static_cast<size_t>(oldSize));
            for (uint32_t i = 0; i < oldSize; ++i) {
                uint32_t handle = chains[i];
                while (handle != 0) {
                    const uint32_t following = next(handle);
                    linkAtFront(larger, i + (header(handle) & oldSize), handle);
                    handle = following;
                }
            }
            std::free(chains);
            chains = larger;
            mask = 2 * mask + 1;
            canGrow = mask < 0x3FFFFFF;
        }

        base::DataAllocator* allocator;
        uint32_t count;
        uint32_t mask;
        uint8_t growthShift;
        bool canGrow;
        uint32_t* chains;
    };

    /** The top 16 bits of a hash, as records keep them in their header word. */
    constexpr uint32_t topHashBits(uint32_t hash)
    {
        return hash & 0xFFFF0000u;
    }
}

#endif
