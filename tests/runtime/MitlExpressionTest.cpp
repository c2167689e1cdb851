/*
 * Tests the MITL formula classes: how each prints to a stream, its depth, and whether it contains
 * a next operator. It also covers how atomic propositions are gathered, which Expression
 * operations a formula refuses or answers trivially, and how the trivial and convex flags pass
 * from propositions to formulas. Missing operands must throw Bug, and accept must call the visitor
 * method matching the class. The fixture builds atoms p and q, each binding a bool symbol in a
 * frame to a constant proposition, 1 for p and 0 for q.
 */
#include "runtime/MitlExpression.h"

#include "base/Exceptions.h"
#include "model/Constants.h"
#include "model/Symbol.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
    using base::Pointer;

    // Stands for a compiled proposition over clocks: not trivial, not convex.
    class ClockProposition : public Expression
    {
    public:
        // Clears the two flags an atom copies from its proposition. negate returns the same
        // object, and evaluate answers 1 whatever the state.
        ClockProposition()
        {
            isTrivial = false;
            isConvex = false;
        }
        void accept(::ExpressionVisitor&) override {}
        Pointer<Expression> negate() override { return this; }
        int32_t evaluate(PublicState*) override { return 1; }
    };

    class MitlExpressionTest : public ::testing::Test
    {
    protected:
        ZALT::frame_t frame = ZALT::frame_t::createFrame();
        Pointer<Expression> pProposition = new Constant(1);
        Pointer<Expression> qProposition = new Constant(0);

        // Each call adds another bool symbol with the given name to frame and wraps the
        // proposition with an identifier for it, so the atom prints as that name.
        Pointer<MitlExpr> atom(const std::string& name, const Pointer<Expression>& proposition)
        {
            const ZALT::symbol_t symbol = frame.addSymbol(name, ZALT::type_t::create(ZALT::Constants::BOOL));
            return new MitlAtom(proposition, ZALT::expression_t::createIdentifier(symbol));
        }
        Pointer<MitlExpr> p() { return atom("p", pProposition); }
        Pointer<MitlExpr> q() { return atom("q", qProposition); }

        // Prints through operator<< on a default stream, so bounds use the default six-digit
        // general number format.
        static std::string text(const MitlExpr& formula)
        {
            std::ostringstream out;
            out << formula;
            return out.str();
        }
    };

    TEST_F(MitlExpressionTest, FormulasPrintInTheQuerySyntaxWithTheStreamsNumberFormat)
    {
        // Each case builds a fresh formula through a lambda, since p() and q() make new atoms. The
        // text puts operands, operator and [low;high] bounds inside one pair of parentheses.
        // 10000000 prints as 1e+07 under the default format, and a final true argument adds *
        // after the bounds.
        const std::vector<std::pair<std::function<Pointer<MitlExpr>()>, std::string>> cases{
            {[&] { return new MitlUntil(p(), q(), 0, 10); }, "(pU[0;10]q)"},
            {[&] { return new MitlRelease(p(), q(), 0, 10); }, "(pR[0;10]q)"},
            {[&] { return new MitlNext(p()); }, "(X p)"},
            {[&] { return new MitlConj(p(), q()); }, "(p/\\q)"},
            {[&] { return new MitlDisj(p(), q()); }, "(p\\/q)"},
            {[&] { return new MitlTrue(); }, "(true)"},
            {[&] { return new MitlFalse(); }, "(false)"},
            {[&] { return new MitlUntil(p(), q(), 0.5, 10000000); }, "(pU[0.5;1e+07]q)"},
            {[&] { return new MitlUntil(p(), q(), 0, 10, true); }, "(pU[0;10]*q)"},
            {[&] { return new MitlRelease(p(), q(), 1, 2, true); }, "(pR[1;2]*q)"},
            {[&] { return new MitlConj(new MitlNext(p()), new MitlDisj(new MitlTrue(), q())); },
             "((X p)/\\((true)\\/q))"},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(c.second, text(*c.first())) << c.second;
        }

        // The atom's text is the model's own expression text, not just a name.
        const ZALT::symbol_t x = frame.addSymbol("x", ZALT::type_t::create(ZALT::Constants::CLOCK));
        const ZALT::expression_t comparison = ZALT::expression_t::createBinary(
            ZALT::Constants::LT, ZALT::expression_t::createIdentifier(x), ZALT::expression_t::createConstant(3),
            ZALT::position_t(), ZALT::type_t::create(ZALT::Constants::CONSTRAINT));
        // An atom prints its source expression's toString, here the comparison of x with 3, not
        // the name of a symbol.
        EXPECT_EQ(comparison.toString(), text(MitlAtom(pProposition, comparison)));

        // The stream's formatting applies to the bounds.
        std::ostringstream fixed;
        // Fixed notation with precision 2 turns 0.5 and 3 into 0.50 and 3.00, so the bounds follow
        // the caller's stream settings.
        fixed.precision(2);
        fixed << std::fixed << *Pointer<MitlExpr>(new MitlUntil(p(), q(), 0.5, 3));
        EXPECT_EQ("(pU[0.50;3.00]q)", fixed.str());
    }

    TEST_F(MitlExpressionTest, DepthsAndNextOperators)
    {
        // An atom has depth 1, true and false have 0, and each operator is one more than its
        // deeper operand. So Until(p, X q) is 1 + (1 + 1) = 3, and a conjunction of two constants
        // is 1 + 0 = 1. hasNext holds only where an X appears somewhere in the tree.
        const std::vector<std::tuple<std::string, std::function<Pointer<MitlExpr>()>, int32_t, bool>> cases{
            {"atom", [&] { return p(); }, 1, false},
            {"next", [&] { return new MitlNext(p()); }, 2, true},
            {"until of p and (X q)", [&] { return new MitlUntil(p(), new MitlNext(q()), 0, 10); }, 3, true},
            {"until of atoms", [&] { return new MitlUntil(p(), q(), 0, 10); }, 2, false},
            {"release, next on the left", [&] { return new MitlRelease(new MitlNext(p()), q(), 0, 1); }, 3, true},
            {"conjunction of p and (X q)", [&] { return new MitlConj(p(), new MitlNext(q())); }, 3, true},
            {"disjunction of atoms", [&] { return new MitlDisj(p(), q()); }, 2, false},
            {"true", [&] { return new MitlTrue(); }, 0, false},
            {"false", [&] { return new MitlFalse(); }, 0, false},
            {"conjunction of constants", [&] { return new MitlConj(new MitlTrue(), new MitlFalse()); }, 1, false},
        };
        for (const auto& c : cases) {
            const Pointer<MitlExpr> formula = std::get<1>(c)();
            EXPECT_EQ(std::get<2>(c), formula->getDepth()) << std::get<0>(c);
            EXPECT_EQ(std::get<3>(c), formula->hasNext()) << std::get<0>(c);
        }
    }

    TEST_F(MitlExpressionTest, AtomicExpressionsAreAppendedLeftToRightWithRepetitions)
    {
        // In Until(p, q and p) the atoms are met left to right and p appears twice, so its
        // proposition is appended twice.
        const Pointer<MitlExpr> formula(new MitlUntil(p(), new MitlConj(q(), p()), 0, 10));
        const Pointer<Expression> earlier(new Constant(7));
        // Starting with an entry already in place shows the call appends after it instead of
        // clearing the vector.
        std::vector<Pointer<Expression>> atoms{earlier};
        formula->obtainAtomicExpressions(atoms);
        EXPECT_EQ((std::vector<Pointer<Expression>>{earlier, pProposition, qProposition, pProposition}), atoms);

        atoms.clear();
        // true and false add nothing, and the next operator passes through to q, so q's
        // proposition is the only entry.
        Pointer<MitlExpr>(new MitlDisj(new MitlNext(q()), new MitlRelease(new MitlTrue(), new MitlFalse(), 0, 1)))
            ->obtainAtomicExpressions(atoms);
        EXPECT_EQ((std::vector<Pointer<Expression>>{qProposition}), atoms);
    }

    TEST_F(MitlExpressionTest, FormulasAreNeitherNegatedNorEvaluatedNorAskedForReads)
    {
        // Indices 3 and 4 hold true and false, and the checks after the loop rely on that order.
        const std::vector<Pointer<MitlExpr>> formulas{p(), new MitlNext(p()), new MitlUntil(p(), q(), 0, 1),
                                                      new MitlTrue(), new MitlFalse()};
        for (const Pointer<MitlExpr>& formula : formulas) {
            // negate hands back the same formula, evaluate answers 0 even with a null state, and
            // reads and writes stay empty.
            EXPECT_EQ(Pointer<Expression>(formula), formula->negate()) << text(*formula);
            EXPECT_EQ(0, formula->evaluate(nullptr));
            EXPECT_FALSE(formula->isConstant());
            EXPECT_TRUE(formula->reads.empty() && formula->writes.empty());
            try {
                // getReads throws Bug instead of returning the empty sets.
                formula->getReads();
                ADD_FAILURE() << "getReads answered for " << text(*formula);
            } catch (const Bug& error) {
                EXPECT_STREQ("getReads should not be called on MitlExpressions", error.what());
            }
        }
        EXPECT_TRUE(formulas[3]->isTrue());
        EXPECT_FALSE(formulas[3]->isFalse());
        EXPECT_TRUE(formulas[4]->isFalse());
        EXPECT_FALSE(formulas[4]->isTrue());
        EXPECT_FALSE(formulas[0]->isTrue() || formulas[0]->isFalse() || formulas[2]->isTrue());
    }

    TEST_F(MitlExpressionTest, AtomsTakeTheirPropositionsFlagsAndOperatorsClearBoth)
    {
        // An atom over ClockProposition copies its false flags, while an atom over a Constant
        // comes out trivial and convex.
        const Pointer<MitlExpr> clocks = atom("c", new ClockProposition());
        EXPECT_FALSE(clocks->isTrivial);
        EXPECT_FALSE(clocks->isConvex);
        const Pointer<MitlExpr> data = p();
        EXPECT_TRUE(data->isTrivial);
        EXPECT_TRUE(data->isConvex);

        // Every operator, even a conjunction or disjunction of trivial atoms, is neither trivial
        // nor convex.
        for (const Pointer<MitlExpr>& formula :
             {Pointer<MitlExpr>(new MitlConj(p(), q())), Pointer<MitlExpr>(new MitlDisj(p(), q())),
              Pointer<MitlExpr>(new MitlNext(p())), Pointer<MitlExpr>(new MitlUntil(p(), q(), 0, 1)),
              Pointer<MitlExpr>(new MitlRelease(p(), q(), 0, 1))}) {
            EXPECT_FALSE(formula->isTrivial) << text(*formula);
            EXPECT_FALSE(formula->isConvex) << text(*formula);
        }
        // true and false are trivial but not convex.
        for (const Pointer<MitlExpr>& constant : {Pointer<MitlExpr>(new MitlTrue()), Pointer<MitlExpr>(new MitlFalse())}) {
            EXPECT_TRUE(constant->isTrivial);
            EXPECT_FALSE(constant->isConvex);
        }
    }

    TEST_F(MitlExpressionTest, MissingOperandsAreRefused)
    {
        const ZALT::expression_t source = ZALT::expression_t::createConstant(1);
        // Each constructor throws Bug for a null operand on either side, and the atom does too for
        // a null proposition.
        EXPECT_THROW(MitlAtom(nullptr, source), Bug);
        EXPECT_THROW(MitlNext(nullptr), Bug);
        EXPECT_THROW(MitlConj(p(), nullptr), Bug);
        EXPECT_THROW(MitlDisj(nullptr, q()), Bug);
        EXPECT_THROW(MitlUntil(nullptr, q(), 0, 1), Bug);
        EXPECT_THROW(MitlRelease(p(), nullptr, 0, 1), Bug);
    }

    // Records which visit ran on which node; can drop the formula's only
    // other owner in the middle of a visit, as a rewriting checker does.
    class MitlRecorder : public MitlVisitor
    {
    public:
        // Visit names with the node's depth, in call order.
        std::vector<std::string> calls;
        // Last node passed to a visit, compared with the formula that accept was called on.
        const MitlExpr* seen = nullptr;
        // When set, the pointer that each visit resets before reading the node.
        Pointer<MitlExpr>* owner = nullptr;

        void visitConj(Pointer<MitlConj>& node) override { note("conj", node.get()); }
        void visitDisj(Pointer<MitlDisj>& node) override { note("disj", node.get()); }
        void visitUntil(Pointer<MitlUntil>& node) override { note("until", node.get()); }
        void visitRelease(Pointer<MitlRelease>& node) override { note("release", node.get()); }
        void visitAtom(Pointer<MitlAtom>& node) override { note("atom", node.get()); }
        void visitNext(Pointer<MitlNext>& node) override { note("next", node.get()); }
        void visitTrue(Pointer<MitlTrue>& node) override { note("true", node.get()); }
        void visitFalse(Pointer<MitlFalse>& node) override { note("false", node.get()); }

    private:
        void note(const char* name, MitlExpr* node)
        {
            // Drops the outside owner before the node is touched, so the depth read below shows
            // the node outlived that release.
            if (owner != nullptr) {
                owner->reset();
            }
            // Still alive: the node holds a reference to itself during the visit.
            calls.push_back(std::string(name) + ":" + std::to_string(node->getDepth()));
            seen = node;
        }
    };

    TEST_F(MitlExpressionTest, EachClassCallsItsOwnVisitWithItself)
    {
        const std::vector<std::pair<Pointer<MitlExpr>, std::string>> cases{
            {new MitlConj(p(), q()), "conj:2"},       {new MitlDisj(p(), q()), "disj:2"},
            {new MitlUntil(p(), q(), 0, 1), "until:2"}, {new MitlRelease(p(), q(), 0, 1), "release:2"},
            {p(), "atom:1"},                          {new MitlNext(p()), "next:2"},
            {new MitlTrue(), "true:0"},               {new MitlFalse(), "false:0"},
        };
        // A fresh recorder per case must log exactly one call, so accept does not walk into the
        // operands.
        for (const auto& c : cases) {
            MitlRecorder recorder;
            c.first->accept(recorder);
            EXPECT_EQ(std::vector<std::string>{c.second}, recorder.calls);
            EXPECT_EQ(c.first.get(), recorder.seen);
        }

        // The visited node survives its last outside owner letting go mid-visit.
        Pointer<MitlExpr> only(new MitlUntil(p(), new MitlNext(q()), 0, 1));
        MitlRecorder dropping;
        dropping.owner = &only;
        // The recorder resets only during the visit. until:3 shows the depth was read after the
        // release, and only is empty afterwards.
        only->accept(dropping);
        EXPECT_EQ(std::vector<std::string>{"until:3"}, dropping.calls);
        EXPECT_FALSE(only);
    }
}
