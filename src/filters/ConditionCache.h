#ifndef KORVAL_FILTERS_CONDITIONCACHE_H
#define KORVAL_FILTERS_CONDITIONCACHE_H

#include "base/Object.h"
#include "dbm/Federation.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class Expression;
class Location;
class SymbolicState;

/**
 * Evaluates successors' extra conditions on their states, each condition
 * once per source. The transitions of one priority class share one
 * condition, the not-enabled conditions of every transition that dominates
 * them, and the stages that compute their successors meet it once per
 * transition, on copies of one source: evaluating it each time would cost
 * the class's size times the condition's.
 *
 * A condition's cut is kept with what it was made from: the state's
 * discrete part, its zones in list order, and whether another handle shared
 * the zone's node (an operation on a shared node lists its result in
 * another order than one on a private node). It is reused only when all
 * three are the same, and it leaves the state as evaluating again would:
 * the same zones in the same order, on the node the state had where
 * evaluation keeps it, else on a node of the state's own. The cache holds
 * no zone node another handle holds, so it changes no other operation's
 * result either.
 *
 * A conjunction built on a shared condition (a broadcast successor adds the
 * negated guards of the receivers it leaves out) is evaluated left operand
 * first, as AndExpr does, so that its shared part meets its cut.
 *
 * Each kept condition is held; a cut whose condition nobody else holds any
 * more can never be asked for again and is dropped: at once when its last
 * other holder asks, else at the next sweep.
 */
class ConditionCache
{
public:
    ConditionCache() = default;
    ConditionCache(const ConditionCache&) = delete;
    ConditionCache& operator=(const ConditionCache&) = delete;

    /** Whether the condition holds on the state, which it restricts, as Expression::evaluate does. */
    bool holds(Expression& condition, SymbolicState& state);
    /** Forgets every cut. */
    void clear() noexcept { cuts.clear(); }
    /** The number of cuts kept. */
    size_t size() const noexcept { return cuts.size(); }

private:
    struct Cut
    {
        base::Pointer<Expression> condition;
        bool valid = false;       // the evaluation completed
        bool inputShared = false; // another handle shared the state's node
        bool holds = false;
        bool kept = false;        // the evaluation left the state on its (shared) node
        std::vector<const Location*> locations;
        std::vector<int32_t> variables; // the integer variables, then the meta variables
        dbm::fed_t input;               // the zones evaluated, on a node of the cache's own
        dbm::fed_t result;              // the zones it left, when it holds and moved the state
    };

    bool evaluate(Expression& condition, SymbolicState& state);
    bool cut(Expression& condition, SymbolicState& state);
    static void record(Cut& cut, const SymbolicState& state);
    static bool matches(const Cut& cut, const SymbolicState& state);
    static bool reuse(const Cut& cut, SymbolicState& state);
    /** Drops the condition's cut when no one but the caller holds it any more. */
    void forgetIfLast(const Expression& condition);
    /** Drops the cuts whose conditions only the cache holds. */
    void sweep();

    // Dropped conditions wait for the next sweep, which comes when the cuts
    // have doubled since the last: at most as many as are alive, and few.
    static constexpr size_t minimumSweep = 16;

    std::unordered_map<const Expression*, Cut> cuts;
    size_t sweepAt = minimumSweep;
};

#endif
