#ifndef KORVAL_FILTERS_SUCCESSORFILTER_H
#define KORVAL_FILTERS_SUCCESSORFILTER_H

#include "pipeline/Filter.h"
#include "runtime/Successor.h"

#include "dbm/Federation.h"

#include <cstdint>
#include <deque>
#include <vector>

class Edge;
class Expression;

/**
 * Turns a successor whose state is still the source of its transition
 * (a private copy) into the target state: the clock guards narrow the
 * zone, the processes move, the updates run, and the store flag says
 * whether the passed list keeps the state. No delay, no invariants.
 * A null item (the flush marker) is accepted and not passed on.
 */
class SuccessorFilter : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    static SuccessorFilter* newInstance() { return new SuccessorFilter(); }

    /**
     * "verifier:SPACEOPT" (int*): the reduction level deciding the store
     * flag; "verifier:RECORD_SOURCE" (SymbolicState*, not owned): receives
     * each source as narrowed by the guards, before the updates.
     */
    void setProperty(const base::PropertyKey* key, void* value) override;
    bool tryPut(Successor* successor) override;

protected:
    /** The guards of every edge in order; false, with the state recycled, at the first that fails. */
    static bool applyGuards(Successor& successor);
    /** Records the source, moves, updates, sets the store flag and passes the successor on. */
    bool applyTransition(Successor& successor);

private:
    SymbolicState* recordSource = nullptr;
    int32_t mode = 1;
};

/**
 * The successor stage for models whose broadcast receivers have clock
 * guards. The transition filter picks receivers by data guards only; this
 * stage splits a broadcast's zone by the receivers' clock guards so that in
 * every part exactly the receivers enabled there take part. The candidates
 * of one source state are held until its flush marker: the alternative
 * receiver choices of one sender edge are pruned against each other there.
 */
class SuccessorFilterBroadcast : public SuccessorFilter
{
public:
    static SuccessorFilterBroadcast* newInstance() { return new SuccessorFilterBroadcast(); }

    SuccessorFilterBroadcast() = default;
    SuccessorFilterBroadcast(const SuccessorFilterBroadcast&) = delete;
    SuccessorFilterBroadcast& operator=(const SuccessorFilterBroadcast&) = delete;
    ~SuccessorFilterBroadcast() override;

    /** Also "verifier:SYSTEM" (System*): the room of a candidate's edges. */
    void setProperty(const base::PropertyKey* key, void* value) override;
    /** Drops candidates left by a stream an exception cut short. */
    void prepare() override;
    /** Refuses (false) the flush marker and an end marker after flushing. */
    bool tryPut(Successor* successor) override;

private:
    /** One candidate transition on its part of the zone. */
    struct Candidate
    {
        dbm::fed_t zone;
        std::vector<Edge*> edges; // without the terminator until emitted
        base::Pointer<Expression> extra; // the negated guards of the receivers left out
    };
    /** The candidates of one broadcast successor and the state they share. */
    struct Group
    {
        Edge* sender;
        SymbolicState* state;
        std::deque<Candidate> candidates;
    };

    bool split(Successor& successor);
    void flush();
    /** Prunes a candidate against the other choices of its sender edge; false when nothing is left of it. */
    bool prune(size_t group, Candidate& candidate);
    void clear();

    std::vector<Group> groups;
    uint32_t width = 1;
};

/** First restricts the state to the successor's extra condition. */
class BlockingSuccessorFilter : public SuccessorFilter
{
public:
    static BlockingSuccessorFilter* newInstance() { return new BlockingSuccessorFilter(); }

    bool tryPut(Successor* successor) override;
};

/** Passes on only the successor of one given transition; refuses a null item. */
class FilterSuccessorByTransition : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    explicit FilterSuccessorByTransition(ConstEdgeArray wanted) : wanted(wanted) {}

    /** The transition to pass on from now on. */
    void setTransition(ConstEdgeArray transition) { wanted = transition; }

    bool tryPut(Successor* successor) override;

private:
    ConstEdgeArray wanted; // not owned
};

#endif
