// Location invariants and edges of whole models: the rewritten
// invariants, the feature flags and the synchronisation checks.

#include "CheckedModel.h"

#include "typechecker/TypeChecker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;
using typechecker_test::CheckedModel;
using Texts = std::vector<std::string>;

namespace
{
    // Declares two clocks, an int, a bool, two plain channels, an urgent channel and a broadcast
    // channel, so that every case can name x, y, i, b, a, d, u and bc without declaring them
    // itself.
    const char* const globals = "clock x, y; int i; bool b; chan a, d; urgent chan u; broadcast chan bc;";

    /** A model of one process P with the given locations (the first is
        initial) and transitions; c is a cost variable. */
    struct OneProcess : CheckedModel
    {
        // Builds one process P and reads it as XTA text. The first location becomes the initial
        // one, and the trans clause is added only when transitions are given. Both reading checks
        // use EXPECT, so a faulty case text is printed but the test still goes on.
        OneProcess(const std::string& states, const std::string& transitions = "")
        {
            // The cost variable c is put into the global declarations before the text is read,
            // which lets invariants such as "c' == 3" name it.
            system.addVariable(system.getGlobalDeclarations(), type_t::create(COST), "c", expression_t());
            // The initial location's name runs up to the first space, '{', '[' or ','. So "s { x
            // <= 5 }", "s [ 3 ]" and "s { c' == 3 }, t { ... }" all give "s", and a bare "s" is
            // used whole.
            const std::string first = states.substr(0, states.find_first_of(" {[,"));
            const std::string text = std::string(globals) + "process P() { state " + states + "; init " + first
                                     + ";" + (transitions.empty() ? "" : " trans " + transitions + ";")
                                     + " } system P;";
            EXPECT_EQ(0, read(text, S_XTA)) << text;
            EXPECT_EQ(Texts{}, errors()) << text;
        }

        template_t& process() { return system.getTemplates().front(); }
        // at() throws on a bad index, so a case that asks for a location or edge the model lacks
        // fails instead of reading past the end.
        state_t& location(size_t n = 0) { return process().states.at(n); }
        edge_t& edge(size_t n = 0) { return process().edges.at(n); }
    };

    // check rewrites "x <= 5" as AND(constant 1, written bound) typed INVARIANT. It leaves the
    // cost rate empty and sets neither the strict-invariant flag nor the clock-rate flag.
    TEST(InvariantTest, ClockBoundsJoinAChainFromTheConstantOne)
    {
        OneProcess model("s { x <= 5 }");
        // Copied before check because check replaces the location's invariant; the copy is
        // compared with the rewritten tree's right operand.
        const expression_t written = model.location().invariant;
        model.check();
        EXPECT_EQ(Texts{}, model.errors());
        const expression_t& invariant = model.location().invariant;
        ASSERT_EQ(AND, invariant.getKind());
        EXPECT_EQ(INVARIANT, invariant.getType().getKind());
        EXPECT_EQ(CONSTANT, invariant[0].getKind());
        EXPECT_EQ(1, invariant[0].getValue());
        EXPECT_EQ(written, invariant[1]);
        EXPECT_TRUE(model.location().costRate.empty());
        EXPECT_FALSE(model.system.usesStrictInvariants());
        EXPECT_FALSE(model.system.usesClockRates());
    }

    // The cases show that the node kind decides, not the operand types. "x < 5" and "i < 2" both
    // count, but the mirrored "5 > x" does not, and neither does a '<' under a disjunction. Rate
    // equations beside "y < 2", even under forall, still leave it strict.
    TEST(InvariantTest, OnlyALessThanNodeMakesTheInvariantStrict)
    {
        const std::pair<const char*, bool> cases[] = {
                {"s { x < 5 }", true},
                {"s { 5 > x }", false},
                {"s { x >= 1 }", false},
                {"s { x <= 5 && y < 2 }", true},
                {"s { i < 2 && x <= 5 }", true},
                {"s { (x < 5 || b) && x <= 6 }", false},
                {"s { x' == 1 && y < 2 }", true},
                {"s { forall (k : int[0,1]) x' == k && y < 2 }", true}};
        for (const auto& c : cases) {
            // Each case gets a fresh model, so a flag set by one case cannot carry into the next.
            OneProcess model(c.first);
            model.check();
            EXPECT_EQ(Texts{}, model.errors()) << c.first;
            EXPECT_EQ(c.second, model.system.usesStrictInvariants()) << c.first;
        }
    }

