#include "filters/TraceStore.h"

#include "base/Exceptions.h"

#include <limits>

int MemoryTraceStore::add(ConstEdgeArray edges, int parent)
{
    // Parents always name older entries, so every walk towards a root ends
    // and stays within the store.
    if (parent < -1 || static_cast<size_t>(parent + 1) > entries.size()) {
        throw Bug("Invalid parent in call to MemoryTraceStore::add");
    }
    if (entries.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        throw std::bad_alloc();
    }
    const int index = static_cast<int>(entries.size());
    entries.push_back({edges, parent});
    return index;
}

void MemoryTraceStore::removeLast()
{
    if (entries.empty()) {
        throw Bug("MemoryTraceStore::removeLast on an empty store");
    }
    entries.pop_back();
}

base::Pointer<Trace> MemoryTraceStore::createTrace(int index)
{
    if (index == -1) {
        return new NullTrace();
    }
    if (index < -1 || static_cast<size_t>(index) >= entries.size()) {
        throw Bug("Invalid index in call to MemoryTraceStore::createTrace");
    }
    MTSTrace* trace = new MTSTrace();
    base::Pointer<Trace> result(trace);
    for (int i = index; entries[i].parent != -1; i = entries[i].parent) {
        trace->prepend(entries[i].edges);
    }
    trace->reset();
    return result;
}

base::Pointer<Trace> MemoryTraceStore::createTrace(int from, int to)
{
    if (to < -1) {
        throw Bug("Invalid arguments in call to MemoryTraceStore::createTrace");
    }
    const size_t count = entries.size();
    if (from == to || to == -1 || (from >= 0 && static_cast<size_t>(from) >= count) ||
        static_cast<size_t>(to) >= count) {
        return new NullTrace();
    }
    MTSTrace* trace = new MTSTrace();
    base::Pointer<Trace> result(trace);
    int i = to;
    do {
        if (entries[i].parent == -1) {
            throw Bug("Invalid arguments in call to MemoryTraceStore::createTrace");
        }
        trace->prepend(entries[i].edges);
        i = entries[i].parent;
    } while (i != from);
    trace->reset();
    return result;
}
