/*
 * Encodes integer vectors as compact handles and reads them back. measure scans a vector once.
 * inlineHandleOf uses that scan to try, in turn, a run, a single value and then packed inline
 * fields. store falls back to a bit-packed block record, packed in the member scratch buffer and
 * handed to findOrInsert. retrieve and equals branch on the two low tag bits and decode fields
 * through visitFields and signExtend. The layout written by store and inlineHandleOf must
 * therefore match what Block, inlineCount and the run readers expect.
 */
#include "storage/CompressIntStorage.h"

#include "base/Exceptions.h"
#include "base/WordArray.h"

#include <algorithm>

namespace storage
{
    namespace
    {
        // The tag values 0 to 2 are produced; tag 3 never is, so retrieve and equals treat it as
        // an invalid handle.
        constexpr uint32_t TAG_MASK = 3;
        constexpr uint32_t TAG_BLOCK = 0;
        constexpr uint32_t TAG_RUN = 1;
        constexpr uint32_t TAG_INLINE = 2;

        // n takes bits 2-30 of a run handle (29 bits), leaving bit 31 for the sign of the repeated
        // value.
        constexpr uint32_t MAX_RUN = 0x1FFFFFFF;
        // Twenty-three one-bit fields starting at bit 9 fill the handle up to bit 31; wider fields
        // allow fewer values, as chosen in inlineHandleOf.
        constexpr uint32_t MAX_INLINE_COUNT = 23;
        /** The 26-bit field of a single inline value holds |v| up to this measure. */
        constexpr uint32_t MAX_SINGLE_MEASURE = 0x1FFFFFF;
        constexpr uint32_t SINGLE_SHIFT = 6;
        // Tag 2 with width code 3 and bits 4-5 clear: inlineCount reads a count of 0 from it,
        // which marks the single-value form.
        constexpr uint32_t SINGLE_TAG = 0xE;

        constexpr uint32_t WIDTH_CODE_MASK = 7;
        constexpr uint32_t COUNT_IN_WORD = 8;
        constexpr uint32_t COUNT_SHIFT = 5;
        // The header count field is bits 5-15, 11 bits; a larger count moves to the word after the
        // header.
        constexpr uint32_t MAX_HEADER_COUNT = 2047;
        // Code 5 means 32-bit fields, so the values are kept as plain word copies and compared
        // word by word.
        constexpr uint32_t FULL_WIDTH_CODE = 5;

        /**
         * What decides the form of a vector. measure is the OR over the values
         * v of v XOR (v's sign spread over the word): below 2^(b-1) exactly
         * when every value fits b bits of two's complement.
         */
        struct Measures
        {
            uint32_t measure = 0;
            uint32_t orBits = 0;
            // Starts with every bit set so that the AND over the values is exact; after the loop,
            // orBits == andBits holds only when all values are identical.
            uint32_t andBits = ~0u;
        };

        Measures measure(const int32_t* values, uint32_t n) noexcept
        {
            Measures m;
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t v = static_cast<uint32_t>(values[i]);
                // (0 - (v >> 31)) is all ones for a negative v, so a negative v contributes ~v.
                // For example, -3 contributes 2 and 3 contributes 3, so a measure of 3 means 3
                // bits suffice.
                m.measure |= v ^ (0u - (v >> 31));
                m.orBits |= v;
                m.andBits &= v;
            }
            return m;
        }

        /** The field of the given width (1 to 16 bits) read back as a two's-complement number. */
        int32_t signExtend(uint32_t field, uint32_t width) noexcept
        {
            // Flipping the sign bit and then subtracting it extends the sign. For a 4-bit field
            // 0xE: (0xE ^ 8) - 8 = 6 - 8 = -2.
            const uint32_t sign = 1u << (width - 1);
            return static_cast<int32_t>((field ^ sign) - sign);
        }

        /**
         * Visits the n fields of 2^c bits (c < 5) that start at bit firstBit
         * of words; stops when visit answers false and then answers false.
         */
        template <class Visit>
        bool visitFields(const uint32_t* words, uint32_t firstBit, uint32_t c, uint32_t n, Visit visit)
        {
            const uint32_t width = 1u << c;
            const uint32_t fieldMask = (1u << width) - 1;
            // A 64-bit position, because n times the field width can pass 2^32 for long blocks.
            uint64_t bit = firstBit;
            for (uint32_t i = 0; i < n; ++i, bit += width) {
                // Widths divide 32 and fields start on a multiple of the width within a word, so a
                // field never crosses into the next word.
                const uint32_t field = (words[bit >> 5] >> (bit & 31)) & fieldMask;
                if (!visit(i, signExtend(field, width))) {
                    return false;
                }
            }
            return true;
        }

        /** The width code of an inline handle: fields of 2^c bits. */
        uint32_t inlineWidthCode(uint32_t handle) noexcept
        {
            return (handle >> 2) & 3;
        }

