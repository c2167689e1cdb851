/*
 * Tests expression_t as a handle to shared expression nodes, covering creators, substitution,
 * cloning, text, ordering, structural equality, symbol lookup and read and write sets. == and <
 * compare nodes rather than contents, so the tests use them to tell shared nodes from rebuilt
 * ones, while equal() compares structure. ExpressionTest builds typed identifiers in its own
 * frame. The ExpressionTrees fixture's helpers build the trees for the later tests, and
 * FunctionCalls adds a function record on top of it.
 */
#include "ExpressionTrees.h"
#include "model/Expression.h"
#include "model/Records.h"
#include "model/Symbol.h"
#include "model/Type.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <utility>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    class ExpressionTest : public ::testing::Test
    {
    protected:
        // Each call adds a new INT symbol to the fixture's frame, so two calls with the same name
        // make two different symbols.
        expression_t identifier(const std::string& name)
        {
            return expression_t::createIdentifier(frame.addSymbol(name, type_t::create(INT)));
        }

        // Builds a PLUS node of INT type at a default position.
        expression_t plus(const expression_t& a, const expression_t& b)
        {
            return expression_t::createBinary(PLUS, a, b, position_t(), type_t::create(INT));
        }

        frame_t frame = frame_t::createFrame();
    };
}

TEST_F(ExpressionTest, ConstantsCarryValueAndAnIntTypeWithoutPosition)
{
    // A constant has no sub-expressions and gets an INT type. The position given applies to the
    // expression, not to its type.
    const expression_t c = expression_t::createConstant(-5, position_t(4, 6));
    EXPECT_EQ(c.getKind(), CONSTANT);
    EXPECT_EQ(c.getValue(), -5);
    EXPECT_EQ(c.getSize(), 0u);
    EXPECT_EQ(c.getPosition().start, 4);
    EXPECT_EQ(c.getType().getKind(), INT);
    // The type's end position is the largest int32_t value, as is the deadlock type's further
    // down.
    EXPECT_EQ(c.getType().getPosition().end, 2147483647);

    const expression_t d = expression_t::createDouble(2.5);
    EXPECT_EQ(d.getDoubleValue(), 2.5);
    EXPECT_EQ(d.getType().getKind(), DOUBLE);
    EXPECT_EQ(expression_t().getSize(), 0u);
}

TEST_F(ExpressionTest, IdentifierTakesTheSymbolsType)
{
    const symbol_t x = frame.addSymbol("x", type_t::create(CLOCK));
    EXPECT_EQ(expression_t::createIdentifier(x).getType(), x.getType());
    // An empty symbol gives an empty type.
    EXPECT_EQ(expression_t::createIdentifier(symbol_t()).getType(), type_t());
}

TEST_F(ExpressionTest, SubstSharesReplacementAndLeaves)
{
    const expression_t x = identifier("x");
    const expression_t one = expression_t::createConstant(1);
    const expression_t sum = plus(x, one);
    const expression_t replacement = plus(identifier("y"), expression_t::createConstant(2));

    // identifier("x") was the first symbol added to the frame, so index 0 is x.
    const symbol_t xs = frame[0];
    const expression_t result = sum.subst(xs, replacement);
    // subst returns a new root and leaves sum as it was.
    ASSERT_NE(result, sum);
    EXPECT_EQ(result.getKind(), PLUS);
    // The replacement is placed by reference to the same node, not copied.
    EXPECT_EQ(result[0], replacement);
    EXPECT_EQ(result[1], one);
    EXPECT_EQ(sum[0], x);  // the original is unchanged

    // Nothing to replace: inner nodes are rebuilt all the same, leaves shared.
    const expression_t other = sum.subst(frame.addSymbol("z", type_t()), replacement);
    // The PLUS root is rebuilt even though nothing was replaced, while its leaf x is still the
    // same node.
    EXPECT_NE(other, sum);
    EXPECT_EQ(other[0], x);
    // An empty handle and a leaf without the symbol come back as the same handle.
    EXPECT_EQ(expression_t().subst(xs, replacement), expression_t());
    EXPECT_EQ(one.subst(xs, replacement), one);
}

TEST_F(ExpressionTest, CloneSharesSubExpressionsButNotTheNode)
{
    const expression_t sum = plus(identifier("a"), expression_t::createConstant(3));
    expression_t copy = sum.clone();
    EXPECT_NE(copy, sum);
    EXPECT_EQ(copy[0], sum[0]);
    EXPECT_EQ(copy.getType(), sum.getType());
    // Changing the copy's child slot leaves sum alone, since only the root node was duplicated.
    copy[1] = expression_t::createConstant(4);
    EXPECT_EQ(sum[1].getValue(), 3);
}

