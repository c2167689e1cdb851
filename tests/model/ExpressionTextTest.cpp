/*
 * Tests how expression trees are turned into text. Most cases build a tree with the
 * ExpressionTrees builders and compare expression_t::toString with the expected string, some with
 * the flag that writes plain assignments as ":=". The cases cover parentheses chosen by
 * precedence, unary and postfix forms, leaves, calls, lists, syncs, field access on records and
 * processes, quantifiers with their range types, verification and statistical queries, and MITL
 * formulas. Further tests check that kinds without a printed form throw std::runtime_error with a
 * fixed message, that the empty handle prints nothing, and that doubles are written in full "%f"
 * form. Within one test, identifiers of the same name resolve to one symbol of the fixture's
 * frame.
 */
#include "ExpressionTrees.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    class ExpressionText : public ExpressionTrees
    {
    protected:
        // One expected text and the tree that must print it. old is passed straight to toString,
        // and the Assignments cases show that true writes plain assignments as ":=".
        struct Case
        {
            const char* text;
            expression_t expr;
            bool old = false;
        };

        // Each case is checked with EXPECT, so one mismatch does not stop the others. SCOPED_TRACE
        // tags each failure with the expected text, which tells apart cases that share an
        // operator.
        void expectTexts(const std::vector<Case>& cases)
        {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.text);
                EXPECT_EQ(c.expr.toString(c.old), c.text);
            }
        }

        // Passes only if toString throws std::runtime_error whose what() equals message. If the
        // call returns normally, the failure "no exception" is recorded. An exception of another
        // type is not caught here and fails the test.
        static void expectError(const expression_t& expr, const char* message)
        {
            try {
                expr.toString();
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), message);
            }
        }

        // The bound variable of the statistical queries.
        static expression_t timeBound() { return num(1); }
        // The first operand of the statistical kinds picks the bound. In StatisticalQueries num(1)
        // prints "Pr[<=100]", num(0) prints the step form "Pr[#<=100]", and an identifier x prints
        // "Pr[x<=100]".
        static expression_t stepBound() { return num(0); }
    };
}

// The cases show binary operators printed as left-associative. A right operand of the same
// precedence gets parentheses and a left one does not, so MINUS(a, MINUS(b, c)) gives "a - (b -
// c)" while MINUS(MINUS(a, b), c) gives "a - b - c". An operand of lower precedence is
// parenthesised on either side, as with "(a + b) * c".
TEST_F(ExpressionText, BinaryOperatorsParenthesiseByPrecedence)
{
    expectTexts({
        {"a - b - c", bin(MINUS, bin(MINUS, id("a"), id("b")), id("c"))},
        {"a - (b - c)", bin(MINUS, id("a"), bin(MINUS, id("b"), id("c")))},
        {"(a + b) * c", bin(MULT, bin(PLUS, id("a"), id("b")), id("c"))},
        {"a * b + c", bin(PLUS, bin(MULT, id("a"), id("b")), id("c"))},
        {"a + b * c", bin(PLUS, id("a"), bin(MULT, id("b"), id("c")))},
        {"a < b == c < d", bin(EQ, bin(LT, id("a"), id("b")), bin(LT, id("c"), id("d")))},
        {"a == (b == c)", bin(EQ, id("a"), bin(EQ, id("b"), id("c")))},
        {"(a || b) && c", bin(AND, bin(OR, id("a"), id("b")), id("c"))},
        {"a && b || c", bin(OR, bin(AND, id("a"), id("b")), id("c"))},
        {"a & b ^ c | d", bin(BIT_OR, bin(XOR, bin(BIT_AND, id("a"), id("b")), id("c")), id("d"))},
        {"a << (b >> c)", bin(LSHIFT, id("a"), bin(RSHIFT, id("b"), id("c")))},
        {"a <? b >? c", bin(MAX, bin(MIN, id("a"), id("b")), id("c"))},
        {"a / b % c", bin(MOD, bin(DIV, id("a"), id("b")), id("c"))},
        {"a <= b", bin(LE, id("a"), id("b"))},
        {"a >= b", bin(GE, id("a"), id("b"))},
        {"a > b", bin(GT, id("a"), id("b"))},
        {"a != b", bin(NEQ, id("a"), id("b"))},
        {"a : b", bin(FRACTION, id("a"), id("b"))},
        {"a \\ b", bin(QUOTIENT, id("a"), id("b"))},
        // Operands of precedence -1 are always parenthesised.
        {"(a, b) + c", bin(PLUS, nary(LIST, {id("a"), id("b")}), id("c"))},
        {"(a/\\b) && c", bin(AND, bin(MITL_CONJ, id("a"), id("b")), id("c"))},
    });
}

