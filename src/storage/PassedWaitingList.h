#ifndef KORVAL_STORAGE_PASSEDWAITINGLIST_H
#define KORVAL_STORAGE_PASSEDWAITINGLIST_H

#include "base/Object.h"
#include "pipeline/Buffer.h"
#include "pipeline/ConnectableCollection.h"
#include "pipeline/Generator.h"
#include "pipeline/Source.h"
#include "runtime/Successor.h"

#include <cstdint>

class SymbolicState;

/**
 * A stored state handed out by a list. It is valid until the next tryGet or
 * clear of the list that gave it.
 */
class SymbolicStateReference : public base::Object
{
public:
    /** Fills the state with the referenced stored state. */
    virtual void getState(SymbolicState* state) = 0;
    /** Ends the use: with discard the stored state is erased, otherwise it becomes passed. */
    virtual void release(bool discard) = 0;
};

/**
 * The store of a symbolic search. As a sink of successors it keeps only the
 * zones that no stored state covers, stores them as waiting states and
 * passes the successor on to its sink; as a source it hands out one waiting
 * state at a time.
 */
class PassedWaitingList : public pipeline::Generator<Successor>,
                          public pipeline::Buffer<Successor, SymbolicStateReference*>
{
public:
    void setSink(pipeline::Sink<Successor>* next) override { sink = next; }
    /** A new source over every stored state, owned by the caller; null when the list cannot enumerate. */
    virtual pipeline::Source<SymbolicStateReference*>* enumerate() = 0;
    /** Forgets every stored and waiting state. */
    virtual void clear() = 0;
    virtual int32_t getStoredCount() { return 0; }
    virtual void putBack(SymbolicState*) {}
    virtual void removeState(SymbolicState*) {}

protected:
    pipeline::Sink<Successor>* sink = nullptr;
};

/** A list that owns components (its search orders) and hands them its settings. */
class CompoundPassedWaitingList : public PassedWaitingList
{
public:
    void setProperty(const base::PropertyKey* key, void* value) override { members.setProperty(key, value); }
    void prepare() override { members.prepare(); }
    void unprepare() override { members.unprepare(); }

protected:
    pipeline::ConnectableCollection members;
};

#endif
