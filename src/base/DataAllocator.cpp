#include "base/DataAllocator.h"

#include "base/FileStreamBuffer.h"
#include "base/Printers.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#define KORVAL_MAPPED_POOLS 1
#else
#define KORVAL_MAPPED_POOLS 0
#endif

namespace base
{
    DataAllocator::DataAllocator()
        : freeLists(new uint32_t*[INITIAL_FREE_LISTS]()), freeListCount(INITIAL_FREE_LISTS)
    {
        try {
            pools = static_cast<Pool*>(DataAllocator::mapPool());
        } catch (...) {
            delete[] freeLists;
            throw;
        }
        pools->previous = nullptr;
        bump = pools->words;
        poolEnd = pools->words + POOL_WORDS;
        numberNewestPool();
    }

    DataAllocator::~DataAllocator()
    {
        while (pools != nullptr) {
            Pool* previous = pools->previous;
            deletePool(pools);
            pools = previous;
        }
        delete[] freeLists;
    }

    namespace
    {
        // A few released pools are kept for the next allocators. The
        // server answers check after check, each with fresh stores (a
        // liveness check has two at once); taking the last check's pools
        // spares mapping them and faulting their pages in again. Their
        // pages are not value-initialised: they are only touched when
        // handed out. A check that needed more pools gives the rest back.
        constexpr int SPARE_POOLS = 4;
        std::atomic<void*> sparePools[SPARE_POOLS];

        void* takeSparePool() noexcept
        {
            for (std::atomic<void*>& slot : sparePools) {
                if (void* pool = slot.exchange(nullptr)) {
                    return pool;
                }
            }
            return nullptr;
        }

        bool keepSparePool(void* pool) noexcept
        {
            for (std::atomic<void*>& slot : sparePools) {
                void* none = nullptr;
                if (slot.compare_exchange_strong(none, pool)) {
                    return true;
                }
            }
            return false;
        }
    }

