// The old syntax of the modelling language: constants, process parameters,
// comma lists of invariants and guards, its grammar parts, its error
// recovery, and model documents read in it.

#include "GrammarRun.h"

#include "model/System.h"
#include "parser/SystemBuilder.h"
#include "parser/XMLReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using parser_test::GrammarRun;
using parser_test::RecordingBuilder;
using parser_test::ReportedError;
using parser_test::tree;
using Calls = std::vector<std::string>;

namespace
{
    // Names for the syntax flag that GrammarRun, parseXTA and parseXMLBuffer take: false selects
    // the old syntax and true the new one.
    constexpr bool OLD = false;
    constexpr bool NEW = true;

    /** The calls from the first one that begins with `from` to the first
        one after it that begins with `to`, both included. */
    Calls from(const Calls& calls, const std::string& first, const std::string& last)
    {
        // `found` doubles as a state flag. While it is empty, nothing has matched `first` yet.
        Calls found;
        for (const std::string& call : calls) {
            // Calls are skipped until one starts with `first`. That call is kept even if it also
            // starts with `last`, in which case the result is that single call.
            if (found.empty() && call.rfind(first, 0) != 0) {
                continue;
            }
            found.push_back(call);
            // Collection stops at the first call that starts with `last`. If none does, the result
            // runs to the end of the list, and if `first` never matches, the result is empty.
            if (call.rfind(last, 0) == 0) {
                break;
            }
        }
        return found;
    }

    // Collects the message text of each error the system recorded, in recording order.
    std::vector<std::string> oldSyntaxMessages(const ZALT::TimedAutomataSystem& system)
    {
        std::vector<std::string> texts;
        for (const ZALT::error_t& error : system.getErrors()) {
            texts.push_back(error.message);
        }
        return texts;
    }

    /** The templates of the model, each as its name with its parameters,
        its locations and its edges as printed. */
    std::vector<std::string> automata(ZALT::TimedAutomataSystem& system)
    {
        std::vector<std::string> found;
        for (const ZALT::template_t& t : system.getTemplates()) {
            // Each template prints as its name and parameters, followed by its locations and then
            // its edges.
            found.push_back(t.symbol.getName() + "(" + t.parametersToString() + ")");
            for (const ZALT::state_t& state : t.states) {
                found.push_back(state.toString());
            }
            for (const ZALT::edge_t& edge : t.edges) {
                found.push_back(edge.toString());
            }
        }
        return found;
    }

    // ---- declarations --------------------------------------------------------

    TEST(OldSyntaxGrammarTest, ConstantsTakeTheirValueWithoutAssignment)
    {
        // In the old syntax a constant is written as its name followed by its value, with no `=`
        // sign. An array constant takes a braced list.
        GrammarRun run("const N 5, M[2] {1, 2};", S_DECLARATION, OLD);
        EXPECT_EQ(0, run.result);
        EXPECT_TRUE(run.errors().empty());
        // Both constants share the const int type, typeInt(1). typeDuplicate() copies that type
        // for each name and typePop() drops it once at the end. The braced value builds one
        // declFieldInit per element, then declInitialieserList(2) for the two elements.
        EXPECT_EQ((Calls{"typeInt(1)", "typeDuplicate()", "exprNar(5)", "declVar(\"N\", true)", "typeDuplicate()",
                         "exprNar(2)", "typeArrayOfSize(0)", "exprNar(1)", "declFieldInit(\"\")", "exprNar(2)",
                         "declFieldInit(\"\")", "declInitialieserList(2)", "declVar(\"M\", true)", "typePop()"}),
                  run.built());
        // A constant runs from its name to the end of its value.
        EXPECT_EQ((std::pair<int64_t, int64_t>(6, 9)), run.spanOf("declVar"));
    }

