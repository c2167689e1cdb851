/*
 * Tracks an MITL formula along a run. start stores the formula and a copy of the first state. Each
 * tryPut rewrites the formula through the alterator over the previous state and the delay, limits
 * its depth and records a constant verdict. It then overwrites the stored state with the new one.
 */
#include "simulation/ConcreteMitlQuery.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"

void ConcreteMitlQuery::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::EXPRESSION) {
        // dynamic_cast leaves the formula null for a non-MITL expression, so tryPut then throws.
        formula = dynamic_cast<MitlExpr*>(static_cast<Expression*>(value));
    }
}

void ConcreteMitlQuery::start(const base::Pointer<MitlExpr>& formula, const ConcreteState& initial)
{
    this->formula = formula;
    if (previous) {
        previous->assign(initial);
    } else {
        previous.reset(new ConcreteState(initial));
    }
}

bool ConcreteMitlQuery::tryPut(ConcreteState* state)
{
    if (!formula || !previous || decided == nullptr || verdict == nullptr || delay == nullptr) {
        throw Bug("MITL query used before it was configured");
    }
    formula = alterator.alter(formula, previous.get(), *delay);
    if (formula->getDepth() > depthLimit) {
        throw RuntimeException("The MITL formula grows deeper than %d along a run", depthLimit);
    }
    if (formula->isTrue()) {
        *verdict = true;
        *decided = true;
    } else if (formula->isFalse()) {
        *verdict = false;
        *decided = true;
    }
    previous->assign(*state);
    // Until the formula becomes constant, this answers whatever verdict the checker last stored.
    return *verdict;
}
