// A scenario query names a chart of the loaded model: a chart gets the
// scenario type, an automaton template is refused.

#include "runtime/PropertyBuilder.h"

#include "runtime/ChannelTable.h"
#include "runtime/PropertyType.h"
#include "typechecker/ModelEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    /** An automaton P and a chart S with one line for P. */
    const char* const DOCUMENT =
            "<nta><declaration>chan c;</declaration>"
            "<template><name>P</name><location id=\"a\"/><init ref=\"a\"/>"
            "<transition><source ref=\"a\"/><target ref=\"a\"/><label kind=\"synchronisation\">c!</label>"
            "</transition></template>"
            "<lsc><name>S</name><type>Universal</type><mode>invariant</mode>"
            "<instance id=\"p\"><name>P</name></instance>"
            "<message><source ref=\"p\"/><target ref=\"p\"/><lsclocation>0</lsclocation>"
            "<label kind=\"message\">c</label></message>"
            "</lsc><system>system P;</system></nta>";

    // Each query is parsed against the same parsed model. "sat: S" on the chart must yield one
    // property of type PT_SCENARIO. "sat: P" on the automaton template must yield no property and
    // exactly one error.
    TEST(ScenarioQueryTest, AChartIsAScenarioAnAutomatonIsNot)
    {
        TimedAutomataSystem system;
        // A nonzero result or any recorded error stops the test, because every later check assumes
        // a model that parsed cleanly.
        ASSERT_EQ(0, parseXMLBuffer(DOCUMENT, &system, true));
        ASSERT_TRUE(system.getErrors().empty()) << system.getErrors()[0].message;

        const struct
        {
            const char* query;
            std::vector<int32_t> types;
            std::vector<std::string> errors;
        } cases[] = {
                {"sat: S", {PT_SCENARIO}, {}},
                {"sat: P", {}, {"$Not_a_LSC_template: P"}},
        };
        for (const auto& c : cases) {
            // Errors are kept on the system, so the previous query's refusal must be cleared or
            // the next case would report it as well.
            system.clearErrors();
            base::Pointer<PropertyBuilder> builder(new PropertyBuilder(&system));
            builder->parse(c.query);
            std::vector<int32_t> types;
            // Only property types are compared, in the order the builder returns them; an empty
            // vector means the query produced no property.
            for (const PropertyBuilder::entry_t& entry : builder->getProperties()) {
                types.push_back(entry.type);
            }
            std::vector<std::string> errors;
            for (const ZALT::error_t& e : system.getErrors()) {
                errors.push_back(e.message);
            }
            EXPECT_EQ(c.types, types) << c.query;
            EXPECT_EQ(c.errors, errors) << c.query;
        }
        // The channel table is emptied before the next test builds its own model.
        clearChannels();
    }

    /** The chart S of DOCUMENT with the bound fields among its parameters. */
    std::string withBoundFields(const char* parameters)
    {
        // Splices a parameter element right after the chart's name. "<name>S</name>" occurs once
        // in DOCUMENT, so find lands inside the lsc element and never in template P or instance p.
        std::string text = DOCUMENT;
        const std::string name = "<name>S</name>";
        text.insert(text.find(name) + name.size(), std::string("<parameter>") + parameters + "</parameter>");
        return text;
    }

    TEST(ScenarioQueryTest, TheBoundsOfAChartQueryAreItsLminAndLmaxFields)
    {
        // For "int lmax, bool b, int lmin", lmax sits at position 0 and lmin at position 2, giving
        // lmin 2 and lmax 0. "int other" names neither, giving -1 for both.
        const struct
        {
            const char* parameters;
            int32_t lmin, lmax;
        } cases[] = {
                {"int lmax, bool b, int lmin", 2, 0},
                {"int lmin, int lmax", 0, 1},
                {"int other", -1, -1},
        };
        for (const auto& c : cases) {
            TimedAutomataSystem system;
            ASSERT_EQ(0, parseXMLBuffer(withBoundFields(c.parameters).c_str(), &system, true));
            ASSERT_TRUE(system.getErrors().empty()) << system.getErrors()[0].message;
            system.setScenarioName("S");
            base::Pointer<PropertyBuilder> builder(new PropertyBuilder(&system));
            builder->parse("sat: S");
            ASSERT_EQ(1u, builder->getProperties().size()) << c.parameters;
            // The query's first formula operand is the chart identifier; both bound fields must
            // refer to its symbol.
            const expression_t chart = builder->getProperties().front().formula[0];
            // The bounds come back as one SCENARIO_BOUNDS node with lmin first and lmax second.
            // Each is a DOT on the chart identifier whose index is that field's position.
            const expression_t bounds = builder->exprScenarioBounds();
            EXPECT_EQ(SCENARIO_BOUNDS, bounds.getKind());
            ASSERT_EQ(2u, bounds.getSize());
            const int32_t fields[] = {c.lmin, c.lmax};
            for (uint32_t k = 0; k < 2; ++k) {
                const expression_t& dot = bounds[k];
                EXPECT_EQ(DOT, dot.getKind()) << k;
                EXPECT_EQ(fields[k], dot.getIndex()) << c.parameters << " " << k;
                EXPECT_EQ(BOOL, dot.getType().getKind()) << k;
                EXPECT_EQ(IDENTIFIER, dot[0].getKind()) << k;
                EXPECT_EQ(chart.getSymbol(), dot[0].getSymbol()) << "the query's chart, " << k;
            }
            // Both operands name the same symbol, yet they must not compare equal under
            // expression_t's ==, so each DOT holds its own identifier expression.
            EXPECT_FALSE(bounds[0][0] == bounds[1][0]) << "two identifiers";
            clearChannels();
        }
    }
}
