#ifndef KORVAL_SIMULATION_ALTERATOR_H
#define KORVAL_SIMULATION_ALTERATOR_H

#include "base/Object.h"
#include "runtime/MitlExpression.h"
#include "runtime/PublicState.h"

/**
 * Rewrites an MITL formula over one step of a run: given the state the step
 * started from and the time the step took, the result is what the rest of
 * the run still has to satisfy. Atoms become true or false on that state,
 * next operators give up their operand, timed operators unfold into their
 * obligation now and a copy shifted by the delay for the next state, and
 * the constants true and false are folded away at once. A run is decided
 * when the result is a constant.
 *
 * The given formula is never changed: new nodes are built and unchanged
 * sub-formulas shared, so one formula can be rewritten against many
 * states. The constants are two nodes of the rewriter, shared by every
 * result, so folding allocates nothing.
 */
class Alterator : private MitlVisitor
{
public:
    Alterator();
    Alterator(const Alterator&) = delete;
    Alterator& operator=(const Alterator&) = delete;

    /** The rewrite of formula over state for a step of delay time units. */
    base::Pointer<MitlExpr> alter(const base::Pointer<MitlExpr>& formula, PublicState* state, double delay);

private:
    void visitConj(base::Pointer<MitlConj>& node) override;
    void visitDisj(base::Pointer<MitlDisj>& node) override;
    void visitUntil(base::Pointer<MitlUntil>& node) override;
    void visitRelease(base::Pointer<MitlRelease>& node) override;
    void visitAtom(base::Pointer<MitlAtom>& node) override;
    void visitNext(base::Pointer<MitlNext>& node) override;
    void visitTrue(base::Pointer<MitlTrue>& node) override;
    void visitFalse(base::Pointer<MitlFalse>& node) override;

    /** Visits one sub-formula with the same state and delay and takes its result. */
    base::Pointer<MitlExpr> rewrite(const base::Pointer<MitlExpr>& formula);
    /** The conjunction of two rewritten formulas with the constants folded. */
    base::Pointer<MitlExpr> conjunction(base::Pointer<MitlExpr> left, base::Pointer<MitlExpr> right);
    /** The disjunction of two rewritten formulas with the constants folded. */
    base::Pointer<MitlExpr> disjunction(base::Pointer<MitlExpr> left, base::Pointer<MitlExpr> right);

    PublicState* state = nullptr;
    double delay = 0.0;
    base::Pointer<MitlExpr> result;
    const base::Pointer<MitlExpr> trueNode;
    const base::Pointer<MitlExpr> falseNode;
};

#endif