TEST_F(ExpressionTest, AssigningAHandleItsOwnSubExpressionKeepsTheSubExpression)
{
    const expression_t a = identifier("a");
    expression_t e = plus(a, expression_t::createConstant(1));
    e = e[0];  // e held the only reference to the sum
    // The assignment must keep node a alive while releasing the sum that held the only reference
    // to it.
    EXPECT_EQ(e, a);

    expression_t f = plus(expression_t::createConstant(2), a);
    // Moving from one's own child must not destroy that child along with the old root.
    f = std::move(f[1]);
    EXPECT_EQ(f, a);
    // A self-move leaves f as it was.
    f = std::move(f);
    EXPECT_EQ(f, a);
}

TEST_F(ExpressionTest, LeavesHaveTexts)
{
    EXPECT_EQ(expression_t().toString(), "");
    EXPECT_EQ(identifier("speed").toString(), "speed");
    EXPECT_EQ(expression_t::createConstant(-12).toString(), "-12");
    // A double prints with six decimals.
    EXPECT_EQ(expression_t::createDouble(2.5).toString(), "2.500000");
    try {
        // A node of kind INT has nothing to print, so toString throws runtime_error with this
        // message.
        expression_t(INT, position_t()).toString();
        // Reached only if toString returned normally.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Strange expression");
    }
}

TEST_F(ExpressionTest, OrderIsByNodeAndFalseForEmptyHandles)
{
    const expression_t a = expression_t::createConstant(1);
    const expression_t b = expression_t::createConstant(1);
    // Two constants with the same value are still different nodes.
    EXPECT_NE(a, b);
    // For distinct nodes exactly one order holds.
    EXPECT_TRUE((a < b) != (b < a));
    // An empty handle is never less than anything, and nothing is less than it.
    EXPECT_FALSE(a < expression_t());
    EXPECT_FALSE(expression_t() < a);
    EXPECT_EQ(expression_t(), expression_t());
}

// Structural equality, the relation the range types compare bounds with.
TEST_F(ExpressionTrees, EqualComparesStructureNotNodes)
{
    const expression_t five = expression_t::createConstant(5, position_t(1, 2));
    const expression_t otherFive = expression_t::createConstant(5, position_t(7, 9));
    EXPECT_TRUE(five.equal(otherFive));
    EXPECT_FALSE(five == otherFive);
    // Same kind but a different value.
    EXPECT_FALSE(five.equal(num(6)));

    // 1.0 and 2.0 have the same low 32 bits: only the double tells them apart.
    EXPECT_TRUE(real(2.5).equal(real(2.5)));
    EXPECT_FALSE(real(1.0).equal(real(2.0)));
    EXPECT_FALSE(real(2.5).equal(real(1.0)));

    // Empty and non-empty never match, and two empty handles do.
    EXPECT_FALSE(expression_t().equal(id("x")));
    EXPECT_FALSE(id("x").equal(expression_t()));
    EXPECT_TRUE(expression_t().equal(expression_t()));

    EXPECT_TRUE(bin(PLUS, id("x"), num(1)).equal(bin(PLUS, id("x"), num(1))));
    EXPECT_FALSE(bin(PLUS, id("x"), num(1)).equal(bin(PLUS, id("y"), num(1))));
    EXPECT_FALSE(bin(PLUS, id("x"), num(1)).equal(bin(MINUS, id("x"), num(1))));
    EXPECT_FALSE(bin(PLUS, id("x"), num(1)).equal(bin(PLUS, id("x"), num(2))));
    // Lists of different length differ even with the same first element.
    EXPECT_FALSE(nary(LIST, {id("x")}).equal(nary(LIST, {id("x"), id("x")})));
    // Types are not compared.
    const expression_t typed = expression_t::createBinary(PLUS, id("x"), num(1), position_t(), type_t::create(INT));
    EXPECT_TRUE(typed.equal(bin(PLUS, id("x"), num(1))));
}

TEST_F(ExpressionTrees, SubstOfSumSharesReplacementAndConstant)
{
    const expression_t one = num(1);
    const expression_t sum = bin(PLUS, id("x"), one);
    const expression_t replacement = bin(MULT, id("y"), num(2));
    const expression_t result = sum.subst(symbol("x"), replacement);
    EXPECT_NE(result, sum);
    EXPECT_EQ(result.getKind(), PLUS);
    EXPECT_EQ(result[0], replacement);
    EXPECT_EQ(result[1], one);

    const expression_t emptyList = nary(LIST, {});
    // An empty LIST comes back as the same handle. Compare the PLUS root above, which is rebuilt.
    EXPECT_EQ(emptyList.subst(symbol("x"), replacement), emptyList);
}

