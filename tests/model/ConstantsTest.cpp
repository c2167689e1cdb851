/*
 * Checks the expression-kind constants against one table, where each row gives a kind's number,
 * name, arity and printing precedence. The tests walk the table to check that the kinds number
 * densely from 0 to 145, and that getArity, getPrecedence and hasPrecedence agree with every row.
 * They also check that numbers outside the kinds get arity 0 and no precedence, and that the group
 * predicates match fixed ranges of numbers. Adding a kind means adding a row and updating both the
 * count 146 and the range bounds in the group test.
 */
#include "model/Constants.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <iterator>
#include <set>

using namespace ZALT::Constants;

namespace
{
    constexpr int32_t N = VARIABLE_ARITY;
    constexpr int32_t NONE = NO_PRECEDENCE;

    // One row of the table. value is the integer the enumerator must have, and name is used only
    // to label failures.
    struct KindRow
    {
        int32_t value;
        kind_t kind;
        const char* name;
        int32_t arity;
        int32_t precedence;
    };

    // Every kind with its fixed number, the number of sub-expressions of a
    // node of that kind (N: the count the node holds) and its printing
    // precedence (NONE: cannot be printed).
    const KindRow kinds[] = {
        {0, PLUS, "PLUS", 2, 70},
        {1, MINUS, "MINUS", 2, 70},
        {2, MULT, "MULT", 2, 80},
        {3, DIV, "DIV", 2, 80},
        {4, MOD, "MOD", 2, 80},
        {5, BIT_AND, "BIT_AND", 2, 37},
        {6, BIT_OR, "BIT_OR", 2, 30},
        {7, XOR, "XOR", 2, 35},
        {8, LSHIFT, "LSHIFT", 2, 60},
        {9, RSHIFT, "RSHIFT", 2, 60},
        {10, AND, "AND", 2, 25},
        {11, OR, "OR", 2, 20},
        {12, MIN, "MIN", 2, 55},
        {13, MAX, "MAX", 2, 55},
        {14, RATE, "RATE", 1, 100},
        {15, FRACTION, "FRACTION", 2, 14},
        {16, LT, "LT", 2, 50},
        {17, LE, "LE", 2, 50},
        {18, EQ, "EQ", 2, 40},
        {19, NEQ, "NEQ", 2, 40},
        {20, GE, "GE", 2, 50},
        {21, GT, "GT", 2, 50},
        {22, SIMULATION_LE, "SIMULATION_LE", 2, 50},
        {23, SIMULATION_GE, "SIMULATION_GE", 2, 50},
        {24, REFINEMENT_LE, "REFINEMENT_LE", 2, 50},
        {25, REFINEMENT_GE, "REFINEMENT_GE", 2, 50},
        {26, COMPOSITION, "COMPOSITION", N, 7},
        {27, CONJUNCTION, "CONJUNCTION", N, 7},
        {28, QUOTIENT, "QUOTIENT", 2, 7},
        {29, NOT, "NOT", 1, 90},
        {30, FORALL, "FORALL", 2, 8},
        {31, EXISTS, "EXISTS", 2, 8},
        {32, SUM, "SUM", 2, 8},
        {33, COS, "COS", 1, 100},
        {34, SIN, "SIN", 1, 100},
        {35, LOG, "LOG", 1, 100},
        {36, EXP, "EXP", 1, 100},
        {37, SQRT, "SQRT", 1, 100},
        {38, RANDOM, "RANDOM", 1, 100},
        {39, ASSIGN, "ASSIGN", 2, 10},
        {40, ASSPLUS, "ASSPLUS", 2, 10},
        {41, ASSMINUS, "ASSMINUS", 2, 10},
        {42, ASSDIV, "ASSDIV", 2, 10},
        {43, ASSMOD, "ASSMOD", 2, 10},
        {44, ASSMULT, "ASSMULT", 2, 10},
        {45, ASSAND, "ASSAND", 2, 10},
        {46, ASSOR, "ASSOR", 2, 10},
        {47, ASSXOR, "ASSXOR", 2, 10},
        {48, ASSLSHIFT, "ASSLSHIFT", 2, 10},
        {49, ASSRSHIFT, "ASSRSHIFT", 2, 10},
        {50, EF, "EF", 1, 6},
        {51, EG, "EG", 1, 6},
        {52, AF, "AF", 1, 6},
        {53, AG, "AG", 1, 6},
        {54, LEADSTO, "LEADSTO", 2, 5},
        {55, A_UNTIL, "A_UNTIL", 2, 7},
        {56, A_WEAKUNTIL, "A_WEAKUNTIL", 2, 7},
        {57, AG_MULT, "AG_MULT", 1, 6},
        {58, EF_MULT, "EF_MULT", 1, 6},
        {59, AG_AND_AF, "AG_AND_AF", 2, 7},
        {60, PROPERTY_KIND_60, "PROPERTY_KIND_60", 1, NONE},
        {61, PROBA_MIN_BOX, "PROBA_MIN_BOX", 4, 3},
        {62, PROBA_MIN_DIAMOND, "PROBA_MIN_DIAMOND", 4, 3},
        {63, PROBA_BOX, "PROBA_BOX", 4, 3},
        {64, PROBA_DIAMOND, "PROBA_DIAMOND", 4, 3},
        {65, PROBA_CMP, "PROBA_CMP", 8, NONE},
        {66, PROBA_EXP, "PROBA_EXP", 5, 3},
        {67, SIMULATE, "SIMULATE", N, 50},
        {68, SIMULATE_WITH_PREDICATE, "SIMULATE_WITH_PREDICATE", N, NONE},
        {69, BOX, "BOX", 0, NONE},
        {70, DIAMOND, "DIAMOND", 0, NONE},
        {71, CONTROL, "CONTROL", 1, 3},
        {72, SET_CONTROL, "SET_CONTROL", 2, 3},
        {73, EF_CONTROL, "EF_CONTROL", 1, 3},
        {74, CONTROL_T2, "CONTROL_T2", 3, 3},
        {75, CONTROL_T1, "CONTROL_T1", 2, 3},
        {76, CONTROL_T0, "CONTROL_T0", 1, 3},
        {77, TIO_PROPERTY, "TIO_PROPERTY", 2, 7},
        {78, RESTRICTION, "RESTRICTION", 2, 60},
        {79, IMPLEMENTATION, "IMPLEMENTATION", 1, 7},
        {80, SPECIFICATION, "SPECIFICATION", 1, 7},
        {81, STRUCT_COMPOSITION, "STRUCT_COMPOSITION", N, 7},
        {82, SUP, "SUP", 2, 3},
        {83, INF, "INF", 2, 3},
        {84, SCENARIO, "SCENARIO", 1, 5},
        {85, SCENARIO_BOUNDS, "SCENARIO_BOUNDS", 2, 5},
        {86, IDENTIFIER, "IDENTIFIER", 0, 110},
        {87, CONSTANT, "CONSTANT", 0, 110},
        {88, ARRAY, "ARRAY", 2, 100},
        {89, POSTINCREMENT, "POSTINCREMENT", 1, 100},
        {90, PREINCREMENT, "PREINCREMENT", 1, 100},
        {91, POSTDECREMENT, "POSTDECREMENT", 1, 100},
        {92, PREDECREMENT, "PREDECREMENT", 1, 100},
        {93, UNARY_MINUS, "UNARY_MINUS", 1, 90},
        {94, LIST, "LIST", N, -1},
        {95, DOT, "DOT", 1, 100},
        {96, INLINEIF, "INLINEIF", 3, 15},
        {97, COMMA, "COMMA", 2, 4},
        {98, SYNC, "SYNC", 1, 0},
        {99, DEADLOCK, "DEADLOCK", 0, 110},
        {100, FUNCALL, "FUNCALL", N, 110},
        {101, DOUBLE, "DOUBLE", 0, 100},
        {102, UNKNOWN, "UNKNOWN", 0, NONE},
        {103, VOID_TYPE, "VOID_TYPE", 0, NONE},
        {104, CLOCK, "CLOCK", 0, NONE},
        {105, INT, "INT", 0, NONE},
        {106, BOOL, "BOOL", 0, NONE},
        {107, SCALAR, "SCALAR", 0, NONE},
        {108, LOCATION, "LOCATION", 0, NONE},
        {109, CHANNEL, "CHANNEL", 0, NONE},
        {110, COST, "COST", 0, NONE},
        {111, INVARIANT, "INVARIANT", 0, NONE},
        {112, INVARIANT_WITH_RATES, "INVARIANT_WITH_RATES", 0, NONE},
        {113, GUARD, "GUARD", 0, NONE},
        {114, DIFF, "DIFF", 0, NONE},
        {115, CONSTRAINT, "CONSTRAINT", 0, NONE},
        {116, REAL_EXPRESSION, "REAL_EXPRESSION", 0, NONE},
        {117, FORMULA, "FORMULA", 0, NONE},
        {118, BRANCHPOINT, "BRANCHPOINT", 0, NONE},
        {119, NUMBER, "NUMBER", 0, NONE},
        {120, TIOGRAPH, "TIOGRAPH", 0, NONE},
        {121, INSTANCE_LINE, "INSTANCE_LINE", 0, NONE},
        {122, MESSAGE, "MESSAGE", 0, NONE},
        {123, CONDITION, "CONDITION", 0, NONE},
        {124, UPDATE, "UPDATE", 0, NONE},
        {125, RANGE, "RANGE", 0, NONE},
        {126, LABEL, "LABEL", 0, NONE},
        {127, STRUCT, "STRUCT", 0, NONE},
        {128, REF, "REF", 0, NONE},
        {129, URGENT, "URGENT", 0, NONE},
        {130, COMMITTED, "COMMITTED", 0, NONE},
        {131, BROADCAST, "BROADCAST", 0, NONE},
        {132, TYPEDEF, "TYPEDEF", 0, NONE},
        {133, PROCESS, "PROCESS", 0, NONE},
        {134, PROCESS_SET, "PROCESS_SET", 0, NONE},
        {135, INSTANCE, "INSTANCE", 0, NONE},
        {136, META, "META", 0, NONE},
        {137, FUNCTION, "FUNCTION", 0, NONE},
        {138, LSC_INSTANCE, "LSC_INSTANCE", 0, NONE},
        {139, MITL_FORMULA, "MITL_FORMULA", 1, -1},
        {140, MITL_RELEASE, "MITL_RELEASE", 4, -1},
        {141, MITL_UNTIL, "MITL_UNTIL", 4, -1},
        {142, MITL_CONJ, "MITL_CONJ", 2, -1},
        {143, MITL_DISJ, "MITL_DISJ", 2, -1},
        {144, MITL_NEXT, "MITL_NEXT", 1, -1},
        {145, MITL_ATOM, "MITL_ATOM", 1, -1},
    };
}

