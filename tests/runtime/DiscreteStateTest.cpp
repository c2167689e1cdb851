/*
 * Tests behaviour that symbolic and concrete states share through their discrete part. This covers
 * zeroed new states, comparison of discrete parts, loop-entry checks, urgent and committed
 * locations filtered by group or mask, and detection of an urgent synchronisation for handshake,
 * broadcast and multi-way channels. It also covers cost rates, entry counting, printing, and
 * copying the discrete part into a symbolic state. Symbolic states come from the system's pool and
 * are handed back with recycle. UrgencyNetwork builds a new System for each case. The channel
 * table that addChannel fills is not tied to any System, so it is cleared around each network.
 */
#include "runtime/DiscreteState.h"

#include "runtime/ConcreteState.h"
#include "runtime/SymbolicState.h"
#include "StateNetwork.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using base::Pointer;

namespace
{
    /** Every process at its given location number. */
    void place(DiscreteState& state, const System& system, const std::vector<int>& numbers)
    {
        // Only the first numbers.size() processes are moved, and the others keep their location.
        for (size_t p = 0; p < numbers.size(); ++p) {
            state.setLocation(static_cast<int32_t>(p), system.processes[p]->locations[static_cast<size_t>(numbers[p])]);
        }
    }

    // Processes built here with one edge pair give that edge as edge 0.
    Edge* onlyEdge(Process* process)
    {
        return process->readEdges()[0].get();
    }

    class DiscreteStateTest : public StateNetworkTest
    {
    };
}

// States are not set to the initial values 7 and 3: every integer starts at zero. The meta count
// is 3 because the depth and distance variables are meta variables next to m.
TEST_F(DiscreteStateTest, NewStatesHaveEveryVariableZero)
{
    system->addStateVariable("x", 0, 10, 7);
    system->addMetaVariable("m", -5, 5, 3);
    system->addDepthVariable();
    system->addDistanceVariable();
    buildProcess(*system, "P", {"A"}, {});
    SymbolicState* symbolic = system->allocateState();
    ConcreteState concrete(system.get());
    for (DiscreteState* state : std::vector<DiscreteState*>{symbolic, &concrete}) {
        ASSERT_EQ(state->readVariableArray().count, 1);
        ASSERT_EQ(state->readMetaArray().count, 3);
        EXPECT_EQ(state->getVariables()[0], 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(state->getMetaVariables()[k], 0) << k;
        }
        EXPECT_EQ(state->getProcessCount(), 1);
    }
    // The symbolic state goes back to the pool. The concrete one ends with its scope.
    symbolic->recycle();
}

// Meta variables do not count in sameDiscretePart. Changing m leaves the states equal, while a
// state variable or a location makes them differ.
TEST_F(DiscreteStateTest, SameDiscretePartComparesLocationsAndIntegersOnly)
{
    StateVariable* x = system->addStateVariable("x", 0, 10, 0);
    MetaVariable* m = system->addMetaVariable("m", 0, 10, 0);
    buildProcess(*system, "P", {"A", "B"}, {});
    SymbolicState* a = system->allocateState();
    SymbolicState* b = system->allocateState();
    place(*a, *system, {0});
    place(*b, *system, {0});
    EXPECT_TRUE(a->sameDiscretePart(*b));
    m->setValue(b, 4);
    EXPECT_TRUE(a->sameDiscretePart(*b));
    x->setValue(b, 1);
    EXPECT_FALSE(a->sameDiscretePart(*b));
    x->setValue(b, 0);
    place(*b, *system, {1});
    EXPECT_FALSE(a->sameDiscretePart(*b));
    a->recycle();
    b->recycle();
}