        /** The count field of an inline handle; 0 for a single value. */
        uint32_t inlineCount(uint32_t handle) noexcept
        {
            const uint32_t c = inlineWidthCode(handle);
            // The count field lies between bit 4 and the first field at bit 9 - c, so it has 5 - c
            // bits. For c = 2 the mask is 7.
            return (handle >> 4) & ((1u << (5 - c)) - 1);
        }

        int32_t singleValue(uint32_t handle) noexcept
        {
            return signExtend(handle >> SINGLE_SHIFT, 32 - SINGLE_SHIFT);
        }

        uint32_t runLength(uint32_t handle) noexcept
        {
            return (handle >> 2) & MAX_RUN;
        }

        int32_t runValue(uint32_t handle) noexcept
        {
            // Bit 31 of a run handle is the sign of the repeated value, so a set bit reads back as
            // -1 and a clear one as 0.
            return (handle & 0x80000000u) != 0 ? -1 : 0;
        }

        /** The width code of a block for the measure: 2, 4, 8, 16 or 32 bits. */
        uint32_t blockWidthCode(uint32_t measure) noexcept
        {
            // Each threshold is 2^(w-1) - 1 for w = 2, 4, 8 and 16. A block never uses code 0, so
            // its header's width code is never zero.
            return measure <= 1 ? 1 : measure <= 7 ? 2 : measure <= 0x7F ? 3 : measure <= 0x7FFF ? 4 : 5;
        }

        uint32_t packedWords(uint32_t n, uint32_t c) noexcept
        {
            // Rounds n * 2^c bits up to whole words. For example, n = 100 and c = 2 give 400 bits,
            // which is 13 words.
            return static_cast<uint32_t>(((static_cast<uint64_t>(n) << c) + 31) >> 5);
        }

        /** A block record's count, width code and first word of fields. */
        struct Block
        {
            uint32_t count;
            uint32_t c;
            const uint32_t* fields;

            explicit Block(const uint32_t* words) noexcept
            {
                const uint32_t header = words[0];
                c = header & WIDTH_CODE_MASK;
                // Bit 3 of the header says whether the count sits in the next word, and that
                // decides where the fields begin.
                if ((header & COUNT_IN_WORD) != 0) {
                    count = words[1];
                    fields = words + 2;
                } else {
                    count = (header >> COUNT_SHIFT) & MAX_HEADER_COUNT;
                    fields = words + 1;
                }
            }
        };