// Nested assignments to the right still get parentheses ("x = (y = 1)"). With the flag set, only
// ASSIGN switches to ":=", even inside a call's arguments. Compound forms such as "+=" keep their
// symbol.
TEST_F(ExpressionText, Assignments)
{
    expectTexts({
        {"x = 1", bin(ASSIGN, id("x"), num(1))},
        {"x := 1", bin(ASSIGN, id("x"), num(1)), true},
        {"x = (y = 1)", bin(ASSIGN, id("x"), bin(ASSIGN, id("y"), num(1)))},
        {"x := (y := 1)", bin(ASSIGN, id("x"), bin(ASSIGN, id("y"), num(1))), true},
        // The flag reaches assignments deep in the tree, and only plain ones.
        {"f(x := 1, y += 2)", nary(FUNCALL, {id("f"), bin(ASSIGN, id("x"), num(1)), bin(ASSPLUS, id("y"), num(2))}),
         true},
        {"x -= 1, y *= 2", bin(COMMA, bin(ASSMINUS, id("x"), num(1)), bin(ASSMULT, id("y"), num(2)))},
        {"x /= y % 2", bin(ASSDIV, id("x"), bin(MOD, id("y"), num(2)))},
        {"x %= 2", bin(ASSMOD, id("x"), num(2))},
        {"x &= 1", bin(ASSAND, id("x"), num(1))},
        {"x |= 1", bin(ASSOR, id("x"), num(1))},
        {"x ^= 1", bin(ASSXOR, id("x"), num(1))},
        {"x <<= 1", bin(ASSLSHIFT, id("x"), num(1))},
        {"x >>= 1", bin(ASSRSHIFT, id("x"), num(1))},
        {"x = y ? 1 : 2", bin(ASSIGN, id("x"), tern(INLINEIF, id("y"), num(1), num(2)))},
    });
}

// Two nested UNARY_MINUS print "--x", the same text as PREDECREMENT, so the text alone does not
// tell them apart. An operand of lower precedence is parenthesised ("!(a < b)", "-(a + b)"), while
// "-a * b" shows unary minus binding tighter than multiplication.
TEST_F(ExpressionText, UnaryOperators)
{
    // RATE prints as a postfix apostrophe. cos, sin, log, exp, sqrt and random wrap their operand
    // in a call's parentheses whatever its precedence. An INLINEIF indexed by ARRAY is
    // parenthesised before the brackets.
    expectTexts({
        {"!(a < b)", un(NOT, bin(LT, id("a"), id("b")))},
        {"!a", un(NOT, id("a"))},
        {"--x", un(UNARY_MINUS, un(UNARY_MINUS, id("x")))},
        {"-(a + b)", un(UNARY_MINUS, bin(PLUS, id("a"), id("b")))},
        {"-a * b", bin(MULT, un(UNARY_MINUS, id("a")), id("b"))},
        {"--x", un(PREDECREMENT, id("x"))},
        {"++x", un(PREINCREMENT, id("x"))},
        {"x++", un(POSTINCREMENT, id("x"))},
        {"x--", un(POSTDECREMENT, id("x"))},
        {"a[i]++", un(POSTINCREMENT, bin(ARRAY, id("a"), id("i")))},
        {"x'", un(RATE, id("x"))},
        {"a[i + 1]", bin(ARRAY, id("a"), bin(PLUS, id("i"), num(1)))},
        {"(x ? a : b)[0]", bin(ARRAY, tern(INLINEIF, id("x"), id("a"), id("b")), num(0))},
        {"cos(x)", un(COS, id("x"))},
        {"sin(x)", un(SIN, id("x"))},
        {"log(x)", un(LOG, id("x"))},
        {"exp(x)", un(EXP, id("x"))},
        {"sqrt(x + 1)", un(SQRT, bin(PLUS, id("x"), num(1)))},
        {"random(10)", un(RANDOM, num(10))},
    });
}

