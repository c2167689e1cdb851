/*
 * Checks Location's constructor defaults and that a copy shares its urgent edges through
 * reference-counted pointers but owns separate active-clock words. Also checks how extrapolation
 * bounds decide which clocks are active, and how live-variable sets grow and report whether they
 * grew. Channel sets take their size from the channel table, and a LocationVariable reads and
 * prints a process's current location. The channel test fills the channel table itself and clears
 * it again, so it leaves the table empty for whatever runs next.
 */
#include "runtime/Location.h"

#include "base/Exceptions.h"
#include "runtime/ChannelTable.h"
#include "runtime/System.h"
#include "TestNetwork.h"
#include "TestState.h"

#include <gtest/gtest.h>

#include <sstream>

using base::Pointer;

TEST(LocationTest, FreshLocation)
{
    // Here the fifth argument sets committed and the sixth sets loopEntry. Distance starts at -1,
    // and extrapolation equals a default ExtrapolationInfo.
    Location location(4, 1, 2, "A", true, false);
    EXPECT_EQ(location.id, 4);
    EXPECT_EQ(location.process, 1);
    EXPECT_EQ(location.number, 2);
    EXPECT_TRUE(location.committed);
    EXPECT_FALSE(location.loopEntry);
    EXPECT_TRUE(location.channels.receive.empty());
    EXPECT_TRUE(location.activeClocks.empty());
    EXPECT_EQ(location.distance, -1);
    EXPECT_EQ(location.extrapolation, ExtrapolationInfo());
}

TEST(LocationTest, CopiesAreIndependentAndSelfAssignmentIsSafe)
{
    Location original(0, 0, 0, "A", false, true);
    original.extrapolation.addUpperBound(1, 5);
    original.extrapolation.addLowerBound(40, -3);
    // 41 clocks need two 32-bit words, so clock 40 lands in the second word and the copy checks
    // below cover more than one word.
    original.computeActiveClocks(41);
    original.addLiveVariables({3});
    Pointer<Edge> edge(new Edge);
    original.addUrgentEdge(edge.get());

    Location copy(original);
    EXPECT_EQ(copy.activeClocks, original.activeClocks);
    EXPECT_NE(copy.activeClocks.data(), original.activeClocks.data());
    // The edge has three holders: the local pointer, original's urgentEdges and copy's
    // urgentEdges. So the copy shares the Edge, while its activeClocks gets its own buffer.
    EXPECT_EQ(edge->getReferenceCount(), 3);

    Location other(9, 9, 9, "Z", false, false);
    other = original;
    // Zeroing the first word of other drops clock 1 there, yet original still reports it, so
    // assignment also copies the words rather than sharing them.
    other.activeClocks[0] = 0;
    EXPECT_TRUE(original.isActive(1));
    EXPECT_EQ(other.name, "A");

    Location& alias = original;
    // Self-assignment through a reference must leave every field as it was, including clock 40 in
    // the second word.
    original = alias;
    EXPECT_TRUE(original.isActive(1));
    EXPECT_TRUE(original.isActive(40));
    EXPECT_EQ(original.urgentEdges.size(), 1u);
    EXPECT_EQ(original.liveVariables, (std::set<uint32_t>{3}));
}

TEST(LocationTest, ActiveClocks)
{
    Location location(0, 0, 0, "A", false, false);
    location.extrapolation.addLowerBound(5, -7);  // only a negative lower bound
    location.extrapolation.addUpperBound(32, 0);
    location.extrapolation.addUpperBound(3, ExtrapolationInfo::noBound); // an entry that bounds nothing
    // 33 clocks make 2 words. Clock 0 is expected active with no bound, clock 5 through a negative
    // lower bound and clock 32 through an upper bound of 0. The noBound entry leaves clock 3
    // inactive.
    location.computeActiveClocks(33);
    EXPECT_EQ(location.activeClocks.size(), 2u);
    for (uint32_t clock = 0; clock < 33; ++clock) {
        EXPECT_EQ(location.isActive(clock), clock == 0 || clock == 5 || clock == 32) << clock;
    }
    // 32 clocks fit in one word, so recomputing shrinks the vector.
    location.computeActiveClocks(32);
    EXPECT_EQ(location.activeClocks.size(), 1u);
}

