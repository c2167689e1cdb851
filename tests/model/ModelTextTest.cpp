/*
 * Tests the text forms of model parts: global declaration sections, single variables, functions
 * with their bodies, template and instance parameters, arguments and bindings, locations and
 * edges, channel priorities, and simultaneous regions. Each test fills a fresh
 * TimedAutomataSystem, or builds standalone model objects, and compares their toString outputs
 * with expected strings. The first test shows that the system starts with a global clock t(0).
 * That clock appears in the variables section unless the variables are written with the flag true.
 */
#include "model/Records.h"
#include "model/Statement.h"
#include "model/System.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    expression_t num(int32_t value)
    {
        return expression_t::createConstant(value);
    }
    expression_t id(const symbol_t& symbol)
    {
        return expression_t::createIdentifier(symbol);
    }
    expression_t bin(kind_t kind, const expression_t& a, const expression_t& b)
    {
        return expression_t::createBinary(kind, a, b, position_t(), type_t());
    }
    type_t intRange(int32_t lower, int32_t upper)
    {
        return type_t::createRange(type_t::create(INT), num(lower), num(upper));
    }
    /** The index type the reader makes for an array of size n: 0 .. n - 1. */
    type_t sizeType(int32_t n)
    {
        // For example, sizeType(3) is the range 0 .. 3 - 1, which declarations print as the size
        // "[3]".
        return type_t::createRange(type_t::create(INT), num(0), bin(MINUS, num(n), num(1)));
    }

    class ModelTextTest : public ::testing::Test
    {
    protected:
        // Returns a reference into the system, so variables added through declare and symbols
        // added directly to its frame both show in its text.
        declarations_t& globals() { return system.getGlobalDeclarations(); }

        variable_t* declare(const std::string& name, const type_t& type,
                            const expression_t& initialiser = expression_t())
        {
            // The returned variable is kept by the system. The tests use it only for its toString
            // and its symbol.
            return system.addVariable(globals(), type, name, initialiser);
        }

        /** A frame of parameters with the given types and names. */
        static frame_t parameters(const std::vector<std::pair<type_t, std::string>>& entries)
        {
            // Symbols are added in the order of entries, so frame[0] is the first pair, as own[0]
            // relies on below.
            frame_t frame = frame_t::createFrame();
            for (const auto& entry : entries) {
                frame.addSymbol(entry.second, entry.first);
            }
            return frame;
        }

        TimedAutomataSystem system;
    };
}

TEST_F(ModelTextTest, GlobalDeclarationsWithAndWithoutTheClockOfTheSystem)
{
    // With false the system's clock t is listed. With true it is left out, and with no other
    // variable the section is empty, header included.
    EXPECT_EQ(globals().variablesToString(false), "// variables\nclock t(0);\n");
    EXPECT_EQ(globals().variablesToString(true), "");
    EXPECT_EQ(globals().constantsToString(), "// constants\n");  // the header even without constants
    // toString joins the constants, type definitions, variables and functions sections with one
    // newline between each. With only the constants header this gives "// constants\n" followed by
    // three newlines.
    EXPECT_EQ(globals().toString(true), "// constants\n\n\n\n");

    declare("N", type_t::createPrefix(type_t::create(INT), CONSTANT), num(5));
    EXPECT_EQ(globals().constantsToString(), "// constants\nconst int N = 5;\n");
    // After declaring only the constant N, the variables header appears with the flag true, though
    // N is listed under constants.
    EXPECT_EQ(globals().variablesToString(true), "// variables\n");

    declare("x", intRange(0, 5), num(2));
    // The typedef is added straight to the frame, not through declare, and is listed under type
    // definitions by its declaration form.
    globals().frame.addSymbol("id_t", type_t::createTypeDef("id_t", intRange(0, 3)));
    EXPECT_EQ(globals().toString(true),
              "// constants\nconst int N = 5;\n"
              "\n"
              "// type definitions\ntypedef int[0,3] id_t;\n"
              "\n"
              "// variables\nint[0,5] x = 2;\n"
              "\n");
    EXPECT_EQ(globals().toString(false),
              "// constants\nconst int N = 5;\n"
              "\n"
              "// type definitions\ntypedef int[0,3] id_t;\n"
              "\n"
              "// variables\nclock t(0);\nint[0,5] x = 2;\n"
              "\n");
}

