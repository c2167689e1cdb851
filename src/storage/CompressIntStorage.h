#ifndef KORVAL_STORAGE_COMPRESSINTSTORAGE_H
#define KORVAL_STORAGE_COMPRESSINTSTORAGE_H

#include "storage/DiscreteStorage.h"

#include <cstdint>
#include <vector>

namespace storage
{
    /**
     * The compact vector store: each vector takes the smallest of a few
     * forms, chosen from its values alone, so equal vectors still get equal
     * handles. The two low bits of a handle (the tag) tell the form:
     *
     * - tag 1, a run: n copies of 0 or -1 (n up to 0x1FFFFFFF), held in the
     *   handle: bits 2-30 n, bit 31 set for -1.
     * - tag 2, inline values: bits 2-3 a width code c (fields of 2^c bits),
     *   bits 4 to 8 - c the count (5 - c bits), the fields from bit 9 - c
     *   on, each read back with sign extension (at most 23 fields of 1 bit,
     *   12 of 2, 6 of 4, 3 of 8). Count 0: one value held in bits 6-31 as a
     *   26-bit number.
     * - tag 0, a block: a hash-consed record {next, header, [count], fields}
     *   whose values are bit-packed at the narrowest width of 2, 4, 8, 16 or
     *   32 bits that holds them all, least significant first, never
     *   straddling two words. Header: bits 0-2 the width code (1 to 5),
     *   bit 3 set when the count is in the next word (more than 2047
     *   values), bits 5-15 the count otherwise, bits 16-31 the top hash bits.
     *
     * Runs and inline values cost no memory and no table entry.
     */
    class CompressIntStorage : public CopyIntStorage
    {
    public:
        CompressIntStorage(base::DataAllocator* allocator, uint8_t growthShift);

        uint32_t retrieve(int32_t* words, uint32_t handle) const override;
        uint32_t store(const int32_t* words, uint32_t n, uint32_t hash) override;
        bool equals(const int32_t* words, uint32_t n, uint32_t handle) const override;

        /**
         * The handle of a vector that lives in its handle (a run or inline
         * values), or 0 when the vector needs a block (or is empty).
         */
        static uint32_t inlineHandle(const int32_t* values, uint32_t n) noexcept;

    private:
        /** Packed fields of the vector being stored; grows only. */
        std::vector<uint32_t> scratch;
    };
}

#endif