// Only Q's location D is a loop entry. noLoopEntry is false for a null or empty array. Otherwise
// it is true unless some edge's process currently sits at a loop-entry location, so entering D by
// Q's edge does not count, but Q already being at D does.
TEST_F(DiscreteStateTest, NoLoopEntry)
{
    Process* p = buildProcess(*system, "P", {"A", "B"}, {{0, 1}});
    Process* q = buildProcess(*system, "Q", {"C", "D"}, {{0, 1}});
    system->analyseProcesses();
    for (Process* process : {p, q}) {
        for (Location* location : process->locations) {
            location->setLoopEntry(false);
        }
    }
    q->locations[1]->setLoopEntry(true);
    ConcreteState state(system.get());
    place(state, *system, {0, 0});
    Edge* pair[] = {onlyEdge(p), onlyEdge(q), nullptr};
    Edge* none[] = {nullptr};
    EXPECT_FALSE(state.noLoopEntry(ConstEdgeArray()));
    EXPECT_FALSE(state.noLoopEntry(ConstEdgeArray(none)));
    EXPECT_TRUE(state.noLoopEntry(ConstEdgeArray(pair)));
    // The current location of the edge's process counts, not the edge's source.
    place(state, *system, {0, 1});
    // Q is now at D and Q's edge is in the array, so the answer turns false.
    EXPECT_FALSE(state.noLoopEntry(ConstEdgeArray(pair)));
    Edge* first[] = {onlyEdge(p), nullptr};
    // Q is still at D, but only P's edge is in the array, so Q's location is not asked.
    EXPECT_TRUE(state.noLoopEntry(ConstEdgeArray(first)));
}

// addChannel takes (urgent, broadcast, name) and returns the channel number, which a receive uses
// negated. A matching handshake on the non-urgent c is no urgent sync and lets time pass.
TEST_F(DiscreteStateTest, UrgentSyncNeedsAnUrgentChannel)
{
    const int32_t c = addChannel(false, false, "c");
    Process* s = buildProcess(*system, "S", {"A"}, {{0, 0}});
    Process* r = buildProcess(*system, "R", {"A"}, {{0, 0}});
    onlyEdge(s)->setSync(new Constant(c), {c}, "c!");
    onlyEdge(r)->setSync(new Constant(-c), {-c}, "c?");
    system->analyseProcesses();
    ConcreteState state(system.get());
    place(state, *system, {0, 0});
    EXPECT_FALSE(state.hasUrgentSync(-1, nullptr));
    EXPECT_TRUE(state.canDelay(nullptr));

    EXPECT_FALSE(hasUrgentChannel());
    addChannel(true, false, "u");
    EXPECT_TRUE(hasUrgentChannel());
    clearChannels();
    EXPECT_FALSE(hasUrgentChannel());
}

namespace
{
    /**
     * S sends on the urgent channel u, R receives on it, T also sends on
     * it, B sends on the urgent broadcast channel b; S, R and B are guarded
     * by the variables gS, gR and gB.
     */
    class UrgentSyncTest : public DiscreteStateTest
    {
    protected:
        // Processes are numbered S 0, R 1, T 2, B 3, and only R and T form group 1. A guard holds
        // when its variable is 1.
        void SetUp() override
        {
            const int32_t u = addChannel(true, false, "u");
            const int32_t b = addChannel(true, true, "b");
            gS = system->addStateVariable("gS", 0, 1, 0);
            gR = system->addStateVariable("gR", 0, 1, 0);
            gB = system->addStateVariable("gB", 0, 1, 0);
            guard(buildProcess(*system, "S", {"A"}, {{0, 0}}), u, "u!", gS);
            guard(buildProcess(*system, "R", {"A"}, {{0, 0}}), -u, "u?", gR);
            guard(buildProcess(*system, "T", {"A"}, {{0, 0}}), u, "u!", nullptr);
            guard(buildProcess(*system, "B", {"A"}, {{0, 0}}), b, "b!", gB);
            system->processes[1]->group = 1;
            system->processes[2]->group = 1;
            system->analyseProcesses();
        }

        static void guard(Process* process, int32_t channel, const char* text, Variable* variable)
        {
            Edge* edge = onlyEdge(process);
            edge->setSync(new Constant(channel), {channel}, text);
            if (variable != nullptr) {
                edge->setGuard(variable, variable, "");
            }
        }

        StateVariable* gS = nullptr;
        StateVariable* gR = nullptr;
        StateVariable* gB = nullptr;
    };
}