    // "c' == 3" leaves the invariant as the constant 1 and moves 3 into costRate. Location t has
    // two rates: the test expects costRate to be 4, the later one, plus a single error. A cost
    // rate does not count as a clock rate.
    TEST(InvariantTest, CostRateIsTakenOut)
    {
        OneProcess model("s { c' == 3 }, t { c' == 3 && c' == 4 }");
        // The position is taken before check, because the rewrite replaces the invariant; the
        // error is expected to span exactly the written text of t's invariant.
        const position_t written = model.location(1).invariant.getPosition();
        model.check();

        const state_t& one = model.location(0);
        EXPECT_EQ(CONSTANT, one.invariant.getKind());
        EXPECT_EQ(1, one.invariant.getValue());
        ASSERT_FALSE(one.costRate.empty());
        EXPECT_EQ(3, one.costRate.getValue());

        const state_t& two = model.location(1);
        EXPECT_EQ(4, two.costRate.getValue());
        EXPECT_EQ(Texts{"$Only_one_cost_rate_is_allowed"}, model.errors());
        EXPECT_EQ(written.start, model.system.getErrors()[0].start);
        EXPECT_EQ(written.end, model.system.getErrors()[0].end);
        EXPECT_FALSE(model.system.usesClockRates());
    }

    // Unlike a cost rate, a clock rate stays in the invariant. The result is AND(AND(constant 1,
    // x' == 0) typed INVARIANT_WITH_RATES, x <= 5) typed INVARIANT, and usesClockRates becomes
    // true.
    TEST(InvariantTest, ClockRatesStayInTheChain)
    {
        OneProcess model("s { x' == 0 && x <= 5 }");
        model.check();
        EXPECT_EQ(Texts{}, model.errors());
        const expression_t& outer = model.location().invariant;
        ASSERT_EQ(AND, outer.getKind());
        EXPECT_EQ(INVARIANT, outer.getType().getKind());
        EXPECT_EQ(LE, outer[1].getKind());
        const expression_t& inner = outer[0];
        ASSERT_EQ(AND, inner.getKind());
        EXPECT_EQ(INVARIANT_WITH_RATES, inner.getType().getKind());
        EXPECT_EQ(CONSTANT, inner[0].getKind());
        EXPECT_EQ(EQ, inner[1].getKind());
        EXPECT_TRUE(model.system.usesClockRates());
    }

    // A side effect, or a clock equality typed as a guard, each give one error. They leave the
    // written invariant untouched and no cost rate is taken out.
    TEST(InvariantTest, FaultyInvariantsStayAsWritten)
    {
        const std::pair<const char*, std::string> cases[] = {
                {"s { (i = 1) == 1 }", "$Invariant_must_be_side-effect_free"},
                {"s { x == 1 }", "$Expression_of_type " + type_t::create(GUARD).toString() + " $cannot_be_used_as_an_invariant"},
        };
        for (const auto& c : cases) {
            OneProcess model(c.first);
            const expression_t written = model.location().invariant;
            model.check();
            EXPECT_EQ(Texts{c.second}, model.errors()) << c.first;
            EXPECT_EQ(written, model.location().invariant) << c.first;
            EXPECT_TRUE(model.location().costRate.empty()) << c.first;
        }
    }

    // The bracketed location rate accepts a literal, a ratio "1:2" and sqrt(2); a clock is
    // rejected with "$Integer_expected".
    TEST(InvariantTest, ExponentialRates)
    {
        const std::pair<const char*, Texts> cases[] = {
                {"s [ 3 ]", {}}, {"s [ 1:2 ]", {}}, {"s [ sqrt(2) ]", {}}, {"s [ x ]", {"$Integer_expected"}}};
        for (const auto& c : cases) {
            OneProcess model(c.first);
            model.check();
            EXPECT_EQ(c.second, model.errors()) << c.first;
        }
    }

    // ---- edges ------------------------------------------------------------------

