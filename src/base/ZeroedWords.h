#ifndef KORVAL_BASE_ZEROEDWORDS_H
#define KORVAL_BASE_ZEROEDWORDS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace base
{
    /** Releases words from zeroedWords. */
    struct FreeWords
    {
        void operator()(uint32_t* words) const noexcept { std::free(words); }
    };

    /** Owns words from zeroedWords. */
    using ZeroedWordsPointer = std::unique_ptr<uint32_t[], FreeWords>;

    /**
     * n words, all zero, for a large table that is mostly left untouched:
     * the system hands out fresh pages zeroed already, so pages a search
     * never writes are never made resident (clearing them by hand would
     * touch every one). Throws std::bad_alloc when there is no memory.
     * Released with std::free (FreeWords).
     */
    inline uint32_t* zeroedWords(size_t n)
    {
        void* memory = std::calloc(n, sizeof(uint32_t));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<uint32_t*>(memory);
    }
}

#endif
