#ifndef KORVAL_TESTS_SIMULATION_ALLOCATIONCOUNTER_H
#define KORVAL_TESTS_SIMULATION_ALLOCATIONCOUNTER_H

// Counts the allocations through operator new (scalar or array) made while
// it lives. The test executable replaces the global allocation functions.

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
