/*
 * Tests the simulation's transition stage, which fires one process's move on a concrete state. The
 * fire helper wraps the state, process index and forced flag in a ConcreteSuccessor and hands it
 * to simulation.trans; each test then checks the boolean answer, the error flag, the feedback
 * text, the fired count, the records in out.clocks and the resulting locations. Random choices are
 * checked statistically, by firing on fresh copies of one initial state many times and comparing
 * shares with a tolerance. A separate test checks that a seed fixes the run.
 */
#include "SimulationHarness.h"

#include <algorithm>
#include <map>

namespace
{
    using namespace simtest;

    // With 4000 draws and a share near 0.5, the standard deviation is about sqrt(0.25 / 4000) ≈
    // 0.008, so the 0.075 tolerance used below leaves wide margin.
    constexpr int transDraws = 4000;

    /** Fires the process's transition on the state (forced or not); the answer. */
    bool fire(Simulation& simulation, ConcreteState& state, int32_t process, bool forced = false)
    {
        ConcreteSuccessor successor{&state, process, forced};
        return simulation.trans.tryPut(&successor);
    }

    // Joins the location names of all processes in process order; "BBABA" means processes 0, 1 and
    // 3 are in B.
    std::string locations(ConcreteState& state)
    {
        std::string text;
        for (int32_t p = 0; p < state.getProcessCount(); ++p) {
            text += state.getLocationOf(p)->name;
        }
        return text;
    }

    TEST(ConcreteTransTest, NoProcessPassesNothing)
    {
        CompiledModel model(document("", automaton("P", "", {{"A"}, {"B"}}, "A", {{"A", "B"}}), "P"));
        Simulation simulation(model.system.get());
        std::unique_ptr<ConcreteState> state = model.initial();
        // Process -1 names no process: the answer is true, yet nothing fires, nothing is emitted
        // and the state keeps A.
        EXPECT_TRUE(fire(simulation, *state, -1));
        EXPECT_TRUE(simulation.out.clocks.empty());
        EXPECT_EQ(locations(*state), "A");
        EXPECT_EQ(simulation.fired, 0);
    }

    TEST(ConcreteTransTest, SendTakesEveryEnabledReceiverAlongInProcessOrder)
    {
        // The updates write the order in which they ran into v.
        const Loc a{"A"};
        // With v starting at 0, S sets v to 1, then R makes it 12 and Q 123, so 123 proves the
        // sender's update ran first and the receivers' followed in process order. Off's guard v ==
        // 5 is false, so it stays behind. Lone is the only sender on d.
        const std::string templates =
            automaton("S", "", {a, {"B"}}, "A", {{"A", "B", "", "c!", "v = 1"}}) +
            automaton("R", "", {a, {"B"}}, "A", {{"A", "B", "", "c?", "v = v * 10 + 2"}}) +
            automaton("Off", "", {a, {"B"}}, "A", {{"A", "B", "v == 5", "c?", "v = 0"}}) +
            automaton("Q", "", {a, {"B"}}, "A", {{"A", "B", "", "c?", "v = v * 10 + 3"}, {"A", "B", "", "d?", ""}}) +
            automaton("Lone", "", {a, {"B"}}, "A", {{"A", "B", "", "d!", ""}});
        CompiledModel model(document("chan c, d; int v;", templates, "S, R, Off, Q, Lone"));
        Simulation simulation(model.system.get());

        std::unique_ptr<ConcreteState> state = model.initial();
        EXPECT_TRUE(fire(simulation, *state, 0));
        // S, R and Q moved to B; Off and Lone stayed in A.
        EXPECT_EQ(locations(*state), "BBABA");
        EXPECT_EQ(model.system->findVariable("v")->getValue(state.get()), 123);
        EXPECT_EQ(simulation.fired, 1);
        // A successful fire leaves exactly one record in out.clocks.
        EXPECT_EQ(simulation.out.clocks.size(), 1u);

        // A send that nobody hears moves the sender alone (Q, the only listener on d, has left A).
        std::unique_ptr<ConcreteState> other = model.initial();
        // Puts Q in its location B, where it no longer has the d? edge.
        other->setLocation(3, model.system->processes[3]->locations[1]);
        EXPECT_TRUE(fire(simulation, *other, 4));
        EXPECT_EQ(locations(*other), "AAABB");
        EXPECT_EQ(simulation.fired, 2);
    }

