#ifndef KORVAL_FILTERS_TRACE_H
#define KORVAL_FILTERS_TRACE_H

#include "base/Object.h"
#include "runtime/ConstEdgeArray.h"

#include <deque>

/**
 * A recorded path as a cursor over its transitions. A trace's cursor is
 * moved only by its owner; traces share nothing with the store that made
 * them.
 */
class Trace : public base::Object
{
public:
    /** The cursor on the first step. */
    virtual void reset() = 0;
    /** One step on; nothing at the end. */
    virtual void next() = 0;
    /** Number of steps. */
    virtual int length() = 0;
    /** The transition under the cursor; the empty transition at the end. */
    virtual ConstEdgeArray current() = 0;
    /** The cursor is past the last step. */
    virtual bool atEnd() = 0;

    /** The shared transition of no edges. */
    static ConstEdgeArray emptyEdges() noexcept;
};

/** No steps at all: "no trace". */
class NullTrace : public Trace
{
public:
    void reset() override {}
    void next() override {}
    int length() override { return 0; }
    ConstEdgeArray current() override { return emptyEdges(); }
    bool atEnd() override { return true; }
};

/** The steps of a trace store, in order. */
class MTSTrace : public Trace
{
public:
    void reset() override { cursor = 0; }
    void next() override
    {
        if (cursor < steps.size()) {
            ++cursor;
        }
    }
    int length() override { return static_cast<int>(steps.size()); }
    ConstEdgeArray current() override { return cursor < steps.size() ? steps[cursor] : emptyEdges(); }
    bool atEnd() override { return cursor >= steps.size(); }

    /** Puts a step before the others; the store builds a trace backwards. */
    void prepend(ConstEdgeArray edges) { steps.push_front(edges); }

private:
    std::deque<ConstEdgeArray> steps;
    size_t cursor = 0;
};

/** The steps of one trace, then those of another. */
class ConcatTrace : public Trace
{
public:
    /** Plays first from where its cursor stands; neither trace is reset. */
    ConcatTrace(base::Pointer<Trace> first, base::Pointer<Trace> second);

    void reset() override;
    void next() override;
    int length() override { return first->length() + second->length(); }
    ConstEdgeArray current() override { return playing ? playing->current() : emptyEdges(); }
    bool atEnd() override { return !playing; }

private:
    /** Moves past traces that have nothing left to play. */
    void skipFinished();

    base::Pointer<Trace> first;
    base::Pointer<Trace> second;
    base::Pointer<Trace> playing;
};

/** b when a has no step, a when b has none, else both in a row. */
base::Pointer<Trace> concatTraces(base::Pointer<Trace> a, base::Pointer<Trace> b);

#endif
