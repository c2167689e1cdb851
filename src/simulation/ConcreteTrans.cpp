/*
 * Performs the transition half of a step for the process the delay stage chose. tryPut lists that
 * process's enabled non-receiving edges; each branch group is represented by its first member
 * whose guard holds, and the members of each group are chained through members. A candidate is
 * picked uniformly, and take then draws one member of its group by weight. A positive sync adds
 * matching receivers from the other processes. Locations then change, updates run and invariants
 * are checked before the state reaches the sink. prepare must run after SYSTEM and before tryPut.
 */
#include "simulation/ConcreteTrans.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"

#include <algorithm>
#include <limits>

namespace
{
    /** Uniform in [0, total - 1] for a total of up to 63 bits. */
    uint64_t drawBelow(base::RandomGenerator& random, uint64_t total)
    {
        // A total up to 2^32 fits a single draw, since uniformInt gets total - 1.
        if (total <= (uint64_t(1) << 32)) {
            return random.uniformInt(static_cast<uint32_t>(total - 1));
        }
        // Two full 32-bit draws form a 64-bit value x, and the result is floor(x * total / 2^64).
        // Example: with total 2^33 and x = 2^63, the result is 2^32.
        const uint64_t high = random.uniformInt(std::numeric_limits<uint32_t>::max());
        const uint64_t low = random.uniformInt(std::numeric_limits<uint32_t>::max());
        // Scales 64 random bits onto the range; the product needs 128 bits.
        return static_cast<uint64_t>((static_cast<unsigned __int128>((high << 32) | low) * total) >> 64);
    }
}

ConcreteTrans::ConcreteTrans() = default;

void ConcreteTrans::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::SYSTEM) {
        system = static_cast<System*>(value);
    } else if (key == &base::keys::FEEDBACK) {
        feedback = static_cast<std::string*>(value);
    }
}

void ConcreteTrans::prepare()
{
    if (system == nullptr) {
        throw Bug("Concrete transitions prepared without a system");
    }
    processCount = system->processes.size();
    size_t largest = 0;
    int32_t lastGroup = 0;
    for (const base::Pointer<Process>& process : system->processes) {
        for (const Process::EdgeList& outgoing : process->outgoing) {
            largest = std::max(largest, outgoing.size());
        }
        for (const base::Pointer<Edge>& edge : process->edges) {
            if (edge->branch < 0) {
                throw Bug("An edge of a negative branch group");
            }
            lastGroup = std::max(lastGroup, edge->branch);
        }
    }
    // Holds the sender, at most one receiver per other process and the null terminator; at least 3
    // entries.
    transition.assign(std::max<size_t>(processCount + 1, 3), nullptr);
    // A step lists only one location's edges, so the longest outgoing list bounds the candidates
    // and the group members.
    candidates.assign(largest, nullptr);
    candidateSyncs.assign(largest, 0);
    members.assign(largest, BranchMember{nullptr, 0, -1});
    groups.resize(static_cast<size_t>(lastGroup) + 1);
}

