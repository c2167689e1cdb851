/*
 * Implements the copying vector store. store packs the length and topHashBits(hash) into one
 * header word, and findOrInsert walks the chain for that hash, comparing header, optional length
 * word and payload, before it allocates, fills and links a new record. retrieve and equals decode
 * the same header to learn the length and where the words begin. createDiscreteStorage chooses
 * between the compressing store and this one.
 */
#include "storage/DiscreteStorage.h"

#include "base/WordArray.h"
#include "storage/CompressIntStorage.h"

#include <new>

namespace storage
{
    namespace
    {
        // A length up to this limit fits the low 15 bits of the header.
        constexpr uint32_t SHORT_LENGTH_LIMIT = 0x7FFF;
        // Marks a long vector whose length sits in the next word: n = 40000 exceeds 0x7FFF, so the
        // header carries 0x8000 and the word after it holds 40000.
        constexpr uint32_t LONG_LENGTH = 0x8000;

        const uint32_t* asWords(const int32_t* values)
        {
            return reinterpret_cast<const uint32_t*>(values);
        }
    }

    CopyIntStorage::CopyIntStorage(base::DataAllocator* allocator, uint8_t growthShift)
        : DiscreteStorage(allocator), table(allocator, growthShift)
    {
    }

    uint32_t CopyIntStorage::findOrInsert(uint32_t hash, uint32_t header, bool hasExtra, uint32_t extra,
                                          const uint32_t* payload, uint32_t payloadWords)
    {
        // The payload starts after the header, and after the length word too when there is one.
        const uint32_t front = hasExtra ? 2 : 1;
        for (uint32_t h = table.first(hash); h != 0; h = table.next(h)) {
            const uint32_t* words = table.at(h);
            // The header holds both the length and the top hash bits, so most mismatches fail here
            // before any payload words are compared.
            if (words[0] == header && (!hasExtra || words[1] == extra) &&
                base_areWordsEqual(words + front, payload, payloadWords)) {
                return h;
            }
        }
        // A record must fit one pool: its next word, the header, the optional length word and the
        // payload.
        if (payloadWords > base::DataAllocator::POOL_WORDS - 1 - front) {
            throw std::bad_alloc();   // larger than a pool
        }
        // Called before allocating, so if it throws there is no block to give back.
        table.makeRoomForOne();
        // block[0] is the next link (VectorRecordLayout NEXT = -1); the handle names block + 1,
        // the header.
        uint32_t* block = allocator->allocate(1 + front + payloadWords);
        uint32_t handle;
        try {
            // positionOf can throw once the allocator's positions run out; the block is returned
            // before rethrowing so that nothing leaks.
            handle = allocator->positionOf(block + 1);
        } catch (...) {
            allocator->deallocate(block, 1 + front + payloadWords);
            throw;
        }
        uint32_t* words = block + 1;
        words[0] = header;
        if (hasExtra) {
            words[1] = extra;
        }
        base_copyWords(words + front, payload, payloadWords);
        // Linked only after every word is written, so a chain walk never meets a half-filled
        // record.
        table.link(handle, hash);
        return handle;
    }

    uint32_t CopyIntStorage::store(const int32_t* values, uint32_t n, uint32_t hash)
    {
        // The empty vector is never stored; handle 0 stands for it.
        if (n == 0) {
            return 0;
        }
        const bool isLong = n > SHORT_LENGTH_LIMIT;
        const uint32_t header = (isLong ? LONG_LENGTH : n) | topHashBits(hash);
        return findOrInsert(hash, header, isLong, n, asWords(values), n);
    }

    uint32_t CopyIntStorage::retrieve(int32_t* values, uint32_t handle) const
    {
        if (handle == 0) {
            return 0;
        }
        const uint32_t* words = table.at(handle);
        const bool isLong = (words[0] & LONG_LENGTH) != 0;
        // Same decoding as store: a short header holding 5 gives n = 5, with the words starting at
        // words + 1.
        const uint32_t n = isLong ? words[1] : words[0] & SHORT_LENGTH_LIMIT;
        base_copyWords(reinterpret_cast<uint32_t*>(values), words + (isLong ? 2 : 1), n);
        return n;
    }

    bool CopyIntStorage::equals(const int32_t* values, uint32_t n, uint32_t handle) const
    {
        if (handle == 0) {
            return n == 0;
        }
        const uint32_t* words = table.at(handle);
        const bool isLong = (words[0] & LONG_LENGTH) != 0;
        const uint32_t length = isLong ? words[1] : words[0] & SHORT_LENGTH_LIMIT;
        return length == n && base_areWordsEqual(words + (isLong ? 2 : 1), asWords(values), n);
    }

    base::Pointer<DiscreteStorage> createDiscreteStorage(base::DataAllocator* allocator, uint8_t growthShift,
                                                         int32_t type)
    {
        // Type 1 compresses; every other value falls through to the copying store.
        if (type == 1) {
            return base::Pointer<DiscreteStorage>(new CompressIntStorage(allocator, growthShift));
        }
        return base::Pointer<DiscreteStorage>(new CopyIntStorage(allocator, growthShift));
    }
}
