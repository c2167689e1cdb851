/*
 * Checks the order in which TimedAutomataSystem::accept calls a SystemVisitor's callbacks over a
 * system the fixture builds. Recorder logs each callback as a short string naming the record, so a
 * whole walk can be compared to one expected list. Whatever visitTemplateBefore answers decides
 * whether that template's contents and its end call are walked. A plain SystemVisitor serves to
 * check that the default callbacks leave the system unchanged.
 */
#include "model/System.h"
#include "model/SystemVisitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    /** Writes down every visit, naming the record. */
    struct Recorder : SystemVisitor
    {
        // One entry per callback, in call order.
        std::vector<std::string> seen;
        std::string skipped;  // the template whose visitTemplateBefore answers false

        void visitSystemBefore(TimedAutomataSystem*) override { seen.push_back("before"); }
        void visitSystemAfter(TimedAutomataSystem*) override { seen.push_back("after"); }
        void visitVariable(variable_t& v) override { seen.push_back("variable " + v.symbol.getName()); }
        bool visitTemplateBefore(template_t& t) override
        {
            seen.push_back("template " + t.symbol.getName());
            // Answering false makes accept skip the template's contents and its end call, as
            // RefusedTemplateIsSkippedWhole checks.
            return t.symbol.getName() != skipped;
        }
        void visitTemplateAfter(template_t& t) override { seen.push_back("end " + t.symbol.getName()); }
        void visitState(state_t& s) override { seen.push_back("state " + s.symbol.getName()); }
        void visitEdge(edge_t& e) override { seen.push_back("edge " + std::to_string(e.number)); }
        void visitInstance(instance_t& i) override { seen.push_back("instance " + i.symbol.getName()); }
        void visitProcess(instance_t& p) override { seen.push_back("process " + p.symbol.getName()); }
        void visitFunction(function_t& f) override { seen.push_back("function " + f.symbol.getName()); }
        void visitTypeDef(symbol_t s) override { seen.push_back("typedef " + s.getName()); }
        void visitIODecl(iodecl_t& d) override { seen.push_back("io " + d.instanceName); }
        void visitProgressMeasure(progress_t& p) override
        {
            // The global measure is the constant one(), so this logs "progress 1".
            seen.push_back("progress " + p.measure.toString());
        }
        void visitGanttChart(gantt_t& g) override { seen.push_back("gantt " + g.name); }
        void visitInstanceLine(instanceLine_t& l) override { seen.push_back("line " + l.symbol.getName()); }
        void visitMessage(message_t& m) override { seen.push_back("message " + std::to_string(m.location)); }
        void visitCondition(condition_t& c) override
        {
            seen.push_back("condition " + std::to_string(c.location));
        }
        void visitUpdate(update_t& u) override { seen.push_back("update " + std::to_string(u.location)); }
    };

    /**
     * Globals: typedef id_t, int x, double d, clock cs[2], struct r, chan c,
     * function f; template T(int p) with a local y, locations l0, l1, a
     * branchpoint and two edges; a chart C with two lines and one message,
     * update and condition; template U; instance P = T(1); processes P and
     * U; one IO declaration, progress measure and Gantt chart globally and a
     * progress measure in T.
     */
    class SystemVisitorTest : public ::testing::Test
    {
    protected:
        SystemVisitorTest()
        {
            declarations_t& globals = system.getGlobalDeclarations();
            // id_t is added straight to the frame, not as a variable, so it reaches the visitor
            // only through visitTypeDef, at its frame position after t(0).
            globals.frame.addSymbol("id_t", type_t::createTypeDef("id_t", type_t::create(INT)));
            system.addVariable(globals, type_t::create(INT), "x", expression_t());
            system.addVariable(globals, type_t::create(DOUBLE), "d", expression_t());
            system.addVariable(globals,
                               type_t::createArray(type_t::create(CLOCK),
                                                   type_t::createRange(type_t::create(INT), one(), one())),
                               "cs", expression_t());
            system.addVariable(globals, type_t::createStruct({type_t::create(INT)}, {"f"}), "r", expression_t());
            system.addVariable(globals, type_t::createPrefix(type_t::create(CHANNEL), URGENT), "c",
                               expression_t());
            function_t* f = nullptr;
            globals.addFunction(type_t::createFunction(type_t::create(VOID_TYPE), {}, {}), "f", f);

            frame_t params = frame_t::createFrame();
            params.addSymbol("p", type_t::create(INT));
            template_t* t = system.addTemplate("T", params, true, "", "");
            system.addVariable(*t, type_t::create(INT), "y", expression_t());
            const symbol_t l0 = t->addLocation("l0", expression_t(), expression_t())->symbol;
            const symbol_t b = t->addBranchpoint("b")->symbol;
            const symbol_t l1 = t->addLocation("l1", expression_t(), expression_t())->symbol;
            t->addEdge(l0, b, false, "");
            t->addEdge(b, l1, false, "");
            system.addProgressMeasure(*t, expression_t(), expression_t::createConstant(9));

            template_t* chart = system.addTemplate("C", frame_t::createFrame(), false, "", "");
            instanceLine_t* first = chart->addInstanceLine();
            first->symbol = chart->frame.addSymbol("L1", type_t::create(INSTANCE_LINE), first);
            instanceLine_t* second = chart->addInstanceLine();
            second->symbol = chart->frame.addSymbol("L2", type_t::create(INSTANCE_LINE), second);
            // Added as condition, update, message, yet walked as message, update, condition, so
            // chart parts go by kind, not by the order added.
            chart->addCondition({first->symbol}, 3, false, false);
            chart->addUpdate(second->symbol, 2, false);
            chart->addMessage(first->symbol, second->symbol, 1, false);

            template_t* u = system.addTemplate("U", frame_t::createFrame(), true, "", "");
            u->addLocation("u0", expression_t(), expression_t());

            // P binds T's one parameter to 1, and its own frame starts empty.
            instance_t* p = system.addInstance("P", *t, frame_t::createFrame(), {one()});
            system.addProcess(*p);
            system.addProcess(*u);

            // addIODecl hands back the stored record, so the name is set on it in place.
            system.addIODecl()->instanceName = "P";
            system.addProgressMeasure(globals, expression_t(), one());
            gantt_t chartDecl;
            chartDecl.name = "g";
            system.addGanttChart(globals, chartDecl);
        }

        static expression_t one() { return expression_t::createConstant(1); }

        TimedAutomataSystem system;
    };
}