    TEST(OldSyntaxGrammarTest, DeclarationsOfEachSyntaxAreRefusedByTheOther)
    {
        struct Case
        {
            const char* text;
            bool newSyntax;
            const char* message; // nullptr: accepted
        };
        // A nullptr message means the text must be accepted. Otherwise exactly one error is
        // expected, and its message must start with the given text.
        const Case cases[] = {
                {"const N 5;", OLD, nullptr},
                {"int x = 3, y; bool b[2] = {true, false};", OLD, nullptr},
                {"const N 5;", NEW, "$syntax_error: $unexpected T_ID"},
                {"meta int z;", OLD, "$syntax_error: $unexpected T_ID"},
                {"const int N = 5;", OLD, "$syntax_error: $unexpected T_INT"},
                {"typedef int T;", OLD, "$syntax_error: $unexpected T_ID"},
                {"int f() { return 1; }", OLD, "$syntax_error: $unexpected '('"},
        };
        for (const Case& c : cases) {
            GrammarRun run(c.text, S_DECLARATION, c.newSyntax);
            const std::vector<ReportedError> errors = run.errors();
            if (c.message == nullptr) {
                EXPECT_EQ(0, run.result) << c.text;
                EXPECT_TRUE(errors.empty()) << c.text;
            } else {
                ASSERT_EQ(1u, errors.size()) << c.text;
                // Only the expected length is compared, so whatever the message adds after the
                // unexpected token is ignored.
                EXPECT_EQ(c.message, errors[0].message.substr(0, std::string(c.message).size())) << c.text;
            }
        }
    }

    TEST(OldSyntaxGrammarTest, DamagedConstantIsSkippedToItsSemicolon)
    {
        // "const 5;" has no name. The error sits on the number at offsets 6 to 7, and skipping
        // stops at its semicolon.
        GrammarRun run("const 5; int y; const K 1;", S_DECLARATION, OLD);
        EXPECT_EQ(0, run.result);
        EXPECT_EQ((std::vector<ReportedError>{{"$syntax_error: $unexpected T_NAT", 6, 7}}), run.errors());
        // Both declarations after the damaged constant are still built, which shows that recovery
        // resumed right after the semicolon.
        EXPECT_EQ((Calls{"declVar(\"y\", false)", "declVar(\"K\", true)"}), run.callsOf("declVar"));
    }

    // ---- processes -----------------------------------------------------------

    TEST(OldSyntaxGrammarTest, ParameterGroupsAreReferencesUnlessConstant)
    {
        // Parameter groups in the old syntax are separated by semicolons. In the non-const groups
        // each name is passed with true, and the group's type is duplicated per name and popped at
        // the end. Each const parameter gets its own typeInt(1), with false and no duplicate or
        // pop.
        const std::pair<const char*, Calls> cases[] = {
                {"int a, b; const c",
                 {"typeInt(0)", "typeDuplicate()", "declParameter(\"a\", true)", "typeDuplicate()",
                  "declParameter(\"b\", true)", "typePop()", "typeInt(1)", "declParameter(\"c\", false)"}},
                {"const c, d[2]; chan e",
                 {"typeInt(1)", "declParameter(\"c\", false)", "typeInt(1)", "exprNar(2)", "typeArrayOfSize(0)",
                  "declParameter(\"d\", false)", "typeChannel(0)", "typeDuplicate()", "declParameter(\"e\", true)",
                  "typePop()"}},
                {"int[0,3] i; bool b",
                 {"exprNar(0)", "exprNar(3)", "typeBoundedInt(0)", "typeDuplicate()", "declParameter(\"i\", true)",
                  "typePop()", "typeBool(0)", "typeDuplicate()", "declParameter(\"b\", true)", "typePop()"}},
        };
        for (const auto& c : cases) {
            GrammarRun run(c.first, S_PARAMETERS, OLD);
            EXPECT_EQ(0, run.result) << c.first;
            EXPECT_TRUE(run.errors().empty()) << c.first;
            EXPECT_EQ(c.second, run.built()) << c.first;
        }

        // The same list in a process comes before the process opens.
        GrammarRun process("process P(int a, b; const c) { state s; init s; }", S_DECLARATION, OLD);
        EXPECT_EQ(0, process.result);
        EXPECT_TRUE(process.errors().empty());
        EXPECT_EQ((Calls{"typeInt(0)", "typeDuplicate()", "declParameter(\"a\", true)", "typeDuplicate()",
                         "declParameter(\"b\", true)", "typePop()", "typeInt(1)", "declParameter(\"c\", false)",
                         "procBegin(\"P\", true, \"\", \"\")", "procState(\"s\", false, false)",
                         "procStateInit(\"s\")", "procEnd()"}),
                  process.built());
        // The new syntax separates parameters by commas only.
        EXPECT_EQ(-1, GrammarRun("int a; int b", S_PARAMETERS, NEW).result);
    }

