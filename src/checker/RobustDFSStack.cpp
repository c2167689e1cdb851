#include "checker/RobustDFSStack.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/LivenessTime.h"
#include "checker/RobustWaitingStack.h"
#include "checker/StepRecorder.h"
#include "filters/FilterConfiguration.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/PassedList.h"

#include <algorithm>
#include <cstring>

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

namespace
{
    uint64_t mixWord(uint64_t h, uint64_t word) noexcept
    {
        h ^= word + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h;
    }

    /** A hash of the zones as they are written, in order. */
    uint64_t zonesHash(const dbm::fed_t& zones, uint64_t h) noexcept
    {
        for (auto z = zones.begin(); z != zones.end(); ++z) {
            const dbm::bound_t* m = z->getMatrix();
            const size_t cells = static_cast<size_t>(z->getDimension()) * z->getDimension();
            for (size_t k = 0; m != nullptr && k < cells; ++k) {
                h = mixWord(h, static_cast<uint32_t>(m[k]));
            }
        }
        return h;
    }

    /** The same zones written the same way, in the same order. */
    bool sameZones(const dbm::fed_t& a, const dbm::fed_t& b) noexcept
    {
        if (a.getNode() == b.getNode()) {
            return true;
        }
        if (a.size() != b.size()) {
            return false;
        }
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
            const uint32_t dim = x->getDimension();
            if (dim != y->getDimension()) {
                return false;
            }
            const dbm::bound_t* p = x->getMatrix();
            const dbm::bound_t* q = y->getMatrix();
            if (p != q && (p == nullptr || q == nullptr ||
                           std::memcmp(p, q, sizeof(dbm::bound_t) * dim * dim) != 0)) {
                return false;
            }
        }
        return true;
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
        successorClocks.assign(2 * clockWords, 0);
        stepClocks.clear();
        stepKnown.clear();
        urgency.clear();
        positionStamps.clear();
        forgetSteps();
        walkTop = 0;
    }
    analyses = work = unsettled = 0;
    guardTripped = false;
    members.prepare();
}

void RobustDFSStack::forgetSteps() noexcept
{
    backIndex.clear();
    backSteps.clear();
    driftIndex.clear();
    driftSteps.clear();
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
    // Nothing is known yet of this successor's loops; what was learnt of
    // the path below it holds while the top stays (its siblings share it).
    successorKnown = false;
    const uint64_t topStamp = top != nullptr ? positionStamps[top->position] : 0;
    if (walkTop != topStamp || top == nullptr) {
        walkClocks.clear();
        walkFlags.clear();
        walkNext = top;
        walkTop = topStamp;
    }
    chain.clear();
    chainStep = nullptr;
    successorStamp = ++stamps;
    if (backSteps.size() + driftSteps.size() > MAX_KEPT_STEPS) {
        forgetSteps();
    }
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
        // What was learnt of the position the new top takes belonged to a
        // state that has left the path.
        const size_t position = depth();
        if (stepKnown.size() <= position) {
            stepKnown.resize(position + 1, 0);
            urgency.resize(position + 1, 0);
            stepClocks.resize((position + 1) * 2 * clockWords, 0u);
            positionStamps.resize(position + 1, 0);
        }
        stepKnown[position] = 0;
        urgency[position] = 0;
        positionStamps[position] = ++stamps;
        push(hash, *successor);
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
    if (!guardTripped && work > workGuard) {
        guardTripped = true;
    }
    return !guardTripped;
}

const uint32_t* RobustDFSStack::stepInto(const Entry& entry)
{
    uint32_t* clocks = stepClocks.data() + entry.position * 2 * clockWords;
    if (!stepKnown[entry.position]) {
        std::fill(clocks, clocks + 2 * clockWords, 0u);
        StepRecorder::recordStep(*entry.below->state, entry.edges, variables.data(), metaVariables.data(), clocks,
                                 clocks + clockWords);
        stepKnown[entry.position] = 1;
    }
    return clocks;
}

