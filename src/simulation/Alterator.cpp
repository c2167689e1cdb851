#include "simulation/Alterator.h"

#include "base/Exceptions.h"

using base::Pointer;

Alterator::Alterator() : trueNode(new MitlTrue()), falseNode(new MitlFalse()) {}

Pointer<MitlExpr> Alterator::alter(const Pointer<MitlExpr>& formula, PublicState* state, double delay)
{
    if (!formula) {
        throw Bug("No MITL formula to rewrite");
    }
    this->state = state;
    this->delay = delay;
    return rewrite(formula);
}

Pointer<MitlExpr> Alterator::rewrite(const Pointer<MitlExpr>& formula)
{
    formula->accept(static_cast<MitlVisitor&>(*this));
    Pointer<MitlExpr> rewritten = std::move(result);
    result = nullptr;
    return rewritten;
}

Pointer<MitlExpr> Alterator::conjunction(Pointer<MitlExpr> left, Pointer<MitlExpr> right)
{
    if (left->isFalse() || right->isFalse()) {
        return falseNode;
    }
    if (left->isTrue()) {
        return right; // also when both are true
    }
    if (right->isTrue()) {
        return left;
    }
    return new MitlConj(std::move(left), std::move(right));
}

Pointer<MitlExpr> Alterator::disjunction(Pointer<MitlExpr> left, Pointer<MitlExpr> right)
{
    if (left->isTrue() || right->isTrue()) {
        return trueNode;
    }
    if (left->isFalse()) {
        return right; // also when both are false
    }
    if (right->isFalse()) {
        return left;
    }
    return new MitlDisj(std::move(left), std::move(right));
}

void Alterator::visitConj(Pointer<MitlConj>& node)
{
    Pointer<MitlExpr> left = rewrite(node->getLeft());
    Pointer<MitlExpr> right = rewrite(node->getRight());
    result = conjunction(std::move(left), std::move(right));
}

void Alterator::visitDisj(Pointer<MitlDisj>& node)
{
    Pointer<MitlExpr> left = rewrite(node->getLeft());
    Pointer<MitlExpr> right = rewrite(node->getRight());
    result = disjunction(std::move(left), std::move(right));
}

// An interval [a, b] that starts now (a <= 0) asks for the right operand
// now or the obligation again at the next state, shifted by the delay; one
// that starts later only carries the obligation forward. Once the delay has
// run past b only the right operand of this state can still decide. Both
// operands are always rewritten (left after right where the interval has
// started); the shifted copy is built only when the result keeps it.

namespace
{
    template <class Timed>
    Pointer<MitlExpr> shiftedCopy(const Timed& node, double delay)
    {
        const double lower = node.getLower() - delay;
        return new Timed(node.getLeft(), node.getRight(), lower > 0 ? lower : 0.0, node.getUpper() - delay, false);
    }
}

void Alterator::visitUntil(Pointer<MitlUntil>& node)
{
    const bool started = node->getLower() <= 0;
    if (node->getUpper() - delay < 0) {
        result = started ? rewrite(node->getRight()) : falseNode;
        return;
    }
    Pointer<MitlExpr> goal = started ? rewrite(node->getRight()) : falseNode;
    Pointer<MitlExpr> hold = rewrite(node->getLeft());
    if (goal->isTrue() || hold->isFalse()) {
        result = goal;
        return;
    }
    // g or (f and X shifted); without a started interval g is false.
    result = disjunction(std::move(goal), conjunction(std::move(hold), shiftedCopy(*node, delay)));
}

void Alterator::visitRelease(Pointer<MitlRelease>& node)
{
    if (node->getUpper() - delay < 0) {
        result = rewrite(node->getRight());
        return;
    }
    Pointer<MitlExpr> kept = rewrite(node->getRight());
    if (node->getLower() <= 0) {
        // g and (f or X shifted).
        Pointer<MitlExpr> released = rewrite(node->getLeft());
        if (kept->isFalse() || released->isTrue()) {
            result = kept;
            return;
        }
        result = conjunction(std::move(kept), disjunction(std::move(released), shiftedCopy(*node, delay)));
    } else if (kept->isFalse()) {
        result = kept;
    } else {
        result = conjunction(std::move(kept), shiftedCopy(*node, delay));
    }
}

void Alterator::visitAtom(Pointer<MitlAtom>& node)
{
    result = node->getProposition()->evaluate(state) != 0 ? trueNode : falseNode;
}

void Alterator::visitNext(Pointer<MitlNext>& node)
{
    result = node->getOperand();
}

void Alterator::visitTrue(Pointer<MitlTrue>&)
{
    result = trueNode;
}

void Alterator::visitFalse(Pointer<MitlFalse>&)
{
    result = falseNode;
}