TEST_F(UrgentSyncTest, Cases)
{
    struct Case
    {
        // A mask has one byte per process, and a non-zero byte keeps that process.
        std::vector<uint8_t> mask; // empty: no mask
        int32_t group;
        int gs, gr, gb;
        bool expected;
    };
    // Group -1 means every process. In the row {1,0,1,0} with gS = gR = gB = 1, the mask leaves
    // only the senders S and T, and B's enabled broadcast is masked out, so the result is false.
    const Case cases[] = {
        {{}, -1, 1, 1, 0, true},            // S and R synchronise
        {{1, 1, 0, 0}, -1, 0, 1, 0, false}, // the sender's guard fails
        {{}, -1, 0, 1, 0, true},            // ... but T sends unguarded
        {{}, -1, 1, 0, 0, false},           // the receiver's guard fails
        {{1, 0, 1, 0}, -1, 1, 1, 1, false}, // S and T can only send on u
        {{0, 0, 0, 1}, -1, 0, 0, 1, true},  // urgent broadcast: no receiver needed
        {{0, 0, 0, 1}, -1, 0, 0, 0, false}, // ... but its guard
        {{1, 1, 0, 0}, -1, 1, 1, 0, true},
        {{}, 1, 0, 1, 0, true},             // group 1: R and T
        {{}, 1, 1, 0, 1, false},            // S and B are not in it
        {{1, 0, 1, 0}, 1, 1, 1, 0, false},  // a mask wins over the group
    };
    SymbolicState* state = system->allocateState();
    place(*state, *system, {0, 0, 0, 0});
    for (const Case& c : cases) {
        gS->setValue(state, c.gs);
        gR->setValue(state, c.gr);
        gB->setValue(state, c.gb);
        const uint8_t* mask = c.mask.empty() ? nullptr : c.mask.data();
        EXPECT_EQ(state->hasUrgentSync(c.group, mask), c.expected) << &c - cases;
        // No location here is urgent or committed, so for all processes canDelay is exactly the
        // negation of an urgent sync.
        if (c.group < 0) {
            EXPECT_EQ(state->hasUrgentSyncMasked(mask), c.expected) << &c - cases;
            EXPECT_EQ(state->canDelay(mask), !c.expected) << &c - cases;
        }
    }
    state->recycle();
}

TEST_F(UrgentSyncTest, UrgentTransitions)
{
    Edge* s = onlyEdge(system->processes[0].get());
    Edge* r = onlyEdge(system->processes[1].get());
    Edge* b = onlyEdge(system->processes[3].get());
    Process* internal = buildProcess(*system, "I", {"A"}, {{0, 0}});
    system->analyseProcesses();
    Edge* tau = onlyEdge(internal);
    SymbolicState* state = system->allocateState();
    place(*state, *system, {0, 0, 0, 0, 0});
    Edge* handshake[] = {s, r, nullptr};
    Edge* received[] = {r, s, nullptr};
    Edge* broadcast[] = {b, r, nullptr};
    Edge* internalStep[] = {tau, nullptr};

    gS->setValue(state, 1);
    gR->setValue(state, 1);
    gB->setValue(state, 1);
    EXPECT_TRUE(state->isUrgentTransition(ConstEdgeArray(handshake)));
    // The order of the edges in the array does not matter: the receive listed first is still
    // urgent.
    EXPECT_TRUE(state->isUrgentTransition(ConstEdgeArray(received)));
    EXPECT_FALSE(state->isUrgentTransition(ConstEdgeArray(internalStep)));
    gR->setValue(state, 0);
    EXPECT_FALSE(state->isUrgentTransition(ConstEdgeArray(handshake)));
    EXPECT_FALSE(state->isUrgentTransition(ConstEdgeArray(received)));
    // A broadcast sender alone decides; receivers' guards are not asked.
    EXPECT_TRUE(state->isUrgentTransition(ConstEdgeArray(broadcast)));
    gB->setValue(state, 0);
    EXPECT_FALSE(state->isUrgentTransition(ConstEdgeArray(broadcast)));
    // A committed source makes any step urgent.
    internal->locations[0]->setCommitted(true);
    EXPECT_TRUE(state->isUrgentTransition(ConstEdgeArray(internalStep)));
    state->recycle();
}