bool RobustDFSStack::urgentAt(const Entry& entry)
{
    char& known = urgency[entry.position];
    if (known == 0) {
        known = isUrgentState(*entry.state) ? 2 : 1;
    }
    return known == 2;
}

void RobustDFSStack::walkTo(size_t steps)
{
    // Each transition of the loop is recorded from its source state: the
    // guards and updates must see the variables they are taken with.
    const size_t words = 2 * clockWords;
    for (size_t k = walkFlags.size(); k < steps; ++k) {
        const Entry& d = *walkNext;
        if (d.below == nullptr) {
            throw Bug("RobustDFSStack: the loop head is not on the stack");
        }
        char flags = k == 0 ? 0 : walkFlags[k - 1];
        walkClocks.resize((k + 1) * words);
        uint32_t* clocks = walkClocks.data() + k * words;
        if (k == 0) {
            std::fill(clocks, clocks + words, 0u);
        } else {
            std::copy(clocks - words, clocks, clocks);
        }
        if (d.state == nullptr || d.below->state == nullptr) {
            flags |= 2;
        } else {
            if (!urgentAt(d)) {
                flags |= 1;
            }
            const uint32_t* step = stepInto(d);
            for (size_t w = 0; w < words; ++w) {
                clocks[w] |= step[w];
            }
        }
        walkFlags.push_back(flags);
        walkNext = d.below;
    }
}

bool RobustDFSStack::findCycle(const Entry& head, Successor& successor)
{
    SymbolicState* end = successor.state;
    if (top == nullptr || head.position > top->position) {
        throw Bug("RobustDFSStack: the loop head is not on the stack");
    }
    // The loop: the successor's step, then one step into each path state
    // above the head.
    const size_t steps = top->position - head.position;
    walkTo(steps);
    const char flags = steps == 0 ? 0 : walkFlags[steps - 1];
    // A state a failing stage took back leaves no loop to analyse.
    if (head.state == nullptr || (flags & 2) != 0) {
        return false;
    }
    ++analyses;
    ++work;
    // Time must pass on the loop, and it must reset every clock it bounds
    // from above.
    if (urgentAt(head) && (flags & 1) == 0) {
        return false;
    }
    if (!successorKnown) {
        std::fill(successorClocks.begin(), successorClocks.end(), 0u);
        StepRecorder::recordStep(*top->state, successor.edges, variables.data(), metaVariables.data(),
                                 successorClocks.data(), successorClocks.data() + clockWords);
        successorKnown = true;
    }
    const uint32_t* loop = steps == 0 ? nullptr : walkClocks.data() + (steps - 1) * 2 * clockWords;
    for (size_t w = 0; w < clockWords; ++w) {
        resetClocks[w] = successorClocks[w] | (loop != nullptr ? loop[w] : 0u);
        upperBounded[w] = successorClocks[clockWords + w] | (loop != nullptr ? loop[clockWords + w] : 0u);
        if ((upperBounded[w] & ~resetClocks[w]) != 0) {
            return false;
        }
    }

    // chain[0] is the successor (the loop's end), the last element of the
    // loop the state after the head; each element but the first is what
    // steps into the one before it.
    const size_t length = steps + 1;
    extendChain(successor, length);
    Refinement refined = refineBackward(length);
    if (refined == Refinement::settled) {
        // The forward refinement only narrows the loop's end: when what is
        // left of it adds nothing to the successor, or misses it, so will the rest.
        const dbm::fed_t& grown = elementAt(0).zone;
        if (grown.isSubsetOf(end->zone) || !grown.intersects(end->zone)) {
            return false;
        }
        refined = refineForward(length);
    }
    if (refined == Refinement::unsettled) {
        // The loop is left as it is; the search goes on without its drift.
        ++unsettled;
    }
    if (refined != Refinement::settled) {
        return false;
    }
    const dbm::fed_t& grown = *view[0];
    if (grown.isSubsetOf(end->zone) || !grown.intersects(end->zone)) {
        return false;
    }
    end->zone.unionWith(grown);
    return true;
}

