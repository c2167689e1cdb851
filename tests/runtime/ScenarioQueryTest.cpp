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

    TEST(ScenarioQueryTest, AChartIsAScenarioAnAutomatonIsNot)
    {
        TimedAutomataSystem system;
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
            system.clearErrors();
            base::Pointer<PropertyBuilder> builder(new PropertyBuilder(&system));
            builder->parse(c.query);
            std::vector<int32_t> types;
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
        clearChannels();
    }
}
