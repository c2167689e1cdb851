// Equivalence and the compatibility relations over declared types.

#include "CheckedModel.h"

#include "typechecker/TypeChecker.h"
#include "typechecker/TypePredicates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;
using typechecker_test::CheckedModel;
using Texts = std::vector<std::string>;

namespace
{
    // Fixture whose declarations give every test the same set of named variables, typedefs and
    // functions to look up by name.
    class TypeRelationsTest : public ::testing::Test
    {
    protected:
        CheckedModel model;

        void SetUp() override
        {
            // The declarations come in contrasting pairs: r5 and r6 differ only in upper bound, S
            // is a named scalar set while t1, t2 and ta use unnamed scalar[2], RA and RC have the
            // same fields while RB renames one, and each function takes a different channel class
            // or an int reference.
            ASSERT_EQ(0, model.read("int[0,5] r5; int[0,5] q5; int[0,6] r6; const int n = 1; int i; bool b;"
                                    "int a3[3]; int b3[3]; int a4[4]; int arr3[3];"
                                    "typedef scalar[2] S; S s1; S s2; scalar[2] t1; scalar[2] t2;"
                                    "int sa[S]; int sb[S]; int ta[scalar[2]];"
                                    "typedef struct { int a; int b; } RA; typedef struct { int a; int c; } RB;"
                                    "typedef struct { int a; int b; } RC; RA ra; RB rb; RC rc;"
                                    "chan c; urgent chan u; broadcast chan bc; clock x;"
                                    "void plain(chan &p) { } void hurry(urgent chan &p) { }"
                                    "void many(broadcast chan &p) { } void byRef(int &p) { }"));
            // Any parse or type error here would make every later expectation meaningless, so
            // setup stops.
            ASSERT_EQ(Texts{}, model.errors());
        }
    };

    // One row of expected results for an ordered pair of variables a and b.
    struct RelationCase
    {
        const char* a;
        const char* b;
        bool equivalent;
        bool eqCompatible;
        bool assignable;  // b's value to a
    };

    TEST_F(TypeRelationsTest, EquivalenceAndCompatibility)
    {
        TypeChecker checker(&model.system);
        // For example, r5 and r6 are not equivalent because their ranges differ, yet they are
        // comparable and assignable. x = i is allowed but i = x is not.
        const RelationCase cases[] = {
                {"r5", "q5", true, true, true},
                {"r5", "r6", false, true, true},
                {"r5", "n", true, true, true},
                {"r5", "i", false, true, true},
                {"i", "b", false, true, true},
                {"b", "i", false, true, true},
                {"a3", "b3", true, true, true},
                {"a3", "a4", false, false, false},
                {"s1", "s2", true, true, true},
                {"t1", "t2", false, false, false},
                {"s1", "t1", false, false, false},
                {"sa", "sb", true, true, true},
                {"sa", "ta", false, false, false},
                {"ra", "rc", true, true, true},
                {"ra", "rb", false, false, false},
                {"c", "c", true, true, true},
                {"c", "u", false, false, false},
                {"x", "x", true, true, true},
                {"x", "i", false, false, true},
                {"i", "x", false, false, false},
        };
        for (const RelationCase& c : cases) {
            const type_t a = model.typeOf(c.a);
            const type_t b = model.typeOf(c.b);
            // Equivalence is checked in both orders because each row expects the same answer
            // either way. Assignment is checked only in the a-receives-b direction.
            EXPECT_EQ(c.equivalent, checker.areEquivalent(a, b)) << c.a << " " << c.b;
            EXPECT_EQ(c.equivalent, checker.areEquivalent(b, a)) << c.b << " " << c.a;
            EXPECT_EQ(c.eqCompatible, checker.areEqCompatible(a, b)) << c.a << " " << c.b;
            // Each row expects inline-if compatibility to match equality compatibility.
            EXPECT_EQ(c.eqCompatible, checker.areInlineIfCompatible(a, b)) << c.a << " " << c.b;
            EXPECT_EQ(c.assignable, checker.areAssignmentCompatible(a, b)) << c.a << " = " << c.b;
        }
    }

    TEST_F(TypeRelationsTest, ClockTargetsTakeEveryNumber)
    {
        TypeChecker checker(&model.system);
        // Built from bare kinds, with no declared variables.
        const type_t clock = type_t::create(CLOCK);
        for (kind_t value : {INT, BOOL, DOUBLE, REAL_EXPRESSION, CLOCK}) {
            EXPECT_TRUE(checker.areAssignmentCompatible(clock, type_t::create(value))) << value;
        }
        // DIFF is the only kind tested that a clock target rejects.
        EXPECT_FALSE(checker.areAssignmentCompatible(clock, type_t::create(DIFF)));
        EXPECT_FALSE(checker.areAssignmentCompatible(type_t::create(INT), clock));
        EXPECT_FALSE(checker.areAssignmentCompatible(type_t::create(INT), type_t::create(REAL_EXPRESSION)));
    }

    TEST_F(TypeRelationsTest, ScalarSetsAreTheSameThroughPrefixes)
    {
        const type_t s = model.typeOf("s1");
        // Wrapping s in a const, meta or reference prefix is expected to leave it the same scalar
        // set, with s on either side.
        for (kind_t prefix : {CONSTANT, META, REF}) {
            EXPECT_TRUE(isSameScalarType(type_t::createPrefix(s, prefix), s)) << prefix;
            EXPECT_TRUE(isSameScalarType(s, type_t::createPrefix(s, prefix))) << prefix;
        }
        // A named type and an unnamed one never are.
        EXPECT_FALSE(isSameScalarType(s, s[0]));
        // Two separately written scalar[2] types are distinct, even with the same size.
        EXPECT_FALSE(isSameScalarType(model.typeOf("t1"), model.typeOf("t2")));
    }

    TEST_F(TypeRelationsTest, ArgumentsFollowTheChannelClassesAndReferences)
    {
        TypeChecker checker(&model.system);
        // An urgent parameter accepts all three channel classes, a broadcast parameter rejects
        // urgent, and a plain one accepts only plain. An int reference accepts only int lvalues,
        // so it rejects the constant n, i + 1, bool b and ranged r5, but accepts arr3[0].
        const std::pair<const char*, bool> cases[] = {
                {"plain(c)", true},  {"plain(u)", false}, {"plain(bc)", false}, {"hurry(c)", true},
                {"hurry(u)", true},  {"hurry(bc)", true}, {"many(bc)", true},   {"many(c)", true},
                {"many(u)", false},  {"byRef(i)", true},  {"byRef(n)", false},  {"byRef(i + 1)", false},
                {"byRef(b)", false}, {"byRef(r5)", false}, {"byRef(arr3[0])", true},
        };
        for (const auto& c : cases) {
            const expression_t call = model.parse(c.first);
            EXPECT_EQ(c.second, checker.checkExpression(call)) << c.first;
            // A rejected call must report exactly one incompatible-argument diagnostic, and an
            // accepted call none.
            EXPECT_EQ(c.second ? Texts{} : Texts{"$Incompatible_argument"}, model.errors()) << c.first;
            // Clearing keeps the next case's error list limited to its own diagnostics.
            model.clearDiagnostics();
        }
    }
}
