// Models with scenario charts, read and checked through the library's
// entry point.

#include "typechecker/ModelEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Texts = std::vector<std::string>;

namespace
{
    // Reads the whole document with parseXMLBuffer into a fresh system, then copies the message
    // text of each recorded error and warning in order, so that cases compare plain string lists
    // rather than error records.
    struct Loaded
    {
        ZALT::TimedAutomataSystem system;
        Texts errors;
        Texts warnings;

        explicit Loaded(const std::string& document)
        {
            // The read must return 0 even in cases that expect errors: the faults under test are
            // diagnostics recorded in the system, not a failed read.
            EXPECT_EQ(0, parseXMLBuffer(document.c_str(), &system, true));
            for (const ZALT::error_t& e : system.getErrors()) {
                errors.push_back(e.message);
            }
            for (const ZALT::error_t& e : system.getWarnings()) {
                warnings.push_back(e.message);
            }
        }
    };

    /** An automaton P that sends on c, and a chart S with lines for P and T. */
    std::string document(const std::string& messageLabel, const std::string& tail)
    {
        // The label is spliced into the chart's only message, from line p to line t. The tail is
        // appended after the chart and supplies any instantiation plus the system line. The
        // condition label is escaped XML and reads "v > 0"; it is hot, sits at chart location 1
        // and spans both lines, and the prechart holds location 1.
        return "<nta><declaration>chan c; int v;</declaration>"
               "<template><name>P</name><location id=\"a\"/><init ref=\"a\"/>"
               "<transition><source ref=\"a\"/><target ref=\"a\"/><label kind=\"synchronisation\">c!</label>"
               "</transition></template>"
               "<template><name>T</name><parameter>int i</parameter><location id=\"a\"/><init ref=\"a\"/></template>"
               "<lsc><name>S</name><type>Universal</type><mode>invariant</mode>"
               "<instance id=\"p\"><name>P</name></instance><instance id=\"t\"><name>T(1)</name></instance>"
               "<prechart><lsclocation>1</lsclocation></prechart>"
               "<message><source ref=\"p\"/><target ref=\"t\"/><lsclocation>0</lsclocation>"
               "<label kind=\"message\">" + messageLabel + "</label></message>"
               "<condition><anchor instanceid=\"p\"/><anchor instanceid=\"t\"/><lsclocation>1</lsclocation>"
               "<temperature>hot</temperature><label kind=\"condition\">v &gt; 0</label></condition>"
               "<update><anchor instanceid=\"t\"/><lsclocation>2</lsclocation>"
               "<label kind=\"update\">v = 2</label></update>"
               "</lsc>" + tail + "</nta>";
    }

    TEST(ChartModelTest, AWellFormedChartLoads)
    {
        // The label "c" names the declared channel, and the system lists only P, so no error and
        // no warning may be recorded.
        Loaded loaded(document("c", "<system>system P;</system>"));
        EXPECT_EQ(Texts{}, loaded.errors);
        EXPECT_EQ(Texts{}, loaded.warnings);
    }

    TEST(ChartModelTest, ChartFaultsFoundByTheChecker)
    {
        const struct
        {
            std::string messageLabel;
            std::string tail;
            Texts errors;
        } cases[] = {
                {"v", "<system>system P;</system>", {"$Channel_expected"}},
                // A chart can be instantiated, but its instance is no process.
                {"c", "<instantiation>Sc = S();</instantiation><system>system P, Sc;</system>",
                 {"$Not_a_template: Sc"}},
        };
        for (const auto& c : cases) {
            // All cases run in one loop, so the trace tags each failure with the label and tail of
            // its case.
            SCOPED_TRACE(c.messageLabel + c.tail);
            Loaded loaded(document(c.messageLabel, c.tail));
            EXPECT_EQ(c.errors, loaded.errors);
        }
    }
}