// Integers print with their sign and doubles with six decimals, as "%f" gives them, so 2.5 becomes
// "2.500000". An empty LIST prints the empty string. A conditional used as the condition of
// another gets parentheses, but an AND condition does not. An assignment in a branch is
// parenthesised. The second argument of createSync picks the suffix: 0 gives "?", 1 gives "!", and
// 2 gives none.
TEST_F(ExpressionText, LeavesCallsListsAndChoices)
{
    expectTexts({
        {"-12", num(-12)},
        {"2.500000", real(2.5)},
        {"-0.000001", real(-0.000001)},
        {"deadlock", expression_t::createDeadlock()},
        {"f()", call(symbol("f"), {})},
        {"f(x)", call(symbol("f"), {id("x")})},
        {"f(x, y + 1)", call(symbol("f"), {id("x"), bin(PLUS, id("y"), num(1))})},
        {"a, b, c", nary(LIST, {id("a"), id("b"), id("c")})},
        {"", nary(LIST, {})},
        {"a, b", bin(COMMA, id("a"), id("b"))},
        {"(c ? x : y) ? p : q", tern(INLINEIF, tern(INLINEIF, id("c"), id("x"), id("y")), id("p"), id("q"))},
        {"a && b ? x : y", tern(INLINEIF, bin(AND, id("a"), id("b")), id("x"), id("y"))},
        {"c ? (x = 1) : y", tern(INLINEIF, id("c"), bin(ASSIGN, id("x"), num(1)), id("y"))},
        {"c?", expression_t::createSync(id("c"), 0)},
        {"c!", expression_t::createSync(id("c"), 1)},
        {"c", expression_t::createSync(id("c"), 2)},
        {"c[i]!", expression_t::createSync(bin(ARRAY, id("c"), id("i")), 1)},
    });
}

// A DOT's index is a position in the field labels of the operand's record type, or in the local
// frame of its process type. Index 1 of the record {count, done} prints "done", and index 1 of P's
// frame {idle, busy} prints "busy".
TEST_F(ExpressionText, FieldsNameTheLabelOfTheRecordOrProcessType)
{
    const type_t record = type_t::createStruct({type_t::create(INT), type_t::create(BOOL)}, {"count", "done"});
    const expression_t r = expression_t::createIdentifier(frame.addSymbol("r", record));
    const expression_t rs = expression_t::createIdentifier(
        frame.addSymbol("rs", type_t::createArray(record, type_t::create(INT))));
    // The ARRAY node is given the record type explicitly, so that the dot on it can name a field.
    // The bin helper would leave the type empty, and then no field name would be found.
    const expression_t element = expression_t::createBinary(ARRAY, rs, id("i"), position_t(), record);

    // The locals are added in this order, which makes idle index 0 and busy index 1 for the dots
    // below.
    frame_t locals = frame_t::createFrame();
    locals.addSymbol("idle", type_t::create(LOCATION));
    locals.addSymbol("busy", type_t::create(LOCATION));
    const expression_t process =
        expression_t::createIdentifier(frame.addSymbol("P", type_t::createProcess(locals)));

    // The dot node itself gets an empty type. Only its operand's type decides the label that is
    // printed.
    const auto dot = [](const expression_t& e, int32_t index) {
        return expression_t::createDot(e, index, position_t(), type_t());
    };
    // The last case uses an empty handle as the dot's operand. That dot prints nothing, so PLUS
    // leaves a trailing space: "x + ".
    expectTexts({
        {"r.done", dot(r, 1)},
        {"rs[i].count", dot(element, 0)},
        {"P.busy", dot(process, 1)},
        {"r.done && P.idle", bin(AND, dot(r, 1), dot(process, 0))},
        // An operand that is neither a record nor a process gives no text.
        {"", dot(id("x"), 0)},
        {"x + ", bin(PLUS, id("x"), dot(expression_t(), 0))},
    });
}

// A quantifier writes its bound variable as "name:" followed by the variable type's toString, in
// parentheses. Inside && the whole quantified formula is parenthesised.
TEST_F(ExpressionText, QuantifiersWriteTheBoundVariableAndItsType)
{
    // N is not declared beforehand: id("N") creates it in the frame as an int. The range type of i
    // quotes each bound's text, giving "\"0\" \"N - 1\"".
    const expression_t i = expression_t::createIdentifier(
        frame.addSymbol("i", type_t::createRange(type_t::create(INT), num(0), bin(MINUS, id("N"), num(1)))));
    const expression_t body = bin(GT, bin(ARRAY, id("a"), i), num(0));
    expectTexts({
        {"forall (i:(range (int) \"0\" \"N - 1\")) a[i] > 0", bin(FORALL, i, body)},
        {"exists (i:(range (int) \"0\" \"N - 1\")) a[i] > 0", bin(EXISTS, i, body)},
        {"sum (i:(range (int) \"0\" \"N - 1\")) a[i] > 0", bin(SUM, i, body)},
        {"(forall (i:(range (int) \"0\" \"N - 1\")) a[i] > 0) && b",
         bin(AND, bin(FORALL, i, body), id("b"))},
    });
}

