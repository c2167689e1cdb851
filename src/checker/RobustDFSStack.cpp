#include "checker/RobustDFSStack.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/AbstractJob.h"
#include "checker/LivenessTime.h"
#include "checker/RefinementLimit.h"
#include "checker/RobustWaitingStack.h"
#include "checker/StepRecorder.h"
#include "filters/FilterConfiguration.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/PassedList.h"

#include <algorithm>

namespace
{
    Edge* const noEdges[1] = {nullptr};

    /** The end of the forward recomputation: keeps nothing, refuses nothing. */
    class DummySink : public pipeline::Sink<Successor>
    {
    public:
        bool tryPut(Successor*) override { return true; }
    };

    bool bitSet(const std::vector<uint32_t>& words, size_t clock) noexcept
    {
        return (words[clock >> 5] >> (clock & 31)) & 1u;
    }
}

RobustDFSStack::RobustDFSStack(const FilterConfiguration* registry) : PathStack(nullptr)
{
    members.add(registry->createObject(successorStage, "successor-filter"));
    members.add(registry->createObject(delay, "delay-filter"));
    members.add(registry->createObject(extrapolation, "extrapolation-filter"));
    DummySink* sink = new DummySink();
    discard = sink;
    members.add(sink);
}

void RobustDFSStack::setProperty(const base::PropertyKey* key, void* value)
{
    CompoundFilter::setProperty(key, value);
    if (key == &base::keys::SYSTEM) {
        system = static_cast<System*>(value);
    } else if (key == &base::keys::JOB) {
        job = static_cast<AbstractJob*>(value);
    }
}

void RobustDFSStack::setLists(PassedList* passedList, RWaitingStack* firstStack, RWaitingStack* secondStack) noexcept
{
    passed = passedList;
    first = firstStack;
    second = secondStack;
}

void RobustDFSStack::prepare()
{
    if (successorStage == nullptr) {
        throw Bug("The robust path stack needs a successor stage");
    }
    pipeline::Generator<Successor>* last = successorStage;
    for (pipeline::Filter<Successor, Successor>* next : {delay, extrapolation}) {
        if (next != nullptr) {
            last->setSink(next);
            last = next;
        }
    }
    last->setSink(discard);
    if (extrapolation != nullptr) {
        bool drift = true;
        extrapolation->setProperty(&base::keys::FENWA_DRIFT, &drift);
    }
    if (system) {
        variables.assign(static_cast<size_t>(system->intCount), 0);
        metaVariables.assign(static_cast<size_t>(system->metaCount), 0);
        clockWords = (system->clocks.size() + 31) / 32;
        resetClocks.assign(clockWords, 0);
        upperBounded.assign(clockWords, 0);
    }
    analyses = work = pushed = 0;
    incomplete = false;
    members.prepare();
}

void RobustDFSStack::requirePrepared() const
{
    if (!system || passed == nullptr || first == nullptr || second == nullptr ||
        variables.size() != static_cast<size_t>(system->intCount) ||
        metaVariables.size() != static_cast<size_t>(system->metaCount) ||
        clockWords != (system->clocks.size() + 31) / 32) {
        throw Bug("The robust path stack is used before it was prepared for its System");
    }
}

bool RobustDFSStack::tryPut(Successor* successor)
{
    SymbolicState* state = successor->state;
    const bool fed = current != nullptr && successor == current;
    const int32_t siblings = fed ? current->siblings : 1;
    int32_t bound = fed ? current->unfoldingBound : 1;
    const bool sourceMatched = fed && current->sourceMatched;
    uint32_t hash;
    bool matched = false;
    try {
        requirePrepared();
        hash = hashOf(*state);
        int32_t repeats = 0;
        for (base::HashTable::node* n = table.getBucket(hash); n != nullptr; n = n->next) {
            const Entry& entry = static_cast<const Entry&>(*n);
            if (entry.hash != hash || entry.state == nullptr || !entry.state->sameDiscretePart(*state) ||
                !state->zone.isSubsetOf(entry.state->zone)) {
                continue;
            }
            if (!mayAnalyse()) {
                // Covered by the path state; its loops stay unanalysed.
                state->recycle();
                return true;
            }
            if (findCycle(entry, *successor)) {
                // Waits to re-enter with its new part once the path is done.
                RSuccessor record(state, ConstEdgeArray(noEdges));
                second->push(record);
                ++enlargements;
                return true;
            }
            if (entry.edges == successor->edges && ++repeats >= bound) {
                state->recycle();
                return true;
            }
            matched = true;
        }
        if (!matched && !sourceMatched) {
            // A branching source unfolds its loops once more per sibling.
            bound += siblings - 1;
        }
        push(hash, *successor);
        ++pushed;
    } catch (...) {
        if (topState() != state) {
            state->recycle();
        }
        throw;
    }
    first->setCurrent(bound, matched);
    // The fan-out's answer concerns the query's copy of the state; the
    // successor itself stays on the path, so its trace entry must stay too.
    sink->tryPut(successor);
    return true;
}

