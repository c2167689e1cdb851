#include "server/ClientStateText.h"
#include "server/ConcreteTransitionPrinting.h"
#include "server/GuardCollector.h"
#include "server/ProtocolError.h"
#include "server/Server.h"

#include "dbm/Bound.h"
#include "runtime/ConcreteState.h"
#include "runtime/System.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    // Clock x, int[0,3] v. A (initial, x <= 5), B, C (x <= 1), U (urgent).
    // Edges: 0 A->A x >= 1 {x = 0, v = 1}; 1 A->B x >= 2; 2 A->C x <= 4;
    // 3 A->B x <= 1; 4 A->U v == 1; 5 U->B x >= 0; 6 A->B x > 8; 7 B->A.
    const char* const windowsModel =
        "<nta><declaration>clock x; int[0,3] v;</declaration><template><name>T</name>"
        "<location id=\"la\"><name>A</name><label kind=\"invariant\">x &lt;= 5</label></location>"
        "<location id=\"lb\"><name>B</name></location>"
        "<location id=\"lc\"><name>C</name><label kind=\"invariant\">x &lt;= 1</label></location>"
        "<location id=\"lu\"><name>U</name><urgent/></location>"
        "<init ref=\"la\"/>"
        "<transition><source ref=\"la\"/><target ref=\"la\"/><label kind=\"guard\">x &gt;= 1</label><label kind=\"assignment\">x = 0, v = 1</label></transition>"
        "<transition><source ref=\"la\"/><target ref=\"lb\"/><label kind=\"guard\">x &gt;= 2</label></transition>"
        "<transition><source ref=\"la\"/><target ref=\"lc\"/><label kind=\"guard\">x &lt;= 4</label></transition>"
        "<transition><source ref=\"la\"/><target ref=\"lb\"/><label kind=\"guard\">x &lt;= 1</label></transition>"
        "<transition><source ref=\"la\"/><target ref=\"lu\"/><label kind=\"guard\">v == 1</label></transition>"
        "<transition><source ref=\"lu\"/><target ref=\"lb\"/><label kind=\"guard\">x &gt;= 0</label></transition>"
        "<transition><source ref=\"la\"/><target ref=\"lb\"/><label kind=\"guard\">x &gt; 8</label></transition>"
        "<transition><source ref=\"lb\"/><target ref=\"la\"/></transition>"
        "</template><instantiation>P = T();</instantiation><system>system P;</system></nta>";

    /** A server with the model loaded and its model checker built. */
    struct LoadedServer
    {
        /** The commands before runs before the model is loaded. */
        explicit LoadedServer(const char* model, const std::string& before = std::string())
            : in(before + "newXMLSystem3\n" + model + "\n.\n"), server(in, out)
        {
            server.run();
            server.ensureModelChecker();
            system = server.getModelCheckerSlot().get()->getSystem();
            out.str("");
        }

        std::string answer(const std::string& input)
        {
            in.clear();
            in.str(input);
            out.str("");
            server.concreteGetSuccessor();
            return out.str();
        }

        std::istringstream in;
        std::ostringstream out;
        Server server;
        base::Pointer<System> system;
    };

    /**
     * A clock constraint list and the delay window it leaves from the
     * state's valuation; stopped, when given, marks the clocks that stand
     * still.
     */
    struct WindowCase
    {
        const char* name;
        std::vector<constraint_t> constraints;
        bool holds;
        bool failsNow;   // then the window is not the answer
        double low;
        bool lowStrict;
        double high;
        bool highStrict;
        const uint32_t* stopped = nullptr;
    };

    void expectWindow(ConcreteState& state, const WindowCase& c)
    {
        GuardCollector collector(state, c.stopped);
        const bool holds = collector.tighten(c.constraints.data(), c.constraints.size());
        EXPECT_EQ(holds, c.holds) << c.name;
        if (c.failsNow) {
            return;
        }
        EXPECT_EQ(collector.lower, c.low) << c.name;
        EXPECT_EQ(collector.lowerStrict, c.lowStrict) << c.name;
        EXPECT_EQ(collector.upper, c.high) << c.name;
        EXPECT_EQ(collector.upperStrict, c.highStrict) << c.name;
    }
}

