/*
 * Tests the clock expression tree. It covers negating constraints, conjunctions and disjunctions,
 * and evaluating expressions on symbolic states, where they cut the zone and return 1 or 0. It
 * also covers the cached and general evaluation modes of ClockExpr, visitor order, SumExpr flags,
 * makeConjunction and makeDisjunction, suprema and infima of a clock, constrainFederation, and
 * federationToExpression. Helpers build Constraint values from Constants, or from a
 * Product-wrapped bound, which evaluates the same but is no Constant. The fixture adds clocks x
 * and y to its own system, hands out states starting at 0 <= x <= 10, and recycles them all on
 * teardown.
 */
#include "runtime/ClockExpression.h"

#include "base/Exceptions.h"
#include "dbm/Bound.h"
#include "dbm/ClockAccessor.h"
#include "runtime/ConcreteState.h"
#include "runtime/SymbolicState.h"
#include "StateNetwork.h"
#include "TestState.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using base::Pointer;

namespace
{
    // Every operand built here is a Constant, which ClockExpr can use on its cached path.
    Pointer<Expression> num(int32_t value) { return Pointer<Expression>(new Constant(value)); }

    /** x_i - x_j < (<=) bound; a wrapped bound is a Product, which is no Constant. */
    Constraint constraint(uint32_t i, uint32_t j, int32_t bound, bool strict, bool wrapped = false)
    {
        Constraint c;
        c.i = num(static_cast<int32_t>(i));
        c.j = num(static_cast<int32_t>(j));
        c.bound = wrapped ? Pointer<Expression>(new Product(new Constant(1), num(bound))) : num(bound);
        c.strict = strict;
        // The clock sets mirror i and j so negation tests can check that they swap along with the
        // operands.
        c.clocksI = {i};
        c.clocksJ = {j};
        // lower and upper both start at the bound, so the range negation test sets them apart by
        // hand.
        c.lower = bound;
        c.upper = bound;
        // Each constraint reads a distinct set derived from i, for example {11} for clock 1, so
        // merged read sets show where each entry came from.
        c.reads = {i + 10};
        return c;
    }

    Pointer<Expression> clockExpr(const std::vector<Constraint>& constraints)
    {
        // front() needs a non-empty list; the Pointer takes ownership before the remaining
        // constraints are merged into the same object through add.
        ClockExpr* e = new ClockExpr(constraints.front());
        Pointer<Expression> result(e);
        for (size_t k = 1; k < constraints.size(); ++k) {
            e->add(ClockExpr(constraints[k]));
        }
        return result;
    }

    /** The constraint as evaluated: (i, j, encoded bound, strict). */
    struct Evaluated
    {
        // i and j are clock indices; bound is the raw evaluated constant, not a DBM-encoded bound.
        int32_t i, j, bound;
        bool strict;
        bool operator==(const Evaluated& o) const
        {
            return i == o.i && j == o.j && bound == o.bound && strict == o.strict;
        }
    };

    Evaluated evaluated(const Constraint& c)
    {
        // Constants need no state, so evaluating with nullptr gives their value.
        return {c.i->evaluate(nullptr), c.j->evaluate(nullptr), c.bound->evaluate(nullptr), c.strict};
    }

    const ClockExpr& asClockExpr(const Pointer<Expression>& e)
    {
        // Throwing instead of returning null makes a wrong result type fail the test at once.
        const ClockExpr* clock = dynamic_cast<const ClockExpr*>(e.get());
        if (clock == nullptr) {
            throw std::logic_error("not a ClockExpr");
        }
        return *clock;
    }

    /** Records the visits in order. */
    struct Recorder : ExpressionVisitor
    {
        // Each visit appends a tag, and constants append their value, so the order of calls can be
        // compared as a list.
        std::vector<std::string> calls;
        void visitClockExpr(ClockExpr*) override { calls.push_back("clock"); }
        void visitSimpleConstraintExpr(SimpleConstraintExpr*) override { calls.push_back("simple"); }
        void visitAndExpr(AndExpr*) override { calls.push_back("and"); }
        void visitOrExpr(OrExpr*) override { calls.push_back("or"); }
        void visitSumExpr(SumExpr*) override { calls.push_back("sum"); }
        void visitConstant(Constant* c) override { calls.push_back(std::to_string(c->getValue())); }
        void visitClockSupExpr(ClockSupExpr*) override { calls.push_back("sup"); }
        // This override takes a ClockSupExpr*; the visit test below expects ClockInfExpr objects
        // to be reported as "sup" all the same.
        void visitClockInfExpr(ClockSupExpr*) override { calls.push_back("inf"); }
    };

    template <class F>
    std::string bugOf(F f)
    {
        // Only a Bug is caught and turned into its message; "none" means the call returned, and
        // other exceptions propagate.
        try {
            f();
        } catch (const Bug& bug) {
            return bug.what();
        }
        return "none";
    }

