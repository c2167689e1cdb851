/*
 * Unit tests for each Variable kind, run against a TestState so the slot a write lands in can be
 * read back directly. They cover range-checked writes and adds that wrap around, and bit variables
 * that share one word. They also cover a static value seen from every state, clocks whose value is
 * their index, and refused writes on constants. The last checks are registration and the one-line
 * text each kind prints.
 */
#include "runtime/Variable.h"

#include "base/Exceptions.h"
#include "TestState.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

using base::Pointer;

TEST(StateVariableTest, KeepsItsValueWithinItsRange)
{
    TestState state;
    // The range is 0 to 3, and the value is stored in variables[2].
    StateVariable v(0, 0, 3, "v", 2);
    state.variables[2] = 1;
    // Values just outside the range and both int32 extremes are refused, and each refusal must
    // leave the stored value as it was.
    const struct
    {
        int32_t value;
        bool accepted;
    } cases[] = {{4, false}, {-1, false}, {INT_MAX, false}, {INT_MIN, false}, {0, true}, {3, true}};
    for (const auto& c : cases) {
        int32_t before = state.variables[2];
        EXPECT_EQ(v.setValue(&state, c.value), c.accepted) << c.value;
        EXPECT_EQ(state.variables[2], c.accepted ? c.value : before) << c.value;
        EXPECT_EQ(v.evaluate(&state), state.variables[2]);
    }
}

TEST(StateVariableTest, AddValueStopsAtTheUpperBound)
{
    TestState state;
    StateVariable v(0, 0, 3, "v", 0);
    state.variables[0] = 3;
    // 3 + 1 leaves the range, so the add is refused and the value stays 3; 3 - 2 = 1 is accepted.
    EXPECT_FALSE(v.addValue(&state, 1));
    EXPECT_EQ(state.variables[0], 3);
    EXPECT_TRUE(v.addValue(&state, -2));
    EXPECT_EQ(state.variables[0], 1);
}

TEST(StateVariableTest, AddValueWrapsWithoutOverflow)
{
    TestState state;
    // Over the full int32 range an add wraps instead of being refused, so INT_MAX + 1 becomes
    // INT_MIN.
    StateVariable wide(0, INT_MIN, INT_MAX, "w", 0);
    state.variables[0] = INT_MAX;
    EXPECT_TRUE(wide.addValue(&state, 1));
    EXPECT_EQ(state.variables[0], INT_MIN);
    // Through the base class's addValue as well.
    MetaVariable meta(0, INT_MIN, INT_MAX, "m", 1);
    state.metaVariables[1] = INT_MIN;
    EXPECT_TRUE(meta.addValue(&state, -1));
    EXPECT_EQ(state.metaVariables[1], INT_MAX);
}

TEST(MetaVariableTest, LivesInTheMetaVariables)
{
    TestState state;
    // The value lives in slot 1 of the meta variables, so variables[1] must stay 0.
    MetaVariable m(0, 0, 9, "m", 1);
    EXPECT_TRUE(m.setValue(&state, 9));
    EXPECT_FALSE(m.setValue(&state, 10));
    EXPECT_EQ(state.metaVariables[1], 9);
    EXPECT_EQ(state.variables[1], 0);
    EXPECT_EQ(m.evaluate(&state), 9);
}

TEST(BitVariableTest, BitsOfOneWordAreIndependent)
{
    TestState state;
    // Both bits live in variables[1], as bit 0 and bit 31.
    StateBitVariable low("b[0]", 0, false, 1);
    StateBitVariable high("b[31]", 31, true, 1);
    // Any non-zero value sets the bit: 5 sets bit 31 alone, giving 0x80000000, and -3 then adds
    // bit 0.
    EXPECT_TRUE(high.setValue(&state, 5));
    EXPECT_EQ(static_cast<uint32_t>(state.variables[1]), 0x80000000u);
    EXPECT_TRUE(low.setValue(&state, -3));
    EXPECT_EQ(static_cast<uint32_t>(state.variables[1]), 0x80000001u);
    EXPECT_TRUE(high.setValue(&state, 0));
    EXPECT_EQ(state.variables[1], 1);
    EXPECT_EQ(low.evaluate(&state), 1);
    EXPECT_EQ(high.evaluate(&state), 0);
    // Any non-zero value sets a bit: 0 - 1 is accepted.
    EXPECT_TRUE(high.addValue(&state, -1));
    EXPECT_EQ(high.evaluate(&state), 1);
    // This is bit 3 of metaVariables[0], so setting it gives 8.
    MetaBitVariable meta("c", 3, true, 0);
    EXPECT_TRUE(meta.setValue(&state, 1));
    EXPECT_EQ(state.metaVariables[0], 8);
    EXPECT_EQ(state.variables[0], 0);
}

