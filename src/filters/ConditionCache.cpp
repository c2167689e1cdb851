#include "filters/ConditionCache.h"

#include "runtime/ClockExpression.h"
#include "runtime/SymbolicState.h"

#include <algorithm>
#include <typeinfo>

bool ConditionCache::holds(Expression& condition, SymbolicState& state)
{
    if (cuts.size() >= sweepAt) {
        sweep();
    }
    return cut(condition, state);
}

bool ConditionCache::evaluate(Expression& condition, SymbolicState& state)
{
    // AndExpr evaluates its left operand, then its right: the same here, so
    // that a shared condition on the left meets its cut.
    if (typeid(condition) == typeid(AndExpr)) {
        const AndExpr& conjunction = static_cast<const AndExpr&>(condition);
        return cut(*conjunction.getLeft(), state) && conjunction.getRight()->evaluate(&state) != 0;
    }
    return condition.evaluate(&state) != 0;
}

bool ConditionCache::cut(Expression& condition, SymbolicState& state)
{
    // Held by one owner alone, the condition cannot come again; one that
    // writes is not a condition to remember.
    if (condition.getReferenceCount() < 2 || !condition.writes.empty()) {
        return evaluate(condition, state);
    }
    // References to the map's elements outlive the insertions the
    // evaluation of a left operand makes.
    Cut& entry = cuts[&condition];
    if (entry.valid && matches(entry, state)) {
        const bool holds = reuse(entry, state);
        forgetIfLast(condition);
        return holds;
    }
    entry.condition = &condition;
    entry.valid = false;
    record(entry, state);
    // Not a handle: one would make the node shared. While it is shared,
    // its other owners keep it alive.
    const dbm::fednode_t* before = state.zone.getNode();
    entry.holds = evaluate(condition, state);
    entry.kept = entry.inputShared && state.zone.getNode() == before;
    if (entry.holds && !entry.kept) {
        entry.result = state.zone.copyInOrder();
    }
    entry.valid = true;
    const bool holds = entry.holds;
    forgetIfLast(condition);
    return holds;
}

void ConditionCache::forgetIfLast(const Expression& condition)
{
    // Held by the caller and the cache alone: this was its last use, and a
    // long condition goes now rather than at the next sweep.
    if (condition.getReferenceCount() <= 2) {
        cuts.erase(&condition);
    }
}

void ConditionCache::record(Cut& cut, const SymbolicState& state)
{
    Location* const* locations = state.readLocations();
    cut.locations.assign(locations, locations + state.getProcessCount());
    const IntArray& variables = state.readVariableArray();
    const IntArray& meta = state.readMetaArray();
    cut.variables.assign(variables.data, variables.data + variables.count);
    cut.variables.insert(cut.variables.end(), meta.data, meta.data + meta.count);
    cut.inputShared = state.zone.isShared();
    cut.input = state.zone.copyInOrder();
}

bool ConditionCache::matches(const Cut& cut, const SymbolicState& state)
{
    if (cut.inputShared != state.zone.isShared()) {
        return false;
    }
    Location* const* locations = state.readLocations();
    if (!std::equal(cut.locations.begin(), cut.locations.end(), locations, locations + state.getProcessCount())) {
        return false;
    }
    const IntArray& variables = state.readVariableArray();
    const IntArray& meta = state.readMetaArray();
    if (cut.variables.size() != variables.size() + meta.size() ||
        !std::equal(variables.data, variables.data + variables.count, cut.variables.begin()) ||
        !std::equal(meta.data, meta.data + meta.count, cut.variables.begin() + variables.count)) {
        return false;
    }
    return cut.input.hasSameZones(state.zone);
}

bool ConditionCache::reuse(const Cut& cut, SymbolicState& state)
{
    if (!cut.kept) {
        // Evaluating gives the state a node of its own, empty when the condition fails.
        state.zone = cut.holds ? cut.result.copyInOrder() : dbm::fed_t(state.zone.getDimension());
    }
    return cut.holds;
}

void ConditionCache::sweep()
{
    for (auto c = cuts.begin(); c != cuts.end();) {
        if (c->second.condition->getReferenceCount() == 1) {
            c = cuts.erase(c);
        } else {
            ++c;
        }
    }
    sweepAt = std::max<size_t>(minimumSweep, 2 * cuts.size());
}