// toString quotes each bound's own text, and toDeclarationString writes "int[lower,upper]". An
// array whose index range is 0 .. n - 1 prints only the size n. Here the upper bound (N + 1) - 1
// gives "bool[N + 1]".
TEST_F(ExpressionText, RangeBoundsInTypeTexts)
{
    const type_t range = type_t::createRange(type_t::create(INT), un(UNARY_MINUS, id("N")),
                                             bin(MULT, bin(PLUS, id("N"), num(1)), num(2)));
    EXPECT_EQ(range.toString(), "(range (int) \"-N\" \"(N + 1) * 2\")");
    EXPECT_EQ(range.toDeclarationString(), "int[-N,(N + 1) * 2]");
    // An array of size N + 1 has the index range 0 .. (N + 1) - 1.
    const type_t index = type_t::createRange(type_t::create(INT), num(0),
                                             bin(MINUS, bin(PLUS, id("N"), num(1)), num(1)));
    EXPECT_EQ(type_t::createArray(type_t::create(BOOL), index).toDeclarationString(), "bool[N + 1]");
}

// Path quantifiers are written as prefixes without parentheses around the operand ("E<> a && b").
// The until forms and AG_AND_AF end with a trailing space. COMPOSITION, CONJUNCTION and
// STRUCT_COMPOSITION parenthesise the whole list. TIO_PROPERTY whose right side is AG of the
// constant 1 prints only its left operand. AG of 0, or of any other formula, adds " : " and that
// formula.
TEST_F(ExpressionText, Queries)
{
    const expression_t p = id("p");
    expectTexts({
        {"E<> p", un(EF, p)},
        {"E[] p", un(EG, p)},
        {"A<> p", un(AF, p)},
        {"A[] p", un(AG, p)},
        {"A[]* p", un(AG_MULT, p)},
        {"E<>* p", un(EF_MULT, p)},
        {"E<> a && b", un(EF, bin(AND, id("a"), id("b")))},
        {"p --> q", bin(LEADSTO, p, id("q"))},
        {"A[p U q] ", bin(A_UNTIL, p, id("q"))},
        {"A[p W q] ", bin(A_WEAKUNTIL, p, id("q"))},
        {"A[] ((p) and A<> q) ", bin(AG_AND_AF, p, id("q"))},
        {"sup{p}: x", bin(SUP, p, id("x"))},
        {"inf{p}: x, y", bin(INF, p, nary(LIST, {id("x"), id("y")}))},
        {"simulation: a <= {b}", bin(SIMULATION_LE, id("a"), id("b"))},
        {"simulation: {a} >= b", bin(SIMULATION_GE, id("a"), id("b"))},
        {"refinement: a <= b", bin(REFINEMENT_LE, id("a"), id("b"))},
        {"refinement: {a} >= b", bin(REFINEMENT_GE, id("a"), id("b"))},
        {"(a || b || c)", nary(COMPOSITION, {id("a"), id("b"), id("c")})},
        {"(a && b)", nary(CONJUNCTION, {id("a"), id("b")})},
        {"(a + b)", nary(STRUCT_COMPOSITION, {id("a"), id("b")})},
        {"control: A[] p", un(CONTROL, un(AG, p))},
        {"E<> control: p", un(EF_CONTROL, p)},
        {"{ a} control: A<> p", bin(SET_CONTROL, id("a"), un(AF, p))},
        {"control_t*: p", un(CONTROL_T0, p)},
        {"control_t*(a): p", bin(CONTROL_T1, id("a"), p)},
        {"control_t*(a,b): p", tern(CONTROL_T2, id("a"), id("b"), p)},
        {"{a}{b}", bin(RESTRICTION, id("a"), id("b"))},
        {"implementation: a", un(IMPLEMENTATION, id("a"))},
        {"specification: a", un(SPECIFICATION, id("a"))},
        {"a", bin(TIO_PROPERTY, id("a"), un(AG, num(1)))},
        {"a : A[] 0", bin(TIO_PROPERTY, id("a"), un(AG, num(0)))},
        {"a : A[] p", bin(TIO_PROPERTY, id("a"), un(AG, p))},
    });
}

