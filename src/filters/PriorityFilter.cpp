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

    /** Bit (a, b) of the matrix; an index beyond it (no channel priorities) relates to nothing. */
    bool matrixBit(const System& system, uint32_t a, uint32_t b)
    {
        const size_t n = static_cast<size_t>(std::lround(std::sqrt(static_cast<double>(system.priorities.size()))));
        if (a >= n || b >= n) {
            return false;
        }
        return system.priorities[a * n + b];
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
        const size_t n = static_cast<size_t>(std::lround(std::sqrt(static_cast<double>(system->priorities.size()))));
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
    if (matrixBit(system, ca, cb)) {
        return true;
    }
    if (matrixBit(system, cb, ca)) {
        return false;
    }
    return processLevel(b, cb) < processLevel(a, ca);
}

base::Pointer<Expression> PriorityFilter::notEnabled(ConstEdgeArray t, SymbolicState* s)
{
    if (isBroadcast(channelOf(t, s))) {
        return t[0]->guard->negate();
    }
    base::Pointer<Expression> condition = t[0]->guard->negate();
    for (Edge* const* e = t.get() + 1; *e != nullptr; ++e) {
        condition = new OrExpr(condition, (*e)->guard->negate());
    }
    return condition;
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

void PriorityFilter::resolvePairwise(SymbolicState* source, bool clocks)
{
    if (!clocks) {
        // The last survivor takes the source state itself: one clone fewer.
        ConstEdgeArray held;
        try {
            for (ConstEdgeArray t : pending) {
                bool dominated = false;
                for (ConstEdgeArray q : pending) {
                    if (dominates(q, t, source)) {
                        dominated = true;
                        break;
                    }
                }
                if (dominated) {
                    continue;
                }
                if (!held.isNull()) {
                    emit(source->clone(), held, nullptr);
                }
                held = t;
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
        return;
    }
    try {
        for (ConstEdgeArray t : pending) {
            base::Pointer<Expression> condition;
            for (ConstEdgeArray q : pending) {
                if (dominates(q, t, source)) {
                    condition = makeConjunction(condition, notEnabled(q, source));
                }
            }
            SymbolicState* copy = source->clone();
            bool holds;
            try {
                holds = !condition || condition->evaluate(copy) != 0;
            } catch (...) {
                copy->recycle();
                throw;
            }
            if (holds) {
                emit(copy, t, condition);
            } else {
                copy->recycle();
            }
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
    base::Pointer<Expression> groupCondition;
    try {
        size_t first = 0;
        for (size_t i = 0; i < sorted.size(); ++i) {
            if (i > 0 && !sameGroup(sorted[first], sorted[i])) {
                // A later group: only where no transition of a higher group is enabled.
                first = i;
                blocked = makeConjunction(blocked, groupCondition);
                if (groupCondition->evaluate(source) == 0) {
                    break;
                }
                groupCondition = nullptr;
            }
            groupCondition = makeConjunction(groupCondition, notEnabled(sorted[i].transition, source));
            emit(source->clone(), sorted[i].transition, blocked);
        }
    } catch (...) {
        source->recycle();
        throw;
    }
    source->recycle();
}
