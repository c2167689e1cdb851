// Rewriting MITL formulas step by step along a run, and the stage that
// does it after every simulated step.

#include "SimulationModel.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "model/Constants.h"
#include "model/Symbol.h"
#include "simulation/Alterator.h"
#include "simulation/ConcreteMitlQuery.h"

#include <functional>
#include <limits>
#include <sstream>

namespace
{
    using namespace simtest;
    using base::Pointer;

    /** Atoms over the model's variables f, g, h, p, q, set per test. */
    class MitlProgressionTest : public ::testing::Test
    {
    protected:
        MitlProgressionTest() { state = model.initial(); }

        Pointer<MitlExpr> atom(const std::string& name)
        {
            const ZALT::symbol_t symbol = frame.addSymbol(name, ZALT::type_t::create(ZALT::Constants::BOOL));
            return new MitlAtom(model.system->findVariable(name), ZALT::expression_t::createIdentifier(symbol));
        }

        /** Sets the named variables to 1 and the others to 0. */
        void holds(std::initializer_list<const char*> names)
        {
            for (const char* name : {"f", "g", "h", "p", "q"}) {
                model.system->findVariable(name)->setValue(state.get(), 0);
            }
            for (const char* name : names) {
                model.system->findVariable(name)->setValue(state.get(), 1);
            }
        }

        static std::string text(const Pointer<MitlExpr>& formula)
        {
            std::ostringstream out;
            out << *formula;
            return out.str();
        }

        CompiledModel model{document("int f, g, h, p, q;", automaton("P", "", {{"A"}}, "A", {}), "P")};
        ZALT::frame_t frame = ZALT::frame_t::createFrame();
        std::unique_ptr<ConcreteState> state;
        Alterator alterator;
    };

    TEST_F(MitlProgressionTest, EachOperatorIsRewrittenOverOneStep)
    {
        const Pointer<MitlExpr> f = atom("f"), g = atom("g"), h = atom("h"), p = atom("p"), q = atom("q");
        const auto until = [](Pointer<MitlExpr> l, Pointer<MitlExpr> r, double a, double b) {
            return Pointer<MitlExpr>(new MitlUntil(l, r, a, b));
        };
        const auto release = [](Pointer<MitlExpr> l, Pointer<MitlExpr> r, double a, double b) {
            return Pointer<MitlExpr>(new MitlRelease(l, r, a, b));
        };
        const auto conj = [](Pointer<MitlExpr> l, Pointer<MitlExpr> r) { return Pointer<MitlExpr>(new MitlConj(l, r)); };
        const auto disj = [](Pointer<MitlExpr> l, Pointer<MitlExpr> r) { return Pointer<MitlExpr>(new MitlDisj(l, r)); };
        const auto next = [](Pointer<MitlExpr> o) { return Pointer<MitlExpr>(new MitlNext(o)); };
        struct Case
        {
            Pointer<MitlExpr> formula;
            std::initializer_list<const char*> holding;
            double delay;
            const char* rewritten;
        };
        const Case cases[] = {
            // Until whose interval has not started: f must hold, the interval moves closer.
            {until(f, g, 2, 5), {"f"}, 1, "(fU[1;4]g)"},
            {until(f, g, 2, 5), {"f", "g"}, 1, "(fU[1;4]g)"},
            {until(f, g, 2, 5), {"f"}, 6, "(false)"},
            {until(f, g, 2, 5), {"g"}, 1, "(false)"},
            // Until whose interval has started: g now, or f and the rest later.
            {until(f, g, 0, 5), {"g"}, 2, "(true)"},
            {until(f, g, 0, 5), {"f"}, 2, "(fU[0;3]g)"},
            {until(f, g, 0, 5), {}, 2, "(false)"},
            {until(f, g, 0, 5), {"g"}, 6, "(true)"},
            {until(f, g, 0, 5), {"f"}, 6, "(false)"},
            {until(f, g, 1, 5), {"f"}, 3, "(fU[0;2]g)"},
            // Release: g must hold unless f released it; past the interval only g decides.
            {release(f, g, 0, 5), {"f"}, 1, "(false)"},
            {release(f, g, 0, 5), {"f", "g"}, 1, "(true)"},
            {release(f, g, 0, 5), {"g"}, 2, "(fR[0;3]g)"},
            {release(f, g, 2, 5), {"g"}, 1, "(fR[1;4]g)"},
            {release(f, g, 2, 5), {"f"}, 1, "(false)"},
            {release(f, g, 3, 5), {"g"}, 6, "(true)"},
            {release(f, g, 3, 5), {"f"}, 6, "(false)"},
            {release(f, next(h), 3, 5), {}, 6, "h"},
            // Next gives up its operand whatever the state.
            {next(p), {}, 1, "p"},
            {next(p), {"p"}, 1, "p"},
            // The constants fold at once.
            {conj(p, q), {"p"}, 1, "(false)"},
            {conj(p, q), {"p", "q"}, 1, "(true)"},
            {conj(p, next(q)), {"p"}, 1, "q"},
            {conj(next(p), q), {"q"}, 1, "p"},
            {conj(next(p), next(q)), {}, 1, "(p/\\q)"},
            {disj(p, q), {"q"}, 1, "(true)"},
            {disj(p, q), {}, 1, "(false)"},
            {disj(p, next(q)), {}, 1, "q"},
            {disj(next(p), next(q)), {}, 1, "(p\\/q)"},
            {conj(p, until(f, g, 0, 5)), {"p", "f"}, 1, "(fU[0;4]g)"},
            {disj(until(f, g, 0, 5), next(until(g, h, 1, 2))), {"f"}, 1, "((fU[0;4]g)\\/(gU[1;2]h))"},
            {Pointer<MitlExpr>(new MitlTrue()), {}, 1, "(true)"},
            {Pointer<MitlExpr>(new MitlFalse()), {"p"}, 1, "(false)"},
        };
        for (const Case& c : cases) {
            holds(c.holding);
            const std::string before = text(c.formula);
            const Pointer<MitlExpr> rewritten = alterator.alter(c.formula, state.get(), c.delay);
            EXPECT_EQ(c.rewritten, text(rewritten)) << before << " after " << c.delay;
            EXPECT_EQ(before, text(c.formula)) << "the given formula changed";
        }
    }

