// Functions, statements, templates, the system level and whole model
// texts, observed through the builder calls and the built model.

#include "GrammarRun.h"

#include "model/System.h"
#include "parser/SystemBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using parser_test::GrammarRun;
using parser_test::RecordingBuilder;
using parser_test::repeated;
using Calls = std::vector<std::string>;

namespace
{
    /** The calls between the first call of `from` and the last call of
        `to`, both included. */
    Calls between(const Calls& calls, const std::string& from, const std::string& to)
    {
        // first starts at calls.size(), which marks "not found yet"; last starts at 0 and only
        // ever moves forward.
        size_t first = calls.size();
        size_t last = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            // rfind(prefix, 0) == 0 is a prefix test. The check on first keeps only the earliest
            // call that starts with `from`.
            if (first == calls.size() && calls[i].rfind(from, 0) == 0) {
                first = i;
            }
            // Every call that starts with `to` overwrites last, so the latest such call wins, even
            // one that comes before `from`.
            if (calls[i].rfind(to, 0) == 0) {
                last = i;
            }
        }
        // In a nonempty list where `from` never matched, first stays at calls.size(), which is
        // past any last, so nothing is returned. The same happens when the last `to` precedes the
        // first `from`. Example: {"a()", "b()", "c()"} with from "b" and to "c" gives first 1 and
        // last 2, so the result is {"b()", "c()"}.
        return first <= last ? Calls(calls.begin() + first, calls.begin() + last + 1) : Calls();
    }

    // Collects the message text of each error the system recorded, in the order getErrors() yields
    // them, so tests can compare plain strings.
    std::vector<std::string> grammarMessages(const ZALT::TimedAutomataSystem& system)
    {
        // Starts empty, so a system with no recorded errors gives an empty vector that equals
        // std::vector<std::string>{}.
        std::vector<std::string> texts;
        for (const ZALT::error_t& error : system.getErrors()) {
            texts.push_back(error.message);
        }
        return texts;
    }

    // ---- functions and statements -----------------------------------------

    TEST(FunctionGrammarTest, StatementsBuildTheirSequences)
    {
        // Each case pairs a function text with the exact calls expected from its first listed call
        // to its last. Calls before or after that window are not compared. In the first case
        // typeInt(0) appears twice, once for the return type and once for the parameter, and the
        // window opens at the first. In the second case the inner if, which has no else, ends with
        // ifEnd(false) before the outer one, which has an else, ends with ifEnd(true). In the
        // third case all three header expressions of the for loop are built before forBegin().
        const std::pair<const char*, Calls> cases[] = {
                {"int f(int x) { return x + 1; }",
                 {"typeInt(0)", "typeInt(0)", "declParameter(\"x\", false)", "declFuncBegin(\"f\")", "exprId(\"x\")",
                  "exprNar(1)", "exprBinary(0)", "returnStatement(true)", "declFuncEnd()"}},
                {"void f() { if (a) x = 1; else if (b) x = 2; }",
                 {"declFuncBegin(\"f\")", "ifBegin()", "exprId(\"a\")", "exprId(\"x\")", "exprNar(1)",
                  "exprAssignment(39)", "exprStatement()", "ifElse()", "ifBegin()", "exprId(\"b\")", "exprId(\"x\")",
                  "exprNar(2)", "exprAssignment(39)", "exprStatement()", "ifEnd(false)", "ifEnd(true)",
                  "declFuncEnd()"}},
                {"void f() { for (i = 0; i < 3; i++) ; }",
                 {"declFuncBegin(\"f\")", "exprId(\"i\")", "exprNar(0)", "exprAssignment(39)", "exprId(\"i\")",
                  "exprNar(3)", "exprBinary(16)", "exprId(\"i\")", "exprPostIncrement()", "forBegin()",
                  "emptyStatement()", "forEnd()", "declFuncEnd()"}},
                {"void f() { for (i : int[0,3]) { } }",
                 {"declFuncBegin(\"f\")", "exprNar(0)", "exprNar(3)", "typeBoundedInt(0)", "iterationBegin(\"i\")",
                  "blockBegin()", "blockEnd()", "iterationEnd(\"i\")", "declFuncEnd()"}},
                {"void f() { while (a) do x++; while (b); }",
                 {"declFuncBegin(\"f\")", "whileBegin()", "exprId(\"a\")", "doWhileBegin()", "exprId(\"x\")",
                  "exprPostIncrement()", "exprStatement()", "exprId(\"b\")", "doWhileEnd()", "whileEnd()",
                  "declFuncEnd()"}},
                {"void f() { { int y; assert y; return; } }",
                 {"declFuncBegin(\"f\")", "blockBegin()", "typeInt(0)", "typeDuplicate()", "declVar(\"y\", false)",
                  "typePop()", "exprId(\"y\")", "assertStatement()", "returnStatement(false)", "blockEnd()",
                  "declFuncEnd()"}},
        };
        // Each text is parsed as a declaration part and must produce no error at all before its
        // calls are compared.
        for (const auto& c : cases) {
            GrammarRun run(c.first, S_DECLARATION);
            EXPECT_TRUE(run.errors().empty()) << c.first;
            // The window bounds come from the expected list itself, so a missing or extra call
            // inside the window fails the comparison.
            EXPECT_EQ(c.second, between(run.built(), c.second.front(), c.second.back())) << c.first;
        }
    }

    TEST(FunctionGrammarTest, SpansOfStatementEnds)
    {
        // All three statement kinds end in an empty statement, so their end calls can be told
        // apart only by the spans they carry.
        GrammarRun run("void f() { if (a) ; for (i = 0; i; i) ; while (c) ; }", S_DECLARATION);
        const ZALT::position_t none;
        // Spans are reported as absolute positions, so subtracting textStart() makes them offsets
        // into the text. The default position_t is shifted by the same amount, which lets ifEnd be
        // checked as carrying no position of its own.
        const int64_t start = run.textStart();
        EXPECT_EQ((std::pair<int64_t, int64_t>(none.start - start, none.end - start)), run.spanOf("ifEnd"));
        // forEnd gets an empty span at offset 37. That is just after the closing parenthesis at 36
        // and before the space.
        EXPECT_EQ((std::pair<int64_t, int64_t>(37, 37)), run.spanOf("forEnd"));
        // whileEnd spans offsets 47 to 48, which is the condition `c` inside the parentheses.
        EXPECT_EQ((std::pair<int64_t, int64_t>(47, 48)), run.spanOf("whileEnd"));
        // declFuncEnd spans the function's closing brace, the last character at offset 52.
        EXPECT_EQ((std::pair<int64_t, int64_t>(52, 53)), run.spanOf("declFuncEnd"));
    }

    TEST(FunctionGrammarTest, DamagedStatementIsSkippedAndDeclarationsComeFirst)
    {
        // In "x = ;" the assignment has no right side. The parser reports this once and then
        // resumes at the next statement, so the overall result is still 0.
        GrammarRun damaged("void f() { x = ; y = 1; return; }", S_DECLARATION);
        EXPECT_EQ(0, damaged.result);
        EXPECT_EQ(1u, damaged.errors().size());
        // Only the intact "y = 1;" yields an exprStatement(). The damaged statement hands over
        // nothing.
        EXPECT_EQ((Calls{"exprStatement()"}), damaged.callsOf("exprStatement"));
        EXPECT_EQ((Calls{"returnStatement(false)"}), damaged.callsOf("returnStatement"));
        EXPECT_EQ((Calls{"declFuncEnd()"}), damaged.callsOf("declFuncEnd"));

        // A declaration after a statement in a function body is refused with a syntax error at the
        // `int` token, so declarations must precede statements.
        GrammarRun late("void f() { x = 1; int y; }", S_DECLARATION);
        ASSERT_EQ(1u, late.errors().size());
        EXPECT_EQ("$syntax_error: $unexpected T_INT", late.errors()[0].message);
        // The refused declaration of y never reaches declVar.
        EXPECT_TRUE(late.callsOf("declVar").empty());
    }

    TEST(FunctionGrammarTest, BreakIsAnUnknownName)
    {
        // A real SystemBuilder is used here rather than the recording one, so the error comes from
        // name lookup in the built model, not from the grammar.
        ZALT::TimedAutomataSystem system;
        ZALT::SystemBuilder builder(&system);
        // The parse succeeds with result 0: `break` is accepted as a plain identifier expression,
        // and only the builder then rejects the name.
        EXPECT_EQ(0, parseXTA("void f() { break; }", &builder, true, S_DECLARATION, ""));
        EXPECT_EQ((std::vector<std::string>{"$Unknown_identifier: break"}), grammarMessages(system));
    }

    TEST(FunctionGrammarTest, StatementNestingIsBoundedByTheStack)
    {
        // Ten thousand nested blocks, and ten thousand nested ifs sharing a single empty
        // statement, are deep enough to exceed the parser's stack.
        const std::string bodies[] = {"void f() { " + repeated("{ ", 10000) + repeated("} ", 10000) + "}",
                                      "void f() { " + repeated("if (a) ", 10000) + "; }"};
        for (const std::string& body : bodies) {
            GrammarRun run(body, S_DECLARATION);
            // Stack exhaustion aborts the parse with -1 and a single memory_exhausted error,
            // instead of recursing until the process crashes.
            EXPECT_EQ(-1, run.result);
            ASSERT_EQ(1u, run.errors().size());
            EXPECT_EQ("$memory_exhausted", run.errors()[0].message);
        }
    }

    // ---- templates ---------------------------------------------------------

    TEST(TemplateGrammarTest, AbbreviatedTransitionsTakeTheLastSource)
    {
        // The second transition, "-> c", names no source, so it takes the source of the transition
        // before it, which is `a`.
        GrammarRun run("process P() { state a, b, c; init a; "
                       "trans a -> b { guard x > 1; sync c!; assign x = 0; }, -> c { }; }",
                       S_XTA_PROCESS);
        EXPECT_EQ(0, run.result);
        // Each label's expression calls come before the call that hands it over: guard, then sync,
        // then update. Each edge closes with procEdgeEnd before the next edge begins.
        EXPECT_EQ((Calls{"procEdgeBegin(\"a\", \"b\", true, \"\")", "exprId(\"x\")", "exprNar(1)", "exprBinary(21)",
                         "procGuard()", "exprId(\"c\")", "procSync(1)", "exprId(\"x\")", "exprNar(0)",
                         "exprAssignment(39)", "procUpdate()", "procEdgeEnd(\"a\", \"b\")",
                         "procEdgeBegin(\"a\", \"c\", true, \"\")", "procEdgeEnd(\"a\", \"c\")"}),
                  between(run.built(), "procEdgeBegin", "procEdgeEnd"));

        // A weighted transition is complete too: the next one starts at a.
        GrammarRun weighted("process P() { state a, b, c; init a; trans a -> b [2], -> c { }; }", S_XTA_PROCESS);
        // The weight [2] is built as exprNar(2) followed by procProb(), inside the first edge. The
        // abbreviated edge that follows still starts at a.
        EXPECT_EQ((Calls{"procEdgeBegin(\"a\", \"b\", true, \"\")", "exprNar(2)", "procProb()",
                         "procEdgeEnd(\"a\", \"b\")", "procEdgeBegin(\"a\", \"c\", true, \"\")",
                         "procEdgeEnd(\"a\", \"c\")"}),
                  between(weighted.built(), "procEdgeBegin", "procEdgeEnd"));

        // A list cannot start abbreviated; the damaged list is skipped.
        GrammarRun orphan("process R() { state e; init e; trans -> e { }; }", S_XTA_PROCESS);
        // The abbreviated first transition is a syntax error, but recovery keeps the result at 0.
        EXPECT_EQ(0, orphan.result);
        EXPECT_TRUE(orphan.callsOf("procEdgeBegin").empty());
        // The error span runs from offset 37 to 39, which covers exactly the "->" token. The end
        // offset is exclusive.
        EXPECT_EQ((std::vector<parser_test::ReportedError>{{"$syntax_error: $unexpected T_ARROW", 37, 39}}),
                  orphan.errors());
        // After the damaged transition list is skipped, the process still closes with procEnd().
        EXPECT_EQ((Calls{"procEnd()"}), orphan.callsOf("procEnd"));
    }

    TEST(TemplateGrammarTest, LocationsFlagsAndBodies)
    {
        // Only b has an invariant, and its procState flips the second argument to true. Only c has
        // a [3 : 2] rate, which flips the third argument, and its two numbers are joined by the
        // same exprBinary(15) the rate part builds. Each state's expression calls come before its
        // procState call.
        GrammarRun states("process P() { state a, b { x <= 5 }, c [ 3 : 2 ]; init a; }", S_XTA_PROCESS);
        EXPECT_EQ((Calls{"procState(\"a\", false, false)", "exprId(\"x\")", "exprNar(5)", "exprBinary(17)",
                         "procState(\"b\", true, false)", "exprNar(3)", "exprNar(2)", "exprBinary(15)",
                         "procState(\"c\", false, true)"}),
                  between(states.built(), "procState", "procState(\"c\""));

        // The urgent and commit lists are given in both orders, to check that the marks follow the
        // text order rather than a fixed order.
        for (const char* flags : {"urgent a, b; commit c;", "commit c; urgent a, b;"}) {
            GrammarRun run(std::string("process P() { state a, b, c; ") + flags + " init a; }", S_XTA_PROCESS);
            EXPECT_EQ(0, run.result) << flags;
            Calls marks;
            for (const std::string& call : run.built()) {
                // Only the urgent and commit calls are kept. State declarations and the init call
                // are left out of the comparison.
                if (call.rfind("procStateUrgent", 0) == 0 || call.rfind("procStateCommit", 0) == 0) {
                    marks.push_back(call);
                }
            }
            const Calls urgent{"procStateUrgent(\"a\")", "procStateUrgent(\"b\")"};
            // The first letter of the flags text tells which list came first in that text. The
            // expected list is then that list followed by the other one.
            Calls expected = flags[0] == 'u' ? urgent : Calls{"procStateCommit(\"c\")"};
            const Calls rest = flags[0] == 'u' ? Calls{"procStateCommit(\"c\")"} : urgent;
            expected.insert(expected.end(), rest.begin(), rest.end());
            EXPECT_EQ(expected, marks) << flags;
        }

        GrammarRun empty("process P() { }", S_XTA_PROCESS);
        // An empty process body builds nothing but the process's begin and end calls.
        EXPECT_EQ((Calls{"procBegin(\"P\", true, \"\", \"\")", "procEnd()"}), empty.built());

        // The select on the first edge and the damaged guard on the second, "y > 0 error", are
        // checked together with a branchpoint declaration.
        GrammarRun branches("process P(int i) { int y; state a; branch b; init a; "
                            "trans a -> b { select j : int[0,1]; }, b -u-> a { guard y > 0 error ; }; }",
                            S_XTA_PROCESS);
        EXPECT_EQ((Calls{"procBranchpoint(\"b\")"}), branches.callsOf("procBranchpoint"));
        // The edge written with the -u-> arrow has its third argument switched to false, while the
        // plain arrow keeps true.
        EXPECT_EQ((Calls{"procEdgeBegin(\"a\", \"b\", true, \"\")", "procEdgeBegin(\"b\", \"a\", false, \"\")"}),
                  branches.callsOf("procEdgeBegin"));
        EXPECT_EQ((Calls{"procSelect(\"j\")"}), branches.callsOf("procSelect"));
        // The guard with trailing junk is still handed over once. The junk costs exactly one
        // error.
        EXPECT_EQ((Calls{"procGuard()"}), branches.callsOf("procGuard"));
        EXPECT_EQ(1u, branches.errors().size());
    }

    // ---- the system level --------------------------------------------------

    TEST(SystemGrammarTest, SystemLevelDeclarationsBuildTheirSequences)
    {
        // These cases are compared against the complete call list of a system part, with no
        // window. In "system A, B < C", incProcPriority() marks the step up before C. In the
        // channel priorities, the separator is passed as "," or "<" to addChanPriority, and
        // `default` has its own call.
        const std::pair<const char*, Calls> cases[] = {
                {"system A, B < C;",
                 {"process(\"A\")", "process(\"B\")", "incProcPriority()", "process(\"C\")"}},
                {"chan priority a, b < default < c[1]; system S;",
                 {"exprId(\"a\")", "beginChanPriority()", "exprId(\"b\")", "addChanPriority(\",\")",
                  "defaultChanPriority()", "addChanPriority(\"<\")", "exprId(\"c\")", "exprNar(1)", "exprArray()",
                  "addChanPriority(\"<\")", "process(\"S\")"}},
                {"P1 = P(1, x); system P1;",
                 {"instantiationBegin(\"P1\", 0, \"P\")", "exprNar(1)", "exprId(\"x\")",
                  "instantiationEnd(\"P1\", 0, \"P\", 2)", "process(\"P1\")"}},
                {"Q(const int i) = P(i); system Q;",
                 {"typeInt(1)", "declParameter(\"i\", false)", "instantiationBegin(\"Q\", 1, \"P\")", "exprId(\"i\")",
                  "instantiationEnd(\"Q\", 1, \"P\", 1)", "process(\"Q\")"}},
                {"system S; progress { x : y; z; }",
                 {"process(\"S\")", "exprId(\"x\")", "exprId(\"y\")", "declProgress(true)", "exprId(\"z\")",
                  "declProgress(false)"}},
                {"system S; gantt { G(i : int[0,2]) : a[i] -> 1, for (j : int[0,1]) b[j] -> 2; }",
                 {"process(\"S\")", "ganttDeclStart(\"G\")", "exprNar(0)", "exprNar(2)", "typeBoundedInt(0)",
                  "ganttDeclSelect(\"i\")", "exprId(\"a\")", "exprId(\"i\")", "exprArray()", "exprNar(1)",
                  "ganttStart()", "ganttEntryEnd()", "ganttStart()", "exprNar(0)", "exprNar(1)",
                  "typeBoundedInt(0)", "ganttEntrySelect(\"j\")", "exprId(\"b\")", "exprId(\"j\")", "exprArray()",
                  "exprNar(2)", "ganttEntryEnd()", "ganttDeclEnd()"}},
                {"before_update { x = 1 } after_update { y, z } system S;",
                 {"exprId(\"x\")", "exprNar(1)", "exprAssignment(39)", "beforeUpdate()", "exprId(\"y\")",
                  "exprId(\"z\")", "exprComma()", "afterUpdate()", "process(\"S\")"}},
                // IO declarations take argument expressions.
                {"system S; IO P(1, 2) { a!, b? } IO R { c }",
                 {"process(\"S\")", "exprNar(1)", "exprNar(2)", "exprId(\"a\")", "exprSync(1)", "exprId(\"b\")",
                  "exprSync(0)", "declIO(\"P\", 2, 2)", "exprId(\"c\")", "exprSync(2)", "declIO(\"R\", 0, 1)"}},
        };
        // Every system-part case must succeed with result 0, report no errors, and build exactly
        // the listed calls.
        for (const auto& c : cases) {
            GrammarRun run(c.first, S_SYSTEM);
            EXPECT_EQ(0, run.result) << c.first;
            EXPECT_TRUE(run.errors().empty()) << c.first;
            EXPECT_EQ(c.second, run.built()) << c.first;
        }
    }

    TEST(SystemGrammarTest, TypedIoParametersAreASyntaxError)
    {
        // In an IO declaration only untyped argument expressions are allowed. A typed parameter
        // such as `int i` is a syntax error.
        GrammarRun run("system S; IO P(int i) { a! }", S_SYSTEM);
        // Unlike the recovered cases above, this error ends the parse with -1.
        EXPECT_EQ(-1, run.result);
        EXPECT_EQ(1u, run.errors().size());
        // Neither the IO declaration nor the typed parameter reaches the builder.
        EXPECT_TRUE(run.callsOf("declIO").empty());
        EXPECT_TRUE(run.callsOf("declParameter").empty());
    }

    TEST(SystemGrammarTest, ModelNeedsItsSystemLineAndResumesAfterADamagedOne)
    {
        // A model text with declarations but no system line runs into end of input, and the parse
        // fails with -1.
        GrammarRun missing("int x; clock y;", S_XTA);
        EXPECT_EQ(-1, missing.result);
        ASSERT_EQ(1u, missing.errors().size());
        // Only the first 31 characters of the message are compared, since the message may continue
        // past the unexpected end.
        EXPECT_EQ("$syntax_error: $unexpected $end", missing.errors()[0].message.substr(0, 31));
        // done() is called only when a whole model has been read, so a failed model never calls
        // it.
        EXPECT_TRUE(missing.callsOf("done").empty());

        // The system line "system ;" names no process. After that error, the IO, progress and
        // gantt parts after it are still read.
        GrammarRun damaged("int x; system ; IO P { a } progress { x; } gantt { G : x -> 1; }", S_XTA);
        EXPECT_EQ(0, damaged.result);
        EXPECT_EQ(1u, damaged.errors().size());
        EXPECT_EQ((Calls{"declIO(\"P\", 0, 1)"}), damaged.callsOf("declIO"));
        EXPECT_EQ((Calls{"declProgress(false)"}), damaged.callsOf("declProgress"));
        EXPECT_EQ((Calls{"ganttDeclEnd()"}), damaged.callsOf("ganttDeclEnd"));
        // Because recovery succeeded, the model is finished with exactly one done() call.
        EXPECT_EQ((Calls{"done()"}), damaged.callsOf("done"));
    }

    // ---- label parts and whole models --------------------------------------

    TEST(LabelGrammarTest, LabelPartsStandAlone)
    {
        // Each case names a grammar part and the calls it must build when the text is parsed as
        // that part alone.
        struct Case
        {
            const char* text;
            grammar_part_t part;
            Calls calls;
        };
        // The rate and invariant parts build only their expression and hand nothing over. Each of
        // the other parts ends with its own hand-over call.
        const Case cases[] = {
                {"i : int[0,3], j : id_t", S_SELECT,
                 {"exprNar(0)", "exprNar(3)", "typeBoundedInt(0)", "procSelect(\"i\")", "typeName(0, \"id_t\")",
                  "procSelect(\"j\")"}},
                {"c[i]!", S_SYNC, {"exprId(\"c\")", "exprId(\"i\")", "exprArray()", "procSync(1)"}},
                {"c?", S_SYNC, {"exprId(\"c\")", "procSync(0)"}},
                {"c", S_SYNC, {"exprId(\"c\")", "procSync(2)"}},
                {"x = 0, y++", S_ASSIGN,
                 {"exprId(\"x\")", "exprNar(0)", "exprAssignment(39)", "exprId(\"y\")", "exprPostIncrement()",
                  "exprComma()", "procUpdate()"}},
                {"1 : 2", S_EXPONENTIALRATE, {"exprNar(1)", "exprNar(2)", "exprBinary(15)"}},
                {"3", S_PROBABILITY, {"exprNar(3)", "procProb()"}},
                {"T(1,2)", S_INSTANCELINE,
                 {"instanceNameBegin(\"T\")", "exprNar(1)", "exprNar(2)", "instancNameEnd(\"T\", 2)"}},
                {"T", S_INSTANCELINE, {"instanceName(\"T\", false)"}},
                {"c", S_MESSAGE, {"exprId(\"c\")", "procMessage(0)"}},
                {"x = 1", S_UPDATE, {"exprId(\"x\")", "exprNar(1)", "exprAssignment(39)", "procLscUpdate()"}},
                {"x > 1", S_CONDITION, {"exprId(\"x\")", "exprNar(1)", "exprBinary(21)", "procCondition()"}},
                {"x <= 3", S_INVARIANT, {"exprId(\"x\")", "exprNar(3)", "exprBinary(17)"}},
                {"a, b", S_EXPRESSION_LIST, {"exprId(\"a\")", "exprId(\"b\")", "exprComma()"}},
        };
        for (const Case& c : cases) {
            RecordingBuilder builder;
            // Declaring id_t as a type name lets "j : id_t" in the select case be built with
            // typeName rather than as an identifier.
            builder.typeNames = {"id_t"};
            // Every part is parsed in the new syntax, with true as the syntax flag.
            EXPECT_EQ(0, parseXTA(c.text, &builder, true, c.part, "")) << c.text;
            Calls built;
            for (const std::string& call : builder.callsWithoutPositions()) {
                // isType queries and addPosition calls are dropped, because they depend on how the
                // parser looks names up, not on the shape of the label.
                if (call.rfind("isType", 0) != 0 && call.rfind("addPosition", 0) != 0) {
                    built.push_back(call);
                }
            }
            EXPECT_EQ(c.calls, built) << c.text;
        }
    }

    // Counts the calls to done() and forwards each one to SystemBuilder::done(), so the model is
    // still completed as the base class would complete it.
    class CountingSystemBuilder : public ZALT::SystemBuilder
    {
    public:
        using ZALT::SystemBuilder::SystemBuilder;
        int doneCalls = 0;
        void done() override
        {
            // Incremented before forwarding, so the count includes a call that the base class then
            // handles.
            ++doneCalls;
            ZALT::SystemBuilder::done();
        }
    };

    TEST(WholeModelTest, SmallModelIsBuilt)
    {
        const char* text = R"(
            chan c;
            int v;
            process Sender(int n) {
                clock x;
                state idle { x <= 5 }, sent;
                commit sent;
                init idle;
                trans idle -> sent { guard x >= 2; sync c!; assign v = n, x = 0; },
                      -> idle { };
            }
            process Receiver() {
                state wait;
                init wait;
                trans wait -> wait { select i : int[0,1]; sync c?; assign v = v + i; };
            }
            S1 = Sender(3);
            system S1, Receiver;
        )";
        ZALT::TimedAutomataSystem system;
        CountingSystemBuilder builder(&system);
        // The three-argument call parses the whole model in the new syntax and needs no part
        // argument.
        EXPECT_EQ(0, parseXTA(text, &builder, true));
        EXPECT_EQ(std::vector<std::string>{}, grammarMessages(system));
        // done() must run exactly once for a whole model.
        EXPECT_EQ(1, builder.doneCalls);

        std::vector<std::string> found;
        // For each template, its name is followed by its locations and then its edges, in the
        // order the model stores them.
        for (const ZALT::template_t& t : system.getTemplates()) {
            found.push_back(t.symbol.getName());
            for (const ZALT::state_t& state : t.states) {
                found.push_back(state.toString());
            }
            for (const ZALT::edge_t& edge : t.edges) {
                found.push_back(edge.toString());
            }
        }
        const std::string idle = "LOCATION (idle, x <= 5)";
        const std::string sent = "LOCATION (sent, )";
        const std::string wait = "LOCATION (wait, )";
        // The abbreviated edge "-> idle" starts at idle, because its source is taken from the edge
        // before it. With no labels of its own it prints "1, , 1": an empty sync, with both the
        // guard and the update printed as 1.
        EXPECT_EQ((std::vector<std::string>{"Sender", idle, sent,
                                            "EDGE (" + idle + " " + sent + ")\n\tx >= 2, c!, v = n, x = 0",
                                            "EDGE (" + idle + " " + idle + ")\n\t1, , 1", "Receiver", wait,
                                            "EDGE (" + wait + " " + wait + ")\n\t1, c?, v = v + i"}),
                  found);
        std::vector<std::string> processes;
        for (const ZALT::instance_t& process : system.getProcesses()) {
            // Each process prints with its arguments. S1 is the Sender instance with its argument
            // 3, and Receiver takes none.
            processes.push_back(process.symbol.getName() + "(" + process.argumentsToString() + ")");
        }
        // The processes appear in the order the system line lists them.
        EXPECT_EQ((std::vector<std::string>{"S1(3)", "Receiver()"}), processes);
    }
}