void RobustDFSStack::extendChain(const Successor& successor, size_t length)
{
    if (chain.empty() || chainResets != resetClocks) {
        // The loop's end with the clocks it resets set free.
        SymbolicState* end = successor.state;
        chain.clear();
        chainResets = resetClocks;
        dbm::fed_t start = end->zone;
        const size_t clocks = system->clocks.size();
        for (size_t c = 1; c < clocks; ++c) {
            if (bitSet(resetClocks, c)) {
                start.unconstrainClock(static_cast<uint32_t>(c));
            }
        }
        chain.push_back(Element{successor.edges, successor.extra.get(), end, start});
        chainNext = top;
        chainStep = nullptr;
    }
    // A longer loop that frees the same clocks goes on from where a shorter
    // one stopped.
    while (chain.size() < length) {
        const size_t k = chain.size();
        const uint64_t sourceStamp = elementStamp(k);
        const uint64_t afterStamp = elementStamp(k - 1);
        BackStep* step = chainStep != nullptr ? chainStep->next : nullptr;
        if (step == nullptr || step->sourceStamp != sourceStamp || step->afterStamp != afterStamp) {
            step = &backStep(*chainNext, chain.back(), sourceStamp, afterStamp);
        }
        if (chainStep != nullptr) {
            chainStep->next = step;
        }
        chainStep = step;
        chain.push_back(Element{chainNext->edges, chainNext->expression.get(), chainNext->state, step->before});
        chainNext = chainNext->below;
       
    }
}

RobustDFSStack::BackStep& RobustDFSStack::backStep(const Entry& source, const Element& after, uint64_t sourceStamp,
                                                   uint64_t afterStamp)
{
    // Steps back through the path from one zone are the same for every
    // successor whose loops pass there, and stepping back forgets much of
    // where a loop ended: one step from one zone is taken once while the
    // two states stay on the path.
    const uint64_t key = zonesHash(after.zone, mixWord(mixWord(1, sourceStamp), afterStamp));
    auto range = backIndex.equal_range(key);
    for (auto i = range.first; i != range.second; ++i) {
        BackStep& known = *i->second;
        if (known.sourceStamp == sourceStamp && known.afterStamp == afterStamp && sameZones(known.from, after.zone)) {
            return known;
        }
    }
    dbm::fed_t before;
    stepBack(*source.state, after, before);
    ++work;
    backSteps.push_back(BackStep{sourceStamp, afterStamp, after.zone, before});
    BackStep& step = backSteps.back();
    backIndex.emplace(key, &step);
    return step;
}

RobustDFSStack::Refinement RobustDFSStack::refineBackward(size_t length)
{
    // Around the loop backwards, each element narrowed to the valuations
    // that go on into the one before it, until one is stable. The chain was
    // built that way, so only a change moves on: the first stable element
    // leaves the rest of the pass as it is.
    path.clear();
    dbm::fed_t before;
    for (unsigned pass = 0; pass < MAX_REFINEMENT_PASSES; ++pass) {
        for (size_t k = 0; k < length; ++k) {
            const Element& cur = elementAt(k);
            stepBack(*cur.state, elementAt(k == 0 ? length - 1 : k - 1), before);
            ++work;
            if (cur.zone.isSubsetOf(before)) {
                return Refinement::settled;
            }
            if (path.size() == k) {
                path.push_back(chain[k]);
            }
            path[k].zone.intersectWith(before);
            if (path[k].zone.isEmpty()) {
                return Refinement::empty;
            }
        }
    }
    return Refinement::unsettled;
}

