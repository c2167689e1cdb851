#include "filters/PriorityFilter.h"

#include "base/PropertyKeys.h"
#include "runtime/ChannelTable.h"
#include "runtime/ClockExpression.h"
#include "runtime/Edge.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
    /** The channel of a transition (0 for a local step) as an index of the priority matrix. */
    uint32_t channelOf(ConstEdgeArray t, SymbolicState* s)
    {
        const int32_t sync = t[0]->sync->evaluate(s);
        return static_cast<uint32_t>(std::abs(static_cast<int64_t>(sync)));
    }

    bool isBroadcast(uint32_t channel)
    {
        return channel > 0 && channel <= getChannelCount() && getChannel(static_cast<int32_t>(channel)).broadcast;
    }

    /** The sender's level for a broadcast, else the largest level of the participants. */
    uint32_t processLevel(ConstEdgeArray t, uint32_t channel)
    {
        if (isBroadcast(channel)) {
            return static_cast<uint32_t>(t[0]->process->priority);
        }
        uint32_t level = 0;
        for (Edge* const* e = t.get(); *e != nullptr; ++e) {
            level = std::max(level, static_cast<uint32_t>((*e)->process->priority));
        }
        return level;
    }

    size_t matrixSide(const System& system)
    {
        return static_cast<size_t>(std::lround(std::sqrt(static_cast<double>(system.priorities.size()))));
    }

    /** Bit (a, b) of the matrix of side n; an index beyond it (no channel priorities) relates to nothing. */
    bool matrixBit(const System& system, size_t n, uint32_t a, uint32_t b)
    {
        if (a >= n || b >= n) {
            return false;
        }
        return system.priorities[a * n + b];
    }

    /** Channel a over b by the matrix, else process level. */
    bool classDominates(const System& system, size_t n, uint32_t channelA, uint32_t levelA, uint32_t channelB,
                        uint32_t levelB)
    {
        if (matrixBit(system, n, channelA, channelB)) {
            return true;
        }
        if (matrixBit(system, n, channelB, channelA)) {
            return false;
        }
        return levelB < levelA;
    }

    /** The negated guards of a transition on the given channel: the sender's alone for a broadcast. */
    base::Pointer<Expression> notEnabledOn(ConstEdgeArray t, uint32_t channel)
    {
        if (isBroadcast(channel)) {
            return t[0]->guard->negate();
        }
        base::Pointer<Expression> condition = t[0]->guard->negate();
        for (Edge* const* e = t.get() + 1; *e != nullptr; ++e) {
            condition = new OrExpr(condition, (*e)->guard->negate());
        }
        return condition;
    }
}

void PriorityFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::SYSTEM) {
        const System* system = static_cast<System*>(value);
        pairwise = !system->totalPriorityOrder;
        // The rank of an index is the number of indices it has priority
        // over; under a total order of levels it orders channels as the
        // matrix does, and unrelated channels share it.
        const size_t n = matrixSide(*system);
        channelIndices = static_cast<uint32_t>(n);
        channelLevels.assign(n, 0);
        for (size_t a = 0; a < n; ++a) {
            for (size_t b = 0; b < n; ++b) {
                channelLevels[a] += system->priorities[a * n + b] ? 1 : 0;
            }
        }
    }
}

void PriorityFilter::prepare()
{
    pending.clear();
}

bool PriorityFilter::dominates(ConstEdgeArray a, ConstEdgeArray b, SymbolicState* s)
{
    if (a.equals(b)) {
        return false;
    }
    const uint32_t ca = channelOf(a, s);
    const uint32_t cb = channelOf(b, s);
    const System& system = *s->getSystem();
    return classDominates(system, matrixSide(system), ca, processLevel(a, ca), cb, processLevel(b, cb));
}

base::Pointer<Expression> PriorityFilter::notEnabled(ConstEdgeArray t, SymbolicState* s)
{
    return notEnabledOn(t, channelOf(t, s));
}