// A committed location also counts as urgent: hasUrgentLocation is true for either p or q not at
// N. Q alone is in group 2, and onlyP keeps only P. canDelay is false whenever a kept process is
// urgent or committed.
TEST_F(DiscreteStateTest, UrgentAndCommittedLocations)
{
    buildProcess(*system, "P", {"N", "U", "C"}, {});
    buildProcess(*system, "Q", {"N", "U", "C"}, {});
    for (const Pointer<Process>& process : system->processes) {
        process->locations[1]->setUrgent(true);
        process->locations[2]->setCommitted(true);
    }
    system->processes[1]->group = 2;
    ConcreteState state(system.get());
    const uint8_t onlyP[] = {1, 0};
    for (int p = 0; p < 3; ++p) {
        for (int q = 0; q < 3; ++q) {
            place(state, *system, {p, q});
            SCOPED_TRACE(testing::Message() << p << "," << q);
            EXPECT_EQ(state.hasUrgentLocation(-1), state.hasUrgentLocationMasked(nullptr));
            EXPECT_EQ(state.hasUrgentLocation(-1), p != 0 || q != 0);
            EXPECT_EQ(state.hasUrgentLocation(2), q != 0);
            EXPECT_EQ(state.hasUrgentLocationMasked(onlyP), p != 0);
            EXPECT_EQ(state.hasCommittedLocation(-1), p == 2 || q == 2);
            EXPECT_EQ(state.hasAnyCommittedLocation(), p == 2 || q == 2);
            EXPECT_EQ(state.hasCommittedLocation(2), q == 2);
            EXPECT_EQ(state.hasCommittedLocationMasked(onlyP), p == 2);
            EXPECT_EQ(state.canDelay(nullptr), p == 0 && q == 0);
            EXPECT_EQ(state.canDelay(onlyP), p == 0);
        }
    }
}

// Rates add as 32-bit integers that wrap. At (B, A), -3 + 2 = -1. At (A, A), INT32_MAX + 2 wraps
// to INT32_MIN + 1.
TEST_F(DiscreteStateTest, CostRateSumsAndWraps)
{
    Process* p = buildProcess(*system, "P", {"A", "B"}, {});
    Process* q = buildProcess(*system, "Q", {"A"}, {});
    p->locations[0]->setCostRate(new Constant(INT32_MAX));
    p->locations[1]->setCostRate(new Constant(-3));
    q->locations[0]->setCostRate(new Constant(2));
    ConcreteState state(system.get());
    place(state, *system, {1, 0});
    EXPECT_EQ(state.getCostRate(), -1);
    place(state, *system, {0, 0});
    EXPECT_EQ(state.getCostRate(), INT32_MIN + 1);
}

// Each call adds one to the entered count of every process's current location, so two calls give
// 2, and A of P, never occupied, stays 0.
TEST_F(DiscreteStateTest, CountLocationEntries)
{
    Process* p = buildProcess(*system, "P", {"A", "B"}, {});
    buildProcess(*system, "Q", {"A"}, {});
    ConcreteState state(system.get());
    place(state, *system, {1, 0});
    state.countLocationEntries();
    state.countLocationEntries();
    EXPECT_EQ(p->locations[0]->entered, 0);
    EXPECT_EQ(p->locations[1]->entered, 2);
    EXPECT_EQ(system->processes[1]->locations[0]->entered, 2);
}

// print writes the locations in brackets, then each variable as name=value, then a newline. A mask
// drops processes from the brackets but not from the valuation, and an all-zero mask leaves "( )".
TEST_F(DiscreteStateTest, PrintWritesLocationsAndValuation)
{
    StateVariable* x = system->addStateVariable("x", 0, 10, 0);
    buildProcess(*system, "P", {"A"}, {});
    buildProcess(*system, "Q", {"A", "B"}, {});
    SymbolicState* state = system->allocateState();
    place(*state, *system, {0, 1});
    x->setValue(state, 3);
    const uint8_t withoutP[] = {0, 1};
    const uint8_t none[] = {0, 0};

    // The state line of the discrete part (a symbolic state's own print adds its zone).
    DiscreteState* discrete = state;
    std::ostringstream all;
    discrete->print(all);
    EXPECT_EQ(all.str(), "( P.A Q.B ) x=3 \n");
    std::ostringstream masked;
    discrete->print(masked, withoutP);
    EXPECT_EQ(masked.str(), "( Q.B ) x=3 \n");
    std::ostringstream empty;
    state->printLocations(empty, none);
    EXPECT_EQ(empty.str(), "( )");

    state->recycle();
    // The depth and distance variables are printed after the state variables as #depth and #dist.
    system->addDepthVariable();
    system->addDistanceVariable();
    state = system->allocateState(); // the pool was emptied: a state of the new size
    place(*state, *system, {0, 0});
    system->findVariable("#depth")->setValue(state, 2);
    x->setValue(state, 1);
    std::ostringstream meta;
    state->printValuation(meta);
    EXPECT_EQ(meta.str(), "x=1 #depth=2 #dist=0 ");
    state->recycle();
}

