// The query nodes of the expression builder. Their operand layouts are
// read by position in the type checker and the checkers, so the order of
// every operand list here is part of the interface.

#include "parser/ExpressionBuilder.h"

#include "model/TypeException.h"

#include <cstring>
#include <vector>

namespace ZALT
{
    using namespace Constants;

    namespace
    {
        // Bound kind 2 means a clock expression lies on the stack below the bound; kinds 0 and 1
        // become a constant operand instead.
        constexpr int32_t BOUND_CLOCK = 2;

        /** Bound kinds, counts and path markers stand at no source position. */
        expression_t unplaced(int32_t value)
        {
            return expression_t::createConstant(value);
        }

        /** Stack entries a bound of the kind occupies: the clock, if any, and the bound. */
        size_t boundEntries(int32_t boundKind)
        {
            // For example, kind 2 takes 2 entries (the clock deepest, then the bound), and kinds 0
            // and 1 take 1 entry (the bound only).
            return boundKind == BOUND_CLOCK ? 2 : 1;
        }
    }

    template <typename Make>
    void ExpressionBuilder::combineQuery(kind_t kind, size_t n, Make make)
    {
        // Each node gets an empty type_t for the type checker to fill in, and make's vector
        // becomes its operand list in the order the checkers read by position.
        combine(n, 2, [this, kind, &make] {
            return expression_t::createNary(kind, make(), position, type_t());
        });
    }

    void ExpressionBuilder::exprProbaQualitative(int32_t boundKind, int32_t pathMarker, kind_t comparison,
                                                 double threshold)
    {
        // Every stored test compares with "at least": a test of at most p
        // becomes the test of the dual path formula with at least 1 - p.
        const bool atMost = comparison == LE;
        // Example: Pr[<=10](<> p) <= 0.3 has pathMarker DIAMOND and comparison LE, so it is stored
        // as PROBA_MIN_BOX over not p with threshold 0.7, because the probability that p never
        // holds is then at least 0.7.
        kind_t kind = pathMarker == BOX ? PROBA_MIN_BOX : PROBA_MIN_DIAMOND;
        if (atMost) {
            kind = pathMarker == BOX ? PROBA_MIN_DIAMOND : PROBA_MIN_BOX;
        }
        // The stack holds the formula on top, the bound below it and, for kind 2, the clock below
        // that; with a clock, top(2) is the clock, top(1) the bound and top(0) the formula.
        const size_t n = boundEntries(boundKind) + 1;
        combineQuery(kind, n, [&] {
            expression_t formula = fragments.top(0);
            if (atMost) {
                formula = expression_t::createUnary(NOT, formula, position, type_t());
            }
            // The first operand is the clock expression under kind 2 and otherwise the bound kind
            // as a constant, so every node has the same four-operand layout.
            const expression_t bound = boundKind == BOUND_CLOCK ? fragments.top(2) : unplaced(boundKind);
            // Any comparison other than LE is stored unchanged with the threshold as given.
            return std::vector<expression_t>{bound, fragments.top(1), formula,
                                             expression_t::createDouble(atMost ? 1 - threshold : threshold,
                                                                        position)};
        });
    }

    void ExpressionBuilder::exprProbaQuantitative(int32_t boundKind, int32_t pathMarker, bool untilForm)
    {
        const kind_t kind = pathMarker == BOX ? PROBA_BOX : PROBA_DIAMOND;
        // Example: a clock bound in until form takes n = 2 + 2 = 4 entries: top(3) clock, top(2)
        // bound, top(1) left and top(0) goal.
        const size_t n = boundEntries(boundKind) + (untilForm ? 2 : 1);
        combineQuery(kind, n, [&] {
            // Until form: bound, left, goal on the stack; the left operand
            // moves in front of the bound.
            const expression_t goal = fragments.top(0);
            expression_t left;
            expression_t bound;
            if (untilForm) {
                left = fragments.top(1);
                bound = fragments.top(2);
            } else {
                // A bool constant 1 stands as a left operand that always holds, so the plain form
                // shares the until form's operand layout.
                left = expression_t::createConstant(1, position);
                left.setType(type_t::create(BOOL));
                bound = fragments.top(1);
            }
            const expression_t kindOperand =
                boundKind == BOUND_CLOCK ? fragments.top(n - 1) : unplaced(boundKind);
            return std::vector<expression_t>{kindOperand, left, bound, goal};
        });
    }

    void ExpressionBuilder::exprProbaCompare(int32_t boundKind1, int32_t pathMarker1, int32_t boundKind2,
                                             int32_t pathMarker2)
    {
        const size_t second = boundEntries(boundKind2) + 1;
        // Example: kinds 2 and 0 give second = 1 + 1 = 2 and n = 2 + 1 + 2 = 5; the first
        // probability reads top(4) clock, top(3) bound, top(2) formula, and the second reads
        // top(1) bound, top(0) formula.
        const size_t n = boundEntries(boundKind1) + 1 + second;
        combineQuery(PROBA_CMP, n, [&] {
            std::vector<expression_t> operands;
            // One probability lies in the entries [deepest - size + 1, deepest] below the top.
            const auto add = [&](int32_t boundKind, int32_t marker, size_t deepest) {
                // Each probability adds four operands (kind or clock, bound, path marker,
                // formula), so the node always has eight.
                operands.push_back(boundKind == BOUND_CLOCK ? fragments.top(deepest) : unplaced(boundKind));
                const size_t boundAt = boundKind == BOUND_CLOCK ? deepest - 1 : deepest;
                operands.push_back(fragments.top(boundAt));
                operands.push_back(unplaced(marker));
                operands.push_back(fragments.top(boundAt - 1));
            };
            add(boundKind1, pathMarker1, n - 1);
            add(boundKind2, pathMarker2, second - 1);
            return operands;
        });
    }