TEST(LocationTest, LiveVariables)
{
    Location location(0, 0, 0, "A", false, false);
    // The invariant's Touching set {1, 2} becomes live, so adding 2 again reports no growth, as
    // does an empty list.
    EXPECT_TRUE(location.setInvariant(new Touching({1, 2}), "x > 1"));
    EXPECT_FALSE(location.addLiveVariables({2}));
    EXPECT_FALSE(location.addLiveVariables({}));
    EXPECT_TRUE(location.addLiveVariables({2, 7}));
    EXPECT_EQ(location.liveVariables, (std::set<uint32_t>{1, 2, 7}));
    // 4 is excluded and 7 is already live, so nothing is added and false comes back. With 8 the
    // set grows and true is returned.
    EXPECT_FALSE(location.addLiveVariablesExcept({4, 7}, {4}));
    EXPECT_TRUE(location.addLiveVariablesExcept({4, 8}, {4}));
    EXPECT_EQ(location.liveVariables, (std::set<uint32_t>{1, 2, 7, 8}));
}

TEST(LocationTest, ChannelSetsAreSizedByTheTable)
{
    clearChannels();
    for (int c = 0; c < 33; ++c) {
        addChannel(false, false, "c");
    }
    Location location(0, 0, 0, "A", false, false);
    // With 33 channels both vectors get 2 words. Channel numbers are 1-based: 33 maps to bit 0 of
    // send word 1, and -1, a receive on channel 1, maps to bit 0 of receive word 0.
    location.resetChannels();
    EXPECT_EQ(location.channels.send.size(), 2u);
    EXPECT_EQ(location.urgentChannels.receive.size(), 2u);
    location.channels.setChannel(33);
    location.channels.setChannel(-1);
    EXPECT_EQ(location.channels.send[1], 1u);
    EXPECT_EQ(location.channels.receive[0], 1u);
    // clearSend and clearReceive take the 0-based bit, so 32 is channel 33 and 0 is channel 1,
    // which empties both sets.
    location.channels.clearSend(32);
    location.channels.clearReceive(0);
    EXPECT_FALSE(location.channels.any());
    clearChannels();
}

TEST(LocationVariableTest, TestsTheProcessLocation)
{
    System system;
    Location* a = system.addLocation(0, 0, "A", false, true);
    Location* b = system.addLocation(0, 1, "B", false, false);
    Location* c = system.addLocation(0, 2, "C", true, false);
    Variable* atA = system.addLocationVariable(0, a);
    Variable* atB = system.addLocationVariable(0, b);
    Variable* atC = system.addLocationVariable(0, c);
    TestState state;
    // Only location B of process 0 is in the state, so the variable for A evaluates to 0 and the
    // one for B to 1.
    state.locations = {b};
    EXPECT_EQ(atA->evaluate(&state), 0);
    EXPECT_EQ(atB->getValue(&state), 1);
    // Location variables cannot be written: setValue must throw Bug with exactly this text.
    try {
        atB->setValue(&state, 1);
        ADD_FAILURE() << "accepted";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "Variable::setValue() should never be called.");
    }
    std::ostringstream out;
    uint32_t index = 7;
    for (Variable* v : {atA, atB, atC}) {
        // Copies of each variable are registered at 7, 8 and 9 so the printed index is known. The
        // flag slot shows urgent, nothing or committed according to how the location was added.
        LocationVariable row(v->getName(), 0, static_cast<LocationVariable*>(v)->getLocation());
        row.registerAt(index++);
        row.print(out);
        out << '\n';
    }
    EXPECT_EQ(out.str(), "7:location:urgent:A\n8:location::B\n9:location:committed:C\n");
}