// copyDiscreteTo copies the locations, state variables and meta variables. It also replaces the
// zone set to zero just before with the unconstrained zone over the reference clock and x, which
// is why the comparison uses dimension 2.
TEST_F(DiscreteStateTest, CopyDiscreteToGivesTheUnconstrainedZone)
{
    system->addClock("x");
    StateVariable* v = system->addStateVariable("v", 0, 10, 0);
    MetaVariable* m = system->addMetaVariable("m", 0, 10, 0);
    buildProcess(*system, "P", {"A", "B"}, {});
    ConcreteState concrete(system.get());
    place(concrete, *system, {1});
    v->setValue(&concrete, 4);
    m->setValue(&concrete, 5);
    concrete.setClockValue(1, 2.5);
    SymbolicState* symbolic = system->allocateState();
    symbolic->zone.setToZero();
    concrete.copyDiscreteTo(*symbolic);
    EXPECT_TRUE(symbolic->sameDiscretePart(concrete));
    EXPECT_EQ(symbolic->getMetaVariables()[0], 5);
    dbm::fed_t unconstrained(2);
    unconstrained.setUnconstrained();
    EXPECT_EQ(symbolic->zone.relation(unconstrained), dbm::Equal);
    symbolic->recycle();
}

namespace
{
    /**
     * One urgent edge of a process in a case: the channel value its
     * synchronisation takes (+c send, -c receive), whether its guard holds,
     * and the values it could take (the value alone when empty).
     */
    struct SyncEdge
    {
        int32_t value;
        bool enabled = true;
        std::set<int32_t> could = {};
    };

    /**
     * Channels 1 and 2 urgent, 3 plain, 4 urgent broadcast, then as many
     * more urgent channels as asked (a large table is searched otherwise
     * than a small one); one process per entry, each at a location whose
     * edges are the given ones, and each with the given channels in its
     * multi-way set (when any are given).
     */
    class UrgencyNetwork
    {
    public:
        // Channels are numbered in the order they are added: u1 = 1, u2 = 2, n = 3, b = 4, then m0
        // = 5 and onward. Each process gets locations A and B and one edge from A to B for each
        // SyncEdge, in order. Each edge's guard is the constant 1 or 0 as enabled says.
        UrgencyNetwork(size_t moreChannels, const std::vector<std::vector<SyncEdge>>& processes,
                       const std::vector<std::vector<int32_t>>& multiwaySets = {})
        {
            clearChannels();
            system->addClock("t(0)");
            addChannel(true, false, "u1");
            addChannel(true, false, "u2");
            addChannel(false, false, "n");
            addChannel(true, true, "b");
            for (size_t k = 0; k < moreChannels; ++k) {
                addChannel(true, false, "m" + std::to_string(k));
            }
            for (size_t p = 0; p < processes.size(); ++p) {
                const std::vector<std::pair<int, int>> ends(processes[p].size(), {0, 1});
                Process* process = buildProcess(*system, "P" + std::to_string(p), {"A", "B"}, ends);
                for (size_t k = 0; k < processes[p].size(); ++k) {
                    const SyncEdge& wanted = processes[p][k];
                    Edge& edge = *process->readEdges()[k];
                    // An empty could set means the sync can take only its own value.
                    edge.setSync(new Constant(wanted.value), wanted.could.empty() ? std::set<int32_t>{wanted.value} : wanted.could,
                                 "");
                    const int32_t holds = wanted.enabled ? 1 : 0;
                    edge.setGuard(new Constant(holds), new Constant(holds), "");
                }
                if (!multiwaySets.empty()) {
                    for (int32_t c : multiwaySets[p]) {
                        process->addCspChannel(c);
                    }
                }
            }
            system->syncKind = multiwaySets.empty() ? 0 : 2;
            system->analyseProcesses();
        }
        ~UrgencyNetwork() { clearChannels(); }

