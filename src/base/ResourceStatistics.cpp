/*
 * Fills the process and host statistics records from Linux interfaces: /proc/self/statm for memory
 * pages, getrusage for processor times, the realtime clock for wall time and sysinfo for the
 * machine's memory. Memory amounts are turned into kilobytes by one helper that multiplies before
 * dividing, in 64 bits. When a process query fails, the figures it would have set stay untouched,
 * but a failed host query writes zeros.
 */
#include "base/ResourceStatistics.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace
{
    int64_t milliseconds(const timeval& t)
    {
        // Seconds are scaled to milliseconds and the microseconds are added truncated, so 2 s and
        // 1999 µs give 2001.
        return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_usec / 1000;
    }

    int64_t kilobytes(uint64_t units, uint64_t unitBytes)
    {
        // Multiplying before dividing keeps units smaller than 1 KB from being lost: 3 pages of
        // 4096 bytes give 12.
        return static_cast<int64_t>(units * unitBytes / 1024);
    }

    /**
     * Reads the process's virtual and resident size in pages from the
     * process file system. Read with plain system calls: this runs about
     * once a second during a check and must not allocate.
     */
    bool readMemoryPages(uint64_t& virtualPages, uint64_t& residentPages)
    {
        int fd;
        do {
            // The open is retried when a signal interrupts it; any other failure leaves the memory
            // figures unchanged.
            fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            return false;
        }
        char text[128];
        ssize_t length;
        do {
            // One byte is held back for the terminator written after the read.
            length = ::read(fd, text, sizeof text - 1);
        } while (length < 0 && errno == EINTR);
        ::close(fd);
        if (length <= 0) {
            return false;
        }
        text[length] = '\0';
        char* end = nullptr;
        // statm begins with the total program size and then the resident set size, both in pages.
        // A text without a leading number is rejected.
        virtualPages = std::strtoull(text, &end, 10);
        if (end == text) {
            return false;
        }
        const char* next = end;
        residentPages = std::strtoull(next, &end, 10);
        // Returns false when the second number is absent, so the two figures are only ever set
        // together.
        return end != next;
    }
}

namespace base
{
    void getProcessStatistics(ProcessStatistics& statistics)
    {
        timespec now;
        if (clock_gettime(CLOCK_REALTIME, &now) == 0) {
            statistics.wallClock = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
        }

        uint64_t virtualPages;
        uint64_t residentPages;
        if (readMemoryPages(virtualPages, residentPages)) {
            uint64_t pageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
            statistics.virtualMemory = kilobytes(virtualPages, pageSize);
            statistics.residentMemory = kilobytes(residentPages, pageSize);
            // This is set only when memory was read; otherwise the whole memory group keeps its
            // previous values.
            statistics.reserved = 0;
        }

        rusage usage;
        if (getrusage(RUSAGE_SELF, &usage) == 0) {
            statistics.userTime = milliseconds(usage.ru_utime);
            statistics.systemTime = milliseconds(usage.ru_stime);
        }
    }

    void setHostMemory(HostStatistics& statistics, uint64_t physical, uint64_t free,
                       uint64_t swapTotal, uint64_t swapFree, uint64_t unitBytes)
    {
        statistics.physicalMemory = kilobytes(physical, unitBytes);
        statistics.freeMemory = kilobytes(free, unitBytes);
        statistics.reserved = 0;
        statistics.swapTotal = kilobytes(swapTotal, unitBytes);
        statistics.swapFree = kilobytes(swapFree, unitBytes);
        statistics.physicalPlusSwap = statistics.physicalMemory + statistics.swapTotal;
        statistics.freePlusSwapFree = statistics.freeMemory + statistics.swapFree;
    }

    void getHostStatistics(HostStatistics& statistics)
    {
        struct sysinfo info;
        if (sysinfo(&info) == 0) {
            // The amounts come in units of mem_unit bytes so that they fit
            // the kernel's longs; widen before multiplying.
            uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
            setHostMemory(statistics, info.totalram, info.freeram, info.totalswap, info.freeswap, unit);
        } else {
            // Writes zeros rather than keeping stale values, unlike the process record.
            setHostMemory(statistics, 0, 0, 0, 0, 1);
        }
    }

    void initStatistics() {}

    std::string errorText(int error) { return std::strerror(error); }

    double processorSeconds()
    {
        return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
    }
}
