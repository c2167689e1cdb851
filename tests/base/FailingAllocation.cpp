/*
 * Replaces the global new and delete forms of the test executable with malloc and free. Every new
 * goes through one function that can count calls and can throw bad_alloc at a planned call.
 * FailingAllocation and AllocationCounter only set and clear the shared state at file scope, so
 * one plan and one count exist at a time.
 */
#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace
{
    int allocationsBeforeFailure = -1;   // -1: no failure planned
    bool failed = false;
    // This is the number of allocations seen since an AllocationCounter started.
    long counted = 0;
    bool counting = false;

    void* allocate(std::size_t size)
    {
        if (counting) {
            ++counted;
        }
        // A count of 0 marks this call as the planned one. The plan is cleared so later calls
        // succeed, and failed records that the failure happened.
        if (allocationsBeforeFailure == 0) {
            allocationsBeforeFailure = -1;
            failed = true;
            throw std::bad_alloc();
        }
        if (allocationsBeforeFailure > 0) {
            --allocationsBeforeFailure;
        }
        // malloc(0) may return null, so a request for zero bytes asks for one byte.
        void* p = std::malloc(size == 0 ? 1 : size);
        if (p == nullptr) {
            throw std::bad_alloc();
        }
        return p;
    }
}

FailingAllocation::FailingAllocation(int count)
{
    // failed is cleared so that happened() reports only this plan.
    failed = false;
    allocationsBeforeFailure = count;
}

FailingAllocation::~FailingAllocation()
{
    allocationsBeforeFailure = -1;
}

bool FailingAllocation::happened() const
{
    return failed;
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
    // Each delete form uses free, to match the malloc in allocate.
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

// The no-throw forms must come from the same allocator as the plain deletes
// above (the standard library's temporary buffers use them), and a planned
// failure answers null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // A planned or real failure becomes null instead of an exception.
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
