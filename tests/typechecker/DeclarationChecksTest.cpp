// Declared types, initialisers and function bodies of whole models.

#include "CheckedModel.h"

#include "model/Statement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;
using typechecker_test::CheckedModel;
using Texts = std::vector<std::string>;

namespace
{
    // One model text with the checker's error messages in the order they are reported.
    struct DeclarationCase
    {
        const char* text;
        Texts errors;
    };

    // Builder faults of the texts are dropped; the checker's reports stay.
    void expectCheckerReports(const DeclarationCase& c, const std::string& prelude = "")
    {
        CheckedModel model;
        // The read's status is ignored, so texts the builder rejects are still checked; check then
        // drops the builder's diagnostics.
        model.read(prelude + c.text);
        model.check();
        EXPECT_EQ(c.errors, model.errors()) << c.text;
    }

    TEST(DeclaredTypeTest, FaultsOfDeclaredTypes)
    {
        // meta is accepted on an int but refused on a channel. A record with a clock field is
        // refused even without const or meta. For "meta chan mca[bool]" the size error comes
        // before the prefix error. A range bound that is a bool yields two errors, a plain
        // variable bound yields one, and a const bound is accepted.
        const DeclarationCase cases[] = {
                {"meta chan mc;", {"$This_type_cannot_be_declared_const_or_meta"}},
                {"meta int mi;", {}},
                {"const int[0,5] k = 1;", {}},
                {"typedef struct { int a; clock c; } Bad; Bad bad;", {"$This_type_cannot_be_declared_const_or_meta"}},
                {"int ai[bool];", {"$Invalid_array_size"}},
                {"meta chan mca[bool];", {"$Invalid_array_size", "$This_type_cannot_be_declared_const_or_meta"}},
                {"bool bb; int[0, bb] rb;", {"$Integer_expected", "$Must_be_computable_at_compile_time"}},
                {"int v; int[0, v] rv;", {"$Must_be_computable_at_compile_time"}},
                {"const int N = 4; int[1, N] rn;", {}},
        };
        for (const DeclarationCase& c : cases) {
            expectCheckerReports(c);
        }
    }

    TEST(DeclaredTypeTest, ConstantClockIsRefused)
    {
        // The grammar has no constant clocks; other readers may build one.
        CheckedModel model;
        // The clock type is given start 4 so the test can check that the error is placed at the
        // type, not at the declaration.
        const type_t clock = type_t::create(CLOCK, position_t(4, 9));
        // The constant prefix is built directly on the type, since no model text can produce it.
        model.system.addVariable(model.system.getGlobalDeclarations(), type_t::createPrefix(clock, CONSTANT), "cx",
                                 expression_t());
        model.check();
        EXPECT_EQ(Texts{"$This_type_cannot_be_declared_const_or_meta"}, model.errors());
        EXPECT_EQ(4, model.system.getErrors().at(0).start);
    }

    TEST(DeclaredTypeTest, RecordFieldIsBlamedAtItsOwnType)
    {
        CheckedModel model;
        model.read("typedef struct { int a; clock c; } Bad; Bad bad;");
        model.check();
        ASSERT_EQ(1u, model.system.getErrors().size());
        // stripPrefixes removes the declared type's prefixes, and child 1 is the second field,
        // "clock c". The single error must span exactly this field's type.
        const type_t field = model.typeOf("bad").stripPrefixes().getChild(1);
        ASSERT_EQ(CLOCK, field.getKind());
        EXPECT_EQ(field.getPosition().start, model.system.getErrors()[0].start);
        EXPECT_EQ(field.getPosition().end, model.system.getErrors()[0].end);
    }

