#ifndef KORVAL_SIMULATION_CONCRETETRANS_H
#define KORVAL_SIMULATION_CONCRETETRANS_H

#include "base/RandomGenerator.h"
#include "base/StampedTable.h"
#include "pipeline/Filter.h"
#include "runtime/ConcreteState.h"
#include "simulation/ConcreteDelay.h"
#include "simulation/SimuError.h"

#include <cstdint>
#include <vector>

class Edge;

/**
 * The second half of a simulation step: fires one transition that the
 * process chosen by the delay stage can initiate now, in place on the
 * state, and passes the state on. Every synchronisation behaves as a
 * broadcast: the sender moves even when nobody receives, and every other
 * process with an enabled receiving edge on the channel moves with it; a
 * process with two such edges makes the model input-nondeterministic.
 * Branchpoints choose their branch by weight.
 *
 * A step allocates nothing: the candidate, weight, branch and transition
 * arrays are sized by prepare(). Its work is linear in the process's
 * edges: each branch group keeps its own chain of members.
 */
class ConcreteTrans : public pipeline::AbstractFilter<ConcreteSuccessor, ConcreteState>, public SimuError
{
public:
    ConcreteTrans();
    ConcreteTrans(const ConcreteTrans&) = delete;
    ConcreteTrans& operator=(const ConcreteTrans&) = delete;

    /** SYSTEM (System*) and FEEDBACK (std::string*). */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Sizes the tables from the system; after SYSTEM, before the first tryPut. */
    void prepare() override;
    /**
     * Fires at most one transition of the successor's process; true at once
     * when it names none, false after a reported fault, else the next
     * sink's answer.
     */
    bool tryPut(ConcreteSuccessor* successor) override;

    // Set by the owning checker.
    /** Incremented for every fired transition. */
    int* stepCounter = nullptr;
    /** The delay stage's cache flags: the entries of the processes that move are cleared. */
    unsigned char* delayCache = nullptr;

private:
    /** Puts the chosen edge (or its branch) first in the transition; false when its branch group weighs 0. */
    bool take(ConcreteState& state, size_t candidate);
    /** Appends the receivers of a send on the channel; false after an input-determinism fault. */
    bool collectReceivers(ConcreteState& state, int32_t sender, int32_t channel, size_t& length);
    void forget(int32_t process) noexcept
    {
        if (delayCache != nullptr) {
            delayCache[process] = 0;
        }
    }

    /** An enabled edge of the moving process that belongs to a branch group. */
    struct BranchMember
    {
        Edge* edge;
        int64_t weight;
        /** The next member of the same group in members, or -1. */
        int32_t next;
    };

    /** The members of one branch group in one step: first and last in members, -1 for none. */
    struct BranchGroup
    {
        int32_t first = -1;
        int32_t last = -1;
    };

    size_t processCount = 0;
    std::vector<Edge*> transition;
    std::vector<Edge*> candidates;
    std::vector<int32_t> candidateSyncs;
    std::vector<BranchMember> members;
    size_t memberCount = 0;
    /** Indexed by Edge::branch, emptied every step at no cost. */
    base::StampedTable<BranchGroup> groups;
    /** The synchronisation of the edge put first in the transition. */
    int32_t chosenSync = 0;
    base::RandomGenerator random;
};

#endif
