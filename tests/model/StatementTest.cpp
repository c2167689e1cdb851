/*
 * Exercises the statement tree. It covers the exact text each statement class prints for an indent
 * prefix, the returns() analysis, and walks by statement visitors and expression visitors. It also
 * covers ownership: a block deletes the statements pushed into it, and a function record moves its
 * body and cannot be copied. The fixture adds helpers for assignments, increments, blocks and
 * clauses on top of the expression builders it inherits. Each test builds a tree with new and
 * gives the root to a unique_ptr or a function record.
 */
#include "ExpressionTrees.h"
#include "model/Records.h"
#include "model/Statement.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    // assign and inc build ASSIGN and POSTINCREMENT trees over a named identifier, so the cases
    // read like source text.
    class StatementTest : public ExpressionTrees
    {
    protected:
        expression_t assign(const std::string& name, const expression_t& value)
        {
            return bin(ASSIGN, id(name), value);
        }
        expression_t inc(const std::string& name) { return un(POSTINCREMENT, id(name)); }

        /** A block over a fresh scope holding the statements, in order. */
        static BlockStatement* block(std::vector<Statement*> statements)
        {
            // Each block gets a fresh frame with no parent. The statements are pushed in the order
            // given, and the block takes ownership of them.
            auto* result = new BlockStatement(frame_t::createFrame());
            for (Statement* s : statements) {
                result->push(s);
            }
            return result;
        }
        // Fills a case or default clause that was built with its own constructor arguments. It
        // returns the clause so that one expression can both fill it and push it into a switch.
        template <typename Block>
        static Block* clause(Block* result, std::vector<Statement*> statements)
        {
            for (Statement* s : statements) {
                result->push(s);
            }
            return result;
        }
    };

    /** Counts the live instances, to see every statement deleted exactly once. */
    struct CountedStatement : EmptyStatement
    {
        static int alive;
        CountedStatement() { ++alive; }
        ~CountedStatement() override { --alive; }
    };
    int CountedStatement::alive = 0;
}

TEST_F(StatementTest, TextOfEveryStatementClass)
{
    // named is a constant label type over scalar, so iterating over i prints the label id_t.
    // inPlace is a constant int range 0..3, and iterating over j prints nothing after the colon.
    const type_t named = type_t::createPrefix(type_t::createLabel(type_t::create(SCALAR), "id_t"), CONSTANT);
    const type_t inPlace = type_t::createPrefix(
        type_t::createRange(type_t::create(INT), num(0), num(3)), CONSTANT);
    frame_t loopFrame = frame_t::createFrame();
    const symbol_t i = loopFrame.addSymbol("i", named);
    const symbol_t j = loopFrame.addSymbol("j", inPlace);

    struct Case
    {
        std::function<Statement*()> make;
        std::string prefix;
        std::string text;
    };
    // Each case pairs a factory, the prefix handed to toString and the exact text expected. Loop
    // bodies print four blanks deeper than the prefix, while their opening brace gets no prefix.
    // An empty statement prints nothing whatever the prefix.
    const std::vector<Case> cases = {
        {[] { return new EmptyStatement(); }, "    ", ""},
        {[&] { return new ExprStatement(assign("x", num(1))); }, "  ", "  x = 1;"},
        {[&] { return new AssertStatement(bin(GT, id("x"), num(0))); }, "", "assert(x > 0);"},
        {[] { return new ReturnStatement(); }, "    ", "    return ;"},
        {[&] { return new ReturnStatement(id("x")); }, "", "return x;"},
        {[] { return new BreakStatement(); }, " ", " break;"},
        {[] { return new ContinueStatement(); }, "", "continue;"},
        {[&] { return new WhileStatement(id("x"), block({new ExprStatement(inc("y"))})); }, "",
         "while(x)\n{\n    y++;\n}"},
        {[&] { return new DoWhileStatement(block({new ReturnStatement(id("x"))}), id("x")); }, "",
         "do {\n    return x;\n} while(x);"},
        {[&] {
             return new ForStatement(assign("i", num(0)), bin(LT, id("i"), num(3)), inc("i"),
                                     block({new ExprStatement(inc("y"))}));
         },
         "  ", "  for (i = 0; i < 3; i++)\n{\n      y++;\n  }"},
        {[&] { return new IterationStatement(i, loopFrame, block({new BreakStatement()})); }, "",
         "for (i : id_t)\n{\n    break;\n}"},
        {[&] { return new IterationStatement(j, loopFrame, block({})); }, "", "for (j : )\n{\n}"},
        {[&] { return new IfStatement(id("x"), block({new ExprStatement(inc("y"))})); }, "",
         "if (x)\n{\n    y++;\n}"},
        {[&] { return new IfStatement(id("x"), new ExprStatement(inc("y")), new ReturnStatement()); }, "",
         "if (x)\n{\n    y++;}else {\n    return ;}"},
        {[&] { return block({new EmptyStatement(), new ExprStatement(inc("y"))}); }, "  ", "\n  y++;\n"},
        {[] { return block({}); }, "    ", ""},
        {[&] {
             // The switch and each clause get their own frame. Each clause is filled before it is
             // pushed, and the expected text shows a blank line after each clause.
             auto* s = new SwitchStatement(frame_t::createFrame(), id("x"));
             s->push(clause(new CaseStatement(frame_t::createFrame(), num(1)), {new ExprStatement(inc("y"))}));
             s->push(clause(new DefaultStatement(frame_t::createFrame()), {new BreakStatement()}));
             return s;
         },
         "", "switch(x)\n{\n    case 1:\n        y++;\n\n    default:\n        break;\n\n}"},
        // Nesting: every level indents four more blanks.
        {[&] {
             return block({new WhileStatement(
                 id("x"), block({new IfStatement(id("y"), block({new ReturnStatement(id("y"))}))}))});
         },
         "", "while(x)\n{\n    if (y)\n    {\n        return y;\n    }\n}\n"},
    };
    for (const Case& c : cases) {
        // Deleting the root also deletes its nested statements, as the destruction test below
        // counts.
        std::unique_ptr<Statement> statement(c.make());
        EXPECT_EQ(statement->toString(c.prefix), c.text);
    }
}

