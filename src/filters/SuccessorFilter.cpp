/*
 * Computes successors from transition records. A record's state is narrowed by each edge's guard,
 * moved to the edges' targets, updated, and marked for storing by the space-saving mode before it
 * goes to the sink; a stage recycles any state it drops. The blocking variant first requires the
 * record's extra condition, and FilterSuccessorByTransition passes only one edge set. The
 * broadcast variant buffers broadcasts with receivers as groups of candidates, one per receiver
 * choice. On the flush marker it cuts each candidate's zone by competing choices of the same
 * sender, drops those left empty or covered by an equal choice, and computes the rest through the
 * same path.
 */
#include "filters/SuccessorFilter.h"

#include "base/PropertyKeys.h"
#include "filters/StateCondition.h"
#include "runtime/ChannelTable.h"
#include "runtime/ClockExpression.h"
#include "runtime/Edge.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <algorithm>
#include <functional>
#include <utility>

// SPACEOPT selects the storing mode used by applyTransition. RECORD_SOURCE gives a state that
// receives the guarded source before its locations move. Other keys are ignored.
void SuccessorFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::SPACEOPT) {
        mode = *static_cast<int*>(value);
    } else if (key == &base::keys::RECORD_SOURCE) {
        recordSource = static_cast<SymbolicState*>(value);
    }
}

// The edge array ends at a null entry. On a failing guard or a throw the state goes back to its
// pool, so the caller must not touch it after false or an exception.
bool SuccessorFilter::applyGuards(Successor& successor)
{
    SymbolicState* state = successor.state;
    try {
        for (Edge* const* e = successor.edges.get(); *e != nullptr; ++e) {
            if (!(*e)->applyGuard(state)) {
                state->recycle();
                return false;
            }
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    return true;
}

bool SuccessorFilter::applyTransition(Successor& successor)
{
    SymbolicState* state = successor.state;
    try {
        // Taken after the guards but before locations and updates change the state, so the record
        // holds the guarded source.
        if (recordSource != nullptr) {
            SymbolicState::copyDiscretePart(*state, *recordSource);
            recordSource->zone = state->zone;
        }
        for (Edge* const* e = successor.edges.get(); *e != nullptr; ++e) {
            state->setLocation((*e)->process->index, (*e)->target);
        }
        state->getSystem()->executeUpdates(*state, successor.edges);

        // Mode 3 stores nothing but loop entries: storing nothing at all
        // would let a search around a cycle run forever.
        const bool loopEntry = !state->noLoopEntry(successor.edges);
        // In mode 1, a successor in a committed location is stored only if it enters a loop, and
        // any other is stored. Every mode other than 0 and 1 stores only loop entries.
        switch (mode) {
        case 0:
            state->store = 1;
            break;
        case 1:
            state->store = (!state->hasCommittedLocation(-1) || loopEntry) ? 1 : 0;
            break;
        default:
            state->store = loopEntry ? 1 : 0;
            break;
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    // Outside the try: a throw from the sink does not recycle the state here.
    return sink->tryPut(&successor);
}

bool SuccessorFilter::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        return true;
    }
    // applyTransition runs only when every guard held; a failed guard has already recycled the
    // state.
    return applyGuards(*successor) && applyTransition(*successor);
}

void BlockingSuccessorFilter::prepare()
{
    conditions.clear();
}

bool BlockingSuccessorFilter::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        return true;
    }
    // The extra condition goes through the cached cuts; when it fails, holdsOrRecycle has already
    // returned the state to its pool.
    if (successor->extra && !holdsOrRecycle(conditions, *successor->extra, successor->state)) {
        return false;
    }
    return SuccessorFilter::tryPut(successor);
}

bool FilterSuccessorByTransition::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        // Here the flush marker is answered false, unlike in the other stages.
        return false;
    }
    // Only a successor with exactly the wanted edge array goes on; any other is dropped and its
    // state recycled.
    if (!successor->edges.equals(wanted)) {
        successor->state->recycle();
        return false;
    }
    return sink->tryPut(successor);
}

SuccessorFilterBroadcast::~SuccessorFilterBroadcast()
{
    clear();
}

void SuccessorFilterBroadcast::clear()
{
    for (Group& group : groups) {
        group.state->recycle();
    }
    groups.clear();
}

void SuccessorFilterBroadcast::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::SYSTEM) {
        // One slot per process plus one for the null terminator that flush appends; split reserves
        // this much for a candidate's edges.
        width = static_cast<uint32_t>(static_cast<System*>(value)->processes.size()) + 1;
    }
    SuccessorFilter::setProperty(key, value);
}

