/*
 * Keeps trace-store entries in fixed chunks, numbered in insertion order, and rebuilds a trace by
 * following parent links back towards a root. Each transition is prepended, so the trace reads
 * forward. add accepts only older parents, so every walk ends, and removeLast only lowers the
 * count and keeps the chunks.
 */
#include "filters/TraceStore.h"

#include "base/Exceptions.h"

#include <limits>

int MemoryTraceStore::add(ConstEdgeArray edges, int parent)
{
    // Parents always name older entries, so every walk towards a root ends
    // and stays within the store.
    if (parent < -1 || static_cast<size_t>(parent + 1) > count) {
        throw Bug("Invalid parent in call to MemoryTraceStore::add");
    }
    if (count >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        throw std::bad_alloc();
    }
    // A chunk is added only when count reaches the start of one not yet allocated: count 4096 with
    // one chunk gives 4096 >> 12 = 1 = chunks.size(). After removeLast the chunk already exists
    // and is reused.
    if ((count >> chunkBits) == chunks.size()) {
        chunks.emplace_back(new Entry[chunkSize]);
    }
    at(count) = {edges, parent};
    return static_cast<int>(count++);
}

void MemoryTraceStore::removeLast()
{
    if (count == 0) {
        throw Bug("MemoryTraceStore::removeLast on an empty store");
    }
    --count;
}

base::Pointer<Trace> MemoryTraceStore::createTrace(int index)
{
    if (index == -1) {
        return new NullTrace();
    }
    if (index < -1 || static_cast<size_t>(index) >= count) {
        throw Bug("Invalid index in call to MemoryTraceStore::createTrace");
    }
    MTSTrace* trace = new MTSTrace();
    base::Pointer<Trace> result(trace);
    // The root's step is not prepended: for entry 5 with parents 5 → 2 → 0 (root), the trace holds
    // the steps of 5 and 2.
    for (size_t i = static_cast<size_t>(index); at(i).parent != -1; i = static_cast<size_t>(at(i).parent)) {
        trace->prepend(at(i).edges);
    }
    trace->reset();
    return result;
}

base::Pointer<Trace> MemoryTraceStore::createTrace(int from, int to)
{
    if (to < -1) {
        throw Bug("Invalid arguments in call to MemoryTraceStore::createTrace");
    }
    if (from == to || to == -1 || (from >= 0 && static_cast<size_t>(from) >= count) ||
        static_cast<size_t>(to) >= count) {
        return new NullTrace();
    }
    MTSTrace* trace = new MTSTrace();
    base::Pointer<Trace> result(trace);
    int i = to;
    do {
        const Entry& entry = at(static_cast<size_t>(i));
        // Reaching a root before from means that to does not descend from from.
        if (entry.parent == -1) {
            throw Bug("Invalid arguments in call to MemoryTraceStore::createTrace");
        }
        trace->prepend(entry.edges);
        i = entry.parent;
    } while (i != from);
    trace->reset();
    return result;
}

uint64_t MemoryTraceStore::getBytesInUse() const noexcept
{
    return static_cast<uint64_t>(chunks.size()) * (chunkSize * sizeof(Entry)) +
           static_cast<uint64_t>(chunks.capacity()) * sizeof(chunks[0]);
}

int MemoryTraceStore::parent(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= count) {
        throw Bug("Invalid index in call to MemoryTraceStore::parent");
    }
    return at(static_cast<size_t>(index)).parent;
}