// The probability kinds take, in order, the bound kind, the bound, the formula and a threshold. An
// empty threshold prints " ?", and a real one prints " >= " and its "%f" text. For PROBA_EXP the
// fifth operand 1 gives "max:" and 0 gives "min:". SIMULATE takes the run count, the bound kind
// and the bound, then any number of observed expressions, down to none ("{}").
TEST_F(ExpressionText, StatisticalQueries)
{
    const expression_t p = id("p");
    const auto proba = [&](kind_t kind, const expression_t& bound, const expression_t& last) {
        return nary(kind, {bound, num(100), p, last});
    };
    expectTexts({
        {"Pr[<=100](<> p) ?", proba(PROBA_DIAMOND, timeBound(), expression_t())},
        {"Pr[#<=100](<> p) ?", proba(PROBA_DIAMOND, stepBound(), expression_t())},
        {"Pr[x<=100](<> p) ?", proba(PROBA_DIAMOND, id("x"), expression_t())},
        {"Pr[<=100]([] p) ?", proba(PROBA_BOX, timeBound(), expression_t())},
        {"Pr[<=100](<> p) >= 0.500000", proba(PROBA_MIN_DIAMOND, timeBound(), real(0.5))},
        {"Pr[#<=100]([] p) >= 0.950000", proba(PROBA_MIN_BOX, stepBound(), real(0.95))},
        {"E[<=100; 1000] (max: x + y)",
         nary(PROBA_EXP, {timeBound(), num(100), num(1000), bin(PLUS, id("x"), id("y")), num(1)})},
        {"E[#<=100; 1000] (min: x)", nary(PROBA_EXP, {stepBound(), num(100), num(1000), id("x"), num(0)})},
        {"simulate[1000x <=100]{x, y + 1}",
         nary(SIMULATE, {num(1000), timeBound(), num(100), id("x"), bin(PLUS, id("y"), num(1))})},
        {"simulate[5x #<=10]{}", nary(SIMULATE, {num(5), stepBound(), num(10)})},
        {"simulate[5x c<=10]{x}", nary(SIMULATE, {num(5), id("c"), num(10), id("x")})},
    });
}

// UNTIL and RELEASE take left, lower bound, upper bound and right, written without spaces as
// "aU[0;5]b". MITL_FORMULA adds the "MITL: " prefix. MITL_ATOM prints its operand as it stands, so
// "x < 3" is not parenthesised inside the conjunction.
TEST_F(ExpressionText, MitlFormulas)
{
    const auto atom = [&](const char* name) { return un(MITL_ATOM, id(name)); };
    expectTexts({
        {"MITL: aU[0;5]b", un(MITL_FORMULA, nary(MITL_UNTIL, {atom("a"), num(0), num(5), atom("b")}))},
        {"aR[1;2]b", nary(MITL_RELEASE, {atom("a"), num(1), num(2), atom("b")})},
        {"a/\\b", bin(MITL_CONJ, atom("a"), atom("b"))},
        {"a\\/b", bin(MITL_DISJ, atom("a"), atom("b"))},
        {"X(a/\\x < 3)", un(MITL_NEXT, bin(MITL_CONJ, atom("a"), un(MITL_ATOM, bin(LT, id("x"), num(3)))))},
    });
}

// Every kind that has a precedence, except the two scenario kinds, has a
// printed form: none falls through to the error.
TEST_F(ExpressionText, EveryPrintableKindHasAForm)
{
    // The loop walks every kind value from FIRST_KIND to LAST_KIND. It skips those without a
    // precedence, and the scenario kinds, which KindsWithoutTextRaise shows throw.
    for (int32_t k = FIRST_KIND; k <= LAST_KIND; ++k) {
        const kind_t kind = static_cast<kind_t>(k);
        if (!hasPrecedence(kind) || kind == SCENARIO || kind == SCENARIO_BOUNDS) {
            continue;
        }
        SCOPED_TRACE(k);
        // For VARIABLE_ARITY the loop uses three operands. Otherwise it builds exactly as many
        // operands as the arity, all the identifier "v".
        const int32_t arity = getArity(kind);
        std::vector<expression_t> subs;
        // Three operands for the n-ary kinds: a simulation has three before its observed expressions.
        for (int32_t i = 0; i < (arity == VARIABLE_ARITY ? 3 : arity); ++i) {
            subs.push_back(id("v"));
        }
        expression_t expr;
        // An identifier cannot be made from its kind alone: it needs a symbol, so it is built
        // through id.
        if (kind == IDENTIFIER) {
            expr = id("v");
        } else if (subs.empty()) {
            // A kind with arity zero is built from the kind and a position, with no operands.
            expr = expression_t(kind, position_t());
        } else {
            // Every kind that has operands, whatever its arity, is built through createNary with
            // the same list of "v" identifiers.
            expr = nary(kind, subs);
        }
        std::string text;
        // If toString throws, the failure is recorded and text stays empty, so the emptiness check
        // below fails too.
        EXPECT_NO_THROW(text = expr.toString());
        // DOT is exempt because "v" is an int identifier, and a dot on an int operand prints
        // nothing.
        if (kind != DOT) {  // an int operand gives a field no text
            EXPECT_FALSE(text.empty());
        }
    }
}