void SuccessorFilterBroadcast::prepare()
{
    clear();
    conditions.clear();
}

bool SuccessorFilterBroadcast::tryPut(Successor* successor)
{
    // A null successor or one with no edges is the flush marker: its state, if any, is recycled,
    // the buffered groups are released, and the answer is false.
    if (successor == nullptr || successor->edges[0] == nullptr) {
        if (successor != nullptr && successor->state != nullptr) {
            // Not passed on, so not lost either.
            successor->state->recycle();
        }
        flush();
        return false;
    }
    SymbolicState* state = successor->state;
    Edge* sender = successor->edges[0];
    int32_t channel;
    try {
        channel = sender->sync->evaluate(state);
    } catch (...) {
        state->recycle();
        throw;
    }
    // Only a sender on a positive channel marked broadcast is buffered. Anything else is computed
    // at once as in the base stage, so it reaches the sink before any buffered broadcast.
    if (channel <= 0 || !getChannel(channel).broadcast) {
        return applyGuards(*successor) && applyTransition(*successor);
    }
    try {
        // Unlike receivers, the sender's guard and the extra condition must hold; otherwise the
        // successor is dropped.
        if (!sender->applyGuard(state) || (successor->extra && !conditions.holds(*successor->extra, *state))) {
            state->recycle();
            return false;
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    if (successor->edges[1] == nullptr) {
        return applyTransition(*successor);
    }
    return split(*successor);
}

// Buffers a group for the successor and splits its zone into candidates, each with its own edges,
// zone and condition. A required edge cuts every candidate to where it is enabled. An optional
// receiver leaves a candidate untouched where it is never enabled and joins it where it is enabled
// throughout; otherwise it splits the candidate in two, so n partly enabled receivers can give up
// to 2^n candidates.
bool SuccessorFilterBroadcast::split(Successor& successor)
{
    SymbolicState* state = successor.state;
    groups.push_back(Group{successor.edges[0], state, {}});
    std::deque<Candidate>& queue = groups.back().candidates;
    {
        Candidate first;
        first.zone = state->zone;
        first.edges.reserve(width);
        first.edges.push_back(successor.edges[0]);
        first.extra = successor.extra;
        queue.push_back(std::move(first));
    }
    try {
        for (Edge* const* e = successor.edges.get() + 1; *e != nullptr; ++e) {
            Edge* r = *e;
            // An edge whose sync evaluates to at most zero is treated as an optional receiver; any
            // other must take part.
            const bool receiver = r->sync->evaluate(state) <= 0;
            for (auto h = queue.begin(); h != queue.end();) {
                // applyGuard narrows the state's zone, so the zone is reset to this candidate's
                // before each guard.
                state->zone = h->zone;
                const bool enabled = r->applyGuard(state);
                if (!receiver) {
                    // A required participant: the candidate lives only where it is enabled.
                    if (!enabled) {
                        h = queue.erase(h);
                        continue;
                    }
                    h->zone = state->zone;
                    h->edges.push_back(r);
                    ++h;
                    continue;
                }
                if (!enabled) {
                    ++h; // never enabled on this part: left out without a condition
                    continue;
                }
                // Example: candidate zone x in [0,10], receiver guard x >= 5. The enabled part is
                // [5,10] and rest is [0,5). The candidate keeps [0,5) with its condition and not(x
                // >= 5); a new candidate with the receiver takes [5,10].
                dbm::fed_t rest = h->zone;
                rest.subtract(state->zone);
                if (rest.isEmpty()) {
                    h->edges.push_back(r);
                    h->zone = state->zone;
                    ++h;
                    continue;
                }
                dbm::fednode_t::reduceByMerging(rest.getMutableNode(), rest.getDimension(), 0, 0);
                Candidate with;
                with.zone = state->zone;
                // Copied before h's condition is narrowed, so the new candidate does not carry the
                // negated guard.
                with.edges = h->edges;
                with.edges.push_back(r);
                with.extra = h->extra;
                h->zone = rest;
                h->extra = makeConjunction(h->extra, r->guard->negate());
                // Inserted after h and stepped over, so this receiver is not applied to it a
                // second time.
                h = queue.insert(h + 1, std::move(with));
                ++h;
            }
        }
    } catch (...) {
        // The group was pushed first, so on a throw it is removed and the state recycled; neither
        // the buffer nor the caller keeps it.
        groups.pop_back();
        state->recycle();
        throw;
    }
    // The state keeps an empty placeholder zone until the flush gives it a
    // candidate's. It keeps its dimension: a group that loses every
    // candidate returns the state to the pool as it is, and a state taken
    // from the pool for the initial state keeps the dimension it finds.
    state->zone.setEmpty();
    return true;
}

// Sorts entry indices by less, with ties by index, into members. Each run of equal entries becomes
// a key spanning [begin,end) of those positions, and field records each entry's key number.
// Entries are numbered group by group, so a key's members are in group order. Example: if less
// puts 0 and 2 before 1 and 3, members is 0,2,1,3; key 0 spans positions 0 to 2 and key 1 spans 2
// to 4.
template <class Less>
void SuccessorFilterBroadcast::buildKeys(Less less, uint32_t Entry::*field, std::vector<Key>& keys,
                                         std::vector<uint32_t>& members)
{
    const auto count = static_cast<uint32_t>(entries.size());
    sorted.resize(count);
    for (uint32_t e = 0; e < count; ++e) {
        sorted[e] = e;
    }
    // Equal keys keep entry order, the order in which competitors are met.
    std::sort(sorted.begin(), sorted.end(), [&less](uint32_t a, uint32_t b) { return less(a, b) || (!less(b, a) && a < b); });
    keys.clear();
    members.assign(sorted.begin(), sorted.end());
    for (uint32_t k = 0; k < count; ++k) {
        if (k == 0 || less(sorted[k - 1], sorted[k])) {
            keys.push_back(Key{k, k, k, k, 0, 0});
        }
        ++keys.back().end;
        entries[sorted[k]].*field = static_cast<uint32_t>(keys.size() - 1);
    }
}

void SuccessorFilterBroadcast::index()
{
    // One entry per candidate, numbered group by group. Each entry's edge source locations are
    // sorted and deduplicated in sourceSets, so that includes, binary search and lexicographic
    // order work on them.
    entries.clear();
    sourceSets.clear();
    edgeTable.clear();
    for (uint32_t g = 0; g < groups.size(); ++g) {
        for (Candidate& candidate : groups[g].candidates) {
            const auto first = static_cast<uint32_t>(sourceSets.size());
            for (Edge* e : candidate.edges) {
                sourceSets.push_back(e->source);
                edgeTable.push_back(e);
            }
            std::sort(sourceSets.begin() + first, sourceSets.end(), std::less<const Location*>());
            sourceSets.erase(std::unique(sourceSets.begin() + first, sourceSets.end()), sourceSets.end());
            entries.push_back(
                Entry{&candidate, g, first, static_cast<uint32_t>(sourceSets.size()) - first, 0, 0, 0});
        }
    }

    // Each edge gets a number, so that a left-out edge is recognised by a stamp.
    std::sort(edgeTable.begin(), edgeTable.end(), std::less<Edge*>());
    // leftOutStamps gets one zero slot per distinct edge, and edgeIds maps each entry's edges to
    // those slots.
    edgeTable.erase(std::unique(edgeTable.begin(), edgeTable.end()), edgeTable.end());
    edgeIds.clear();
    for (Entry& entry : entries) {
        entry.edgeIds = static_cast<uint32_t>(edgeIds.size());
        for (Edge* e : entry.candidate->edges) {
            edgeIds.push_back(static_cast<uint32_t>(
                std::lower_bound(edgeTable.begin(), edgeTable.end(), e, std::less<Edge*>()) - edgeTable.begin()));
        }
    }
    leftOutStamps.assign(edgeTable.size(), 0);

    const auto sources = [this](const Entry& entry) {
        const Location* const* first = sourceSets.data() + entry.sources;
        return std::make_pair(first, first + entry.sourceCount);
    };
    // Kinds: entries ordered by sender edge, then by source set. A kind holds the candidates of
    // one sender that leave the same locations.
    buildKeys(
        [&](uint32_t a, uint32_t b) {
            const Entry& x = entries[a];
            const Entry& y = entries[b];
            if (x.candidate->edges[0] != y.candidate->edges[0]) {
                return std::less<Edge*>()(x.candidate->edges[0], y.candidate->edges[0]);
            }
            const auto [xFirst, xLast] = sources(x);
            const auto [yFirst, yLast] = sources(y);
            return std::lexicographical_compare(xFirst, xLast, yFirst, yLast, std::less<const Location*>());
        },
        &Entry::kind, kinds, kindMembers);
    // Kinds of one sender are adjacent, so each records the range of kinds sharing its sender;
    // survives looks for competitors only there.
    for (uint32_t k = 0; k < kinds.size();) {
        uint32_t last = k + 1;
        const Edge* sender = entries[kindMembers[kinds[k].begin]].candidate->edges[0];
        while (last < kinds.size() && entries[kindMembers[kinds[last].begin]].candidate->edges[0] == sender) {
            ++last;
        }
        for (uint32_t m = k; m < last; ++m) {
            kinds[m].firstOfSender = k;
            kinds[m].lastOfSender = last;
        }
        k = last;
    }
    buildKeys(
        [&](uint32_t a, uint32_t b) {
            const std::vector<Edge*>& x = entries[a].candidate->edges;
            const std::vector<Edge*>& y = entries[b].candidate->edges;
            return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), std::less<Edge*>());
        },
        &Entry::twin, twins, twinMembers);
}

