#ifndef KORVAL_CHECKER_ROBUSTWAITINGSTACK_H
#define KORVAL_CHECKER_ROBUSTWAITINGSTACK_H

#include "pipeline/Buffer.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <deque>
#include <vector>

/**
 * A transition waiting in the robust search, with what the path stack needs
 * to bound the unfolding of loops: how many transitions its source state
 * had, the unfolding bound carried from the source, and whether the source
 * was included in a state of the path when it was pushed.
 */
struct RSuccessor : Successor
{
    int32_t siblings = 1;
    int32_t unfoldingBound = 1;
    bool sourceMatched = false;

    RSuccessor() = default;
    RSuccessor(SymbolicState* state, ConstEdgeArray edges) : Successor(state, edges) {}
};

/**
 * The untried transitions of the robust search, taken last in, first out.
 * The transitions of one source state arrive as a batch closed by an end
 * marker; only then do they go on the stack, each knowing the batch's size.
 * The path stack sets the current bound and matched flag before the source
 * state is expanded. Records do not own their states.
 */
class RWaitingStack : public pipeline::Buffer<Successor, RSuccessor>
{
public:
    RWaitingStack() = default;
    RWaitingStack(const RWaitingStack&) = delete;
    RWaitingStack& operator=(const RWaitingStack&) = delete;

    /** A transition joins the pending batch; an end marker moves the batch onto the stack. Always true. */
    bool tryPut(Successor* successor) override;
    /** Moves the newest record into the item; false, leaving the item alone, when empty. */
    bool tryGet(RSuccessor& item) override;
    /** Pushes a record as it is (the re-entry of an enlarged state). */
    void push(const RSuccessor& record) { stack.push_back(record); }
    int32_t size() override { return static_cast<int32_t>(stack.size()); }
    /** Forgets the stacked records and the pending batch; the states are not touched. */
    void clear() noexcept;

    /** What the records of the next batch carry from their source state. */
    void setCurrent(int32_t bound, bool matched) noexcept
    {
        currentBound = bound;
        currentMatched = matched;
    }
    int32_t getCurrentBound() const noexcept { return currentBound; }
    bool getCurrentMatched() const noexcept { return currentMatched; }

private:
    std::deque<RSuccessor> stack;
    std::vector<RSuccessor> pending;
    int32_t currentBound = 1;
    bool currentMatched = false;
};

#endif
