#ifndef KORVAL_FILTERS_TRACESTORE_H
#define KORVAL_FILTERS_TRACESTORE_H

#include "base/Object.h"
#include "filters/Trace.h"
#include "runtime/ConstEdgeArray.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

/**
 * The way back to every recorded state: one entry per stored successor,
 * holding the transition that produced it and the entry of the state it came
 * from. A state carries its entry's index (SymbolicState::traceIndex), so a
 * goal found by a search can be turned into the transitions that reach it.
 */
class TraceStore : public base::Object
{
public:
    /** Records a transition from the state of entry parent (-1: a root); returns the new index. */
    virtual int add(ConstEdgeArray edges, int parent) = 0;
    /** Drops the newest entry. */
    virtual void removeLast() = 0;
    /** The transitions from the root to the state of the entry; a NullTrace for -1. */
    virtual base::Pointer<Trace> createTrace(int index) = 0;
    /** The transitions from the state of entry from to that of entry to. */
    virtual base::Pointer<Trace> createTrace(int from, int to) = 0;
    /** The entry of the state the transition of the entry came from; -1 for a root. */
    virtual int parent(int index) = 0;
    /** The bytes the store holds for its entries; read without walking them. */
    virtual uint64_t getBytesInUse() const noexcept = 0;
};

/** Two trace-store indices: a lasso (loop start, loop end) or a report on one state (i, i). */
typedef std::pair<int32_t, int32_t> IndexPair;

/** The trace store in memory; indices count from 0 in insertion order. */
class MemoryTraceStore : public TraceStore
{
public:
    /** Throws Bug for a parent that is neither -1 nor an existing entry. */
    int add(ConstEdgeArray edges, int parent) override;
    /** Throws Bug on an empty store. */
    void removeLast() override;
    /** Throws Bug for an index that is neither -1 nor an existing entry. */
    base::Pointer<Trace> createTrace(int index) override;
    /**
     * A NullTrace when from = to, to = -1, or either is not below the entry
     * count; throws Bug when to does not descend from from, or to < -1.
     */
    base::Pointer<Trace> createTrace(int from, int to) override;
    /** Throws Bug for an index that is not an entry's. */
    int parent(int index) override;

    /** The chunks allocated so far, whole (removeLast keeps them). */
    uint64_t getBytesInUse() const noexcept override;

    /** Number of entries. */
    size_t size() const noexcept { return count; }

private:
    struct Entry
    {
        /** The interned transition; null for a root. */
        ConstEdgeArray edges;
        /** The entry of the predecessor; always below this entry's index, -1 for a root. */
        int32_t parent;
    };

    // Entries live in fixed chunks that never move, so a growing store
    // neither copies its entries nor allocates for each of them. A chunk
    // emptied by removeLast is kept for the next add.
    static constexpr size_t chunkBits = 12;
    static constexpr size_t chunkSize = size_t(1) << chunkBits;

    Entry& at(size_t index) noexcept { return chunks[index >> chunkBits][index & (chunkSize - 1)]; }

    std::vector<std::unique_ptr<Entry[]>> chunks;
    size_t count = 0;
};

#endif