// Lists a key's members outside the given group in two ranges. The first, [begin, done), holds
// survivors settled from earlier groups. The second, [later, end), holds entries of later groups,
// found by skipping the group's own entries that start at scan. An empty first range is dropped.
SuccessorFilterBroadcast::Cursor SuccessorFilterBroadcast::othersIn(const Key& key,
                                                                    const std::vector<uint32_t>& members,
                                                                    uint32_t group) const
{
    uint32_t later = key.scan;
    while (later != key.end && entries[members[later]].group == group) {
        ++later;
    }
    if (key.begin == key.done) {
        return Cursor{later, key.end, key.end, key.end};
    }
    return Cursor{key.begin, key.done, later, key.end};
}

// Example: twins with equal zones in groups 0 and 1. Group 0's finds group 1's among later entries
// and is dropped. Group 1's then finds group 0's in neither range, so it stays.
bool SuccessorFilterBroadcast::coveredByTwin(uint32_t entry) const
{
    const Entry& own = entries[entry];
    const dbm::fed_t& zone = own.candidate->zone;
    Cursor c = othersIn(twins[own.twin], twinMembers, own.group);
    for (;;) {
        if (c.at == c.end) {
            if (c.next == c.nextEnd) {
                return false;
            }
            c = Cursor{c.next, c.nextEnd, c.nextEnd, c.nextEnd};
        }
        if (zone.isSubsetOf(entries[twinMembers[c.at++]].candidate->zone)) {
            return true;
        }
    }
}

