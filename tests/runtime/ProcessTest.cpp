/*
 * Tests Process through System::analyseProcesses: marking loop entries and filing each edge as
 * outgoing and incoming. It checks how synchronisations fill each location's channel sets and
 * urgent lists, and how clock bounds and live variables flow backwards along edges. It also covers
 * the per-process input and output channel words and how they combine, the ModelVisitor order, and
 * printing. Processes come from buildProcess, given location names and (source, target) index
 * pairs; the edges keep the order given. Syncs, guards and assignments are set on edges before
 * analyseProcesses, whose results the tests then read. The fixture clears the channel table before
 * and after each test, so channels added by one never reach another.
 */
#include "runtime/Process.h"

#include "base/Exceptions.h"
#include "runtime/ChannelTable.h"
#include "TestNetwork.h"
#include "TestState.h"

#include <gtest/gtest.h>

#include <sstream>

using base::Pointer;

namespace
{
    class ProcessTest : public ::testing::Test
    {
    protected:
        void SetUp() override { clearChannels(); }
        void TearDown() override { clearChannels(); }

        // Tests that need a second model build their own System so analysis results do not mix.
        Pointer<System> system{new System};
    };

    // Names of the locations flagged loopEntry, in the process's location order, so expected lists
    // follow index order.
    std::vector<std::string> loopEntries(const Process& process)
    {
        std::vector<std::string> names;
        for (const Location* location : process.locations) {
            if (location->loopEntry) {
                names.push_back(location->name);
            }
        }
        return names;
    }
}

TEST_F(ProcessTest, LoopEntries)
{
    const struct
    {
        const char* name;
        std::vector<std::string> locations;
        std::vector<std::pair<int, int>> edges;
        std::vector<std::string> entries;
    } cases[] = {
        {"no outgoing edge", {"A", "B"}, {{1, 0}}, {}},
        {"self-loop on the initial location", {"A"}, {{0, 0}}, {"A"}},
        {"cycle A -> B -> A", {"A", "B"}, {{0, 1}, {1, 0}}, {"A"}},
        {"diamond without cycle", {"A", "B", "C", "D"}, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {}},
        {"inner cycle", {"A", "B", "C"}, {{0, 1}, {1, 2}, {2, 1}}, {"B"}},
        {"unreachable cycle", {"A", "B", "C"}, {{0, 0}, {1, 2}, {2, 1}}, {"A"}},
    };
    // Each case gets its own System. The expected entry is where a cycle is first reached from
    // location 0: A for a self-loop or for A -> B -> A, and B for the inner B -> C -> B. No entry
    // is expected for the B <-> C cycle that A cannot reach, or for graphs without a cycle.
    for (const auto& c : cases) {
        Pointer<System> fresh(new System);
        Process* process = buildProcess(*fresh, "P", c.locations, c.edges);
        fresh->analyseProcesses();
        EXPECT_EQ(loopEntries(*process), c.entries) << c.name;
    }
}

TEST_F(ProcessTest, LongChainNeedsNoDeepRecursion)
{
    // A chain of 100000 locations whose last edge returns to location 50000. A walk that recursed
    // once per location would go 100000 calls deep, and only location 50000 may be marked.
    const int n = 100000;
    std::vector<std::string> names(n, "L");
    std::vector<std::pair<int, int>> edges;
    for (int k = 0; k + 1 < n; ++k) {
        edges.emplace_back(k, k + 1);
    }
    edges.emplace_back(n - 1, n / 2);
    Process* process = buildProcess(*system, "P", names, edges);
    system->analyseProcesses();
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(process->locations[k]->loopEntry, k == n / 2) << k;
    }
}