    TEST(ConcreteTransTest, TwoReceiversInOneProcessViolateInputDeterminism)
    {
        // R has two c? edges from A, both enabled at once.
        const std::string templates =
            automaton("S", "", {{"A"}, {"B"}}, "A", {{"A", "B", "", "c!"}}) +
            automaton("R", "", {{"A"}, {"B"}, {"C"}}, "A", {{"A", "B", "", "c?"}, {"A", "C", "", "c?"}});
        CompiledModel model(document("chan c;", templates, "S, R"));
        Simulation simulation(model.system.get());
        std::unique_ptr<ConcreteState> state = model.initial();
        // The fire is refused: the state keeps "AA" and nothing is emitted.
        EXPECT_FALSE(fire(simulation, *state, 0));
        EXPECT_TRUE(simulation.error);
        EXPECT_TRUE(endsWith(simulation.feedback, "\nviolates input determinism.")) << simulation.feedback;
        EXPECT_EQ(locations(*state), "AA");
        EXPECT_TRUE(simulation.out.clocks.empty());
    }

    /** How often the process ends in location "C" over many fires from its initial state. */
    double shareOfC(CompiledModel& model)
    {
        Simulation simulation(model.system.get());
        std::unique_ptr<ConcreteState> start = model.initial();
        int c = 0;
        for (int k = 0; k < transDraws; ++k) {
            // Each draw fires on a fresh copy, so every draw starts from A instead of from the
            // previous draw's end.
            ConcreteState state(*start);
            EXPECT_TRUE(fire(simulation, state, 0));
            c += state.getLocationOf(0)->name == "C" ? 1 : 0;
        }
        return static_cast<double>(c) / transDraws;
    }

    TEST(ConcreteTransTest, EnabledEdgesAreChosenUniformly)
    {
        CompiledModel model(
            document("", automaton("P", "", {{"A"}, {"B"}, {"C"}}, "A", {{"A", "B"}, {"A", "C"}}), "P"));
        // Two unguarded edges from A lead to B and C, so C should end about half the fires.
        EXPECT_NEAR(shareOfC(model), 0.5, 0.075);
    }

    /** A at a branchpoint whose branches, with the given weights, lead to B, C, D, ... */
    std::string branches(const std::vector<std::string>& weights, const std::string& declarations = "",
                         const std::vector<Trans>& more = {})
    {
        // Location A has one edge into bp, and the k-th weight adds a location named 'B' + k with
        // a weighted edge from bp: weights {"1", "3"} give B weight 1 and C weight 3. Z is
        // reachable only through the edges passed in more.
        std::vector<Loc> locations{{"A"}};
        std::vector<Trans> edges{{"A", "bp"}};
        for (size_t k = 0; k < weights.size(); ++k) {
            const std::string target(1, static_cast<char>('B' + k));
            locations.push_back({target});
            edges.push_back({"bp", target, "", "", "", weights[k]});
        }
        locations.push_back({"Z"});
        edges.insert(edges.end(), more.begin(), more.end());
        return document(declarations, automaton("P", "", locations, "A", edges, {"bp"}), "P");
    }