    void ExpressionBuilder::exprProbaExpected(int32_t boundKind, const char* aggregate)
    {
        // The check and throw come before combineQuery, so a wrong aggregate leaves the stack
        // untouched.
        const bool isMax = std::strcmp(aggregate, "max") == 0;
        if (!isMax && std::strcmp(aggregate, "min") != 0) {
            // The operands stay on the stack: the parser reports and goes on.
            throw TypeException("min or max expected");
        }
        // Three expressions lie above the clock (if any), so with a clock top(3) is the clock;
        // without one, top(2), top(1) and top(0) are the three expressions.
        const size_t n = boundEntries(boundKind) + 2;
        combineQuery(PROBA_EXP, n, [&] {
            const expression_t kindOperand =
                boundKind == BOUND_CLOCK ? fragments.top(3) : unplaced(boundKind);
            // The last operand encodes the aggregate: 1 for max and 0 for min.
            return std::vector<expression_t>{kindOperand, fragments.top(2), fragments.top(1), fragments.top(0),
                                             unplaced(isMax ? 1 : 0)};
        });
    }

    void ExpressionBuilder::exprSimulate(int32_t runs, int32_t boundKind, int32_t count, int32_t withPredicate,
                                         int32_t filterCount)
    {
        // A negative count is treated as no observed expressions.
        const size_t observed = count < 0 ? 0 : static_cast<size_t>(count);
        const size_t predicate = withPredicate != 0 ? 1 : 0;
        // Example: count 2, a predicate and time bound 1 give n = 1 + 2 + 1 = 4, so top(3) is the
        // bound, top(2) and top(1) are the observations and top(0) is the predicate.
        const size_t n = boundEntries(boundKind) + observed + predicate;
        const kind_t kind = predicate != 0 ? SIMULATE_WITH_PREDICATE : SIMULATE;
        combineQuery(kind, n, [&] {
            std::vector<expression_t> operands{unplaced(runs)};
            operands.push_back(boundKind == BOUND_CLOCK ? fragments.top(n - 1) : unplaced(boundKind));
            // The bound, then the observed expressions in the order written.
            for (size_t i = observed + predicate + 1; i > predicate; --i) {
                operands.push_back(fragments.top(i - 1));
            }
            if (predicate != 0) {
                operands.push_back(fragments.top(0));
                // filterCount is kept only when a predicate exists.
                operands.push_back(unplaced(filterCount));
            }
            return operands;
        });
    }

    void ExpressionBuilder::exprMitlUntil()
    {
        combineQuery(MITL_FORMULA, 1, [this] { return std::vector<expression_t>{fragments.top(0)}; });
    }

    void ExpressionBuilder::exprMitlUntil(int32_t lower, int32_t upper)
    {
        combineQuery(MITL_UNTIL, 2, [&] {
            // The layout is left operand, lower bound, upper bound, right operand. exprMitlRelease
            // uses the same layout.
            return std::vector<expression_t>{fragments.top(1), unplaced(lower), unplaced(upper), fragments.top(0)};
        });
    }

    void ExpressionBuilder::exprMitlRelease(int32_t lower, int32_t upper)
    {
        combineQuery(MITL_RELEASE, 2, [&] {
            return std::vector<expression_t>{fragments.top(1), unplaced(lower), unplaced(upper), fragments.top(0)};
        });
    }

    void ExpressionBuilder::exprMitlDisj()
    {
        // The operands keep their written order: the left operand is the deeper entry.
        combineQuery(MITL_DISJ, 2, [this] { return std::vector<expression_t>{fragments.top(1), fragments.top(0)}; });
    }

    void ExpressionBuilder::exprMitlConj()
    {
        combineQuery(MITL_CONJ, 2, [this] { return std::vector<expression_t>{fragments.top(1), fragments.top(0)}; });
    }

    void ExpressionBuilder::exprMitlNext()
    {
        combineQuery(MITL_NEXT, 1, [this] { return std::vector<expression_t>{fragments.top(0)}; });
    }

    void ExpressionBuilder::exprMitlAtom()
    {
        combineQuery(MITL_ATOM, 1, [this] { return std::vector<expression_t>{fragments.top(0)}; });
    }

    void ExpressionBuilder::exprScenario(const char* name)
    {
        symbol_t symbol;
        resolve(name, symbol);
        const expression_t identifier = expression_t::createIdentifier(symbol);
        // The node is pushed directly: it takes no operands from the stack, and its only operand
        // is the resolved identifier.
        fragments.push(expression_t::createNary(SCENARIO, {identifier}, position, type_t()), 2);
    }

    // The node is returned to the caller and not pushed on the stack.
    expression_t ExpressionBuilder::exprScenarioBounds()
    {
        symbol_t symbol;
        // The name comes from the system and not from the text, and both field accesses resolve to
        // the same symbol.
        resolve(system->getScenarioName(), symbol);
        const expression_t first = expression_t::createIdentifier(symbol);
        const expression_t second = expression_t::createIdentifier(symbol);
        const type_t boolean = type_t::create(BOOL);
        return expression_t::createNary(
                SCENARIO_BOUNDS,
                {expression_t::createDot(first, first.getType().getFieldIndex("lmin"), position, boolean),
                 expression_t::createDot(second, second.getType().getFieldIndex("lmax"), position, boolean)},
                position, type_t());
    }
}