    // Pools come straight from the system where it can map memory: the
    // heap (or a checking allocator, which marks every byte of a block on
    // allocation and release) has nothing to add for a block this size.
    void* DataAllocator::mapPool()
    {
        if (void* spare = takeSparePool()) {
            return spare;
        }
#if KORVAL_MAPPED_POOLS
        void* memory = ::mmap(nullptr, sizeof(Pool), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return memory;
#else
        return ::operator new(sizeof(Pool));
#endif
    }

    void DataAllocator::deletePool(Pool* pool) noexcept
    {
        if (keepSparePool(pool)) {
            return;
        }
#if KORVAL_MAPPED_POOLS
        ::munmap(pool, sizeof(Pool));
#else
        ::operator delete(pool);
#endif
    }

    uint32_t* DataAllocator::allocateFromNewPool(uint32_t n)
    {
        // A pool of the usual size cannot hold a larger block.
        if (n > POOL_WORDS) {
            throw std::bad_alloc();
        }
        // Everything that can fail comes first, so that a failure leaves
        // the allocator as it was.
        const uint32_t rest = static_cast<uint32_t>(poolEnd - bump);
        Pool* pool = static_cast<Pool*>(mapPool());
        if (rest >= MIN_BLOCK && rest >= freeListCount) {
            try {
                growFreeLists(rest + 8);
            } catch (...) {
                deletePool(pool);
                throw;
            }
        }
        // The rest of the newest pool becomes one free block; a rest too
        // small to hold the free-list link is left unused.
        if (rest >= MIN_BLOCK) {
            setNextFree(bump, freeLists[rest]);
            freeLists[rest] = bump;
        }
        pool->previous = pools;
        pools = pool;
        bump = pool->words + n;
        poolEnd = pool->words + POOL_WORDS;
        numberNewestPool();
        return pool->words;
    }

    void DataAllocator::numberNewestPool() noexcept
    {
        newestNumber = poolsCreated++;
        if (newestNumber >= POSITION_POOLS) {
            return;
        }
        numbered[newestNumber] = pools;
        // Insertion into the address order: at most POSITION_POOLS entries, once per pool.
        std::less<const Pool*> below;
        uint32_t i = newestNumber;
        for (; i > 0 && below(pools, numbered[byAddress[i - 1]]); --i) {
            byAddress[i] = byAddress[i - 1];
        }
        byAddress[i] = newestNumber;
    }

    uint32_t DataAllocator::positionInOlderPool(const uint32_t* p) const
    {
        const uint32_t count = std::min(poolsCreated, POSITION_POOLS);
        std::less<const uint32_t*> below;
        // The last pool in address order that starts at or before p.
        uint32_t low = 0;
        uint32_t high = count;
        while (low < high) {
            const uint32_t middle = (low + high) / 2;
            if (below(p, numbered[byAddress[middle]]->words)) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        if (low > 0) {
            const uint32_t number = byAddress[low - 1];
            const uint32_t* words = numbered[number]->words;
            if (number < positionReach && below(p, words + POOL_WORDS)) {
                return position(number, static_cast<uint32_t>(p - words));
            }
        }
        // A pool past the reach of positions, or no allocated word at all.
        throw std::bad_alloc();
    }

    void DataAllocator::growFreeLists(uint32_t entries)
    {
        uint32_t** larger = new uint32_t*[entries]();
        std::copy(freeLists, freeLists + freeListCount, larger);
        delete[] freeLists;
        freeLists = larger;
        freeListCount = entries;
    }

    uint32_t DataAllocator::getPoolCount() const noexcept
    {
        uint32_t count = 0;
        for (const Pool* pool = pools; pool != nullptr; pool = pool->previous) {
            ++count;
        }
        return count;
    }

    bool DataAllocator::isAllocated(const void* pointer, uint32_t n) const
    {
        const uint32_t* p = static_cast<const uint32_t*>(pointer);
        std::less<const uint32_t*> below;
        bool inside = !below(p, pools->words) && below(p, bump);
        for (const Pool* pool = pools->previous; !inside && pool != nullptr; pool = pool->previous) {
            inside = !below(p, pool->words) && below(p, pool->words + POOL_WORDS);
        }
        if (!inside) {
            return false;
        }
        n = std::max(n, MIN_BLOCK);
        if (n >= freeListCount) {
            return true;
        }
        for (const uint32_t* free = freeLists[n]; free != nullptr; free = nextFree(free)) {
            if (free == p) {
                return false;
            }
        }
        return true;
    }

    void DataAllocator::reset()
    {
        Pool* older = pools->previous;
        while (older != nullptr) {
            Pool* previous = older->previous;
            deletePool(older);
            older = previous;
        }
        pools->previous = nullptr;
        bump = pools->words;
        poolEnd = pools->words + POOL_WORDS;
        std::fill(freeLists, freeLists + freeListCount, nullptr);
        wordsInUse = 0;
        // The pool kept becomes the first again.
        poolsCreated = 0;
        numberNewestPool();
    }

    uint64_t DataAllocator::freeListBytes(uint32_t j) const noexcept
    {
        uint64_t bytes = 0;
        for (const uint32_t* free = freeLists[j]; free != nullptr; free = nextFree(free)) {
            bytes += 4 * static_cast<uint64_t>(j);
        }
        return bytes;
    }

    void DataAllocator::printStatistics(std::ostream& out) const
    {
        const uint64_t poolCount = getPoolCount();
        const uint64_t poolBytes = 4 * static_cast<uint64_t>(POOL_WORDS);
        const uint64_t current = 4 * static_cast<uint64_t>(poolEnd - bump);
        const uint64_t inUse = getBytesInUse();
        const uint64_t deallocated = poolCount * poolBytes - current - inUse;

        out << "DataAllocator stats: " << poolCount << " pools allocated\n";
        base_printSizeLine(out, "Total memory             ", poolCount * poolBytes);
        base_printSizeLine(out, "Memory allocated         ", inUse);
        base_printSizeLine(out, "Available in current pool", current);
        base_printSizeLine(out, "Deallocated available    ", deallocated);
        out << "Details of deallocated memory:";
        for (uint32_t j = 0; j < freeListCount; ++j) {
            uint64_t bytes = freeListBytes(j);
            if (bytes != 0) {
                out << " [" << j << "]=";
                base_printSize(out, bytes);
            }
        }
        out << '\n';
    }

    void DataAllocator::printStatistics(FILE* file) const
    {
        io::FileStreamBuffer buffer(file);
        std::ostream out(&buffer);
        printStatistics(out);
    }
}

uint32_t* base_newWords(uint32_t n, void*)
{
    return new uint32_t[n];
}

void base_deleteWords(uint32_t* block, uint32_t, void*)
{
    delete[] block;
}
