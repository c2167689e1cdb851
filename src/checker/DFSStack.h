#ifndef KORVAL_CHECKER_DFSSTACK_H
#define KORVAL_CHECKER_DFSSTACK_H

#include "checker/PathStack.h"
#include "filters/TraceStore.h"
#include "dbm/Federation.h"
#include "pipeline/Filter.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <vector>

class AbstractJob;
class PassedList;
class SymbolicState;

/**
 * The states of the current path of a liveness search, with the loop test.
 * A successor with the discrete part of a state on the path, whose zone
 * meets that state's and from which some valuation can run around the loop
 * forever, closes a lasso: (the path state's index, the successor's index)
 * goes to the sink. Every successor is pushed, the one closing a lasso too,
 * so that the stack owns each state it was given until pop or clear.
 *
 * Path states are found by a hash of the discrete part, not by walking the
 * path. The stack never refuses a successor.
 */
class DFSStack : public pipeline::AbstractFilter<Successor, IndexPair>, public PathStack
{
public:
    /**
     * Passes of the loop refinement before the check gives up with
     * "$Refinement_limit_exceeded": every pass shrinks some zone of the loop,
     * so a real model needs far fewer; the bound only guards against a
     * refinement that would not end in reasonable time.
     */
    static constexpr unsigned MAX_REFINEMENT_PASSES = 10000;

    /** The list that receives popped states (not owned). */
    explicit DFSStack(PassedList* passed) : PathStack(passed) {}

    /** "verifier:JOB" (AbstractJob*): where a refinement over its limit is reported. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Reports a lasso when the successor closes one; pushes it in every case. Always true. */
    bool tryPut(Successor* successor) override;

private:
    bool findCycle(const Entry& head, const Successor& successor);

    AbstractJob* job = nullptr;
    std::vector<Element> path;          // scratch of the loop test
};

#endif