TEST_F(ProcessTest, AnalysisFilesOutgoingAndIncomingEdges)
{
    // Edge 0 is A->B, edge 1 the self-loop A->A and edge 2 is B->A. Both lists keep that order,
    // and the self-loop counts as both outgoing and incoming for A.
    Process* process = buildProcess(*system, "P", {"A", "B"}, {{0, 1}, {0, 0}, {1, 0}});
    system->analyseProcesses();
    const auto& edges = process->readEdges();
    EXPECT_EQ(process->outgoing[0], (Process::EdgeList{edges[0], edges[1]}));
    EXPECT_EQ(process->outgoing[1], (Process::EdgeList{edges[2]}));
    EXPECT_EQ(process->incoming[0], (Process::EdgeList{edges[1], edges[2]}));
    EXPECT_EQ(process->incoming[1], (Process::EdgeList{edges[0]}));
    for (size_t k = 0; k < edges.size(); ++k) {
        EXPECT_EQ(edges[k]->process, process);
        EXPECT_EQ(edges[k]->position, static_cast<int32_t>(k));
    }
}

TEST_F(ProcessTest, ChannelFiling)
{
    // Channels are numbered 1 to 6 in the order added, as the trailing comments give.
    addChannel(false, false, "a");
    addChannel(false, false, "b");
    addChannel(true, false, "u");   // 3: urgent
    addChannel(true, true, "ub");   // 4: urgent broadcast
    addChannel(false, true, "nb");  // 5: broadcast
    addChannel(true, false, "v");   // 6: urgent
    Process* process =
        buildProcess(*system, "P", {"R", "S", "T", "V"}, {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {0, 0}, {0, 2}});
    const auto& edges = process->readEdges();
    // A negative value receives on that channel and a positive one sends. The vector lists the
    // channels the edge is filed under, and edge 5's {3, 6} sets send bits for both.
    edges[0]->setSync(new Constant(-3), {-3}, "u?");
    edges[1]->setSync(new Constant(4), {4}, "ub!");
    edges[2]->setSync(new Constant(-4), {-4}, "ub?");
    edges[3]->setSync(new Constant(2), {2}, "b!");
    edges[4]->setSync(new Constant(5), {5}, "nb!");
    edges[5]->setSync(new Constant(6), {3, 6}, "w[i]!");
    edges[6]->setSync(new Constant(-3), {-3}, "u?");
    system->analyseProcesses();

    const Location& r = *process->locations[0];
    // R's edges are 0 (u?), 5 (channels 3 and 6) and 6 (u?). A channel's bit is its number minus
    // one: receiving on 3 gives 4, and sending on 3 and 6 gives 4 | 32. All three edges touch an
    // urgent channel, so all three are urgent edges.
    EXPECT_EQ(r.channels.receive, (std::vector<uint32_t>{4}));
    EXPECT_EQ(r.urgentChannels.receive, (std::vector<uint32_t>{4}));
    EXPECT_EQ(r.channels.send, (std::vector<uint32_t>{4 | 32}));
    EXPECT_EQ(r.urgentEdges, (std::list<Pointer<Edge>>{edges[0], edges[5], edges[6]}));
    EXPECT_TRUE(r.urgentBroadcastSenders.empty());
    // Each value once, in the order the edges name them.
    EXPECT_EQ(r.urgentChannelList, (std::vector<int32_t>{-3, 3, 6}));

    const Location& s = *process->locations[1];
    EXPECT_FALSE(s.channels.any());
    EXPECT_FALSE(s.urgentChannels.any());
    EXPECT_TRUE(s.urgentEdges.empty());
    // S's only edge sends on urgent broadcast 4. It is listed as an urgent broadcast sender and
    // sets no channel bit.
    EXPECT_EQ(s.urgentBroadcastSenders, (std::list<Pointer<Edge>>{edges[1]}));

    EXPECT_TRUE(s.urgentChannelList.empty());

    const Location& t = *process->locations[2];
    // T's only edge receives on urgent broadcast 4 and is filed nowhere.
    EXPECT_FALSE(t.channels.any());
    EXPECT_TRUE(t.urgentEdges.empty());
    EXPECT_TRUE(t.urgentBroadcastSenders.empty());

    const Location& v = *process->locations[3];
    EXPECT_EQ(v.channels.send, (std::vector<uint32_t>{2})); // b = 2 -> bit 1; the broadcast sets none
    EXPECT_FALSE(v.urgentChannels.any());
    // V sends only on b while R receives only on 3, so they cannot pair. A set receiving on 2
    // pairs with V in either order.
    EXPECT_FALSE(v.channels.canSynchronise(r.channels));
    ChannelSets receivesB;
    receivesB.resize(1);
    receivesB.setChannel(-2);
    EXPECT_TRUE(v.channels.canSynchronise(receivesB));
    EXPECT_TRUE(receivesB.canSynchronise(v.channels));
    const uint32_t onlyB = 2;
    const uint32_t onlyA = 1;
    // sendsAnyOf tests a mask word: 2 is bit 1, channel b, and 1 is bit 0, channel a.
    EXPECT_TRUE(v.channels.sendsAnyOf(&onlyB));
    EXPECT_FALSE(v.channels.sendsAnyOf(&onlyA));

    // A new analysis starts the list again.
    system->analyseProcesses();
    EXPECT_EQ(r.urgentChannelList, (std::vector<int32_t>{-3, 3, 6}));
}