    /** Clocks x (1) and y (2) over a system of its own. */
    class ClockExpressionTest : public StateNetworkTest
    {
    protected:
        ClockExpressionTest()
        {
            system->addClock("x");
            system->addClock("y");
            // A process is needed so that the system can allocate states for these two clocks.
            buildProcess(*system, "P", {"A"}, {});
        }

        ~ClockExpressionTest() override
        {
            // Every state handed out by the helpers is recorded here so it goes back to the
            // system.
            for (SymbolicState* s : states) {
                s->recycle();
            }
        }

        /** A state with 0 <= x <= 10, y unconstrained. */
        SymbolicState* zoneUpTo10()
        {
            SymbolicState* s = system->allocateState();
            states.push_back(s);
            // The zone is opened first, then tightened by the encoded bound x - 0 <= 10.
            s->zone.setUnconstrained();
            const constraint_t bound{1, 0, dbm::boundLE(10)};
            s->tighten(&bound, 1);
            return s;
        }

        /** The zone 0 <= x <= 10 further cut by the constraints. */
        dbm::fed_t cut(std::initializer_list<constraint_t> constraints)
        {
            // Copies the zone so the constraints cut a federation, not the state.
            dbm::fed_t z = zoneUpTo10()->zone;
            for (const constraint_t& c : constraints) {
                z.constrain(c.i, c.j, c.bound);
            }
            return z;
        }

        std::vector<SymbolicState*> states;
    };
}

// ---- negation ------------------------------------------------------------------------

TEST(ClockExpressionNegation, ConstraintsInvertBoundAndStrictness)
{
    struct Case
    {
        const char* text;
        Constraint c;
        Evaluated negated;
    };
    const Case cases[] = {
        {"x - y < 3 gives y - x <= -3", constraint(1, 2, 3, true), {2, 1, -3, false}},
        {"x <= 5 gives 0 - x < -5", constraint(1, 0, 5, false), {0, 1, -5, true}},
        {"x >= 2 (0 - x <= -2) gives x < 2", constraint(0, 1, -2, false), {1, 0, 2, true}},
    };
    for (const Case& test : cases) {
        const Pointer<Expression> negated = clockExpr({test.c})->negate();
        const ClockExpr& result = asClockExpr(negated);
        ASSERT_EQ(result.getConstraints().size(), 1u) << test.text;
        const Constraint& n = result.getConstraints()[0];
        EXPECT_EQ(evaluated(n), test.negated) << test.text;
        // The clock sets swap with the operands, while the read set stays as it was.
        EXPECT_EQ(n.clocksI, test.c.clocksJ) << test.text;
        EXPECT_EQ(n.clocksJ, test.c.clocksI) << test.text;
        EXPECT_EQ(n.reads, test.c.reads) << test.text;
    }
    Constraint ranged = constraint(1, 2, 3, true);
    ranged.lower = -4;
    ranged.upper = 7;
    const Constraint n = ranged.negate();
    // The range [-4, 7] is negated and swapped, giving [-7, 4].
    EXPECT_EQ(n.lower, -7);
    EXPECT_EQ(n.upper, 4);
    // The negated bound is a Product: negated constraints take the general path.
    EXPECT_NE(dynamic_cast<Product*>(n.bound.get()), nullptr);
}

TEST(ClockExpressionNegation, ConjunctionsBecomeLeftNestedDisjunctions)
{
    const Pointer<Expression> three =
        clockExpr({constraint(1, 0, 1, false), constraint(2, 0, 2, false), constraint(1, 2, 3, true)});
    const Pointer<Expression> negated = three->negate();
    OrExpr* outer = dynamic_cast<OrExpr*>(negated.get());
    ASSERT_NE(outer, nullptr);
    OrExpr* inner = dynamic_cast<OrExpr*>(outer->getLeft());
    ASSERT_NE(inner, nullptr);
    const std::pair<Expression*, Evaluated> parts[] = {
        {inner->getLeft(), {0, 1, -1, true}}, {inner->getRight(), {0, 2, -2, true}}, {outer->getRight(), {2, 1, -3, false}}};
    for (const auto& part : parts) {
        ClockExpr* c = dynamic_cast<ClockExpr*>(part.first);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->getConstraints().size(), 1u);
        EXPECT_EQ(evaluated(c->getConstraints()[0]), part.second);
    }
    // A disjunction of cuts need not be convex, and it depends on the zone, so it is not trivial.
    EXPECT_FALSE(negated->isConvex);
    EXPECT_FALSE(negated->isTrivial);
    // The original stays as it was.
    EXPECT_EQ(asClockExpr(three).getConstraints().size(), 3u);
}