        /** The answer with every process at A. */
        bool urgent(const std::vector<uint8_t>& mask)
        {
            ConcreteState state(system.get());
            place(state, *system, std::vector<int>(system->processes.size(), 0));
            return state.hasUrgentSync(-1, mask.empty() ? nullptr : mask.data());
        }

        base::Pointer<System> system{new System};
    };

    /** More channels for UrgencyNetwork: tables whose channel sets take 1, 2, 3, 4 and 10 words. */
    const size_t tableSizes[] = {0, 40, 70, 100, 296};
}

TEST(UrgentHandshakeTest, Cases)
{
    const bool off = false;
    struct Case
    {
        const char* name;
        std::vector<std::vector<SyncEdge>> processes;
        std::vector<uint8_t> mask; // empty: no mask
        bool expected;
    };
    // In "the partners are far apart", P0's enabled send on u2 finds P3's receive on u2, although
    // the processes in between are off. In "a meeting on u2 and an enabled edge on u1", P0's u2
    // send is off and P2's u1 receive is off, so nothing meets.
    const Case cases[] = {
        {"a send meets a receive", {{{1}}, {{-1}}}, {}, true},
        {"the receiver comes first", {{{-1}}, {{1}}}, {}, true},
        {"the receiver's guard fails", {{{1}}, {{-1, off}}}, {}, false},
        {"the sender's guard fails", {{{1, off}}, {{-1}}}, {}, false},
        {"one process sends and receives", {{{1}, {-1}}}, {}, false},
        {"... and another receives", {{{1}, {-1}}, {{-1}}}, {}, true},
        {"... and another sends", {{{1}, {-1}}, {{1}}}, {}, true},
        {"... and another's receive fails", {{{1}, {-1}}, {{-1, off}}}, {}, false},
        {"two senders", {{{1}}, {{1}}}, {}, false},
        {"different channels", {{{1}}, {{-2}}}, {}, false},
        {"a plain channel is not urgent", {{{3}}, {{-3}}}, {}, false},
        {"the second edges meet", {{{2, off}, {1}}, {{-2}, {-1}}}, {}, true},
        {"the edges that meet are off", {{{1}, {2, off}}, {{-2}, {-1, off}}}, {}, false},
        {"the partners are far apart", {{{2}}, {{-1, off}}, {{1, off}}, {{-1}, {-2}}}, {}, true},
        {"a later enabled receive of a process", {{{1}}, {{1}}, {{-1, off}, {-1}}}, {}, true},
        {"a meeting on u2 and an enabled edge on u1",
         {{{2, off}, {1}}, {{-2}}, {{-1, off}}, {{3}}}, {}, false},
        {"the sync takes another value than the partner's",
         {{{2, true, {1, 2}}}, {{-1}}}, {}, false},
        {"the sync takes the partner's value", {{{2, true, {1, 2}}}, {{-1}}, {{-2}}}, {}, true},
        // A channel parameter of an urgent type bound to the plain channel 3
        // takes a value outside the location's urgent channels: it meets as
        // the two locations' urgent channels can meet.
        {"bound across kinds, the locations can meet", {{{3, true, {1, 3}}}, {{-3, true, {-1, -3}}}}, {}, true},
        {"bound across kinds, the locations cannot meet", {{{3, true, {1, 3}}}, {{-3, true, {-2, -3}}}}, {}, false},
        {"bound across kinds in one process",
         {{{3, true, {1, 3}}, {-3, true, {-1, -3}}}, {{-1, off}}}, {}, false},
        {"the partner is masked out", {{{1}}, {{-1}}}, {1, 0}, false},
        {"the mask keeps both", {{{1}}, {{-1}}, {{1}}}, {0, 1, 1}, true},
        {"an urgent broadcast needs no receiver", {{{4}}}, {}, true},
        {"... but its guard", {{{4, off}}}, {}, false},
        {"a broadcast receive is not urgent", {{{-4}}, {{4, off}}}, {}, false},
    };
    // Every case runs again on each channel-table size with a fresh network, so both ways of
    // searching the table must agree.
    for (size_t more : tableSizes) {
        for (const Case& c : cases) {
            UrgencyNetwork network(more, c.processes);
            EXPECT_EQ(network.urgent(c.mask), c.expected) << c.name << ", " << more << " more channels";
        }
    }
}

