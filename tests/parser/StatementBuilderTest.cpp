/*
 * Drives StatementBuilder through a subclass that stores variables and functions in a
 * TimedAutomataSystem, making the same calls a reader would make and then checking the reported
 * messages, the type and expression stacks, the scopes and the statements left in function bodies.
 * Each fixture owns one system and one builder positioned at 10..20. Table-driven tests either
 * build a fresh system per case or clear errors between cases. Types and expressions must be
 * pushed before the call that consumes them, and each declFuncBegin is paired with declFuncEnd.
 * The last group feeds out-of-step call sequences and checks that the builder recovers its scopes
 * and frees what it holds.
 */
#include "parser/StatementBuilder.h"

#include "BuilderProbe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;
using parser_test::guarded;
using parser_test::messages;

namespace
{
    /** Keeps variables in the global (or the current template's)
        declarations, or as locals of the function being built, and
        functions in the global declarations. */
    class GlobalStatementBuilder : public StatementBuilder
    {
    public:
        using StatementBuilder::StatementBuilder;
        using StatementBuilder::blocks;
        using StatementBuilder::currentFun;
        using StatementBuilder::currentTemplate;
        using StatementBuilder::fields;
        using StatementBuilder::fragments;
        using StatementBuilder::frames;
        using StatementBuilder::params;
        using StatementBuilder::typeFragments;

        // While a function is open (currentFun set), the variable becomes a local of that function
        // in the innermost frame. Otherwise it goes to the current template's declarations, or to
        // the global ones when no template is set.
        variable_t* addVariable(type_t type, const char* name, expression_t initialiser) override
        {
            if (currentFun != nullptr) {
                return system->addLocalVariable(*currentFun, frames.back(), type, name, initialiser);
            }
            // ArraySizesInATemplateRestrictItsSymbols sets currentTemplate so that N lands in the
            // template rather than in the global declarations.
            declarations_t& declarations =
                currentTemplate != nullptr ? *currentTemplate : system->getGlobalDeclarations();
            return system->addVariable(declarations, type, name, initialiser);
        }

        // Functions always go to the global declarations, even while a template is current, so
        // lastFunction() finds every function a test opens.
        bool addFunction(type_t type, const char* name) override
        {
            return system->getGlobalDeclarations().addFunction(type, name, currentFun);
        }
    };

    class StatementBuilderTest : public ::testing::Test
    {
    protected:
        // Errors raised before any other setPosition carry the position 10..20;
        // FunctionsDuplicatesAndRecursion moves it to check where an error lands.
        StatementBuilderTest() : builder(&system) { builder.setPosition(10, 20); }

        std::vector<std::string> errors() const { return messages(system.getErrors()); }
        // Reads the top of the type stack without popping it, so a type must already have been
        // pushed.
        type_t topType() { return builder.typeFragments.back(); }

        symbol_t lookUp(const std::string& name) { return parser_test::lookUp(builder, name); }

        void pushRange(int32_t lower, int32_t upper) { parser_test::pushRange(builder, lower, upper); }

        /** One declaration as the reader makes it: type, name, initialiser. */
        void declare(const std::function<void()>& type, const char* name, const std::function<void()>& init)
        {
            // The type is pushed first and then duplicated, so declVar consumes one copy and
            // typePop drops the other, leaving the type stack as it was.
            type();
            builder.typeDuplicate();
            // The initialiser expression, when given, sits above the duplicated type on the
            // expression stack.
            if (init) {
                init();
            }
            // declVar is told whether an initialiser was pushed; bool(init) is false for a null
            // std::function, as in declare(..., nullptr).
            guarded(builder, [&] { builder.declVar(name, bool(init)); });
            builder.typePop();
        }

        /** int name() { ... } with the result type pushed by result. */
        void functionBegin(const char* name, const std::function<void()>& result)
        {
            // The result type must be on the type stack before declFuncBegin consumes it together
            // with the name.
            result();
            builder.declFuncBegin(name);
        }

        function_t& lastFunction() { return system.getGlobalDeclarations().functions.back(); }

        // system is declared before builder, so it is constructed first and destroyed last, and
        // the address the builder keeps stays valid for the whole test.
        TimedAutomataSystem system;
        GlobalStatementBuilder builder;
    };

    // ---- variables -----------------------------------------------------------------

