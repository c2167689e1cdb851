#ifndef KORVAL_SIMULATION_CONCRETEMITLQUERY_H
#define KORVAL_SIMULATION_CONCRETEMITLQUERY_H

#include "base/Object.h"
#include "pipeline/Sink.h"
#include "runtime/ConcreteState.h"
#include "runtime/MitlExpression.h"
#include "simulation/Alterator.h"

#include <cstdint>
#include <memory>

/**
 * The last stage of an MITL run: after every step it rewrites the run's
 * formula over the state the step started from and the time the step took
 * (the delay stage writes it into the delay variable), and records when the
 * formula has become true or false.
 */
class ConcreteMitlQuery : public pipeline::Sink<ConcreteState>
{
public:
    /**
     * Rewritten formulas deeper than this end the check: each level costs
     * stack in the rewrite and in the release of the formula.
     */
    static constexpr int32_t defaultDepthLimit = 4096;

    ConcreteMitlQuery() = default;
    ConcreteMitlQuery(const ConcreteMitlQuery&) = delete;
    ConcreteMitlQuery& operator=(const ConcreteMitlQuery&) = delete;

    /** EXPRESSION (an MitlExpr): the formula, counted here. Other keys are ignored. */
    void setProperty(const base::PropertyKey* key, void* value) override;

    /**
     * Starts a run: the formula to decide, and the run's first state as
     * the state the next step starts from.
     */
    void start(const base::Pointer<MitlExpr>& formula, const ConcreteState& initial);

    /**
     * One step ended in the state: rewrites the formula over the previous
     * state and the delay, sets decided and verdict when it is a constant
     * and keeps a copy of the state. Answers the verdict. Throws
     * RuntimeException when the rewritten formula grows deeper than the
     * depth limit.
     */
    bool tryPut(ConcreteState* state) override;

    const base::Pointer<MitlExpr>& getFormula() const noexcept { return formula; }

    // Set by the owning checker.
    bool* decided = nullptr;
    bool* verdict = nullptr;
    /** The time the step took. */
    const double* delay = nullptr;
    int32_t depthLimit = defaultDepthLimit;

private:
    base::Pointer<MitlExpr> formula;
    Alterator alterator;
    /** The state the step started from: one copy, overwritten at every step. */
    std::unique_ptr<ConcreteState> previous;
};

#endif
