/*
 * Statistical and exact tests of the simulator's delay step. Each model is XML built with the
 * simtest document and automaton helpers and compiled by CompiledModel; a Simulation then runs
 * stepFrom or delay.tryPut from an initial state with chosen clock values. The tests read
 * lastDelay, the recorded successors.steps and the stop, infinite and error flags. They cover
 * uniform draws under a bounded invariant, exponential draws by location rate, caps from urgent
 * sends, watched predicates, stop conditions and time bounds, ties, forced moves, time-locks,
 * model faults, rounding near integers and the delay cache.
 */
#include "SimulationHarness.h"

#include "../runtime/StateNetwork.h"

#include "base/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace
{
    using namespace simtest;

    // The tolerances below assume this many draws.
    constexpr int draws = 4000;

    /** One process with a local clock x: A --guard--> B. */
    std::string oneProcess(const Loc& a, const std::string& guard, const std::string& sync = "",
                           const std::string& declarations = "")
    {
        // Location a, a plain B, and one edge from A to B with the guard and an optional sync.
        return document(declarations, automaton("P", "clock x;", {a, {"B"}}, "A", {{"A", "B", guard, sync}}), "P");
    }

    /** The delays of many first steps from the same state. */
    std::vector<double> delaysFrom(System* system, const ConcreteState& start)
    {
        Simulation simulation(system, true);
        std::vector<double> delays;
        // Every draw restarts from start, so the delays are independent samples from one state.
        for (int k = 0; k < draws; ++k) {
            simulation.stepFrom(start);
            delays.push_back(simulation.lastDelay);
        }
        return delays;
    }

    double mean(const std::vector<double>& values)
    {
        return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    }

    TEST(ConcreteDelayTest, BoundedInvariantDrawsUniformlyUpToIt)
    {
        // From x = 1 the guard needs at least 3 and the invariant allows at most 9, so delays fall
        // in [3, 9) with mean 6.
        CompiledModel model(oneProcess({"A", "x <= 10"}, "x >= 4"));
        const std::vector<double> delays = delaysFrom(model.system.get(), *model.initial({{"P.x", 1}}));
        const auto [low, high] = std::minmax_element(delays.begin(), delays.end());
        EXPECT_GE(*low, 3.0);
        EXPECT_LT(*high, 9.0);
        EXPECT_LT(*low, 3.1);
        EXPECT_GT(*high, 8.9);
        EXPECT_NEAR(mean(delays), 6.0, 0.15);
    }

    TEST(ConcreteDelayTest, UnboundedInvariantDrawsExponentiallyAfterTheGuard)
    {
        // No invariant and location rate 2: the delay is the 3 needed for the guard plus an Exp(2)
        // draw, mean 3 + 0.5 = 3.5.
        CompiledModel model(oneProcess({"A", "", "2"}, "x >= 4"));
        const std::vector<double> delays = delaysFrom(model.system.get(), *model.initial({{"P.x", 1}}));
        EXPECT_GE(*std::min_element(delays.begin(), delays.end()), 3.0);
        EXPECT_NEAR(mean(delays), 3.5, 0.05);
        // Exp(2) exceeds 1 with probability e^-2.
        const auto beyond = std::count_if(delays.begin(), delays.end(), [](double d) { return d > 4.0; });
        EXPECT_NEAR(static_cast<double>(beyond) / draws, std::exp(-2.0), 0.03);
    }

    TEST(ConcreteDelayTest, UnboundedDelayWithoutPositiveRateIsRefused)
    {
        // A missing, a zero and a negative rate must each raise the same SystemException.
        for (const char* rate : {"", "0", "-1"}) {
            SCOPED_TRACE(rate);
            CompiledModel model(oneProcess({"A", "", rate}, "x >= 4"));
            Simulation simulation(model.system.get(), true);
            std::unique_ptr<ConcreteState> state = model.initial();
            try {
                simulation.delay.tryPut(state.get());
                ADD_FAILURE() << "no exception";
            } catch (const SystemException& e) {
                EXPECT_STREQ(e.what(), "Location P.A has unbounded delay but no positive rate.");
            }
        }
    }

    TEST(ConcreteDelayTest, UrgentSendCapsTheDelayWhereItsGuardBecomesTrue)
    {
        const std::string xml =
            document("urgent chan u;",
                     automaton("P", "clock x;", {{"A", "", "0.01"}, {"B"}}, "A", {{"A", "B", "x >= 3", "u!"}}) +
                         automaton("Q", "", {{"A"}, {"B"}}, "A", {{"A", "B", "", "u?"}}),
                     "P, Q");
        CompiledModel model(xml);
        // Rate 0.01 alone would give a mean wait of 100 after the guard; the urgent send is
        // enabled once x >= 3, so from x = 0 every step happens at exactly 3.
        Simulation simulation(model.system.get());
        for (int k = 0; k < 20; ++k) {
            simulation.stepFrom(*model.initial());
            EXPECT_EQ(simulation.lastDelay, 3.0);
        }
        // Both moved: the send took its receiver along.
        ConcreteState after = simulation.stepFrom(*model.initial());
        EXPECT_EQ(after.getLocationOf(0)->name, "B");
        EXPECT_EQ(after.getLocationOf(1)->name, "B");
    }

    TEST(ConcreteDelayTest, ReceiverOnAnUrgentChannelDoesNotHurryTheOthers)
    {
        const std::string xml =
            document("urgent chan u;",
                     automaton("P", "", {{"A"}, {"B"}}, "A", {{"A", "B", "", "u?"}}) +
                         automaton("Q", "clock x;", {{"A", "x <= 4"}, {"B"}}, "A", {{"A", "B", "x >= 4"}}),
                     "P, Q");
        CompiledModel model(xml);
        // Q never sends on u, so P's urgent receive caps nothing: Q moves unforced when its
        // invariant x <= 4 runs out, after 4.
        Simulation simulation(model.system.get(), true);
        simulation.stepFrom(*model.initial());
        ASSERT_EQ(simulation.successors.steps.size(), 1u);
        EXPECT_EQ(simulation.successors.steps[0].process, 1);
        EXPECT_FALSE(simulation.successors.steps[0].forced);
        EXPECT_EQ(simulation.lastDelay, 4.0);
    }

    TEST(ConcreteDelayTest, WatchedPredicateCutsTheDelay)
    {
        // P draws exactly 4; y >= 3 becomes true after 1.5.
        CompiledModel model(document(
            "", automaton("P", "clock x, y;", {{"A", "x <= 5"}, {"B"}}, "A", {{"A", "B", "x >= 5"}}), "P"));
        const uint32_t x = static_cast<uint32_t>(model.clock("P.x"));
        const uint32_t y = static_cast<uint32_t>(model.clock("P.y"));
        Simulation simulation(model.system.get(), true, true);
        base::Pointer<Expression> predicate(new ClockGuard(0, y, dbm::boundLE(-3)));
        simulation.delay.setProperty(&base::keys::EXPRESSION, predicate.get());
        // x starts at 1 under x <= 5 and x >= 5, so the drawn delay is exactly 4; y starts at 1.5
        // and reaches 3 after 1.5.
        std::unique_ptr<ConcreteState> state = model.initial({{"P.x", 1}, {"P.y", 1.5}});

        EXPECT_TRUE(simulation.delay.tryPut(state.get()));
        EXPECT_DOUBLE_EQ(simulation.lastDelay, 1.5);
        EXPECT_TRUE(simulation.successors.steps.empty());
        // query.clocks holds the valuation at the cut: x is 1 + 1.5 = 2.5 and y is 3.
        ASSERT_EQ(simulation.query.clocks.size(), 1u);
        EXPECT_DOUBLE_EQ(simulation.query.clocks[0][x], 2.5);
        EXPECT_DOUBLE_EQ(simulation.query.clocks[0][y], 3.0);

        // The rest of the drawn delay: the predicate holds now and cuts nothing.
        EXPECT_TRUE(simulation.delay.tryPut(state.get()));
        // The remaining 4 - 1.5 = 2.5 of the same draw is used, and P moves.
        EXPECT_DOUBLE_EQ(simulation.lastDelay, 2.5);
        ASSERT_EQ(simulation.successors.steps.size(), 1u);
        EXPECT_EQ(simulation.successors.steps[0].process, 0);
    }

    TEST(ConcreteDelayTest, StopConditionCutsTheDelayAndIsReported)
    {
        CompiledModel model(document(
            "", automaton("P", "clock x;", {{"A", "x <= 5"}, {"B"}}, "A", {{"A", "B", "x >= 5"}}), "P"));
        const uint32_t x = static_cast<uint32_t>(model.clock("P.x"));
        Simulation simulation(model.system.get(), true);
        base::Pointer<Expression> stop(new ClockGuard(0, x, dbm::boundLE(-2)));
        // The delay stops where x >= 2 first holds, leaving x at 2, and the valuation at that
        // point is recorded.
        simulation.delay.setProperty(&base::keys::SMCSTOPCONDITION, stop.get());
        std::unique_ptr<ConcreteState> state = model.initial();
        EXPECT_TRUE(simulation.delay.tryPut(state.get()));
        EXPECT_TRUE(simulation.stop);
        EXPECT_DOUBLE_EQ(state->readValuation()[x], 2.0);
        EXPECT_EQ(simulation.query.clocks.size(), 1u);
    }

    TEST(ConcreteDelayTest, ClocksCloseToAnIntegerBecomeIt)
    {
        struct Case
        {
            double before;
            double after;
        };
        // y gains the 2 that P waits; 0.99999999999 + 2 is snapped to 3, while 0.9999999 + 2 is
        // far enough from 3 to stay.
        for (const Case& c : {Case{0.99999999999, 3.0}, Case{0.9999999, 2.9999999}}) {
            SCOPED_TRACE(c.before);
            CompiledModel model(document(
                "", automaton("P", "clock x, y;", {{"A", "x <= 2"}, {"B"}}, "A", {{"A", "B", "x >= 2"}}), "P"));
            Simulation simulation(model.system.get(), true);
            ConcreteState state = simulation.stepFrom(*model.initial({{"P.y", c.before}}));
            EXPECT_EQ(state.readValuation()[model.clock("P.y")], c.after);
        }
    }

    TEST(ConcreteDelayTest, NothingCanMoveSoTheRunJumpsPastItsTimeBound)
    {
        struct Case
        {
            bool boundClockSet;
            double clock;
            double delay;
        };
        const std::string xml = document("", automaton("P", "clock z, x;", {{"A"}}, "A", {}), "P");
        // P has no edges, so with timeBound set the delay comes out finite, as given per case, and
        // infinite stays false, whether or not boundClock names x.
        for (const Case& c : {Case{true, 7.3, 2.8}, Case{true, 10.5, 1.0}, Case{false, 7.3, 2.8}}) {
            SCOPED_TRACE(c.clock);
            CompiledModel model(xml);
            Simulation simulation(model.system.get(), true);
            simulation.delay.timeBound = 10;
            if (c.boundClockSet) {
                simulation.delay.boundClock = new Constant(model.clock("P.x"));
            }
            std::unique_ptr<ConcreteState> state = model.initial({{"P.x", c.clock}});
            EXPECT_TRUE(simulation.delay.tryPut(state.get()));
            EXPECT_NEAR(simulation.lastDelay, c.delay, 1e-9);
            EXPECT_FALSE(simulation.infinite);
        }
    }

    TEST(ConcreteDelayTest, InfiniteDelayIsFlagged)
    {
        // No edge and no time bound: the delay is infinite and flagged.
        CompiledModel model(document("", automaton("P", "clock x;", {{"A"}}, "A", {}), "P"));
        Simulation simulation(model.system.get(), true);
        std::unique_ptr<ConcreteState> state = model.initial({{"P.x", 1}});
        EXPECT_TRUE(simulation.delay.tryPut(state.get()));
        EXPECT_TRUE(simulation.infinite);
        EXPECT_EQ(simulation.lastDelay, std::numeric_limits<double>::infinity());
    }

    TEST(ConcreteDelayTest, VaryingRateKeepsEveryDelayWithinTheTimeStep)
    {
        // x runs at half speed; the guard x >= 4 is reached after 8.
        CompiledModel model(oneProcess({"A", "x' == 0.25 * 2.0", "1"}, "x >= 4"));
        Simulation simulation(model.system.get(), true);
        double step = 0.25;
        simulation.delay.setProperty(&base::keys::DELTATIME, &step);
        std::unique_ptr<ConcreteState> state = model.initial();
        const uint32_t x = static_cast<uint32_t>(model.clock("P.x"));
        double elapsed = 0;
        // Runs until the last recorded step has a process other than -1, with at most 1000 steps.
        while (simulation.successors.steps.empty() || simulation.successors.steps.back().process == -1) {
            ASSERT_LT(simulation.successors.steps.size(), 1000u);
            ASSERT_TRUE(simulation.delay.tryPut(state.get()));
            EXPECT_LE(simulation.lastDelay, step);
            EXPECT_EQ(simulation.delay.getCacheFlags()[0], 0);
            elapsed += simulation.lastDelay;
        }
        // Not before the guard holds, and the clock ran at its rate.
        EXPECT_GE(elapsed, 8.0);
        // 8 / 0.25 gives 32 delays before the guard holds, plus the move itself, so at least 33
        // steps.
        EXPECT_GE(simulation.successors.steps.size(), 33u);
        // x ran at half rate, so its value is half the elapsed time.
        EXPECT_NEAR(state->readValuation()[x], elapsed / 2, 1e-9);
    }

    TEST(ConcreteDelayTest, EqualDelaysTieUniformlyAndLongerOnesNeverWin)
    {
        // P and Q both move at exactly 5 and R only at 7, so P and Q split the draws, about 2000
        // each within 300, and R never wins.
        std::string templates;
        for (const char* name : {"P", "Q"}) {
            templates += automaton(name, "clock x;", {{"A", "x <= 5"}, {"B"}}, "A", {{"A", "B", "x >= 5"}});
        }
        templates += automaton("R", "clock x;", {{"A", "x <= 7"}, {"B"}}, "A", {{"A", "B", "x >= 7"}});
        CompiledModel model(document("", templates, "P, Q, R"));
        Simulation simulation(model.system.get(), true);
        std::unique_ptr<ConcreteState> start = model.initial();
        for (int k = 0; k < draws; ++k) {
            simulation.stepFrom(*start);
        }
        int wins[3] = {0, 0, 0};
        for (const Step& step : simulation.successors.steps) {
            ++wins[step.process];
        }
        EXPECT_NEAR(wins[0], draws / 2, 300);
        EXPECT_EQ(wins[0] + wins[1], draws);
        EXPECT_EQ(wins[2], 0);
    }

    TEST(ConcreteDelayTest, UrgentCommittedAndBoundarySituationsMoveWithoutDelay)
    {
        struct Case
        {
            const char* what;
            std::string templates;
            const char* processes;
            std::vector<std::pair<std::string, double>> clocks;
            std::vector<int32_t> chosen; // the processes that may be chosen
        };
        const Loc later{"A", "x <= 9"};
        const Trans leave{"A", "B", "x >= 9"};
        const std::string other = automaton("O", "clock x;", {later, {"B"}}, "A", {leave});
        // Each case forces an immediate move: an urgent location, a committed location where only
        // Q's edge is enabled because v is never set to 1, a committed sender and receiver where
        // the step is the sender's, and an invariant already at its limit. chosen lists the
        // processes a step may name.
        const std::vector<Case> cases = {
            {"urgent location without edges", automaton("P", "", {{"U", "", "", true}}, "U", {}) + other, "P, O", {},
             {0}},
            {"committed with an enabled edge",
             automaton("P", "", {{"C", "", "", false, true}, {"D"}}, "C", {{"C", "D", "v == 1"}}) +
                 automaton("Q", "", {{"C", "", "", false, true}, {"D"}}, "C", {{"C", "D"}}) + other,
             "P, Q, O",
             {},
             {1}},
            {"committed sender, not its committed receiver",
             automaton("P", "", {{"C", "", "", false, true}, {"D"}}, "C", {{"C", "D", "", "c?"}}) +
                 automaton("Q", "", {{"C", "", "", false, true}, {"D"}}, "C", {{"C", "D", "", "c!"}}) + other,
             "P, Q, O",
             {},
             {1}},
            {"invariant at its limit",
             automaton("P", "clock x;", {{"A", "x <= 5"}, {"B"}}, "A", {{"A", "B", "x >= 7"}}) + other,
             "P, O",
             {{"P.x", 5}},
             {0}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            CompiledModel model(document("int v; chan c;", c.templates, c.processes));
            Simulation simulation(model.system.get(), true);
            std::unique_ptr<ConcreteState> start = model.initial(c.clocks);
            for (int k = 0; k < 200; ++k) {
                // No step may change any clock, since no time passes.
                ConcreteState after = simulation.stepFrom(*start);
                EXPECT_TRUE(std::equal(after.readValuation(), after.readValuation() + after.getClockCount(),
                                       start->readValuation()));
            }
            for (const Step& step : simulation.successors.steps) {
                EXPECT_TRUE(step.forced);
                EXPECT_NE(std::find(c.chosen.begin(), c.chosen.end(), step.process), c.chosen.end()) << step.process;
            }
            EXPECT_EQ(simulation.successors.steps.size(), 200u);
            EXPECT_FALSE(simulation.error);
        }
    }

    TEST(ConcreteDelayTest, TimeLocksAreReported)
    {
        // Neither state can delay or move: P is committed with its edge disabled, or its invariant
        // x <= 5 stops time and it has no edge.
        const std::vector<std::pair<const char*, std::string>> cases = {
            {"committed without an enabled edge",
             document("int v;",
                      automaton("P", "", {{"C", "", "", false, true}, {"D"}}, "C", {{"C", "D", "v == 1"}}), "P")},
            {"bounded invariant without any way out",
             document("", automaton("P", "clock x;", {{"A", "x <= 5"}}, "A", {}), "P")},
        };
        for (const auto& [what, xml] : cases) {
            SCOPED_TRACE(what);
            CompiledModel model(xml);
            Simulation simulation(model.system.get(), true);
            std::unique_ptr<ConcreteState> state = model.initial();
            EXPECT_FALSE(simulation.delay.tryPut(state.get()));
            EXPECT_TRUE(simulation.error);
            EXPECT_TRUE(endsWith(simulation.feedback, "\nis time-locked.\n")) << simulation.feedback;
            EXPECT_TRUE(simulation.successors.steps.empty());
        }
    }

    TEST(ConcreteDelayTest, InvariantBrokenAroundADelayEndsTheRunAsAModelFault)
    {
        // The only edge is guarded beyond the invariant.
        const std::string xml =
            document("", automaton("P", "clock x;", {{"A", "x <= 5"}, {"B"}}, "A", {{"A", "B", "x >= 10"}}), "P");
        struct Case
        {
            const char* what;
            double x;
            int32_t timeBound;
        };
        // The guard x >= 10 lies past the invariant x <= 5: a time bound of 10 from x = 1 carries
        // P beyond 5, and x = 6 starts beyond it.
        for (const Case& c : {Case{"carried past the invariant by the time bound", 1, 10},
                              Case{"already past it", 6, 0}}) {
            SCOPED_TRACE(c.what);
            CompiledModel model(xml);
            Simulation simulation(model.system.get(), true);
            simulation.delay.timeBound = c.timeBound;
            std::unique_ptr<ConcreteState> state = model.initial({{"P.x", c.x}});
            EXPECT_FALSE(simulation.delay.tryPut(state.get()));
            EXPECT_TRUE(simulation.error);
            EXPECT_TRUE(endsWith(simulation.feedback, "\nviolates model sanity with transition\n"))
                << simulation.feedback;
            EXPECT_TRUE(simulation.successors.steps.empty());
        }
    }

    TEST(ConcreteDelayTest, DrawnDelaysAreKeptUntilTheProcessMoves)
    {
        // No global variables: the cache is used. P wins at 2; Q keeps counting down.
        std::string templates =
            automaton("P", "clock x;", {{"A", "x <= 2"}, {"B"}}, "A", {{"A", "B", "x >= 2"}}) +
            automaton("Q", "clock x;", {{"A", "x <= 10"}, {"B"}}, "A", {{"A", "B", "x >= 4"}});
        CompiledModel model(document("", templates, "P, Q"));
        const uint32_t qx = static_cast<uint32_t>(model.clock("Q.x"));
        Simulation simulation(model.system.get());
        std::unique_ptr<ConcreteState> state = model.initial();
        // Starting with an empty cache makes both processes draw fresh delays.
        simulation.delay.clearCache();
        ASSERT_TRUE(simulation.delay.tryPut(state.get()));
        EXPECT_EQ(state->getLocationOf(0)->name, "B");
        // P used its delay and moved, so its flag is cleared; Q's delay is kept for its next move.
        EXPECT_EQ(simulation.delay.getCacheFlags()[0], 0);
        EXPECT_EQ(simulation.delay.getCacheFlags()[1], 1);

        // Q moves next, once its own drawn delay in [4, 10) is used up.
        ASSERT_TRUE(simulation.delay.tryPut(state.get()));
        EXPECT_EQ(state->getLocationOf(1)->name, "B");
        const double qAt = state->readValuation()[qx];
        // Q's clock shows the draw it kept: at least 4 for its guard and below its invariant's 10.
        EXPECT_GE(qAt, 4.0);
        EXPECT_LT(qAt, 10.0);
        EXPECT_EQ(simulation.delay.getCacheFlags()[1], 0);
        EXPECT_EQ(simulation.fired, 2);
    }
}