TEST(ConcreteSimulationTest, DelayBoundsAreWrittenInFixedNotation)
{
    constexpr double largest = std::numeric_limits<double>::max();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        bool strict;
        double value;
        const char* text;
    } cases[] = {
        {false, largest, "inf 1 "},
        {false, infinity, "inf 1 "},
        {true, -largest, "-inf 1 "},
        {false, -infinity, "-inf 1 "},
        // The smallest positive normal double is a value like any other.
        {false, std::numeric_limits<double>::min(), "0.000000 0 "},
        {true, -0.0, "0.000000 1 "},
        {true, 2.5, "2.500000 1 "},
        {false, -1.0, "-1.000000 0 "},
        {false, 1e9 + 0.1234567, "1000000000.123457 0 "},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        writeDelayBound(out, c.strict, c.value);
        EXPECT_EQ(out.str(), c.text) << c.value;
    }
    // The notation stays: later doubles on the stream are fixed too.
    std::ostringstream out;
    writeDelayBound(out, false, 1.0);
    out << 0.25;
    EXPECT_EQ(out.str(), "1.000000 0 0.250000");
}

TEST(ConcreteSimulationTest, ListedEdgesAreNamedByTheirPlaceInTheirProcess)
{
    // P: edge 0 I -> A, edges 1 to 4 the copies of A -> B for k = 0 .. 3
    // (guard x >= k), 5 A -> A on go! when ready. Q: 0 A -> C (x >= 9),
    // 1 C -> A, 2 to 4 the copies of A -> B for j = 5 .. 7 (x >= j - 4),
    // 5 A -> A on go?.
    LoadedServer loaded(
        "<nta><declaration>urgent chan go; clock x; int[0,9] v; bool ready;</declaration>"
        "<template><name>S</name><location id=\"si\"><name>I</name></location><location id=\"sa\"><name>A</name></location><location id=\"sb\"><name>B</name></location><init ref=\"si\"/>"
        "<transition><source ref=\"si\"/><target ref=\"sa\"/></transition>"
        "<transition><source ref=\"sa\"/><target ref=\"sb\"/><label kind=\"select\">k : int[0,3]</label><label kind=\"guard\">x &gt;= k</label><label kind=\"assignment\">v = k</label></transition>"
        "<transition><source ref=\"sa\"/><target ref=\"sa\"/><label kind=\"guard\">ready</label><label kind=\"synchronisation\">go!</label></transition></template>"
        "<template><name>R</name><location id=\"ra\"><name>A</name></location><location id=\"rb\"><name>B</name></location><location id=\"rc\"><name>C</name></location><init ref=\"ra\"/>"
        "<transition><source ref=\"ra\"/><target ref=\"rc\"/><label kind=\"guard\">x &gt;= 9</label></transition>"
        "<transition><source ref=\"rc\"/><target ref=\"ra\"/></transition>"
        "<transition><source ref=\"ra\"/><target ref=\"rb\"/><label kind=\"select\">j : int[5,7]</label><label kind=\"guard\">x &gt;= j - 4</label><label kind=\"assignment\">v = j</label></transition>"
        "<transition><source ref=\"ra\"/><target ref=\"ra\"/><label kind=\"synchronisation\">go?</label></transition></template>"
        "<instantiation>P = S(); Q = R();</instantiation><system>system P, Q;</system></nta>");
    // From P at I, Q at A, x = 0, P's edge 0: the listing is from A, A.
    const std::string answer = loaded.answer("0 2 0 0 4 0 0 0 0 1 0 0\n.\n");
    const size_t start = answer.find(" ok\n");
    ASSERT_NE(start, std::string::npos) << answer;
    std::istringstream listing(answer.substr(start + 4));
    int listed = 0;
    std::string controllable;
    while (listing >> controllable && controllable != ".") {
        double lower;
        std::string rest;
        int count;
        int process;
        int edge;
        listing >> lower;
        for (int k = 0; k < 8; ++k) {
            listing >> rest;
        }
        listing >> count >> process >> edge;
        ASSERT_EQ(count, 1) << answer;
        // The guard window starts where the copy's guard starts to hold.
        const int expected = process == 1 && lower == 9 ? 0 : 1 + static_cast<int>(lower);
        EXPECT_EQ(edge, expected) << "process " << process << " from " << lower;
        ++listed;
    }
    EXPECT_EQ(listed, 8) << answer;
}

