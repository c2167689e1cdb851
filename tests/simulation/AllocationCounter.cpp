/*
 * Replaces the global allocation functions so that each operator new or new[] call is counted
 * while an AllocationCounter lives. The count and the on flag are shared by all counters:
 * constructing one zeroes the count and starts counting, and destroying one stops it, so nested
 * counters share a single tally.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    long counted = 0;
    bool counting = false;

    void* allocate(std::size_t size)
    {
        if (counting) {
            ++counted;
        }
        // Asking for at least 1 byte makes a null result mean failure, which becomes bad_alloc.
        void* p = std::malloc(size == 0 ? 1 : size);
        if (p == nullptr) {
            throw std::bad_alloc();
        }
        return p;
    }
}

AllocationCounter::AllocationCounter()
{
    counted = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

long AllocationCounter::count() const
{
    return counted;
}

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