    TEST(OldSyntaxGrammarTest, DamagedProcessHeadStillOpensItsBody)
    {
        struct Case
        {
            const char* text;
            const char* name;
            size_t errors;
        };
        // The head is damaged in four different ways. In each one the error is counted, the body
        // is still read, and the whole process is built. When the name itself is missing, the
        // process is opened under the name "_". A head without parentheses is accepted with no
        // error.
        const Case cases[] = {
                {"process P(int a b) { state s; init s; }", "P", 1},
                {"process P(int a) x { state s; init s; }", "P", 1},
                {"process P x { state s; init s; }", "P", 1},
                {"process 7 { state s; init s; }", "_", 1},
                {"process P { state s; init s; }", "P", 0},
        };
        for (const Case& c : cases) {
            GrammarRun run(c.text, S_DECLARATION, OLD);
            EXPECT_EQ(0, run.result) << c.text;
            EXPECT_EQ(c.errors, run.errors().size()) << c.text;
            // The window runs from procBegin to procEnd, so any calls made while the damaged head
            // was recovered are left out.
            EXPECT_EQ((Calls{"procBegin(\"" + std::string(c.name) + "\", true, \"\", \"\")",
                             "procState(\"s\", false, false)", "procStateInit(\"s\")", "procEnd()"}),
                      from(run.built(), "procBegin", "procEnd"))
                    << c.text;
        }
    }

