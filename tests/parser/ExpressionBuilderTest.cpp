/*
 * Drives the parser's expression builder through its probe and checks what each call leaves on the
 * builder's expression stack (fragments), type stack (typeFragments) and scope stack (frames), and
 * which errors land in the owning TimedAutomataSystem. Each test pushes operands first and then
 * calls the operator, type or quantifier method that pops them, so the order of calls mirrors a
 * postfix walk of the source text. The fixture pins the current position to 10..20 so the start of
 * each new node can be checked. Later groups cover named types, calls, fields of records and
 * processes, quantifiers, the depth limit and operators called on an empty stack.
 */
#include "parser/ExpressionBuilder.h"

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
    // End position expected on nodes and types made without a source position, as opposed to the
    // start 10 set by the fixture.
    const int32_t noEnd = std::numeric_limits<int32_t>::max();

    class ExpressionBuilderTest : public ::testing::Test
    {
    protected:
        // Every node built after this gets start 10 unless a test moves the position with
        // setPosition.
        ExpressionBuilderTest() : builder(&system) { builder.setPosition(10, 20); }

        declarations_t& globals() { return system.getGlobalDeclarations(); }

        // Error messages only, in report order, so whole lists can be compared at once.
        std::vector<std::string> errors() const { return messages(system.getErrors()); }

        // Most recent expression pushed; tests call it only after asserting the stack is not
        // empty.
        expression_t top() { return builder.fragments.top(); }
        // Most recent type pushed; back() on an empty stack is undefined, so callers push first.
        type_t topType() { return builder.typeFragments.back(); }

        /** Declares name as a global of type int[lower, upper]. */
        variable_t* declareInt(const std::string& name, int32_t lower, int32_t upper,
                               const expression_t& init = expression_t())
        {
            // The bounds are constant expressions, so the type prints as (range (int) "lower"
            // "upper").
            const type_t type = type_t::createRange(type_t::create(INT), expression_t::createConstant(lower),
                                                    expression_t::createConstant(upper));
            // Registers the variable in the global declarations, where exprId can look it up by
            // name.
            return system.addVariable(globals(), type, name, init);
        }

        // Owns the declarations and collects the errors; declared before builder, so it is built
        // first and its address is valid in the builder's constructor.
        TimedAutomataSystem system;
        parser_test::ExpressionProbe builder;
    };

    // ---- types -----------------------------------------------------------------

    TEST_F(ExpressionBuilderTest, TypesWithPrefixes)
    {
        // One row per type call: a label for failure output, the call, and the printed type
        // expected afterwards.
        struct Case
        {
            const char* what;
            std::function<void(ParserBuilder&)> push;
            std::string expected;
        };
        // Printed form of an int with no explicit bounds; urgent int wraps this same range.
        const std::string plainInt = "(range (int) \"-32767\" \"32767\")";
        // Prefix arguments combine bits, as the labels show: 6 is urgent and broadcast together.
        // The rows for 3 and 9 expect the bare type with no prefix wrapper.
        const std::vector<Case> cases = {
            {"int", [](ParserBuilder& b) { b.typeInt(0); }, plainInt},
            {"const int", [](ParserBuilder& b) { b.typeInt(1); }, "(const (int))"},
            {"meta int", [](ParserBuilder& b) { b.typeInt(8); }, "type(136)"},  // META has no printed name
            {"urgent int", [](ParserBuilder& b) { b.typeInt(2); }, "(urgent " + plainInt + ")"},
            {"urgent broadcast chan", [](ParserBuilder& b) { b.typeChannel(6); },
             "(broadcast (urgent (channel)))"},
            {"urgent chan", [](ParserBuilder& b) { b.typeChannel(2); }, "(urgent (channel))"},
            {"broadcast chan", [](ParserBuilder& b) { b.typeChannel(4); }, "(broadcast (channel))"},
            {"prefix 3", [](ParserBuilder& b) { b.typeChannel(3); }, "(channel)"},
            {"prefix 9", [](ParserBuilder& b) { b.typeBool(9); }, "(bool)"},
            {"const bool", [](ParserBuilder& b) { b.typeBool(1); }, "(const (bool))"},
            {"clock", [](ParserBuilder& b) { b.typeClock(); }, "(clock)"},
            {"void", [](ParserBuilder& b) { b.typeVoid(); }, "(void)"},
        };
        // The loop does not clear typeFragments, so the count is compared before and after each
        // call rather than against a fixed number.
        for (const Case& c : cases) {
            const size_t before = builder.typeFragments.size();
            c.push(builder);
            // Each type call must add exactly one type and nothing else, or topType would read the
            // wrong entry.
            ASSERT_EQ(before + 1, builder.typeFragments.size()) << c.what;
            EXPECT_EQ(c.expected, topType().toString()) << c.what;
            EXPECT_EQ(10, topType().getPosition().start) << c.what;
        }
        // Type calls with no bounds must not touch the expression stack.
        EXPECT_TRUE(builder.fragments.empty());
        EXPECT_TRUE(system.getErrors().empty());
    }

    TEST_F(ExpressionBuilderTest, BoundedIntegerKeepsItsBoundsAsWritten)
    {
        // Lower bound 1 + 1 is built from two literals and a PLUS; it stays unfolded in the
        // resulting type.
        builder.exprNar(1);
        builder.exprNar(1);
        builder.exprBinary(PLUS);
        builder.exprNar(5);
        // Pops both bound expressions (upper on top) and pushes one range type, leaving the
        // expression stack empty.
        builder.typeBoundedInt(0);
        EXPECT_TRUE(builder.fragments.empty());
        EXPECT_EQ("(range (int) \"1 + 1\" \"5\")", topType().toString());
        const auto range = topType().getRange();
        // The lower bound is still the PLUS node, not the constant 2.
        EXPECT_EQ(PLUS, range.first.getKind());
        EXPECT_EQ(5, range.second.getValue());
    }

    TEST_F(ExpressionBuilderTest, NamedTypes)
    {
        builder.exprNar(0);
        builder.exprNar(3);
        builder.typeBoundedInt(0);
        // Wraps the bounded type in a typedef named small so isType and typeName can find it.
        globals().frame.addSymbol("small", type_t::createTypeDef("small", builder.typeFragments.back()));
        // Drops the range used for the typedef so the count checked at the end only covers
        // typeName results.
        builder.typeFragments.clear();
        declareInt("x", 0, 1);

        EXPECT_TRUE(builder.isType("small"));
        // A variable name, an unknown name and the empty string are all rejected by isType.
        for (const char* name : {"x", "undeclared", ""}) {
            EXPECT_FALSE(builder.isType(name)) << name;
        }

        builder.typeName(0, "small");
        EXPECT_EQ("(label small:(range (int) \"0\" \"3\"))", topType().toString());
        // Prefix 1 (const) wraps the label: CONSTANT outside, LABEL inside.
        builder.typeName(1, "small");
        EXPECT_EQ(CONSTANT, topType().getKind());
        EXPECT_EQ(LABEL, topType()[0].getKind());

        for (const char* name : {"nothing", "x"}) {
            builder.setPosition(40, 45);
            // Both an unknown name and a variable name fail the same way: a VOID type with no
            // position is pushed and the error is reported at the current position 40.
            guarded(builder, [&] { builder.typeName(0, name); });
            EXPECT_EQ(VOID_TYPE, topType().getKind()) << name;
            EXPECT_EQ(0, topType().getPosition().start);
            EXPECT_EQ(noEnd, topType().getPosition().end);
            EXPECT_EQ(40, system.getErrors().back().start);
        }
        EXPECT_EQ((std::vector<std::string>{"$Identifier_is_undeclared_or_not_a_type_name",
                                            "$Identifier_is_undeclared_or_not_a_type_name"}),
                  errors());
        // Two named types plus two VOID fallbacks: small, const small, and one for each failing
        // name.
        EXPECT_EQ(4u, builder.typeFragments.size());
    }

    TEST_F(ExpressionBuilderTest, MetaWrapsTheRange)
    {
        builder.typeInt(ParserBuilder::PREFIX_META);
        ASSERT_EQ(META, topType().getKind());
        EXPECT_EQ("(range (int) \"-32767\" \"32767\")", topType()[0].toString());
    }

    TEST_F(ExpressionBuilderTest, ScalarSetsAreNumberedAndLabelledPerTemplate)
    {
        // Size 3 of the scalar set; the type keeps 0 as lower bound and 3 - 1 as upper bound,
        // unfolded.
        builder.exprNar(3);
        // First scalar set, so it is labelled #scalarset0; the size expression is popped.
        builder.typeScalar(0);
        EXPECT_EQ("(label #scalarset0:(range (scalar) \"0\" \"3 - 1\"))", topType().toString());
        EXPECT_TRUE(builder.fragments.empty());

        // Inside T, whose constant N is initialised from its parameter K.
        frame_t parameters = frame_t::createFrame();
        // K is a constant int parameter of template T; N's initialiser below reads it.
        const symbol_t k = parameters.addSymbol("K", type_t::createPrefix(type_t::create(INT), CONSTANT));
        template_t* tmpl = system.addTemplate("T", parameters, true, "", "");
        const variable_t* n = system.addVariable(*tmpl, type_t::createPrefix(type_t::create(INT), CONSTANT), "N",
                                                 expression_t::createIdentifier(k));
        // A global not read by N, used to check that the restricted set only holds what the size
        // expression reaches.
        declareInt("unrelated", 0, 1);
        builder.currentTemplate = tmpl;
        // Makes T's frame searchable so exprId finds N.
        builder.frames.push_back(tmpl->frame);

        builder.exprId("N");
        // Second scalar set, numbered 1; inside a template the label is also wrapped in a T label
        // and the range is const.
        builder.typeScalar(1);
        EXPECT_EQ("(label T:::(label #scalarset1:(const (range (scalar) \"0\" \"N - 1\"))))",
                  topType().toString());
        // The size expression reads N and N's initialiser reads K, so both are restricted in T;
        // unrelated is not.
        EXPECT_EQ((std::set<symbol_t>{n->symbol, k}), tmpl->restrictedSymbols);
        EXPECT_TRUE(system.getErrors().empty());
    }

    // ---- names, calls and fields ----------------------------------------------------

    TEST_F(ExpressionBuilderTest, UnknownIdentifierLeavesFalseInItsPlace)
    {
        // Left operand; the unknown identifier supplies the right one.
        builder.exprNar(1);
        builder.setPosition(30, 33);
        // The failed lookup must still push an operand, or the PLUS below would find only one.
        guarded(builder, [&] { builder.exprId("foo"); });
        builder.exprBinary(PLUS);
        EXPECT_EQ((std::vector<std::string>{"$Unknown_identifier: foo"}), errors());
        // The error starts where the identifier was, at position 30.
        EXPECT_EQ(30, system.getErrors()[0].start);
        ASSERT_EQ(1u, builder.fragments.size());
        const expression_t sum = top();
        EXPECT_EQ(PLUS, sum.getKind());
        // The placeholder for the unknown name is the constant false: value 0, typed BOOL.
        EXPECT_EQ(CONSTANT, sum[1].getKind());
        EXPECT_EQ(0, sum[1].getValue());
        EXPECT_TRUE(sum[1].getType().is(BOOL));
    }

    TEST_F(ExpressionBuilderTest, Calls)
    {
        function_t* f = nullptr;
        const type_t integer = type_t::create(INT);
        // f takes two ints and returns bool; i is declared next to test calling something that is
        // not a function.
        globals().addFunction(type_t::createFunction(type_t::create(BOOL), {integer, integer}, {"a", "b"}), "f", f);
        declareInt("i", 0, 5);

        builder.exprId("f");
        // The first call is opened with exprCallBegin; the second call below omits it and still
        // builds.
        builder.exprCallBegin();
        builder.exprNar(7);
        // One argument where f takes two: the error is reported but a FUNCALL node is still built
        // with the single argument.
        builder.exprCallEnd(1);
        EXPECT_EQ((std::vector<std::string>{"$Wrong_number_of_arguments"}), errors());
        ASSERT_EQ(1u, builder.fragments.size());
        EXPECT_EQ(FUNCALL, top().getKind());
        ASSERT_EQ(2u, top().getSize());
        EXPECT_EQ(f->symbol, top()[0].getSymbol());
        EXPECT_EQ(7, top()[1].getValue());
        // The call is typed with f's return type even though the argument count was wrong.
        EXPECT_EQ(BOOL, top().getType().getKind());

        builder.exprId("f");
        builder.exprNar(1);
        builder.exprNar(2);
        builder.exprCallEnd(2);
        // The two-argument call adds no error; the count is still the one from the first call.
        EXPECT_EQ(1u, system.getErrors().size());
        EXPECT_EQ("f(1, 2)", top().toString());

        builder.exprId("i");
        builder.exprNar(1);
        // Calling a variable reports an error and replaces the call with constant 0.
        builder.exprCallEnd(1);
        EXPECT_EQ("$Function_expected", errors().back());
        EXPECT_EQ(CONSTANT, top().getKind());
        EXPECT_EQ(0, top().getValue());
        // One result per call is left on the stack: the two FUNCALLs and the constant 0.
        EXPECT_EQ(3u, builder.fragments.size());
    }

    TEST_F(ExpressionBuilderTest, RecordFields)
    {
        const type_t record = type_t::createStruct({type_t::create(INT), type_t::create(BOOL)}, {"a", "b"});
        // The META prefix on the record is expected to carry over to its fields.
        system.addVariable(globals(), type_t::createPrefix(record, META), "s", expression_t());

        builder.exprId("s");
        builder.exprDot("b");
        EXPECT_EQ(DOT, top().getKind());
        // A DOT node stores the field's index: b is field 1 of (a, b).
        EXPECT_EQ(1, top().getValue());
        EXPECT_EQ(META, top().getType().getKind());
        // The field type is the record's prefix wrapped around the field's own type, META over
        // BOOL.
        EXPECT_EQ(BOOL, top().getType()[0].getKind());

        builder.exprId("s");
        builder.exprDot("g");
        EXPECT_EQ((std::vector<std::string>{"s $has_no_member_named g"}), errors());
        // An unknown field leaves the record identifier itself on the stack in place of a DOT
        // node.
        EXPECT_EQ(IDENTIFIER, top().getKind());

        builder.exprNar(4);
        builder.exprDot("a");
        EXPECT_EQ("4 $is_not_a_structure", errors().back());
        // Stack holds the good DOT, the identifier s and the result of the failed dot on 4; every
        // failed dot still leaves one operand.
        EXPECT_EQ(3u, builder.fragments.size());
    }

    class ProcessTest : public ExpressionBuilderTest
    {
    protected:
        /** Template T (with a location L, a local v over 0..K) for its parameters. */
        template_t* makeTemplate(const frame_t& parameters, const symbol_t& bound)
        {
            template_t* tmpl = system.addTemplate("T", parameters, true, "", "");
            tmpl->addLocation("L", expression_t(), expression_t());
            // A default symbol means no bound was given, so v's upper bound is the constant 9;
            // otherwise it reads the given symbol.
            const expression_t upper = bound == symbol_t() ? expression_t::createConstant(9)
                                                             : expression_t::createIdentifier(bound);
            const type_t range = type_t::createRange(type_t::create(INT), expression_t::createConstant(0), upper);
            system.addVariable(*tmpl, range, "v", expression_t());
            return tmpl;
        }
    };

    TEST_F(ProcessTest, FieldsOfAProcess)
    {
        frame_t parameters = frame_t::createFrame();
        const symbol_t k = parameters.addSymbol("K", type_t::create(INT));
        template_t* tmpl = makeTemplate(parameters, k);
        frame_t none = frame_t::createFrame();
        // P binds T's parameter K to 4.
        instance_t* p = system.addInstance("P", *tmpl, none, {expression_t::createConstant(4)});
        system.addProcess(*p);

        builder.exprId("P");
        builder.exprDot("L");
        EXPECT_EQ(DOT, top().getKind());
        // A location of a process reads as a bool-typed field, with no source position.
        EXPECT_EQ("(bool)", top().getType().toString());
        EXPECT_EQ(noEnd, top().getType().getPosition().end);

        // The local's bound reads K, which P binds to 4.
        builder.exprId("P");
        builder.exprDot("v");
        // v's bound K is replaced by P's argument 4 in the field type.
        EXPECT_EQ("(range (int) \"0\" \"4\")", top().getType().toString());

        builder.exprId("P");
        builder.exprDot("w");
        EXPECT_EQ((std::vector<std::string>{"P $has_no_member_named w"}), errors());
    }

    TEST_F(ProcessTest, SelectionFromAProcessSet)
    {
        frame_t parameters = frame_t::createFrame();
        // The parameter id is typed int[0,2] under the label id_t, which makes T a set of
        // processes indexed by id.
        const type_t id = type_t::createLabel(type_t::createRange(type_t::create(INT), expression_t::createConstant(0),
                                                                  expression_t::createConstant(2)),
                                              "id_t");
        parameters.addSymbol("id", id);
        template_t* tmpl = makeTemplate(parameters, symbol_t());
        // Adding the template itself, not an instance, makes T a process set.
        system.addProcess(*tmpl);

        builder.exprId("T");
        builder.exprNar(2);
        // Calling a process set with one argument is turned into a subscript, an ARRAY node, with
        // no error.
        builder.exprCallEnd(1);
        EXPECT_TRUE(system.getErrors().empty());
        const expression_t selection = top();
        EXPECT_EQ(ARRAY, selection.getKind());
        EXPECT_EQ(PROCESS, selection.getType().getKind());
        EXPECT_EQ(IDENTIFIER, selection[0].getKind());
        EXPECT_EQ(2, selection[1].getValue());
        const type_t set = selection[0].getType();
        EXPECT_EQ(ARRAY, set.getKind());
        EXPECT_EQ(PROCESS, set[0].getKind());
        // The set's type is an array of processes whose index type is the parameter type id
        // itself.
        EXPECT_EQ(id, set[1]);
        // A location can be read from the selected process like a field of a single process.
        builder.exprDot("L");
        EXPECT_EQ(DOT, top().getKind());

        // More arguments than the set has parameters select what exists.
        builder.exprId("T");
        builder.exprNar(1);
        builder.exprNar(2);
        // Two arguments for one parameter: the error is reported and only the first argument is
        // used as the index.
        builder.exprCallEnd(2);
        EXPECT_EQ((std::vector<std::string>{"$Wrong_number_of_arguments"}), errors());
        EXPECT_EQ("T[1]", top().toString());
        EXPECT_EQ(PROCESS, top().getType().getKind());
    }

    // ---- operators ---------------------------------------------------------------------

    TEST_F(ExpressionBuilderTest, OperatorNodes)
    {
        // a and b share the type int[0,3], which lets the typedAsA check accept nodes typed as b.
        declareInt("a", 0, 3);
        declareInt("b", 0, 3);
        // One row per operator: how to build it, the kind and child count expected, and whether
        // its type text must equal a's.
        struct Case
        {
            std::function<void(ParserBuilder&)> build;
            kind_t kind;
            size_t size;
            bool typedAsA;
        };
        const auto a = [](ParserBuilder& b) { b.exprId("a"); };
        const auto ab = [](ParserBuilder& b) { b.exprId("a"); b.exprId("b"); };
        const std::vector<Case> cases = {
            {[&](ParserBuilder& b) { a(b); b.exprUnary(MINUS); }, UNARY_MINUS, 1, false},
            {[&](ParserBuilder& b) { a(b); b.exprUnary(NOT); }, NOT, 1, false},
            {[&](ParserBuilder& b) { ab(b); b.exprAssignment(ASSIGN); }, ASSIGN, 2, true},
            {[&](ParserBuilder& b) { ab(b); b.exprAssignment(ASSPLUS); }, ASSPLUS, 2, true},
            {[&](ParserBuilder& b) { a(b); b.exprPreIncrement(); }, PREINCREMENT, 1, true},
            {[&](ParserBuilder& b) { a(b); b.exprPostIncrement(); }, POSTINCREMENT, 1, false},
            {[&](ParserBuilder& b) { a(b); b.exprPreDecrement(); }, PREDECREMENT, 1, true},
            {[&](ParserBuilder& b) { a(b); b.exprPostDecrement(); }, POSTDECREMENT, 1, false},
            {[&](ParserBuilder& b) { ab(b); b.exprBinary(LE); }, LE, 2, false},
            {[&](ParserBuilder& b) { ab(b); b.exprComma(); }, COMMA, 2, true},  // typed as b: same type text
            {[&](ParserBuilder& b) { b.exprTrue(); ab(b); b.exprInlineIf(); }, INLINEIF, 3, true},
            {[&](ParserBuilder& b) { ab(b); b.exprTernary(CONTROL_T2, true); }, CONTROL_T2, 3, false},
            {[&](ParserBuilder& b) { a(b); b.exprBuiltinFunction1(SQRT); }, SQRT, 1, false},
            {[&](ParserBuilder& b) { ab(b); b.exprNary(LIST, 2); }, LIST, 2, false},
            {[&](ParserBuilder& b) { b.exprNary(LIST, 0); }, LIST, 0, false},
            {[&](ParserBuilder& b) { b.exprDeadlock(); }, DEADLOCK, 0, false},
        };
        // Each case starts from an empty stack (cleared below), so exactly one node must result.
        for (size_t i = 0; i < cases.size(); ++i) {
            cases[i].build(builder);
            ASSERT_EQ(1u, builder.fragments.size()) << i;
            const expression_t e = top();
            EXPECT_EQ(cases[i].kind, e.getKind()) << i;
            EXPECT_EQ(cases[i].size, e.getSize()) << i;
            EXPECT_EQ(10, e.getPosition().start) << i;
            // Frame entry 1 is compared by type text only; the Quantifiers test reads entry 1 as
            // the first declared global too.
            if (cases[i].typedAsA) {
                EXPECT_EQ(globals().frame[1].getType().toString(), e.getType().toString()) << i;
            } else if (cases[i].kind != DEADLOCK) {
                EXPECT_EQ(UNKNOWN, e.getType().getKind()) << i;
            }
            // Clearing keeps leftovers from one case out of the next case's size assertion.
            builder.fragments.clear();
        }
        EXPECT_TRUE(system.getErrors().empty());
    }

    TEST_F(ExpressionBuilderTest, Literals)
    {
        declareInt("t", 0, 1);
        builder.exprId("t");
        // Unary plus builds no node; the identifier stays on top.
        builder.exprUnary(PLUS);
        ASSERT_EQ(1u, builder.fragments.size());
        EXPECT_EQ(IDENTIFIER, top().getKind());

        // Doubles carry no source position, unlike the integer literal below that starts at 10.
        builder.exprDouble(0.5);
        EXPECT_EQ(DOUBLE, top().getKind());
        EXPECT_EQ(0.5, top().getDoubleValue());
        EXPECT_EQ(0, top().getPosition().start);
        EXPECT_EQ(noEnd, top().getPosition().end);
        EXPECT_EQ(DOUBLE, top().getType().getKind());

        builder.exprNar(42);
        EXPECT_EQ(10, top().getPosition().start);
        EXPECT_EQ(INT, top().getType().getKind());
        builder.exprTrue();
        EXPECT_EQ(1, top().getValue());
        EXPECT_EQ(BOOL, top().getType().getKind());
        // Pops the three literals in push order: double, 42, true.
        builder.exprTernary(CONTROL_T2, false);
        ASSERT_EQ(3u, top().getSize());
        EXPECT_EQ(DOUBLE, top()[0].getKind());
        EXPECT_EQ(42, top()[1].getValue());
        EXPECT_EQ(BOOL, top()[2].getType().getKind());
    }

    TEST_F(ExpressionBuilderTest, Quantifiers)
    {
        declareInt("i", 0, 1);
        // Index 1 of the global frame holds i, the one declared just above.
        const symbol_t globalI = globals().frame[1];
        builder.exprNar(0);
        builder.exprNar(3);
        builder.typeBoundedInt(0);
        // Pops the bounded type pushed above and opens a new frame holding i, so the stack of
        // frames grows to 2.
        builder.exprForAllBegin("i");
        EXPECT_EQ(2u, builder.frames.size());
        builder.exprId("i");
        // Inside the quantifier the name resolves to the bound variable, not the global i.
        const symbol_t bound = top().getSymbol();
        EXPECT_NE(globalI, bound);
        // The bound variable gets the range type made const.
        EXPECT_EQ("(const (range (int) \"0\" \"3\"))", bound.getType().toString());
        builder.exprNar(2);
        builder.exprBinary(LT);
        // Closing pops the frame and builds FORALL from the bound symbol and the body LT.
        builder.exprForAllEnd("i");
        EXPECT_EQ(1u, builder.frames.size());
        EXPECT_EQ(FORALL, top().getKind());
        EXPECT_EQ(bound, top()[0].getSymbol());
        EXPECT_EQ(LT, top()[1].getKind());
        builder.exprId("i");
        // After the frame is popped the name resolves to the global again.
        EXPECT_EQ(globalI, top().getSymbol());

        // Nested over one name: the inner variable hides the outer one.
        for (auto begin : {&ParserBuilder::exprExistsBegin, &ParserBuilder::exprSumBegin}) {
            builder.typeInt(0);
            (builder.*begin)("j");
        }
        builder.exprId("j");
        // The innermost frame, the sum's, supplies j.
        EXPECT_EQ(builder.frames.back()[0], top().getSymbol());
        // Ends run innermost first: the sum closes, then the exists becomes the top node.
        builder.exprSumEnd("j");
        EXPECT_EQ(SUM, top().getKind());
        builder.exprExistsEnd("j");
        EXPECT_EQ(EXISTS, top().getKind());
        EXPECT_TRUE(system.getErrors().empty());

        // A clock is not an integer or scalar set; the quantifier is still built and its frame and
        // type are still consumed.
        builder.typeClock();
        builder.exprForAllBegin("c");
        builder.exprTrue();
        builder.exprForAllEnd("c");
        EXPECT_EQ((std::vector<std::string>{"$Quantifier_must_range_over_integer_or_scalar_set"}), errors());
        EXPECT_EQ(FORALL, top().getKind());
        EXPECT_EQ(1u, builder.frames.size());
        EXPECT_TRUE(builder.typeFragments.empty());
    }

    // ---- refused depth and stacks out of step ---------------------------------------------

    TEST_F(ExpressionBuilderTest, ChainsUpToTheDepthLimitAreBuilt)
    {
        // Number of literals in the chain; the loop adds terms - 1 PLUS nodes, reaching the depth
        // limit exactly.
        const uint32_t terms = ExpressionBuilder::MAX_EXPRESSION_DEPTH;
        builder.exprNar(1);
        for (uint32_t i = 1; i < terms; ++i) {
            builder.exprNar(1);
            builder.exprBinary(PLUS);
        }
        ASSERT_EQ(1u, builder.fragments.size());
        EXPECT_TRUE(system.getErrors().empty());
        // Every recursive walk copes with the deepest tree.
        const expression_t chain = top();
        // Each literal prints as one character and each PLUS adds " + ", three characters: with 3
        // terms, "1 + 1 + 1" has 3 + 3 * 2 = 9.
        EXPECT_EQ(terms + 3 * (terms - 1), chain.toString().size());
        EXPECT_TRUE(chain.equal(chain.deepClone()));
        std::set<symbol_t> reads;
        // The chain holds only constants, so no symbols are read.
        chain.collectPossibleReads(reads);
        EXPECT_TRUE(reads.empty());
        builder.fragments.clear();
    }

    TEST_F(ExpressionBuilderTest, TooDeepChainsAreRefusedOnce)
    {
        // a is the seed operand of every case and the right operand of the conjunction case.
        declareInt("a", 0, 1);
        struct Case
        {
            const char* what;
            std::function<void(ParserBuilder&)> step;
        };
        const std::vector<Case> cases = {
            {"sum", [](ParserBuilder& b) { b.exprNar(1); b.exprBinary(PLUS); }},
            {"conjunction", [](ParserBuilder& b) { b.exprId("a"); b.exprBinary(AND); }},
            {"rates", [](ParserBuilder& b) { b.exprUnary(RATE); }},
            {"subscripts", [](ParserBuilder& b) { b.exprNar(0); b.exprArray(); }},
        };
        for (const Case& c : cases) {
            // Errors are cleared per case so each case must report exactly one.
            system.clearErrors();
            builder.exprId("a");
            builder.setPosition(50, 60);
            // Three times the limit, so building continues well past the point of refusal.
            for (uint32_t i = 0; i < 3 * ExpressionBuilder::MAX_EXPRESSION_DEPTH; ++i) {
                c.step(builder);
            }
            ASSERT_EQ(1u, builder.fragments.size()) << c.what;
            EXPECT_EQ((std::vector<std::string>{"$Expression_is_nested_too_deeply"}), errors()) << c.what;
            EXPECT_EQ(50, system.getErrors()[0].start);
            // The refused chain is replaced by constant 0, and the steps after the refusal leave
            // only that one operand.
            EXPECT_EQ(CONSTANT, top().getKind()) << c.what;
            EXPECT_EQ(0, top().getValue()) << c.what;
            // Still absorbing: a further operator makes neither node nor report.
            builder.exprNar(1);
            // A further operator on the refused result must neither build a node nor report again.
            builder.exprBinary(MULT);
            EXPECT_EQ(CONSTANT, top().getKind()) << c.what;
            EXPECT_EQ(1u, system.getErrors().size()) << c.what;
            builder.fragments.clear();
        }
    }

    TEST_F(ExpressionBuilderTest, AMillionTermSumGivesOneError)
    {
        builder.exprNar(1);
        // A million terms, far above the limit, still yield one error and one operand.
        for (int i = 1; i < 1000000; ++i) {
            builder.exprNar(1);
            builder.exprBinary(PLUS);
        }
        ASSERT_EQ(1u, builder.fragments.size());
        EXPECT_EQ((std::vector<std::string>{"$Expression_is_nested_too_deeply"}), errors());
    }

    TEST_F(ExpressionBuilderTest, OperationsOnAnEmptyStackReportASyntaxError)
    {
        // One row per operation called with nothing on its stacks, plus the expression and type
        // counts expected to remain afterwards in release builds.
        struct Case
        {
            const char* what;
            std::function<void(ParserBuilder&)> call;
            size_t expressions;
            size_t types;
        };
        const std::vector<Case> cases = {
            {"binary", [](ParserBuilder& b) { b.exprBinary(PLUS); }, 1, 0},
            {"n-ary", [](ParserBuilder& b) { b.exprNary(LIST, 3); }, 1, 0},
            {"call", [](ParserBuilder& b) { b.exprCallEnd(2); }, 1, 0},
            {"field", [](ParserBuilder& b) { b.exprDot("x"); }, 1, 0},
            {"bounded int", [](ParserBuilder& b) { b.typeBoundedInt(0); }, 0, 1},
            {"scalar", [](ParserBuilder& b) { b.typeScalar(0); }, 0, 1},
            {"type pop", [](ParserBuilder& b) { b.typePop(); }, 0, 0},
            {"quantifier", [](ParserBuilder& b) { b.exprForAllBegin("q"); }, 0, 0},
            {"quantifier end", [](ParserBuilder& b) { b.exprForAllEnd("q"); }, 1, 0},
        };
        for (const Case& c : cases) {
            // A fresh system and builder per case keep errors and stacks from one case out of the
            // next.
            TimedAutomataSystem fresh;
            parser_test::ExpressionProbe empty(&fresh);
            // In debug builds the call must abort with a message containing "too few operands"; in
            // release builds it returns and the checks below run.
            EXPECT_DEBUG_DEATH(c.call(empty), "too few operands") << c.what;
#ifdef NDEBUG
            ASSERT_FALSE(fresh.getErrors().empty()) << c.what;
            EXPECT_EQ("$syntax_error", fresh.getErrors()[0].message) << c.what;
            // Operations that yield an expression or type still leave one, so a caller always
            // finds a result.
            EXPECT_EQ(c.expressions, empty.fragments.size()) << c.what;
            EXPECT_EQ(c.types, empty.typeFragments.size()) << c.what;
            // Opening a quantifier pushes its frame even with no type to pop; every other case
            // leaves the single base frame.
            EXPECT_EQ(c.what == std::string("quantifier") ? 2u : 1u, empty.frames.size()) << c.what;
#endif
        }
    }
}