bool SuccessorFilterBroadcast::survives(uint32_t entry)
{
    const Entry& own = entries[entry];
    Candidate& h = *own.candidate;
    // Only the other receiver choices of the same sender edge compete: a
    // broadcast of another sender is another transition, never a reason to
    // drop this one. A candidate that leaves a process out holds only where
    // none of that process's receiving edges is enabled: its zone loses the
    // other choices' parts, and its condition says the same, so that a
    // search that recomputes it from the source (the liveness checkers)
    // takes it exactly there. Of equal choices, one whose zone another
    // covers goes.
    //
    // Cutting only shrinks the zone and inclusion is exact, so a candidate
    // that an equal one already covers would go in the end: it goes now.
    if (coveredByTwin(entry)) {
        return false;
    }
    const Location* const* ownFirst = sourceSets.data() + own.sources;
    const Location* const* ownLast = ownFirst + own.sourceCount;
    const auto heldHere = [ownFirst, ownLast](const Location* location) {
        return std::binary_search(ownFirst, ownLast, location, std::less<const Location*>());
    };

    // A competitor is a candidate with an edge from a location none of
    // this one's edges leaves, so whole kinds compete or not. They are
    // visited merged in entry order, the order of the cuts.
    const auto later = [this](const Cursor& a, const Cursor& b) { return kindMembers[a.at] > kindMembers[b.at]; };
    cursors.clear();
    const Key& ownKind = kinds[own.kind];
    for (uint32_t k = ownKind.firstOfSender; k < ownKind.lastOfSender; ++k) {
        const Entry& example = entries[kindMembers[kinds[k].begin]];
        const Location* const* first = sourceSets.data() + example.sources;
        // A kind whose source locations all lie within this candidate's has no edge from a
        // location this one leaves out, so it does not compete.
        if (std::includes(ownFirst, ownLast, first, first + example.sourceCount, std::less<const Location*>())) {
            continue;
        }
        Cursor c = othersIn(kinds[k], kindMembers, own.group);
        if (c.at != c.end) {
            cursors.push_back(c);
        }
    }
    // later makes the heap yield the smallest entry index first, so competitors are met in entry
    // order.
    std::make_heap(cursors.begin(), cursors.end(), later);

    // entry + 1 never equals the zero index gave every slot. Each negated guard therefore joins
    // once, even when several competitors share the edge.
    const uint32_t stamp = entry + 1;
    conjuncts.clear();
    conjuncts.push_back(h.extra);
    while (!cursors.empty()) {
        std::pop_heap(cursors.begin(), cursors.end(), later);
        Cursor& c = cursors.back();
        const Entry& g = entries[kindMembers[c.at++]];
        // When the first range runs out, the cursor moves to its second; an emptied cursor leaves
        // the heap, and any other is pushed back.
        if (c.at == c.end) {
            c = Cursor{c.next, c.nextEnd, c.nextEnd, c.nextEnd};
        }
        if (c.at == c.end) {
            cursors.pop_back();
        } else {
            std::push_heap(cursors.begin(), cursors.end(), later);
        }

        const std::vector<Edge*>& edges = g.candidate->edges;
        for (size_t k = 0; k < edges.size(); ++k) {
            uint32_t& seen = leftOutStamps[edgeIds[g.edgeIds + k]];
            if (seen != stamp && !heldHere(edges[k]->source)) {
                seen = stamp;
                conjuncts.push_back(edges[k]->guard->negate());
            }
        }
        // Once the competitors' zones leave nothing, the candidate is dropped and its condition is
        // left as it was.
        h.zone.subtract(g.candidate->zone);
        if (h.zone.isEmpty()) {
            return false;
        }
        dbm::fednode_t::reduceByMerging(h.zone.getMutableNode(), h.zone.getDimension(), 0, 0);
    }
    if (conjuncts.size() > 1) {
        // Built at once: folding one guard at a time copies the growing conjunction each time.
        h.extra = makeConjunction(conjuncts);
    }
    conjuncts.clear();
    // Checked again because the cuts have shrunk the zone, which a twin may now cover.
    return !coveredByTwin(entry);
}

