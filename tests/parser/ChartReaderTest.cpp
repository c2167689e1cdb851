// Scenario charts read from model documents into a model: instance lines,
// the prechart, messages, conditions, updates and their faults.

#include "model/System.h"
#include "parser/SystemBuilder.h"
#include "parser/XMLReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZALT;
using Texts = std::vector<std::string>;

namespace
{
    /** Two automaton templates (P without parameters, T with two) and one
        chart S with the given children. */
    std::string chartDocument(const std::string& children)
    {
        // The chart is the third template read, after P and T, which is what chart() below counts
        // on. T's two parameters let instance names be checked against their arguments, and the
        // globals c and v give the labels something to refer to.
        return "<nta><declaration>chan c, d; int v;</declaration>"
               "<template><name>P</name><location id=\"a\"/><init ref=\"a\"/></template>"
               "<template><name>T</name><parameter>int i, int j</parameter>"
               "<location id=\"a\"/><init ref=\"a\"/></template>"
               "<lsc><name>S</name>" + children + "</lsc><system>system P;</system></nta>";
    }

    /** Instances A (id "a") and B (id "b"). */
    const std::string twoLines = "<instance id=\"a\"><name>A</name></instance>"
                                 "<instance id=\"b\"><name>B</name></instance>";

    // Builds a message element from source and target ids, its location text and a label. The
    // default label is a message on channel c.
    std::string message(const std::string& source, const std::string& target, const std::string& location,
                        const std::string& label = "<label kind=\"message\">c</label>")
    {
        return "<message><source ref=\"" + source + "\"/><target ref=\"" + target + "\"/><lsclocation>" +
               location + "</lsclocation>" + label + "</message>";
    }

    // Anchors are written in the given order. The default label is v > 0, escaped for XML.
    std::string condition(const std::vector<std::string>& anchors, const std::string& location,
                          const std::string& temperature, const std::string& label = "<label kind=\"condition\">v &gt; 0</label>")
    {
        std::string text = "<condition>";
        for (const std::string& anchor : anchors) {
            text += "<anchor instanceid=\"" + anchor + "\"/>";
        }
        return text + "<lsclocation>" + location + "</lsclocation><temperature>" + temperature + "</temperature>" +
               label + "</condition>";
    }

    // An update anchored on one instance id, with v = 1 as the default label.
    std::string update(const std::string& anchor, const std::string& location,
                       const std::string& label = "<label kind=\"update\">v = 1</label>")
    {
        return "<update><anchor instanceid=\"" + anchor + "\"/><lsclocation>" + location + "</lsclocation>" + label +
               "</update>";
    }

    // Reads one document on construction, into its own system and builder.
    struct ChartRead
    {
        TimedAutomataSystem system;
        // Declared after system, so the system already exists when the builder is given its
        // address.
        SystemBuilder builder{&system};

        explicit ChartRead(const std::string& children)
        {
            // Model faults leave the return value at 0. They go to the system's error list, which
            // the tests read back.
            EXPECT_EQ(0, parseXMLBuffer(chartDocument(children).c_str(), &builder, true));
        }

        // Keeps only the message of each record and drops its position.
        static Texts texts(const std::vector<ZALT::error_t>& records)
        {
            Texts result;
            for (const ZALT::error_t& record : records) {
                result.push_back(record.message);
            }
            return result;
        }
        Texts errors() const { return texts(system.getErrors()); }
        Texts warnings() const { return texts(system.getWarnings()); }

        /** The chart, the template after the two automata. */
        template_t& chart()
        {
            // Templates are listed in document order with P and T first, so the chart is the
            // third.
            auto it = system.getTemplates().begin();
            std::advance(it, 2);
            return *it;
        }

        std::vector<std::string> lineNames()
        {
            std::vector<std::string> names;
            for (const instanceLine_t& line : chart().instanceLines) {
                // A line whose name could not be read has the empty symbol.
                names.push_back(line.symbol == symbol_t() ? "<unnamed>" : line.symbol.getName());
            }
            return names;
        }
    };

    // Names the line a part points to, or gives <null> when it points to none.
    std::string nameOf(const instanceLine_t* line) { return line == nullptr ? "<null>" : line->symbol.getName(); }

