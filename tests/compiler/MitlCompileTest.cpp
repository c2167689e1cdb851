/*
 * Checks how the compiler turns typed MITL formula expressions into MitlExpr objects. Operators
 * become formula nodes, interval bounds are evaluated while compiling, and atoms become predicates
 * evaluated on a state. Malformed or unsupported nodes raise Bug or CompileError. MitlCompileTest
 * builds formulas by hand on a model with bools p and q and clock x, and MitlQueryTest reads one
 * from a query on a parsed model and compares the printed result.
 */
#include "ModelFixture.h"

#include "runtime/ChannelTable.h"
#include "runtime/MitlExpression.h"
#include "runtime/PropertyBuilder.h"
#include "runtime/Variable.h"
#include "typechecker/ModelEntries.h"

#include <sstream>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    class MitlCompileTest : public ModelFixture
    {
    protected:
        void SetUp() override
        {
            // The variables are declared before compile so the compiled system has offsets for
            // them. state.system then points at that system for the evaluations below.
            p = declare("p", boolType());
            q = declare("q", boolType());
            x = declare("x", clockType());
            compile();
            state.system = system.get();
        }

        static expr formula(kind_t kind, const std::vector<expr>& subs, position_t at = position_t())
        {
            // Every formula node gets the FORMULA type, with its subexpressions kept in the given
            // order.
            return expr::createNary(kind, subs, at, type::create(FORMULA));
        }
        static expr atom(const expr& e) { return formula(MITL_ATOM, {e}, e.getPosition()); }
        static expr until(const expr& l, const expr& lower, const expr& upper, const expr& r)
        {
            // The subexpressions are left formula, lower bound, upper bound and right formula, in
            // that order.
            return formula(MITL_UNTIL, {l, lower, upper, r});
        }

        std::string text(const expr& e)
        {
            std::ostringstream out;
            out << *compiler->compileMitlFormula(e);
            return out.str();
        }

        void set(const sym& s, int32_t value)
        {
            // The symbol's offset indexes system->variables. That entry must be a StateVariable,
            // whose own offset is the slot in state.variables written here.
            auto* variable = dynamic_cast<StateVariable*>(system->variables[offsetOf(s)].get());
            ASSERT_NE(nullptr, variable);
            state.variables[variable->getOffset()] = value;
        }

        sym p, q, x;
    };

    TEST_F(MitlCompileTest, OperatorsBecomeFormulaObjectsAndBoundsAreEvaluatedNow)
    {
        const expr P = atom(id(p));
        const expr Q = atom(id(q));
        const base::Pointer<MitlExpr> u =
            compiler->compileMitlFormula(until(P, num(2), bin(PLUS, num(3), num(4)), Q));
        auto* compiled = dynamic_cast<MitlUntil*>(u.get());
        ASSERT_NE(nullptr, compiled);
        EXPECT_EQ(2.0, compiled->getLower());
        EXPECT_EQ(7.0, compiled->getUpper());
        EXPECT_FALSE(compiled->getMarker());
        EXPECT_EQ("(pU[2;7]q)", text(until(P, num(2), bin(PLUS, num(3), num(4)), Q)));

        const base::Pointer<MitlExpr> conj = compiler->compileMitlFormula(formula(MITL_CONJ, {P, Q}));
        EXPECT_NE(nullptr, dynamic_cast<MitlConj*>(conj.get()));
        // A conjunction of two atoms has depth 2.
        EXPECT_EQ(2, conj->getDepth());

        const std::vector<std::pair<expr, std::string>> cases{
            {formula(MITL_CONJ, {P, Q}), "(p/\\q)"},
            {formula(MITL_DISJ, {P, Q}), "(p\\/q)"},
            {formula(MITL_NEXT, {P}), "(X p)"},
            {formula(MITL_RELEASE, {P, num(0), num(10), Q}), "(pR[0;10]q)"},
            {formula(MITL_RELEASE, {formula(MITL_NEXT, {Q}), num(1), num(3), formula(MITL_DISJ, {Q, P})}),
             "((X q)R[1;3](q\\/p))"},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(c.second, text(c.first));
        }
    }

    TEST_F(MitlCompileTest, AtomsAreCompiledPredicatesOnStates)
    {
        const base::Pointer<MitlExpr> f = compiler->compileMitlFormula(
            until(atom(bin(AND, id(p), un(NOT, id(q), boolType()))), num(0), num(5), atom(bin(LT, id(x), num(3), guardType()))));
        std::vector<base::Pointer<Expression>> atoms;
        // Atoms are collected left to right: first the p && !q atom, then x < 3.
        f->obtainAtomicExpressions(atoms);
        ASSERT_EQ(2u, atoms.size());
        EXPECT_TRUE(atoms[0]->isTrivial);
        // Each row holds p, q and the expected truth of p && !q; set writes both values into the
        // state before each evaluation.
        for (const auto& values : std::vector<std::pair<std::pair<int32_t, int32_t>, int32_t>>{
                 {{0, 0}, 0}, {{1, 0}, 1}, {{1, 1}, 0}}) {
            set(p, values.first.first);
            set(q, values.first.second);
            EXPECT_EQ(values.second, atoms[0]->evaluate(&state) != 0 ? 1 : 0);
        }
        // The clock comparison is a clock constraint, not a data expression.
        EXPECT_FALSE(atoms[1]->isTrivial);
        EXPECT_NE(nullptr, dynamic_cast<ClockExpr*>(atoms[1].get()));
    }

    TEST_F(MitlCompileTest, NodesOutsideTheFormulaLanguageAreBugs)
    {
        const expr P = atom(id(p));
        // None of these is accepted: the MITL_FORMULA wrapper itself, a bare identifier, an empty
        // expression, X over a non-atom, and a conjunction with a non-atom operand. Each must
        // raise Bug with this message.
        for (const expr& e : {formula(MITL_FORMULA, {until(P, num(0), num(1), P)}), id(p), expr(),
                              formula(MITL_NEXT, {id(q)}), formula(MITL_CONJ, {P, bin(EQ, id(p), id(q))})}) {
            EXPECT_EQ("Not an MITL formula", failure<Bug>([&] { compiler->compileMitlFormula(e); }))
                << (e.empty() ? "empty" : e.toString());
        }
    }

    TEST_F(MitlCompileTest, DeadlockAtomsAreRefusedAtTheirRange)
    {
        const position_t at(40, 48);
        const expr deadlock = expr::createDeadlock(at);
        // The nested deadlock has its own range 45..53. The error must still carry 40..48, the
        // range of the atom that contains it.
        const expr inConjunction = bin(AND, id(p), expr::createDeadlock(position_t(45, 53)), boolType(), at);
        for (const expr& e : {atom(deadlock), formula(MITL_NEXT, {atom(inConjunction)}),
                              until(atom(id(p)), num(0), num(1), atom(inConjunction))}) {
            try {
                compiler->compileMitlFormula(e);
                ADD_FAILURE() << "compiled " << e.toString();
            } catch (const CompileError& error) {
                EXPECT_STREQ("$Cannot_handle_this_deadlock_predicate", error.what());
                EXPECT_EQ(std::make_pair(40, 48), error.getPosition());
            }
        }
    }

    /** A formula read by the query reader from a loaded, compiled model. */
    class MitlQueryTest : public ::testing::Test
    {
    protected:
        // clearChannels runs in the destructor body, which comes before the model member is
        // destroyed.
        ~MitlQueryTest() override { clearChannels(); }

        std::string compiledText(const char* query)
        {
            const char* document = R"(<?xml version="1.0" encoding="utf-8"?>
<nta><declaration>bool p, q; clock x; int[0,3] n;</declaration>
<template><name>P</name><location id="a"><name>A</name></location><init ref="a"/></template>
<system>system P;</system></nta>)";
            // The document declares p, q, x and the bounded int n in one template so the query can
            // name them, and parsing must report no errors.
            EXPECT_EQ(0, parseXMLBuffer(document, &model, true));
            EXPECT_TRUE(model.getErrors().empty());
            base::Pointer<Compiler> compiler(new Compiler(&model));
            compiler->compile();
            base::Pointer<PropertyBuilder> builder(new PropertyBuilder(&model));
            EXPECT_EQ(0, builder->parse(query));
            EXPECT_EQ(1u, builder->getProperties().size());
            // Without exactly one property, front() is never reached, and the empty string then
            // fails the comparison.
            if (builder->getProperties().size() != 1) {
                return "";
            }
            // The parsed property is an MITL_FORMULA wrapper, which compileMitlFormula refuses, so
            // only its first child is compiled.
            const expression_t wrapper = builder->getProperties().front().formula;
            EXPECT_EQ(MITL_FORMULA, wrapper.getKind());
            std::ostringstream out;
            out << *compiler->compileMitlFormula(wrapper[0]);
            return out.str();
        }

        ZALT::TimedAutomataSystem model;
    };

    TEST_F(MitlQueryTest, ParsedFormulasCompileAndPrintAsWritten)
    {
        // The atom X x < 3 && n == 2 is printed as written in the query, inside the outer
        // parentheses.
        EXPECT_EQ("((pU[0;4]q)/\\(X x < 3 && n == 2))", compiledText("MITL ((p U[0;4] q) /\\ (X x < 3 && n == 2))"));
    }
}
