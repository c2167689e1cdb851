/*
 * Implements the symbolic state: copies taken from the system's pool, time passing, comparison
 * with another state, and the PublicState clock operations, all of which act on the zone
 * federation. An optional process-wide state measure, installed with setStateMeasure, refines
 * relation() so that an inclusion is kept only when the including state's measure is not larger.
 * With no measure installed, relation() is the plain zone comparison once the discrete parts
 * match. States are obtained through System::allocateState and handed back through recycle().
 */
#include "runtime/SymbolicState.h"

#include "base/Exceptions.h"
#include "base/ScratchArray.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <cstring>

namespace
{
    // One measure for the whole process, shared by every system; null means none is installed.
    StateMeasure installedMeasure = nullptr;
}

void setStateMeasure(StateMeasure measure) noexcept
{
    installedMeasure = measure;
}

int32_t evaluateStateMeasure(PublicState* state)
{
    return installedMeasure != nullptr ? installedMeasure(state) : 0;
}

namespace
{
    // Measuring evaluates expressions, which take a writable state; the
    // only thing written is the last real result, not part of the state.
    int32_t measureOf(const SymbolicState& state)
    {
        return evaluateStateMeasure(const_cast<SymbolicState*>(&state));
    }
}

SymbolicState::SymbolicState(System* system)
    : DiscreteState(system), zone(static_cast<uint32_t>(system->clocks.size()))
{}

SymbolicState& SymbolicState::assign(const SymbolicState& other) noexcept
{
    zone = other.zone;
    copyDiscretePart(other, *this);
    return *this;
}

SymbolicState* SymbolicState::clone() const
{
    SymbolicState* copy = system->allocateState();
    copy->assign(*this);
    return copy;
}

SymbolicState* SymbolicState::cloneDiscrete() const
{
    SymbolicState* copy = system->allocateState();
    // Only the discrete part is copied; the zone is whatever the pooled state last held.
    copyDiscretePart(*this, *copy);
    return copy;
}

void SymbolicState::copyDiscretePart(const SymbolicState& from, SymbolicState& to) noexcept
{
    to.copyDiscreteFrom(from);
    to.traceIndex = from.traceIndex;
    to.store = from.store;
}

void SymbolicState::recycle()
{
    // Nothing is cleared here; whoever next takes this state from the pool must overwrite its
    // contents.
    system->statePool.push_back(this);
}

void SymbolicState::delay()
{
    System* owner = getSystem();
    // Without clock rates every clock advances, so the plain up operation is enough.
    if (!owner->usesClockRates) {
        zone.up();
        return;
    }
    // Two halves of one bit per clock; sized by the model, so inline only
    // for ordinary clock counts and on the heap beyond.
    const size_t words = (owner->clocks.size() + 31) / 32;
    // Example: 40 clocks give 2 words per half, 4 words in all, which fits the 16 inline words.
    base::ScratchArray<uint32_t, 16> stopped(2 * words);
    // When getStoppedClocks reports false, the plain up is used and the system flag stays
    // unchanged.
    if (owner->getStoppedClocks(*this, stopped.data())) {
        owner->stoppedClocksUsed = true;
        zone.upStopped(stopped.data());
    } else {
        zone.up();
    }
}

dbm::relcode_t SymbolicState::relation(const SymbolicState& a, const SymbolicState& b)
{
    // States with different discrete parts are never comparable, whatever their zones.
    if (!a.sameDiscretePart(b)) {
        return dbm::Different;
    }
    const dbm::relcode_t r = a.zone.relation(b.zone);
    if (installedMeasure == nullptr) {
        return r;
    }
    switch (r) {
    case dbm::Different:
        return dbm::Different;
    case dbm::Superset:
        // With a's zone including b's, measures a=3 and b=5 keep Superset, while a=5 and b=3 give
        // Different.
        return measureOf(b) >= measureOf(a) ? dbm::Superset : dbm::Different;
    case dbm::Subset:
        return measureOf(a) >= measureOf(b) ? dbm::Subset : dbm::Different;
    case dbm::Equal: {
        const int32_t ma = measureOf(a);
        const int32_t mb = measureOf(b);
        // Equal zones are ordered by measure alone: ma=7 and mb=2 give Subset, because the smaller
        // measure covers; ma=2 and mb=7 give Superset.
        return ma > mb ? dbm::Subset : ma == mb ? dbm::Equal : dbm::Superset;
    }
    }
    // Reached only if the zone comparison returns a code outside the four handled above.
    throw Bug("Strange result from relation");
}

bool SymbolicState::tighten(const constraint_t* constraints, unsigned long count)
{
    return zone.constrainList(constraints, count);
}

bool SymbolicState::satisfies(uint32_t i, uint32_t j, int32_t bound)
{
    return zone.intersectsConstraint(i, j, bound);
}

void SymbolicState::reset(uint32_t clock, int32_t value)
{
    zone.assignValue(clock, value);
}

void SymbolicState::copyClock(uint32_t i, uint32_t j)
{
    zone.assignClock(i, j);
}

void SymbolicState::setClockValue(int32_t clock, double value)
{
    // Example: 3.0 resets the clock to 3, while 2.5, -1, or anything above maxClockValue falls
    // through to the exception.
    if (value >= 0 && value <= Variable::maxClockValue && value == std::floor(value)) {
        zone.assignValue(static_cast<uint32_t>(clock), static_cast<int32_t>(value));
        return;
    }
    throw UnrepresentableValue("A clock of a symbolic state can only take an integer value",
                               0, std::numeric_limits<int32_t>::max());
}

void SymbolicState::getClockValue(int32_t, double*)
{
    throw UnrepresentableValue("A clock of a symbolic state has no single value to compute with",
                               0, std::numeric_limits<int32_t>::max());
}