TEST_F(ExpressionTrees, SymbolOfAnExpression)
{
    const symbol_t a = symbol("a");
    // a[i].f = 3
    const expression_t field = expression_t::createDot(bin(ARRAY, id("a"), id("i")), 0, position_t(), type_t());
    // For an assignment the symbol comes from the left side, through the DOT and ARRAY down to a.
    EXPECT_EQ(bin(ASSIGN, field, num(3)).getSymbol(), a);
    // An inline if gives the symbol of its second operand, x.
    EXPECT_EQ(tern(INLINEIF, id("c"), id("x"), id("y")).getSymbol(), symbol("x"));
    // A post-increment gives no symbol, while a pre-increment gives its operand's.
    EXPECT_EQ(un(POSTINCREMENT, id("i")).getSymbol(), symbol_t());
    EXPECT_EQ(un(PREINCREMENT, id("i")).getSymbol(), symbol("i"));
    // A comma gives the symbol of its last operand.
    EXPECT_EQ(bin(COMMA, id("x"), id("y")).getSymbol(), symbol("y"));
    EXPECT_EQ(call(symbol("f"), {id("x")}).getSymbol(), symbol("f"));
    // A sync gives its channel's symbol.
    EXPECT_EQ(expression_t::createSync(id("c"), 1).getSymbol(), symbol("c"));
    // Arithmetic and constants give the empty symbol.
    EXPECT_EQ(bin(PLUS, id("x"), id("y")).getSymbol(), symbol_t());
    EXPECT_EQ(num(1).getSymbol(), symbol_t());
}

namespace
{
    // Starts from an empty set for each call, so the result holds only this expression's writes.
    std::set<symbol_t> writesOf(const expression_t& expr)
    {
        std::set<symbol_t> symbols;
        expr.collectPossibleWrites(symbols);
        return symbols;
    }

    std::set<symbol_t> readsOf(const expression_t& expr)
    {
        std::set<symbol_t> symbols;
        expr.collectPossibleReads(symbols);
        return symbols;
    }
}

TEST_F(ExpressionTrees, WritesOfAssignmentsAndIncrements)
{
    const symbol_t x = symbol("x"), y = symbol("y"), a = symbol("a"), i = symbol("i");
    // (c ? x : y) = 1
    EXPECT_EQ(writesOf(bin(ASSIGN, tern(INLINEIF, id("c"), id("x"), id("y")), num(1))),
              (std::set<symbol_t>{x, y}));
    // a[i++] += 1: the whole array, and the index's own change.
    EXPECT_EQ(writesOf(bin(ASSPLUS, bin(ARRAY, id("a"), un(POSTINCREMENT, id("i"))), num(1))),
              (std::set<symbol_t>{a, i}));
    // (x, y) = 1 targets the last of a comma.
    EXPECT_EQ(writesOf(bin(ASSIGN, bin(COMMA, id("x"), id("y")), num(1))), (std::set<symbol_t>{y}));
    // A pre-decrement writes its operand.
    EXPECT_EQ(writesOf(un(PREDECREMENT, id("x"))), (std::set<symbol_t>{x}));
    EXPECT_TRUE(writesOf(bin(PLUS, id("x"), id("y"))).empty());
    EXPECT_TRUE(writesOf(expression_t()).empty());
    // A comparison changes no variable.
    EXPECT_FALSE(bin(LT, id("x"), num(3)).changesAnyVariable());
}

TEST_F(ExpressionTrees, ReadsCountAssignmentTargetsToo)
{
    // x = y + 1
    EXPECT_EQ(readsOf(bin(ASSIGN, id("x"), bin(PLUS, id("y"), num(1)))),
              (std::set<symbol_t>{symbol("x"), symbol("y")}));
    // A constant reads nothing.
    EXPECT_TRUE(readsOf(num(4)).empty());
}

TEST_F(ExpressionTrees, TargetsAreOnlyWhatAnAssignmentChanges)
{
    // a[i++] = 1: i changes, but only a is a target.
    const expression_t update = bin(ASSIGN, bin(ARRAY, id("a"), un(POSTINCREMENT, id("i"))), num(1));
    // The target of the assignment is the array a, not the index.
    EXPECT_TRUE(update.targetsAnyOf({symbol("a")}));
    EXPECT_FALSE(update.targetsAnyOf({symbol("i")}));
    // changesVariable also sees i, which the post-increment changes.
    EXPECT_TRUE(update.changesVariable({symbol("i")}));
    EXPECT_FALSE(update.changesVariable({symbol("z")}));
    // Any one listed symbol that is read or written is enough. An empty list gives false.
    EXPECT_TRUE(update.dependsOn({symbol("i"), symbol("z")}));
    EXPECT_FALSE(update.dependsOn({symbol("z")}));
    EXPECT_FALSE(update.dependsOn({}));
}