TEST_F(ModelTextTest, EmptyScopesWriteNothing)
{
    // A default declarations_t writes nothing for every section, even the constants header that
    // the system's globals write. Its toString is only the three separators.
    const declarations_t none;  // no frame, no records
    EXPECT_EQ(none.typedefsToString(), "");
    EXPECT_EQ(none.constantsToString(), "");
    EXPECT_EQ(none.variablesToString(false), "");
    EXPECT_EQ(none.variablesToString(true), "");
    EXPECT_EQ(none.functionsToString(), "");
    EXPECT_EQ(none.toString(false), "\n\n\n");
}

// Prefixes such as const and urgent come before the base type, and range types print as
// int[lower,upper]. Array sizes follow the name and come from the index range 0 .. n - 1. For
// nested arrays the inner size comes first, so an array of 4 arrays of 2 bool prints "bool
// m[2][4]". A labelled type prints only its label.
TEST_F(ModelTextTest, VariableDeclarations)
{
    const type_t element = intRange(0, 5);
    const type_t named = type_t::createLabel(type_t::createArray(type_t::create(INT), sizeType(3)), "A");
    const struct Case
    {
        std::string name;
        type_t type;
        expression_t initialiser;
        std::string text;
    } cases[] = {
        {"x", type_t::create(INT), expression_t(), "int x"},
        {"y", element, expression_t(), "int[0,5] y"},
        {"N", type_t::createPrefix(type_t::create(INT), CONSTANT), num(5), "const int N = 5"},
        {"c", type_t::createPrefix(type_t::create(CHANNEL), URGENT), expression_t(), "urgent chan c"},
        {"a", type_t::createArray(type_t::create(INT), sizeType(3)), expression_t(), "int a[3]"},
        {"z", type_t::createArray(element, sizeType(3)), expression_t(), "int z[0,5][3]"},
        {"m", type_t::createArray(type_t::createArray(type_t::create(BOOL), sizeType(2)), sizeType(4)),
         expression_t(), "bool m[2][4]"},
        {"k", type_t::createPrefix(type_t::createArray(type_t::create(INT), sizeType(2)), CONSTANT),
         expression_t(), "const int k[2]"},
        {"clocks", type_t::createArray(type_t::create(CLOCK), sizeType(2)), expression_t(), "clock clocks[2]"},
        {"b", named, expression_t(), "A b"},
        {"w", type_t::create(INT), bin(PLUS, num(1), num(2)), "int w = 1 + 2"},
    };
    // Each case declares a new global with its own name and checks that variable's text alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(declare(c.name, c.type, c.initialiser)->toString(), c.text);
    }
}

// Each body is a BlockStatement handed to the function's body. The local x is declared in the
// block's frame through addLocalVariable, so it is written at the top of the block. Statements are
// indented four spaces, and an EmptyStatement prints an empty line.
TEST_F(ModelTextTest, FunctionDefinitions)
{
    function_t* f = nullptr;
    ASSERT_TRUE(globals().addFunction(
        type_t::createFunction(type_t::create(INT), {type_t::create(INT)}, {"a"}), "f", f));
    // The body's frame is a child of the global frame.
    BlockStatement* body = new BlockStatement(frame_t::createFrame(globals().frame));
    f->body.reset(body);
    const variable_t* x = system.addLocalVariable(*f, body->frame, type_t::create(INT), "x", expression_t());
    body->push(new ReturnStatement(id(x->symbol)));
    EXPECT_EQ(f->toString(), "int f(int a)\n{\n    int x;\n    return x;\n}");

    function_t* g = nullptr;
    ASSERT_TRUE(globals().addFunction(
        type_t::createFunction(type_t::create(VOID_TYPE), {type_t::create(INT), type_t::create(BOOL)},
                               {"p", "q"}),
        "g", g));
    g->body.reset(new BlockStatement(frame_t::createFrame(globals().frame)));
    g->body->push(new ExprStatement(id(x->symbol)));
    g->body->push(new EmptyStatement());
    EXPECT_EQ(g->toString(), "void g(int p, bool q)\n{\n    x;\n\n}");

    function_t* h = nullptr;
    ASSERT_TRUE(globals().addFunction(type_t::createFunction(type_t::create(BOOL), {}, {}), "h", h));
    // A function with no body still prints its braces: "{\n}".
    EXPECT_EQ(h->toString(), "bool h()\n{\n}");  // not yet built: no body

    // The functions header is followed by each function's text and a blank line, in the order they
    // were added.
    EXPECT_EQ(globals().functionsToString(), "// functions\n" + f->toString() + "\n\n" + g->toString() + "\n\n"
                                                 + h->toString() + "\n\n");
}

