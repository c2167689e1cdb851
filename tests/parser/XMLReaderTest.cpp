// The reader of model documents: builder calls, element paths, names,
// missing parts, structural faults and hostile documents.

#include "GrammarRun.h"

#include "model/System.h"
#include "parser/ElementStack.h"
#include "parser/SystemBuilder.h"
#include "parser/XMLReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using parser_test::RecordingBuilder;
using Calls = std::vector<std::string>;

namespace
{
    /** An error of the model: text, path, line and the 1-based columns of
        its start and end. */
    struct Placed
    {
        std::string message;
        std::string path;
        uint32_t line;
        // Column of the error's start, counted from 1. It is signed, so a start offset before the
        // line's position comes out as zero or negative instead of wrapping around.
        int64_t first;
        // Column just past the error's end, in the same coordinates as first.
        int64_t last;

        // Equality over all five fields, so whole vectors of Placed can be compared with
        // EXPECT_EQ.
        bool operator==(const Placed& o) const
        {
            return message == o.message && path == o.path && line == o.line && first == o.first && last == o.last;
        }
    };

    // Prints a Placed as a brace list, so a failed comparison shows readable values.
    std::ostream& operator<<(std::ostream& out, const Placed& e)
    {
        return out << "{\"" << e.message << "\", \"" << e.path << "\", " << e.line << ", " << e.first << ", "
                   << e.last << "}";
    }

    /** A document read into a model. */
    struct ModelRead
    {
        // Members are initialized in declaration order, so system exists before builder takes its
        // address, and builder exists before result runs the parse.
        ZALT::TimedAutomataSystem system;
        ZALT::SystemBuilder builder{&system};
        int32_t result;

        // The whole document is parsed during construction. The stored result is 0 in most tests
        // even when the model collects errors.
        explicit ModelRead(const std::string& document) : result(parseXMLBuffer(document.c_str(), &builder, true)) {}

        // Each column is the offset of the error minus the offset where its start line begins,
        // plus one. For example, start equal to startLine.position and end one further give
        // columns 1 and 2, the span most tests expect.
        std::vector<Placed> errors() const
        {
            std::vector<Placed> placed;
            for (const ZALT::error_t& e : system.getErrors()) {
                placed.push_back({e.message, e.startLine.path, e.startLine.line,
                                  int64_t(e.start) - int64_t(e.startLine.position) + 1,
                                  int64_t(e.end) - int64_t(e.startLine.position) + 1});
            }
            return placed;
        }

        // Only the texts of the errors, for tests that search for a message and ignore where it is
        // placed.
        std::vector<std::string> messages() const
        {
            std::vector<std::string> texts;
            for (const ZALT::error_t& e : system.getErrors()) {
                texts.push_back(e.message);
            }
            return texts;
        }

        // The template list is walked with std::advance, which does not need random access. The
        // index must be below the number of templates.
        const ZALT::template_t& templateAt(size_t i)
        {
            auto it = system.getTemplates().begin();
            std::advance(it, i);
            return *it;
        }
    };

    /** The builder's calls without positions and type-name questions. */
    Calls built(const RecordingBuilder& builder)
    {
        // rfind(prefix, 0) == 0 is a starts-with test. Calls that report positions or ask whether
        // a name is a type are dropped, so the expected lists stay short and independent of
        // offsets.
        Calls calls;
        for (const std::string& call : builder.calls) {
            if (call.rfind("setPosition(", 0) != 0 && call.rfind("isType(", 0) != 0 &&
                call.rfind("addPosition(", 0) != 0) {
                calls.push_back(call);
            }
        }
        return calls;
    }

    /** The builder calls of reading the document, without positions. */
    Calls recorded(const std::string& document, int32_t* result = nullptr)
    {
        // A fresh RecordingBuilder for every document keeps calls from different documents apart;
        // the parse result is handed back only when asked for.
        RecordingBuilder builder;
        const int32_t r = parseXMLBuffer(document.c_str(), &builder, true);
        if (result != nullptr) {
            *result = r;
        }
        return built(builder);
    }