bool RobustDFSStack::mayAnalyse() noexcept
{
    if (!incomplete && work > ANALYSIS_WORK_BASE + ANALYSIS_WORK_PER_STATE * pushed) {
        incomplete = true;
    }
    return !incomplete;
}

bool RobustDFSStack::loopMayDrift(const Entry& head, const Successor& successor)
{
    bool timePasses = !isUrgentState(*head.state);
    for (const Entry* d = top; !timePasses && d != &head; d = d->below) {
        timePasses = !isUrgentState(*d->state);
    }
    if (!timePasses) {
        return false;
    }

    // Each transition of the loop is recorded from its source state: the
    // guards and updates must see the variables they are taken with.
    std::fill(resetClocks.begin(), resetClocks.end(), 0u);
    std::fill(upperBounded.begin(), upperBounded.end(), 0u);
    StepRecorder::recordStep(*top->state, successor.edges, variables.data(), metaVariables.data(),
                             resetClocks.data(), upperBounded.data());
    for (const Entry* d = top; d != &head; d = d->below) {
        if (d->below == nullptr) {
            throw Bug("RobustDFSStack: the loop head is not on the stack");
        }
        StepRecorder::recordStep(*d->below->state, d->edges, variables.data(), metaVariables.data(),
                                 resetClocks.data(), upperBounded.data());
        ++work;
    }
    for (size_t w = 0; w < clockWords; ++w) {
        if ((upperBounded[w] & ~resetClocks[w]) != 0) {
            return false;
        }
    }
    return true;
}

bool RobustDFSStack::findCycle(const Entry& head, Successor& successor)
{
    SymbolicState* end = successor.state;
    // A state a failing stage took back leaves no loop to analyse.
    for (const Entry* d = top; d != nullptr; d = d->below) {
        if (d->state == nullptr) {
            return false;
        }
        if (d == &head) {
            break;
        }
    }
    ++analyses;
    if (top == nullptr || !loopMayDrift(head, successor)) {
        return false;
    }

    // The loop's end with the clocks it resets set free.
    dbm::fed_t start = end->zone;
    const size_t clocks = system->clocks.size();
    for (size_t c = 1; c < clocks; ++c) {
        if (bitSet(resetClocks, c)) {
            start.unconstrainClock(static_cast<uint32_t>(c));
        }
    }

    // The path from the head up to the successor, backwards: path[0] is the
    // successor (the loop's end), the last element the state after the head.
    path.clear();
    path.push_back(Element{successor.edges, successor.extra.get(), end, start});
    dbm::fed_t before;
    for (const Entry* d = top; d != &head; d = d->below) {
        stepBack(*d->state, path.back(), before);
        path.push_back(Element{d->edges, d->expression.get(), d->state, before});
    }
    work += path.size();

    if (!refineBackward() || !refineForward()) {
        return false;
    }
    const dbm::fed_t& grown = path[0].zone;
    if (grown.isSubsetOf(end->zone) || !grown.intersects(end->zone)) {
        return false;
    }
    end->zone.unionWith(grown);
    return true;
}

bool RobustDFSStack::refineBackward()
{
    // Around the loop backwards until a pass finds some element stable;
    // every element is narrowed to the valuations that can go on around.
    const size_t n = path.size();
    dbm::fed_t before;
    for (unsigned pass = 0; pass < MAX_REFINEMENT_PASSES; ++pass) {
        work += n;
        bool stable = false;
        size_t previous = n - 1;
        for (size_t current = 0; current < n; previous = current, ++current) {
            Element& cur = path[current];
            stepBack(*cur.state, path[previous], before);
            if (!stable && cur.zone.isSubsetOf(before)) {
                stable = true;
            }
            cur.zone.intersectWith(before);
            if (cur.zone.isEmpty()) {
                return false;
            }
        }
        if (stable) {
            return true;
        }
    }
    refinementLimitExceeded(job);
}

bool RobustDFSStack::refineForward()
{
    // Forwards along the loop through the drift chain, each state narrowed
    // to what its predecessor reaches, until a step changes nothing.
    const size_t n = path.size();
    Successor step;
    for (unsigned pass = 0; pass < MAX_REFINEMENT_PASSES; ++pass) {
        size_t current = 0;
        size_t target = n - 1;
        work += n;
        bool changed = false;
        for (;;) {
            Element& cur = path[current];
            Element& next = path[target];
            SymbolicState* s = cur.state->cloneDiscrete();
            s->zone = cur.zone;
            step.state = s;
            step.edges = next.edges;
            step.extra.reset();
            if (!successorStage->tryPut(&step)) {
                return false;
            }
            changed = pass == 0 || !next.zone.isSubsetOf(s->zone);
            next.zone.intersectWith(s->zone);
            s->recycle();
            if (target == 0) {
                break;
            }
            if (!changed) {
                return true;
            }
            current = target;
            --target;
        }
        if (!changed) {
            return true;
        }
    }
    refinementLimitExceeded(job);
}
