#ifndef KORVAL_STORAGE_WAITINGSTACK_H
#define KORVAL_STORAGE_WAITINGSTACK_H

#include "pipeline/Buffer.h"
#include "runtime/Successor.h"

#include <cstdint>
#include <deque>

/**
 * The untried transitions of a depth-first search: one record per enabled
 * transition of a state, handed back last in, first out. A record keeps
 * the source state (not owned: it belongs to the search's stack while the
 * record waits) and the interned transition; the successor state is
 * computed only when the record is taken.
 */
class WaitingStack : public pipeline::Buffer<Successor, Successor>
{
public:
    WaitingStack() = default;
    WaitingStack(const WaitingStack&) = delete;
    WaitingStack& operator=(const WaitingStack&) = delete;

    /**
     * Keeps {state, interned edges, condition}; an end marker (no edges) is
     * ignored. Always true. The state is not taken over. The condition is
     * where the transition may be taken (set by the liveness transition
     * stage on models with priorities or guarded broadcast receivers): the
     * successor stage applies it when the record is taken.
     */
    bool tryPut(Successor* successor) override;
    /** Moves the newest record into the item; false, leaving the item alone, when empty. */
    bool tryGet(Successor& item) override;
    int32_t size() override { return static_cast<int32_t>(records.size()); }
    /** Forgets every record; the states are not touched. */
    void clear() noexcept { records.clear(); }

private:
    std::deque<Successor> records;
};

#endif