    // The prefix includes the opening parenthesis, so "procState" matches "procState(...)" but not
    // "procStateInit(...)".
    Calls only(const Calls& calls, const std::string& operation)
    {
        Calls found;
        for (const std::string& call : calls) {
            if (call.rfind(operation + "(", 0) == 0) {
                found.push_back(call);
            }
        }
        return found;
    }

    /** A document of one template with the given body and a system line. */
    std::string oneTemplate(const std::string& body)
    {
        // The name T and the system line complete the document around the body, so the body's own
        // calls and errors are what the tests see.
        return "<nta><template><name>T</name>" + body + "</template><system>system T;</system></nta>";
    }

    // Two templates that use every label kind the reader handles. They include a branchpoint, a
    // transition with controllable and action attributes, the scenario-chart kinds message, update
    // and condition, and a guard damaged by a stray ")".
    const char* const fullDocument = R"(<?xml version="1.0" encoding="utf-8"?>
<nta>
  <declaration>chan c; int v;</declaration>
  <template>
    <name x="1">A</name>
    <parameter>int p</parameter>
    <declaration>clock x;</declaration>
    <location id="id0"><name>a0</name><label kind="invariant">x &lt;= 5</label><committed/></location>
    <location id="id1"><name>a1</name><label kind="exponentialrate">2</label><urgent/></location>
    <branchpoint id="id2"/>
    <init ref="id0"/>
    <transition><source ref="id0"/><target ref="id2"/>
      <label kind="select">i : int[0,1]</label>
      <label kind="guard">x &gt; i</label>
      <label kind="synchronisation">c!</label>
      <label kind="assignment">v = p</label>
      <nail x="1" y="2"/>
    </transition>
    <transition controllable="false" action="act"><source ref="id2"/><target ref="id1"/>
      <label kind="probability">3</label>
      <label kind="note">anything</label>
    </transition>
  </template>
  <template>
    <name>B</name>
    <location id="id0"><name>b0</name></location>
    <init ref="id0"/>
    <transition><source ref="id0"/><target ref="id0"/><label kind="message">c</label></transition>
    <transition><source ref="id0"/><target ref="id0"/><label kind="update">v = 1</label></transition>
    <transition><source ref="id0"/><target ref="id0"/>
      <label kind="condition">v &gt; 0</label><label kind="guard">v &lt; 2 )</label></transition>
  </template>
  <instantiation>A1 = A(1);</instantiation>
  <system>system A1, B;</system>