// Kinds with no printed form throw "Strange expression". The cases include PROBA_CMP, the type
// kind INT, an integer cast to kind_t, PROPERTY_KIND_60, SIMULATE_WITH_PREDICATE, and BOX used as
// an operand.
TEST_F(ExpressionText, KindsWithoutTextRaise)
{
    expectError(expression_t(PROBA_CMP, position_t()), "Strange expression");
    expectError(expression_t(INT, position_t()), "Strange expression");
    expectError(expression_t(static_cast<kind_t>(146), position_t()), "Strange expression");
    expectError(un(PROPERTY_KIND_60, id("p")), "Strange expression");
    expectError(nary(SIMULATE_WITH_PREDICATE, {id("p")}), "Strange expression");
    // The exception from an operand passes up through its parents, so no partial text is returned.
    expectError(bin(PLUS, id("a"), expression_t(BOX, position_t())), "Strange expression");
    // The error of a sub-expression leaves the whole text.
    expectError(un(NOT, un(PROPERTY_KIND_60, id("p"))), "Strange expression");
    expectError(un(EF, un(PROPERTY_KIND_60, id("p"))), "Strange expression");

    // The scenario kinds throw with the message "Strange exception". This holds alone, under
    // LEADSTO and as the left operand of AND.
    expectError(un(SCENARIO, id("s")), "Strange exception");
    expectError(bin(SCENARIO_BOUNDS, num(1), num(2)), "Strange exception");
    expectError(bin(LEADSTO, id("p"), un(SCENARIO, id("s"))), "Strange exception");
    expectError(bin(AND, un(SCENARIO, id("s")), id("p")), "Strange exception");
}

// The empty handle prints "" with either flag value. operator<< writes the same text as toString,
// so streaming an empty handle after ';' adds nothing.
TEST_F(ExpressionText, StreamAndEmptyHandle)
{
    EXPECT_EQ(expression_t().toString(), "");
    EXPECT_EQ(expression_t().toString(true), "");
    std::ostringstream out;
    out << bin(ASSIGN, id("x"), num(1)) << ';' << expression_t();
    EXPECT_EQ(out.str(), "x = 1;");
}

// The text of a double literal is as long as "%f" makes it: 1e300 has 301
// digits before the point.
TEST_F(ExpressionText, LargeDoublesAreWrittenWhole)
{
    // Each value is compared with snprintf's "%f" output. The largest double has 309 digits before
    // the point plus ".000000", which is 316 characters and fits the 400-character buffer.
    // ASSERT_LT guards that the reference was not cut short, since snprintf returns the full
    // length even when it truncates.
    for (double value : {1e300, -1e300, 1.7976931348623157e308, 123456789.125}) {
        SCOPED_TRACE(value);
        std::vector<char> reference(400);
        const int length = std::snprintf(reference.data(), reference.size(), "%f", value);
        ASSERT_LT(static_cast<size_t>(length), reference.size());
        EXPECT_EQ(real(value).toString(), std::string(reference.data(), static_cast<size_t>(length)));
    }
    const std::string big = real(1e300).toString();
    // The length is 301 integer digits, plus the point, plus 6 decimals, which makes 308. The
    // leading digits are not 1 followed by zeros, because the nearest double to 1e300 is not
    // exactly 1e300.
    EXPECT_EQ(big.size(), 308u);
    EXPECT_EQ(big.substr(0, 20), "10000000000000000525");
    EXPECT_EQ(big.substr(big.size() - 7), ".000000");

    // In the middle of a text, and as the threshold of a probability test.
    EXPECT_EQ(bin(PLUS, id("x"), real(1e300)).toString(), "x + " + big);
    // The threshold of PROBA_MIN_BOX is written in the same full form after " >= ".
    EXPECT_EQ(nary(PROBA_MIN_BOX, {timeBound(), num(100), id("p"), real(1e300)}).toString(),
              "Pr[<=100]([] p) >= " + big);
}