        [[noreturn]] void invalidHandle()
        {
            throw Bug("invalid compressed vector handle");
        }
    }

    CompressIntStorage::CompressIntStorage(base::DataAllocator* allocator, uint8_t growthShift)
        : CopyIntStorage(allocator, growthShift)
    {
    }

    namespace
    {
        uint32_t inlineHandleOf(const int32_t* values, uint32_t n, const Measures& m) noexcept
        {
            // An empty vector gets handle 0, which is also the answer meaning a block is needed;
            // store and retrieve both treat 0 as empty.
            if (n == 0) {
                return 0;
            }
            // measure 0 means every value is 0 or -1, and orBits == andBits means they are all the
            // same. For example, five -1s give (5 << 2) | 1 | 0x80000000 = 0x80000015.
            if (m.measure == 0 && m.orBits == m.andBits && n <= MAX_RUN) {
                return (n << 2) | TAG_RUN | (m.orBits & 0x80000000u);
            }
            if (n > MAX_INLINE_COUNT) {
                return 0;
            }
            // A measure of at most 0x1FFFFFF means the value fits 26 bits of two's complement.
            // Every n = 1 that reaches here satisfies it up to the 0x7F limit below, so the
            // multi-field forms always hold two or more values.
            if (n == 1 && m.measure <= MAX_SINGLE_MEASURE) {
                return (static_cast<uint32_t>(values[0]) << SINGLE_SHIFT) | SINGLE_TAG;
            }
            if (m.measure > 0x7F) {
                return 0;
            }
            uint32_t c;
            // Picks the narrowest fields that fit both the values and the count. For {1, -2, 3}
            // the measure is 3 and n = 3, which gives c = 2 and fields of 4 bits starting at bit
            // 7, so the handle is 0x3A | 0x80 | 0x7000 | 0x18000 = 0x1F0BA.
            if (m.measure == 0) {
                c = 0;
            } else if (n <= 12 && m.measure <= 1) {
                c = 1;
            } else if (n <= 6 && m.measure <= 7) {
                c = 2;
            } else if (n <= 3) {
                c = 3;
            } else {
                return 0;
            }
            const uint32_t width = 1u << c;
            const uint32_t fieldMask = (1u << width) - 1;
            uint32_t handle = (n << 4) | (c << 2) | TAG_INLINE;
            for (uint32_t i = 0, bit = 9 - c; i < n; ++i, bit += width) {
                handle |= (static_cast<uint32_t>(values[i]) & fieldMask) << bit;
            }
            return handle;
        }
    }

    // Runs the same choice as store, so any vector this accepts gets the same handle from store.
    uint32_t CompressIntStorage::inlineHandle(const int32_t* values, uint32_t n) noexcept
    {
        return inlineHandleOf(values, n, measure(values, n));
    }

    uint32_t CompressIntStorage::store(const int32_t* values, uint32_t n, uint32_t hash)
    {
        const Measures m = measure(values, n);
        const uint32_t inlined = inlineHandleOf(values, n, m);
        if (inlined != 0 || n == 0) {
            return inlined;
        }
        const uint32_t c = blockWidthCode(m.measure);
        const bool countInWord = n > MAX_HEADER_COUNT;
        // Bits 0-2 hold the width code, bit 3 the count flag, bits 5-15 a count up to 2047, and
        // bits 16-31 the top hash bits. For example, 30 values of measure 5 give c = 2 and n << 5
        // = 0x3C0.
        const uint32_t header = topHashBits(hash) | c | (countInWord ? COUNT_IN_WORD : n << COUNT_SHIFT);
        if (c == FULL_WIDTH_CODE) {
            return findOrInsert(hash, header, countInWord, n, reinterpret_cast<const uint32_t*>(values), n);
        }
        const uint32_t words = packedWords(n, c);
        if (scratch.size() < words) {
            scratch.resize(words);
        }
        // The packing below ORs fields into words that may hold an earlier vector, so the words in
        // use are cleared first; this also clears the padding bits of the last word.
        std::fill(scratch.begin(), scratch.begin() + words, 0u);
        const uint32_t width = 1u << c;
        const uint32_t fieldMask = (1u << width) - 1;
        uint64_t bit = 0;
        for (uint32_t i = 0; i < n; ++i, bit += width) {
            // Fields are masked to the width, so a negative value keeps only its low bits;
            // signExtend restores it on reading.
            scratch[bit >> 5] |= (static_cast<uint32_t>(values[i]) & fieldMask) << (bit & 31);
        }
        return findOrInsert(hash, header, countInWord, n, scratch.data(), words);
    }

    uint32_t CompressIntStorage::retrieve(int32_t* values, uint32_t handle) const
    {
        auto write = [values](uint32_t i, int32_t v) {
            values[i] = v;
            return true;
        };
        switch (handle & TAG_MASK) {
        case TAG_BLOCK: {
            // Handle 0 is the empty vector, with tag 0 but no record behind it.
            if (handle == 0) {
                return 0;
            }
            const Block block(table.at(handle));
            if (block.c == FULL_WIDTH_CODE) {
                // values must have room for the count that comes back; the count is read from the
                // block, not given by the caller.
                base_copyWords(reinterpret_cast<uint32_t*>(values), block.fields, block.count);
            } else {
                visitFields(block.fields, 0, block.c, block.count, write);
            }
            return block.count;
        }
        case TAG_RUN: {
            const uint32_t n = runLength(handle);
            base_fillWords(values, n, runValue(handle));
            return n;
        }
        case TAG_INLINE: {
            const uint32_t n = inlineCount(handle);
            if (n == 0) {
                values[0] = singleValue(handle);
                return 1;
            }
            const uint32_t c = inlineWidthCode(handle);
            // The handle itself is the single word of fields; with the count bounds above, every
            // field ends at or before bit 31.
            visitFields(&handle, 9 - c, c, n, write);
            return n;
        }
        default:
            invalidHandle();
        }
    }

    bool CompressIntStorage::equals(const int32_t* values, uint32_t n, uint32_t handle) const
    {
        auto same = [values](uint32_t i, int32_t v) { return values[i] == v; };
        switch (handle & TAG_MASK) {
        case TAG_BLOCK: {
            if (handle == 0) {
                return n == 0;
            }
            const Block block(table.at(handle));
            // The count is checked first, so the field visit below reads exactly n fields and
            // never indexes values past n.
            if (block.count != n) {
                return false;
            }
            if (block.c == FULL_WIDTH_CODE) {
                return base_areWordsEqual(block.fields, reinterpret_cast<const uint32_t*>(values), n);
            }
            return visitFields(block.fields, 0, block.c, n, same);
        }
        case TAG_RUN: {
            if (runLength(handle) != n) {
                return false;
            }
            const int32_t v = runValue(handle);
            // For n = 0 this is never reached with a run handle, since runs are only made for n of
            // 1 or more.
            return std::all_of(values, values + n, [v](int32_t x) { return x == v; });
        }
        case TAG_INLINE: {
            const uint32_t count = inlineCount(handle);
            if (count == 0) {
                return n == 1 && values[0] == singleValue(handle);
            }
            const uint32_t c = inlineWidthCode(handle);
            // The count is compared before the fields, so visitFields never reads values past n.
            return count == n && visitFields(&handle, 9 - c, c, n, same);
        }
        default:
            invalidHandle();
        }
    }
}