bool ConcreteTrans::tryPut(ConcreteSuccessor* successor)
{
    const int32_t p = successor->process;
    if (p < 0) {
        // The successor is not passed on: a pure delay ends the step here.
        return true; // a pure delay
    }
    // An empty transition array means prepare never ran.
    if (static_cast<size_t>(p) >= processCount || transition.empty()) {
        throw Bug("Concrete transition of an unknown process");
    }
    ConcreteState& s = *successor->state;

    // The edges the process can initiate; one per branch group stands for the group.
    const Process& process = *system->processes[static_cast<size_t>(p)];
    size_t candidateCount = 0;
    memberCount = 0;
    groups.clear();
    for (const base::Pointer<Edge>& edge : process.outgoing[static_cast<size_t>(s.getLocationOf(p)->number)]) {
        if (!edge->evaluateGuard(&s)) {
            continue;
        }
        const int32_t sync = edge->sync->evaluate(&s);
        // Branch 0 marks an ordinary edge; any other value names a branch group.
        if (edge->branch != 0) {
            BranchGroup& group = groups[static_cast<size_t>(edge->branch)];
            const int32_t k = static_cast<int32_t>(memberCount++);
            members[static_cast<size_t>(k)] = BranchMember{edge.get(), 0, -1};
            // Every enabled member joins its group's chain, but only the first one can become a
            // candidate.
            const bool listed = group.first >= 0;
            if (listed) {
                members[static_cast<size_t>(group.last)].next = k;
            } else {
                group.first = k;
            }
            group.last = k;
            if (listed) {
                continue;
            }
        }
        if (sync >= 0) {
            candidates[candidateCount] = edge.get();
            candidateSyncs[candidateCount] = sync;
            ++candidateCount;
        }
    }

    bool taken = false;
    // A group whose weights sum to 0 is swapped out and the draw repeated. Example: with 3
    // candidates, a failing k = 1 takes candidate 2's place and the count drops to 2.
    while (candidateCount > 0) {
        const size_t k = random.uniformInt(static_cast<uint32_t>(candidateCount - 1));
        if (take(s, k)) {
            taken = true;
            break;
        }
        --candidateCount; // a branch group of weight 0: drop it
        candidates[k] = candidates[candidateCount];
        candidateSyncs[k] = candidateSyncs[candidateCount];
    }

    if (!taken) {
        forget(p);
        // A forced process that cannot move is a time lock. Otherwise the step completes with no
        // transition, and invariants are still checked.
        if (successor->forced) {
            reportTimeLock(s);
            return false;
        }
        transition[0] = nullptr;
    } else {
        size_t length = 1;
        // Only a positive sync, which is a send, collects receivers.
        if (chosenSync > 0 && !collectReceivers(s, p, chosenSync, length)) {
            return false;
        }
        transition[length] = nullptr;
        // Every moving process gets its new location and a forget call before executeUpdates runs
        // the null-terminated edge list.
        for (Edge* const* e = transition.data(); *e != nullptr; ++e) {
            forget((*e)->source->process);
            s.setLocation((*e)->source->process, (*e)->target);
        }
        system->executeUpdates(s, transition.data());
        // Only taken transitions are counted.
        if (stepCounter != nullptr) {
            ++*stepCounter;
        }
    }

    if (!system->checkInvariants(s, nullptr)) {
        reportSanityViolation(s, ConstEdgeArray(transition.data()));
        return false;
    }
    return sink->tryPut(&s);
}

bool ConcreteTrans::take(ConcreteState& s, size_t candidate)
{
    Edge* edge = candidates[candidate];
    transition[0] = edge;
    // Starts from the candidate alone; the caller appends receivers after index 0.
    transition[1] = nullptr;
    chosenSync = candidateSyncs[candidate];
    if (edge->branch == 0) {
        return true;
    }
    // Weights below 0 count as 0; summed in 64 bits, so the draw never
    // gets a negative or wrapped range.
    const int32_t first = groups[static_cast<size_t>(edge->branch)].first;
    uint64_t total = 0;
    for (int32_t k = first; k >= 0; k = members[static_cast<size_t>(k)].next) {
        BranchMember& member = members[static_cast<size_t>(k)];
        // An edge without a probability weighs 1.
        const int32_t weight = member.edge->probability ? member.edge->probability->evaluate(&s) : 1;
        member.weight = std::max<int32_t>(weight, 0);
        total += static_cast<uint64_t>(member.weight);
    }
    if (total == 0) {
        return false;
    }
    // Example: weights 2, 0 and 3 give a total of 5. u of 0 or 1 picks the first member and 2 to 4
    // the third; a zero weight can never be picked.
    const uint64_t u = drawBelow(random, total);
    uint64_t running = 0;
    for (int32_t k = first; k >= 0; k = members[static_cast<size_t>(k)].next) {
        const BranchMember& member = members[static_cast<size_t>(k)];
        running += static_cast<uint64_t>(member.weight);
        if (running > u) {
            if (member.edge != edge) {
                transition[0] = member.edge;
                // The drawn member has its own sync, which decides whether receivers are
                // collected.
                chosenSync = member.edge->sync->evaluate(&s);
            }
            break;
        }
    }
    return true;
}

bool ConcreteTrans::collectReceivers(ConcreteState& s, int32_t sender, int32_t channel, size_t& length)
{
    for (size_t q = 0; q < processCount; ++q) {
        if (static_cast<int32_t>(q) == sender) {
            continue;
        }
        const Process& process = *system->processes[q];
        bool found = false;
        for (const base::Pointer<Edge>& edge :
             process.outgoing[static_cast<size_t>(s.getLocationOf(static_cast<int32_t>(q))->number)]) {
            // The channel set lists every channel the edge can denote, receives first.
            if (edge->channels.empty() || *edge->channels.begin() >= 0 || edge->channels.count(-channel) == 0) {
                continue;
            }
            if (!edge->evaluateGuard(&s) || edge->sync->evaluate(&s) != -channel) {
                continue;
            }
            // Two matching receivers in one process: the step is input-nondeterministic and is
            // reported.
            if (found) {
                reportInputNondeterminism(s);
                return false;
            }
            found = true;
            transition[length++] = edge.get();
        }
    }
    return true;
}
