/*
 * Implements the deadlock predicate and its negation on top of a DeadlockHelper that reports one
 * enabling zone per transition of a symbolic state. connect builds the helper and an adapter that
 * routes each zone to the predicate's gathering method, then sets the system and prepares them, so
 * a constructed predicate is ready to evaluate. DeadlockExpr starts from the state's zone and
 * subtracts zones, while NotDeadlockExpr starts empty and unions them. Each leaves the result in
 * the state and answers 1 when it is not empty.
 */
#include "filters/DeadlockExpr.h"

#include "base/Exceptions.h"
#include "pipeline/FunctionToSinkAdapter.h"
#include "runtime/SymbolicState.h"

namespace
{
    /** A gathering operation of a predicate as the function object of an adapter. */
    struct Gather
    {
        DeadlockPredicate* predicate;
        bool (DeadlockPredicate::*operation)(dbm::fed_t*);
        bool operator()(dbm::fed_t* zone) const { return (predicate->*operation)(zone); }
    };

    // Runs inside member initialisers, so a null system throws before any stage is built;
    // NotDeadlockExpr also relies on it before reading the clock count.
    System* checked(System* system)
    {
        if (system == nullptr) {
            throw Bug("A deadlock predicate needs a system");
        }
        return system;
    }
}

DeadlockPredicate::DeadlockPredicate(const FilterConfiguration* registry, System* system, uint32_t accumulatorDimension)
    : registry(registry), system(checked(system)), accumulator(accumulatorDimension)
{
    isTrivial = false;
    isConvex = false;
}

DeadlockPredicate::~DeadlockPredicate()
{
    stages.unprepare();
}

void DeadlockPredicate::connect(bool (DeadlockPredicate::*gather)(dbm::fed_t*))
{
    auto* adapter = new pipeline::FunctionToSinkAdapter<Gather, dbm::fed_t>(Gather{this, gather});
    stages.add(adapter);
    helper = new DeadlockHelper(registry);
    stages.add(helper);
    helper->setSink(adapter);
    // The system is set before prepare so the helper and its stages are prepared with it.
    stages.setProperty(&base::keys::SYSTEM, system.get());
    stages.prepare();
}

SymbolicState& DeadlockPredicate::symbolic(PublicState* state)
{
    SymbolicState* s = state->getSymbolicState();
    if (s == nullptr) {
        // Only symbolic checks may ask for it; never a reason to end the server.
        throw RuntimeError("$Cannot_handle_this_deadlock_predicate");
    }
    return *s;
}

DeadlockExpr::DeadlockExpr(const FilterConfiguration* registry, System* system) : DeadlockPredicate(registry, system, 1)
{
    connect(static_cast<bool (DeadlockPredicate::*)(dbm::fed_t*)>(&DeadlockExpr::subtractEnabled));
}

base::Pointer<Expression> DeadlockExpr::negate()
{
    return new NotDeadlockExpr(registry, system.get());
}

int32_t DeadlockExpr::evaluate(PublicState* state)
{
    SymbolicState& s = symbolic(state);
    // The dimension given at construction does not matter here, as this copy replaces it.
    accumulator = s.zone;
    try {
        helper->tryPut(&s);
    } catch (...) {
        // The accumulator is emptied here and after the swap, so it keeps nothing of this state
        // between calls.
        accumulator = dbm::fed_t();
        throw;
    }
    s.zone.swap(accumulator);
    accumulator = dbm::fed_t();
    return s.zone.isEmpty() ? 0 : 1;
}

void DeadlockExpr::normalise()
{
    throw Bug("DeadlockExpr::normalise() is not implemented");
}

bool DeadlockExpr::subtractEnabled(dbm::fed_t* zone)
{
    accumulator.subtract(*zone);
    // A false return makes the helper stop, since nothing remains to subtract from.
    return !accumulator.isEmpty();
}

NotDeadlockExpr::NotDeadlockExpr(const FilterConfiguration* registry, System* system)
    : DeadlockPredicate(registry, system, static_cast<uint32_t>(checked(system)->clocks.size()))
{
    connect(static_cast<bool (DeadlockPredicate::*)(dbm::fed_t*)>(&NotDeadlockExpr::addEnabled));
}

base::Pointer<Expression> NotDeadlockExpr::negate()
{
    return new DeadlockExpr(registry, system.get());
}

int32_t NotDeadlockExpr::evaluate(PublicState* state)
{
    SymbolicState& s = symbolic(state);
    try {
        helper->tryPut(&s);
    } catch (...) {
        accumulator.setEmpty();
        throw;
    }
    s.zone.intersectWith(accumulator);
    accumulator.setEmpty();
    return s.zone.isEmpty() ? 0 : 1;
}

void NotDeadlockExpr::normalise()
{
    throw Bug("NotDeadlockExpr::normalise() is not implemented");
}

bool NotDeadlockExpr::addEnabled(dbm::fed_t* zone)
{
    accumulator.unionWith(*zone);
    return true;
}