TEST(ConcreteSimulationTest, NumberReaderReadsOneWordPerNumber)
{
    const std::string text = " 7.5\n-3 +2 1e3\t0x10 inf 99999999999999999999 -99999999999999999999";
    NumberReader numbers(text);
    EXPECT_EQ(numbers.decimal(), 7.5);
    EXPECT_EQ(numbers.integer(), -3);
    EXPECT_EQ(numbers.integer(), 2);
    EXPECT_EQ(numbers.decimal(), 1000.0);
    EXPECT_EQ(numbers.decimal(), 16.0);
    EXPECT_EQ(numbers.decimal(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(numbers.integer(), INT64_C(1) << 53);
    EXPECT_EQ(numbers.integer(), -(INT64_C(1) << 53));
    EXPECT_THROW(numbers.decimal(), ProtocolError);

    struct Case
    {
        const char* text;
        bool integer;
    } bad[] = {{"", false}, {"  \n", true}, {"x", false}, {"3x", false}, {"3.", true},
               {"1.5", true}, {"-", true}, {"+", true}, {"1e3", true}, {"3,5", false}};
    for (const Case& c : bad) {
        const std::string input(c.text);
        NumberReader reader(input);
        try {
            if (c.integer) {
                reader.integer();
            } else {
                reader.decimal();
            }
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ProtocolError& e) {
            EXPECT_STREQ(e.what(), "$State_inconsistent_with_current_system") << c.text;
        }
    }
}

TEST(ConcreteSimulationTest, GuardCollectorNarrowsTheWindowOfDelaysFromTheValuation)
{
    LoadedServer loaded(windowsModel);
    ConcreteState state(loaded.system.get());
    state.getValuation()[1] = 2.0;   // x = 2

    auto upper = [](bool strict, int32_t c) { return constraint_t{1, 0, strict ? dbm::boundLT(c) : dbm::boundLE(c)}; };
    auto lower = [](bool strict, int32_t c) { return constraint_t{0, 1, strict ? dbm::boundLT(-c) : dbm::boundLE(-c)}; };
    const WindowCase cases[] = {
        {"x <= 5", {upper(false, 5)}, true, false, 0, false, 3, false},
        {"x < 5", {upper(true, 5)}, true, false, 0, false, 3, true},
        {"x <= 2", {upper(false, 2)}, true, false, 0, false, 0, false},
        {"x < 2", {upper(true, 2)}, false, true, 0, false, 0, false},
        {"x <= 1", {upper(false, 1)}, false, true, 0, false, 0, false},
        {"x >= 4", {lower(false, 4)}, true, false, 2, false, std::numeric_limits<double>::max(), true},
        {"x > 4, x <= 6", {lower(true, 4), upper(false, 6)}, true, false, 2, true, 4, false},
        {"x <= 6, x < 6", {upper(false, 6), upper(true, 6)}, true, false, 0, false, 4, true},
        {"x >= 4, x <= 4", {lower(false, 4), upper(false, 4)}, true, false, 2, false, 2, false},
        {"x >= 4, x < 4", {lower(false, 4), upper(true, 4)}, false, false, 2, false, 2, true},
        {"x >= 6, x <= 5", {lower(false, 6), upper(false, 5)}, false, false, 4, false, 3, false},
    };
    for (const WindowCase& c : cases) {
        expectWindow(state, c);
    }
    // Only the window is learnt: the state's clocks stay as they were.
    GuardCollector collector(state);
    collector.reset(1, 0);
    collector.setClockValue(1, 7.0);
    EXPECT_EQ(state.readValuation()[1], 2.0);
    EXPECT_EQ(collector.getConcreteState(), nullptr);
}

TEST(ConcreteSimulationTest, GuardCollectorLetsStoppedClocksStandStill)
{
    // Clocks x (1) and y (2); the rates come with the collector, not the model.
    LoadedServer loaded("<nta><declaration>clock x, y;</declaration><template><name>T</name>"
                        "<location id=\"la\"><name>A</name></location><init ref=\"la\"/></template>"
                        "<instantiation>P = T();</instantiation><system>system P;</system></nta>");
    ConcreteState state(loaded.system.get());
    state.getValuation()[1] = 2.0;   // x = 2
    state.getValuation()[2] = 1.0;   // y = 1

    auto c = [](uint32_t i, uint32_t j, bool strict, int32_t bound) {
        return constraint_t{i, j, strict ? dbm::boundLT(bound) : dbm::boundLE(bound)};
    };
    constexpr double none = std::numeric_limits<double>::max();
    const uint32_t yStopped[] = {1u << 2, 0};
    const uint32_t xStopped[] = {1u << 1, 0};
    const WindowCase cases[] = {
        // A bound on the stopped clock alone holds for ever or never.
        {"y >= 3, y stopped", {c(0, 2, false, -3)}, false, true, 0, false, 0, false, yStopped},
        {"y >= 3, all running", {c(0, 2, false, -3)}, true, false, 2, false, none, true},
        {"y >= 1, y stopped", {c(0, 2, false, -1)}, true, false, 0, false, none, true, yStopped},
        {"y <= 3, y stopped", {c(2, 0, false, 3)}, true, false, 0, false, none, true, yStopped},
        {"y <= 3, all running", {c(2, 0, false, 3)}, true, false, 0, false, 2, false},
        {"y < 1, y stopped", {c(2, 0, true, 1)}, false, true, 0, false, 0, false, yStopped},
        // The running clock beside it keeps its bounds.
        {"x <= 5, y stopped", {c(1, 0, false, 5)}, true, false, 0, false, 3, false, yStopped},
        {"x > 4, y stopped", {c(0, 1, true, -4)}, true, false, 2, true, none, true, yStopped},
        {"x <= 5, x stopped", {c(1, 0, false, 5)}, true, false, 0, false, none, true, xStopped},
        // A difference of a running and a stopped clock moves with the delay.
        {"x - y <= 4, y stopped", {c(1, 2, false, 4)}, true, false, 0, false, 3, false, yStopped},
        {"x - y <= 4, all running", {c(1, 2, false, 4)}, true, false, 0, false, none, true},
        {"x - y < 1, y stopped", {c(1, 2, true, 1)}, false, true, 0, false, 0, false, yStopped},
        {"x - y >= 3, y stopped", {c(2, 1, false, -3)}, true, false, 2, false, none, true, yStopped},
        {"x - y >= 3, all running", {c(2, 1, false, -3)}, false, true, 0, false, 0, false},
        {"y - x >= 3, x stopped", {c(1, 2, false, -3)}, true, false, 4, false, none, true, xStopped},
        {"y - x <= 0, x stopped", {c(2, 1, false, 0)}, true, false, 0, false, 1, false, xStopped},
        {"x - y > 1, y stopped", {c(2, 1, true, -1)}, true, false, 0, true, none, true, yStopped},
        // Empty windows.
        {"x - y > 3, x <= 4, y stopped",
         {c(2, 1, true, -3), c(1, 0, false, 4)}, false, false, 2, true, 2, false, yStopped},
        {"x - y >= 3, x - y <= 2, y stopped",
         {c(2, 1, false, -3), c(1, 2, false, 2)}, false, false, 2, false, 1, false, yStopped},
        {"x - y >= 3, x - y <= 3, y stopped",
         {c(2, 1, false, -3), c(1, 2, false, 3)}, true, false, 2, false, 2, false, yStopped},
    };
    for (const WindowCase& k : cases) {
        expectWindow(state, k);
    }
}

TEST(ConcreteSimulationTest, RepeatedStepsAndRefusalsLeaveThePoolAsItWas)
{
    LoadedServer loaded(windowsModel);
    // A, v = 0, x = 1.5, edge 0: the successor A with v = 1 lists five transitions.
    const std::string valid = "0 1 0 3 0 0 1.5 1 0 0\n.\n";
    const std::string refused[] = {
        "0 1 0 3 0 0 0.5 1 0 0\n.\n",    // guard x >= 1 fails
        "0 1 0 3 0 0 6 1 0 0\n.\n",      // invariant x <= 5 fails
        "0 1 0 3 0 0 3 1 0 2\n.\n",      // C's invariant x <= 1 fails after firing
        "0 1 0 3 0 0 x 1 0 0\n.\n",      // not a number
        "0 1 0 3 0 0 1 1 0 5\n.\n",      // an edge of U from A
        "0 1 0 3 0 0 1 1 0\n.\n",        // the pair is cut short
    };
    const std::string expected = loaded.answer(valid);
    ASSERT_EQ(expected.compare(0, 3, "ok\n"), 0) << expected;
    const size_t pooled = loaded.system->statePool.size();

    // A thousand commands: half of them steps, half refusals.
    for (int round = 0; round < 500; ++round) {
        ASSERT_EQ(loaded.answer(valid), expected);
        const std::string& bad = refused[round % 6];
        EXPECT_THROW(loaded.answer(bad), ProtocolError) << bad;
        EXPECT_EQ(loaded.in.peek(), std::char_traits<char>::eof()) << "payload left unread";
        EXPECT_EQ(loaded.out.str(), "") << "answer torn by: " << bad;
    }
    EXPECT_EQ(loaded.system->statePool.size(), pooled);
}

TEST(ConcreteSimulationTest, MetaVariablesOfTheCheckerAreNeitherWrittenNorRead)
{
    // A check for the shortest trace gives the checker a meta variable of
    // its own (the depth); the client's state has only the model's.
    LoadedServer loaded("<nta><declaration>clock x; meta int[0,9] m = 4;</declaration><template><name>T</name>"
                        "<location id=\"a\"><name>A</name></location><init ref=\"a\"/>"
                        "<transition><source ref=\"a\"/><target ref=\"a\"/></transition></template>"
                        "<instantiation>P = T();</instantiation><system>system P;</system></nta>",
                        "setOptions\ntrace 2\n.\n");
    loaded.in.clear();
    loaded.in.str("E<> m == 5\n.\n");
    loaded.server.modelCheck();
    loaded.system = loaded.server.getModelCheckerSlot().get()->getSystem();
    ASSERT_NE(loaded.system->findVariable("#depth"), nullptr);
    ASSERT_EQ(concreteItemCount(*loaded.system), 3u);

    loaded.in.clear();
    loaded.in.str("");
    loaded.out.str("");
    loaded.server.concreteGetInitial();
    EXPECT_EQ(loaded.out.str(), "ok\n1 0 3 4 0 0 0.000000 1 inf 1 \n.\n");
    EXPECT_EQ(loaded.answer("0 1 0 3 9 0 2.5 1 0 0\n.\n"), "ok\n1 0 3 9 0 0 2.500000 1 inf 1 ok\n"
                                                             "0 0.000000 0 inf 1 0.000000 0 inf 1 0 1 0 0 \n.\n");
    EXPECT_THROW(loaded.answer("0 1 0 4 9 0 0 2.5 1 0 0\n.\n"), ProtocolError);
}

TEST(ConcreteSimulationTest, ANumberEndingInAPointAtTheEndOfALineIsNoEndMarker)
{
    LoadedServer loaded(windowsModel);
    // A, v = 0, x written in the form, then edge 2 (A -> C, x <= 4) on the
    // next line; the successor C (x <= 1) holds x. A command follows, which
    // must be the only thing read as one.
    struct Case
    {
        const char* form;
        const char* clock;   // the successor's x, or null when refused
    } cases[] = {
        {"1.", "1.000000"},  {".5", "0.500000"}, {"1e0", "1.000000"}, {"-0.", "0.000000"},
        {"0.", "0.000000"},  {"1.5.", nullptr},  {"1..", nullptr},
        {"1.e", nullptr},    {"+.5", "0.500000"},
    };
    for (const Case& c : cases) {
        for (const char* rest : {"\n1 0 2\n.\n", "\n1\n0 2 .\n"}) {
            const std::string payload = std::string(c.form) + rest;
            loaded.in.clear();
            loaded.in.str(std::string("concreteGetSuccessor\n0 1 0 3 0 0 ") + payload + "concreteModelCheck\n");
            loaded.out.str("");
            EXPECT_EQ(loaded.server.run(), 0);
            const std::string answer = loaded.out.str();
            if (c.clock == nullptr) {
                EXPECT_EQ(answer, "error\n$State_inconsistent_with_current_system.\nok\n.\n") << payload;
            } else {
                const std::string state = std::string("ok\n1 2 3 0 0 0 ") + c.clock + " 1 ";
                EXPECT_EQ(answer.compare(0, state.size(), state), 0) << payload << answer;
                const std::string tail = "\n.\nok\n.\n";
                ASSERT_GE(answer.size(), tail.size()) << payload;
                EXPECT_EQ(answer.substr(answer.size() - tail.size()), tail) << payload << answer;
                EXPECT_EQ(answer.find("error"), std::string::npos) << payload << answer;
            }
        }
    }
}
