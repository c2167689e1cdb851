#ifndef KORVAL_CHECKER_DFSSTACK_H
#define KORVAL_CHECKER_DFSSTACK_H

#include "base/HashTable.h"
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
class DFSStack : public pipeline::AbstractFilter<Successor, IndexPair>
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
    explicit DFSStack(PassedList* passed);
    DFSStack(const DFSStack&) = delete;
    DFSStack& operator=(const DFSStack&) = delete;
    /** Clears, then frees the entries kept for reuse. */
    ~DFSStack() override;

    /** "verifier:JOB" (AbstractJob*): where a refinement over its limit is reported. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Reports a lasso when the successor closes one; pushes it in every case. Always true. */
    bool tryPut(Successor* successor) override;

    /** The top state goes to the passed list and back to its pool. */
    void pop();
    /** Every state back to its pool, none to the passed list. */
    void clear();
    /**
     * The top state went back to its pool elsewhere (a stage that failed on
     * it): the entry forgets it, so that it is not returned a second time.
     */
    void disownTop(const SymbolicState* state) noexcept;

    bool empty() const noexcept { return top == nullptr; }
    size_t depth() const noexcept { return table.size(); }
    /** The state of the top entry; null when empty. */
    SymbolicState* topState() const noexcept;

private:
    struct Entry : base::HashTable::node
    {
        SymbolicState* state = nullptr;
        ConstEdgeArray edges;
        base::Pointer<Expression> expression;
        Entry* below = nullptr;
    };

    /** One step of the loop, backwards from its end. */
    struct Element
    {
        ConstEdgeArray edges;
        Expression* expression;
        SymbolicState* state;
        dbm::fed_t zone;
    };

    bool findCycle(const Entry& head, const Successor& successor);
    /** The valuations of source from which after's transition leads into after's zone. */
    void stepBack(SymbolicState& source, const Element& after, dbm::fed_t& out);
    void push(uint32_t hash, Successor& successor);
    /** Unlinks the top entry and keeps it for reuse; returns its state. */
    SymbolicState* unlinkTop();

    base::HashTable table;
    Entry* top = nullptr;
    PassedList* passed;
    AbstractJob* job = nullptr;
    std::vector<Entry*> spare;          // popped entries, reused by push
    std::vector<Element> path;          // scratch of the loop test
    std::vector<uint32_t> locationIds;  // scratch of the hash
};

#endif