TEST(ConstantsTest, EveryNumberFrom0To145IsOneKind)
{
    // One row per number from 0 to 145.
    ASSERT_EQ(std::size(kinds), 146u);
    // Collects the values so that duplicates show up as a set smaller than 146.
    std::set<int32_t> seen;
    for (const KindRow& row : kinds) {
        SCOPED_TRACE(row.name);
        // Pins the numbering: reordering the enumerators changes these values and fails here.
        EXPECT_EQ(static_cast<int32_t>(row.kind), row.value);
        EXPECT_TRUE(isKind(row.value));
        seen.insert(row.value);
    }
    EXPECT_EQ(seen.size(), 146u);
    // The neighbours just outside the range are rejected, so the 146 distinct accepted values are
    // exactly 0 to 145.
    EXPECT_FALSE(isKind(-1));
    EXPECT_FALSE(isKind(146));
}

TEST(ConstantsTest, ArityMatchesTheKindTable)
{
    for (const KindRow& row : kinds) {
        SCOPED_TRACE(row.name);
        // Kinds with a variable count expect VARIABLE_ARITY here, not the count of any one node.
        EXPECT_EQ(getArity(row.kind), row.arity);
    }
}

TEST(ConstantsTest, PrecedenceMatchesTheKindTable)
{
    for (const KindRow& row : kinds) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(getPrecedence(row.kind), row.precedence);
        // hasPrecedence must be false exactly for the rows whose precedence is NO_PRECEDENCE.
        EXPECT_EQ(hasPrecedence(row.kind), row.precedence != NONE);
    }
}

TEST(ConstantsTest, NumbersOutsideTheKindsHaveNoSubExpressionsAndNoPrecedence)
{
    // Includes both ends of the int32_t range along with the near neighbours -1 and 146. Each must
    // give arity 0 and no precedence.
    for (int32_t number : {-1, 146, 1000, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(getArity(number), 0);
        EXPECT_FALSE(hasPrecedence(number));
    }
}

TEST(ConstantsTest, GroupsAreTheContiguousRanges)
{
    for (const KindRow& row : kinds) {
        SCOPED_TRACE(row.name);
        // Assignments run from ASSIGN at 39 to ASSRSHIFT at 49.
        EXPECT_EQ(isAssignment(row.kind), row.value >= 39 && row.value <= 49);
        // The four increment and decrement kinds, 89 to 92.
        EXPECT_EQ(isIncrementOrDecrement(row.kind), row.value >= 89 && row.value <= 92);
        // Type kinds run from UNKNOWN at 102 to LSC_INSTANCE at 138.
        EXPECT_EQ(isTypeKind(row.kind), row.value >= 102 && row.value <= 138);
        // MITL kinds run from 139 to the last kind, 145.
        EXPECT_EQ(isMitlKind(row.kind), row.value >= 139);
    }
}