TEST(ClockExpressionNegation, DisjunctionOfClockExprsBecomesOneClockExpr)
{
    const Pointer<Expression> a = clockExpr({constraint(1, 0, 2, false)});
    const Pointer<Expression> b = clockExpr({constraint(0, 1, -8, false)});
    // By De Morgan, not (a || b) becomes one ClockExpr holding both negated constraints in operand
    // order, while a and b keep their own.
    const Pointer<Expression> negated = Pointer<Expression>(new OrExpr(a, b))->negate();
    const ClockExpr& result = asClockExpr(negated);
    ASSERT_EQ(result.getConstraints().size(), 2u);
    EXPECT_EQ(evaluated(result.getConstraints()[0]), (Evaluated{0, 1, -2, true}));
    EXPECT_EQ(evaluated(result.getConstraints()[1]), (Evaluated{1, 0, 8, true}));
    EXPECT_EQ(asClockExpr(a).getConstraints().size(), 1u);
    EXPECT_EQ(asClockExpr(b).getConstraints().size(), 1u);
}

TEST(ClockExpressionNegation, SimpleConstraintsAndRefusals)
{
    const Pointer<Expression> simple(new SimpleConstraintExpr({1, 2, dbm::boundLT(3)}));
    const Pointer<Expression> negated = simple->negate();
    const constraint_t& c = dynamic_cast<SimpleConstraintExpr&>(*negated).getConstraint();
    // A plain constraint swaps its clocks and takes 1 minus the encoded bound, which the next
    // check shows equals the non-strict bound on -3.
    EXPECT_EQ(c.i, 2u);
    EXPECT_EQ(c.j, 1u);
    EXPECT_EQ(c.bound, 1 - dbm::boundLT(3));
    EXPECT_EQ(c.bound, dbm::boundLE(-3));

    Pointer<SumExpr> sum(new SumExpr);
    sum->add(num(1));
    // Sums and clock bound expressions refuse negation with a Bug, and both bound kinds use the
    // ClockSupExpr message.
    EXPECT_EQ(bugOf([&] { sum->negate(); }), "SumExpr cannot be negated.");
    Pointer<Expression> inf(new ClockInfExpr(num(1), {1}));
    EXPECT_EQ(bugOf([&] { inf->negate(); }), "ClockSupExpr cannot be negated.");
    Pointer<Expression> sup(new ClockSupExpr(num(1), {1}));
    EXPECT_EQ(bugOf([&] { sup->negate(); }), "ClockSupExpr cannot be negated.");
}

// ---- evaluation -------------------------------------------------------------------------

TEST_F(ClockExpressionTest, CachedAndGeneralPathsAgree)
{
    // Each case pairs an encoded constraint with its strictness; the third contradicts itself (x <
    // 3 and x >= 4) and so gives an empty zone.
    const std::vector<std::vector<std::pair<constraint_t, bool>>> cases = {
        {{{1, 0, dbm::boundLE(5)}, false}},
        {{{0, 1, dbm::boundLT(-3)}, true}, {{1, 2, dbm::boundLE(2)}, false}},
        {{{1, 0, dbm::boundLT(3)}, true}, {{0, 1, dbm::boundLE(-4)}, false}}, // empty
        {{{2, 0, dbm::boundLE(7)}, false}, {{0, 2, dbm::boundLT(-1)}, true}, {{2, 1, dbm::boundLT(0)}, true}},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        std::vector<Constraint> constants;
        std::vector<Constraint> wrapped;
        for (const auto& entry : cases[n]) {
            const constraint_t& c = entry.first;
            // The same constraints built twice, once as plain Constants and once with wrapped
            // bounds, must cut the same zone.
            constants.push_back(constraint(c.i, c.j, dbm::boundConstant(c.bound), entry.second));
            wrapped.push_back(constraint(c.i, c.j, dbm::boundConstant(c.bound), entry.second, true));
        }
        Pointer<Expression> cached = clockExpr(constants);
        Pointer<Expression> general = clockExpr(wrapped);
        // Two rounds, so the second evaluation runs after the first has settled each expression's
        // mode.
        for (int round = 0; round < 2; ++round) {
            SymbolicState* a = zoneUpTo10();
            SymbolicState* b = zoneUpTo10();
            const int32_t ra = cached->evaluate(a);
            const int32_t rb = general->evaluate(b);
            EXPECT_EQ(ra, rb) << "case " << n;
            EXPECT_EQ(a->zone.exactRelation(b->zone), dbm::Equal) << "case " << n;
            dbm::fed_t expected = zoneUpTo10()->zone;
            bool nonEmpty = true;
            for (const auto& entry : cases[n]) {
                // constrain comes before && so every constraint is still applied after the zone
                // turns empty.
                nonEmpty = expected.constrain(entry.first.i, entry.first.j, entry.first.bound) && nonEmpty;
            }
            // Evaluation yields 1 for a non-empty cut and 0 for an empty one, and it leaves the
            // cut in the state.
            EXPECT_EQ(ra, nonEmpty ? 1 : 0) << "case " << n;
            EXPECT_EQ(a->zone.exactRelation(expected), dbm::Equal) << "case " << n;
        }
        // All-Constant constraints settle on the cached mode; wrapped bounds settle on the general
        // one.
        EXPECT_EQ(asClockExpr(cached).getMode(), ClockExpr::Mode::cached);
        EXPECT_EQ(asClockExpr(general).getMode(), ClockExpr::Mode::general);
    }
}