// A function f(int v, int& w, const int& k) whose body changes g and reads h.
class FunctionCalls : public ExpressionTrees
{
protected:
    // The type is a void function with parameters int, int& and const int&, named v, w and k. The
    // record's changes and depends sets supply what a call writes and reads beyond its arguments.
    FunctionCalls()
    {
        const type_t integer = type_t::create(INT);
        const type_t ref = type_t::createPrefix(integer, REF);
        const type_t constRef = type_t::createPrefix(type_t::createPrefix(integer, CONSTANT), REF);
        const type_t type = type_t::createFunction(type_t::create(VOID_TYPE), {integer, ref, constRef},
                                                   {"v", "w", "k"});
        // The symbol carries the record, which lets calls reach its changes and depends. The
        // unknown symbol below lacks it.
        record.symbol = frame.addSymbol("f", type, &record);
        record.changes.insert(symbol("g"));
        record.depends.insert(symbol("h"));
    }

    function_t record;
};

TEST_F(FunctionCalls, WritesOfACallAreItsChangesAndItsReferenceArguments)
{
    const expression_t c = call(record.symbol, {id("v"), id("w"), id("k")});
    // Writes are the record's g plus w, the argument passed to the non-const reference. k goes to
    // a const reference, so it is not written.
    EXPECT_EQ(writesOf(c), (std::set<symbol_t>{symbol("g"), symbol("w")}));
    // Reads are the function symbol, every argument and the record's h.
    EXPECT_EQ(readsOf(c), (std::set<symbol_t>{record.symbol, symbol("v"), symbol("w"), symbol("k"), symbol("h")}));
    EXPECT_TRUE(c.changesAnyVariable());

    // Fewer arguments than parameters: only those given are looked at.
    EXPECT_EQ(writesOf(call(record.symbol, {id("v")})), (std::set<symbol_t>{symbol("g")}));
    // An argument that is no variable has no target.
    EXPECT_EQ(writesOf(call(record.symbol, {id("v"), num(3), id("k")})), (std::set<symbol_t>{symbol("g")}));
}

TEST_F(FunctionCalls, FunctionsWithoutEffectsOrRecordsChangeNothing)
{
    function_t pure;
    pure.symbol = frame.addSymbol("p", type_t::createFunction(type_t::create(INT), {type_t::create(INT)}, {"n"}),
                                  &pure);
    // A record with an empty changes set makes the call change nothing.
    EXPECT_FALSE(call(pure.symbol, {id("x")}).changesAnyVariable());

    // A symbol of function type without its record: nothing is known of it.
    const symbol_t unknown = frame.addSymbol("u", record.symbol.getType());
    EXPECT_FALSE(call(unknown, {id("v"), id("w")}).changesAnyVariable());
    // Without a record, a call reads only the function symbol.
    EXPECT_EQ(readsOf(call(unknown, {})), (std::set<symbol_t>{unknown}));
}

TEST_F(ExpressionTrees, CreatorsFillValueSubExpressionsAndType)
{
    const expression_t none = nary(LIST, {});
    EXPECT_EQ(none.getSize(), 0u);
    // An n-ary node's value is its count, here 0.
    EXPECT_EQ(none.getValue(), 0);

    const expression_t sync = expression_t::createSync(id("c"), 0, position_t(3, 5));
    EXPECT_EQ(sync.getKind(), SYNC);
    // getSync returns the number the sync was created with.
    EXPECT_EQ(sync.getSync(), 0);
    EXPECT_EQ(sync.getSize(), 1u);
    // A sync is given no type.
    EXPECT_EQ(sync.getType(), type_t());
    EXPECT_EQ(sync.getPosition().end, 5);

    const expression_t dot = expression_t::createDot(id("r"), 2, position_t(), type_t::create(BOOL));
    EXPECT_EQ(dot.getIndex(), 2);
    EXPECT_EQ(dot.getType().getKind(), BOOL);

    const expression_t deadlock = expression_t::createDeadlock();
    EXPECT_EQ(deadlock.getKind(), DEADLOCK);
    EXPECT_EQ(deadlock.getType().getKind(), CONSTRAINT);
    // The deadlock type's end position matches the one checked for constants.
    EXPECT_EQ(deadlock.getType().getPosition().end, 2147483647);

    const expression_t x = id("x");
    const expression_t choice = tern(INLINEIF, id("c"), x, num(0));
    EXPECT_EQ(choice.getSize(), 3u);
    EXPECT_EQ(choice[1], x);

    // A fixed-size kind built as n-ary holds its count too.
    const expression_t expected = nary(PROBA_EXP, {num(1), num(100), num(1000), id("x"), num(1)});
    EXPECT_EQ(expected.getSize(), 5u);
    // The value holds the count, 5.
    EXPECT_EQ(expected.getValue(), 5);
}