    TEST(OldSyntaxGrammarTest, ProcessBodyLocationsAndTransitions)
    {
        // An old process body mixes a clock declaration, a name-and-value constant, a comma-list
        // invariant and a comma-list guard. It also has an abbreviated edge, "-> a", that takes
        // its source from the edge before it.
        GrammarRun run("process P() { clock x; const K 2; state a { x < 5, x <= K }, b; commit b; init a; "
                       "trans a -> b { guard x > 1, x < 3; sync c!; assign x = 0; }, -> a { }, b -> a { }; }",
                       S_DECLARATION, OLD);
        EXPECT_EQ(0, run.result);
        EXPECT_TRUE(run.errors().empty());
        // Each comma list is folded into a single expression by exprBinary(10) before it is handed
        // over. That is why a gets true for its invariant and procGuard() is called once for the
        // two guard terms.
        EXPECT_EQ((Calls{"procBegin(\"P\", true, \"\", \"\")", "typeClock()", "typeDuplicate()",
                         "declVar(\"x\", false)", "typePop()", "typeInt(1)", "typeDuplicate()", "exprNar(2)",
                         "declVar(\"K\", true)", "typePop()", "exprId(\"x\")", "exprNar(5)", "exprBinary(16)",
                         "exprId(\"x\")", "exprId(\"K\")", "exprBinary(17)", "exprBinary(10)",
                         "procState(\"a\", true, false)", "procState(\"b\", false, false)", "procStateCommit(\"b\")",
                         "procStateInit(\"a\")", "procEdgeBegin(\"a\", \"b\", true, \"\")", "exprId(\"x\")",
                         "exprNar(1)", "exprBinary(21)", "exprId(\"x\")", "exprNar(3)", "exprBinary(16)",
                         "exprBinary(10)", "procGuard()", "exprId(\"c\")", "procSync(1)", "exprId(\"x\")",
                         "exprNar(0)", "exprAssignment(39)", "procUpdate()", "procEdgeEnd(\"a\", \"b\")",
                         "procEdgeBegin(\"a\", \"a\", true, \"\")", "procEdgeEnd(\"a\", \"a\")",
                         "procEdgeBegin(\"b\", \"a\", true, \"\")", "procEdgeEnd(\"b\", \"a\")", "procEnd()"}),
                  run.built());

        // What only the new syntax has is refused inside an old process.
        const std::pair<const char*, const char*> refusals[] = {
                {"state a; init a; trans a -> a { select i : int[0,1]; };", "procSelect"},
                {"state a; init a; trans a -u-> a { };", "procEdgeBegin"},
                {"state a; branch b; init a;", "procBranchpoint"},
                {"state a; init a; trans a -> a [2];", "procProb"},
        };
        // Each refusal wraps new-only syntax in an old process. The result must be exactly one
        // error, with no call of the construct's hand-over kind.
        for (const auto& refusal : refusals) {
            GrammarRun refused(std::string("process P() { ") + refusal.first + " }", S_DECLARATION, OLD);
            EXPECT_EQ(1u, refused.errors().size()) << refusal.first;
            EXPECT_TRUE(refused.callsOf(refusal.second).empty()) << refusal.first;
        }

        // A damaged guard is still handed over, and the process closes.
        GrammarRun damaged("process P() { state a; init a; trans a -> a { guard x, y z; sync c!; }; }",
                           S_DECLARATION, OLD);
        EXPECT_EQ(0, damaged.result);
        EXPECT_EQ(1u, damaged.errors().size());
        // The damaged guard is still handed over once, and the sync that follows it is still read.
        EXPECT_EQ((Calls{"procGuard()"}), damaged.callsOf("procGuard"));
        EXPECT_EQ((Calls{"procSync(1)"}), damaged.callsOf("procSync"));
        EXPECT_EQ((Calls{"procEnd()"}), damaged.callsOf("procEnd"));
    }

    // ---- comma lists -----------------------------------------------------------

    TEST(OldSyntaxGrammarTest, InvariantAndGuardListsAreConjunctions)
    {
        struct Case
        {
            const char* text;
            grammar_part_t part;
            bool newSyntax;
            const char* tree;
        };
        // tree() prints the built expression, or "syntax error" when the text is refused. Commas
        // in guards and invariants become AND, nested to the left: "a, b, c" gives AND(AND(a, b),
        // c). The spellings =< and => become LE and GE. In assignments, commas stay COMMA. The new
        // syntax refuses all three guard and invariant forms.
        const Case cases[] = {
                {"x < 5, y < 3", S_INVARIANT, OLD, "AND(LT(x, 5), LT(y, 3))"},
                {"a, b, c", S_GUARD, OLD, "AND(AND(a, b), c)"},
                {"x =< 5, y => 2", S_GUARD, OLD, "AND(LE(x, 5), GE(y, 2))"},
                {"a || b, c", S_GUARD, OLD, "AND(OR(a, b), c)"},
                {"x = 1, y = 2", S_ASSIGN, OLD, "COMMA(ASSIGN(x, 1), ASSIGN(y, 2))"},
                {"x < 5, y < 3", S_INVARIANT, NEW, "syntax error"},
                {"a, b", S_GUARD, NEW, "syntax error"},
                {"x =< 5", S_GUARD, NEW, "syntax error"},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.tree, tree(c.text, c.part, c.newSyntax)) << c.text;
        }