    TEST_F(StatementBuilderTest, VariableChecks)
    {
        // One declaration to check: how to push its type, whether an initialiser follows, whether
        // it sits inside a function, and the messages expected in order.
        struct Case
        {
            const char* what;
            std::function<void(GlobalStatementBuilder&)> type;
            bool withInit;
            bool inFunction;
            std::vector<std::string> expected;
        };
        // typeInt(1) gives const int and typeInt(0) plain int, as the case labels show.
        const auto constInt = [](GlobalStatementBuilder& b) { b.typeInt(1); };
        const auto clock = [](GlobalStatementBuilder& b) { b.typeClock(); };
        // Two fields, a constant a and a plain b, collected by typeStruct(0, 2) into one record.
        const auto constRecord = [](GlobalStatementBuilder& b) {
            b.typeInt(1);
            b.structField("a");
            b.typeInt(0);
            b.structField("b");
            b.typeStruct(0, 2);
        };
        // Const int elements with size 3: the size expression is pushed before typeArrayOfSize
        // wraps the element type.
        const auto constArray = [](GlobalStatementBuilder& b) {
            b.typeInt(1);
            b.exprNar(3);
            b.typeArrayOfSize(0);
        };
        // The element type int is pushed first and the scalar set of size 3 above it;
        // typeArrayOfType(1) then takes that one index type.
        const auto scalarArray = [](GlobalStatementBuilder& b) {
            b.typeInt(0);
            b.exprNar(3);
            b.typeScalar(0);
            b.typeArrayOfType(1);
        };
        // An array of two records, each with one bool field f.
        const auto recordArray = [](GlobalStatementBuilder& b) {
            b.typeBool(0);
            b.structField("f");
            b.typeStruct(0, 1);
            b.exprNar(2);
            b.typeArrayOfSize(0);
        };
        const std::string noInit = "$Cannot_have_initialiser";
        const std::string notInFunction = "$Type_is_not_allowed_in_functions";
        // The expected messages keep the order the builder reports them. For "clock = 1 in a
        // function" the initialiser error comes first, then the function error. Only the last
        // case, records with an initialiser inside a function, reports nothing.
        const std::vector<Case> cases = {
            {"const int", constInt, false, false, {"$Constants_must_have_an_initialiser"}},
            {"const int = 1", constInt, true, false, {}},
            {"record with a const field", constRecord, false, false,
             {"$Constant_fields_not_allowed_in_struct", "$Constants_must_have_an_initialiser"}},
            {"array of constants", constArray, false, false, {"$Constants_must_have_an_initialiser"}},
            {"clock = 1", clock, true, false, {noInit}},
            {"clock", clock, false, false, {}},
            {"clock in a function", clock, false, true, {notInFunction}},
            {"clock = 1 in a function", clock, true, true, {noInit, notInFunction}},
            {"array over a scalar set = 1", scalarArray, true, false, {noInit}},
            {"array over a scalar set in a function", scalarArray, false, true, {notInFunction}},
            {"array of records = 1 in a function", recordArray, true, true, {}},
        };
        // Each case gets its own model and builder, so errors, functions and frames never carry
        // over between cases.
        for (const Case& c : cases) {
            TimedAutomataSystem model;
            GlobalStatementBuilder b(&model);
            // Opening f first makes currentFun non-null, so addVariable stores v as a local of f.
            if (c.inFunction) {
                b.typeVoid();
                b.declFuncBegin("f");
            }
            c.type(b);
            b.typeDuplicate();
            if (c.withInit) {
                // exprNar(1) pushes the initialiser that withInit announces to declVar.
                b.exprNar(1);
            }
            b.declVar("v", c.withInit);
            b.typePop();
            EXPECT_EQ(c.expected, messages(model.getErrors())) << c.what;
            // Declared all the same.
            symbol_t declared;
            EXPECT_TRUE(b.frames.back().resolve("v", declared)) << c.what;
            EXPECT_TRUE(b.typeFragments.empty()) << c.what;
            EXPECT_TRUE(b.fragments.empty()) << c.what;
            if (c.inFunction) {
                // f gets exactly one local variable; declFuncEnd then closes the scope it opened.
                EXPECT_EQ(1u, model.getGlobalDeclarations().functions.back().variables.size()) << c.what;
                b.declFuncEnd();
            }
        }
    }

    // ---- arrays ---------------------------------------------------------------------