void PriorityFilter::emit(SymbolicState* state, ConstEdgeArray transition, const base::Pointer<Expression>& extra)
{
    Successor successor(state, transition);
    successor.extra = extra;
    sink->tryPut(&successor);
}

bool PriorityFilter::tryPut(Successor* successor)
{
    if (successor->edges[0] != nullptr) {
        pending.push_back(successor->edges.intern());
        return true;
    }
    SymbolicState* source = successor->state;
    try {
        const bool clocks = source->zone.getDimension() >= 2;
        if (pairwise) {
            resolvePairwise(source, clocks);
        } else {
            resolveTotal(source, clocks);
        }
    } catch (...) {
        pending.clear();
        throw;
    }
    pending.clear();
    sink->tryPut(nullptr);
    return true;
}

void PriorityFilter::classify(SymbolicState* source, bool clocks)
{
    classIndex.clear();
    classOf.clear();
    uint64_t lastKey = ~uint64_t(0);
    uint32_t last = 0;
    for (ConstEdgeArray t : pending) {
        const uint32_t channel = channelOf(t, source);
        const uint32_t level = processLevel(t, channel);
        const uint64_t key = uint64_t(channel) << 32 | level;
        if (key != lastKey) {
            const auto found = classIndex.try_emplace(key, classCount);
            if (found.second) {
                if (classCount == classes.size()) {
                    classes.emplace_back();
                }
                PriorityClass& added = classes[classCount++];
                added.channel = channel;
                added.level = level;
            }
            lastKey = key;
            last = found.first->second;
        }
        classOf.push_back(last);
        ++classes[last].remaining;
    }
    // No class dominates itself: two transitions of one class are equal on
    // both counts, and a consistent channel order relates no channel to
    // itself.
    const System& system = *source->getSystem();
    for (uint32_t a = 0; a < classCount; ++a) {
        PriorityClass& higher = classes[a];
        for (uint32_t b = 0; b < classCount; ++b) {
            PriorityClass& lower = classes[b];
            if (a == b || (!clocks && lower.dominated) ||
                !classDominates(system, channelIndices, higher.channel, higher.level, lower.channel, lower.level)) {
                continue;
            }
            lower.dominated = true;
            if (clocks) {
                higher.dominates.push_back(b);
            }
        }
    }
}

void PriorityFilter::releaseClasses()
{
    for (uint32_t c = 0; c < classCount; ++c) {
        PriorityClass& cls = classes[c];
        if (cls.restricted != nullptr) {
            cls.restricted->recycle();
            cls.restricted = nullptr;
        }
        cls.remaining = 0;
        cls.dominated = false;
        cls.decided = false;
        cls.dominates.clear();
        cls.blockers.clear();
        cls.condition = nullptr;
    }
    classCount = 0;
}

void PriorityFilter::resolvePairwise(SymbolicState* source, bool clocks)
{
    try {
        classify(source, clocks);
    } catch (...) {
        releaseClasses();
        source->recycle();
        throw;
    }
    // From here on the emitting functions own the source state.
    try {
        if (clocks) {
            emitRestricted(source);
        } else {
            emitUndominated(source);
        }
    } catch (...) {
        releaseClasses();
        throw;
    }
    releaseClasses();
}

void PriorityFilter::emitUndominated(SymbolicState* source)
{
    // The last survivor takes the source state itself: one clone fewer.
    ConstEdgeArray held;
    try {
        for (size_t i = 0; i < pending.size(); ++i) {
            if (classes[classOf[i]].dominated) {
                continue;
            }
            if (!held.isNull()) {
                emit(source->clone(), held, nullptr);
            }
            held = pending[i];
        }
    } catch (...) {
        source->recycle();
        throw;
    }
    if (held.isNull()) {
        source->recycle();
    } else {
        emit(source, held, nullptr);
    }
}