TEST_F(ProcessTest, ChannelArraysHaveRoomForEveryChannelNumber)
{
    // Process words put channel n at bit n, so word count / 32 must exist. 31 fits in word 0,
    // while 32 and 40 need a second word.
    for (int count : {31, 32, 40}) {
        clearChannels();
        for (int c = 0; c < count; ++c) {
            addChannel(false, false, "c" + std::to_string(c + 1));
        }
        Process process(0, "P");
        process.addInputChannel(count);
        process.addOutputChannel(1);
        EXPECT_EQ(process.inputs.size(), count < 32 ? 1u : 2u) << count;
        EXPECT_EQ(process.inputs[static_cast<size_t>(count) / 32], 1u << (count % 32)) << count;
        EXPECT_EQ(process.outputs[0], 2u);
        EXPECT_TRUE(process.cspChannels.empty());
    }
}

TEST_F(ProcessTest, CombiningOutputsNamesTheFirstSharedChannel)
{
    for (int c = 1; c <= 6; ++c) {
        addChannel(false, false, "ch" + std::to_string(c));
    }
    Process first(0, "P");
    first.addOutputChannel(5);
    first.addInputChannel(2);
    Process second(0, "Q");
    second.addOutputChannel(6);
    second.addOutputChannel(5);
    second.addInputChannel(3);
    // All bits start set. With false the test expects the words replaced by the process's own
    // bits: 4 for input 2 and 32 for output 5.
    uint32_t in = 0xffffffff;
    uint32_t out = 0xffffffff;
    EXPECT_EQ(first.combineChannels(&in, &out, false), "");
    EXPECT_EQ(in, 4u);
    EXPECT_EQ(out, 32u);
    // With true the inputs merge, 4 | 8 = 12. But second's output 5 is already in out, so the name
    // of that shared channel comes back.
    EXPECT_EQ(second.combineChannels(&in, &out, true), "ch5");
    EXPECT_EQ(in, 12u);
    EXPECT_EQ(out, 32u); // the word with the shared bit is left as it was
    Process third(0, "R");
    third.addOutputChannel(6);
    // Output 6 alone clashes with nothing, so out becomes 32 | 64 = 96 and the answer is empty.
    EXPECT_EQ(third.combineChannels(&in, &out, true), "");
    EXPECT_EQ(out, 96u);
}

TEST_F(ProcessTest, AClashingOutputStillCombinesEveryInputWord)
{
    for (int c = 1; c <= 40; ++c) {
        addChannel(false, false, "ch" + std::to_string(c));
    }
    Process first(0, "P");
    first.addOutputChannel(3);
    Process second(0, "Q");
    second.addOutputChannel(3);  // clashes in word 0
    second.addOutputChannel(35); // word 1: not combined after the clash
    second.addInputChannel(4);
    second.addInputChannel(38);  // word 1: combined all the same
    // 40 channels give two words per array.
    uint32_t in[2] = {0, 0};
    uint32_t out[2] = {0, 0};
    EXPECT_EQ(first.combineChannels(in, out, false), "");
    // The clash on 3 in word 0 stops output combining, leaving out[1] at 0, yet input 38 still
    // reaches bit 6 of in[1].
    EXPECT_EQ(second.combineChannels(in, out, true), "ch3");
    EXPECT_EQ(in[0], 1u << 4);
    EXPECT_EQ(in[1], 1u << (38 - 32));
    EXPECT_EQ(out[0], 1u << 3);
    EXPECT_EQ(out[1], 0u);
}