    TEST_F(StatementBuilderTest, ArraySizesApplyFromTheRight)
    {
        // int a[3]; int b[2][3];
        declare([&] { builder.typeInt(0); }, "a", nullptr);
        // b is built by hand. The size 3 is applied first and becomes the inner dimension, so b is
        // an array of 2 whose elements are arrays of 3.
        builder.typeInt(0);
        builder.typeDuplicate();
        builder.exprNar(3);
        builder.typeArrayOfSize(0);
        // The size is kept as a range from "0" to the unevaluated "3 - 1"; nothing is folded.
        EXPECT_EQ("(range (int) \"0\" \"3 - 1\")", topType().getArraySize().toString());
        builder.exprNar(2);
        builder.typeArrayOfSize(0);
        const type_t b = topType();
        ASSERT_EQ(ARRAY, b.getKind());
        EXPECT_EQ("(range (int) \"0\" \"2 - 1\")", b.getArraySize().toString());
        EXPECT_EQ(ARRAY, b[0].getKind());
        EXPECT_EQ("(range (int) \"0\" \"3 - 1\")", b[0].getArraySize().toString());
        // Two indexings reach the plain int element, whose range -32767..32767 shows the default
        // bounds of int.
        EXPECT_EQ("(range (int) \"-32767\" \"32767\")", b[0][0].toString());
        // The type pushed for the declaration is untouched below.
        EXPECT_EQ(RANGE, builder.typeFragments[0].getKind());
        EXPECT_TRUE(system.getErrors().empty());
    }

    TEST_F(StatementBuilderTest, ArrayIndexTypes)
    {
        // The element type is always bool; each case pushes a different index type and says
        // whether it should be refused.
        struct Case
        {
            const char* what;
            std::function<void()> index;
            bool refused;
        };
        // Bool, const int and clock are refused; plain int, int[0,4] and a scalar set of 2 are
        // accepted.
        const std::vector<Case> cases = {
            {"bool", [&] { builder.typeBool(0); }, true},
            {"const int", [&] { builder.typeInt(1); }, true},
            {"clock", [&] { builder.typeClock(); }, true},
            {"int", [&] { builder.typeInt(0); }, false},
            {"int[0,4]", [&] { pushRange(0, 4); }, false},
            {"scalar[2]", [&] { builder.exprNar(2); builder.typeScalar(0); }, false},
        };
        // The fixture's builder is reused: errors are cleared per case, and typePop at the end
        // removes the array so the stack is empty again.
        for (const Case& c : cases) {
            system.clearErrors();
            builder.typeBool(0);
            c.index();
            builder.typeArrayOfType(1);
            // The array type is pushed even when its index type is refused; only the message
            // differs.
            EXPECT_EQ(ARRAY, topType().getKind()) << c.what;
            const std::vector<std::string> expected =
                c.refused ? std::vector<std::string>{"$Array_must_be_defined_over_an_integer_range_or_a_scalar_set"}
                          : std::vector<std::string>{};
            EXPECT_EQ(expected, errors()) << c.what;
            builder.typePop();
        }
    }

    TEST_F(StatementBuilderTest, ArraySizesInATemplateRestrictItsSymbols)
    {
        // const int M = 2; int g() { return 1; }
        frame_t parameters = frame_t::createFrame();
        // K is a constant parameter that N's initialiser uses; U is a plain parameter that nothing
        // refers to.
        const symbol_t k = parameters.addSymbol("K", type_t::createPrefix(type_t::create(INT), CONSTANT));
        const symbol_t unused = parameters.addSymbol("U", type_t::create(INT));
        // M = 2 and g are declared while no template is current, so both are global.
        declare([&] { builder.typeInt(1); }, "M", [&] { builder.exprNar(2); });
        functionBegin("g", [&] { builder.typeInt(0); });
        builder.exprNar(1);
        builder.returnStatement(true);
        builder.declFuncEnd();
        const symbol_t m = lookUp("M");
        const symbol_t g = lookUp("g");

        // Outside templates nothing is recorded.
        template_t* tmpl = system.addTemplate("T", parameters, true, "", "");
        builder.typeInt(0);
        builder.exprId("M");
        builder.typeArrayOfSize(0);
        EXPECT_TRUE(tmpl->restrictedSymbols.empty());

        // const int N = K + M; int a[N]; int b[g()];
        builder.currentTemplate = tmpl;
        builder.frames.push_back(tmpl->frame);
        declare([&] { builder.typeInt(1); }, "N", [&] {
            builder.exprId("K");
            builder.exprId("M");
            builder.exprBinary(PLUS);
        });
        const symbol_t n = lookUp("N");
        builder.typeInt(0);
        builder.exprId("N");
        builder.typeArrayOfSize(0);
        // The size names only N, yet K and M are recorded too: they are reached through N's
        // initialiser K + M, so every symbol the size depends on is restricted.
        EXPECT_EQ((std::set<symbol_t>{n, k, m}), tmpl->restrictedSymbols);
        // A call in a size expression adds the called function g to the restricted symbols as
        // well.
        builder.exprId("g");
        builder.exprCallBegin();
        builder.exprCallEnd(0);
        builder.typeArrayOfSize(0);
        EXPECT_EQ((std::set<symbol_t>{n, k, m, g}), tmpl->restrictedSymbols);
        // U is in the same parameter frame but appears in no size, so it stays out.
        EXPECT_EQ(0u, tmpl->restrictedSymbols.count(unused));
        EXPECT_TRUE(system.getErrors().empty());
    }

