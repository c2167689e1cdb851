#ifndef KORVAL_FILTERS_DEADLOCKEXPR_H
#define KORVAL_FILTERS_DEADLOCKEXPR_H

#include "dbm/Federation.h"
#include "filters/DeadlockHelper.h"
#include "filters/FilterConfiguration.h"
#include "pipeline/ConnectableCollection.h"
#include "runtime/Expression.h"
#include "runtime/System.h"

/**
 * What the two deadlock predicates share: a DeadlockHelper built from the
 * registry and prepared for the system, whose enabling zones go to the
 * predicate's own operation, and the federation those zones are gathered
 * in during one evaluation.
 *
 * A state is deadlocked at a valuation when no transition can be taken
 * from it, neither now nor after any delay. Evaluation restricts a
 * symbolic state's zone to the deadlocked part (or to the rest) and answers
 * whether anything is left. Neither predicate is clock-free or convex.
 */
class DeadlockPredicate : public Expression
{
public:
    DeadlockPredicate(const DeadlockPredicate&) = delete;
    DeadlockPredicate& operator=(const DeadlockPredicate&) = delete;
    ~DeadlockPredicate() override;

    bool isConstant() const override { return false; }

    const FilterConfiguration* getRegistry() const { return registry; }
    System* getSystem() const { return system.get(); }

protected:
    /** Throws Bug when the system is null. */
    DeadlockPredicate(const FilterConfiguration* registry, System* system, uint32_t accumulatorDimension);

    /** Builds the helper with its sink bound to the operation; prepares it. */
    void connect(bool (DeadlockPredicate::*gather)(dbm::fed_t*));
    /** The state as a symbolic one; a RuntimeError for any other kind. */
    static SymbolicState& symbolic(PublicState* state);

    const FilterConfiguration* registry; // not owned
    pipeline::ConnectableCollection stages;
    DeadlockHelper* helper = nullptr; // owned by stages
    base::Pointer<System> system;
    dbm::fed_t accumulator;
};

/** The query predicate `deadlock`. */
class DeadlockExpr : public DeadlockPredicate
{
public:
    /** Ready to evaluate: the stages are created, given the system and prepared. */
    DeadlockExpr(const FilterConfiguration* registry, System* system);

    void accept(ExpressionVisitor& visitor) override { visitor.visitDeadlockExpr(this); }
    /** A NotDeadlockExpr on the same registry and system. */
    base::Pointer<Expression> negate() override;
    /**
     * Keeps the part of the zone from which no transition can be taken after
     * any delay; 1 when it is not empty. Stops examining transitions once
     * nothing is left.
     */
    int32_t evaluate(PublicState* state) override;
    [[noreturn]] void normalise();

    /** Removes an enabling zone; false once nothing is left. */
    bool subtractEnabled(dbm::fed_t* zone);
};

/** The negation of `deadlock`. */
class NotDeadlockExpr : public DeadlockPredicate
{
public:
    NotDeadlockExpr(const FilterConfiguration* registry, System* system);

    void accept(ExpressionVisitor& visitor) override { visitor.visitNotDeadlockExpr(this); }
    /** A DeadlockExpr on the same registry and system. */
    base::Pointer<Expression> negate() override;
    /**
     * Keeps the part of the zone from which some transition can be taken
     * now or after some delay; 1 when it is not empty.
     */
    int32_t evaluate(PublicState* state) override;
    [[noreturn]] void normalise();

    /** Adds an enabling zone; always true. */
    bool addEnabled(dbm::fed_t* zone);
};

#endif
