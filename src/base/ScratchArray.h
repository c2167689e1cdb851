#ifndef KORVAL_BASE_SCRATCHARRAY_H
#define KORVAL_BASE_SCRATCHARRAY_H

#include <cstddef>
#include <memory>

namespace base
{
    /**
     * n items of scratch for one call: inline for small n, else on the heap.
     * Sizes that come from a model never go on the stack unbounded, yet the
     * common case costs no allocation. The items are not initialised.
     */
    template <class T, size_t inlineCount>
    class ScratchArray
    {
    public:
        explicit ScratchArray(size_t n) : items(n <= inlineCount ? local : new T[n])
        {
            if (items != local) {
                heap.reset(items);
            }
        }
        ScratchArray(const ScratchArray&) = delete;
        ScratchArray& operator=(const ScratchArray&) = delete;

        T* data() noexcept { return items; }
        T& operator[](size_t k) noexcept { return items[k]; }

    private:
        T local[inlineCount];
        T* items;
        std::unique_ptr<T[]> heap;
    };
}

#endif