    // ---- records and initialisers ----------------------------------------------------------

    TEST_F(StatementBuilderTest, RecordFields)
    {
        // struct { const int a; chan c; struct { bool x; } inner; }
        builder.typeInt(1);
        // Field a is constant, which a record refuses, and field c is a channel, which is reported
        // as an invalid type in a structure.
        builder.structField("a");
        builder.typeChannel(0);
        builder.structField("c");
        builder.typeBool(0);
        builder.structField("x");
        // The nested record takes only the one field x pushed after c.
        builder.typeStruct(0, 1);
        builder.structField("inner");
        // PREFIX_META makes the outer record's kind META. It takes three fields: a, c and inner.
        builder.typeStruct(ParserBuilder::PREFIX_META, 3);
        // The messages follow the field order, and both fields are kept in the record anyway.
        EXPECT_EQ((std::vector<std::string>{"$Constant_fields_not_allowed_in_struct", "$Invalid_type_in_structure"}),
                  errors());
        const type_t record = topType();
        ASSERT_EQ(META, record.getKind());
        ASSERT_EQ(3u, record.getFieldCount());
        EXPECT_EQ("a", record.getFieldLabel(0));
        EXPECT_EQ("c", record.getFieldLabel(1));
        EXPECT_EQ(0, record.getFieldIndex("a"));
        EXPECT_EQ(2, record.getFieldIndex("inner"));
        // Building the record consumed every pending field.
        EXPECT_TRUE(builder.fields.empty());

        // A record with no fields is still built and pushed.
        builder.typeStruct(0, 0);
        EXPECT_EQ(0u, topType().getFieldCount());
    }

    TEST_F(StatementBuilderTest, BracedInitialiserBecomesALabelledList)
    {
        // Each element is pushed and then labelled: the int 1 gets the empty label and true gets
        // b.
        builder.exprNar(1);
        builder.declFieldInit("");
        builder.exprTrue();
        builder.declFieldInit("b");
        // declInitialieserList(2) replaces the two labelled elements with one LIST expression.
        builder.declInitialieserList(2);
        ASSERT_EQ(1u, builder.fragments.size());
        const expression_t list = builder.fragments.top();
        EXPECT_EQ(LIST, list.getKind());
        ASSERT_EQ(2u, list.getSize());
        EXPECT_EQ(INT, list[0].getType().getKind());
        EXPECT_EQ(BOOL, list[1].getType().getKind());
        // The list's type is a record whose field labels and types mirror the elements, with ""
        // for the unlabelled one.
        const type_t type = list.getType();
        ASSERT_EQ(STRUCT, type.getKind());
        EXPECT_EQ("", type.getFieldLabel(0));
        EXPECT_EQ("b", type.getFieldLabel(1));
        EXPECT_EQ(BOOL, type[1].getKind());
    }

    // ---- definitions -------------------------------------------------------------------------

