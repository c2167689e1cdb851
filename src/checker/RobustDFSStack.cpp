#include "checker/RobustDFSStack.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "checker/KeptSteps.h"
#include "checker/LivenessTime.h"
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
    } else if (key == &base::keys::TRACESTORE) {
        traceStore = static_cast<TraceStore*>(value);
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
        spanWords = 2 * clockWords + 1;
        spans.clear();
        urgent.clear();
        positionStamps.clear();
        loopFacts.assign(spanWords, 0);
        pathBytes.clear();
        discreteBytes = sizeof(SymbolicState) + system->processes.size() * sizeof(Location*) +
                        (static_cast<uint64_t>(system->intCount) + static_cast<uint64_t>(system->metaCount)) *
                            sizeof(int32_t);
        forgetSteps();
    }
    analyses = work = unsettled = pushes = peakBytes = 0;
    guardTripped = memoryTripped = false;
    members.prepare();
}

void RobustDFSStack::forgetSteps() noexcept
{
    backSteps.clear();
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
    // Nothing is known yet of this successor's loops.
    successorKnown = false;
    chain.clear();
    chainStep = nullptr;
    successorStamp = ++stamps;
    // No step is held here: the budget of the kept steps, once spent, is
    // made free again by forgetting them all.
    if (backSteps.hasSpilled() || driftSteps.hasSpilled()) {
        forgetSteps();
    }
    try {
        requirePrepared();
        if (memoryTripped) {
            // The search is ending: nothing more is explored.
            state->recycle();
            return true;
        }
        // Zone operations can map several zones of a federation onto one (a
        // reset, the past): the path keeps its states' federations, and the
        // loop analysis steps every zone of them, so a zone that another
        // includes would be stepped again and again along the path.
        dbm::fednode_t::reduceByMerging(state->zone.getMutableNode(), state->zone.getDimension(), 0, 0);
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
        learnPosition(*successor);
        push(hash, *successor);
        ++pushes;
        const uint64_t bytes = searchBytes();
        peakBytes = std::max(peakBytes, bytes);
        if (bytes > memoryGuard) {
            // The state stays on the path and is not expanded: the checker
            // ends the search, which answers as for the work guard.
            memoryTripped = true;
            return true;
        }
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

uint64_t RobustDFSStack::searchBytes() const noexcept
{
    const uint64_t path = top != nullptr ? pathBytes[top->position] : 0;
    const uint64_t waiting = static_cast<uint64_t>(first->size()) + static_cast<uint64_t>(second->size());
    const uint64_t traces = traceStore ? traceStore->getBytesInUse() : 0;
    return passed->getBytesInUse() + path + waiting * sizeof(RSuccessor) + getKeptStepBytes() + traces;
}

std::string RobustDFSStack::incompletenessNote() const
{
    std::string note;
    const auto line = [&note](const std::string& text) { note += (note.empty() ? "" : "\n") + text; };
    if (guardTripped) {
        line((unsettled >= unsettledGuard ? "The loop analysis stopped after " + std::to_string(analyses) +
                                                 " analyses, once " + std::to_string(unsettledGuard) +
                                                 " loops had not settled"
                                           : "The loop analysis reached its work bound after " +
                                                 std::to_string(analyses) + " analyses") +
             "; later loops were not analysed for drift, so the answer may be inexact.");
    }
    if (unsettled != 0) {
        line("The drift refinement of " + std::to_string(unsettled) + (unsettled == 1 ? " loop" : " loops") +
             " did not settle within " + std::to_string(MAX_REFINEMENT_PASSES) +
             " passes; those loops were not enlarged, so the answer may be inexact.");
    }
    if (memoryTripped) {
        line("The search reached its memory bound of " + std::to_string(memoryGuard >> 20) + " MB after " +
             std::to_string(pushes) + " states; the rest of the state space was not explored, so the answer may "
             "be inexact.");
    }
    return note;
}

bool RobustDFSStack::mayAnalyse() noexcept
{
    if (!guardTripped && (work > workGuard || unsettled >= unsettledGuard)) {
        guardTripped = true;
    }
    return !guardTripped;
}

namespace
{
    /** Trailing zero bits of a non-zero number. */
    unsigned trailingZeros(size_t n) noexcept
    {
        unsigned k = 0;
        for (; (n & 1) == 0; n >>= 1) {
            ++k;
        }
        return k;
    }

    /** Spans kept for the positions below p: 2p less the one bits of p. */
    size_t spanBase(size_t p) noexcept
    {
        size_t ones = 0;
        for (size_t n = p; n != 0; n &= n - 1) {
            ++ones;
        }
        return 2 * p - ones;
    }
}

void RobustDFSStack::learnPosition(const Successor& successor)
{
    // The successor becomes the path state at this position; it leaves the
    // path before any state below it does, so what is learnt here holds as
    // long as it stays. Its step and its delay were computed on the same
    // states, so recording them here fails nowhere they did not.
    const size_t position = depth();
    const size_t levels = trailingZeros(position + 1) + 1;
    const size_t base = spanBase(position);
    if (spans.size() < (base + levels) * spanWords) {
        spans.resize((base + levels) * spanWords, 0u);
    }
    if (urgent.size() <= position) {
        urgent.resize(position + 1, 0);
        positionStamps.resize(position + 1, 0);
        pathBytes.resize(position + 1, 0);
    }
    // The state, its zones, its entry and what is learnt of it here.
    pathBytes[position] = (position != 0 ? pathBytes[position - 1] : 0) + discreteBytes +
                          zonesBytes(successor.state->zone) + sizeof(Entry) +
                          (levels * spanWords) * sizeof(uint32_t) + sizeof(uint64_t) + 1;
    positionStamps[position] = ++stamps;
    const bool noDelay = isUrgentState(*successor.state);
    urgent[position] = noDelay ? 1 : 0;
    uint32_t* own = spans.data() + base * spanWords;
    std::fill(own, own + spanWords, 0u);
    if (top != nullptr) {
        StepRecorder::recordStep(*top->state, successor.edges, variables.data(), metaVariables.data(), own,
                                 own + clockWords);
    }
    own[2 * clockWords] = noDelay ? 0u : 1u;
    // The span of 2^j positions ending here joins the one of 2^(j-1) here
    // and the one of 2^(j-1) ending just below it.
    for (size_t j = 1; j < levels; ++j) {
        const uint32_t* upper = own + (j - 1) * spanWords;
        const uint32_t* lower = spans.data() + (spanBase(position - (size_t(1) << (j - 1))) + j - 1) * spanWords;
        uint32_t* out = own + j * spanWords;
        for (size_t w = 0; w < spanWords; ++w) {
            out[w] = upper[w] | lower[w];
        }
    }
}

void RobustDFSStack::collectLoop(size_t head, size_t end)
{
    // The positions above the head up to the end, in spans of 2^j positions
    // ending at a multiple of 2^j (counted from one).
    std::fill(loopFacts.begin(), loopFacts.end(), 0u);
    size_t p = end;
    size_t left = end - head;
    while (left != 0) {
        size_t j = trailingZeros(p + 1);
        while ((size_t(1) << j) > left) {
            --j;
        }
        const uint32_t* span = spans.data() + (spanBase(p) + j) * spanWords;
        for (size_t w = 0; w < spanWords; ++w) {
            loopFacts[w] |= span[w];
        }
        p -= size_t(1) << j;
        left -= size_t(1) << j;
    }
}

bool RobustDFSStack::findCycle(const Entry& head, Successor& successor)
{
    SymbolicState* end = successor.state;
    if (top == nullptr || head.position > top->position) {
        throw Bug("RobustDFSStack: the loop head is not on the stack");
    }
    // A state a failing stage took back (only ever the top) leaves no loop
    // to analyse.
    if (head.state == nullptr || top->state == nullptr) {
        return false;
    }
    // The loop: the successor's step, then one step into each path state
    // above the head.
    const size_t steps = top->position - head.position;
    ++analyses;
    ++work;
    collectLoop(head.position, top->position);
    // Time must pass on the loop, and it must reset every clock it bounds
    // from above.
    if (urgent[head.position] != 0 && loopFacts[2 * clockWords] == 0) {
        return false;
    }
    if (!successorKnown) {
        std::fill(successorClocks.begin(), successorClocks.end(), 0u);
        StepRecorder::recordStep(*top->state, successor.edges, variables.data(), metaVariables.data(),
                                 successorClocks.data(), successorClocks.data() + clockWords);
        successorKnown = true;
    }
    for (size_t w = 0; w < clockWords; ++w) {
        resetClocks[w] = successorClocks[w] | loopFacts[w];
        upperBounded[w] = successorClocks[clockWords + w] | loopFacts[clockWords + w];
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
        bool kept = true;
        if (step == nullptr || step->sourceStamp != sourceStamp || step->afterStamp != afterStamp) {
            step = &backStep(*chainNext, chain.back(), sourceStamp, afterStamp, kept);
        }
        // Only kept steps link up: a spilled one goes before they do.
        if (chainStep != nullptr && kept) {
            chainStep->next = step;
        }
        chainStep = kept ? step : nullptr;
        chain.push_back(Element{chainNext->edges, chainNext->expression.get(), chainNext->state, step->before});
        chainNext = chainNext->below;
        work += CHAIN_STEP_WORK;
    }
}

RobustDFSStack::BackStep& RobustDFSStack::backStep(const Entry& source, const Element& after, uint64_t sourceStamp,
                                                   uint64_t afterStamp, bool& kept)
{
    // Steps back through the path from one zone are the same for every
    // successor whose loops pass there, and stepping back forgets much of
    // where a loop ended: one step from one zone is taken once while the
    // two states stay on the path.
    const uint64_t key = zonesKey(after.zone, mixKey(mixKey(1, sourceStamp), afterStamp));
    BackStep* known = backSteps.find(key, [&](const BackStep& step) {
        return step.sourceStamp == sourceStamp && step.afterStamp == afterStamp && sameZones(step.from, after.zone);
    });
    if (known != nullptr) {
        kept = true;
        return *known;
    }
    dbm::fed_t before;
    stepBack(*source.state, after, before);
    work += ZONE_STEP_WORK;
    const uint64_t zones = zonesBytes(after.zone) + zonesBytes(before);
    return backSteps.add(key, BackStep{sourceStamp, afterStamp, after.zone, before}, zones, kept);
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
            work += ZONE_STEP_WORK;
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
    // changed (owned). Steps spilled past the kept steps' budget are held
    // for one call: the last call's views are gone now.
    driftSteps.dropSpilled();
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
            bool kept = true;
            if (step == nullptr || step->sourceStamp != sourceStamp || step->targetStamp != targetStamp) {
                step = &driftStep(current, target, sourceStamp, targetStamp, pass != 0, kept);
            }
            ++work;
            if (step->refused) {
                return Refinement::empty;
            }
            bool changed;
            if (pass == 0 && target >= modified) {
                const dbm::fed_t& zone = *view[target];
                if (step->target.getNode() != zone.getNode()) {
                    const uint64_t old = zonesBytes(step->target) + zonesBytes(step->result);
                    step->target = zone;
                    step->changed = !zone.isSubsetOf(step->image);
                    step->result = zone;
                    if (step->changed) {
                        step->result.intersectWith(step->image);
                    }
                    step->next = nullptr;
                    if (kept) {
                        driftSteps.reweigh(old, zonesBytes(step->target) + zonesBytes(step->result));
                    }
                }
                view[target] = &step->result;
                changed = step->changed;
                // Only kept steps link up: a spilled one goes before they do.
                if (before != nullptr && kept) {
                    before->next = step;
                }
                before = kept ? step : nullptr;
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
                                                     uint64_t targetStamp, bool transient, bool& kept)
{
    // The drift chain forgets much of where a loop started, and the loops
    // of many successors pass the same path states: one step from one zone
    // is taken once while the two states stay on the path.
    const dbm::fed_t& from = *view[current];
    const uint64_t key = zonesKey(from, mixKey(mixKey(2, sourceStamp), targetStamp));
    DriftStep* known = driftSteps.find(key, [&](const DriftStep& step) {
        return step.sourceStamp == sourceStamp && step.targetStamp == targetStamp && sameZones(step.from, from);
    });
    if (known != nullptr) {
        kept = true;
        return *known;
    }
    SymbolicState* s = chain[current].state->cloneDiscrete();
    s->zone = from;
    Successor item(s, chain[target].edges);
    work += ZONE_STEP_WORK;
    const bool taken = successorStage->tryPut(&item);
    DriftStep step{sourceStamp, targetStamp, from, taken ? s->zone : dbm::fed_t(), !taken, {}, {}};
    if (taken) {
        s->recycle();
    }
    if (transient && driftSteps.hasSpilled()) {
        // Past the budget a later pass's step is needed only until the next:
        // a pass that never settles would spill one step after another.
        kept = false;
        driftScratch = std::move(step);
        return driftScratch;
    }
    // The target and result zones are weighed when they are set.
    const uint64_t zones = zonesBytes(step.from) + zonesBytes(step.image) + zonesBytes(step.target) +
                           zonesBytes(step.result);
    return driftSteps.add(key, std::move(step), zones, kept);
}
