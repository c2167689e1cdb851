/*
 * Drives a SystemBuilder directly through its parser callbacks, in the order a parser would emit
 * them, then inspects the resulting TimedAutomataSystem, its error and warning lists, and the
 * builder's own stacks made visible by SystemProbe. One fixture owns a system and a builder bound
 * to it, and its helpers emit the call sequences for common declarations and templates. The tests
 * cover locations, edges and their labels, select types and shadowing, the system line with
 * process priorities, instantiation arguments, and system-level declarations. Many checks confirm
 * that frames, fragments and typeFragments return to their earlier sizes after refused or
 * misplaced input.
 */
#include "parser/SystemBuilder.h"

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
    // Re-exposes protected members so tests can check stack depths and the current template, edge
    // and Gantt pointers; the inherited constructor keeps construction identical to
    // SystemBuilder's.
    class SystemProbe : public SystemBuilder
    {
    public:
        using SystemBuilder::SystemBuilder;
        using SystemBuilder::currentEdge;
        using SystemBuilder::currentGantt;
        using SystemBuilder::currentTemplate;
        using SystemBuilder::fragments;
        using SystemBuilder::frames;
        using SystemBuilder::params;
        using SystemBuilder::typeFragments;
    };

    // Each test gets a fresh system and builder, so errors, warnings and declarations never carry
    // over from one test to the next.
    class SystemBuilderTest : public ::testing::Test
    {
    protected:
        // The builder is given the address of the member system, which is already constructed
        // because system is declared before builder; the position is set once so that messages
        // raised by later calls carry one.
        SystemBuilderTest() : builder(&system) { builder.setPosition(10, 20); }

        // Flattens the system's error list into message strings, in order, so whole lists can be
        // compared with EXPECT_EQ.
        std::vector<std::string> errors() const { return messages(system.getErrors()); }
        std::vector<std::string> warnings() const { return messages(system.getWarnings()); }
        // Returns a reference, so a test sees the global declarations as they grow.
        declarations_t& globals() { return system.getGlobalDeclarations(); }

        // Tests call this both inside and outside open templates and edges, so the symbol found
        // depends on which frames the builder has open at that moment.
        symbol_t lookUp(const std::string& name) { return parser_test::lookUp(builder, name); }

        // Pushes an integer range type; SelectTypes shows that a select over it is declared as
        // (const (range (int) "0" "3")) for the bounds 0 and 3.
        void pushRange(int32_t lower, int32_t upper) { parser_test::pushRange(builder, lower, upper); }

        /** int name; at the current level. */
        void declareInt(const char* name)
        {
            // Pushes a non-const int type; the duplicate gives declVar its own copy, and typePop
            // drops the remaining one, so the type stack ends at its starting depth.
            builder.typeInt(0);
            builder.typeDuplicate();
            // Run through guarded, the same wrapper used around duplicate definitions, so a
            // refused name does not abort the test.
            guarded(builder, [&] { builder.declVar(name, false); });
            builder.typePop();
        }

        /** A template with int parameters of the given names and locations A and B. */
        template_t* beginTemplate(const char* name, const std::vector<const char*>& parameters = {},
                                  bool constParameters = false)
        {
            // Parameters are declared before procBegin, each consuming its own pushed type;
            // procBegin then takes them off builder.params, as TemplateNamesAndCharts checks. A
            // true constParameters pushes typeInt(1), which restrictedTemplate documents as const
            // int.
            for (const char* parameter : parameters) {
                builder.typeInt(constParameters ? 1 : 0);
                builder.declParameter(parameter, false);
            }
            // A name not listed in lscTemplateNames, with this flag and two empty strings, gives a
            // timed automaton, as TemplateNamesAndCharts shows.
            builder.procBegin(name, true, "", "");
            // Read immediately, because procEnd later resets currentTemplate to null.
            template_t* tmpl = builder.currentTemplate;
            // A and B become states[0] and states[1]; the edge tests rely on exactly this order
            // for the source and target pointers.
            builder.procState("A", false, false);
            builder.procState("B", false, false);
            return tmpl;
        }

        /** Guard, update and weight 1, no synchronisation, no select. */
        static void expectUnlabelled(const edge_t& edge)
        {
            // An edge given no labels still holds a constant 1 in guard, update and probability;
            // ASSERT_FALSE leaves the helper at the first empty label rather than reading it.
            for (const expression_t& label : {edge.guard, edge.update, edge.probability}) {
                ASSERT_FALSE(label.empty());
                EXPECT_EQ(CONSTANT, label.getKind());
                EXPECT_EQ(1, label.getValue());
            }
            EXPECT_TRUE(edge.sync.empty());
            EXPECT_EQ(0u, edge.select.getSize());
        }

        /**
         * const int N = 3; const int M = N; int unrelated;
         * T(const int k, const int free) { int a[k]; }
         */
        template_t* restrictedTemplate()
        {
            // typeInt(1) is the const int shared by N and M; the duplicate lets each declVar
            // consume one copy, and the final typePop drops the last.
            builder.typeInt(1);
            builder.typeDuplicate();
            builder.exprNar(3);
            // The true argument makes declVar consume the pushed 3 as its initialiser; M is then
            // initialised from N, which is why restricted sets later hold both M and N.
            builder.declVar("N", true);
            builder.typeDuplicate();
            builder.exprId("N");
            builder.declVar("M", true);
            builder.typePop();
            declareInt("unrelated");
            // Both parameters are const, but only k sizes the array a, so only k becomes
            // restricted (ArgumentsOfRestrictedParametersAreRestricted expects exactly one
            // restricted symbol).
            template_t* tmpl = beginTemplate("T", {"k", "free"}, true);
            builder.typeInt(0);
            builder.typeDuplicate();
            builder.exprId("k");
            // Wraps the pushed int type in an array whose size is the k expression pushed just
            // before.
            builder.typeArrayOfSize(0);
            builder.declVar("a", false);
            builder.typePop();
            builder.procEnd();
            return tmpl;
        }

        /** One template with a parameterless instance and nothing else. */
        void simpleTemplate(const char* name)
        {
            // Leaves a closed, parameterless template that process() and instantiation can refer
            // to.
            beginTemplate(name);
            builder.procEnd();
        }

        // Must stay declared before builder, because the builder's constructor receives its
        // address.
        TimedAutomataSystem system;
        SystemProbe builder;
    };

    // ---- templates and locations ----------------------------------------------------------

    TEST_F(SystemBuilderTest, LocationFlags)
    {
        // Declaring x inside T gives a name that exists but is not a location, which the flag loop
        // below relies on.
        template_t* tmpl = beginTemplate("T");
        declareInt("x");
        // Whichever of committed and urgent is set first stays in force; the second raises the
        // error, so A remains COMMITTED and B remains URGENT, with one error each, two in total.
        builder.procStateCommit("A");
        builder.procStateUrgent("A");
        EXPECT_EQ((std::vector<std::string>{"$States_cannot_be_committed_and_urgent_at_the_same_time"}), errors());
        EXPECT_EQ(COMMITTED, lookUp("A").getType().getKind());
        builder.procStateUrgent("B");
        builder.procStateCommit("B");
        EXPECT_EQ(URGENT, lookUp("B").getType().getKind());
        EXPECT_TRUE(lookUp("B").getType().is(LOCATION));
        EXPECT_EQ(2u, system.getErrors().size());

        // A later init replaces the earlier one, so B ends up as the initial location.
        builder.procStateInit("A");
        builder.procStateInit("B");
        EXPECT_EQ(lookUp("B"), tmpl->initial);

        system.clearErrors();
        // Three flag setters times two names give the six "$Location_expected" errors: x is a
        // variable and nothing is undeclared; neither call touches the initial location.
        for (auto flag : {&ParserBuilder::procStateCommit, &ParserBuilder::procStateUrgent,
                          &ParserBuilder::procStateInit}) {
            for (const char* name : {"x", "nothing"}) {
                (builder.*flag)(name);
            }
        }
        EXPECT_EQ(std::vector<std::string>(6, "$Location_expected"), errors());
        EXPECT_EQ(lookUp("B"), tmpl->initial);

        // A second A is added, then refused.
        system.clearErrors();
        // The duplicate adds a third state, and lookUp now resolves A to that newest entry,
        // states.back().
        guarded(builder, [&] { builder.procState("A", false, false); });
        EXPECT_EQ((std::vector<std::string>{"$Duplicate_definition_of A"}), errors());
        EXPECT_EQ(3u, tmpl->states.size());
        EXPECT_EQ(&tmpl->states.back(), lookUp("A").getData());
        builder.procEnd();
        // Only the global frame remains once the template is closed.
        EXPECT_EQ(1u, builder.frames.size());
    }

    TEST_F(SystemBuilderTest, LocationsTakeTheirInvariantAndRate)
    {
        template_t* tmpl = beginTemplate("T");
        // The invariant is pushed before the rate, so procState with both flags takes the rate
        // from the top: C gets invariant 1 and rate 3.
        builder.exprTrue();
        builder.exprNar(3);
        builder.procState("C", true, true);
        builder.exprFalse();
        // With only the invariant flag set, D keeps the false invariant (value 0) and has no rate.
        builder.procState("D", true, false);
        // A branchpoint goes to branchpoints, not states, so states still counts four: A, B, C, D.
        builder.procBranchpoint("E");
        builder.procEnd();
        ASSERT_EQ(4u, tmpl->states.size());
        EXPECT_EQ(1, tmpl->states[2].invariant.getValue());
        EXPECT_EQ(3, tmpl->states[2].exponentialRate.getValue());
        EXPECT_EQ(0, tmpl->states[3].invariant.getValue());
        EXPECT_TRUE(tmpl->states[3].exponentialRate.empty());
        EXPECT_TRUE(tmpl->states[0].invariant.empty());
        EXPECT_EQ(1u, tmpl->branchpoints.size());
        // Every pushed expression was consumed, so no fragment is left over.
        EXPECT_TRUE(builder.fragments.empty());
    }

    TEST_F(SystemBuilderTest, TemplateNamesAndCharts)
    {
        // A global int named T makes the template name a duplicate; the error is reported, yet the
        // template is still built and returned.
        declareInt("T");
        template_t* tmpl = beginTemplate("T", {"p"});
        EXPECT_EQ((std::vector<std::string>{"$Duplicate_definition_of T"}), errors());
        declareInt("local");
        // Parameter p has moved from builder.params into the template, where it sits at index 0 of
        // the template frame.
        EXPECT_EQ(0u, builder.params.getSize());
        EXPECT_EQ(1u, tmpl->parameters.getSize());
        EXPECT_EQ(0, tmpl->frame.getIndexOf(std::string("p")));
        // A variable declared inside the template joins its variables and never the global frame.
        EXPECT_EQ(1u, tmpl->variables.size());
        EXPECT_EQ(-1, globals().frame.getIndexOf(std::string("local")));
        builder.procEnd();
        EXPECT_TRUE(tmpl->isTimedAutomaton);
        EXPECT_EQ(nullptr, builder.currentTemplate);

        // With a name listed here and the flag true, the template is built as an LSC: not a timed
        // automaton, its symbol of kind LSC_INSTANCE, and its chart type and mode left empty.
        builder.lscTemplateNames.push_back("Chart");
        builder.procBegin("Chart", true, "Existential", "Initial");
        template_t* chart = builder.currentTemplate;
        builder.procEnd();
        EXPECT_FALSE(chart->isTimedAutomaton);
        EXPECT_EQ("", chart->chartType);
        EXPECT_EQ("", chart->chartMode);
        EXPECT_EQ(LSC_INSTANCE, lookUp("Chart").getType().getKind());

        // With the flag false, the given chart type and mode strings are stored on the template.
        builder.procBegin("Other", false, "Universal", "Invariant");
        EXPECT_EQ("Universal", builder.currentTemplate->chartType);
        EXPECT_EQ("Invariant", builder.currentTemplate->chartMode);
        builder.procEnd();
    }

    TEST_F(SystemBuilderTest, InstanceLineNamesKeepTheStacksBalanced)
    {
        // Provides T(const int k, const int free) with k restricted, plus the globals M, N and
        // unrelated used as arguments.
        restrictedTemplate();

        builder.procBegin("S", false, "", "");
        const size_t depth = builder.frames.size();
        // T takes two arguments, so the rounds with 1, 3 and 2 arguments give too few, too many
        // and one good instance line; the first argument is always M.
        for (uint32_t count : {1u, 3u, 2u}) {
            SCOPED_TRACE(count);
            builder.procInstanceLine();
            builder.instanceNameBegin("T");
            for (uint32_t i = 0; i < count; ++i) {
                builder.exprId(i == 0 ? "M" : "unrelated");
            }
            // Whether refused or accepted, each line must leave frame depth and the fragment count
            // as they were, which the next two checks confirm.
            builder.instancNameEnd("T", count);
            EXPECT_EQ(depth, builder.frames.size());
            EXPECT_EQ(0u, builder.fragments.size());
        }
        builder.procEnd();
        EXPECT_EQ((std::vector<std::string>{"$Too_few_arguments", "$Too_many_arguments"}), errors());
        // S is the last template begun, so back() is the chart holding the instance lines.
        const template_t& chart = system.getTemplates().back();
        ASSERT_EQ(3u, chart.instanceLines.size());
        // The two refused lines are kept with an empty symbol; only the two-argument line gets the
        // symbol T(M,unrelated).
        EXPECT_TRUE(chart.instanceLines[0].symbol == symbol_t());
        EXPECT_TRUE(chart.instanceLines[1].symbol == symbol_t());
        EXPECT_EQ("T(M,unrelated)", chart.instanceLines[2].symbol.getName());
        // M is passed for the restricted k, so M and its initialiser dependency N are restricted,
        // while unrelated, passed for free, is not.
        EXPECT_EQ((std::set<symbol_t>{lookUp("M"), lookUp("N")}), chart.instanceLines[2].restrictedSymbols);
    }

    // ---- edges -------------------------------------------------------------------------------

    TEST_F(SystemBuilderTest, AnEdgeWithoutLabels)
    {
        template_t* tmpl = beginTemplate("T");
        // While the edge is open there are three frames: global, template and edge.
        builder.procEdgeBegin("A", "B", true, "act");
        EXPECT_EQ(3u, builder.frames.size());
        builder.procEdgeEnd("A", "B");
        builder.procEnd();
        ASSERT_EQ(1u, tmpl->edges.size());
        const edge_t& edge = tmpl->edges[0];
        expectUnlabelled(edge);
        // The controllable flag and the action name passed to procEdgeBegin are stored on the edge
        // unchanged.
        EXPECT_TRUE(edge.controllable);
        EXPECT_EQ("act", edge.actionName);
        EXPECT_EQ(&tmpl->states[0], edge.source);
        EXPECT_EQ(&tmpl->states[1], edge.target);
        EXPECT_TRUE(system.getErrors().empty());
    }

    TEST_F(SystemBuilderTest, EdgeLabels)
    {
        template_t* tmpl = beginTemplate("T");
        // Targeting a branchpoint sets targetBranchpoint instead of a location target.
        builder.procBranchpoint("P");
        builder.typeChannel(0);
        builder.typeDuplicate();
        builder.declVar("c", false);
        builder.typePop();
        builder.procEdgeBegin("A", "P", false, "");
        // Select i ranges over 0..3; the guard i < 2 built next uses that select symbol, as
        // edge.guard[0] confirms.
        pushRange(0, 3);
        builder.procSelect("i");
        builder.exprId("i");
        builder.exprNar(2);
        builder.exprBinary(LT);
        builder.procGuard();
        builder.exprId("c");
        // The sync expression on channel c is stored with sync value 1, as getSync shows.
        builder.procSync(1);
        builder.exprNar(5);
        builder.procProb();
        builder.exprNar(7);
        builder.procUpdate();
        builder.exprNar(8);
        builder.procUpdate();  // a label given twice keeps the later one
        builder.procEdgeEnd("A", "P");
        builder.procEnd();

        ASSERT_EQ(1u, tmpl->edges.size());
        const edge_t& edge = tmpl->edges[0];
        EXPECT_EQ(&tmpl->branchpoints[0], edge.targetBranchpoint);
        ASSERT_EQ(1u, edge.select.getSize());
        EXPECT_EQ(edge.select[0], edge.guard[0].getSymbol());
        EXPECT_EQ(SYNC, edge.sync.getKind());
        EXPECT_EQ(1, edge.sync.getSync());
        EXPECT_EQ(5, edge.probability.getValue());
        EXPECT_EQ(8, edge.update.getValue());
        EXPECT_TRUE(builder.fragments.empty());
        EXPECT_TRUE(system.getErrors().empty());
    }

    TEST_F(SystemBuilderTest, RefusedEdgesChangeNothing)
    {
        template_t* tmpl = beginTemplate("T");
        // A variable x inside T gives a source name that exists but is neither location nor
        // branchpoint.
        declareInt("x");
        // One accepted edge is built first; the refused edges below must leave it as the only one.
        builder.procEdgeBegin("A", "B", false, "");
        builder.procEdgeEnd("A", "B");
        struct Case
        {
            const char* source;
            const char* target;
            std::string expected;
        };
        for (const Case& c : {Case{"x", "B", "$No_such_location_or_branchpoint_(source)"},
                              Case{"A", "nothing", "$No_such_location_or_branchpoint_(destination)"}}) {
            system.clearErrors();
            // Each refusal is reported at procEdgeBegin, before any label arrives.
            builder.procEdgeBegin(c.source, c.target, false, "");
            EXPECT_EQ(std::vector<std::string>{c.expected}, errors());
            // Every label is still pushed after a refusal, so the builder must consume them all
            // without storing anything.
            pushRange(0, 1);
            builder.procSelect("s");
            builder.exprFalse();
            builder.procGuard();
            builder.exprId("x");
            builder.procSync(0);
            builder.exprNar(9);
            builder.procUpdate();
            builder.exprNar(9);
            builder.procProb();
            builder.procEdgeEnd(c.source, c.target);
            // Two frames, global and template, show the edge frame was popped even though the edge
            // was refused.
            EXPECT_EQ(2u, builder.frames.size()) << c.source;
            EXPECT_TRUE(builder.fragments.empty());
            EXPECT_TRUE(builder.typeFragments.empty());
        }
        builder.procEnd();
        EXPECT_EQ(1u, builder.frames.size());
        ASSERT_EQ(1u, tmpl->edges.size());
        expectUnlabelled(tmpl->edges[0]);
    }

    TEST_F(SystemBuilderTest, LabelsOutsideAnEdgeChangeNothing)
    {
        // Labels arriving after the edge ended, or after its template ended.
        template_t* tmpl = beginTemplate("T");
        builder.procEdgeBegin("A", "B", false, "");
        builder.procEdgeEnd("A", "B");
        // Round 0 sends labels after the edge ended but inside the template; round 1 sends them
        // after procEnd closed the template.
        for (int round = 0; round < 2; ++round) {
            builder.exprFalse();
            builder.procGuard();
            builder.exprNar(4);
            builder.procUpdate();
            builder.exprNar(4);
            builder.procProb();
            builder.exprTrue();
            builder.procSync(2);
            // The select receives a plain int type, which leaves a type fragment that procSelect
            // must drop.
            builder.typeInt(0);
            builder.procSelect("s");
            if (round == 0) {
                builder.procEnd();
            }
        }
        EXPECT_TRUE(builder.fragments.empty());
        EXPECT_TRUE(builder.typeFragments.empty());
        // The stray labels neither reached the earlier edge nor raised any error.
        expectUnlabelled(tmpl->edges[0]);
        EXPECT_TRUE(system.getErrors().empty());
    }

    TEST_F(SystemBuilderTest, SelectTypes)
    {
        struct Case
        {
            const char* what;
            std::function<void()> type;
            std::string error;
            std::string declared;
        };
        // int is widened to the range -32767..32767; a scalar set is accepted without a declared
        // string to compare; const int, bool and clock are refused with the messages shown.
        const std::vector<Case> cases = {
            {"int[0,3]", [&] { pushRange(0, 3); }, "", "(const (range (int) \"0\" \"3\"))"},
            {"int", [&] { builder.typeInt(0); }, "", "(const (range (int) \"-32767\" \"32767\"))"},
            {"scalar[2]", [&] { builder.exprNar(2); builder.typeScalar(0); }, "", ""},
            {"const int", [&] { builder.typeInt(1); }, "$Range_expected", ""},
            {"bool", [&] { builder.typeBool(0); }, "$Scalar_set_or_integer_expected", ""},
            {"clock", [&] { builder.typeClock(); }, "$Scalar_set_or_integer_expected", ""},
        };
        template_t* tmpl = beginTemplate("T");
        for (const Case& c : cases) {
            system.clearErrors();
            builder.procEdgeBegin("A", "B", false, "");
            c.type();
            builder.procSelect("i");
            // Read before procEdgeEnd, so the checks below use the edge that was just built.
            edge_t* edge = builder.currentEdge;
            builder.procEdgeEnd("A", "B");
            if (c.error.empty()) {
                EXPECT_TRUE(system.getErrors().empty()) << c.what;
                ASSERT_EQ(1u, edge->select.getSize()) << c.what;
                EXPECT_TRUE(edge->select[0].getType().is(CONSTANT)) << c.what;
                if (!c.declared.empty()) {
                    EXPECT_EQ(c.declared, edge->select[0].getType().toString()) << c.what;
                }
            } else {
                EXPECT_EQ(std::vector<std::string>{c.error}, errors()) << c.what;
                // A refused select leaves the edge with no select symbol, yet the edge is still
                // stored, which is why the edge count equals the number of cases.
                EXPECT_EQ(0u, edge->select.getSize()) << c.what;
            }
        }
        EXPECT_EQ(cases.size(), tmpl->edges.size());
        EXPECT_TRUE(system.getWarnings().empty());
        builder.procEnd();
    }

    TEST_F(SystemBuilderTest, ASelectShadowsAGlobal)
    {
        // A global int i is declared first so that the select can shadow it.
        declareInt("i");
        const symbol_t global = lookUp("i");
        template_t* tmpl = beginTemplate("T");
        builder.procEdgeBegin("A", "B", false, "");
        pushRange(0, 3);
        builder.procSelect("i");
        // The shadowing is a warning, not an error, and the select is still declared.
        EXPECT_EQ((std::vector<std::string>{"i $shadows_a_variable"}), warnings());
        builder.exprId("i");
        builder.procUpdate();
        builder.procEdgeEnd("A", "B");
        // Inside the edge, the update's i resolves to the select symbol, not to the global.
        EXPECT_EQ(tmpl->edges[0].select[0], tmpl->edges[0].update.getSymbol());
        EXPECT_NE(global, tmpl->edges[0].update.getSymbol());
        builder.procEnd();
        // Once the template closes, i resolves to the global again.
        EXPECT_EQ(global, lookUp("i"));
    }

    TEST_F(SystemBuilderTest, FunctionLocalsStayInTheFunction)
    {
        template_t* tmpl = beginTemplate("T");
        // Pushes a void return type for f.
        builder.typeVoid();
        builder.declFuncBegin("f");
        declareInt("v");
        builder.declFuncEnd();
        builder.procEnd();
        ASSERT_EQ(1u, tmpl->functions.size());
        // v belongs to the function's own variables, not the template's, and is absent from the
        // template frame.
        EXPECT_EQ(1u, tmpl->functions.front().variables.size());
        EXPECT_TRUE(tmpl->variables.empty());
        EXPECT_EQ(-1, tmpl->frame.getIndexOf(std::string("v")));
        EXPECT_EQ(2, tmpl->frame.getIndexOf(std::string("f")));  // after A and B
    }

    // ---- the system line -----------------------------------------------------------------------

    TEST_F(SystemBuilderTest, ProcessPriorities)
    {
        // Each simpleTemplate call leaves a closed template that the system line can use as a
        // process.
        for (const char* name : {"A", "B", "C", "D"}) {
            simpleTemplate(name);
        }
        builder.process("A");
        builder.process("B");
        // Each incProcPriority raises the priority of processes listed after it: A and B stay at
        // 0, C gets 1, D gets 2.
        builder.incProcPriority();
        builder.process("C");
        builder.incProcPriority();
        builder.process("D");
        EXPECT_EQ(0, system.getProcPriority("A"));
        EXPECT_EQ(0, system.getProcPriority("B"));
        EXPECT_EQ(1, system.getProcPriority("C"));
        EXPECT_EQ(2, system.getProcPriority("D"));
        EXPECT_TRUE(system.hasPriorities());
        EXPECT_EQ(4u, system.getProcesses().size());
        // After process("A"), looking up A yields a symbol of kind PROCESS.
        EXPECT_EQ(PROCESS, lookUp("A").getType().getKind());

        // An unknown name is reported as an error rather than thrown.
        builder.procPriority("nothing");
        EXPECT_EQ((std::vector<std::string>{"$No_such_process: nothing"}), errors());
    }

    TEST_F(SystemBuilderTest, OneProcessHasNoPriorities)
    {
        simpleTemplate("P");
        // A single process at the base priority does not make hasPriorities true.
        builder.process("P");
        EXPECT_FALSE(system.hasPriorities());
        EXPECT_EQ(1u, system.getProcesses().size());
    }

    TEST_F(SystemBuilderTest, RefusedSystemLineNames)
    {
        simpleTemplate("P");
        builder.procBegin("Chart", false, "Universal", "Initial");
        builder.procEnd();
        // C is an instance of a chart template, giving a name that exists but is refused on the
        // system line.
        builder.instantiationBegin("C", 0, "Chart");
        builder.instantiationEnd("C", 0, "Chart", 0);
        declareInt("x");
        builder.process("P");
        EXPECT_TRUE(system.getErrors().empty());

        struct Case
        {
            const char* name;
            std::string expected;
        };
        // Each refused name throws TypeException; nothing, C, P (already listed as a process) and
        // the int x each give the message shown.
        for (const Case& c : {Case{"nothing", "$No_such_process: nothing"}, Case{"C", "$Not_a_template: C"},
                              Case{"P", "$Not_a_template: P"}, Case{"x", "$Not_a_template: x"}}) {
            try {
                builder.process(c.name);
                // Reached only if process() returned without throwing.
                ADD_FAILURE() << "nothing thrown for " << c.name;
            } catch (const TypeException& e) {
                EXPECT_EQ(c.expected, e.what());
            }
        }
        // Only the first P was added to the process list.
        EXPECT_EQ(1u, system.getProcesses().size());
    }

    // ---- instantiation ------------------------------------------------------------------------

    TEST_F(SystemBuilderTest, InstantiationArguments)
    {
        beginTemplate("P", {"a", "b"}, true);
        builder.procEnd();

        // P takes two arguments, so Q0 with none is too few and Q3 with three is too many; neither
        // name is declared globally, and every pushed argument is dropped.
        builder.instantiationBegin("Q0", 0, "P");
        builder.instantiationEnd("Q0", 0, "P", 0);
        builder.instantiationBegin("Q3", 0, "P");
        builder.exprNar(1);
        builder.exprNar(2);
        builder.exprNar(3);
        builder.instantiationEnd("Q3", 0, "P", 3);
        EXPECT_EQ((std::vector<std::string>{"$Too_few_arguments", "$Too_many_arguments"}), errors());
        EXPECT_EQ(-1, globals().frame.getIndexOf(std::string("Q0")));
        EXPECT_EQ(-1, globals().frame.getIndexOf(std::string("Q3")));
        EXPECT_TRUE(builder.fragments.empty());
        EXPECT_EQ(1u, builder.frames.size());

        // Q(const int i) = P(i, 2);
        system.clearErrors();
        // The instance's own parameter is declared before instantiationBegin, which moves it off
        // builder.params.
        builder.typeInt(1);
        builder.declParameter("i", false);
        builder.instantiationBegin("Q", 1, "P");
        EXPECT_EQ(0u, builder.params.getSize());
        builder.exprId("i");
        builder.exprNar(2);
        // One unbound parameter, i, remains; the mapping binds P's first parameter a to the
        // expression i and its second parameter to 2.
        builder.instantiationEnd("Q", 1, "P", 2);
        EXPECT_TRUE(system.getErrors().empty());
        symbol_t q = lookUp("Q");
        auto* instance = static_cast<instance_t*>(q.getData());
        ASSERT_NE(nullptr, instance);
        EXPECT_EQ(1, instance->unboundCount);
        const symbol_t i = instance->parameters[0];
        EXPECT_EQ("i", i.getName());
        ASSERT_EQ(2u, instance->mapping.size());
        // P's symbol data is read as instance_t to get P's parameter symbols, which are the
        // mapping keys.
        const symbol_t a = static_cast<instance_t*>(lookUp("P").getData())->parameters[0];
        EXPECT_EQ(i, instance->mapping[a].getSymbol());
        EXPECT_TRUE(builder.fragments.empty());

        // Instantiating what is no template, and a name declared nowhere
        // (no symbol, so nothing to read from it).
        declareInt("x");
        // An int name and an undeclared name both give "$Not_a_template"; with no symbol for the
        // undeclared name nothing is read from it, and the pushed argument is still dropped.
        for (const char* name : {"x", "undeclared"}) {
            system.clearErrors();
            builder.instantiationBegin("R", 0, name);
            builder.exprNar(1);
            builder.instantiationEnd("R", 0, name, 1);
            EXPECT_EQ((std::vector<std::string>{"$Not_a_template"}), errors()) << name;
            EXPECT_TRUE(builder.fragments.empty()) << name;
            EXPECT_EQ(1u, builder.frames.size()) << name;
        }
    }

    TEST_F(SystemBuilderTest, ArgumentsOfRestrictedParametersAreRestricted)
    {
        template_t* tmpl = restrictedTemplate();
        // Of k and free, only k, the array size, is restricted.
        ASSERT_EQ(1u, tmpl->restrictedSymbols.size());

        builder.instantiationBegin("I", 0, "T");
        builder.exprId("M");
        builder.exprId("unrelated");
        builder.instantiationEnd("I", 0, "T", 2);
        auto* instance = static_cast<instance_t*>(lookUp("I").getData());
        // M is passed for the restricted k, so M and N are restricted in the instance, and
        // unrelated is not.
        EXPECT_EQ((std::set<symbol_t>{lookUp("M"), lookUp("N")}), instance->restrictedSymbols);
        EXPECT_TRUE(system.getErrors().empty());
    }

    // ---- system-level declarations ---------------------------------------------------------------

    TEST_F(SystemBuilderTest, ChannelPriorities)
    {
        for (const char* name : {"a", "b"}) {
            builder.typeChannel(0);
            builder.typeDuplicate();
            builder.declVar(name, false);
            builder.typePop();
        }
        builder.exprId("a");
        // The head channel a is pushed before beginChanPriority, which takes it as the
        // declaration's head.
        builder.beginChanPriority();
        // defaultChanPriority adds an entry with no channel, so tail.front() pairs ',' with an
        // empty expression.
        builder.defaultChanPriority();
        builder.addChanPriority(',');
        builder.exprId("b");
        builder.addChanPriority('<');
        EXPECT_TRUE(system.hasPriorities());
        ASSERT_EQ(1u, system.getChanPriorities().size());
        const chan_priority_t& declaration = system.getChanPriorities().front();
        EXPECT_EQ(lookUp("a"), declaration.head.getSymbol());
        ASSERT_EQ(2u, declaration.tail.size());
        EXPECT_EQ(',', declaration.tail.front().separator);
        EXPECT_TRUE(declaration.tail.front().channel.empty());
        EXPECT_EQ('<', declaration.tail.back().separator);
        EXPECT_EQ(lookUp("b"), declaration.tail.back().channel.getSymbol());
        EXPECT_TRUE(builder.fragments.empty());
    }

    TEST_F(SystemBuilderTest, UpdatesAndProgressMeasures)
    {
        builder.exprNar(1);
        // A second beforeUpdate replaces the first, so 2 is kept, not 1.
        builder.beforeUpdate();
        builder.exprNar(2);
        builder.beforeUpdate();
        builder.exprNar(3);
        builder.afterUpdate();
        EXPECT_EQ(2, system.getBeforeUpdate().getValue());
        EXPECT_EQ(3, system.getAfterUpdate().getValue());

        builder.exprNar(4);
        // Without a guard, declProgress takes only the measure 4 and leaves the guard empty; with
        // one, the guard true sits below the measure 5.
        builder.declProgress(false);
        builder.exprTrue();
        builder.exprNar(5);
        builder.declProgress(true);
        const auto& measures = globals().progressMeasures;
        ASSERT_EQ(2u, measures.size());
        EXPECT_TRUE(measures.front().guard.empty());
        EXPECT_EQ(4, measures.front().measure.getValue());
        EXPECT_EQ(1, measures.back().guard.getValue());
        EXPECT_EQ(5, measures.back().measure.getValue());
        EXPECT_TRUE(builder.fragments.empty());
    }

    TEST_F(SystemBuilderTest, GanttCharts)
    {
        // gantt G(p : int[0,2]) : true -> 1, for (j : int[0,3]) p == j -> j;
        builder.ganttDeclStart("G");
        // The chart parameter p ranges over 0..2.
        pushRange(0, 2);
        builder.ganttDeclSelect("p");
        builder.exprTrue();
        builder.exprNar(1);
        // For the first entry the predicate and mapping are pushed before ganttStart;
        // ganttEntryEnd consumes them either way.
        builder.ganttStart();
        builder.ganttEntryEnd();
        builder.ganttStart();
        // The second entry's select j is scoped to that entry: its mapping is the j symbol, and
        // its predicate's p resolves to the chart parameter.
        pushRange(0, 3);
        builder.ganttEntrySelect("j");
        builder.exprId("p");
        builder.exprId("j");
        builder.exprBinary(EQ);
        builder.exprId("j");
        builder.ganttEntryEnd();
        // Closing the chart pops its frame and resets currentGantt.
        builder.ganttDeclEnd();

        EXPECT_TRUE(system.getErrors().empty());
        EXPECT_EQ(1u, builder.frames.size());
        EXPECT_EQ(nullptr, builder.currentGantt);
        ASSERT_EQ(1u, globals().ganttCharts.size());
        const gantt_t& chart = globals().ganttCharts.front();
        EXPECT_EQ("G", chart.name);
        ASSERT_EQ(1u, chart.parameters.getSize());
        EXPECT_EQ("p", chart.parameters[0].getName());
        ASSERT_EQ(2u, chart.entries.size());
        EXPECT_EQ(0u, chart.entries.front().parameters.getSize());
        EXPECT_EQ(1, chart.entries.front().predicate.getValue());
        const ganttmap_t& second = chart.entries.back();
        ASSERT_EQ(1u, second.parameters.getSize());
        EXPECT_EQ(second.parameters[0], second.mapping.getSymbol());
        EXPECT_EQ(chart.parameters[0], second.predicate[0].getSymbol());
    }

    TEST_F(SystemBuilderTest, AnUnfinishedGanttChartIsFreedWithTheBuilder)
    {
        // Under the sanitizer build a leak here fails the run.
        TimedAutomataSystem model;
        {
            // The builder is destroyed with a chart and an entry still open; the chart must not
            // reach the global declarations.
            SystemProbe abandoned(&model);
            abandoned.ganttDeclStart("G");
            abandoned.ganttStart();
            abandoned.exprTrue();
        }
        EXPECT_TRUE(model.getGlobalDeclarations().ganttCharts.empty());
    }

    TEST_F(SystemBuilderTest, IODeclarations)
    {
        for (const char* name : {"a", "b", "c", "d"}) {
            builder.typeChannel(0);
            builder.typeDuplicate();
            builder.declVar(name, false);
            builder.typePop();
        }
        // P { a!, b?, c!, d }  Q { d? }
        builder.exprId("a");
        // In each exprSync the flag sorts the channel into outputs, inputs or cspChannels; declIO
        // then takes the last four, giving P the outputs a and c, the input b and the CSP channel
        // d.
        builder.exprSync(ParserBuilder::IO_OUTPUT);
        builder.exprId("b");
        builder.exprSync(ParserBuilder::IO_INPUT);
        builder.exprId("c");
        builder.exprSync(ParserBuilder::IO_OUTPUT);
        builder.exprId("d");
        builder.exprSync(ParserBuilder::IO_CSP);
        // The second argument counts parameter expressions and the third counts sync expressions;
        // P has 0 and 4, Q has 0 and 1.
        builder.declIO("P", 0, 4);
        builder.exprId("d");
        builder.exprSync(ParserBuilder::IO_INPUT);
        builder.declIO("Q", 0, 1);

        const auto& declarations = globals().ioDecls;
        ASSERT_EQ(2u, declarations.size());
        const iodecl_t& p = declarations.front();
        EXPECT_EQ("P", p.instanceName);
        ASSERT_EQ(2u, p.outputs.size());
        EXPECT_EQ(lookUp("a"), p.outputs.front().getSymbol());
        EXPECT_EQ(lookUp("c"), p.outputs.back().getSymbol());
        ASSERT_EQ(1u, p.inputs.size());
        EXPECT_EQ(lookUp("b"), p.inputs.front().getSymbol());
        // d without a direction lands in cspChannels, not in inputs or outputs.
        ASSERT_EQ(1u, p.cspChannels.size());
        const iodecl_t& q = declarations.back();
        EXPECT_EQ("Q", q.instanceName);
        EXPECT_EQ(1u, q.inputs.size());
        EXPECT_TRUE(q.outputs.empty());
        EXPECT_TRUE(builder.fragments.empty());
    }

    TEST_F(SystemBuilderTest, IODeclarationParametersNeitherOverreachNorLinger)
    {
        // IO P(int i) { c! }: the typed parameter arrives as a parameter, not
        // as an expression.
        builder.typeChannel(0);
        // The channel gets the usual duplicate and pop, so the type stack is left balanced.
        builder.typeDuplicate();
        builder.declVar("c", false);
        builder.typePop();
        builder.typeInt(0);
        // A declared parameter is not an expression, so declIO with one parameter does not take
        // it; builder.params is still cleared.
        builder.declParameter("i", false);
        builder.exprId("c");
        builder.exprSync(ParserBuilder::IO_OUTPUT);
        builder.declIO("P", 1, 1);
        EXPECT_EQ(0u, builder.params.getSize());
        EXPECT_TRUE(globals().ioDecls.front().parameters.empty());

        // With its parameter as an expression it is taken.
        builder.exprNar(4);
        // Here the pushed 4 is an expression and becomes Q's parameter.
        builder.exprId("c");
        builder.exprSync(ParserBuilder::IO_OUTPUT);
        builder.declIO("Q", 1, 1);
        ASSERT_EQ(1u, globals().ioDecls.back().parameters.size());
        EXPECT_EQ(4, globals().ioDecls.back().parameters[0].getValue());

        // The next template starts without the IO parameter.
        template_t* tmpl = beginTemplate("T");
        // T declares no parameters, so the earlier IO parameter must not have carried over to it.
        builder.procEnd();
        EXPECT_EQ(0u, tmpl->parameters.getSize());
        EXPECT_TRUE(system.getErrors().empty());
    }
}