void PriorityFilter::emitRestricted(SymbolicState* source)
{
    try {
        // Each dominated class's condition: the not-enabled conditions of
        // every transition of a dominating class, in arrival order.
        for (size_t i = 0; i < pending.size(); ++i) {
            const PriorityClass& higher = classes[classOf[i]];
            if (higher.dominates.empty()) {
                continue;
            }
            const base::Pointer<Expression> blocker = notEnabledOn(pending[i], higher.channel);
            for (uint32_t lower : higher.dominates) {
                classes[lower].blockers.push_back(blocker);
            }
        }
        for (uint32_t c = 0; c < classCount; ++c) {
            PriorityClass& cls = classes[c];
            cls.condition = makeConjunction(cls.blockers);
            cls.blockers.clear();
        }
        // A class's condition cuts the source once; its transitions share
        // the cut, the last one taking it itself.
        for (size_t i = 0; i < pending.size(); ++i) {
            PriorityClass& cls = classes[classOf[i]];
            if (!cls.condition) {
                emit(source->clone(), pending[i], nullptr);
                continue;
            }
            if (!cls.decided) {
                cls.decided = true;
                cls.restricted = source->clone();
                if (cls.condition->evaluate(cls.restricted) == 0) {
                    cls.restricted->recycle();
                    cls.restricted = nullptr;
                }
            }
            if (cls.restricted == nullptr) {
                continue;
            }
            SymbolicState* state = cls.restricted;
            if (--cls.remaining == 0) {
                cls.restricted = nullptr;
            } else {
                state = state->clone();
            }
            emit(state, pending[i], cls.condition);
        }
    } catch (...) {
        source->recycle();
        throw;
    }
    source->recycle();
}

void PriorityFilter::resolveTotal(SymbolicState* source, bool clocks)
{
    // Sorted by an explicit key, channel rank then process level, both
    // descending: unlike the priority relation itself this is a strict
    // weak order, and under a total channel order it orders the same way.
    try {
        sorted.clear();
        for (ConstEdgeArray t : pending) {
            const uint32_t channel = channelOf(t, source);
            const uint32_t rank = channel < channelIndices ? channelLevels[channel] : 0;
            sorted.push_back(Keyed{rank, processLevel(t, channel), t});
        }
    } catch (...) {
        source->recycle();
        throw;
    }
    std::sort(sorted.begin(), sorted.end(), [](const Keyed& a, const Keyed& b) {
        return a.channelLevel != b.channelLevel ? a.channelLevel > b.channelLevel : a.processLevel > b.processLevel;
    });
    auto sameGroup = [](const Keyed& first, const Keyed& t) {
        return first.channelLevel == t.channelLevel && first.processLevel == t.processLevel;
    };
    if (!clocks) {
        for (const Keyed& k : sorted) {
            if (!sameGroup(sorted.front(), k)) {
                break;
            }
            emit(source->clone(), k.transition, nullptr);
        }
        source->recycle();
        return;
    }
    base::Pointer<Expression> blocked;
    groupBlockers.clear();
    try {
        size_t first = 0;
        for (size_t i = 0; i < sorted.size(); ++i) {
            if (i > 0 && !sameGroup(sorted[first], sorted[i])) {
                // A later group: only where no transition of a higher group
                // is enabled. The group's condition is joined once, not
                // transition by transition.
                first = i;
                const base::Pointer<Expression> groupCondition = makeConjunction(groupBlockers);
                groupBlockers.clear();
                blocked = makeConjunction(blocked, groupCondition);
                if (groupCondition->evaluate(source) == 0) {
                    break;
                }
            }
            groupBlockers.push_back(notEnabled(sorted[i].transition, source));
            emit(source->clone(), sorted[i].transition, blocked);
        }
    } catch (...) {
        groupBlockers.clear();
        source->recycle();
        throw;
    }
    groupBlockers.clear();
    source->recycle();
}