// scan moves past each of the group's entries in both keys, and each survivor is written at done.
// done only advances with scan, so these writes never reach later groups' entries that othersIn
// still reads.
void SuccessorFilterBroadcast::settle(uint32_t firstEntry, uint32_t endEntry)
{
    for (uint32_t e = firstEntry; e < endEntry; ++e) {
        const bool alive = !entries[e].candidate->pruned;
        for (auto [key, members] : {std::make_pair(&kinds[entries[e].kind], &kindMembers),
                                    std::make_pair(&twins[entries[e].twin], &twinMembers)}) {
            // The group's entries come next in each key, in entry order.
            ++key->scan;
            if (alive) {
                (*members)[key->done++] = e;
            }
        }
    }
}

// Groups are settled in order, so each group meets only the survivors of earlier groups but every
// entry of later ones.
void SuccessorFilterBroadcast::prune()
{
    index();
    uint32_t first = 0;
    for (uint32_t g = 0; g < groups.size(); ++g) {
        uint32_t end = first;
        while (end < entries.size() && entries[end].group == g) {
            ++end;
        }
        for (uint32_t e = first; e < end; ++e) {
            entries[e].candidate->pruned = !survives(e);
        }
        settle(first, end);
        first = end;
    }
}

void SuccessorFilterBroadcast::flush()
{
    // The next source's successors carry conditions of their own.
    conditions.clear();
    // With one group, both the competitor and twin searches skip the group's own entries, so
    // pruning could drop nothing.
    if (groups.size() > 1) {
        prune();
    }
    size_t next = 0;
    try {
        for (; next < groups.size(); ++next) {
            Group& group = groups[next];
            size_t count = 0;
            for (const Candidate& h : group.candidates) {
                count += h.pruned ? 0 : 1;
            }
            // The state still has the empty placeholder zone that split gave it.
            if (count == 0) {
                group.state->recycle();
                continue;
            }
            size_t k = 0;
            for (Candidate& h : group.candidates) {
                if (h.pruned) {
                    continue;
                }
                ++k;
                // The last candidate takes the group's state itself.
                SymbolicState* state = k == count ? group.state : group.state->cloneDiscrete();
                state->zone = h.zone;
                h.edges.push_back(nullptr);
                Successor successor(state, ConstEdgeArray::intern(h.edges.data()));
                successor.extra = h.extra;
                if (k == count) {
                    // Cleared before applyTransition, which hands the state on, so the handler
                    // below cannot recycle it a second time.
                    group.state = nullptr; // handed on
                }
                // The sink's answer is not used; every surviving candidate is sent.
                applyTransition(successor);
            }
        }
    } catch (...) {
        // From the failing group on, states not yet handed on are recycled; earlier groups have
        // already handed theirs on or recycled them.
        for (size_t k = next; k < groups.size(); ++k) {
            if (groups[k].state != nullptr) {
                groups[k].state->recycle();
            }
        }
        groups.clear();
        throw;
    }
    groups.clear();
}