    struct EdgeFlags
    {
        // The transition text, which is read with the single location s.
        const char* transition;
        // Expected value of usesStrictControllableLowerBounds() after check.
        bool strictLowerBound;
        bool urgentClockGuard;
        bool guardedReceiver;
        // Expected warnings in order; every case is expected to give no error.
        Texts warnings;
    };

    // A strict clock lower bound ("x > 2" or "2 < x") sets the strict flag only on a controllable
    // "->" edge. A clock guard on an urgent-channel edge sets urgentClockGuards and only warns. A
    // clock guard on a broadcast receive sets guardedBroadcastReceivers, but a send or a bool
    // guard does not.
    TEST(EdgeTest, GuardsAndSynchronisationsSetTheirFlags)
    {
        const char* const urgentWarning = "$Clock_guards_are_not_allowed_on_urgent_edges";
        const EdgeFlags cases[] = {
                {"s -> s { guard x > 2; }", true, false, false, {}},
                {"s -> s { guard 2 < x; }", true, false, false, {}},
                {"s -> s { guard x >= 2; }", false, false, false, {}},
                {"s -u-> s { guard x > 2; }", false, false, false, {}},
                {"s -u-> s { guard x > 2; sync u!; }", false, true, false, {urgentWarning}},
                {"s -u-> s { guard i > 2; sync u!; }", false, false, false, {}},
                {"s -u-> s { guard x > 2; sync bc?; }", false, false, true, {}},
                {"s -u-> s { guard x > 2; sync bc!; }", false, false, false, {}},
                {"s -u-> s { guard b; sync bc?; }", false, false, false, {}},
        };
        for (const EdgeFlags& c : cases) {
            OneProcess model("s", c.transition);
            model.check();
            EXPECT_EQ(Texts{}, model.errors()) << c.transition;
            EXPECT_EQ(c.warnings, model.warnings()) << c.transition;
            EXPECT_EQ(c.strictLowerBound, model.system.usesStrictControllableLowerBounds()) << c.transition;
            EXPECT_EQ(c.urgentClockGuard, model.system.urgentClockGuards) << c.transition;
            EXPECT_EQ(c.guardedReceiver, model.system.guardedBroadcastReceivers) << c.transition;
        }
    }

    // In order: a rate equation typed INVARIANT_WITH_RATES cannot be a guard, a guard must be
    // side-effect free, only a channel can be synchronised on, and a rate equation is no
    // assignment. A select variable may be used in the guard without error.
    TEST(EdgeTest, LabelFaults)
    {
        const std::pair<const char*, Texts> cases[] = {
                {"s -> s { guard x' == 1; }",
                 {"$Expression_of_type " + type_t::create(INVARIANT_WITH_RATES).toString()
                  + " $cannot_be_used_as_a_guard"}},
                {"s -> s { guard (i = 1) > 0; }", {"$Guard_must_be_side-effect_free"}},
                {"s -> s { sync i!; }", {"$Channel_expected"}},
                {"s -> s { assign x' == 1; }", {"$Invalid_assignment_expression"}},
                {"s -> s { select k : int[0,3]; guard i == k; }", {}},
        };
        for (const auto& c : cases) {
            OneProcess model("s", c.first);
            model.check();
            EXPECT_EQ(c.second, model.errors()) << c.first;
        }
    }

    // Edges 0 and 1 use the IO style (a!, d?). The CSP-style syncs on edges 2, 4 and 5 are each
    // reported at their own sync, and edge 3 has no sync. Edge 5's int gives "$Channel_expected"
    // first and then the mix error at the same start, which is why the positions checked are
    // errors 0, 1 and 3.
    TEST(EdgeTest, MixedSynchronisationStylesAreReportedFromTheFirstMix)
    {
        OneProcess model("s", "s -> s { sync a!; }, s -> s { sync d?; }, s -> s { sync a; }, s -> s { },"
                              " s -> s { sync d; }, s -> s { sync i; }");
        model.check();
        const Texts mixed = {"$CSP_and_IO_synchronisations_cannot_be_mixed"};
        EXPECT_EQ((Texts{mixed[0], mixed[0], "$Channel_expected", mixed[0]}), model.errors());
        const std::vector<ZALT::error_t>& errors = model.system.getErrors();
        EXPECT_EQ(model.edge(2).sync.getPosition().start, errors[0].start);
        EXPECT_EQ(model.edge(4).sync.getPosition().start, errors[1].start);
        EXPECT_EQ(model.edge(5).sync.getPosition().start, errors[3].start);

        // A synchronisation on something that is no channel still counts.
        OneProcess notChannel("s", "s -> s { sync i!; }, s -> s { sync a; }");
        notChannel.check();
        EXPECT_EQ((Texts{"$Channel_expected", mixed[0]}), notChannel.errors());
    }