TEST_F(ProcessTest, BoundsFlowBackwardsUnlessTheEdgeResetsTheClock)
{
    // Clock indices follow the add order: t(0) is 0, x is 1 and y is 2.
    system->addClock("t(0)");
    ClockVariable* x = system->addClock("x");
    ClockVariable* y = system->addClock("y");
    // A -> B resets x; B -> C resets nothing.
    Process* process = buildProcess(*system, "P", {"A", "B", "C"}, {{0, 1}, {1, 2}});
    const auto& edges = process->readEdges();
    edges[0]->setAssignment(new Touching({}, {x->getIndex()}), "x = 0");
    Location& a = *process->locations[0];
    Location& b = *process->locations[1];
    Location& c = *process->locations[2];
    // C bounds x above by 10 and y below by 4.
    c.extrapolation.addUpperBound(1, 10);
    c.extrapolation.addLowerBound(2, 4);
    system->analyseProcesses();
    // B -> C resets nothing, so B inherits both bounds. A -> B resets x, so A keeps only y's lower
    // bound, and x is active at B but not at A. Clock 0 is active at A with no bound.
    EXPECT_EQ(b.extrapolation.getUpperBound(1), 10);
    EXPECT_EQ(b.extrapolation.getLowerBound(2), 4);
    EXPECT_EQ(a.extrapolation.getUpperBound(1), ExtrapolationInfo::noBound);
    EXPECT_EQ(a.extrapolation.getLowerBound(2), 4);
    EXPECT_TRUE(a.isActive(0));
    EXPECT_FALSE(a.isActive(1));
    EXPECT_TRUE(a.isActive(2));
    EXPECT_TRUE(b.isActive(1));
    // The edge's clock set holds what it writes.
    EXPECT_EQ(edges[0]->clocks, (std::vector<uint32_t>{2}));
    EXPECT_EQ(edges[1]->clocks, (std::vector<uint32_t>{0}));
    (void)y;
}

TEST_F(ProcessTest, BoundsOfACopiedClockReachTheClockItIsCopiedFrom)
{
    system->addClock("t(0)");
    ClockVariable* x = system->addClock("x");
    ClockVariable* y = system->addClock("y");
    // Turns on bound transfer through clock copies; the second system below leaves it off for
    // contrast.
    system->hasClockCopies = true;
    // A -> B: x = y. B bounds x by 7: before the edge, y matters up to 7.
    Process* process = buildProcess(*system, "P", {"A", "B"}, {{0, 1}});
    process->getEdges()[0]->setAssignment(new Touching({y->getIndex()}, {x->getIndex()}), "x = y");
    process->locations[1]->extrapolation.addUpperBound(1, 7);
    system->analyseProcesses();
    const Location& a = *process->locations[0];
    // x is written on A -> B, so its bound stops there. y, copied into x, takes x's upper bound of
    // 7, and no lower bound appears for y.
    EXPECT_EQ(a.extrapolation.getUpperBound(1), ExtrapolationInfo::noBound);
    EXPECT_EQ(a.extrapolation.getUpperBound(2), 7);
    EXPECT_EQ(a.extrapolation.getLowerBound(2), ExtrapolationInfo::noBound);

    // The same model without hasClockCopies gives y no bound at A. The clock indices from the
    // first system are used, and they match because the clocks are added in the same order.
    Pointer<System> without(new System);
    without->addClock("t(0)");
    without->addClock("x");
    without->addClock("y");
    Process* plain = buildProcess(*without, "P", {"A", "B"}, {{0, 1}});
    plain->getEdges()[0]->setAssignment(new Touching({y->getIndex()}, {x->getIndex()}), "x = y");
    plain->locations[1]->extrapolation.addUpperBound(1, 7);
    without->analyseProcesses();
    EXPECT_EQ(plain->locations[0]->extrapolation.getUpperBound(2), ExtrapolationInfo::noBound);
}