TEST_F(ClockExpressionTest, OneOperandThatIsNoConstantDecidesForTheGeneralPath)
{
    // Only the last constraint's j is no Constant.
    Constraint last = constraint(1, 0, 9, false);
    last.j = Pointer<Expression>(new Product(new Constant(1), num(0)));
    Pointer<Expression> e = clockExpr({constraint(0, 1, -1, false), last});
    // The mode stays undecided until the first evaluation inspects the operands.
    EXPECT_EQ(asClockExpr(e).getMode(), ClockExpr::Mode::undecided);
    SymbolicState* s = zoneUpTo10();
    EXPECT_EQ(e->evaluate(s), 1);
    EXPECT_EQ(asClockExpr(e).getMode(), ClockExpr::Mode::general);
    EXPECT_EQ(s->zone.exactRelation(cut({{0, 1, dbm::boundLE(-1)}, {1, 0, dbm::boundLE(9)}})), dbm::Equal);
    EXPECT_EQ(e->evaluate(zoneUpTo10()), 1);
    EXPECT_EQ(asClockExpr(e).getMode(), ClockExpr::Mode::general);

    // Adding constraints takes the decision again.
    ClockExpr& merged = const_cast<ClockExpr&>(asClockExpr(e));
    // Merging in new constraints can change which path applies, so the mode goes back to
    // undecided.
    merged.add(ClockExpr(constraint(1, 0, 8, false)));
    EXPECT_EQ(merged.getMode(), ClockExpr::Mode::undecided);
}

TEST_F(ClockExpressionTest, ManyConstraintsOnTheGeneralPath)
{
    // A quantifier merged into one conjunction: far more than fit on the stack.
    std::vector<Constraint> constraints;
    for (int32_t k = 0; k < 3000; ++k) {
        // Upper bounds from 10 to 3009 are none tighter than x <= 10, so together with x > 7 the
        // result is 7 < x <= 10.
        constraints.push_back(constraint(1, 0, 10 + k, false, true));
    }
    constraints.push_back(constraint(0, 1, -7, true, true));
    Pointer<Expression> e = clockExpr(constraints);
    SymbolicState* s = zoneUpTo10();
    EXPECT_EQ(e->evaluate(s), 1);
    EXPECT_EQ(s->zone.exactRelation(cut({{0, 1, dbm::boundLT(-7)}})), dbm::Equal);
    // Adding x <= 7 contradicts x > 7, so the cut is empty and evaluation gives 0.
    constraints.push_back(constraint(1, 0, 7, false, true));
    EXPECT_EQ(clockExpr(constraints)->evaluate(zoneUpTo10()), 0);
}

TEST_F(ClockExpressionTest, DisjunctionOnAZoneIsTheUnionOfBothCuts)
{
    const Pointer<Expression> upTo2 = clockExpr({constraint(1, 0, 2, false)});
    const Pointer<Expression> from8 = clockExpr({constraint(0, 1, -8, false)});
    const Pointer<Expression> above20 = clockExpr({constraint(0, 1, -20, true)});
    const Pointer<Expression> above30 = clockExpr({constraint(0, 1, -30, true)});
    const dbm::fed_t low = cut({{1, 0, dbm::boundLE(2)}});
    dbm::fed_t both = low;
    both.unionWith(cut({{0, 1, dbm::boundLE(-8)}}));
    struct Case
    {
        const char* text;
        Pointer<Expression> left, right;
        int32_t result;
        const dbm::fed_t* zone;
    };
    // When one side cannot hold within 0..10, the result is the other side's cut, whatever the
    // order; when neither holds, the result is 0 and the zone is empty.
    const Case cases[] = {
        {"x <= 2 || x >= 8", upTo2, from8, 1, &both},
        {"x > 20 || x <= 2", above20, upTo2, 1, &low},
        {"x <= 2 || x > 20", upTo2, above20, 1, &low},
        {"x > 20 || x > 30", above20, above30, 0, nullptr},
    };
    for (const Case& test : cases) {
        Pointer<Expression> e(new OrExpr(test.left, test.right));
        SymbolicState* s = zoneUpTo10();
        EXPECT_EQ(e->evaluate(s), test.result) << test.text;
        if (test.zone != nullptr) {
            EXPECT_EQ(s->zone.exactRelation(*test.zone), dbm::Equal) << test.text;
        } else {
            EXPECT_TRUE(s->zone.isEmpty()) << test.text;
        }
    }
}

