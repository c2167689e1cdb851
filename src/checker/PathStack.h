#ifndef KORVAL_CHECKER_PATHSTACK_H
#define KORVAL_CHECKER_PATHSTACK_H

#include "base/HashTable.h"
#include "dbm/Federation.h"
#include "filters/SuccessorToSymbolicStateFilter.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <vector>

class PassedList;
class SymbolicState;

/**
 * The states of the current path of a depth-first search, found by a hash of
 * their discrete part rather than by walking the path. An entry owns its
 * state from push to pop; a popped state is fully explored and goes to the
 * passed list.
 */
class PathStack
{
public:
    /** The list that receives popped states (not owned). */
    explicit PathStack(PassedList* passed) : passed(passed) {}
    PathStack(const PathStack&) = delete;
    PathStack& operator=(const PathStack&) = delete;
    /** Clears, then frees the entries kept for reuse. */
    ~PathStack();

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
    SymbolicState* topState() const noexcept { return top != nullptr ? top->state : nullptr; }

protected:
    struct Entry : base::HashTable::node
    {
        SymbolicState* state = nullptr;
        ConstEdgeArray edges;
        base::Pointer<Expression> expression;
        Entry* below = nullptr;
        /** Entries below it: 0 at the bottom of the path. */
        size_t position = 0;
    };

    /** One step of a loop, backwards from its end. */
    struct Element
    {
        ConstEdgeArray edges;
        Expression* expression;
        SymbolicState* state;
        dbm::fed_t zone;
    };

    /** The valuations of source from which after's transition leads into after's zone (delayed first unless urgent). */
    static void stepBack(SymbolicState& source, const Element& after, dbm::fed_t& out);
    /** The hash under which the state's entry is filed. */
    uint32_t hashOf(const SymbolicState& state);
    /** A new top entry takes the successor's state, edges and a counted reference to its expression. */
    void push(uint32_t hash, Successor& successor);
    /** Unlinks the top entry and keeps it for reuse; returns its state. */
    SymbolicState* unlinkTop();

    base::HashTable table;
    Entry* top = nullptr;
    PassedList* passed;

private:
    std::vector<Entry*> spare;          // popped entries, reused by push
    std::vector<uint32_t> locationIds;  // scratch of the hash
};

/**
 * Hands a newly pushed path state to the transition stage. A transition
 * stage that fails returns its state to the pool; the path stack then must
 * not return it again.
 */
class PathStateFilter : public SuccessorToSymbolicStateFilter
{
public:
    explicit PathStateFilter(PathStack* stack) : stack(stack) {}

    bool tryPut(Successor* successor) override;

private:
    PathStack* stack;
};

#endif