    TEST(InitialiserTest, ListsAreCheckedAgainstTheDeclaredType)
    {
        const std::string prelude = "typedef struct { int a; int b; } Rec;";
        // In "{ b: 1, 2 }" the named b fills the second field, so the positional 2 runs past the
        // end and a is never set: too many elements, then incomplete. Named fields may come in any
        // order. A short list is accepted for an int array, but a record list must be complete,
        // and so must each record inside an array. A plain 1 for a record counts as incomplete,
        // and a record given to an int is an invalid initialiser.
        const DeclarationCase cases[] = {
                {"Rec r = { b: 1, 2 };", {"$Too_many_elements_in_initialiser", "$Incomplete_initialiser"}},
                {"Rec r = { a: 1, a: 2 };", {"$Multiple_initialisers_for_field", "$Incomplete_initialiser"}},
                {"Rec r = { c: 1, 2 };", {"$Unknown_field", "$Incomplete_initialiser"}},
                {"Rec r = { b: 1, a: 2 };", {}},
                {"Rec r = { 1, 2 };", {}},
                {"int a[3] = { 1, 2 };", {}},
                {"int a[3] = { 1, x: 2, 3 };", {"$Field_name_not_allowed_in_array_initialiser"}},
                {"Rec rs[2] = { { 1, 2 }, { a: 3 } };", {"$Incomplete_initialiser"}},
                {"Rec r = 1;", {"$Incomplete_initialiser"}},
                {"const Rec r = { 1, 2 }; int i = r;", {"$Invalid_initialiser"}},
                {"const int N = 2; int i = N + 1;", {}},
        };
        for (const DeclarationCase& c : cases) {
            expectCheckerReports(c, prelude);
        }
    }

    TEST(InitialiserTest, AcceptedListIsRebuiltInFieldOrder)
    {
        CheckedModel model;
        // Both the read and the builder must be clean here, so any error after check comes from
        // the checker alone.
        ASSERT_EQ(0, model.read("typedef struct { int a; int b; } Rec; Rec r = { b: 7, a: 5 };"));
        ASSERT_EQ(Texts{}, model.errors());
        model.check();
        ASSERT_EQ(Texts{}, model.errors());
        // The symbol's data is cast to the variable it names so its initialiser can be inspected.
        const variable_t* r = static_cast<const variable_t*>(model.symbolOf("r").getData());
        const expression_t& list = r->initialiser;
        ASSERT_EQ(LIST, list.getKind());
        ASSERT_EQ(2u, list.getSize());
        // The named list "b: 7, a: 5" must come back in field order: a's 5 at index 0 and b's 7 at
        // index 1. The list must also carry r's declared type.
        EXPECT_EQ(5, list[0].getValue());
        EXPECT_EQ(7, list[1].getValue());
        EXPECT_EQ(model.typeOf("r"), list.getType());
    }

    TEST(InitialiserTest, GlobalInitialiserMustBeKnownBeforeTheRun)
    {
        // The fault is a model error at the initialiser; nothing goes to
        // standard error, which no client reads.
        struct Case
        {
            const char* text;
            const char* variable;
        };
        // Each initialiser depends on run-time state in a different way: it reads a variable,
        // post-increments one, or calls a function that reads one.
        const Case cases[] = {
                {"int v = 2; int w = v + 1;", "w"},
                {"int dd0; int dd1 = dd0++;", "dd1"},
                {"int v; int f() { return v; } int w = f();", "w"},
        };
        for (const Case& c : cases) {
            CheckedModel model;
            ASSERT_EQ(0, model.read(c.text)) << c.text;
            ::testing::internal::CaptureStderr();
            model.check();
            const std::string written = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(Texts{"$Must_be_computable_at_compile_time"}, model.errors()) << c.text;
            EXPECT_EQ("", written) << c.text;
            const auto* variable = static_cast<const variable_t*>(model.symbolOf(c.variable).getData());
            const position_t& at = variable->initialiser.getPosition();
            // Exactly one error, spanning the whole initialiser. The last check makes sure that
            // span is not empty.
            ASSERT_EQ(1u, model.system.getErrors().size()) << c.text;
            EXPECT_EQ(at.start, model.system.getErrors()[0].start) << c.text;
            EXPECT_EQ(at.end, model.system.getErrors()[0].end) << c.text;
            EXPECT_LT(at.start, at.end) << c.text;
        }
    }