// A block returns only if its last statement does, and an if returns only if both of its branches
// do. A do-while returns when its body does, since the body runs at least once. While, for,
// iteration and a case clause report false even with a return body.
TEST_F(StatementTest, ReturnsOnlyWhenEveryPathEndsInAReturn)
{
    struct Case
    {
        std::function<Statement*()> make;
        bool returns;
    };
    // Conditions here are empty expressions, so each answer depends on how the statements are
    // nested and not on any expression.
    const std::vector<Case> cases = {
        {[] { return new ReturnStatement(); }, true},
        {[] { return block({}); }, false},
        {[&] { return block({new ReturnStatement(), new ExprStatement(inc("x"))}); }, false},
        {[&] { return block({new ExprStatement(inc("x")), new ReturnStatement()}); }, true},
        {[] { return new IfStatement(expression_t(), new ReturnStatement()); }, false},
        {[] { return new IfStatement(expression_t(), new ReturnStatement(), new ReturnStatement()); }, true},
        {[] { return new IfStatement(expression_t(), new ReturnStatement(), new BreakStatement()); }, false},
        {[] { return new DoWhileStatement(block({new ReturnStatement()}), expression_t()); }, true},
        {[] { return new DoWhileStatement(block({}), expression_t()); }, false},
        {[] { return new WhileStatement(expression_t(), new ReturnStatement()); }, false},
        {[] { return new ForStatement(expression_t(), expression_t(), expression_t(), new ReturnStatement()); },
         false},
        {[] { return new IterationStatement(symbol_t(), frame_t(), new ReturnStatement()); }, false},
        {[] {
             return clause(new CaseStatement(frame_t::createFrame(), expression_t()),
                           {new ReturnStatement()});
         },
         false},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        std::unique_ptr<Statement> statement(cases[k].make());
        EXPECT_EQ(statement->returns(), cases[k].returns) << "case " << k;
    }
}

namespace
{
    /** Numbers the simple statements in the order it reaches them. */
    struct NumberingVisitor : AbstractStatementVisitor
    {
        int32_t next = 0;
        // Every simple statement in these tests reaches this fallback, so the numbers follow the
        // walk order.
        int32_t visitStatement(Statement*) override { return ++next; }
    };

    /** Counts the blocks it is handed, clauses included. */
    struct BlockCounter : AbstractStatementVisitor
    {
        int blocks = 0;
        // Counts the block, then hands it to the base class so that the statements nested in it
        // are still visited.
        int32_t visitBlockStatement(BlockStatement* block) override
        {
            ++blocks;
            return AbstractStatementVisitor::visitBlockStatement(block);
        }
    };
}