    TEST_F(StatementBuilderTest, TypeDefinitions)
    {
        // small is defined as int[0,3]. declTypeDef consumes one copy of the type and typePop
        // drops the duplicate.
        pushRange(0, 3);
        builder.typeDuplicate();
        builder.declTypeDef("small");
        builder.typePop();
        builder.typeBool(0);
        builder.typeDuplicate();
        // Redefining small as bool in the same scope reports a duplicate. The first definition
        // stays, as the lookup below shows.
        guarded(builder, [&] { builder.declTypeDef("small"); });
        builder.typePop();
        EXPECT_EQ((std::vector<std::string>{"$Duplicate_definition_of small"}), errors());
        EXPECT_TRUE(builder.typeFragments.empty());
        EXPECT_TRUE(builder.isType("small"));
        // The looked-up symbol's type wraps the range in a def named small.
        EXPECT_EQ("(def small:(range (int) \"0\" \"3\"))", lookUp("small").getType().toString());

        // An inner scope may define the name again.
        functionBegin("f", [&] { builder.typeVoid(); });
        // Inside f a new scope is open, so defining small again as bool raises no error. Here
        // declTypeDef consumes the only pushed type.
        builder.typeBool(0);
        builder.declTypeDef("small");
        // typeName resolves to the inner definition, a label around bool, and pushes it, so
        // typePop is needed.
        builder.typeName(0, "small");
        EXPECT_EQ("(label small:(bool))", topType().toString());
        builder.typePop();
        builder.declFuncEnd();
        // Only the duplicate from the outer scope has been reported.
        EXPECT_EQ(1u, system.getErrors().size());
    }

    TEST_F(StatementBuilderTest, FunctionsDuplicatesAndRecursion)
    {
        functionBegin("f", [&] { builder.typeVoid(); });
        builder.declFuncEnd();
        EXPECT_TRUE(system.getErrors().empty());

        // A second f: reported, body still built; it calls itself and f.
        functionBegin("f", [&] { builder.typeVoid(); });
        EXPECT_EQ((std::vector<std::string>{"$Duplicate_definition_of f"}), errors());
        function_t& second = lastFunction();
        // The call is built at 70..75, so the recursion error, raised only at declFuncEnd, carries
        // start 70 rather than the fixture's 10.
        builder.setPosition(70, 75);
        builder.exprId("f");
        builder.exprCallBegin();
        builder.exprCallEnd(0);
        builder.exprStatement();
        builder.declFuncEnd();
        EXPECT_EQ("$Recursion_is_not_allowed", errors().back());
        EXPECT_EQ(70, system.getErrors().back().start);
        ASSERT_NE(nullptr, second.body);
        EXPECT_EQ(1u, second.body->statements.size());

        // h calls the earlier g.
        functionBegin("g", [&] { builder.typeVoid(); });
        builder.declFuncEnd();
        // h calls the already finished g, which is no recursion, so the error count stays at 2.
        functionBegin("h", [&] { builder.typeVoid(); });
        builder.exprId("g");
        builder.exprCallBegin();
        builder.exprCallEnd(0);
        builder.exprStatement();
        builder.declFuncEnd();
        EXPECT_EQ(2u, system.getErrors().size());
    }

    TEST_F(StatementBuilderTest, ParametersBecomeTheFunctionsScope)
    {
        // The first int is f's result type; the second is the type of parameter r, declared as a
        // reference by the true flag.
        builder.typeInt(0);
        builder.typeInt(0);
        builder.declParameter("r", true);
        builder.typeBool(0);
        builder.declParameter("v", false);
        // declFuncBegin takes the pending parameters and leaves params empty; both names resolve
        // inside f.
        builder.declFuncBegin("f");
        EXPECT_EQ(0u, builder.params.getSize());
        const symbol_t r = lookUp("r");
        EXPECT_EQ(REF, r.getType().getKind());
        // The reference type of r spans positions 0 to INT32_MAX rather than the fixture's 10..20.
        EXPECT_EQ(0, r.getType().getPosition().start);
        EXPECT_EQ(std::numeric_limits<int32_t>::max(), r.getType().getPosition().end);
        EXPECT_EQ(BOOL, lookUp("v").getType().getKind());
        const type_t type = lastFunction().symbol.getType();
        ASSERT_EQ(FUNCTION, type.getKind());
        // The function type has three entries, and the one at index 2 is labelled v, so the
        // parameters follow one leading entry.
        ASSERT_EQ(3u, type.size());
        EXPECT_EQ("v", type.getLabel(2));
        builder.exprId("r");
        builder.returnStatement(true);
        builder.declFuncEnd();
        // Closing f pops its scope, leaving only the outermost frame.
        EXPECT_EQ(1u, builder.frames.size());
        EXPECT_TRUE(system.getErrors().empty());
    }

