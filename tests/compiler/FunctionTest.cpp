/*
 * Tests the code the compiler emits for assignments, increments and function calls, and how
 * function bodies are laid out and run. Expected instruction listings are built as text around
 * variable offsets and compared with codeOf. run executes an expression on the fixture's state,
 * while compiler->evaluate runs it at compile time without creating variables. Call tests count
 * the variables added per call to show where results and temporaries go. Tests of rejected code
 * use a separate model so each failure stands alone.
 */
#include "ModelFixture.h"

#include "runtime/Variable.h"

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    class AssignmentTest : public ModelFixture
    {
    protected:
        // A symbol's offset as text, for building the expected listings.
        std::string at(const sym& s) { return std::to_string(offsetOf(s)); }

        static size_t count(const std::string& text, const std::string& part)
        {
            size_t n = 0;
            // The search resumes one character after each match, so overlapping matches count:
            // "aa" occurs twice in "aaa".
            for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
                ++n;
            }
            return n;
        }

        /** Evaluates a call at compile time. */
        int32_t evaluate(const expr& e) { return compiler->evaluate(e); }
    };

    TEST_F(AssignmentTest, AssignmentForms)
    {
        const sym x = declare("x", range(-100, 100));
        const sym b = declare("b", boolType());
        const sym c = declare("c", clockType());
        const sym d = declare("d", clockType());
        const type triple = record({intType(), intType(), intType()}, {"p", "q", "s"});
        const sym r1 = declare("r1", triple);
        const sym r2 = declare("r2", triple);
        const sym a = declare("a", array(intType(), 0, 2));
        compile();

        // A plain assignment pushes the target's offset, then the value, then stores.
        EXPECT_EQ("push " + at(x) + "; push 5; store", codeOf(assign(ASSIGN, id(x), num(5)), false));
        state.system = system.get();
        // Assigning 7 to a bool is expected to leave 1.
        run(assign(ASSIGN, id(b), num(7)));
        EXPECT_EQ(1, system->variables[offsetOf(b)]->evaluate(&state));

        // hasClockCopies becomes true only once a clock is assigned from another clock.
        EXPECT_FALSE(system->hasClockCopies);
        EXPECT_EQ("push " + at(c) + "; push " + at(d) + "; loadN 1; clockCopy",
                  codeOf(assign(ASSIGN, id(c), id(d)), false));
        EXPECT_TRUE(system->hasClockCopies);
        // An integer assignment to a clock keeps integerOnly true. The double assignment that
        // follows clears it.
        EXPECT_EQ("push " + at(c) + "; push 0; store", codeOf(assign(ASSIGN, id(c), num(0)), false));
        EXPECT_TRUE(system->integerOnly);
        EXPECT_EQ("push " + at(c) + "; opDoublePush 2.5; opDoubleStore",
                  codeOf(assign(ASSIGN, id(c), expr::createDouble(2.5)), false));
        EXPECT_FALSE(system->integerOnly);

        // A record copy moves all three fields with one assignN.
        EXPECT_EQ("push " + at(r1) + "; push " + at(r2) + "; assignN 3", codeOf(assign(ASSIGN, id(r1), id(r2)), false));
        // x -= 3 is emitted as an increment by the negated value.
        EXPECT_EQ("push " + at(x) + "; push 3; uminus; increment", codeOf(assign(ASSMINUS, id(x), num(3)), false));
        // The offset is copied so it can be loaded for the product and then used again by the
        // store.
        EXPECT_EQ("push " + at(x) + "; copy; load; push 2; mult; store", codeOf(assign(ASSMULT, id(x), num(2)), false));

        const type three = array(intType(), 0, 2);
        // A list assignment pushes each element, then stores the counted block.
        EXPECT_EQ("push " + at(a) + "; push 1; push 2; push 3; storeN 3",
                  codeOf(assign(ASSIGN, id(a), list({num(1), num(2), num(3)}, three)), false));
        // Two values for a three-element array are refused at compile time.
        EXPECT_EQ("$Wrong_number_of_elements_in_array_initialiser", failure<CompileError>([&] {
            codeOf(assign(ASSIGN, id(a), list({num(1), num(2)}, three)), false);
        }));
    }

    TEST_F(AssignmentTest, IncrementsLeaveOldValueOrVariable)
    {
        const sym i = declare("i", range(0, 10));
        compile();
        state.system = system.get();
        EXPECT_EQ(0, run(un(POSTINCREMENT, id(i))));
        EXPECT_EQ(2, run(un(PREINCREMENT, id(i))));
        EXPECT_EQ(2, run(un(POSTDECREMENT, id(i))));
        EXPECT_EQ(1, run(id(i)));
        run(un(PREDECREMENT, id(i)));
        EXPECT_EQ("Assignment is out of range", failure<CannotEvaluateExpression>([&] { run(un(PREDECREMENT, id(i))); }));
    }

    TEST_F(AssignmentTest, CallsWithValuesAndReferences)
    {
        const sym y = declare("y", range(0, 100));
        // int f(int a, int &b) { b = a + 10; return b; }
        FunctionBuilder f = function("f", intType(), {{"a", intType()}, {"b", ref(intType())}});
        f.add(new ExprStatement(assign(ASSIGN, id(f.parameters[1]), bin(PLUS, id(f.parameters[0]), num(10)))));
        f.add(new ReturnStatement(id(f.parameters[1])));
        // void g(int &r) { r = r * 2; }
        FunctionBuilder g = function("g", voidType(), {{"r", ref(intType())}});
        g.add(new ExprStatement(assign(ASSIGN, id(g.parameters[0]), bin(MULT, id(g.parameters[0]), num(2)))));
        // int inc(int v) { return v + 1; }
        FunctionBuilder inc = function("inc", intType(), {{"v", intType()}});
        inc.add(new ReturnStatement(bin(PLUS, id(inc.parameters[0]), num(1))));
        // int seven() { return 7; }
        FunctionBuilder seven = function("seven", intType(), {});
        seven.add(new ReturnStatement(num(7)));
        compile();
        state.system = system.get();

        // A call to f adds exactly one variable, at index before, which holds f's result.
        const size_t before = system->variables.size();
        const std::string code = codeOf(call(f.symbol(), {num(1), id(y)}));
        ASSERT_EQ(before + 1, system->variables.size());
        const std::string result = std::to_string(before);
        // The listing stores into that result variable three times.
        EXPECT_EQ(3u, count(code, "push " + result + "; store"));
        EXPECT_EQ(11, run(call(f.symbol(), {num(1), id(y)})));
        // The reference parameter b was bound to y, so f's assignment changed y to 1 + 10.
        EXPECT_EQ(11, run(id(y))); // b was bound to y

        const size_t beforeG = system->variables.size();
        // A literal passed to a reference parameter gets an unnamed temporary. It holds 5 and g
        // doubles it to 10. A void call yields 0.
        EXPECT_EQ(0, run(call(g.symbol(), {num(5)})));
        ASSERT_EQ(beforeG + 1, system->variables.size());
        Variable* temporary = system->variables.back().get();
        EXPECT_EQ("", temporary->getName());
        EXPECT_EQ(10, temporary->evaluate(&state)); // holds 5, doubled by g

        const size_t beforeNested = system->variables.size();
        // Each of the two nested calls adds a variable of its own; 1 + 1 + 1 gives 3.
        EXPECT_EQ(3, run(call(inc.symbol(), {call(inc.symbol(), {num(1)})})));
        EXPECT_EQ(beforeNested + 2, system->variables.size());

        const size_t beforeEvaluation = system->variables.size();
        // Compile-time evaluation of a call adds no variables.
        EXPECT_EQ(7, evaluate(call(seven.symbol(), {})));
        EXPECT_EQ(beforeEvaluation, system->variables.size());
    }

    TEST_F(AssignmentTest, FunctionLayoutAndStatements)
    {
        // void first(int x) {} as the first declaration after the global clock.
        FunctionBuilder first = function("first", voidType(), {{"x", range(0, 9)}});
        // int loop() { int n = 0; for (i : int[2,4]) n = n + 1; return n * 10 + i; }
        FunctionBuilder loop = function("loop", intType(), {});
        const sym n = loop.local("n", intType(), num(0));
        frame_t iteration = frame_t::createFrame(loop.body->frame);
        const sym i = iteration.addSymbol("i", range(2, 4), nullptr);
        loop.add(new IterationStatement(i, iteration,
                                        new ExprStatement(assign(ASSIGN, id(n), bin(PLUS, id(n), num(1))))));
        loop.add(new ReturnStatement(bin(PLUS, bin(MULT, id(n), num(10)), id(i))));
        // void none() { for (j : int[4,2]) ; }
        FunctionBuilder none = function("none", voidType(), {});
        frame_t empty = frame_t::createFrame(none.body->frame);
        none.add(new IterationStatement(empty.addSymbol("j", range(4, 2), nullptr), empty, new EmptyStatement()));
        // int block() { int y = 5; y = y + 1; return y; }
        FunctionBuilder block = function("block", intType(), {});
        const sym yLocal = block.local("y", intType(), num(5));
        block.add(new ExprStatement(assign(ASSIGN, id(yLocal), bin(PLUS, id(yLocal), num(1)))));
        block.add(new ReturnStatement(id(yLocal)));
        // void check(bool b) { assert(b); }
        FunctionBuilder check = function("check", voidType(), {{"b", boolType()}});
        check.add(new AssertStatement(id(check.parameters[0])));
        compile();

        // Index 0 belongs to the global clock. first follows: a constant holding its code address
        // at 1, its result "return" at 2 (its resultIndex), then parameter x with upper bound 9 at
        // 3.
        Variable* entry = system->variables[1].get();
        EXPECT_TRUE(entry->isConstant());
        EXPECT_EQ("return", system->variables[2]->getName());
        EXPECT_EQ("x", system->variables[3]->getName());
        EXPECT_EQ(9, system->variables[3]->getUpper());
        // first has an empty body, so its code starts with the return.
        EXPECT_EQ("return", listing(entry->evaluate(nullptr)).substr(0, 6));
        EXPECT_EQ(2, node(first.symbol())->resultIndex);

        // i runs over 2, 3 and 4, so n becomes 3. i keeps 4 after the loop, giving 3 * 10 + 4 =
        // 34.
        EXPECT_EQ(34, compiler->evaluate(call(loop.symbol(), {})));
        // The loop over the empty range 4..2 leaves no loop code ahead of the return.
        const int32_t noneEntry = system->variables[static_cast<size_t>(offsetOf(none.symbol()))]->evaluate(nullptr);
        EXPECT_EQ("return", listing(noneEntry).substr(0, 6));

        EXPECT_EQ(6, compiler->evaluate(call(block.symbol(), {})));
        // The second call also yields 6, so the local y is set back to 5 on every call.
        EXPECT_EQ(6, compiler->evaluate(call(block.symbol(), {})));

        // A holding assertion lets the void call yield 0; a failing one aborts evaluation.
        EXPECT_EQ(0, compiler->evaluate(call(check.symbol(), {num(1)})));
        EXPECT_EQ("Assertion failure",
                  failure<CannotEvaluateExpression>([&] { compiler->evaluate(call(check.symbol(), {num(0)})); }));
    }

    TEST_F(AssignmentTest, ControlStatements)
    {
        // int pick(int v) { int r = 0; if (v > 2) r = 1; else r = 2; while (v > 0) { v = v - 1; r = r + 10; }
        //                   do r = r + 100; while (0); return r; }
        FunctionBuilder pick = function("pick", intType(), {{"v", range(0, 9)}});
        const sym v = pick.parameters[0];
        const sym r = pick.local("r", intType(), num(0));
        pick.add(new IfStatement(bin(GT, id(v), num(2)), new ExprStatement(assign(ASSIGN, id(r), num(1))),
                                 new ExprStatement(assign(ASSIGN, id(r), num(2)))));
        auto* body = new BlockStatement(frame_t::createFrame(pick.body->frame));
        body->push(new ExprStatement(assign(ASSIGN, id(v), bin(MINUS, id(v), num(1)))));
        body->push(new ExprStatement(assign(ASSIGN, id(r), bin(PLUS, id(r), num(10)))));
        pick.add(new WhileStatement(bin(GT, id(v), num(0)), body));
        pick.add(new DoWhileStatement(new ExprStatement(assign(ASSIGN, id(r), bin(PLUS, id(r), num(100)))), num(0)));
        pick.add(new ReturnStatement(id(r)));
        compile(true);
        // Traced for v = 3: the if sets r = 1, the while runs three times to r = 31, and the do
        // body runs once for 131. For v = 1 the result is 2 + 10 + 100 = 112. For v = 0 it is 2 +
        // 100 = 102.
        EXPECT_EQ(131, compiler->evaluate(call(pick.symbol(), {num(3)})));
        EXPECT_EQ(112, compiler->evaluate(call(pick.symbol(), {num(1)})));
        EXPECT_EQ(102, compiler->evaluate(call(pick.symbol(), {num(0)})));
    }

    TEST_F(AssignmentTest, RefusedLocals)
    {
        // A local clock and a local channel are refused with a hint to use a reference, and an
        // empty range is refused as for globals.
        const std::vector<std::pair<type, std::string>> cases = {
            {clockType(), "$Clock_type_not_allowed,_please_use_a_reference"},
            {chanType(), "$Channel_type_not_allowed,_please_use_a_reference"},
            {range(5, 2), "$Upper_bound_must_be_larger_than_lower_bound"},
        };
        for (const auto& c : cases) {
            TimedAutomataSystem m;
            function_t* f = nullptr;
            // addFunction hands the new function back through f.
            m.getGlobalDeclarations().addFunction(type::createFunction(voidType(), {}, {}), "f", f);
            // The body's frame sits under the global frame, where the local is then added.
            f->body.reset(new BlockStatement(frame_t::createFrame(m.getGlobalDeclarations().frame)));
            m.addLocalVariable(*f, f->body->frame, c.first, "local", expr());
            base::Pointer<Compiler> k(new Compiler(&m));
            EXPECT_EQ(c.second, failure<CompileError>([&] { k->compile(); }));
        }
    }

    TEST_F(AssignmentTest, LocalReferencesAndListResults)
    {
        const sym a = declare("a", array(range(0, 9), 0, 2));
        // void bind() { int &r = a[1]; r = 5; }
        FunctionBuilder bind = function("bind", voidType(), {});
        // The local reference r is bound to a[1], so assigning r writes that element.
        const sym r = bind.local("r", ref(range(0, 9)), index(id(a), num(1)));
        bind.add(new ExprStatement(assign(ASSIGN, id(r), num(5))));
        // struct { int p; int q; } make() { return {3, 4}; }
        const type pair = record({intType(), intType()}, {"p", "q"});
        FunctionBuilder make = function("make", pair, {});
        make.add(new ReturnStatement(list({num(3), num(4)})));
        compile();
        state.system = system.get();
        run(call(bind.symbol(), {}));
        // a[1] is the variable one past a's offset; its state slot must now hold 5.
        auto* element = dynamic_cast<StateVariable*>(system->variables[offsetOf(a) + 1].get());
        ASSERT_NE(nullptr, element);
        EXPECT_EQ(5, state.variables[element->getOffset()]);
        // A record result is read field by field; index 0 is p (3) and index 1 is q (4).
        EXPECT_EQ(3, compiler->evaluate(field(call(make.symbol(), {}), 0)));
        EXPECT_EQ(4, compiler->evaluate(field(call(make.symbol(), {}), 1)));
    }

    TEST_F(AssignmentTest, RecursionIsRefused)
    {
        // int again() { return again(); }
        FunctionBuilder again = function("again", intType(), {});
        // The call spans 50..57, and the recursion error must report exactly that span.
        again.add(new ReturnStatement(call(again.symbol(), {}, position_t(50, 57))));
        base::Pointer<Compiler> k(new Compiler(&model));
        try {
            k->compile();
            FAIL() << "compiled";
        } catch (const CompileError& error) {
            EXPECT_STREQ("$Recursion_is_not_allowed", error.what());
            EXPECT_EQ(50, error.getPosition().first);
            EXPECT_EQ(57, error.getPosition().second);
        }
    }
}