    TEST(ConcreteTransTest, BranchpointsChooseByWeight)
    {
        struct Case
        {
            std::vector<std::string> weights;
            double share; // of the second branch
            double tolerance;
        };
        const std::string max = "2147483647";
        // {"1", "3"}: C gets 3 of 4. {"-5", "1"}: B counts as 0, so C always wins. {"3",
        // "-2147483647", "1"}: C counts as 0 and never wins. Two max weights sum to 4294967294,
        // which needs unsigned 32 bits. Three sum to 6442450941, which is above 2^32. {max, "1"}
        // gives C about 1 / 2147483648, well under 0.001.
        const std::vector<Case> cases = {
            {{"1", "3"}, 0.75, 0.05},
            {{"-5", "1"}, 1.0, 0.0}, // a negative weight counts as 0
            {{"3", "-2147483647", "1"}, 0.0, 0.0},
            {{max, max}, 0.5, 0.075},      // the sum needs 32 unsigned bits
            {{max, max, max}, 1.0 / 3, 0.075}, // the sum and the draw need more than 32 bits
            {{max, "1"}, 0.0, 0.001},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.weights));
            CompiledModel model(branches(c.weights));
            EXPECT_NEAR(shareOfC(model), c.share, c.tolerance);
        }
    }

    TEST(ConcreteTransTest, BranchGroupOfWeightZeroIsDropped)
    {
        // Both branches weigh 0, and the extra edge A -> Z is guarded by v == 1, which is false
        // while v starts at 0.
        CompiledModel model(branches({"0", "0"}, "int v;", {{"A", "Z", "v == 1"}}));
        Simulation simulation(model.system.get());

        // Only the group: nothing fires, the state goes on unchanged, or a forced move is a time-lock.
        std::unique_ptr<ConcreteState> state = model.initial();
        // An unforced fire with nothing to fire still answers true, leaves A, emits one record and
        // counts no fire.
        EXPECT_TRUE(fire(simulation, *state, 0));
        EXPECT_EQ(locations(*state), "A");
        EXPECT_EQ(simulation.out.clocks.size(), 1u);
        EXPECT_EQ(simulation.fired, 0);
        // Forcing the same process turns the empty choice into a time-lock error.
        EXPECT_FALSE(fire(simulation, *state, 0, true));
        EXPECT_TRUE(endsWith(simulation.feedback, "\nis time-locked.\n")) << simulation.feedback;

        // With another enabled edge, that one is taken every time.
        model.system->findVariable("v")->setValue(state.get(), 1);
        for (int k = 0; k < 50; ++k) {
            ConcreteState copy(*state);
            EXPECT_TRUE(fire(simulation, copy, 0));
            EXPECT_EQ(locations(copy), "Z");
        }
    }

    /**
     * From A: a plain edge to P and three branch groups, each through its
     * own branchpoint to B and C; group 2 weighs 0 in all. The groups share
     * their targets, so mixing their members would show in the shares.
     */
    std::string severalGroups()
    {
        const std::vector<Loc> locations{{"A"}, {"P"}, {"B"}, {"C"}};
        const std::vector<Trans> edges{
            {"A", "bp1"}, {"bp1", "B", "", "", "", "1"}, {"bp1", "C", "", "", "", "2"},
            {"A", "P"},   {"A", "bp2"},                  {"bp2", "B", "", "", "", "0"},
            {"bp2", "C", "", "", "", "0"},               {"A", "bp3"},
            {"bp3", "B", "", "", "", "3"},               {"bp3", "C", "", "", "", "1"},
        };
        return document("", automaton("T", "", locations, "A", edges, {"bp1", "bp2", "bp3"}), "T");
    }

    TEST(ConcreteTransTest, SeveralBranchGroupsDrawEachWithinItsOwnMembers)
    {
        CompiledModel model(severalGroups());
        Simulation simulation(model.system.get());
        std::unique_ptr<ConcreteState> start = model.initial();
        std::map<std::string, int> ends;
        for (int k = 0; k < transDraws; ++k) {
            ConcreteState state(*start);
            ASSERT_TRUE(fire(simulation, state, 0));
            ++ends[locations(state)];
        }
        // The plain edge, group 1 and group 3 a third each (group 2 is dropped
        // when drawn); B: 1/3 of group 1 and 3/4 of group 3.
        const double share = 1.0 / transDraws;
        // The three checked shares sum to 1: P 1/3, B (1/3 + 3/4) / 3 ≈ 0.361 and C (2/3 + 1/4) /
        // 3 ≈ 0.306.
        EXPECT_NEAR(ends["P"] * share, 1.0 / 3, 0.05);
        EXPECT_NEAR(ends["B"] * share, (1.0 / 3 + 3.0 / 4) / 3, 0.05);
        EXPECT_NEAR(ends["C"] * share, (2.0 / 3 + 1.0 / 4) / 3, 0.05);
        // Every fire counts, so drawing the dropped group 2 never leaves a fire with nothing
        // taken.
        EXPECT_EQ(simulation.fired, transDraws);
    }

    TEST(ConcreteTransTest, TheSameSeedGivesTheSameRun)
    {
        CompiledModel model(severalGroups());
        std::unique_ptr<ConcreteState> start = model.initial();
        auto run = [&](int32_t seed) {
            // The last argument is the seed; each run builds its own Simulation, so equal seeds
            // restart the same random sequence.
            Simulation simulation(model.system.get(), false, false, seed);
            std::string ends;
            for (int k = 0; k < 300; ++k) {
                ConcreteState state(*start);
                EXPECT_TRUE(fire(simulation, state, 0));
                ends += locations(state);
            }
            return ends;
        };
        // Each run yields a 300-character string of end locations, so two seeds matching by chance
        // is very unlikely.
        const std::string first = run(7);
        EXPECT_EQ(run(7), first);
        EXPECT_NE(run(8), first);
    }

    TEST(ConcreteTransTest, ForcedProcessThatCanOnlyReceiveIsTimeLocked)
    {
        CompiledModel model(document("chan c;", automaton("P", "", {{"A"}, {"B"}}, "A", {{"A", "B", "", "c?"}}), "P"));
        Simulation simulation(model.system.get());
        std::unique_ptr<ConcreteState> state = model.initial();
        // Unforced, a process that can only receive and has no sender passes without error and
        // emits one record. Forced, it is a time-lock whose feedback shows the location vector and
        // an empty clock list.
        EXPECT_TRUE(fire(simulation, *state, 0, false));
        EXPECT_FALSE(simulation.error);
        EXPECT_EQ(simulation.out.clocks.size(), 1u);
        EXPECT_FALSE(fire(simulation, *state, 0, true));
        EXPECT_TRUE(simulation.error);
        EXPECT_EQ(simulation.feedback, "State\n( P.A )\n[ ]\n\nis time-locked.\n");
    }

    TEST(ConcreteTransTest, UrgentLocationWithoutEdgesIsTimeLockedThroughTheChain)
    {
        CompiledModel model(document("", automaton("P", "", {{"U", "", "", true}}, "U", {}), "P"));
        Simulation simulation(model.system.get());
        std::unique_ptr<ConcreteState> state = model.initial();
        // The test enters through the delay stage, not trans: no time can pass in U, and the stage
        // chain then finds no edge to take and reports the time-lock.
        EXPECT_FALSE(simulation.delay.tryPut(state.get()));
        EXPECT_TRUE(simulation.error);
        EXPECT_TRUE(endsWith(simulation.feedback, "is time-locked.\n"));
    }

    TEST(ConcreteTransTest, TargetInvariantBrokenByTheTransitionIsAModelFault)
    {
        CompiledModel model(
            document("", automaton("P", "clock x;", {{"A"}, {"B", "x <= 3"}}, "A", {{"A", "B", "x >= 4"}}), "P"));
        Simulation simulation(model.system.get());
        // x = 5 meets the guard x >= 4 but breaks B's invariant x <= 3, so the feedback shows the
        // state after the move, in P.B with x still 5.
        std::unique_ptr<ConcreteState> state = model.initial({{"P.x", 5}});
        EXPECT_FALSE(fire(simulation, *state, 0));
        EXPECT_TRUE(simulation.error);
        const std::string head = "State\n( P.B )\n[ P.x=5 ]\n\nviolates model sanity with transition\nP.A->P.B { ";
        EXPECT_EQ(simulation.feedback.compare(0, head.size(), head), 0) << simulation.feedback;
        EXPECT_TRUE(endsWith(simulation.feedback, " }\n")) << simulation.feedback;
        EXPECT_TRUE(simulation.out.clocks.empty());
    }

    TEST(ConcreteTransTest, OnlyTheProcessesThatMoveForgetTheirDrawnDelays)
    {
        // S must send at x = 1, because its invariant x <= 1 meets its guard x >= 1, and R
        // receives then. O's guard x >= 8 keeps it waiting in A.
        const std::string templates =
            automaton("S", "clock x;", {{"A", "x <= 1"}, {"B"}}, "A", {{"A", "B", "x >= 1", "c!"}}) +
            automaton("R", "clock x;", {{"A", "x <= 9"}, {"B"}}, "A", {{"A", "B", "", "c?"}, {"A", "B", "x >= 9"}}) +
            automaton("O", "clock x;", {{"A", "x <= 9"}, {"B"}}, "A", {{"A", "B", "x >= 8"}});
        CompiledModel model(document("chan c;", templates, "S, R, O"));
        Simulation simulation(model.system.get());
        std::unique_ptr<ConcreteState> state = model.initial();
        // Clears the cache flags so that after the move each flag reflects only this step.
        simulation.delay.clearCache();
        ASSERT_TRUE(simulation.delay.tryPut(state.get()));
        EXPECT_EQ(locations(*state), "BBA");
        const unsigned char* cache = simulation.delay.getCacheFlags();
        // S and R moved and their flags are 0; O did not move and keeps flag 1.
        EXPECT_EQ(cache[0], 0);
        EXPECT_EQ(cache[1], 0);
        EXPECT_EQ(cache[2], 1);
    }
}