    TEST_F(MitlProgressionTest, RewritingSharesSubformulasAndNeverChangesTheFormula)
    {
        const Pointer<MitlExpr> p = atom("p");
        const Pointer<MitlExpr> later(new MitlUntil(atom("f"), atom("g"), 0, 5));
        const Pointer<MitlExpr> formula(new MitlConj(new MitlNext(p), later));
        // The same formula against two states.
        holds({"f"});
        const Pointer<MitlExpr> first = alterator.alter(formula, state.get(), 1);
        holds({"g"});
        const Pointer<MitlExpr> second = alterator.alter(formula, state.get(), 1);
        EXPECT_EQ("(p/\\(fU[0;4]g))", text(first));
        EXPECT_EQ("p", text(second));
        EXPECT_EQ(p.get(), second.get()); // the operand of next itself
        EXPECT_EQ("((X p)/\\(fU[0;5]g))", text(formula));
        // The shifted until shares its operands with the original.
        const auto* shifted = dynamic_cast<const MitlUntil*>(dynamic_cast<const MitlConj&>(*first).getRight().get());
        ASSERT_NE(shifted, nullptr);
        const auto& original = dynamic_cast<const MitlUntil&>(*later);
        EXPECT_EQ(original.getLeft().get(), shifted->getLeft().get());
        EXPECT_EQ(original.getRight().get(), shifted->getRight().get());
        EXPECT_FALSE(shifted->getMarker());
    }

    TEST_F(MitlProgressionTest, AnInfiniteDelayLeavesOnlyTheObligationsOfThisState)
    {
        // The last step of a run whose processes wait forever.
        const double forever = std::numeric_limits<double>::infinity();
        holds({"g"});
        EXPECT_EQ("(true)", text(alterator.alter(new MitlUntil(atom("f"), atom("g"), 0, 5), state.get(), forever)));
        EXPECT_EQ("(false)", text(alterator.alter(new MitlUntil(atom("g"), atom("f"), 2, 5), state.get(), forever)));
    }

    /** The MITL stage after every step of a run, over the same model's states. */
    class ConcreteMitlQueryTest : public MitlProgressionTest
    {
    protected:
        ConcreteMitlQueryTest()
        {
            query.decided = &decided;
            query.verdict = &verdict;
            query.delay = &delay;
        }