// A template has parameters but no arguments or bindings. An instance lists its own parameters
// first, then the template's. Its arguments are its own followed by those of the instance it is
// made from, so S = R(2) gives "2, c, 0".
TEST_F(ModelTextTest, ParametersArgumentsAndBindings)
{
    const frame_t formals = parameters({{type_t::create(INT), "a"}, {type_t::create(BOOL), "b"}});
    template_t* t = system.addTemplate("T", formals, true, "", "");
    EXPECT_EQ(t->parametersToString(), "int a, bool b");
    EXPECT_EQ(t->argumentsToString(), "");
    EXPECT_EQ(t->mappingToString(), "");

    instance_t* q = system.addInstance("Q", *t, parameters({}), {num(3), bin(PLUS, num(1), num(1))});
    EXPECT_EQ(q->parametersToString(), "int a, bool b");
    EXPECT_EQ(q->argumentsToString(), "3, 1 + 1");

    // R(int c) = T(c, 0): its own parameter c is free and comes first.
    const frame_t own = parameters({{intRange(0, 3), "c"}});
    instance_t* r = system.addInstance("R", *t, own, {id(own[0]), num(0)});
    EXPECT_EQ(r->parametersToString(), "int[0,3] c, int a, bool b");
    EXPECT_EQ(r->argumentsToString(), "c, 0");

    // S = R(2): the binding of R carries over.
    instance_t* s = system.addInstance("S", *r, parameters({}), {num(2)});
    EXPECT_EQ(s->argumentsToString(), "2, c, 0");

    instance_t* one = system.addInstance("One", *system.addTemplate("U", parameters({{type_t::create(INT), "n"}}),
                                                                    true, "", ""),
                                         parameters({}), {num(7)});
    // mappingToString writes one "name = value" line per binding of the template's parameters.
    EXPECT_EQ(one->mappingToString(), "n = 7\n");
    // Two bindings come in the order of the parameter symbols' identities.
    const std::string both = q->mappingToString();
    EXPECT_TRUE(both == "a = 3\nb = 1 + 1\n" || both == "b = 1 + 1\na = 3\n") << both;

    // A default instanceLine_t has no parameter frame, so both texts are empty.
    instanceLine_t line;  // not yet instantiated: no parameter frame
    EXPECT_EQ(line.parametersToString(), "");
    EXPECT_EQ(line.argumentsToString(), "");
}

TEST_F(ModelTextTest, LocationsAndEdges)
{
    template_t* t = system.addTemplate("T", parameters({}), true, "", "");
    const symbol_t x = declare("x", type_t::create(CLOCK))->symbol;
    const symbol_t c = declare("c", type_t::create(CHANNEL))->symbol;
    // A location prints "LOCATION (name, invariant)", with nothing after the comma when the
    // invariant is empty.
    state_t* l0 = t->addLocation("l0", bin(LE, id(x), num(5)), expression_t());
    state_t* l1 = t->addLocation("l1", expression_t(), expression_t());
    branchpoint_t* b = t->addBranchpoint("b");
    EXPECT_EQ(l0->toString(), "LOCATION (l0, x <= 5)");
    EXPECT_EQ(l1->toString(), "LOCATION (l1, )");

    // An edge prints both ends by their own texts, then a tab and "guard, sync, update". Empty
    // parts leave only the separators, and a branchpoint end prints "BRANCHPOINT (name)".
    edge_t* full = t->addEdge(l0->symbol, l1->symbol, true, "");
    full->guard = bin(GT, id(x), num(1));
    full->sync = expression_t::createSync(id(c), 1);
    full->update = bin(ASSIGN, id(x), num(0));
    edge_t* bare = t->addEdge(l1->symbol, l0->symbol, false, "");
    edge_t* toBranch = t->addEdge(l1->symbol, b->symbol, false, "");
    edge_t* fromBranch = t->addEdge(b->symbol, l0->symbol, false, "");
    fromBranch->sync = expression_t::createSync(id(c), 0);

    EXPECT_EQ(full->toString(), "EDGE (LOCATION (l0, x <= 5) LOCATION (l1, ))\n\tx > 1, c!, x = 0");
    EXPECT_EQ(bare->toString(), "EDGE (LOCATION (l1, ) LOCATION (l0, x <= 5))\n\t, , ");
    EXPECT_EQ(toBranch->toString(), "EDGE (LOCATION (l1, ) BRANCHPOINT (b))\n\t, , ");
    EXPECT_EQ(fromBranch->toString(), "EDGE (BRANCHPOINT (b) LOCATION (l0, x <= 5))\n\t, c?, ");
}