</nta>
)";

    TEST(XMLReaderTest, DocumentBecomesBuilderCalls)
    {
        // Starts at -1 so a parse that never writes the result cannot pass as 0.
        int32_t result = -1;
        const Calls calls = recorded(fullDocument, &result);
        EXPECT_EQ(0, result);
        // Each row holds every expected call of one operation, in order. Locations without a name
        // show up as "_" plus their id, as in "_id2". Transitions without attributes begin with
        // true and "SKIP"; the one with controllable="false" action="act" begins with false and
        // "act".
        const Calls structure[] = {
                {"procBegin(\"A\", true, \"\", \"\")", "procBegin(\"B\", true, \"\", \"\")"},
                {"procState(\"a0\", true, false)", "procState(\"a1\", false, true)", "procState(\"b0\", false, false)"},
                {"procStateCommit(\"a0\")"},
                {"procStateUrgent(\"a1\")"},
                {"procBranchpoint(\"_id2\")"},
                {"procStateInit(\"a0\")", "procStateInit(\"b0\")"},
                {"procEdgeBegin(\"a0\", \"_id2\", true, \"SKIP\")", "procEdgeBegin(\"_id2\", \"a1\", false, \"act\")",
                 "procEdgeBegin(\"b0\", \"b0\", true, \"SKIP\")", "procEdgeBegin(\"b0\", \"b0\", true, \"SKIP\")",
                 "procEdgeBegin(\"b0\", \"b0\", true, \"SKIP\")"},
                {"procSelect(\"i\")"},
                // The damaged guard is complete before its stray parenthesis.
                {"procGuard()", "procGuard()"},
                {"procSync(1)"},
                {"procUpdate()"},
                {"procProb()"},
                {"procMessage(0)"},
                {"procLscUpdate()"},
                {"procCondition()"},
                {"procEnd()", "procEnd()"},
                {"instantiationEnd(\"A1\", 0, \"A\", 1)"},
                {"process(\"A1\")", "process(\"B\")"},
                {"done()"},
        };
        // The operation's name is the first entry's text up to "(". This checks each operation's
        // calls separately, not the order between operations.
        for (const Calls& expected : structure) {
            const std::string operation = expected[0].substr(0, expected[0].find('('));
            EXPECT_EQ(expected, only(calls, operation));
        }
        // Labels are parsed between the edge's begin and end, parameters
        // before the template opens.
        const Calls order = {"declParameter(\"p\", false)", "procBegin(\"A\", true, \"\", \"\")",
                             "procEdgeBegin(\"a0\", \"_id2\", true, \"SKIP\")", "procSelect(\"i\")", "procGuard()",
                             "procSync(1)", "procUpdate()", "procEdgeEnd(\"a0\", \"_id2\")"};
        // Subsequence check: next moves on only when the current call matches the next expected
        // one. Other calls may come in between, but all of order must appear, in this order.
        size_t next = 0;
        for (const std::string& call : calls) {
            if (next < order.size() && call == order[next]) {
                ++next;
            }
        }
        EXPECT_EQ(order.size(), next);
    }

    TEST(XMLReaderTest, FileIsReadLikeABuffer)
    {
        // The inner scope closes the stream, so the file is complete before it is parsed.
        const std::string path = ::testing::TempDir() + "korval_model.xml";
        {
            std::ofstream out(path);
            out << fullDocument;
        }
        RecordingBuilder fromFile;
        EXPECT_EQ(0, parseXMLFile(path.c_str(), &fromFile, true));
        // Reading the file must give the same filtered calls as reading the same text from memory.
        EXPECT_EQ(recorded(fullDocument), built(fromFile));
        std::remove(path.c_str());
        RecordingBuilder none;
        // A file that cannot be opened gives -1, and the builder receives no call at all.
        EXPECT_EQ(-1, parseXMLFile((path + ".missing").c_str(), &none, true));
        EXPECT_TRUE(none.calls.empty());
    }

    TEST(XMLReaderTest, ErrorsCarryTheElementPath)
    {
        // Scenario-chart labels are left out: the model builder does not
        // take them on automaton edges.
        std::string document = fullDocument;
        // Each of the three scenario-chart kinds occurs once in fullDocument and becomes a note,
        // so the first model error is the damaged guard.
        for (const char* kind : {"message", "update", "condition"}) {
            const std::string attribute = std::string("kind=\"") + kind + "\"";
            document.replace(document.find(attribute), attribute.size(), "kind=\"note\"");
        }
        ModelRead read(document);
        const auto errors = read.errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ("$syntax_error: $unexpected ')', $expecting $end", errors[0].message);
        // Indices count siblings of the same tag from 1: the second label of the third transition
        // of the second template.
        EXPECT_EQ("/nta/template[2]/transition[3]/label[2]", errors[0].path);

        // Columns 1 to 4 cover the three characters of "a b" on the name's line. The end column is
        // one past the last character.
        ModelRead named(oneTemplate(R"(<location id="id0"><name>a b</name></location><init ref="id0"/>)"));
        ASSERT_FALSE(named.errors().empty());
        EXPECT_EQ((Placed{"Invalid identifier", "/nta/template[1]/location[1]/name", 1, 1, 4}), named.errors()[0]);
    }

    TEST(XMLReaderTest, LocationNames)
    {
        // Names that are absent, empty, blank, contain a space, are a keyword or start with a
        // digit fall back to "_" plus the id. "while" is taken as it is. Surrounding blanks are
        // trimmed, and a comment inside the text is dropped, giving "xy".
        const std::pair<const char*, const char*> cases[] = {
                {"", "_id3"},
                {"<name></name>", "_id3"},
                {"<name>  </name>", "_id3"},
                {"<name>a b</name>", "_id3"},
                {"<name>state</name>", "_id3"},
                {"<name>1a</name>", "_id3"},
                {"<name>while</name>", "while"},
                {"<name>  P1  </name>", "P1"},
                {"<name>x<!-- c -->y</name>", "xy"},
        };
        for (const auto& c : cases) {
            const Calls calls = recorded(oneTemplate(std::string("<location id=\"id3\">") + c.first +
                                                     "</location><init ref=\"id3\"/>"));
            // The init reference must resolve to the same name the location was declared with.
            EXPECT_EQ((Calls{"procState(\"" + std::string(c.second) + "\", false, false)"}), only(calls, "procState"))
                    << c.first;
            EXPECT_EQ((Calls{"procStateInit(\"" + std::string(c.second) + "\")"}), only(calls, "procStateInit"));
        }
        // The error each rejected name reports through the builder, exactly once.
        const std::pair<const char*, const char*> reports[] = {
                {"<name>a b</name>", "Invalid identifier"},
                {"<name>state</name>", "$Keywords_are_not_allowed_here"},
                {"<name> </name>", "Identifier expected"},
        };
        for (const auto& r : reports) {
            const Calls calls =
                    recorded(oneTemplate(std::string("<location id=\"id3\">") + r.first + "</location><init ref=\"id3\"/>"));
            EXPECT_EQ((Calls{"handleError(\"" + std::string(r.second) + "\")"}), only(calls, "handleError")) << r.first;
        }
    }

    TEST(XMLReaderTest, TransitionAttributesLabelsAndNails)
    {
        // Only an absent attribute or exactly "true" gives a controllable edge; "True" and "1"
        // count as false. action defaults to "SKIP".
        const std::pair<const char*, const char*> cases[] = {
                {"", "true, \"SKIP\""},
                {" controllable=\"true\" action=\"a\"", "true, \"a\""},
                {" controllable=\"True\"", "false, \"SKIP\""},
                {" controllable=\"1\"", "false, \"SKIP\""},
                {" controllable=\"false\"", "false, \"SKIP\""},
        };
        for (const auto& c : cases) {
            // The note's text is deliberately malformed. It must raise no error, because notes are
            // not parsed. Nails, even one without attributes, are accepted.
            const Calls calls = recorded(oneTemplate(std::string("<location id=\"a\"/><init ref=\"a\"/><transition") +
                                                     c.first +
                                                     "><source ref=\"a\"/><target ref=\"a\"/>"
                                                     "<label kind=\"note\">x = = </label><nail x=\"1\"/><nail/>"
                                                     "</transition>"));
            EXPECT_EQ((Calls{"procEdgeBegin(\"_a\", \"_a\", " + std::string(c.second) + ")"}),
                      only(calls, "procEdgeBegin"))
                    << c.first;
            EXPECT_TRUE(only(calls, "handleError").empty()) << c.first;
            EXPECT_EQ((Calls{"procEdgeEnd(\"_a\", \"_a\")"}), only(calls, "procEdgeEnd"));
        }
    }

    TEST(XMLReaderTest, MissingParts)
    {
        // The unknown foo element is the only error, placed at /nta, and the result is still 0.
        ModelRead noSystem("<nta><declaration>int x;</declaration><template><name>T</name>"
                           "<location id=\"a\"/><init ref=\"a\"/></template><instantiation/><foo/></nta>");
        EXPECT_EQ(0, noSystem.result);
        EXPECT_EQ((std::vector<Placed>{{"Unknown tag in XML file", "/nta", 1, 1, 2}}), noSystem.errors());

        // Both root names are accepted, and an imports element is passed over. The builder's
        // done() comes exactly once.
        for (const char* root : {"nta", "project"}) {
            int32_t result = -1;
            const std::string document = std::string("<") + root + "><declaration>int x;</declaration>"
                                         "<imports/><system>system T;</system></" + root + ">";
            const Calls calls = recorded(document, &result);
            EXPECT_EQ(0, result);
            EXPECT_EQ((Calls{"done()"}), only(calls, "done"));
            ModelRead read(document);
            // With this document, the model reports $Missing_system_tag at the root, whichever
            // root name is used.
            EXPECT_EQ((std::vector<Placed>{{"$Missing_system_tag", std::string("/") + root, 1, 1, 2}}), read.errors());
        }

        // A template where a location follows a branchpoint, with a transition from a location to
        // that branchpoint.
        ModelRead early(oneTemplate(R"(<location id="a"/><branchpoint id="b"/><location id="c"/><init ref="a"/>)"
                                    R"(<transition><source ref="a"/><target ref="b"/></transition>)"));
        // Errors are expected at the template and at the root.
        EXPECT_EQ((std::vector<Placed>{{"$Missing_initial_location", "/nta/template[1]", 1, 1, 2},
                                       {"$Missing_system_tag", "/nta", 1, 1, 2}}),
                  early.errors());
        // The template ends up with no edge.
        EXPECT_TRUE(early.templateAt(0).edges.empty());
    }

    TEST(XMLReaderTest, EmptyElementsHaveNoText)
    {
        const Calls calls = recorded("<nta><template><name>T</name><location id=\"a\"/><init ref=\"a\"/></template>"
                                     "<instantiation/>Q = T();<system>system T;</system></nta>");
        // Text after a self-closing instantiation belongs to no element. It starts no
        // instantiation and raises no error.
        EXPECT_TRUE(only(calls, "instantiationBegin").empty());
        EXPECT_EQ((Calls{"process(\"T\")"}), only(calls, "process"));
        EXPECT_TRUE(only(calls, "handleError").empty());
    }

    TEST(XMLReaderTest, StructuralFaultsAreModelErrors)
    {
        struct Case
        {
            const char* document;
            const char* message;
            const char* path;
        };
        // Each document has exactly one structural fault. Result 0 and columns 1 and 2 show it is
        // reported as a model error, not as a parse failure. A missing or duplicated endpoint is
        // put on the transition itself. An unresolved ref is put on the referring element. An
        // unknown root gets an empty path.
        const Case cases[] = {
                {"<nta></nta>", "Unexpected end of XML document", "/nta"},
                {"<nta/>", "Unexpected end of XML document", "/nta"},
                {"<template/>", "Missing nta or project element", "/template[1]"},
                {"<foo/>", "Unknown tag in XML file", ""},
                {"<nta><template><foo/><name>T</name></template></nta>", "Unknown tag in XML file", "/nta/template[1]"},
                {"<nta><template><location id=\"a\"/><init ref=\"b\"/></template></nta>", "Missing reference",
                 "/nta/template[1]/init"},
                // A missing source or target is a fault of its transition,
                // wherever the reader stands when it notices.
                {"<nta><template><location id=\"a\"/><init ref=\"a\"/><transition><source ref=\"a\"/>"
                 "<label kind=\"guard\">1</label></transition></template></nta>",
                 "Missing target element", "/nta/template[1]/transition[1]"},
                {"<nta><template><location id=\"a\"/><init ref=\"a\"/><transition><target ref=\"a\"/></transition>"
                 "</template></nta>",
                 "Missing source element", "/nta/template[1]/transition[1]"},
                {"<nta><template><location id=\"a\"/><init ref=\"a\"/><transition><source ref=\"a\"/></transition>"
                 "</template><system>system T;</system></nta>",
                 "Missing target element", "/nta/template[1]/transition[1]"},
                {"<nta><template><location id=\"a\"/><init ref=\"a\"/><transition><source ref=\"a\"/>"
                 "<target ref=\"a\"/></transition><transition><source ref=\"a\"/><nail x=\"1\"/></transition>"
                 "</template><system>system T;</system></nta>",
                 "Missing target element", "/nta/template[1]/transition[2]"},
                {"<nta><template><location id=\"a\"/><init ref=\"a\"/><transition><source ref=\"a\"/></transition>"
                 "</template><template><location id=\"b\"/><init ref=\"b\"/></template></nta>",
                 "Missing target element", "/nta/template[1]/transition[1]"},
                {"<nta><template><location id=\"a\"/><init ref=\"a\"/><transition><source ref=\"a\"/>"
                 "<source ref=\"a\"/><target ref=\"a\"/></transition></template></nta>",
                 "Missing target element", "/nta/template[1]/transition[1]"},
                {"<nta><template><location id=\"a\"/><init ref=\"a\"/><transition><source ref=\"a\"/>"
                 "<target ref=\"b\"/></transition></template></nta>",
                 "Missing reference", "/nta/template[1]/transition[1]/target"},
                {"<nta><template><location id=\"a\"/><init ref=\"a\"/><transition><source ref=\"a\"/>"
                 "<target ref=\"a\"/></transition></template><foo/></nta>",
                 "Unknown tag in XML file", "/nta"},
        };
        for (const Case& c : cases) {
            ModelRead read(c.document);
            // The document is streamed into the failure message so the failing case can be told
            // apart.
            EXPECT_EQ(0, read.result) << c.document;
            EXPECT_EQ((std::vector<Placed>{{c.message, c.path, 1, 1, 2}}), read.errors()) << c.document;
        }
    }

    // Self-closing, empty and comment-only system texts, under either root, after an instantiation
    // or not.
    TEST(XMLReaderTest, AnEmptyTextIsRefusedAtItsOwnElement)
    {
        // Nothing of the text is read, so no token of the text before may
        // lend its place to the error.
        const std::string head = "<declaration>int v;</declaration><template><name>T</name><location id=\"a\"/>"
                                 "<init ref=\"a\"/></template>";
        struct Case
        {
            std::string document;
            const char* path;
        };
        const Case cases[] = {
                {"<nta>" + head + "<system/></nta>", "/nta/system"},
                {"<nta>" + head + "<system></system></nta>", "/nta/system"},
                {"<nta>" + head + "<system><!-- none --></system></nta>", "/nta/system"},
                {"<project>" + head + "<system/></project>", "/project/system"},
                {"<nta>" + head + "<instantiation>Q = T();</instantiation><system/></nta>", "/nta/system"},
        };
        for (const Case& c : cases) {
            ModelRead read(c.document);
            // Columns 1 and 1 mark an empty span at the start of the element's own text.
            EXPECT_EQ((std::vector<Placed>{{"$syntax_error: $unexpected $end", c.path, 1, 1, 1}}), read.errors())
                    << c.document;
        }
    }

    TEST(XMLReaderTest, OneLabelOfEachKind)
    {
        // The location has two invariants and a rate. The transition has two guards and an
        // invariant label.
        ModelRead location(oneTemplate(R"(<declaration>clock x;</declaration>)"
                                       R"(<location id="a"><label kind="exponentialrate">3</label>)"
                                       R"(<label kind="invariant">x &lt;= 5</label>)"
                                       R"(<label kind="invariant">x &lt;= 7</label></location><init ref="a"/>)"
                                       R"(<transition><source ref="a"/><target ref="a"/>)"
                                       R"(<label kind="guard">x &gt; 1</label><label kind="guard">x &gt; 2</label>)"
                                       R"(<label kind="invariant">x &lt; 9</label></transition>)"));
        // Only the second label of a repeated kind is reported. The transition's invariant label
        // is not reported.
        EXPECT_EQ((std::vector<Placed>{{"$Only_one_label_of_each_kind_is_allowed",
                                        "/nta/template[1]/location[1]/label[3]", 1, 1, 2},
                                       {"$Only_one_label_of_each_kind_is_allowed",
                                        "/nta/template[1]/transition[1]/label[2]", 1, 1, 2}}),
                  location.errors());
        // The first label of each kind is the one kept.
        const ZALT::template_t& t = location.templateAt(0);
        ASSERT_EQ(1u, t.states.size());
        EXPECT_EQ("x <= 5", t.states[0].invariant.toString());
        EXPECT_EQ("3", t.states[0].exponentialRate.toString());
        ASSERT_EQ(1u, t.edges.size());
        EXPECT_EQ("x > 1", t.edges[0].guard.toString());
        // The builder's expression stack is empty afterwards, so no refused label leaves an
        // expression behind.
        EXPECT_TRUE(location.builder.getExpressions().empty());
    }

    TEST(XMLReaderTest, IdsBelongToTheirTemplate)
    {
        // Ids resolve only inside their own template: B's target "a" names a location of A and is
        // reported as missing.
        ModelRead read("<nta><template><name>A</name><location id=\"a\"><name>s</name></location><init ref=\"a\"/>"
                       "</template><template><name>B</name><location id=\"b\"><name>s</name></location>"
                       "<init ref=\"b\"/><transition><source ref=\"b\"/><target ref=\"a\"/></transition>"
                       "</template><system>system A;</system></nta>");
        EXPECT_EQ((std::vector<Placed>{{"Missing reference", "/nta/template[2]/transition[1]/target", 1, 1, 2}}),
                  read.errors());

        // The location and the branchpoint without an id each report $Missing_id_attribute, and
        // the init ref then resolves to nothing. The named location is still built.
        const Calls calls = recorded(oneTemplate(R"(<location><name>s</name></location><branchpoint/><init ref="a"/>)"));
        EXPECT_EQ((Calls{"handleError(\"$Missing_id_attribute\")", "handleError(\"$Missing_id_attribute\")",
                         "handleError(\"Missing reference\")"}),
                  only(calls, "handleError"));
        EXPECT_EQ((Calls{"procState(\"s\", false, false)"}), only(calls, "procState"));
    }

    TEST(XMLReaderTest, TextsSkipCommentsAndProcessingInstructions)
    {
        // The guard's text is joined across a comment, a processing instruction and a CDATA
        // section. The CDATA's "<" is taken literally.
        const Calls calls = recorded(oneTemplate(
                R"(<location id="a"/><init ref="a"/><transition><source ref="a"/><target ref="a"/>)"
                R"(<label kind="guard">x &gt; 1<!-- c --> || <?pi x?>y<![CDATA[ && z < 2]]></label></transition>)"));
        // The expected calls are compared over the range from the first exprId("x") through
        // procGuard(), both included.
        EXPECT_EQ((Calls{"exprId(\"x\")", "exprNar(1)", "exprBinary(21)", "exprId(\"y\")", "exprId(\"z\")",
                         "exprNar(2)", "exprBinary(16)", "exprBinary(10)", "exprBinary(11)", "procGuard()"}),
                  Calls(std::find(calls.begin(), calls.end(), "exprId(\"x\")"),
                        std::find(calls.begin(), calls.end(), "procGuard()") + 1));
    }

    // ---- hostile documents ---------------------------------------------------

    TEST(XMLReaderTest, EntityDeclarationsAreRefused)
    {
        // Nested entities: lol1 holds ten references to lol, and each later level holds ten
        // references to the one before. lol9 would expand to 10^9 copies of "lol".
        std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE nta [\n<!ENTITY lol \"lol\">\n";
        for (int i = 1; i <= 9; ++i) {
            laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
            for (int j = 0; j < 10; ++j) {
                laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
            }
            laughs += "\">\n";
        }
        laughs += "]>\n<nta><declaration>&lol9;</declaration><system>system P;</system></nta>\n";
        // The one-second bound, together with a single error with an empty path and no templates,
        // shows the document is refused without expanding the entities.
        const auto start = std::chrono::steady_clock::now();
        ModelRead read(laughs);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(0, read.result);
        EXPECT_EQ((std::vector<Placed>{{"$Entity_declarations_are_not_allowed", "", 1, 1, 2}}), read.errors());
        EXPECT_TRUE(read.system.getTemplates().empty());
    }

    TEST(XMLReaderTest, ExternalFilesAreNeverRead)
    {
        // A file in the test temp directory whose text would show up as a declVar call if it were
        // ever included.
        const std::string marker = ::testing::TempDir() + "korval_xml_marker.txt";
        {
            std::ofstream out(marker);
            out << "int leaked;";
        }
        // One document pulls the file in through an external entity, the other through an external
        // DTD.
        const std::string entity = "<!DOCTYPE nta [<!ENTITY x SYSTEM \"file://" + marker +
                                   "\">]><nta><declaration>&x;</declaration><system>system P;</system></nta>";
        const std::string dtd = "<!DOCTYPE nta SYSTEM \"file://" + marker +
                                "\"><nta><declaration>int kept;</declaration><system>system P;</system></nta>";
        for (const std::string& document : {entity, dtd}) {
            const Calls calls = recorded(document);
            // Either no declVar at all or only the inline "kept" one, and no call may carry the
            // file's text.
            EXPECT_TRUE(only(calls, "declVar").empty() || only(calls, "declVar") == Calls{"declVar(\"kept\", false)"})
                    << document;
            for (const std::string& call : calls) {
                EXPECT_EQ(std::string::npos, call.find("leaked")) << call;
            }
        }
        // The DTD document's own inline declaration is still read.
        EXPECT_EQ((Calls{"declVar(\"kept\", false)"}), only(recorded(dtd), "declVar"));
        std::remove(marker.c_str());
    }

    TEST(XMLReaderTest, MalformedXmlIsReportedWithItsLineAndColumn)
    {
        ::testing::internal::CaptureStderr();
        ModelRead unclosed(std::string("<nta>\n<template><name>T</name><location id=\"a\"/><init ref=\"a\"/>\n") +
                           "<transition><source ref=\"a\"/><target ref=\"a\"/>\n" +
                           "  <label kind=\"guard\">x &gt; 1</transition>\n</template><system>system T;</system></nta>");
        EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
        ASSERT_FALSE(unclosed.errors().empty());
        const Placed first = unclosed.errors()[0];
        EXPECT_EQ(0u, first.message.rfind("$Invalid_XML_document: Opening and ending tag mismatch: label", 0))
                << first.message;
        EXPECT_EQ(std::string::npos, first.message.find('\n'));
        EXPECT_EQ(4u, first.line);
        EXPECT_EQ(first.first + 1, first.last);

        // What follows the system line is not looked at, but a broken tail
        // is reported.
        ModelRead tail("<nta><template><name>T</name><location id=\"a\"/><init ref=\"a\"/></template>"
                       "<system>system T;</system><anything/><x></nta>");
        ASSERT_FALSE(tail.errors().empty());
        EXPECT_EQ("$Invalid_XML_document: Opening and ending tag mismatch: x line 1 and nta",
                  tail.errors()[0].message);
        ModelRead allowed("<nta><template><name>T</name><location id=\"a\"/><init ref=\"a\"/></template>"
                          "<system>system T;</system><anything><foo/></anything></nta>");
        EXPECT_TRUE(allowed.errors().empty());
    }

    TEST(XMLReaderTest, DeepNestingIsAModelError)
    {
        std::string open;
        std::string close;
        // 100000 nested elements after the system line exceed the XML library's depth limit. The
        // library's message must be among the model's errors.
        for (int i = 0; i < 100000; ++i) {
            open += "<a>";
            close += "</a>";
        }
        ModelRead afterSystem("<nta><system>system P;</system>" + open + close + "</nta>");
        const auto messages = afterSystem.messages();
        EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(),
                                            "$Invalid_XML_document: Excessive depth in document: 256 use "
                                            "XML_PARSE_HUGE option"));

        std::string labels;
        std::string ends;
        for (int i = 0; i < 100000; ++i) {
            labels += "<label>";
            ends += "</label>";
        }
        // The same depth inside a location's labels must also end in at least one model error.
        ModelRead inLabels(oneTemplate("<location id=\"a\">" + labels + ends + "</location><init ref=\"a\"/>"));
        EXPECT_FALSE(inLabels.errors().empty());
    }

    TEST(ElementStackTest, PathsNumberLikeSiblings)
    {
        using namespace ZALT;
        // Each pushed element is numbered among the siblings with the same tag under the same
        // parent.
        ElementStack stack;
        EXPECT_EQ("", stack.openPath());
        stack.push(TAG_NTA);
        stack.push(TAG_TEMPLATE);
        stack.pop();
        // The second template after the first one is popped gets index 2.
        stack.push(TAG_TEMPLATE);
        stack.push(TAG_LOCATION);
        stack.pop();
        stack.push(TAG_NAME);
        stack.pop();
        // The name sibling in between does not change the location count, so this becomes
        // location[2].
        stack.push(TAG_LOCATION);
        stack.push(TAG_LABEL);
        EXPECT_EQ("/nta/template[2]/location[2]/label[1]", stack.getPath());
        // getPath with a tag cuts the path after the innermost element with that tag.
        EXPECT_EQ("/nta/template[2]", stack.getPath(TAG_TEMPLATE));
        EXPECT_EQ("/nta/template[2]/location[2]/label[1]", stack.openPath());
        stack.pop();
        EXPECT_EQ("/nta/template[2]/location[2]", stack.openPath());
        stack.pop();
        stack.pop();
        EXPECT_EQ("/nta", stack.openPath());
        stack.pop();
        // After the root is popped, openPath still gives "/nta".
        EXPECT_EQ("/nta", stack.openPath());
        // Popping an empty stack gives TAG_NONE.
        EXPECT_EQ(TAG_NONE, stack.pop());
    }
}
