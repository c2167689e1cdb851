#ifndef KORVAL_FILTERS_SUCCESSORFILTER_H
#define KORVAL_FILTERS_SUCCESSORFILTER_H

#include "filters/ConditionCache.h"
#include "pipeline/Filter.h"
#include "runtime/Successor.h"

#include "dbm/Federation.h"

#include <cstdint>
#include <deque>
#include <vector>

class Edge;
class Expression;
class Location;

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
    /** Drops candidates and cuts left by a stream an exception cut short. */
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
        bool pruned = false;
    };
    /** The candidates of one broadcast successor and the state they share. */
    struct Group
    {
        Edge* sender;
        SymbolicState* state;
        std::deque<Candidate> candidates;
    };
    /** A candidate as the pruning sees it; entries are numbered in group, then queue order. */
    struct Entry
    {
        Candidate* candidate;
        uint32_t group;
        uint32_t sources;   // its edges' source locations, sorted, from sourceSets[sources]
        uint32_t sourceCount;
        uint32_t edgeIds;   // the number of each of its edges in edgeTable, from edgeIds[edgeIds]
        uint32_t kind;      // the key of its sender and source locations
        uint32_t twin;      // the key of its edge list
    };
    /**
     * The entries that share one key, in entry order. Once a group is
     * pruned its surviving entries move to the front: [begin, done) are
     * those of the groups pruned so far, [scan, end) those of the group
     * being pruned and the later ones, which are all still alive.
     */
    struct Key
    {
        uint32_t begin;
        uint32_t end;
        uint32_t done;
        uint32_t scan;
        uint32_t firstOfSender; // kinds only: the kinds of the same sender are [firstOfSender, lastOfSender)
        uint32_t lastOfSender;
    };
    /** Walks the two parts of a key that another group's candidate competes with. */
    struct Cursor
    {
        uint32_t at;
        uint32_t end;
        uint32_t next;
        uint32_t nextEnd;
    };

    bool split(Successor& successor);
    void flush();
    /** Prunes the candidates of all groups against each other, in group and queue order. */
    void prune();
    /** Numbers the candidates and builds the keys of competitors and of equal edge lists. */
    void index();
    /** Sorts the entries by a key and records each run of equal keys. */
    template <class Less>
    void buildKeys(Less less, uint32_t Entry::*field, std::vector<Key>& keys, std::vector<uint32_t>& members);
    /** The other candidates that may cut the entry's zone: another sender's never do. */
    bool survives(uint32_t entry);
    /** Some candidate of another group with the same edges holds the entry's whole zone. */
    bool coveredByTwin(uint32_t entry) const;
    /** The key's entries that are alive and belong to other groups than the given one. */
    Cursor othersIn(const Key& key, const std::vector<uint32_t>& members, uint32_t group) const;
    /** The group is pruned: its surviving entries join the front of their keys. */
    void settle(uint32_t firstEntry, uint32_t endEntry);
    void clear();

    std::vector<Group> groups;
    uint32_t width = 1;
    // The extra conditions of one source's successors: a priority class's
    // transitions share theirs. Emptied at every flush.
    ConditionCache conditions;

    // Pruning scratch, kept between flushes so that a flush allocates only as it grows.
    std::vector<Entry> entries;
    std::vector<const Location*> sourceSets;
    std::vector<Edge*> edgeTable;
    std::vector<uint32_t> edgeIds;
    std::vector<uint32_t> leftOutStamps;
    std::vector<uint32_t> sorted;
    std::vector<Key> kinds;
    std::vector<uint32_t> kindMembers;
    std::vector<Key> twins;
    std::vector<uint32_t> twinMembers;
    std::vector<Cursor> cursors;
    std::vector<base::Pointer<Expression>> conjuncts;
};

/**
 * First restricts the state to the successor's extra condition. A
 * depth-first search gives it one successor per record, over a copy of the
 * record's source: the records of one priority class share their condition,
 * which is therefore cut from the source once.
 */
class BlockingSuccessorFilter : public SuccessorFilter
{
public:
    static BlockingSuccessorFilter* newInstance() { return new BlockingSuccessorFilter(); }

    /** Forgets the conditions' cuts. */
    void prepare() override;
    bool tryPut(Successor* successor) override;

private:
    ConditionCache conditions;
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