TEST_F(StatementTest, AbstractVisitorDescendsAndReturnsTheLastResult)
{
    NumberingVisitor numbering;
    std::unique_ptr<BlockStatement> three(
        block({new EmptyStatement(), new ExprStatement(id("x")), new ReturnStatement()}));
    // The three children are numbered 1 to 3, and the block returns its last child's result.
    EXPECT_EQ(three->accept(&numbering), 3);
    EXPECT_EQ(numbering.next, 3);

    std::unique_ptr<Statement> branches(
        new IfStatement(id("x"), new BreakStatement(), block({new ContinueStatement(), new AssertStatement(id("x"))})));
    // Numbering continues from 3: break is 4, and the else block gives 5 and 6. The if returns the
    // result of its else branch.
    EXPECT_EQ(branches->accept(&numbering), 6);
    // An empty block numbers nothing and returns 0.
    EXPECT_EQ(std::unique_ptr<Statement>(block({}))->accept(&numbering), 0);

    std::unique_ptr<SwitchStatement> sw(new SwitchStatement(frame_t::createFrame(), id("x")));
    sw->push(clause(new CaseStatement(frame_t::createFrame(), num(1)), {new BreakStatement()}));
    sw->push(new DefaultStatement(frame_t::createFrame()));
    BlockCounter counter;
    // release hands the switch to the loop body block, which now owns it.
    std::unique_ptr<Statement> loop(new WhileStatement(id("x"), block({sw.release()})));
    loop->accept(&counter);
    EXPECT_EQ(counter.blocks, 4);  // the loop body, the switch and its two clauses

    // An iteration read so far only up to its head has no body yet.
    IterationStatement open(symbol_t(), frame_t(), nullptr);
    // With a null body the walk neither descends nor numbers anything, and it returns 0.
    EXPECT_EQ(open.accept(&numbering), 0);
}

namespace
{
    struct ExpressionRecorder : ExpressionVisitor
    {
        std::vector<std::string> seen;
        // An empty expression is recorded as an empty string, which is how a missing initialiser
        // or return value shows up.
        void visitExpression(expression_t expr) override { seen.push_back(expr.toString()); }
    };
}

TEST_F(StatementTest, ExpressionVisitorPassesEveryExpressionInSourceOrder)
{
    // { int z = 1; int w;
    //   for (i = 0; i < 3; i++) if (x) y++; else return;
    //   while (x) assert(y);  do break; while (y > 1);
    //   switch (x) { case 2: y = 2; default: return z; }
    //   for (k : T) x++; }
    auto* body = block({});
    // The variable record is attached as symbol data, which is how the walk reaches its
    // initialiser: the expected list starts with z's "1" and w's empty one.
    variable_t z{body->frame.addSymbol("z", type_t::create(INT)), num(1)};
    z.symbol.setData(&z);
    variable_t w{body->frame.addSymbol("w", type_t::create(INT)), expression_t()};
    w.symbol.setData(&w);
    body->frame.addSymbol("T", type_t::createTypeDef("T", type_t::create(INT)));  // no record: skipped
    body->push(new ForStatement(assign("i", num(0)), bin(LT, id("i"), num(3)), inc("i"),
                                new IfStatement(id("x"), new ExprStatement(inc("y")), new ReturnStatement())));
    body->push(new WhileStatement(id("x"), new AssertStatement(id("y"))));
    body->push(new DoWhileStatement(new BreakStatement(), bin(GT, id("y"), num(1))));
    auto* sw = new SwitchStatement(frame_t::createFrame(), id("x"));
    sw->push(clause(new CaseStatement(frame_t::createFrame(), num(2)), {new ExprStatement(assign("y", num(2)))}));
    sw->push(clause(new DefaultStatement(frame_t::createFrame()), {new ReturnStatement(id("z"))}));
    body->push(sw);
    // The iteration gets a default frame, and only the expression in its body is recorded.
    body->push(new IterationStatement(symbol("k"), frame_t(), new ExprStatement(inc("x"))));
    std::unique_ptr<BlockStatement> owner(body);

    ExpressionRecorder recorder;
    EXPECT_EQ(body->accept(&recorder), 0);
    const std::vector<std::string> expected = {
        "1", "",                                  // initialisers, w has none
        "i = 0", "i < 3", "i++", "x", "y++", "",  // for head, if, empty return value
        "x", "y",                                 // while
        "y > 1",                                  // do-while: condition, then the body
        "x", "2", "y = 2", "z",                   // switch
        "x++",                                    // iteration body only
    };
    EXPECT_EQ(recorder.seen, expected);
}

