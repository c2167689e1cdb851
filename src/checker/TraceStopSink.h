#ifndef KORVAL_CHECKER_TRACESTOPSINK_H
#define KORVAL_CHECKER_TRACESTOPSINK_H

#include "filters/TraceStore.h"
#include "pipeline/Sink.h"

/**
 * The end of a liveness or leads-to check: records the index pair of what
 * the checker found and stops it ("verifier:STOP"). A later pair replaces
 * an earlier one.
 */
class TraceStopSink : public pipeline::Sink<IndexPair>
{
public:
    explicit TraceStopSink(pipeline::Connectable* pipeline) : pipeline(pipeline) {}

    bool tryPut(IndexPair* pair) override;

    bool isFound() const noexcept { return found; }
    int32_t getFirst() const noexcept { return first; }
    int32_t getSecond() const noexcept { return second; }

private:
    int32_t first = -1;
    int32_t second = -1;
    pipeline::Connectable* pipeline;   // not owned
    bool found = false;
};

#endif