TEST(UrgentHandshakeTest, ManyProcessesOnManyChannels)
{
    // Ring of n processes on two channels: process p sends on channel 1 + p % 2
    // and receives on the other, all receives off but the one of the last process.
    for (int n : {2, 3, 70}) {
        // Process p sends on 1 + p % 2, enabled only for p = 0, and its receive is enabled only
        // for the last process when lastEnabled. For n = 70 the last process (69) sends on 2 and
        // receives on 1, which is process 0's channel. For n = 3 it receives on 2, which process 0
        // does not send on.
        for (bool lastEnabled : {false, true}) {
            std::vector<std::vector<SyncEdge>> processes;
            for (int p = 0; p < n; ++p) {
                const int32_t mine = 1 + p % 2;
                processes.push_back({{mine, p == 0}, {-(3 - mine), p == n - 1 && lastEnabled}});
            }
            for (size_t more : tableSizes) {
                UrgencyNetwork network(more, processes);
                // The last receives on the channel process 0 sends on when n is even.
                EXPECT_EQ(network.urgent({}), lastEnabled && n % 2 == 0) << n << ", " << more << " more channels";
            }
        }
    }
}

// A multi-way sync on a channel is urgent only when every process holding that channel in its set
// offers an enabled send on it and none is masked out. There must be more than one such member,
// and processes outside the set neither help nor block. Two enabled edges in one member cannot
// stand in for another member whose edge is off.
TEST(UrgentMultiwayTest, Cases)
{
    const bool off = false;
    struct Case
    {
        const char* name;
        std::vector<std::vector<SyncEdge>> processes;
        std::vector<std::vector<int32_t>> sets;
        std::vector<uint8_t> mask;
        bool expected;
    };
    const std::vector<int32_t> u1{1};
    const Case cases[] = {
        {"every member enabled", {{{1}}, {{1}}}, {u1, u1}, {}, true},
        {"three members", {{{1}}, {{1}}, {{1}}}, {u1, u1, u1}, {}, true},
        {"a member's guard fails", {{{1}}, {{1, off}}, {{1}}}, {u1, u1, u1}, {}, false},
        {"a member without the edge", {{{1}}, {}, {{1}}}, {u1, u1, u1}, {}, false},
        {"a member masked out", {{{1}}, {{1}}}, {u1, u1}, {1, 0}, false},
        {"a single member", {{{1}}, {{1}}}, {u1, {}}, {}, false},
        {"a non-member does not count", {{{1}}, {{1, off}}, {{1}}}, {u1, u1, {}}, {}, false},
        {"... nor stand in the way", {{{1}}, {{1}}, {{1, off}}}, {u1, u1, {}}, {}, true},
        {"one member with two enabled edges", {{{1}, {1}}, {{1, off}}}, {u1, u1}, {}, false},
        {"a later edge of a member", {{{2}, {1}}, {{1, off}, {1}}}, {u1, u1}, {}, true},
        {"members of another channel", {{{1}}, {{2}}}, {{1, 2}, {1, 2}}, {}, false},
        {"a plain channel", {{{3}}, {{3}}}, {{3}, {3}}, {}, false},
        {"a receive value is no offer", {{{-1}}, {{-1}}}, {u1, u1}, {}, false},
    };
    for (size_t more : tableSizes) {
        for (const Case& c : cases) {
            UrgencyNetwork network(more, c.processes, c.sets);
            EXPECT_EQ(network.urgent(c.mask), c.expected) << c.name << ", " << more << " more channels";
        }
    }
}
