/*
 * Exercises the symbolic simulation side of the server: how ClientStateText splits client state
 * text into locations, records and variables; how IntegerReader parses exactly 32-bit integers;
 * that getTransitions answers the same way again and again and leaves the state pool as it found
 * it after refusals; and that PrintTransitionSink writes one record per zone of a successor's
 * federation. SymbolicServer loads a model once through newXMLSystem3, builds its model checker
 * and keeps its System, then swaps new input into the same stream for each handler it runs.
 */
#include "server/ClientStateText.h"
#include "server/ProtocolError.h"
#include "server/Server.h"
#include "server/TransitionPrinting.h"

#include "runtime/Process.h"
#include "runtime/System.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
    // One clock x; A (initial) --[x >= 2]--> B.
    const char* const reachabilityModel =
        "<nta><declaration>clock x;</declaration><template><name>T</name>"
        "<location id=\"la\"><name>A</name></location><location id=\"lb\"><name>B</name></location>"
        "<init ref=\"la\"/><transition><source ref=\"la\"/><target ref=\"lb\"/>"
        "<label kind=\"guard\">x &gt;= 2</label></transition></template>"
        "<instantiation>P = T();</instantiation><system>system P;</system></nta>";

    /** A server with the model loaded and its model checker built. */
    struct SymbolicServer
    {
        // The input holds the load command, the model and the closing "."; run consumes it, and
        // out is then emptied so later answers start clean.
        explicit SymbolicServer(const char* model)
            : in(std::string("newXMLSystem3\n") + model + "\n.\n"), server(in, out)
        {
            server.run();
            server.ensureModelChecker();
            system = server.getModelCheckerSlot().get()->getSystem();
            out.str("");
        }

        /** Runs one handler on the given input; its answer. */
        template <class Handler>
        std::string answer(Handler handler, const std::string& input)
        {
            // clear drops the end-of-file flag the last read left, without which the new text
            // could not be read.
            in.clear();
            in.str(input);
            out.str("");
            (server.*handler)();
            return out.str();
        }

        // Declared before server, so both streams are built before server receives references to
        // them; members are initialised in declaration order.
        std::istringstream in;
        std::ostringstream out;
        Server server;
        base::Pointer<System> system;
    };

    // The reader pulls one character at a time and sees eof at the end of the input; read's result
    // says whether the whole structure was there. The pieces are joined with "|", each record as
    // first/rest.
    std::string splitText(const std::string& input, bool* complete)
    {
        std::istringstream in(input);
        ClientStateText text;
        *complete = text.read([&in] { return in.get(); });
        std::string joined = text.locations + "|";
        for (const ClientStateText::Record& record : text.records) {
            joined += record.first + "/" + record.rest + "|";
        }
        return joined + text.variables;
    }
}

TEST(SymbolicSimulationTest, StateTextIsSplitByItsStructure)
{
    struct Case
    {
        const char* input;
        bool complete;
        const char* parts;
    } cases[] = {
        {"0\n.\n.\n.\nrest", true, "0\n.\n|.\n"},
        {"0 1 \n.\n.\n5 -1 \n.\n", true, "0 1 \n.\n|5 -1 \n.\n"},
        // A record: its first line, then the lines up to one ending in ".".
        {"0\n.\n1\n0\n10\n.\n2 x\n0 3.\n.\n.\n", true, "0\n.\n|1/0\n10\n.\n|2 x/0 3.\n|.\n"},
        // A first line ending in "." is still only the record's first line.
        {"0\n.\n1 0 10\n.\n.\n.\n", true, "0\n.\n|1 0 10/.\n|.\n"},
        {"0 .\n.\n.\n", true, "0 .\n|.\n"},
        {"0\n.\n1\n0 10\n", false, ""},
        {"0\n.\n.\n", false, ""},
        {"", false, ""},
    };
    // In the third case the record with first line "1" has rest "0\n10\n.\n", which ends at the
    // first line ending in "."; the next record, "2 x", ends at once with "0 3.".
    for (const Case& c : cases) {
        bool complete = false;
        const std::string parts = splitText(c.input, &complete);
        EXPECT_EQ(complete, c.complete) << c.input;
        // The parts are only defined for complete inputs.
        if (c.complete) {
            EXPECT_EQ(parts, c.parts) << c.input;
        }
    }
}

