#ifndef KORVAL_TESTS_BASE_FAILINGALLOCATION_H
#define KORVAL_TESTS_BASE_FAILINGALLOCATION_H

// Makes a chosen allocation through operator new (scalar or array) throw
// std::bad_alloc, to show that code left its data whole when memory ran
// out, or counts allocations, to show that code allocates nothing. The
// test executable replaces the global allocation functions.

/** While it lives, the allocation number `count` from now on (0: the next one) fails. */
class FailingAllocation
{
public:
    explicit FailingAllocation(int count);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    /** Whether the planned failure has happened. */
    bool happened() const;
};

/** Counts the allocations made while it lives. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    long count() const;
};

#endif