TEST_F(SystemVisitorTest, WalksInTheFixedOrder)
{
    Recorder recorder;
    system.accept(recorder);
    // Templates are visited again as instances (T, C, U) before P, then the processes in the order
    // added.
    const std::vector<std::string> expected = {
        "before",
        "variable t(0)", "typedef id_t", "variable x", "variable cs", "variable r", "variable c", "function f",
        "template T", "variable y", "state l0", "state l1", "edge 0", "edge 1", "end T",
        "template C", "line L1", "line L2", "message 1", "update 2", "condition 3", "end C",
        "template U", "state u0", "end U",
        "instance T", "instance C", "instance U", "instance P", "process P", "process U",
        "io P", "progress 1", "gantt g",
        "after",
    };
    EXPECT_EQ(recorder.seen, expected);
}

TEST_F(SystemVisitorTest, RefusedTemplateIsSkippedWhole)
{
    Recorder recorder;
    recorder.skipped = "T";
    system.accept(recorder);
    const std::vector<std::string>& seen = recorder.seen;
    // Answers the entry's index, or seen.size() when the entry is missing.
    const auto at = [&](const std::string& entry) {
        return std::find(seen.begin(), seen.end(), entry) - seen.begin();
    };
    EXPECT_LT(at("template T"), static_cast<long>(seen.size()));
    for (const char* inside : {"variable y", "state l0", "edge 0", "end T"}) {
        EXPECT_EQ(at(inside), static_cast<long>(seen.size())) << inside;
    }
    // The entry right after the refused template's own is the next template, so nothing of T was
    // walked.
    EXPECT_EQ(seen[at("template T") + 1], "template C");
    // The walk goes on after the refusal and still reaches U's end.
    EXPECT_LT(at("end U"), static_cast<long>(seen.size()));
}

TEST_F(SystemVisitorTest, DefaultVisitorVisitsNothing)
{
    SystemVisitor nothing;
    system.accept(nothing);
    // The default callbacks do nothing: the six global variables (t(0), x, d, cs, r, c) are all
    // still there.
    EXPECT_EQ(system.getGlobalDeclarations().variables.size(), 6u);
}