TEST(SymbolicSimulationTest, IntegerReaderAcceptsExactly32BitNumbers)
{
    const std::string text = " 12\n-7 +3 2147483647 -2147483648 .";
    IntegerReader numbers(text);
    EXPECT_EQ(numbers.next(), 12);
    EXPECT_EQ(numbers.next(), -7);
    EXPECT_EQ(numbers.next(), 3);
    EXPECT_EQ(numbers.next(), INT32_MAX);
    EXPECT_EQ(numbers.next(), INT32_MIN);
    EXPECT_THROW(numbers.next(), ProtocolError);

    // Each rejected text fails on its first number: empty, not a number, a bare sign, one past
    // either end of the 32-bit range, or beyond 64 bits.
    for (const std::string bad : {"", "x", "-", "2147483648", "-2147483649", "99999999999999999999"}) {
        IntegerReader reader(bad);
        try {
            reader.next();
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const ProtocolError& e) {
            EXPECT_STREQ(e.what(), "Bad integer value") << bad;
        }
    }
}

TEST(SymbolicSimulationTest, RepeatedTransitionsAndRefusalsLeaveThePoolAsItWas)
{
    SymbolicServer loaded(reachabilityModel);
    const std::string valid = "0\n.\n.\n.\n";
    const std::string refused[] = {"2\n.\n1\n0 10\n.\n.\n.\n", "0\n.\n2\n0 1\n.\n.\n.\n", "0\n.\nz\n0 1\n.\n.\n.\n"};
    const std::string expected = loaded.answer(&Server::getTransitions, valid);
    ASSERT_EQ(expected.compare(0, 5, "ok\n0\n"), 0) << expected;
    // The pool size after one valid answer; a thousand rounds of valid and refused texts must end
    // at this size, so a state kept back by any call would show.
    const size_t pooled = loaded.system->statePool.size();

    for (int round = 0; round < 1000; ++round) {
        ASSERT_EQ(loaded.answer(&Server::getTransitions, valid), expected);
        const std::string& bad = refused[round % 3];
        EXPECT_THROW(loaded.answer(&Server::getTransitions, bad), ProtocolError);
        // A refusal must still consume the whole state text.
        EXPECT_EQ(loaded.in.peek(), std::char_traits<char>::eof()) << "state text left unread";
    }
    EXPECT_EQ(loaded.system->statePool.size(), pooled);
}

TEST(SymbolicSimulationTest, EveryZoneOfASuccessorIsARecordWithTheSameSourceAndTransition)
{
    SymbolicServer loaded(reachabilityModel);
    System& system = *loaded.system;
    Edge* edges[] = {system.processes[0]->outgoing[0][0].get(), nullptr};

    SourceFilter source(loaded.server, &system);
    PrintTransitionSink print(loaded.server, source);
    // The recorded source is the initial state constrained to x >= 2; the successor then reuses
    // the initial state itself.
    SymbolicState* recorded = source.getSource();
    SymbolicState* initial = system.getInitialState(nullptr);
    recorded->assign(*initial);
    recorded->zone.setUnconstrained();
    recorded->zone.constrain(0, 1, -3);   // x >= 2

    // The successor in B with x < 1 or x > 3.
    SymbolicState* state = initial;
    state->setLocation(0, system.processes[0]->locations[1]);
    state->zone.setUnconstrained();
    dbm::fed_t below = state->zone;
    below.constrain(1, 0, 2);
    state->zone.constrain(0, 1, -6);
    state->zone.unionWith(below);
    // The federation holds two zones, one on each side of the gap.
    ASSERT_EQ(state->zone.size(), 2u);

    const size_t pooled = system.statePool.size();
    Successor successor(state, ConstEdgeArray(edges));
    EXPECT_TRUE(print.tryPut(&successor));
    EXPECT_EQ(system.statePool.size(), pooled + 1);   // the successor's state is back

    const std::string sourceText = "0 \n.\n0 1 -4\n.\n.\n\n.\n";
    const std::string transition = "1 0 1\n\n.\n";
    const std::string records = loaded.out.str();
    // Each record is "0", the source text and the transition text, followed by one zone of the
    // successor; the second record is found by searching for the same header after the first, and
    // the two zones may come in either order.
    const std::string first = "0\n" + sourceText + transition;
    ASSERT_EQ(records.compare(0, first.size(), first), 0) << records;
    const size_t second = records.find("0\n" + sourceText + transition, first.size());
    ASSERT_NE(second, std::string::npos) << records;
    const std::string zoneBelow = "1 \n.\n0 1 0\n.\n1 0 3\n.\n.\n\n.\n";
    const std::string zoneAbove = "1 \n.\n0 1 -5\n.\n.\n\n.\n";
    const std::string a = records.substr(first.size(), second - first.size());
    const std::string b = records.substr(second + first.size());
    EXPECT_TRUE((a == zoneBelow && b == zoneAbove) || (a == zoneAbove && b == zoneBelow)) << records;
}