// beginChanPriority starts a new entry with its head, and an empty head prints "default". Each
// addChanPriority appends its separator character and a channel, where an empty channel also
// prints "default". Every case starts a new entry, so back() is the one just built.
TEST_F(ModelTextTest, ChannelPriorities)
{
    const expression_t a = id(declare("a", type_t::create(CHANNEL))->symbol);
    const expression_t b = id(declare("b", type_t::create(CHANNEL))->symbol);
    const expression_t c = id(declare("c", type_t::create(CHANNEL))->symbol);
    const expression_t none;
    const struct Case
    {
        expression_t head;
        std::vector<std::pair<char, expression_t>> tail;
        std::string text;
    } cases[] = {
        {a, {}, "chan priority a"},
        {none, {}, "chan priority default"},
        {a, {{',', b}, {'<', c}}, "chan priority a, b < c"},
        {none, {{'<', a}}, "chan priority default < a"},
        {a, {{'<', none}, {',', b}}, "chan priority a < default, b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        system.beginChanPriority(c.head);
        for (const auto& entry : c.tail) {
            system.addChanPriority(entry.first, entry.second);
        }
        EXPECT_EQ(system.getChanPriorities().back().toString(), c.text);
    }
}

// A region prints "s(" followed by the parts present: "m:" with the message, "c:" with the
// condition, and "u:" with the update. Parts are separated by spaces and closed by ")". A hot
// condition gets the prefix "HOT ". A null pointer, or a part whose label is empty, is left out.
TEST_F(ModelTextTest, SimultaneousRegions)
{
    const symbol_t go = declare("go", type_t::create(CHANNEL))->symbol;
    const symbol_t x = declare("x", type_t::create(INT))->symbol;
    const symbol_t u = declare("u", type_t::create(INT))->symbol;
    message_t message;
    message.number = 0;
    message.label = id(go);
    condition_t hot;
    hot.number = 0;
    hot.hot = true;
    hot.label = bin(GT, id(x), num(0));
    // The cold condition copies the hot one's number and label. Only the flag differs, which
    // removes the "HOT " prefix.
    condition_t cold = hot;
    cold.hot = false;
    update_t update;
    update.number = 0;
    update.label = bin(ASSIGN, id(u), num(1));
    // Default-constructed parts have empty labels and print nothing, the same as the null pointers
    // in the last case.
    message_t noMessage;
    condition_t noCondition;
    update_t noUpdate;

    const struct Case
    {
        message_t* message;
        condition_t* condition;
        update_t* update;
        std::string text;
    } cases[] = {
        {&message, &hot, &noUpdate, "s(m:go c: HOT x > 0)"},
        {&noMessage, &noCondition, &update, "s(u:u = 1)"},
        {&message, &cold, &update, "s(m:go c:x > 0 u:u = 1)"},
        {&noMessage, &cold, &noUpdate, "s(c:x > 0)"},
        {&noMessage, &noCondition, &noUpdate, "s()"},
        {nullptr, nullptr, nullptr, "s()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        simregion_t region;
        region.message = c.message;
        region.condition = c.condition;
        region.update = c.update;
        EXPECT_EQ(region.toString(), c.text);
    }
}