TEST_F(ClockExpressionTest, TrivialOperandsOfADisjunctionAreTriedFirst)
{
    const Pointer<Expression> upTo2 = clockExpr({constraint(1, 0, 2, false)});
    const dbm::fed_t whole = zoneUpTo10()->zone;
    const dbm::fed_t low = cut({{1, 0, dbm::boundLE(2)}});
    struct Case
    {
        const char* text;
        Pointer<Expression> left, right;
        const dbm::fed_t* zone;
    };
    // A true constant keeps the whole zone on either side; a false one leaves just the clock cut.
    const Case cases[] = {
        {"true || x <= 2", num(1), upTo2, &whole},
        {"x <= 2 || true", upTo2, num(1), &whole},
        {"false || x <= 2", num(0), upTo2, &low},
        {"x <= 2 || false", upTo2, num(0), &low},
    };
    for (const Case& test : cases) {
        Pointer<Expression> e(new OrExpr(test.left, test.right));
        SymbolicState* s = zoneUpTo10();
        EXPECT_EQ(e->evaluate(s), 1) << test.text;
        EXPECT_EQ(s->zone.exactRelation(*test.zone), dbm::Equal) << test.text;
    }
    // Flags: an OrExpr is convex only with a trivial left operand.
    EXPECT_TRUE(Pointer<Expression>(new OrExpr(num(1), upTo2))->isConvex);
    EXPECT_FALSE(Pointer<Expression>(new OrExpr(upTo2, num(1)))->isConvex);
    // With two constant operands there is no zone to cut, so the disjunction is trivial.
    EXPECT_TRUE(Pointer<Expression>(new OrExpr(num(1), num(0)))->isTrivial);
}

TEST_F(ClockExpressionTest, ConjunctionCutsInTurnAndStopsAtFalse)
{
    const Pointer<Expression> from3 = clockExpr({constraint(0, 1, -3, false)});
    const Pointer<Expression> upTo5 = clockExpr({constraint(1, 0, 5, false)});
    SymbolicState* s = zoneUpTo10();
    // The two cuts apply in turn, leaving 3 <= x <= 5.
    EXPECT_EQ(Pointer<Expression>(new AndExpr(from3, upTo5))->evaluate(s), 1);
    EXPECT_EQ(s->zone.exactRelation(cut({{0, 1, dbm::boundLE(-3)}, {1, 0, dbm::boundLE(5)}})), dbm::Equal);
    // A false left operand leaves the right one alone.
    Pointer<Expression> failing(new AndExpr(num(0), Pointer<Expression>(new ClockSupExpr(num(7), {7}))));
    EXPECT_EQ(failing->evaluate(zoneUpTo10()), 0);
}

TEST(ClockExpressionVisits, OperandsBeforeTheirComposite)
{
    Pointer<Expression> a(new SimpleConstraintExpr({1, 0, dbm::boundLE(2)}));
    Pointer<Expression> b(new SimpleConstraintExpr({0, 1, dbm::boundLE(0)}));
    Recorder and_;
    // Operands are visited before the node that holds them.
    Pointer<Expression>(new AndExpr(a, b))->accept(and_);
    EXPECT_EQ(and_.calls, (std::vector<std::string>{"simple", "simple", "and"}));

    Pointer<SumExpr> sum(new SumExpr);
    sum->add(num(1));
    sum->add(num(2));
    Recorder summed;
    Pointer<Expression>(new OrExpr(sum, clockExpr({constraint(1, 0, 1, false)})))->accept(summed);
    // Sums list their operands the last added first; clock expressions do not descend.
    EXPECT_EQ(summed.calls, (std::vector<std::string>{"2", "1", "sum", "clock", "or"}));

    Recorder bounds;
    Pointer<Expression>(new ClockInfExpr(num(1), {1}))->accept(bounds);
    Pointer<Expression>(new ClockSupExpr(num(1), {1}))->accept(bounds);
    // Both bound kinds reach the visitor as "sup".
    EXPECT_EQ(bounds.calls, (std::vector<std::string>{"sup", "sup"}));
}

TEST(ClockExpressionSum, ValuesFlagsAndSets)
{
    Pointer<SumExpr> sum(new SumExpr);
    // An empty sum has no clock operand, so it counts as trivial and convex.
    EXPECT_TRUE(sum->isTrivial);
    EXPECT_TRUE(sum->isConvex);
    Pointer<Expression> a = num(std::numeric_limits<int32_t>::max());
    a->reads = {3};
    sum->add(a);
    sum->add(num(2));
    TestState state;
    // The int32 maximum plus 2 wraps to the minimum plus 1 with no error, and reads gather the
    // operands' sets.
    EXPECT_EQ(sum->evaluate(&state), std::numeric_limits<int32_t>::min() + 1); // wraps
    EXPECT_EQ(sum->reads, (std::set<uint32_t>{3}));
    sum->add(clockExpr({constraint(1, 0, 1, false)}));
    EXPECT_FALSE(sum->isTrivial);
    // A clock operand makes the sum non-trivial; a sum that was trivial stays convex if the new
    // operand is convex.
    EXPECT_TRUE(sum->isConvex); // trivial so far, and the operand is convex
    Pointer<SumExpr> single(new SumExpr);
    single->add(clockExpr({constraint(1, 0, 1, false)}));
    EXPECT_TRUE(single->isConvex);
    EXPECT_FALSE(single->isTrivial);
    single->add(num(1));
    // Adding any operand after a non-trivial one makes the sum non-convex.
    EXPECT_FALSE(single->isConvex);
}

