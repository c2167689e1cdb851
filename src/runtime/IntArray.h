#ifndef KORVAL_RUNTIME_INTARRAY_H
#define KORVAL_RUNTIME_INTARRAY_H

#include "base/WordArray.h"

#include <cassert>
#include <cstdint>

/**
 * A count and that many ints, owned: the integer or meta variables of a
 * state. Every state of one system has the same counts, so assignment and
 * comparison use this array's count and never reallocate; debug builds
 * check that the counts agree.
 */
struct IntArray
{
    int32_t count = 0;
    int32_t* data = nullptr;

    IntArray() noexcept = default;
    /** count ints, not initialised. */
    explicit IntArray(int32_t n) : count(n), data(new int32_t[static_cast<size_t>(n)]) {}
    IntArray(const IntArray& other) : IntArray(other.count) { base_copyWords(data, other.data, size()); }
    ~IntArray() { delete[] data; }

    /** Copies the values into the existing data. */
    IntArray& operator=(const IntArray& other) noexcept
    {
        assert(count == other.count && "states of one system have the same counts");
        base_copyWords(data, other.data, size());
        return *this;
    }

    bool equals(const IntArray& other) const noexcept
    {
        assert(count == other.count && "states of one system have the same counts");
        return base_areWordsEqual(data, other.data, size());
    }

    void fill(int32_t value) noexcept { base_fillWords(data, size(), value); }
    size_t size() const noexcept { return static_cast<size_t>(count); }
};

#endif
