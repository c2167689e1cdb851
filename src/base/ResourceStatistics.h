#ifndef KORVAL_BASE_RESOURCESTATISTICS_H
#define KORVAL_BASE_RESOURCESTATISTICS_H

#include <cstdint>
#include <string>

namespace base
{
    /**
     * How much memory and time the running process uses, refreshed from the
     * operating system on request. A figure whose query fails keeps its
     * previous value (0 in a fresh record).
     */
    struct ProcessStatistics
    {
        int64_t virtualMemory = 0;    // KB
        int64_t residentMemory = 0;   // KB
        int64_t reserved = 0;         // always 0; keeps its place in progress lines
        int64_t userTime = 0;         // ms
        int64_t systemTime = 0;       // ms
        int64_t wallClock = 0;        // ms since the epoch
    };

    /** How much memory the machine has and how much of it is free, in KB. */
    struct HostStatistics
    {
        int64_t physicalMemory = 0;
        int64_t freeMemory = 0;
        int64_t reserved = 0;         // always 0; keeps its place in progress lines
        int64_t swapTotal = 0;
        int64_t swapFree = 0;
        int64_t physicalPlusSwap = 0;
        int64_t freePlusSwapFree = 0;
    };

    /** Refreshes the process figures. */
    void getProcessStatistics(ProcessStatistics& statistics);

    /** Refreshes the host figures. */
    void getHostStatistics(HostStatistics& statistics);

    /**
     * Fills the host figures from amounts counted in units of unitBytes
     * bytes, the way the operating system reports them. Computed in 64 bits,
     * so machines with more than 4 GiB come out right.
     */
    void setHostMemory(HostStatistics& statistics, uint64_t physical, uint64_t free,
                       uint64_t swapTotal, uint64_t swapFree, uint64_t unitBytes);

    /** Hook for jobs that are about to report figures; nothing to prepare. */
    void initStatistics();

    /** The C library's message for an error number. */
    std::string errorText(int error);

    /** Processor time used by the process so far, in seconds. */
    double processorSeconds();
}

#endif