TEST(ClockExpressionConjunction, MergesClockExprsAndKeepsOperands)
{
    const Pointer<Expression> a = clockExpr({constraint(1, 0, 2, false)});
    const Pointer<Expression> b = clockExpr({constraint(0, 1, -1, false), constraint(2, 0, 4, true)});
    // Two ClockExprs merge into a new ClockExpr, a's constraints first and b's after, with the
    // read sets joined: clocks 1, 0 and 2 give {11, 10, 12}.
    const Pointer<Expression> merged = makeConjunction(a, b);
    const ClockExpr& m = asClockExpr(merged);
    ASSERT_EQ(m.getConstraints().size(), 3u);
    EXPECT_EQ(evaluated(m.getConstraints()[2]), (Evaluated{2, 0, 4, true}));
    EXPECT_EQ(m.reads, (std::set<uint32_t>{10, 11, 12}));
    EXPECT_EQ(asClockExpr(a).getConstraints().size(), 1u);
    EXPECT_NE(merged.get(), a.get());

    // A null side returns the other operand itself, and an operand that is no ClockExpr leads to
    // an AndExpr or OrExpr node.
    EXPECT_EQ(makeConjunction(nullptr, b).get(), b.get());
    EXPECT_EQ(makeConjunction(a, nullptr).get(), a.get());
    EXPECT_NE(dynamic_cast<AndExpr*>(makeConjunction(num(1), a).get()), nullptr);
    EXPECT_EQ(makeDisjunction(nullptr, b).get(), b.get());
    EXPECT_NE(dynamic_cast<OrExpr*>(makeDisjunction(a, b).get()), nullptr);
}

// ---- supremum and infimum ---------------------------------------------------------------------

TEST_F(ClockExpressionTest, SupremumAndInfimumOfAConcreteValue)
{
    struct Case
    {
        double value;
        int32_t sup, inf;
    };
    // A fractional value gives different supremum and infimum values, while an integer gives equal
    // ones; values at or above 1073741823 turn into infinity.
    const Case cases[] = {
        {2.3, 7, 5},
        {3.0, 7, 7},
        {0.0, 1, 1},
        // Beyond the largest finite constant: no finite bound, no overflow.
        {1073741823.0, dbm::infinity, dbm::infinity},
        {5e12, dbm::infinity, dbm::infinity},
        {1073741822.0, dbm::boundLE(1073741822), dbm::boundLE(1073741822)},
    };
    Pointer<Expression> sup(new ClockSupExpr(num(1), {1}));
    Pointer<Expression> inf(new ClockInfExpr(num(1), {1}));
    for (const Case& test : cases) {
        // A fresh concrete state for each value, with only clock 1 set.
        ConcreteState state(system.get());
        state.setClockValue(1, test.value);
        EXPECT_EQ(sup->evaluate(&state), test.sup) << test.value;
        EXPECT_EQ(inf->evaluate(&state), test.inf) << test.value;
    }
}