    TEST(InitialiserTest, LocalInitialiserMayReadVariables)
    {
        CheckedModel model;
        // The same read of a global that fails in a global initialiser is accepted inside a
        // function body.
        ASSERT_EQ(0, model.read("int v = 2; void f() { int local = v + 1; }"));
        model.check();
        EXPECT_EQ(Texts{}, model.errors());
    }

    // ---- functions ------------------------------------------------------------

    TEST(FunctionCheckTest, ResultTypesReturnsAndEffects)
    {
        struct FunctionCase
        {
            const char* text;
            Texts errors;
            Texts warnings;
        };
        // touch writes g, so calling it is an effect; this contrasts with the comparison that gets
        // a warning.
        const std::string prelude = "int g; clock x; int y; chan c;"
                                    "typedef struct { int a; } Rec; Rec rec;"
                                    "void touch() { g = 1; }";
        // A bare return is accepted in an int function. A comparison used as a statement is only a
        // warning, but a bare channel is an error. A clock or a record as an if or while condition
        // needs a boolean. A local initialiser with g++ is refused as a side effect, while one
        // reading g is not.
        const FunctionCase cases[] = {
                {"const int f() { return 1; }", {"$Invalid_return_type"}, {}},
                {"int f() { return rec; }", {"$Incompatible_argument"}, {}},
                {"int f() { return; }", {}, {}},
                {"Rec f() { return rec; }", {}, {}},
                {"void f() { y == 1; }", {}, {"$Expression_does_not_have_any_effect"}},
                {"void f() { touch(); }", {}, {}},
                {"void f() { c; }", {"$Invalid_assignment_expression"}, {}},
                {"void f() { assert(g++ > 0); }", {"$Assertion_must_be_side-effect_free"}, {}},
                {"void f() { if (rec) g = 1; }", {"$Boolean_expected"}, {}},
                {"void f() { while (x) g = 1; }", {"$Boolean_expected"}, {}},
                {"void f() { for (g = 0; g < 3; g++) { y = g; } }", {}, {}},
                {"void f() { for (i : int[0,3]) { y = i; } }", {}, {}},
                {"void f() { int k = g + 1; y = k; }", {}, {}},
                {"void f() { int k = g++; y = k; }", {"$Initialiser_must_be_side-effect_free"}, {}},
        };
        for (const FunctionCase& c : cases) {
            CheckedModel model;
            // The read's status is ignored, so the checker sees whatever the builder kept.
            model.read(prelude + c.text);
            model.check();
            EXPECT_EQ(c.errors, model.errors()) << c.text;
            EXPECT_EQ(c.warnings, model.warnings()) << c.text;
        }
    }

    TEST(FunctionCheckTest, ChangeAndDependencySetsHoldOnlyWhatOutlivesTheCall)
    {
        CheckedModel model;
        // f writes global g and its reference parameter r, and reads global h into a local; outer
        // passes its own local z as r.
        ASSERT_EQ(0, model.read("int g, h; void f(int &r) { int local = h; g = r; r = local; }"
                                "void outer() { int z; f(z); }"));
        model.check();
        ASSERT_EQ(Texts{}, model.errors());
        // Functions are kept in declaration order, so front is f and back is outer.
        const function_t& f = model.system.getGlobalDeclarations().functions.front();
        const symbol_t g = model.symbolOf("g");
        const symbol_t h = model.symbolOf("h");
        // Neither set holds r or local. changes holds only g, and depends holds both globals, g
        // and h.
        EXPECT_EQ(std::set<symbol_t>{g}, f.changes);
        EXPECT_EQ((std::set<symbol_t>{g, h}), f.depends);
        // The caller changes what the callee changes, not its own local.
        const function_t& outer = model.system.getGlobalDeclarations().functions.back();
        // f writes z through the reference, yet outer's changes holds only g.
        EXPECT_EQ(std::set<symbol_t>{g}, outer.changes);
    }
}