    TEST(ChartReaderTest, PartsBeforeThePrechartLocationAreInIt)
    {
        const struct
        {
            std::string head;      // type and mode, before the instances
            std::string prechart;  // after the instances
            bool hasPrechart;
            std::vector<bool> inPrechart;  // of the messages at 0, 1, 2 and 3
            Texts errors;
        } cases[] = {
                {"", "", false, {false, false, false, false}, {}},
                {"", "<prechart><lsclocation>3</lsclocation></prechart>", true, {true, true, true, false}, {}},
                {"<type>Existential</type>", "<prechart><lsclocation>3</lsclocation></prechart>", true,
                 {true, true, true, false}, {"$Existential_charts_must_not_have_prechart"}},
                {"<type>EXISTENTIAL</type>", "<prechart><lsclocation>1</lsclocation></prechart>", true,
                 {true, false, false, false}, {"$Existential_charts_must_not_have_prechart"}},
                {"<type>universal</type>", "<prechart><lsclocation>3</lsclocation></prechart>", true,
                 {true, true, true, false}, {}},
                {"<type>Existential</type>", "", false, {false, false, false, false}, {}},
        };
        // With the prechart at location 3, the messages at 0, 1 and 2 are in it and the one at 3
        // is not; at location 1 only the first is. An existential chart with a prechart is
        // reported whatever the case of its type, but the prechart is still applied.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.head + c.prechart);
            std::string messages;
            for (const char* location : {"0", "1", "2", "3"}) {
                messages += message("a", "b", location);
            }
            // Instances come before the prechart, followed by four messages at locations 0 to 3.
            ChartRead read(c.head + twoLines + c.prechart + messages);
            EXPECT_EQ(c.errors, read.errors());
            EXPECT_EQ(c.hasPrechart, read.chart().hasPrechart);
            std::vector<bool> flags;
            for (const message_t& m : read.chart().messages) {
                flags.push_back(m.prechart);
            }
            EXPECT_EQ(c.inPrechart, flags);
            if (!c.errors.empty()) {
                // The fault is placed at the prechart element, under a path whose chart step reads
                // lscTemplate.
                EXPECT_EQ("/nta/lscTemplate[1]/prechart", read.system.getErrors()[0].startLine.path);
            }
        }
    }

    TEST(ChartReaderTest, InstanceLineNames)
    {
        const struct
        {
            std::string name;
            std::string symbol;  // of the line, "<unnamed>" when it has none
            Texts errors;
        } cases[] = {
                {"Alice", "Alice", {}},
                {"  P  ", "P", {}},
                {"P()", "P()", {}},
                {"T(1,2)", "T(1,2)", {}},
                {"T(1 + 1, v)", "T(1 + 1,v)", {}},
                {"T", "T", {"$Wrong_number_of_arguments_in_instance_line_name"}},
                {"T(1)", "<unnamed>", {"$Too_few_arguments"}},
                {"T(1,2,3)", "<unnamed>", {"$Too_many_arguments"}},
                {"", "<unnamed>", {"$Instance_name_is_required"}},
                {"   ", "<unnamed>", {"$syntax_error: $unexpected $end"}},
        };
        // Names are trimmed. A template name whose arguments match binds, and its argument list is
        // rewritten without the space after each comma. A parameterized template named bare, or
        // given the wrong count, is reported, but only the count faults leave the line unnamed.
        for (const auto& c : cases) {
            SCOPED_TRACE("name \"" + c.name + "\"");
            // Each case is a chart with a single instance line, so lineNames has one entry.
            ChartRead read("<instance id=\"x\"><name>" + c.name + "</name></instance>");
            Texts errors = read.errors();
            // The text after the syntax error key is replaced here, so only its start is compared.
            if (!errors.empty() && errors[0].rfind("$syntax_error", 0) == 0) {
                errors[0] = "$syntax_error: $unexpected $end";
            }
            EXPECT_EQ(c.errors, errors);
            EXPECT_EQ(std::vector<std::string>{c.symbol}, read.lineNames());
        }
    }

    TEST(ChartReaderTest, AnInstanceOfATemplateBindsItsArguments)
    {
        // Q names no template, yet it still becomes a line without any error.
        ChartRead read("<instance id=\"x\"><name>T(1,2)</name></instance>"
                       "<instance id=\"y\"><name>Q</name></instance>" +
                       message("x", "y", "0"));
        ASSERT_EQ(Texts{}, read.errors());
        const instanceLine_t& line = read.chart().instanceLines.front();
        // The line's symbol has kind INSTANCE_LINE and its data points back at the line itself.
        // templateRef reaches T, with both arguments kept.
        EXPECT_EQ(Constants::INSTANCE_LINE, line.symbol.getType().getKind());
        EXPECT_EQ(&line, line.symbol.getData());
        ASSERT_NE(nullptr, line.templateRef);
        EXPECT_EQ("T", line.templateRef->symbol.getName());
        EXPECT_EQ(2, line.argumentCount);
        EXPECT_EQ("1, 2", line.argumentsToString());
        // The line's symbol belongs to the chart, not to the globals.
        EXPECT_EQ(-1, read.system.getGlobalDeclarations().frame.getIndexOf("T(1,2)"));
        ASSERT_EQ(1u, read.chart().messages.size());
        // Messages refer to lines by instance id; here those ids resolve to the line names.
        EXPECT_EQ("T(1,2)", nameOf(read.chart().messages.front().source));
        EXPECT_EQ("Q", nameOf(read.chart().messages.front().target));
    }

    TEST(ChartReaderTest, ConditionsAnchorsAndTemperatures)
    {
        // The prechart ends at location 2, so of the three conditions only the one at 1 is in it.
        ChartRead read(twoLines + "<prechart><lsclocation>2</lsclocation></prechart>" +
                       condition({"b", "a"}, "5", "hot") + condition({"a"}, "6", "Hot") +
                       condition({"a"}, "1", "hot") + update("b", "7"));
        EXPECT_EQ(Texts{}, read.errors());
        // The hot condition inside the prechart is read as cold, and this yields a warning, not an
        // error.
        EXPECT_EQ(Texts{"$In_the_prechart_all_conditions_are_cold"}, read.warnings());
        const auto& conditions = read.chart().conditions;
        ASSERT_EQ(3u, conditions.size());
        ASSERT_EQ(2u, conditions[0].anchors.size());
        // Anchors stay in document order, b before a.
        EXPECT_EQ("B", nameOf(conditions[0].anchors[0]));
        EXPECT_EQ("A", nameOf(conditions[0].anchors[1]));
        EXPECT_TRUE(conditions[0].hot);
        EXPECT_FALSE(conditions[0].prechart);
        EXPECT_EQ("v > 0", conditions[0].label.toString());
        // The capitalized Hot is read as cold.
        EXPECT_FALSE(conditions[1].hot);
        EXPECT_FALSE(conditions[2].hot);  // hot, but in the prechart
        EXPECT_TRUE(conditions[2].prechart);
        ASSERT_EQ(1u, read.chart().updates.size());
        EXPECT_EQ("B", nameOf(read.chart().updates[0].anchor));
        EXPECT_EQ(7, read.chart().updates[0].location);
        EXPECT_EQ("v = 1", read.chart().updates[0].label.toString());
    }

    TEST(ChartReaderTest, PartsOnLinesThatAreNotThereAreRefused)
    {
        // Lines x and y stay unnamed, so their ids lead to no instance line.
        const std::string lines = twoLines + "<instance id=\"x\"><name>T(1)</name></instance>"
                                             "<instance id=\"y\"><name>T(1,2,3)</name></instance>";
        // These two faults of lines x and y come first in every case.
        const Texts unnamed = {"$Too_few_arguments", "$Too_many_arguments"};
        const struct
        {
            std::string parts;
            Texts errors;  // after the two of the unnamed lines
            size_t messages, conditions, updates;
        } cases[] = {
                {condition({"x", "a", "y"}, "1", "hot"),
                 {"$No_such_instance_line_(anchor)", "$No_such_instance_line_(anchor)"}, 0, 0, 0},
                {message("x", "a", "1"), {"$No_such_instance_line_(source)"}, 0, 0, 0},
                {message("a", "y", "1"), {"$No_such_instance_line_(destination)"}, 0, 0, 0},
                {update("y", "1"), {"$No_such_instance_line_(anchor)"}, 0, 0, 0},
                // A refused message's label changes no other message.
                {message("a", "b", "0", "<label kind=\"message\">c</label>") +
                         message("x", "b", "1", "<label kind=\"message\">d</label>"),
                 {"$No_such_instance_line_(source)"}, 1, 0, 0},
                {condition({"a"}, "0", "cold") + condition({"y"}, "1", "cold", "<label kind=\"condition\">false</label>"),
                 {"$No_such_instance_line_(anchor)"}, 0, 1, 0},
        };
        // A part whose anchor, source or target id leads to no line is dropped whole. A condition
        // with two such anchors reports each one. Parts that are read are kept.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.parts);
            ChartRead read(lines + c.parts);
            // The case's own errors are appended after the two line faults.
            Texts expected = unnamed;
            expected.insert(expected.end(), c.errors.begin(), c.errors.end());
            EXPECT_EQ(expected, read.errors());
            EXPECT_EQ(c.messages, read.chart().messages.size());
            EXPECT_EQ(c.conditions, read.chart().conditions.size());
            EXPECT_EQ(c.updates, read.chart().updates.size());
            // The kept parts must still carry their own labels, c for messages and v > 0 for
            // conditions, not the labels of refused parts.
            for (const message_t& m : read.chart().messages) {
                EXPECT_EQ("c?", m.label.toString());  // messages are read as receiving
            }
            for (const condition_t& cond : read.chart().conditions) {
                EXPECT_EQ("v > 0", cond.label.toString());
            }
        }
    }

    TEST(ChartReaderTest, APartWithoutItsOwnLabelIsReported)
    {
        // A label of another kind is not read with that kind's grammar: it
        // would be a syntax error here, and it must not stand for the label.
        const std::string guard = "<label kind=\"guard\">v &gt; 0 )</label>";
        const struct
        {
            std::string part;
            std::string error;
        } cases[] = {
                {message("a", "b", "0", ""), "$Message_label_is_required"},
                {message("a", "b", "0", guard), "$Message_label_is_required"},
                {message("a", "b", "0", "<label>c</label>"), "$Message_label_is_required"},
                {message("a", "b", "0", "<label kind=\"message\"></label>"), "$Message_label_is_required"},
                {condition({"a"}, "0", "hot", ""), "$Condition_label_is_required"},
                {condition({"a"}, "0", "hot", guard), "$Condition_label_is_required"},
                {condition({"a"}, "0", "hot", "<label kind=\"update\">v = 2</label>"), "$Condition_label_is_required"},
                {update("a", "0", ""), "$Update_label_is_required"},
                {update("a", "0", guard), "$Update_label_is_required"},
        };
        // Each of these gives the same required-label error and nothing else: a missing label, a
        // label of another kind, a label without a kind, and an empty message label.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.part);
            ChartRead read(twoLines + c.part);
            EXPECT_EQ(Texts{c.error}, read.errors());
        }
    }

    TEST(ChartReaderTest, StructuralFaultsAreModelErrors)
    {
        const struct
        {
            std::string parts;
            std::string error;
        } cases[] = {
                {"<update><lsclocation>1</lsclocation><label kind=\"update\">v = 1</label></update>",
                 "Missing anchor element"},
                {"<condition><lsclocation>1</lsclocation><temperature>hot</temperature></condition>",
                 "Missing anchor element"},
                {message("a", "b", "-1"), "Missing LSC location"},
                {message("a", "b", " -1 "), "Missing LSC location"},
                {message("a", "b", "2147483648"), "Missing LSC location"},
                {message("a", "b", "-2147483649"), "Missing LSC location"},
                {message("a", "b", "99999999999999999999999"), "Missing LSC location"},
                {"<message><source ref=\"a\"/><target ref=\"b\"/><label kind=\"message\">c</label></message>",
                 "Missing LSC location"},
                {"<message><source ref=\"a\"/><target ref=\"b\"/><lsclocation/></message>", "Missing LSC location"},
                {"<prechart/>", "Missing LSC location"},
                {"<condition><anchor instanceid=\"a\"/><lsclocation>1</lsclocation></condition>", "Missing temperature"},
                {message("a", "q", "1"), "Missing reference"},
                {"<message><target ref=\"b\"/></message>", "Missing source element"},
                {"<update><anchor/><lsclocation>1</lsclocation></update>", "Missing reference"},
        };
        // Each case reports one error, even when a part lacks several things, as the message with
        // neither source nor location shows. A location of -1, or one outside the int32 range,
        // counts as missing, and so does an absent or empty lsclocation or a prechart without one.
        // An id that matches no instance gives Missing reference.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.parts);
            ChartRead read(twoLines + c.parts);
            EXPECT_EQ(Texts{c.error}, read.errors());
        }
    }

    TEST(ChartReaderTest, StructuralFaultsAreReportedAtThePartTheyConcern)
    {
        const struct
        {
            std::string parts;
            std::string error;
            std::string path;
        } cases[] = {
                {message("a", "b", "1") + "<message><source ref=\"a\"/><lsclocation>1</lsclocation></message>",
                 "Missing target element", "/nta/lscTemplate[1]/message[2]"},
                {"<message><target ref=\"b\"/></message>", "Missing source element", "/nta/lscTemplate[1]/message[1]"},
                {message("a", "b", "-1"), "Missing LSC location", "/nta/lscTemplate[1]/message[1]"},
                {"<prechart/>", "Missing LSC location", "/nta/lscTemplate[1]/prechart"},
                {"<condition><lsclocation>1</lsclocation><temperature>hot</temperature></condition>",
                 "Missing anchor element", "/nta/lscTemplate[1]/condition[1]"},
                {condition({"a"}, "1", "hot") + "<condition><anchor instanceid=\"a\"/><lsclocation>1</lsclocation>"
                 "</condition>",
                 "Missing temperature", "/nta/lscTemplate[1]/condition[2]"},
                {"<update><lsclocation>1</lsclocation><label kind=\"update\">v = 1</label></update>",
                 "Missing anchor element", "/nta/lscTemplate[1]/update[1]"},
        };
        // Each structural fault is placed at its own element. The element's path step carries its
        // 1-based index among siblings of the same name, so the faulty second message is
        // message[2].
        for (const auto& c : cases) {
            SCOPED_TRACE(c.parts);
            ChartRead read(twoLines + c.parts);
            // ASSERT stops the case when the list differs, before the first record's path is read.
            ASSERT_EQ(Texts{c.error}, read.errors());
            EXPECT_EQ(c.path, read.system.getErrors().front().startLine.path);
        }
    }

    TEST(ChartReaderTest, LscLocationsAreReadAsLeadingIntegers)
    {
        const struct
        {
            std::string text;
            int32_t location;
        } cases[] = {{"4x", 4}, {" 12", 12}, {"abc", 0}, {"+7", 7}, {"-2", -2}, {"2147483647", 2147483647},
                     {"-2147483648", -2147483647 - 1}, {"0005", 5}};
        // Location text is read as a leading integer. Leading spaces and a plus sign are accepted,
        // leading zeros ignored and trailing text dropped, while text without digits reads as 0.
        // -2 and both int32 extremes are kept, unlike the -1 refused above.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            // A single message between lines A and B at the given location.
            ChartRead read(twoLines + message("a", "b", c.text));
            EXPECT_EQ(Texts{}, read.errors());
            ASSERT_EQ(1u, read.chart().messages.size());
            EXPECT_EQ(c.location, read.chart().messages.front().location);
        }
    }

    TEST(ChartReaderTest, IdsOfInstancesAreScopedToTheirChart)
    {
        // The automaton's location id "a" does not reach the chart, and an
        // instance without id is reported like any element without one.
        ChartRead read("<instance><name>A</name></instance>" + message("a", "a", "1"));
        // The id-less instance is reported first, at its own path. The message then fails, because
        // a resolves to nothing.
        EXPECT_EQ((Texts{"$Missing_id_attribute", "Missing reference"}), read.errors());
        EXPECT_EQ("/nta/lscTemplate[1]/instance[1]", read.system.getErrors()[0].startLine.path);
    }

    TEST(ChartReaderTest, LabelErrorsCarryThePartsPath)
    {
        ChartRead read(twoLines + message("a", "b", "0") +
                       message("a", "b", "1", "<label kind=\"message\">c )</label>"));
        // The first message reads cleanly. The second's label has a syntax error, reported at the
        // label inside that message.
        ASSERT_EQ(1u, read.system.getErrors().size());
        EXPECT_EQ("/nta/lscTemplate[1]/message[2]/label[1]", read.system.getErrors()[0].startLine.path);
    }

    TEST(ChartReaderTest, ChartTypeModeAndNameReachTheTemplate)
    {
        // yloccoord elements, even empty ones, cause no error.
        ChartRead read("<type>universal</type><mode>invariant</mode><yloccoord>1</yloccoord><yloccoord/>" +
                       twoLines + message("a", "b", "0"));
        EXPECT_EQ(Texts{}, read.errors());
        const template_t& chart = read.chart();
        // The chart is a template named S but not a timed automaton. Its type and mode keep their
        // text, and the builder records S among its chart names.
        EXPECT_EQ("S", chart.symbol.getName());
        EXPECT_FALSE(chart.isTimedAutomaton);
        EXPECT_EQ("universal", chart.chartType);
        EXPECT_EQ("invariant", chart.chartMode);
        EXPECT_EQ(Texts{"S"}, read.builder.lscTemplateNames);
    }
}