    // Updates that are empty, a bare constant, or that all assign give no warning. A comparison
    // gives one warning. In "i++, b" the test expects a single warning, for b.
    TEST(EdgeTest, UpdatesWarnWhenTheyChangeNothing)
    {
        const std::pair<const char*, Texts> cases[] = {
                {"s -> s { }", {}},
                {"s -> s { assign 1; }", {}},
                {"s -> s { assign i == 1; }", {"$Expression_does_not_have_any_effect"}},
                {"s -> s { assign i++, b; }", {"$Expression_does_not_have_any_effect"}},
                {"s -> s { assign i = 1, x = 0; }", {}},
        };
        for (const auto& c : cases) {
            OneProcess model("s", c.first);
            model.check();
            EXPECT_EQ(Texts{}, model.errors()) << c.first;
            EXPECT_EQ(c.second, model.warnings()) << c.first;
        }
        // The comma's warning goes to its right operand.
        OneProcess model("s", "s -> s { assign i++, b; }");
        model.check();
        ASSERT_EQ(1u, model.system.getWarnings().size());
        // update[1] is the comma's right operand b; the warning's start is expected to be b's
        // start.
        EXPECT_EQ(model.edge().update[1].getPosition().start, model.system.getWarnings()[0].start);
    }

    // The weight is parsed and set on the already read edge before check. Integer expressions
    // pass, a bool is a type error, and i++ is a side-effect error.
    TEST(EdgeTest, ProbabilityWeightsMustBeIntegers)
    {
        const std::pair<const char*, Texts> cases[] = {
                {"2", {}},
                {"i + 1", {}},
                {"b", {"$Expression_of_type " + type_t::create(BOOL).toString() + " $cannot_be_used_as_a_probability"}},
                {"i++", {"$Probability_must_be_side-effect_free"}},
        };
        for (const auto& c : cases) {
            OneProcess model("s", "s -> s { }");
            model.edge().probability = model.parse(c.first);
            model.check();
            EXPECT_EQ(c.second, model.errors()) << c.first;
        }
    }

    TEST(EdgeTest, RefinementWarnings)
    {
        // Edge 0 is a controllable output, edge 1 an uncontrollable input, and edge 2 an
        // uncontrollable output. With check(true) the test expects one warning for edge 0 and then
        // one for edge 1, and none for edge 2.
        OneProcess model("s", "s -> s { sync a!; }, s -u-> s { sync a?; }, s -u-> s { sync a!; }");
        model.check(true);
        EXPECT_EQ((Texts{"$Outputs_should_be_uncontrollable_for_refinement_checking",
                         "$Inputs_should_be_controllable_for_refinement_checking"}),
                  model.warnings());
    }

    TEST(EdgeTest, GuardBeyondTheDepthBoundReachesTheCheckerAsTheBuildersRefusal)
    {
        // The tree is cut at the builders' depth bound, so the recursive
        // checks stay within the stack.
        std::string guard = "x > 1";
        // Appends 2999 more comparisons, so the guard holds 3000 comparisons joined by 2999
        // conjunctions.
        for (int k = 1; k < 3000; ++k) {
            guard += " && x > 1";
        }
        OneProcess model("s");
        // Reads a second process Q into the same system as a declaration. Reading reports the
        // depth error. After check, errors() is expected to be empty, so the cut tree is expected
        // to give check nothing more to report.
        model.read("process Q() { state q; init q; trans q -> q { guard " + guard + "; }; }", S_DECLARATION);
        EXPECT_EQ(Texts{"$Expression_is_nested_too_deeply"}, model.errors());
        model.check();
        EXPECT_EQ(Texts{}, model.errors());
    }
}
