#ifndef KORVAL_SERVER_TRANSITIONPRINTING_H
#define KORVAL_SERVER_TRANSITIONPRINTING_H

#include "pipeline/Filter.h"
#include "pipeline/Sink.h"
#include "runtime/ConstEdgeArray.h"
#include "runtime/Successor.h"
#include "runtime/SymbolicState.h"

#include <ostream>

class Server;
class System;

/** Gives a pooled state back when the scope ends. */
class PooledStateGuard
{
public:
    explicit PooledStateGuard(SymbolicState* state) : state(state) {}
    PooledStateGuard(const PooledStateGuard&) = delete;
    PooledStateGuard& operator=(const PooledStateGuard&) = delete;
    ~PooledStateGuard()
    {
        if (state != nullptr) {
            state->recycle();
        }
    }

    /** The state is handed on: it is no longer given back here. */
    void release() noexcept { state = nullptr; }

private:
    SymbolicState* state;
};


/** The edge count, a blank, one line per edge, then a line feed, "." and a line feed. */
void writeTransitionText(std::ostream& out, ConstEdgeArray edges);

/**
 * Splits every successor into one per zone and records, for each, the
 * source restricted to the transition's guards (filled in by the successor
 * stage further down through "verifier:RECORD_SOURCE"). A zone that passes
 * the guards but yields no successor further down is written as a record
 * "2": the recorded source and the transition text.
 */
class SourceFilter : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    /** The recorded source is taken from the system's pool and given back on destruction. */
    SourceFilter(Server& server, System* system);
    SourceFilter(const SourceFilter&) = delete;
    SourceFilter& operator=(const SourceFilter&) = delete;
    ~SourceFilter() override;

    SymbolicState* getSource() const { return source; }

    /** True when at least one zone was accepted further down; the incoming state goes back to the pool. */
    bool tryPut(Successor* successor) override;

private:
    Server& server;
    SymbolicState* source;
};

/**
 * Writes a record "0" for every zone of a successor: the recorded source,
 * the transition text and the successor in that zone. Never refuses.
 */
class PrintTransitionSink : public pipeline::Sink<Successor>
{
public:
    PrintTransitionSink(Server& server, const SourceFilter& source) : server(server), source(source) {}

    bool tryPut(Successor* successor) override;

private:
    Server& server;
    const SourceFilter& source;
};

#endif