    // ---- returns ------------------------------------------------------------------------------

    TEST_F(StatementBuilderTest, ReturnChecks)
    {
        // statements is the number of top-level statements expected in the body once the function
        // is closed.
        struct Case
        {
            const char* what;
            bool returnsInt;
            std::function<void()> body;
            std::vector<std::string> expected;
            size_t statements;
        };
        const std::string expected = "$Return_statement_expected";
        // Pushes the constant 1 and makes it the returned value.
        const auto returnValue = [&] {
            builder.exprNar(1);
            builder.returnStatement(true);
        };
        // A missing return is reported for int functions only. An if with both branches returning
        // satisfies the check; an if without else does not.
        const std::vector<Case> cases = {
            {"int, empty body", true, [] {}, {expected}, 0},
            {"void, empty body", false, [] {}, {}, 0},
            {"int, if and else return", true,
             [&] {
                 builder.ifBegin();
                 builder.exprTrue();
                 returnValue();
                 builder.ifElse();
                 returnValue();
                 builder.ifEnd(true);
             },
             {}, 1},
            {"int, if without else returns", true,
             [&] {
                 // This case pushes no ifBegin: ifEnd(false) builds one if statement from the
                 // condition and the single return.
                 builder.exprTrue();
                 returnValue();
                 builder.ifEnd(false);
             },
             {expected}, 1},
            {"int, return;", true, [&] { builder.returnStatement(false); },
             {"$return_with_no_value_in_function_returning_non-void"}, 1},
            {"void, return 1;", false, returnValue, {"$return_with_a_value_in_function_returning_void"}, 1},
        };
        // Each function is named after its case label, so no duplicate definition is reported
        // between cases.
        for (const Case& c : cases) {
            system.clearErrors();
            functionBegin(c.what, [&] {
                if (c.returnsInt) {
                    builder.typeInt(0);
                } else {
                    builder.typeVoid();
                }
            });
            function_t& f = lastFunction();
            c.body();
            builder.declFuncEnd();
            EXPECT_EQ(c.expected, errors()) << c.what;
            // An if, however nested, counts as one top-level statement.
            EXPECT_EQ(c.statements, f.body->statements.size()) << c.what;
            EXPECT_TRUE(builder.fragments.empty()) << c.what;
        }

        // A return outside any function is reported, and its value is still popped from the
        // expression stack.
        system.clearErrors();
        builder.exprNar(1);
        builder.returnStatement(true);
        EXPECT_EQ((std::vector<std::string>{"$Cannot_return_outside_of_function_declaration"}), errors());
        EXPECT_TRUE(builder.fragments.empty());
    }

    // ---- statements -----------------------------------------------------------------------------