        // The guard is handed over once, for the whole list.
        GrammarRun guard("a, b, c", S_GUARD, OLD);
        EXPECT_EQ((Calls{"procGuard()"}), guard.callsOf("procGuard"));
        // The single procGuard() spans offsets 0 to 7, which is the whole seven-character list.
        EXPECT_EQ((std::pair<int64_t, int64_t>(0, 7)), guard.spanOf("procGuard"));
    }

    TEST(OldSyntaxGrammarTest, EachOldPartParsesStandalone)
    {
        struct Case
        {
            const char* text;
            grammar_part_t part;
            Calls calls;
        };
        // The old-only parts each build their full call list when parsed alone. The shared parts,
        // listed after the comment, build the same calls in the old syntax as the label tests
        // showed for the new one.
        const Case cases[] = {
                {"int x; const N 1;", S_DECLARATION,
                 {"typeInt(0)", "typeDuplicate()", "declVar(\"x\", false)", "typePop()", "typeInt(1)",
                  "typeDuplicate()", "exprNar(1)", "declVar(\"N\", true)", "typePop()"}},
                {"clock x; const K 2;", S_LOCAL_DECL,
                 {"typeClock()", "typeDuplicate()", "declVar(\"x\", false)", "typePop()", "typeInt(1)",
                  "typeDuplicate()", "exprNar(2)", "declVar(\"K\", true)", "typePop()"}},
                {"P1 = P(1); P2 = P();", S_INST,
                 {"instantiationBegin(\"P1\", 0, \"P\")", "exprNar(1)", "instantiationEnd(\"P1\", 0, \"P\", 1)",
                  "instantiationBegin(\"P2\", 0, \"P\")", "instantiationEnd(\"P2\", 0, \"P\", 0)"}},
                {"const c", S_PARAMETERS, {"typeInt(1)", "declParameter(\"c\", false)"}},
                {"x < 5", S_INVARIANT, {"exprId(\"x\")", "exprNar(5)", "exprBinary(16)"}},
                {"a, b", S_GUARD, {"exprId(\"a\")", "exprId(\"b\")", "exprBinary(10)", "procGuard()"}},
                {"x = 1", S_ASSIGN, {"exprId(\"x\")", "exprNar(1)", "exprAssignment(39)", "procUpdate()"}},
                // The parts that both syntaxes share.
                {"system P;", S_SYSTEM, {"process(\"P\")"}},
                {"i : int[0,1]", S_SELECT, {"exprNar(0)", "exprNar(1)", "typeBoundedInt(0)", "procSelect(\"i\")"}},
                {"c!", S_SYNC, {"exprId(\"c\")", "procSync(1)"}},
                {"2 : 3", S_EXPONENTIALRATE, {"exprNar(2)", "exprNar(3)", "exprBinary(15)"}},
        };
        for (const Case& c : cases) {
            GrammarRun run(c.text, c.part, OLD);
            EXPECT_EQ(0, run.result) << c.text;
            EXPECT_TRUE(run.errors().empty()) << c.text;
            EXPECT_EQ(c.calls, run.built()) << c.text;
        }
        // Empty texts of the parts that can be empty build nothing.
        for (grammar_part_t part : {S_DECLARATION, S_LOCAL_DECL, S_INST}) {
            GrammarRun run("", part, OLD);
            EXPECT_EQ(0, run.result) << part;
            EXPECT_TRUE(run.built().empty()) << part;
        }
        // A local declaration part has no recovery of its own.
        EXPECT_EQ(-1, GrammarRun("int 5; int y;", S_LOCAL_DECL, OLD).result);
    }

    // ---- whole models ------------------------------------------------------------

    TEST(OldSyntaxGrammarTest, DamagedDeclarationResumesInTheInstantiations)
    {
        // After "int 5;" fails, the declaration "int c;" is lost as well. Reading resumes at the
        // instantiation, so P1 and the system line are still built.
        GrammarRun run("int a; int 5; int c; P1 = P(); system P1;", S_XTA, OLD);
        EXPECT_EQ(0, run.result);
        EXPECT_EQ(1u, run.errors().size());
        // Only the declaration made before the damage, a, reaches declVar.
        EXPECT_EQ((Calls{"declVar(\"a\", false)"}), run.callsOf("declVar"));
        EXPECT_EQ((Calls{"instantiationEnd(\"P1\", 0, \"P\", 0)"}), run.callsOf("instantiationEnd"));
        EXPECT_EQ((Calls{"process(\"P1\")"}), run.callsOf("process"));
        // Recovery succeeded, so the model is finished with a single done().
        EXPECT_EQ((Calls{"done()"}), run.callsOf("done"));
    }

    TEST(OldSyntaxGrammarTest, ProcessWithoutLocationsAbandonsTheModel)
    {
        // A process with an init but no state declaration cannot recover. The whole model is
        // abandoned with -1.
        GrammarRun run("process P() { init s; } system P;", S_XTA, OLD);
        EXPECT_EQ(-1, run.result);
        // The error spans offsets 14 to 18, which is exactly the `init` keyword.
        EXPECT_EQ((std::vector<ReportedError>{{"$syntax_error: $unexpected T_INIT", 14, 18}}), run.errors());
        EXPECT_TRUE(run.callsOf("procStateInit").empty());
        // No init is handed over, and done() is never called, so the half-read model is not
        // finished.
        EXPECT_TRUE(run.callsOf("done").empty());
    }

    TEST(OldSyntaxModelTest, ModelIsBuilt)
    {
        // This model uses an array parameter and a constant parameter in a semicolon group, the
        // spellings =< and =>, and comma-list invariants and guards. It also has an urgent
        // location and an abbreviated edge.
        const char* text = R"(
            const N 2;
            chan c;
            int v[N];
            process Sender(int w[N]; const n) {
                clock x;
                state idle { x <= 5, x =< 4 }, sent;
                urgent sent;
                init idle;
                trans idle -> sent { guard x => 2, v[0] == 0; sync c!; assign w[0] = n, x = 0; },
                      -> idle { };
            }
            process Receiver() {
                state wait;
                init wait;
                trans wait -> wait { sync c?; };
            }
            S1 = Sender(v, 3);
            system S1, Receiver;
        )";
        ZALT::TimedAutomataSystem system;
        ZALT::SystemBuilder builder(&system);
        EXPECT_EQ(0, parseXTA(text, &builder, OLD));
        EXPECT_EQ(std::vector<std::string>{}, oldSyntaxMessages(system));
        // The printed model spells the comma list as && and =< as <=.
        const std::string idle = "LOCATION (idle, x <= 5 && x <= 4)";
        const std::string sent = "LOCATION (sent, )";
        const std::string wait = "LOCATION (wait, )";
        // The array parameter prints as a reference, ref int[N], and the constant parameter as
        // const int. On the edge, => prints as >= and the comma guard is joined by &&.
        EXPECT_EQ((std::vector<std::string>{"Sender(ref int[N] w, const int n)", idle, sent,
                                            "EDGE (" + idle + " " + sent + ")\n\tx >= 2 && v[0] == 0, c!, w[0] = n, x = 0",
                                            "EDGE (" + idle + " " + idle + ")\n\t1, , 1", "Receiver()", wait,
                                            "EDGE (" + wait + " " + wait + ")\n\t1, c?, 1"}),
                  automata(system));
    }

    TEST(OldSyntaxModelTest, LongListsMeetTheDepthBoundOnce)
    {
        // A million conjuncts make a left-deep chain far deeper than any
        // walk over a tree may go: refused once, and reading goes on.
        const std::string guard = "1" + parser_test::repeated(", 1", 999999);
        // The invariant list is a tenth of the guard list's length, so both kinds of comma list
        // are checked against the depth bound.
        const std::string invariant = "1" + parser_test::repeated(", 1", 99999);
        for (const std::string& text : {"process P() { state a; init a; trans a -> a { guard " + guard + "; }; } "
                                        "system P;",
                                        "process P() { state a { " + invariant + " }; init a; } system P;"}) {
            ZALT::TimedAutomataSystem system;
            ZALT::SystemBuilder builder(&system);
            // The parse still returns 0. The depth error is recorded in the model rather than
            // failing the read.
            EXPECT_EQ(0, parseXTA(text.c_str(), &builder, OLD));
            // Exactly one depth error is expected for each text, not one for every conjunct.
            EXPECT_EQ((std::vector<std::string>{"$Expression_is_nested_too_deeply"}), oldSyntaxMessages(system));
            // The system line after the oversized list is still read and yields its process.
            EXPECT_EQ(1u, system.getProcesses().size());
        }
    }

    // ---- documents ---------------------------------------------------------------

    const char* const oldDocument = R"(<nta>
  <declaration>const N 5; int v; chan c;</declaration>
  <template>
    <name>T</name>
    <parameter>int a, b; const k</parameter>
    <declaration>clock x; const K 2;</declaration>
    <location id="id0"><name>l0</name><label kind="invariant">x &lt; 5, x =&lt; K</label></location>
    <init ref="id0"/>
    <transition><source ref="id0"/><target ref="id0"/>
      <label kind="guard">x &gt; 1, a &lt; 2</label>
      <label kind="synchronisation">c!</label>
      <label kind="assignment">x = 0, b = k</label>
    </transition>
  </template>
  <instantiation>P = T(v, v, N);</instantiation>
  <system>system P;</system>
