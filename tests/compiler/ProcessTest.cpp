/*
 * Tests how the compiler unfolds templates. It expects one process for each combination of
 * constant parameter values, one edge for each combination of select values, and one edge for each
 * branch of a branchpoint, joined with the edge leading into it. Other tests check the channel
 * sets and values of synchronisations, the inputs and outputs an IO declaration gives a process,
 * and how locations keep invariants, cost rates and clock rate equations. Each test builds a
 * model, compiles it and reads the processes, edges and variables of System. It evaluates compiled
 * expressions against the fixture's state after pointing that state at the system.
 */
#include "ModelFixture.h"

#include "model/Template.h"
#include "runtime/ClockExpression.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Variable.h"

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    class ProcessTest : public ModelFixture
    {
    protected:
        // Edges are numbered in the order they are added, and the branchpoint test relies on that
        // numbering.
        static edge_t* edge(template_t* t, state_t* from, state_t* to)
        {
            return t->addEdge(from->symbol, to->symbol, false, "");
        }

        sym parameter(template_t* t, uint32_t k) { return t->parameters[k]; }

        std::vector<std::string> processNames() const
        {
            std::vector<std::string> names;
            for (const auto& p : system->processes) {
                names.push_back(p->name);
            }
            return names;
        }
    };

    TEST_F(ProcessTest, ProcessSetsHaveOneMemberPerArgumentCombination)
    {
        struct Case
        {
            std::vector<type> parameters;
            std::vector<std::string> names;
        };
        // With two parameters the last one varies fastest, so P(0,1) comes before P(1,0). A value
        // of -1 is printed as the unsigned 32-bit 4294967295, and the empty range 1..0 gives no
        // process at all.
        const std::vector<Case> cases = {
            {{constant(range(0, 2))}, {"P(0)", "P(1)", "P(2)"}},
            {{constant(range(0, 1)), constant(range(0, 1))}, {"P(0,0)", "P(0,1)", "P(1,0)", "P(1,1)"}},
            {{constant(range(-1, 1))}, {"P(4294967295)", "P(0)", "P(1)"}},
            {{constant(range(1, 0))}, {}},
        };
        for (const Case& test : cases) {
            // Each case compiles its own TimedAutomataSystem with a separate Compiler, so
            // processes from one case cannot appear in the next.
            TimedAutomataSystem local;
            frame_t parameters = frame_t::createFrame();
            for (size_t k = 0; k < test.parameters.size(); ++k) {
                parameters.addSymbol("p" + std::to_string(k), test.parameters[k]);
            }
            template_t* t = local.addTemplate("P", parameters, true, "", "");
            local.addVariable(*t, range(0, 9), "v", expr());
            t->initial = t->addLocation("A", expr(), expr())->symbol;
            local.addProcess(*t);
            base::Pointer<Compiler> localCompiler(new Compiler(&local));
            base::Pointer<System> compiled = localCompiler->compile();
            std::vector<std::string> names;
            for (const auto& p : compiled->processes) {
                names.push_back(p->name);
            }
            EXPECT_EQ(names, test.names);
            for (size_t k = 0; k < test.names.size(); ++k) {
                // Every member has its own variable, after the previous member's.
                Variable* v = compiled->findVariable(test.names[k] + ".v");
                ASSERT_NE(v, nullptr) << test.names[k];
                const Process& member = *compiled->processes[k];
                EXPECT_EQ(member.templateName, "P");
                EXPECT_EQ(member.index, static_cast<int32_t>(k));
                ASSERT_NE(member.initial, nullptr);
                EXPECT_EQ(member.initial->process, static_cast<int32_t>(k));
                if (k > 0) {
                    // Each member's v must lie after the previous member's, so variables are laid
                    // out member by member.
                    EXPECT_LT(compiled->findVariable(test.names[k - 1] + ".v")->getIndex(), v->getIndex());
                }
            }
        }
    }

    TEST_F(ProcessTest, InputOutputDeclarationsAttachToTheNamedMember)
    {
        const sym a = declare("a", chanType());
        const sym b = declare("b", chanType());
        template_t* t = addTemplate("P", {constant(range(0, 1)), constant(range(0, 2))});
        location(t, "A");
        model.addProcess(*t);
        iodecl_t* io = model.addIODecl();
        io->instanceName = "P";
        // The parameters 0 and 1 + 1 select P(0,2), so the second expression must be evaluated
        // before matching.
        io->parameters = {num(0), bin(PLUS, num(1), num(1))};
        io->inputs = {id(a)};
        io->outputs = {id(b)};
        // No process is named Q, so this declaration must not change any member's inputs.
        iodecl_t* nobody = model.addIODecl();
        nobody->instanceName = "Q";
        nobody->inputs = {id(b)};
        compile();
        for (const auto& p : system->processes) {
            const bool named = p->name == "P(0,2)";
            // Inputs and outputs are bit sets. a is channel 1 and b is channel 2, so P(0,2) gets 1
            // << 1 as input and 1 << 2 as output, and every other member gets neither.
            EXPECT_EQ(!p->inputs.empty() && p->inputs[0] == 1u << 1, named) << p->name; // channel 1
            EXPECT_EQ(!p->outputs.empty() && p->outputs[0] == 1u << 2, named) << p->name; // channel 2
        }
    }

    TEST_F(ProcessTest, SelectsUnfoldLikeAnOdometer)
    {
        const sym v = declare("v", range(0, 1000));
        template_t* t = addTemplate("P");
        state_t* A = location(t, "A");
        edge_t* e = edge(t, A, A);
        e->select = frame_t::createFrame(t->frame);
        const sym i = e->select.addSymbol("i", range(0, 1));
        const sym j = e->select.addSymbol("j", range(5, 6));
        // v = i + 100 * j gives 500, 501, 600 and 601 over the copies, so the first select symbol
        // varies fastest: (0,5), (1,5), (0,6), (1,6).
        e->update = assign(ASSIGN, id(v), bin(PLUS, id(i), bin(MULT, id(j), num(100))));
        edge_t* none = edge(t, A, A);
        none->select = frame_t::createFrame(t->frame);
        // The range 3..2 is empty, so this edge yields no copy.
        none->select.addSymbol("k", range(3, 2));
        none->update = assign(ASSIGN, id(v), num(1));
        model.addProcess(*t);
        compile();
        const Process::EdgeList& edges = system->processes[0]->getEdges();
        ASSERT_EQ(edges.size(), 4u); // the edge over an empty select range has no copy
        const int32_t expected[] = {500, 501, 600, 601};
        state.system = system.get();
        const int32_t at = dynamic_cast<StateVariable&>(*system->variables[offsetOf(v)]).getOffset();
        for (size_t k = 0; k < 4; ++k) {
            edges[k]->assignment->evaluate(&state);
            EXPECT_EQ(state.variables[static_cast<size_t>(at)], expected[k]);
            // Every copy keeps the number of the model edge it comes from, and branch 0.
            EXPECT_EQ(edges[k]->modelEdges.front(), 0);
            EXPECT_EQ(edges[k]->branch, 0);
        }
    }

    TEST_F(ProcessTest, BranchpointsJoinTheEdgeInWithEachBranch)
    {
        const sym v = declare("v", range(0, 1000));
        const sym w = declare("w", range(0, 1000));
        const sym c = declare("c", chanType());
        template_t* t = addTemplate("P");
        state_t* A = location(t, "A");
        state_t* B = location(t, "B");
        state_t* C = location(t, "C");
        branchpoint_t* bp = t->addBranchpoint("bp");
        model.addProcess(*t);
        edge_t* other = edge(t, A, B); // number 0
        (void)other;
        edge_t* in = t->addEdge(A->symbol, bp->symbol, false, ""); // number 1
        in->guard = bin(EQ, id(v), num(0));
        in->sync = expr::createSync(id(c), 1);
        in->update = assign(ASSIGN, id(v), num(7));
        edge_t* toB = t->addEdge(bp->symbol, B->symbol, false, ""); // number 2
        toB->update = assign(ASSIGN, id(w), id(v));
        toB->probability = num(3);
        // A branch's guard is not part of the joined edge, whose guard text stays that of the edge
        // in.
        toB->guard = bin(EQ, id(w), num(99)); // not used
        edge_t* toC = t->addEdge(bp->symbol, C->symbol, false, ""); // number 3
        toC->probability = num(1);
        compile();
        const Process::EdgeList& edges = system->processes[0]->getEdges();
        // Edge 0 stays as it is. Edges 1 to 3 become two joined edges after it, one for each
        // branch.
        ASSERT_EQ(edges.size(), 3u);
        struct Branch
        {
            const char* target;
            std::string probability;
            int32_t modelEdge;
        };
        const Branch branches[] = {{"B", "3", 2}, {"C", "1", 3}};
        for (size_t k = 0; k < 2; ++k) {
            const Edge& joined = *edges[k + 1];
            EXPECT_EQ(joined.branch, 2);
            EXPECT_EQ(joined.target->name, branches[k].target);
            EXPECT_EQ(joined.probabilityText, branches[k].probability);
            EXPECT_EQ(joined.guardText, "v == 0");
            EXPECT_EQ(joined.syncText, "c!");
            EXPECT_EQ(joined.channels, (std::set<int32_t>{1}));
            // modelEdges lists the branch's model edge first, then the edge in: {2, 1} for B and
            // {3, 1} for C.
            EXPECT_EQ(std::vector<int32_t>(joined.modelEdges.begin(), joined.modelEdges.end()),
                      (std::vector<int32_t>{branches[k].modelEdge, 1}));
        }
        // The update of the edge in, then the branch's.
        state.system = system.get();
        // The update of the edge in runs before the branch's update, so w = v sees v already set
        // to 7.
        edges[1]->assignment->evaluate(&state);
        const int32_t at = dynamic_cast<StateVariable&>(*system->variables[offsetOf(w)]).getOffset();
        EXPECT_EQ(state.variables[static_cast<size_t>(at)], 7);
        // The branch to C has no update, so its text is only that of the edge in.
        EXPECT_EQ(edges[2]->assignmentText, "v = 7");
        EXPECT_EQ(edges[1]->assignmentText, "v = 7, w = v");
        EXPECT_EQ(edges[0]->branch, 0);
    }

    TEST_F(ProcessTest, SynchronisationsDenoteTheirChannels)
    {
        declare("a", chanType());
        declare("b", chanType());
        const sym c = declare("c", chanType());
        const sym cs = declare("cs", array(chanType(), 0, 2));
        const sym k = declare("k", range(0, 2));
        template_t* t = addTemplate("P");
        state_t* A = location(t, "A");
        model.addProcess(*t);
        struct Case
        {
            expr sync;
            std::string text;
            std::set<int32_t> channels;
            int32_t value;
        };
        // Channels are numbered a 1, b 2, c 3 and cs 4 to 6. A receive is the negated number and a
        // send is the positive one. cs[k]? may denote any element, so its set is {-6, -5, -4}, and
        // with k at 0 it evaluates to -4. tau has no channel and evaluates to 0.
        const std::vector<Case> cases = {
            {expr(), "tau", {}, 0},
            {expr::createSync(id(c), 0), "c?", {-3}, -3},
            {expr::createSync(id(c), 1), "c!", {3}, 3},
            {expr::createSync(index(id(cs), id(k)), 0), "cs[k]?", {-6, -5, -4}, -4},
        };
        for (const Case& test : cases) {
            edge(t, A, A)->sync = test.sync;
        }
        compile();
        state.system = system.get();
        const Process::EdgeList& edges = system->processes[0]->getEdges();
        ASSERT_EQ(edges.size(), cases.size());
        for (size_t n = 0; n < cases.size(); ++n) {
            EXPECT_EQ(edges[n]->syncText, cases[n].text);
            EXPECT_EQ(edges[n]->channels, cases[n].channels) << cases[n].text;
            EXPECT_EQ(edges[n]->sync->evaluate(&state), cases[n].value) << cases[n].text;
        }
    }

    TEST_F(ProcessTest, LocationsInvariantsRatesAndGuards)
    {
        const sym x = declare("x", clockType());
        const sym n = declare("n", range(0, 5));
        template_t* t = addTemplate("P");
        state_t* A = location(t, "A");
        const expr rate = expr::createUnary(RATE, id(x), position_t(), type::create(RATE));
        location(t, "B", bin(EQ, rate, num(2), type::create(INVARIANT_WITH_RATES)));
        state_t* C = location(t, "C", bin(LE, id(x), num(4), type::create(INVARIANT)));
        C->costRate = num(3);
        edge_t* e = edge(t, A, C);
        e->guard = bin(AND, bin(EQ, id(n), num(1)), bin(GT, id(x), num(2), guardType()), guardType());
        model.addProcess(*t);
        compile();
        const Process& p = *system->processes[0];
        const Location& a = *p.locations[0];
        const Location& b = *p.locations[1];
        const Location& c = *p.locations[2];
        EXPECT_TRUE(a.invariant->isConstant());
        EXPECT_EQ(a.invariant->evaluate(nullptr), 1);
        EXPECT_EQ(a.invariantText, "");
        // A location with no cost rate shares the very expression the compiler returns for
        // constant 0, which is checked by pointer.
        EXPECT_EQ(a.costRate.get(), compiler->createConstantExpression(0).get());
        EXPECT_EQ(c.costRate->evaluate(nullptr), 3);
        EXPECT_EQ(c.invariantText, "x <= 4");
        ASSERT_NE(dynamic_cast<ClockExpr*>(c.invariant.get()), nullptr);

        // The rate equation is recorded on its location and constrains nothing.
        ASSERT_EQ(b.clockRates.size(), 1u);
        // B's invariant holds only a rate equation, so the invariant evaluates to true and the
        // rate goes into clockRates.
        EXPECT_EQ(b.invariant->evaluate(nullptr), 1);
        state.system = system.get();
        // The clock of a rate entry evaluates to the same number as the clock variable x.
        EXPECT_EQ(b.clockRates.front().clock->evaluate(&state),
                  system->variables[static_cast<size_t>(offsetOf(x))]->evaluate(nullptr));
        b.clockRates.front().rate->evaluate(&state);
        // The rate expression leaves its result in realResult rather than returning it.
        EXPECT_DOUBLE_EQ(state.realResult, 2.0);
        EXPECT_TRUE(a.clockRates.empty());

        // Guards: the whole guard as data, its clock part as a constraint.
        const Edge& edge0 = *p.readEdges()[0];
        EXPECT_EQ(edge0.guardText, "n == 1 && x > 2");
        // A guard with a clock part compiles to a ClockExpr.
        ASSERT_NE(dynamic_cast<ClockExpr*>(edge0.guard.get()), nullptr);
        EXPECT_TRUE(edge0.dataGuard->isTrivial);
        EXPECT_EQ(edge0.source, &a);
        EXPECT_EQ(edge0.target, &c);
    }
}