RobustDFSStack::Refinement RobustDFSStack::refineForward(size_t n)
{
    // Forwards along the loop through the drift chain, each state narrowed
    // to what its predecessor reaches, until a step changes nothing. The
    // first pass takes every step; the loop's end, narrowed last, starts the
    // next pass only if that changed it.
    //
    // In the first pass a target the backward refinement left alone is the
    // chain's own element, which many loops share: what the step makes of it
    // is kept with the step, and so is the step taken next from there, so
    // that a loop that meets a zone seen before follows the steps kept. The
    // loop's zones are read where they are (view) and copied only to be
    // changed (owned).
    const size_t modified = path.size();
    view.resize(n);
    owned.assign(n, nullptr);
    for (size_t k = 0; k < n; ++k) {
        view[k] = k < modified ? &path[k].zone : &chain[k].zone;
    }
    for (size_t k = 0; k < modified; ++k) {
        owned[k] = &path[k].zone;
    }
    ownedZones.clear();
    for (unsigned pass = 0; pass < MAX_REFINEMENT_PASSES; ++pass) {
        size_t current = 0;
        size_t target = n - 1;
        DriftStep* before = nullptr;
        for (;;) {
            const uint64_t sourceStamp = elementStamp(current);
            const uint64_t targetStamp = elementStamp(target);
            DriftStep* step = before != nullptr ? before->next : nullptr;
            if (step == nullptr || step->sourceStamp != sourceStamp || step->targetStamp != targetStamp) {
                step = &driftStep(current, target, sourceStamp, targetStamp);
            }
            if (step->refused) {
                return Refinement::empty;
            }
            bool changed;
            if (pass == 0 && target >= modified) {
                const dbm::fed_t& zone = *view[target];
                if (step->target.getNode() != zone.getNode()) {
                    step->target = zone;
                    step->changed = !zone.isSubsetOf(step->image);
                    step->result = zone;
                    if (step->changed) {
                        step->result.intersectWith(step->image);
                    }
                    step->next = nullptr;
                }
                view[target] = &step->result;
                changed = step->changed;
                if (before != nullptr) {
                    before->next = step;
                }
                before = step;
            } else {
                changed = !view[target]->isSubsetOf(step->image);
                if (changed) {
                    if (owned[target] == nullptr) {
                        ownedZones.push_back(*view[target]);
                        owned[target] = &ownedZones.back();
                        view[target] = owned[target];
                    }
                    owned[target]->intersectWith(step->image);
                }
                before = nullptr;
            }
            if (target == 0) {
                if (!changed) {
                    return Refinement::settled;
                }
                break;
            }
            if (!changed && pass != 0) {
                return Refinement::settled;
            }
            current = target;
            --target;
        }
    }
    return Refinement::unsettled;
}

RobustDFSStack::DriftStep& RobustDFSStack::driftStep(size_t current, size_t target, uint64_t sourceStamp,
                                                     uint64_t targetStamp)
{
    // The drift chain forgets much of where a loop started, and the loops
    // of many successors pass the same path states: one step from one zone
    // is taken once while the two states stay on the path.
    const dbm::fed_t& from = *view[current];
    const uint64_t key = zonesHash(from, mixWord(mixWord(2, sourceStamp), targetStamp));
    auto range = driftIndex.equal_range(key);
    for (auto i = range.first; i != range.second; ++i) {
        DriftStep& known = *i->second;
        if (known.sourceStamp == sourceStamp && known.targetStamp == targetStamp && sameZones(known.from, from)) {
            return known;
        }
    }
    SymbolicState* s = chain[current].state->cloneDiscrete();
    s->zone = from;
    Successor item(s, chain[target].edges);
    ++work;
    const bool taken = successorStage->tryPut(&item);
    driftSteps.push_back(DriftStep{sourceStamp, targetStamp, from, taken ? s->zone : dbm::fed_t(), !taken});
    if (taken) {
        s->recycle();
    }
    DriftStep& step = driftSteps.back();
    driftIndex.emplace(key, &step);
    return step;
}