TEST_F(ExpressionTrees, PrecedenceOfKinds)
{
    EXPECT_EQ(expression_t::getPrecedence(IDENTIFIER), 110);
    // LIST has a precedence of -1 and does not throw.
    EXPECT_EQ(expression_t::getPrecedence(LIST), -1);
    EXPECT_EQ(expression_t::getPrecedence(SYNC), 0);
    EXPECT_EQ(bin(MINUS, id("a"), id("b")).getPrecedence(), 70);
    // Kinds without a printing precedence throw, and so does 146, which lies outside the kinds.
    for (int32_t kind : std::initializer_list<int32_t>{PROPERTY_KIND_60, PROBA_CMP, SIMULATE_WITH_PREDICATE, BOX, DIAMOND, UNKNOWN, LSC_INSTANCE,
                         146}) {
        SCOPED_TRACE(kind);
        EXPECT_THROW(expression_t::getPrecedence(static_cast<kind_t>(kind)), std::runtime_error);
    }
}

TEST_F(ExpressionTrees, CloneKeepsTheWholeValue)
{
    // clone keeps the double value, not just the integer one.
    const expression_t copy = real(2.5).clone();
    EXPECT_EQ(copy.getDoubleValue(), 2.5);
    // A FUNCALL's count survives clone.
    EXPECT_EQ(nary(FUNCALL, {id("f"), id("x")}).clone().getSize(), 2u);
}

TEST_F(ExpressionTrees, DeepClonesCopyEveryNode)
{
    const expression_t original = bin(PLUS, bin(MULT, id("x"), id("y")), real(1.5));
    const expression_t copy = original.deepClone();
    // Structurally equal, yet every node is new, down to the leaves.
    EXPECT_TRUE(copy.equal(original));
    EXPECT_NE(copy, original);
    EXPECT_NE(copy[0], original[0]);
    EXPECT_NE(copy[0][0], original[0][0]);
    EXPECT_NE(copy[1], original[1]);
    EXPECT_EQ(copy[1].getDoubleValue(), 1.5);
    // Types are kept, so the copied leaf has the same type handle.
    EXPECT_EQ(copy[1].getType(), original[1].getType());
    EXPECT_EQ(expression_t().deepClone(), expression_t());

    // The copy has z in place of x, while the original still refers to x.
    const expression_t renamed = original.deepCloneRenaming(symbol("x"), symbol("z"));
    EXPECT_TRUE(renamed.equal(bin(PLUS, bin(MULT, id("z"), id("y")), real(1.5))));
    EXPECT_EQ(original[0][0].getSymbol(), symbol("x"));
}

TEST_F(ExpressionTrees, DeepCloneInFramesResolvesNamesAgain)
{
    // first has its own x; second has x and y; z is in neither.
    frame_t first = frame_t::createFrame();
    frame_t second = frame_t::createFrame();
    const symbol_t x1 = first.addSymbol("x", type_t::create(INT));
    second.addSymbol("x", type_t::create(INT));
    const symbol_t y2 = second.addSymbol("y", type_t::create(INT));

    // Resolves x, y and z by name against the two frames; the constant 7 is copied as is.
    const expression_t original = nary(LIST, {id("x"), id("y"), id("z"), num(7)});
    // A name is looked up in first and then in second, so x binds to first's x. A name missing
    // from both gets the empty symbol.
    const expression_t copy = original.deepCloneInFrames(first, second);
    EXPECT_EQ(copy[0].getSymbol(), x1);
    EXPECT_EQ(copy[1].getSymbol(), y2);
    EXPECT_EQ(copy[2].getSymbol(), symbol_t());
    EXPECT_EQ(copy[3].getValue(), 7);

    // With an empty second frame, only names in first resolve.
    const expression_t firstOnly = original.deepCloneInFrames(first, frame_t());
    EXPECT_EQ(firstOnly[0].getSymbol(), x1);
    EXPECT_EQ(firstOnly[1].getSymbol(), symbol_t());
}