    TEST_F(StatementBuilderTest, CompoundStatements)
    {
        functionBegin("f", [&] { builder.typeVoid(); });
        function_t& f = lastFunction();
        declare([&] { builder.typeInt(0); }, "i", nullptr);

        // for (i = 0; i < 3; i++) { i; }
        builder.exprId("i");
        builder.exprNar(0);
        builder.exprAssignment(ASSIGN);
        builder.exprId("i");
        builder.exprNar(3);
        builder.exprBinary(LT);
        builder.exprId("i");
        builder.exprPostIncrement();
        builder.forBegin();
        builder.blockBegin();
        builder.exprId("i");
        builder.exprStatement();
        builder.blockEnd();
        builder.forEnd();
        // while (true) ;
        builder.whileBegin();
        builder.exprTrue();
        builder.emptyStatement();
        builder.whileEnd();
        // do assert(false); while (i < 3);
        builder.doWhileBegin();
        builder.exprFalse();
        builder.assertStatement();
        builder.exprId("i");
        builder.exprNar(3);
        builder.exprBinary(LT);
        builder.doWhileEnd();
        // if (true) ; else ;   and   if (false) ;
        builder.ifBegin();
        builder.exprTrue();
        builder.emptyStatement();
        builder.ifElse();
        builder.emptyStatement();
        builder.ifEnd(true);
        builder.ifBegin();
        builder.exprFalse();
        builder.emptyStatement();
        builder.ifEnd(false);
        builder.declFuncEnd();

        EXPECT_TRUE(system.getErrors().empty());
        EXPECT_TRUE(builder.fragments.empty());
        const std::vector<Statement*>& body = f.body->statements;
        // Five top-level statements in call order: for, while, do-while, if with else, if without.
        ASSERT_EQ(5u, body.size());
        auto* loop = dynamic_cast<ForStatement*>(body[0]);
        ASSERT_NE(nullptr, loop);
        EXPECT_EQ(ASSIGN, loop->init.getKind());
        EXPECT_EQ(LT, loop->condition.getKind());
        EXPECT_EQ(POSTINCREMENT, loop->step.getKind());
        auto* inner = dynamic_cast<BlockStatement*>(loop->body);
        ASSERT_NE(nullptr, inner);
        EXPECT_EQ(1u, inner->statements.size());
        // The braces open a frame of their own, separate from the function body's frame.
        EXPECT_NE(f.body->frame, inner->frame);
        auto* whileLoop = dynamic_cast<WhileStatement*>(body[1]);
        ASSERT_NE(nullptr, whileLoop);
        EXPECT_NE(nullptr, dynamic_cast<EmptyStatement*>(whileLoop->body));
        auto* doLoop = dynamic_cast<DoWhileStatement*>(body[2]);
        ASSERT_NE(nullptr, doLoop);
        EXPECT_NE(nullptr, dynamic_cast<AssertStatement*>(doLoop->body));
        EXPECT_EQ(LT, doLoop->condition.getKind());
        auto* withElse = dynamic_cast<IfStatement*>(body[3]);
        ASSERT_NE(nullptr, withElse);
        EXPECT_NE(nullptr, withElse->elseStatement);
        auto* withoutElse = dynamic_cast<IfStatement*>(body[4]);
        ASSERT_NE(nullptr, withoutElse);
        EXPECT_EQ(nullptr, withoutElse->elseStatement);
        // The condition false has the value 0.
        EXPECT_EQ(0, withoutElse->condition.getValue());
    }

    TEST_F(StatementBuilderTest, IterationDeclaresAConstantLoopVariable)
    {
        // A global i is declared before f, so the loop variable below must shadow it.
        declare([&] { builder.typeInt(0); }, "i", nullptr);
        const symbol_t outer = lookUp("i");
        functionBegin("f", [&] { builder.typeVoid(); });
        function_t& f = lastFunction();
        // The range pushed before iterationBegin becomes the loop variable's type, made constant.
        pushRange(0, 3);
        builder.iterationBegin("i");
        const symbol_t loopVariable = lookUp("i");
        EXPECT_NE(outer, loopVariable);
        EXPECT_EQ("(const (range (int) \"0\" \"3\"))", loopVariable.getType().toString());
        builder.exprId("i");
        builder.exprStatement();
        // iterationEnd pops the loop's frame, so i resolves to the global again.
        builder.iterationEnd("i");
        EXPECT_EQ(outer, lookUp("i"));
        builder.declFuncEnd();

        ASSERT_EQ(1u, f.body->statements.size());
        auto* iteration = dynamic_cast<IterationStatement*>(f.body->statements[0]);
        ASSERT_NE(nullptr, iteration);
        EXPECT_EQ(loopVariable, iteration->symbol);
        // The iteration keeps its own frame, with i at index 0.
        EXPECT_EQ(0, iteration->frame.getIndexOf(std::string("i")));
        EXPECT_NE(nullptr, dynamic_cast<ExprStatement*>(iteration->body));
        EXPECT_TRUE(system.getErrors().empty());
    }

    // ---- readers out of step -------------------------------------------------------------------

    TEST_F(StatementBuilderTest, FunctionEndClosesTheScopesAnErrorLeftOpen)
    {
        // Keeps the outermost frame so the test can check that the same frame is back on top
        // afterwards.
        const frame_t before = builder.frames.back();
        functionBegin("f", [&] { builder.typeVoid(); });
        // Three blocks are opened and never closed, and an iteration is left without a body.
        for (int i = 0; i < 3; ++i) {
            builder.blockBegin();
            builder.emptyStatement();
        }
        pushRange(0, 1);
        builder.iterationBegin("k");
        // declFuncEnd closes everything still open. It pops frames back to the outermost one,
        // empties blocks and clears currentFun. None of the unfinished statements is appended to
        // the body.
        builder.declFuncEnd();
        EXPECT_EQ(1u, builder.frames.size());
        EXPECT_EQ(before, builder.frames.back());
        EXPECT_TRUE(builder.blocks.empty());
        EXPECT_EQ(nullptr, builder.currentFun);
        EXPECT_TRUE(lastFunction().body->statements.empty());

        // Without an open function it does nothing.
        builder.declFuncEnd();
        EXPECT_EQ(1u, builder.frames.size());
        EXPECT_TRUE(system.getErrors().empty());
    }