        ConcreteMitlQuery query;
        bool decided = false;
        bool verdict = false;
        double delay = 0.0;
    };

    TEST_F(ConcreteMitlQueryTest, EachStepRewritesOverTheStateTheStepStartedFrom)
    {
        // f U[0;3] g: f holds in the first two states, g in the third.
        const Pointer<MitlExpr> formula(new MitlUntil(atom("f"), atom("g"), 0, 3));
        holds({"f"});
        query.start(formula, *state);
        delay = 1;
        std::unique_ptr<ConcreteState> next = model.initial();
        model.system->findVariable("f")->setValue(next.get(), 1);
        EXPECT_FALSE(query.tryPut(next.get()));
        EXPECT_FALSE(decided);
        EXPECT_EQ("(fU[0;2]g)", text(query.getFormula()));
        // The state of this step, where g holds, is only read at the next step.
        std::unique_ptr<ConcreteState> last = model.initial();
        model.system->findVariable("g")->setValue(last.get(), 1);
        EXPECT_FALSE(query.tryPut(last.get()));
        EXPECT_EQ("(fU[0;1]g)", text(query.getFormula()));
        EXPECT_TRUE(query.tryPut(state.get()));
        EXPECT_TRUE(decided);
        EXPECT_TRUE(verdict);

        // A new run starts from the formula again; running past b decides false.
        decided = verdict = false;
        holds({"f"});
        query.start(formula, *state);
        delay = 4;
        EXPECT_FALSE(query.tryPut(state.get()));
        EXPECT_TRUE(decided);
        EXPECT_FALSE(verdict);
        EXPECT_EQ("(fU[0;3]g)", text(formula));
    }

    TEST_F(ConcreteMitlQueryTest, FormulasThatKeepGrowingEndTheCheck)
    {
        // Eventually always p: every step opens another "always" obligation
        // while p holds, so the formula grows by one level per step.
        holds({"p"});
        const Pointer<MitlExpr> always(new MitlRelease(new MitlFalse(), atom("p"), 0, 1000));
        const Pointer<MitlExpr> formula(new MitlUntil(new MitlTrue(), always, 0, 1000));
        query.depthLimit = 40;
        query.start(formula, *state);
        delay = 0.001;
        int steps = 0;
        try {
            for (; steps < 100; ++steps) {
                query.tryPut(state.get());
            }
            ADD_FAILURE() << "the formula did not grow";
        } catch (const RuntimeException& e) {
            EXPECT_STREQ("The MITL formula grows deeper than 40 along a run", e.what());
        }
        EXPECT_GT(steps, 30);
        EXPECT_FALSE(decided);
    }

    TEST_F(ConcreteMitlQueryTest, AFormulaAtTheDepthLimitIsRewrittenAndReleased)
    {
        // The deepest formula a run keeps: rewriting and releasing it
        // recurses once per level and must fit on the stack.
        holds({"q"});
        const Pointer<MitlExpr> q = atom("q");
        Pointer<MitlExpr> formula = atom("p");
        while (formula->getDepth() < ConcreteMitlQuery::defaultDepthLimit) {
            formula = new MitlDisj(new MitlNext(q), formula);
        }
        query.start(formula, *state);
        delay = 1;
        EXPECT_FALSE(query.tryPut(state.get()));
        EXPECT_EQ(ConcreteMitlQuery::defaultDepthLimit - 2, query.getFormula()->getDepth());
        formula = nullptr;
        query.start(q, *state);
        EXPECT_TRUE(query.tryPut(state.get()));
    }

    TEST_F(ConcreteMitlQueryTest, ItTakesItsFormulaAsTheExpressionSetting)
    {
        const Pointer<MitlExpr> formula(new MitlNext(atom("p")));
        query.setProperty(&base::keys::EXPRESSION, formula.get());
        EXPECT_EQ(formula.get(), query.getFormula().get());
        query.setProperty(&base::keys::DELTATIME, &delay);
        EXPECT_EQ(formula.get(), query.getFormula().get());
        EXPECT_THROW(query.tryPut(state.get()), Bug); // no run started
    }
}