TEST_F(ProcessTest, LiveVariablesFlowBackwardsUntilWritten)
{
    // Variable indices follow the add order, as the trailing comments give.
    system->addStateVariable("v", 0, 9, 0); // variable 0
    system->addStateVariable("w", 0, 9, 0); // variable 1
    system->addStateVariable("u", 0, 9, 0); // variable 2
    // A -> B writes v and reads u; B -> C reads v and w; C -> A nothing.
    Process* process = buildProcess(*system, "P", {"A", "B", "C"}, {{0, 1}, {1, 2}, {2, 0}});
    auto& edges = process->getEdges();
    edges[0]->setAssignment(new Touching({2}, {0}), "v = u");
    edges[1]->setGuard(new Touching({0, 1}), new Constant(1), "v == w");
    system->analyseProcesses();
    EXPECT_EQ(process->locations[1]->liveVariables, (std::set<uint32_t>{0, 1, 2})); // u: B -> C -> A -> B reads it
    // A -> B writes v, so v is not live at A, while u is read there and w flows back from B. C ->
    // A touches nothing, so C takes A's set.
    EXPECT_EQ(process->locations[0]->liveVariables, (std::set<uint32_t>{1, 2}));
    EXPECT_EQ(process->locations[2]->liveVariables, (std::set<uint32_t>{1, 2}));
}

namespace
{
    // Logs every visit so the test can check their order.
    class Counter : public ModelVisitor
    {
    public:
        std::vector<std::string> calls;
        void visitSystem(System*) override { calls.push_back("system"); }
        void visitProcess(Process* p) override { calls.push_back("process " + p->name); }
        void visitLocation(Location* l) override { calls.push_back("location " + l->name); }
        void visitEdge(Edge* e) override { calls.push_back("edge " + e->source->name + e->target->name); }
    };
}

TEST_F(ProcessTest, ModelVisitorSeesChildrenFirst)
{
    buildProcess(*system, "P", {"A", "B", "C"}, {{0, 1}, {1, 2}});
    buildProcess(*system, "Q", {"D", "E", "F"}, {{2, 0}, {0, 0}});
    Counter counter;
    system->accept(counter);
    // Within each process come its locations in index order, then its edges in edge order, then
    // the process itself; the system comes last. Edge names join source and target, so Q's edges
    // F->D and D->D read FD and DD.
    EXPECT_EQ(counter.calls, (std::vector<std::string>{
                                 "location A", "location B", "location C", "edge AB", "edge BC", "process P",
                                 "location D", "location E", "location F", "edge FD", "edge DD", "process Q",
                                 "system"}));
}

TEST_F(ProcessTest, PrintDescribesLocationsAndEdges)
{
    Process* process = buildProcess(*system, "P", {"A", "B"}, {{0, 1}, {1, 0}});
    process->locations[0]->setInvariant(new Constant(1), "x <= 5");
    auto& edges = process->getEdges();
    edges[0]->setGuard(new Constant(1), new Constant(1), "g");
    edges[0]->setAssignment(new Constant(1), "u");
    system->analyseProcesses();
    std::ostringstream out;
    process->print(out);
    // A's invariant text appears in braces, while B's braces are empty. Each edge lists guard,
    // sync and assignment text, with tau where no sync was set and empty slots for a missing guard
    // or assignment.
    EXPECT_EQ(out.str(), "Process: P\n"
                         "  Process with 2 states.\n"
                         "States:\n"
                         "  +A+ { x <= 5}\n\n"
                         "  B { }\n\n"
                         "Edges: \n"
                         "  P.A->P.B { g, tau, u }\n"
                         "  P.B->P.A { , tau,  }\n"
                         "\n");
}