</nta>)";

    TEST(OldSyntaxDocumentTest, LabelsParametersAndDeclarationsAreReadInTheOldSyntax)
    {
        // The recording builder captures every call made while the document's texts are read in
        // the old syntax.
        RecordingBuilder builder;
        EXPECT_EQ(0, parseXMLBuffer(oldDocument, &builder, OLD));
        Calls built;
        for (const std::string& call : builder.callsWithoutPositions()) {
            // The prefixes here include the parenthesis, so only the isType and addPosition calls
            // themselves are dropped before the windows are compared.
            if (call.rfind("isType(", 0) != 0 && call.rfind("addPosition(", 0) != 0) {
                built.push_back(call);
            }
        }
        // No text of the document may report an error through the builder.
        EXPECT_TRUE(builder.callsOf("handleError").empty());
        // The window from the first typeInt(1) to the first typePop covers the global constant N,
        // declared name first and value second.
        EXPECT_EQ((Calls{"typeInt(1)", "typeDuplicate()", "exprNar(5)", "declVar(\"N\", true)", "typePop()"}),
                  from(built, "typeInt(1)", "typePop"));
        // The parameters follow the global declarations.
        const Calls afterGlobals = from(built, "declVar(\"c\"", "procEnd");
        // The template parameters are built before procBegin("T"). The non-const a and b are
        // passed as references and the const k is not.
        EXPECT_EQ((Calls{"typeInt(0)", "typeDuplicate()", "declParameter(\"a\", true)", "typeDuplicate()",
                         "declParameter(\"b\", true)", "typePop()", "typeInt(1)", "declParameter(\"k\", false)",
                         "procBegin(\"T\", true, \"\", \"\")"}),
                  from(afterGlobals, "typeInt(0)", "procBegin"));
        // The invariant's comma list is joined by exprBinary(10) before procState receives it, and
        // l0 gets true for having an invariant.
        EXPECT_EQ((Calls{"exprId(\"x\")", "exprNar(5)", "exprBinary(16)", "exprId(\"x\")", "exprId(\"K\")",
                         "exprBinary(17)", "exprBinary(10)", "procState(\"l0\", true, false)"}),
                  from(built, "exprId(\"x\")", "procState"));
        // Transitions read from a document pass "SKIP" as the last argument of procEdgeBegin. The
        // guard list is joined into one expression before its single procGuard().
        EXPECT_EQ((Calls{"procEdgeBegin(\"l0\", \"l0\", true, \"SKIP\")", "exprId(\"x\")", "exprNar(1)",
                         "exprBinary(21)", "exprId(\"a\")", "exprNar(2)", "exprBinary(16)", "exprBinary(10)",
                         "procGuard()"}),
                  from(built, "procEdgeBegin", "procGuard"));
    }

    TEST(OldSyntaxDocumentTest, OldModelDocumentHasNoErrorsAndItsCommaGuardIsAConjunction)
    {
        ZALT::TimedAutomataSystem system;
        ZALT::SystemBuilder builder(&system);
        // The same document is read into a real model. Its parameters, invariant and edge labels
        // must then print as the new forms.
        EXPECT_EQ(0, parseXMLBuffer(oldDocument, &builder, OLD));
        EXPECT_EQ(std::vector<std::string>{}, oldSyntaxMessages(system));
        const std::string l0 = "LOCATION (l0, x < 5 && x <= K)";
        // Both comma lists print joined by &&, =< prints as <=, and the assignment list keeps its
        // comma.
        EXPECT_EQ((std::vector<std::string>{"T(ref int a, ref int b, const int k)", l0, "EDGE (" + l0 + " " + l0 + ")\n\tx > 1 && a < 2, c!, x = 0, b = k"}),
                  automata(system));

        // The same document in the new syntax: every old text is refused.
        ZALT::TimedAutomataSystem refused;
        ZALT::SystemBuilder newBuilder(&refused);
        // Read in the new syntax, the document still returns 0, because each refused label is
        // recorded as an error in the model.
        EXPECT_EQ(0, parseXMLBuffer(oldDocument, &newBuilder, NEW));
        // At least four refusals are expected rather than an exact count, since several of the
        // document's texts use old-only syntax.
        EXPECT_LE(4u, refused.getErrors().size());
    }

    TEST(OldSyntaxDocumentTest, CommaGuardIsASyntaxErrorOfTheNewSyntaxOnly)
    {
        const std::string document = "<nta><declaration>clock x, y;</declaration><template><name>T</name>"
                                     "<location id=\"a\"/><init ref=\"a\"/>"
                                     "<transition><source ref=\"a\"/><target ref=\"a\"/>"
                                     "<label kind=\"guard\">x &gt; 1, y &lt; 2</label></transition>"
                                     "</template><system>system T;</system></nta>";
        // The same document is read once in each syntax. Only the new syntax may refuse the comma
        // guard.
        for (bool newSyntax : {OLD, NEW}) {
            ZALT::TimedAutomataSystem system;
            ZALT::SystemBuilder builder(&system);
            EXPECT_EQ(0, parseXMLBuffer(document.c_str(), &builder, newSyntax));
            if (newSyntax) {
                ASSERT_EQ(1u, system.getErrors().size());
                const ZALT::error_t& error = system.getErrors().front();
                EXPECT_EQ("$syntax_error: $unexpected ',', $expecting $end", error.message);
                EXPECT_EQ("/nta/template[1]/transition[1]/label[1]", error.startLine.path);
                EXPECT_EQ(1u, error.startLine.line);
                // The offsets are relative to the start of the label's line. Offsets 5 to 6 cover
                // the comma in "x > 1, y < 2", once the XML escapes are read as characters.
                EXPECT_EQ(5, int64_t(error.start) - int64_t(error.startLine.position));
                EXPECT_EQ(6, int64_t(error.end) - int64_t(error.startLine.position));
            } else {
                EXPECT_EQ(std::vector<std::string>{}, oldSyntaxMessages(system));
                // In the old syntax the same guard reads as a conjunction. The location, which has
                // an id but no name, prints as "_a".
                EXPECT_EQ((std::vector<std::string>{"T()", "LOCATION (_a, )",
                                                    "EDGE (LOCATION (_a, ) LOCATION (_a, ))\n\tx > 1 && y < 2, , 1"}),
                          automata(system));
            }
        }
    }
}