    TEST_F(StatementBuilderTest, ClosersFindingTooFewStatementsAppendNothing)
    {
        // Each closer is given the expressions it pops but fewer body statements than it needs. It
        // must still pop its expressions and append nothing.
        struct Case
        {
            const char* what;
            std::function<void()> close;
            size_t expressions;
        };
        const std::vector<Case> cases = {
            {"for", [&] { builder.forEnd(); }, 3},
            {"while", [&] { builder.whileEnd(); }, 1},
            {"do-while", [&] { builder.doWhileEnd(); }, 1},
            {"if", [&] { builder.ifEnd(false); }, 1},
            {"if-else", [&] { builder.ifEnd(true); }, 1},
        };
        for (const Case& c : cases) {
            // A new f is opened per case. Duplicate definitions are reported but not checked here.
            functionBegin("f", [&] { builder.typeVoid(); });
            function_t& f = lastFunction();
            if (c.what == std::string("if-else")) {
                // This empty statement is already appended to the body, which is why the if-else
                // case expects one statement; ifEnd(true) adds none.
                builder.emptyStatement();  // one branch where two are needed
            }
            for (size_t i = 0; i < c.expressions; ++i) {
                builder.exprTrue();
            }
            c.close();
            EXPECT_TRUE(builder.fragments.empty()) << c.what;
            EXPECT_EQ(c.what == std::string("if-else") ? 1u : 0u, f.body->statements.size()) << c.what;
            builder.declFuncEnd();
            EXPECT_EQ(1u, builder.frames.size()) << c.what;
        }
    }

    TEST_F(StatementBuilderTest, IterationEndWithoutItsIteration)
    {
        functionBegin("f", [&] { builder.typeVoid(); });
        function_t& f = lastFunction();
        // The last statement is no iteration: no body is handed over.
        builder.emptyStatement();
        builder.blockBegin();
        builder.blockEnd();
        const size_t frames = builder.frames.size();
        // A frame is pushed by hand to stand where an iteration's frame would be; iterationEnd
        // pops it even though the last statement is a block.
        builder.frames.push_back(frame_t::createFrame(builder.frames.back()));
        builder.iterationEnd("i");
        EXPECT_EQ(frames, builder.frames.size());
        ASSERT_EQ(2u, f.body->statements.size());
        EXPECT_NE(nullptr, dynamic_cast<EmptyStatement*>(f.body->statements[0]));
        EXPECT_NE(nullptr, dynamic_cast<BlockStatement*>(f.body->statements[1]));

        // An iteration whose body never came keeps none.
        pushRange(0, 1);
        builder.iterationBegin("i");
        builder.iterationEnd("i");
        EXPECT_EQ(frames, builder.frames.size());
        // The iteration statement is still appended, with a null body, and its frame is popped.
        auto* iteration = dynamic_cast<IterationStatement*>(f.body->statements.back());
        ASSERT_NE(nullptr, iteration);
        EXPECT_EQ(nullptr, iteration->body);
        builder.declFuncEnd();
    }

    TEST_F(StatementBuilderTest, BlocksLeftOpenAreFreedWithTheBuilder)
    {
        // Under the sanitizer build a leak here fails the run.
        TimedAutomataSystem model;
        {
            // The builder is destroyed while a function, two blocks and an iteration are open. Its
            // destructor must free them, and the model outlives it.
            GlobalStatementBuilder abandoned(&model);
            abandoned.typeVoid();
            abandoned.declFuncBegin("f");
            abandoned.blockBegin();
            abandoned.emptyStatement();
            abandoned.blockBegin();
            abandoned.typeInt(0);
            // exprNar(0) and exprNar(1) are the bounds that typeBoundedInt applies to int, giving
            // the loop variable's range.
            abandoned.exprNar(0);
            abandoned.exprNar(1);
            abandoned.typeBoundedInt(0);
            abandoned.iterationBegin("i");
            abandoned.exprTrue();
            abandoned.exprStatement();
        }
        // f was registered at declFuncBegin, so it stays in the model after the builder is gone.
        EXPECT_EQ(1u, model.getGlobalDeclarations().functions.size());
    }
}