TEST_F(ClockExpressionTest, SupremumAndInfimumOfAZone)
{
    Pointer<Expression> sup(new ClockSupExpr(num(1), {1}));
    Pointer<Expression> inf(new ClockInfExpr(num(1), {1}));
    struct Case
    {
        const char* text;
        constraint_t lower;
        int32_t sup, inf;
    };
    // The supremum is the upper bound of the zone; the infimum depends on the lower bound, and the
    // non-strict 3 and 0 match the concrete values 3.0 and 0.0.
    const Case cases[] = {
        {"2 < x <= 10", {0, 1, dbm::boundLT(-2)}, dbm::boundLE(10), 4},
        {"3 <= x <= 10", {0, 1, dbm::boundLE(-3)}, dbm::boundLE(10), 7},
        {"0 <= x <= 10", {0, 1, dbm::boundLE(0)}, dbm::boundLE(10), 1},
    };
    for (const Case& test : cases) {
        SymbolicState* s = zoneUpTo10();
        s->tighten(&test.lower, 1);
        EXPECT_EQ(sup->evaluate(s), test.sup) << test.text;
        EXPECT_EQ(inf->evaluate(s), test.inf) << test.text;
    }
    // y is unbounded above.
    EXPECT_EQ(Pointer<Expression>(new ClockSupExpr(num(2), {2}))->evaluate(zoneUpTo10()), dbm::infinity);
    // Without zones the smallest int32 is passed on unchanged, not negated.
    SymbolicState* empty = system->allocateState();
    states.push_back(empty);
    EXPECT_TRUE(empty->zone.isEmpty());
    EXPECT_EQ(sup->evaluate(empty), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(inf->evaluate(empty), std::numeric_limits<int32_t>::min());
    // An index beyond the clocks is an evaluation failure, not a stray read.
    Pointer<Expression> beyond(new ClockSupExpr(num(9), {}));
    // Clock 9 is beyond x and y, so evaluation throws CannotEvaluateExpression.
    EXPECT_THROW(beyond->evaluate(zoneUpTo10()), CannotEvaluateExpression);
    TestState other;
    // A state that is neither concrete nor symbolic raises a Bug instead.
    EXPECT_EQ(bugOf([&] { sup->evaluate(&other); }), "ClockIndexExp cannot be evaluated");
}

TEST_F(ClockExpressionTest, ConstrainingAFederationEntersStrictLowerBoundsAsNonStrict)
{
    const dbm::fed_t upTo10 = zoneUpTo10()->zone;
    struct Case
    {
        const char* text;
        std::vector<Constraint> constraints;
        std::initializer_list<constraint_t> expected; // cuts of 0 <= x <= 10; none: empty
        bool left;
    };
    // A strict lower bound goes in as non-strict, so x > 2 cuts to x >= 2, while strict upper
    // bounds and differences stay strict; x > 10 keeps x = 10, and x > 11 empties the federation
    // and gives false.
    const Case cases[] = {
        {"x > 2 && x < 8", {constraint(0, 1, -2, true), constraint(1, 0, 8, true)},
         {{0, 1, dbm::boundLE(-2)}, {1, 0, dbm::boundLT(8)}}, true},
        {"x > 2 through a computed bound", {constraint(0, 1, -2, true, true)}, {{0, 1, dbm::boundLE(-2)}}, true},
        {"x - y < 1 stays strict", {constraint(1, 2, 1, true)}, {{1, 2, dbm::boundLT(1)}}, true},
        {"y - x > -3, written x - y < 3", {constraint(1, 2, 3, true)}, {{1, 2, dbm::boundLT(3)}}, true},
        {"x > 10 keeps the point 10", {constraint(0, 1, -10, true)}, {{0, 1, dbm::boundLE(-10)}}, true},
        {"x > 11", {constraint(0, 1, -11, true)}, {}, false},
    };
    for (const Case& test : cases) {
        SymbolicState* s = zoneUpTo10();
        const Pointer<Expression> e = clockExpr(test.constraints);
        dbm::fed_t f = upTo10;
        // The state serves only as the context for evaluating the bounds; the cut lands in f.
        EXPECT_EQ(static_cast<ClockExpr&>(*e).constrainFederation(s, f), test.left) << test.text;
        if (test.left) {
            EXPECT_EQ(f.exactRelation(cut(test.expected)), dbm::Equal) << test.text;
        } else {
            EXPECT_TRUE(f.isEmpty()) << test.text;
        }
        EXPECT_EQ(s->zone.exactRelation(upTo10), dbm::Equal) << test.text << ": the state is only read";
    }
}

namespace
{
    struct ClockNames : dbm::ClockAccessor
    {
        // Any index other than 1 is named y, which covers clock 2 in these tests.
        std::string getClockName(uint32_t index) const override { return index == 1 ? "x" : "y"; }
    };
}

TEST_F(ClockExpressionTest, AFederationTurnedIntoAnExpressionAndBackIsTheSameSet)
{
    SymbolicState* full = zoneUpTo10();
    // Opening the zone after the tightening in zoneUpTo10 gives the unconstrained zone that is
    // used as the reference.
    full->zone.setUnconstrained();
    const dbm::fed_t everything = full->zone;
    // Zones of clocks x (1) and y (2), each with the text its constraints give.
    auto zone = [&](std::initializer_list<constraint_t> constraints) {
        dbm::fed_t f = everything;
        for (const constraint_t& c : constraints) {
            f.constrain(c.i, c.j, c.bound);
        }
        // Constraining a single zone leaves one zone, so the first one is the whole result.
        return *f.begin();
    };
    struct Piece
    {
        dbm::zone_t zone;
        std::string text;
        std::string alternative; // a class of equal clocks may carry its bound on either clock
    };
    const Piece xUpTo5YFrom3{zone({{1, 0, dbm::boundLE(5)}, {0, 2, dbm::boundLE(-3)}}), "y>=3 && x<=5", ""};
    const Piece xBelowY2{zone({{1, 2, dbm::boundLT(2)}}), "x-y<2", ""};
    const Piece xBetween{zone({{0, 1, dbm::boundLT(-1)}, {1, 0, dbm::boundLT(4)}}), "x>1 && x<4", ""};
    const Piece yFrom7{zone({{0, 2, dbm::boundLE(-7)}, {1, 0, dbm::boundLE(1)}}), "y>=7 && x<=1", ""};
    const Piece xFrom5{zone({{0, 1, dbm::boundLE(-5)}, {2, 0, dbm::boundLE(2)}}), "x>=5 && y<=2", ""};
    const Piece xIsY{zone({{1, 2, dbm::boundLE(0)}, {2, 1, dbm::boundLE(0)}, {1, 0, dbm::boundLE(3)}}),
                     "x<=3 && x-y<=0 && y-x<=0", "x-y<=0 && y<=3 && y-x<=0"};
    struct Case
    {
        const char* name;
        std::vector<const Piece*> pieces;
    };
    const Case cases[] = {
        {"one zone", {&xUpTo5YFrom3}},
        {"a difference", {&xBelowY2}},
        {"two zones", {&xUpTo5YFrom3, &xBelowY2}},
        {"three zones", {&xBetween, &yFrom7, &xFrom5}},
        {"equal clocks", {&xIsY}},
    };
    const ClockNames names;
    for (const Case& test : cases) {
        dbm::fed_t f(everything.getDimension());
        for (const Piece* piece : test.pieces) {
            f.unionWithZone(piece->zone);
        }
        // Confirms that no piece absorbed another, so each one turns into its own disjunct.
        ASSERT_EQ(f.size(), test.pieces.size()) << test.name;
        std::string text = "unset";
        // With the whole space as reference, every constraint of f restricts something and has to
        // be written.
        const Pointer<Expression> e = federationToExpression(f, everything, names, &text);
        ASSERT_TRUE(e) << test.name;
        SymbolicState* s = zoneUpTo10();
        // Evaluation starts from the reference, so the cut it leaves must equal f.
        s->zone = everything;
        EXPECT_EQ(e->evaluate(s), 1) << test.name;
        EXPECT_EQ(s->zone.exactRelation(f), dbm::Equal) << test.name << ": " << text;
        // The text follows the federation's own zone order.
        std::string expected;
        std::string alternative;
        // The expected text joins the pieces in the federation's own order, each wrapped as
        // "(...)" and separated by "||".
        for (const dbm::zone_t& z : f) {
            for (const Piece* piece : test.pieces) {
                if (piece->zone == z) {
                    expected += (expected.empty() ? "(" : "||(") + piece->text + ")";
                    const std::string& other = piece->alternative.empty() ? piece->text : piece->alternative;
                    alternative += (alternative.empty() ? "(" : "||(") + other + ")";
                }
            }
        }
        EXPECT_TRUE(text == expected || text == alternative) << test.name << ": " << text;
    }
}

TEST_F(ClockExpressionTest, FederationsThatRestrictNothingGiveNoExpression)
{
    SymbolicState* full = zoneUpTo10();
    full->zone.setUnconstrained();
    const dbm::fed_t everything = full->zone;
    const ClockNames names;
    // Joining the unconstrained zone makes a federation that already holds every valuation.
    dbm::fed_t withFull = zoneUpTo10()->zone;
    withFull.unionWith(everything);
    dbm::fed_t withUpTo10 = zoneUpTo10()->zone;
    dbm::fed_t upTo10AndY = zoneUpTo10()->zone;
    upTo10AndY.constrain(0, 2, dbm::boundLE(-3));
    struct Case
    {
        const char* name;
        dbm::fed_t federation;
        dbm::fed_t reference;
        bool empty;
        std::string text;
    };
    const Case cases[] = {
        // An empty federation gives no expression, which restricts nothing.
        {"empty", dbm::fed_t(everything.getDimension()), everything, true, ""},
        {"the whole space", everything, everything, true, ""},
        {"a zone holding every other", withFull, everything, true, ""},
        {"as tight as the reference", withUpTo10, withUpTo10, true, ""},
        // Only the constraints where the reference is weaker are written.
        {"tighter than the reference in y", upTo10AndY, withUpTo10, false, "(y>=3)"},
    };
    for (const Case& test : cases) {
        std::string text = "unset";
        // The text is written even when no expression comes back, replacing "unset" with an empty
        // string.
        const Pointer<Expression> e = federationToExpression(test.federation, test.reference, names, &text);
        EXPECT_EQ(!e, test.empty) << test.name;
        EXPECT_EQ(text, test.text) << test.name;
        if (e) {
            SymbolicState* s = zoneUpTo10();
            s->zone = test.reference;
            // Evaluating on the reference must reproduce the federation exactly.
            e->evaluate(s);
            EXPECT_EQ(s->zone.exactRelation(test.federation), dbm::Equal) << test.name;
        }
    }
    // A null text pointer is accepted, and an empty federation again gives no expression.
    EXPECT_FALSE(federationToExpression(dbm::fed_t(3), everything, names, nullptr));
}