TEST(StaticVariableTest, OneValueForEveryState)
{
    TestState first;
    TestState second;
    // The value starts at -2 in every state. A write through one state is seen through the other,
    // and 3, which lies outside -2..2, is refused.
    StaticVariable s(-2, 2, "s");
    EXPECT_EQ(s.evaluate(&second), -2);
    EXPECT_TRUE(s.setValue(&first, 2));
    EXPECT_EQ(s.evaluate(&second), 2);
    EXPECT_FALSE(s.setValue(&second, 3));
    EXPECT_EQ(s.evaluate(&first), 2);
}

TEST(ClockVariableTest, ValueIsTheIndexAndWritingResets)
{
    TestState state;
    // getValue and evaluate give the clock's index 2, not the stored 9, while setValue resets that
    // clock.
    ClockVariable x("x", 2);
    state.clocks[2] = 9;
    EXPECT_EQ(x.getValue(&state), 2);
    EXPECT_TRUE(x.setValue(&state, 5));
    EXPECT_EQ(state.clocks[2], 5);
    EXPECT_EQ(x.evaluate(&state), 2);
}

TEST(ClockVariableTest, RefusesValuesNoZoneBoundHolds)
{
    TestState state;
    ClockVariable x("x", 1);
    const struct
    {
        int32_t value;
        bool accepted;
    } cases[] = {{-1, false}, {INT_MIN, false}, {1073741823, false}, {2000000000, false},
                 {INT_MAX, false}, {0, true}, {1073741822, true}};
    for (const auto& c : cases) {
        state.clocks[1] = 17;
        EXPECT_EQ(x.setValue(&state, c.value), c.accepted) << c.value;
        EXPECT_EQ(state.clocks[1], c.accepted ? c.value : 17) << c.value;
    }
}

TEST(VariableTest, ConstantsRefuseWriting)
{
    TestState state;
    // Both kinds throw Bug on setValue and on addValue, yet the constant still evaluates to 5.
    Pointer<Variable> constants[] = {new ConstantVariable(5), new Variable(true, 1, 1, 1, "c")};
    for (const Pointer<Variable>& v : constants) {
        try {
            v->setValue(&state, 1);
            ADD_FAILURE() << "setValue accepted";
        } catch (const Bug& bug) {
            EXPECT_STREQ(bug.what(), "Variable::setValue() should never be called.");
        }
        EXPECT_THROW(v->addValue(&state, 0), Bug);
    }
    EXPECT_EQ(constants[0]->evaluate(&state), 5);
}

TEST(VariableTest, RegisteringSetsTheIndexAndTheReadSet)
{
    StateVariable v(0, 0, 1, "v", 0);
    EXPECT_EQ(v.getIndex(), 0u);
    EXPECT_TRUE(v.reads.empty());
    v.registerAt(4);
    EXPECT_EQ(v.getIndex(), 4u);
    EXPECT_EQ(v.reads, (std::set<uint32_t>{4}));
}

TEST(VariableTest, PrintsOneRowPerKind)
{
    const struct
    {
        Pointer<Variable> variable;
        uint32_t index;
        const char* row;
    } cases[] = {
        {new StateVariable(1, 0, 3, "x", 2), 4, "4:var:0:3:1:2:x"},
        {new MetaVariable(0, 0, 9, "m", 1), 5, "5:meta:0:9:0:1:m"},
        {new ClockVariable("x", 1), 1, "1:clock:1:x"},
        {new ConstantVariable(5), 0, "0:const:5"},
        {new StaticVariable(-2, 2, "s"), 6, "6:static:-2:2:s"},
        {new StateBitVariable("b[0]", 0, true, 0), 3, "3:var:0:1:1:0:b[0]"},
        {new MetaBitVariable("f[2]", 2, false, 7), 8, "8:meta:0:1:0:7:f[2]"},
        {new StateVariable(-5, -5, -1, "n", -1), 2, "2:var:-5:-1:-5:4294967295:n"},
        {new Variable(false, 0, 0, 0, "u"), 9, "9:unknown\n"},
    };
    // Each row starts with the registered index, so every variable is registered first. Bit
    // variables print as a 0..1 range, and a slot of -1 prints as 4294967295. An unknown kind
    // prints only its index and "unknown", followed by a newline.
    for (const auto& c : cases) {
        c.variable->registerAt(c.index);
        std::ostringstream out;
        out << *c.variable;
        EXPECT_EQ(out.str(), c.row);
    }
}
