/*
 * Tests how gantt charts declared in a model unfold into the system's GanttDef records. A chart
 * with parameters yields one definition per combination of values, the first parameter varying
 * fastest, with one index counted across all charts. Each entry yields predicate/mapping pairs,
 * one per value of its own parameters. Empty domains yield nothing, oversized totals are refused
 * with bad_alloc before any chart is made, and bounds that cannot be evaluated become compile
 * errors. The fixture collects charts, adds them to the model only in compileCharts, and evaluates
 * pairs on the fixture's state. The last test reads the same kind of charts from an XML document.
 */
#include "ModelFixture.h"

#include "runtime/ChannelTable.h"
#include "runtime/Variable.h"
#include "typechecker/ModelEntries.h"

#include <climits>
#include <new>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    class GanttChartTest : public ModelFixture
    {
    protected:
        // v, in -5..200, is the state variable most predicates and mappings test.
        void SetUp() override { v = declare("v", range(-5, 200)); }

        /** A chart with parameters of the given ranges, named as given. */
        gantt_t& chart(const std::string& name, const std::vector<std::pair<std::string, type>>& parameters = {})
        {
            // charts is a std::list, so references returned earlier stay valid as more charts are
            // added.
            charts.emplace_back();
            gantt_t& g = charts.back();
            g.name = name;
            g.parameters = frame_t::createFrame(model.getGlobalDeclarations().frame);
            for (const auto& parameter : parameters) {
                g.parameters.addSymbol(parameter.first, parameter.second);
            }
            return g;
        }

        /** An entry of the chart; its parameters are declared in a frame below the chart's. */
        ganttmap_t& entry(gantt_t& g, const std::vector<std::pair<std::string, type>>& parameters = {})
        {
            g.entries.emplace_back();
            ganttmap_t& e = g.entries.back();
            // The entry frame hangs below the chart's, so entry expressions can name chart
            // parameters, and an entry parameter may reuse a chart parameter's name.
            e.parameters = frame_t::createFrame(g.parameters);
            for (const auto& parameter : parameters) {
                e.parameters.addSymbol(parameter.first, parameter.second);
            }
            return e;
        }

        /** Adds the charts to the model and compiles it. */
        void compileCharts()
        {
            // Charts reach the model only here, so tests may keep filling entries after chart()
            // returns.
            for (const gantt_t& g : charts) {
                model.addGanttChart(model.getGlobalDeclarations(), g);
            }
            compile();
            state.system = system.get();
        }

        void set(const sym& s, int32_t value)
        {
            // Writes straight into the state slot of a state variable; anything else fails the
            // test.
            auto* variable = dynamic_cast<StateVariable*>(system->variables[offsetOf(s)].get());
            ASSERT_NE(nullptr, variable);
            state.variables[variable->getOffset()] = value;
        }

        /** "name/index" of every chart definition. */
        std::vector<std::string> records() const
        {
            std::vector<std::string> result;
            for (const System::GanttDef& def : system->ganttCharts) {
                result.push_back(def.name + "/" + std::to_string(def.index));
            }
            return result;
        }

        /** "predicate:mapping" of every entry of a chart, evaluated on the state. */
        std::vector<std::string> entries(const System::GanttDef& def)
        {
            std::vector<std::string> result;
            for (const auto& e : def.entries) {
                result.push_back(std::to_string(e.first->evaluate(&state)) + ":"
                                 + std::to_string(e.second->evaluate(&state)));
            }
            return result;
        }

        static sym parameter(const frame_t& frame, uint32_t i) { return frame[i]; }

        std::list<gantt_t> charts;
        sym v;
    };

    using Strings = std::vector<std::string>;

    TEST_F(GanttChartTest, AModelWithoutChartsHasNone)
    {
        compileCharts();
        EXPECT_TRUE(system->ganttCharts.empty());
    }

    TEST_F(GanttChartTest, ChartParametersUnfoldFirstFastestWithIndicesCountingOn)
    {
        gantt_t& plain = chart("G");
        ganttmap_t& e = entry(plain);
        e.predicate = bin(GT, id(v), num(0));
        e.mapping = num(4);
        gantt_t& one = chart("H", {{"i", range(0, 2)}});
        ganttmap_t& f = entry(one);
        f.predicate = bin(EQ, id(v), id(parameter(one.parameters, 0)));
        f.mapping = bin(MULT, id(parameter(one.parameters, 0)), num(10));
        gantt_t& two = chart("K", {{"p", range(0, 1)}, {"q", range(5, 6)}});
        ganttmap_t& g = entry(two);
        g.predicate = num(1);
        g.mapping = bin(PLUS, id(parameter(two.parameters, 0)), id(parameter(two.parameters, 1)));
        chart("L", {{"n", range(-2, -1)}});
        compileCharts();

        // G has no parameters and takes index 0. H takes 1..3, and K varies p before q. L's two
        // definitions take indices 8 and 9 though L has no entries.
        EXPECT_EQ((Strings{"G/0", "H(0)/1", "H(1)/2", "H(2)/3", "K(0,5)/4", "K(1,5)/5", "K(0,6)/6", "K(1,6)/7",
                           "L(-2)/8", "L(-1)/9"}),
                  records());
        set(v, 1);
        Strings found;
        for (const System::GanttDef& def : system->ganttCharts) {
            const Strings pairs = entries(def);
            found.insert(found.end(), pairs.begin(), pairs.end());
        }
        // G: v > 0 -> 4; H(i): v == i -> 10 i; K(p,q): 1 -> p + q; L has no entries.
        EXPECT_EQ((Strings{"1:4", "0:0", "1:10", "0:20", "1:5", "1:6", "1:6", "1:7"}), found);
    }

    TEST_F(GanttChartTest, EntryParametersUnfoldIntoPairsInValueOrder)
    {
        gantt_t& g = chart("G", {{"i", range(0, 1)}});
        const sym chartI = parameter(g.parameters, 0);
        // An entry parameter named like the chart's: a different symbol, unfolded on its own.
        ganttmap_t& e = entry(g, {{"i", range(1, 3)}});
        const sym entryI = parameter(e.parameters, 0);
        e.predicate = bin(AND, bin(EQ, id(v), id(entryI)), bin(GE, id(v), id(chartI)));
        e.mapping = bin(PLUS, bin(MULT, id(chartI), num(100)), id(entryI));
        ganttmap_t& plain = entry(g);
        plain.predicate = bin(EQ, id(v), id(chartI));
        plain.mapping = num(-1);
        compileCharts();

        ASSERT_EQ((Strings{"G(0)/0", "G(1)/1"}), records());
        set(v, 2);
        EXPECT_EQ((Strings{"0:1", "1:2", "0:3", "0:-1"}), entries(system->ganttCharts.front()));
        EXPECT_EQ((Strings{"0:101", "1:102", "0:103", "0:-1"}), entries(system->ganttCharts.back()));
        set(v, 1);
        // With v = 1, in G(1) both the pair for i = 1 (1 >= 1) and the plain entry (v == 1) hold.
        EXPECT_EQ((Strings{"1:101", "0:102", "0:103", "1:-1"}), entries(system->ganttCharts.back()));

        // The model's declarations are left as they were.
        const gantt_t& declared = model.getGlobalDeclarations().ganttCharts.front();
        // The declared mapping still refers to both parameters, so unfolding worked on copies.
        EXPECT_TRUE(declared.entries.front().mapping.dependsOn({entryI}));
        EXPECT_TRUE(declared.entries.front().mapping.dependsOn({chartI}));
    }

    TEST_F(GanttChartTest, EmptyDomainsMakeNoChartAndNoEntry)
    {
        // k's range 3..2 is empty, so None yields no definition and takes no index; G is therefore
        // G/0.
        gantt_t& none = chart("None", {{"k", range(3, 2)}});
        entry(none).predicate = num(1);
        none.entries.back().mapping = num(1);
        gantt_t& g = chart("G");
        // j's range 1..0 is empty, so this entry yields no pair, while the entry after it is kept.
        ganttmap_t& empty = entry(g, {{"j", range(1, 0)}});
        empty.predicate = num(1);
        empty.mapping = num(5);
        ganttmap_t& kept = entry(g);
        kept.predicate = num(0);
        kept.mapping = num(6);
        compileCharts();

        ASSERT_EQ((Strings{"G/0"}), records());
        EXPECT_EQ((Strings{"0:6"}), entries(system->ganttCharts.front()));
    }

    TEST_F(GanttChartTest, TooManyChartsOrEntriesAreRefusedBeforeAnythingIsMade)
    {
        const std::vector<std::pair<std::string, std::function<void()>>> cases{
            {"charts over 2^20 + 1 values", [&] { chart("G", {{"i", range(0, 1 << 20)}}); }},
            {"two full integer ranges",
             [&] { chart("G", {{"i", range(INT_MIN, INT_MAX)}, {"j", range(INT_MIN, INT_MAX)}}); }},
            {"entries of one chart",
             [&] {
                 gantt_t& g = chart("G");
                 ganttmap_t& e = entry(g, {{"j", range(0, 1 << 20)}});
                 e.predicate = num(1);
                 e.mapping = num(1);
             }},
            {"1024 charts of 1024 entries",
             [&] {
                 gantt_t& g = chart("G", {{"i", range(0, 1023)}});
                 ganttmap_t& e = entry(g, {{"j", range(0, 1023)}});
                 e.predicate = num(1);
                 e.mapping = num(1);
             }},
        };
        for (const auto& c : cases) {
            // Both lists are cleared because compileCharts adds every collected chart to the model
            // again.
            charts.clear();
            model.getGlobalDeclarations().ganttCharts.clear();
            // A valid chart comes first, so an empty ganttCharts shows that even it was not made.
            gantt_t& first = chart("Small");
            entry(first).predicate = num(1);
            first.entries.back().mapping = num(1);
            c.second();
            EXPECT_THROW(compileCharts(), std::bad_alloc) << c.first;
            // The system exists even though compile threw.
            ASSERT_TRUE(compiler->getSystem()) << c.first;
            EXPECT_TRUE(compiler->getSystem()->ganttCharts.empty()) << c.first;
        }
    }

    TEST_F(GanttChartTest, BoundsThatCannotBeEvaluatedAreCompileErrors)
    {
        const position_t at(17, 20);
        // The chart parameter's upper bound divides by zero at 17..20, and the error must carry
        // that span.
        chart("G", {{"i", rangeOf(num(0), bin(DIV, num(1), num(0), intType(), at))}});
        try {
            compileCharts();
            ADD_FAILURE() << "compiled";
        } catch (const CompileError& error) {
            EXPECT_EQ(at.start, error.getPosition().first);
            EXPECT_EQ(at.end, error.getPosition().second);
        }
    }

    TEST(GanttChartDocumentTest, ChartsOfAReadModelCompileThroughTheDriver)
    {
        ZALT::TimedAutomataSystem model;
        // G(i) has two entries: a[i] > 0 -> i, and one with j over 0..1. That gives 3 pairs for
        // each of the 3 definitions. H has a single pair.
        const char* document = R"(<?xml version="1.0" encoding="utf-8"?>
<nta><declaration>int[0,3] a[3]; bool b[2];</declaration>
<template><name>P</name><location id="l"><name>A</name></location><init ref="l"/></template>
<system>system P;
gantt { G(i : int[0,2]) : a[i] &gt; 0 -&gt; i, for (j : int[0,1]) b[j] -&gt; j + 2;
        H : true -&gt; 7; }</system></nta>)";
        ASSERT_EQ(0, parseXMLBuffer(document, &model, true));
        for (const ZALT::error_t& error : model.getErrors()) {
            ADD_FAILURE() << error.message;
        }
        base::Pointer<Compiler> compiler(new Compiler(&model));
        base::Pointer<System> system = compiler->compile();
        clearChannels();
        std::vector<std::string> found;
        for (const System::GanttDef& def : system->ganttCharts) {
            found.push_back(def.name + "/" + std::to_string(def.index) + "/" + std::to_string(def.entries.size()));
        }
        EXPECT_EQ((std::vector<std::string>{"G(0)/0/3", "G(1)/1/3", "G(2)/2/3", "H/3/1"}), found);
        TestState state{16, 4, 4};
        state.system = system.get();
        std::vector<int32_t> mappings;
        // H's only pair holds and maps to 7. G(0) maps to i = 0, then to j + 2 for j = 0 and 1,
        // giving 7, 0, 2, 3.
        for (const auto& e : system->ganttCharts.back().entries) {
            mappings.push_back(e.second->evaluate(&state));
            EXPECT_EQ(1, e.first->evaluate(&state));
        }
        for (const auto& e : system->ganttCharts.front().entries) {
            mappings.push_back(e.second->evaluate(&state));
        }
        EXPECT_EQ((std::vector<int32_t>{7, 0, 2, 3}), mappings);
    }
}
