#include "filters/SuccessorFilter.h"

#include "base/PropertyKeys.h"
#include "filters/StateCondition.h"
#include "runtime/ChannelTable.h"
#include "runtime/ClockExpression.h"
#include "runtime/Edge.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <algorithm>

void SuccessorFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::SPACEOPT) {
        mode = *static_cast<int*>(value);
    } else if (key == &base::keys::RECORD_SOURCE) {
        recordSource = static_cast<SymbolicState*>(value);
    }
}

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
    return sink->tryPut(&successor);
}

bool SuccessorFilter::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        return true;
    }
    return applyGuards(*successor) && applyTransition(*successor);
}

bool BlockingSuccessorFilter::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        return true;
    }
    if (successor->extra && !holdsOrRecycle(*successor->extra, successor->state)) {
        return false;
    }
    return SuccessorFilter::tryPut(successor);
}

bool FilterSuccessorByTransition::tryPut(Successor* successor)
{
    if (successor == nullptr) {
        return false;
    }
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
        width = static_cast<uint32_t>(static_cast<System*>(value)->processes.size()) + 1;
    }
    SuccessorFilter::setProperty(key, value);
}

void SuccessorFilterBroadcast::prepare()
{
    clear();
}

bool SuccessorFilterBroadcast::tryPut(Successor* successor)
{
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
    if (channel <= 0 || !getChannel(channel).broadcast) {
        return applyGuards(*successor) && applyTransition(*successor);
    }
    try {
        if (!sender->applyGuard(state) || (successor->extra && successor->extra->evaluate(state) == 0)) {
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
            const bool receiver = r->sync->evaluate(state) <= 0;
            for (auto h = queue.begin(); h != queue.end();) {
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
                with.edges = h->edges;
                with.edges.push_back(r);
                with.extra = h->extra;
                h->zone = rest;
                h->extra = makeConjunction(h->extra, r->guard->negate());
                h = queue.insert(h + 1, std::move(with));
                ++h;
            }
        }
    } catch (...) {
        groups.pop_back();
        state->recycle();
        throw;
    }
    // The state keeps an empty placeholder zone until the flush gives it a candidate's.
    state->zone = dbm::fed_t();
    return true;
}

bool SuccessorFilterBroadcast::prune(size_t index, Candidate& h)
{
    const Group& own = groups[index];
    auto inSources = [&h](const Location* location) {
        for (Edge* e : h.edges) {
            if (e != nullptr && e->source == location) {
                return true;
            }
        }
        return false;
    };
    // Only the other receiver choices of the same sender edge compete: a
    // broadcast of another sender is another transition, never a reason to
    // drop this one. A candidate that leaves a process out holds only where
    // none of that process's receiving edges is enabled: its zone loses the
    // other choices' parts, and its condition says the same, so that a
    // search that recomputes it from the source (the liveness checkers)
    // takes it exactly there.
    std::vector<Edge*> leftOut;
    for (size_t j = 0; j < groups.size(); ++j) {
        if (j == index || groups[j].sender != own.sender) {
            continue;
        }
        for (const Candidate& g : groups[j].candidates) {
            bool competes = false;
            for (Edge* e : g.edges) {
                if (e != nullptr && !inSources(e->source)) {
                    competes = true;
                    if (std::find(leftOut.begin(), leftOut.end(), e) == leftOut.end()) {
                        leftOut.push_back(e);
                        h.extra = makeConjunction(h.extra, e->guard->negate());
                    }
                }
            }
            if (competes) {
                h.zone.subtract(g.zone);
                if (h.zone.isEmpty()) {
                    return false;
                }
                dbm::fednode_t::reduceByMerging(h.zone.getMutableNode(), h.zone.getDimension(), 0, 0);
            }
        }
    }
    for (size_t j = 0; j < groups.size(); ++j) {
        if (j == index || groups[j].sender != own.sender) {
            continue;
        }
        for (const Candidate& g : groups[j].candidates) {
            if (g.edges == h.edges && h.zone.isSubsetOf(g.zone)) {
                return false;
            }
        }
    }
    return true;
}

void SuccessorFilterBroadcast::flush()
{
    if (groups.size() > 1) {
        for (size_t i = 0; i < groups.size(); ++i) {
            std::deque<Candidate>& queue = groups[i].candidates;
            for (auto h = queue.begin(); h != queue.end();) {
                h = prune(i, *h) ? h + 1 : queue.erase(h);
            }
        }
    }
    size_t next = 0;
    try {
        for (; next < groups.size(); ++next) {
            Group& group = groups[next];
            if (group.candidates.empty()) {
                group.state->recycle();
                continue;
            }
            const size_t count = group.candidates.size();
            for (size_t k = 0; k < count; ++k) {
                Candidate& h = group.candidates[k];
                SymbolicState* state = k + 1 == count ? group.state : group.state->cloneDiscrete();
                state->zone = h.zone;
                h.edges.push_back(nullptr);
                Successor successor(state, ConstEdgeArray::intern(h.edges.data()));
                successor.extra = h.extra;
                if (k + 1 == count) {
                    group.state = nullptr; // handed on
                }
                applyTransition(successor);
            }
        }
    } catch (...) {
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