TEST_F(StatementTest, CollectingVisitorsFillChangesAndDependencies)
{
    // { x = y + 1; return z; }
    std::unique_ptr<BlockStatement> body(
        block({new ExprStatement(assign("x", bin(PLUS, id("y"), num(1)))), new ReturnStatement(id("z"))}));
    // Seeded with kept to show that the walk adds to the set and never clears it.
    std::set<symbol_t> changes{symbol("kept")};
    std::set<symbol_t> depends;
    // Each visitor fills the set it was given, so the results are read from changes and depends
    // after the walks.
    CollectChangesVisitor collectChanges(changes);
    CollectDependenciesVisitor collectDependencies(depends);
    body->accept(&collectChanges);
    body->accept(&collectDependencies);
    // The walk only adds; an assignment's target counts as read.
    EXPECT_EQ(changes, (std::set<symbol_t>{symbol("kept"), symbol("x")}));
    EXPECT_EQ(depends, (std::set<symbol_t>{symbol("x"), symbol("y"), symbol("z")}));
}

TEST_F(StatementTest, DestroyingABodyDeletesEveryStatementOnce)
{
    // The counter is static and shared with other tests, so it is reset first.
    CountedStatement::alive = 0;
    {
        function_t function;
        auto* sw = new SwitchStatement(frame_t::createFrame(), id("x"));
        sw->push(clause(new CaseStatement(frame_t::createFrame(), num(1)), {new CountedStatement()}));
        // The default clause also holds a null entry. The count still returns to zero when the
        // body is destroyed.
        sw->push(clause(new DefaultStatement(frame_t::createFrame()), {new CountedStatement(), nullptr}));
        function.body.reset(block({
            new CountedStatement(),
            new WhileStatement(id("x"), block({new CountedStatement(),
                                               new IfStatement(id("x"), new CountedStatement(),
                                                               new CountedStatement())})),
            new DoWhileStatement(new CountedStatement(), id("x")),
            new ForStatement(expression_t(), expression_t(), expression_t(), new CountedStatement()),
            new IterationStatement(symbol("k"), frame_t(), new CountedStatement()),
            sw,
        }));
        // Nine in all: 1 at the top, 3 in the while body, 1 each in do-while, for and iteration,
        // and 2 in the switch clauses.
        EXPECT_EQ(CountedStatement::alive, 9);

        // pop hands the last statement to the caller; push takes it back.
        BlockStatement* body = function.body.get();
        // pop removes the switch without deleting it. Pushing it back lets the body delete it
        // exactly once.
        Statement* last = body->pop();
        EXPECT_EQ(last, sw);
        EXPECT_EQ(body->back()->toString(""), "for (k : )\n{\n}");  // k is a plain int
        body->push(last);
    }
    EXPECT_EQ(CountedStatement::alive, 0);
}

TEST_F(StatementTest, FunctionRecordsMoveTheirBodyAndCannotBeCopied)
{
    // These checks fail the build if function_t or declarations_t becomes copyable, since two
    // copies would share one body.
    static_assert(!std::is_copy_constructible<function_t>::value, "a copy would delete the body twice");
    static_assert(!std::is_copy_assignable<function_t>::value, "a copy would delete the body twice");
    static_assert(!std::is_copy_constructible<declarations_t>::value, "declarations own function bodies");

    CountedStatement::alive = 0;
    {
        function_t first;
        first.body.reset(block({new CountedStatement()}));
        BlockStatement* body = first.body.get();
        function_t second(std::move(first));
        // The moved-from record holds a null body, so destroying it deletes nothing.
        EXPECT_EQ(first.body, nullptr);
        EXPECT_EQ(second.body.get(), body);

        function_t third;  // a record whose body was never built
        // third had no body, so the assignment deletes nothing and the single counted statement
        // stays alive.
        third = std::move(second);
        EXPECT_EQ(CountedStatement::alive, 1);
    }
    EXPECT_EQ(CountedStatement::alive, 0);
}
