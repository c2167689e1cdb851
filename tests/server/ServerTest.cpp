/*
 * Tests the server's wire protocol below the command handlers. It checks reading a payload that
 * ends with a "." line, doubling dots in written text, the greeting, and end of input. It also
 * covers the stored defaults, the command hash table, and the bound on error messages. For each
 * exception kind it checks how answerFailure answers and whether the command loop goes on or the
 * model checker is dropped. Each ServerSession wraps one Server around its own input and output
 * strings.
 */
#include "server/Server.h"

#include "base/Exceptions.h"
#include "server/ProtocolError.h"
#include "server/Services.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace
{
    struct ServerSession
    {
        // The streams are constructed before the server because they are declared first, and the
        // server takes references to them.
        explicit ServerSession(const std::string& input) : in(input), server(in, out) {}
        std::istringstream in;
        std::ostringstream out;
        Server server;
    };

    // Folds the readPayload result and text into one string, with "<incomplete>" when no closing
    // "." line was found, so each case compares a single value.
    std::string readPayloadOf(const std::string& input, bool* complete = nullptr)
    {
        ServerSession session(input);
        std::ostringstream payload;
        bool ok = session.server.readPayload(payload);
        if (complete != nullptr) {
            *complete = ok;
        }
        return ok ? payload.str() : std::string("<incomplete>");
    }
}

TEST(ServerTest, ReadPayloadCases)
{
    struct Case
    {
        const char* input;
        const char* payload;
    } cases[] = {
        {"abc\n.\n", "abc\n"},
        {".\nabc\n.\n", ".\nabc\n"},            // a first line "." is payload text
        {"a\r\nb\r\n.\r\n", "a\nb\n"},          // carriage returns dropped anywhere
        {"a\r\r.\r\n", "<incomplete>"},         // "a.\n" has no line feed before the "."
        {"\n.\n", "\n"},
        {"x\n.\nrest", "x\n"},                  // the rest stays for the command loop
        {"a\n..\n.\n", "a\n..\n"},
        {"", "<incomplete>"},
        {"ab", "<incomplete>"},
        {"abc\n.", "<incomplete>"},
        {"abc\n", "<incomplete>"},
    };
    // A payload ending without "\n.\n" is reported incomplete, including empty input and a "."
    // with no line feed after it.
    for (const Case& c : cases) {
        EXPECT_EQ(readPayloadOf(c.input), c.payload) << "input: " << c.input;
    }
}

TEST(ServerTest, PayloadLeavesFollowingInputUnread)
{
    // After readPayload the following command is still in the stream, so run reads and answers it.
    ServerSession session("x\n.\nconcreteModelCheck\n");
    std::ostringstream payload;
    ASSERT_TRUE(session.server.readPayload(payload));
    EXPECT_EQ(session.server.run(), 0);
    EXPECT_EQ(session.out.str(), "ok\n.\n");
}

TEST(ServerTest, WriteEscapedDoublesDots)
{
    ServerSession session("");
    // Each dot is doubled and a "." ends the text: "number." becomes "number...", an empty string
    // only ".", and "a..b" becomes "a....b.".
    session.server.writeEscaped("Invalid location number.");
    session.server.writeEscaped("");
    session.server.writeEscaped("a..b");
    EXPECT_EQ(session.out.str(), "Invalid location number...\n.\n" "a....b.\n");
}

TEST(ServerTest, GreetingAndEndOfInput)
{
    ServerSession session("");
    // The greeting is "ok" and a "." line; run on empty input returns 0 and drops the model
    // checker once at end of input.
    session.server.greet();
    EXPECT_EQ(session.server.run(), 0);
    EXPECT_EQ(session.out.str(), "ok\n.\n");
    EXPECT_EQ(session.server.getModelCheckerSlot().getResetCount(), 1u);
}

TEST(ServerTest, StatisticalDefaultsAreStored)
{
    ServerSession session("");
    const VerifierOptions& o = session.server.getOptions();
    EXPECT_EQ(o.deltaMinus, 0.01);
    EXPECT_EQ(o.deltaPlus, 0.01);
    EXPECT_EQ(o.deltaTime, 0.01);
    EXPECT_EQ(o.alpha, 0.05);
    EXPECT_EQ(o.beta, 0.05);
    EXPECT_EQ(o.epsilon, 0.05);
    EXPECT_EQ(o.u0, 0.9);
    EXPECT_EQ(o.u1, 1.1);
    EXPECT_EQ(o.resolution, 4000u);
    EXPECT_EQ(o.representation, 1);
    EXPECT_EQ(o.hashSize, 27);
    EXPECT_EQ(session.server.getZoneFormat(), 1);
}

// Slot numbers are fixed expectations of the command table's hash, like those of the option table.
TEST(ServerTest, CommandTableSlots)
{
    struct Case
    {
        const char* name;
        unsigned slot;
    } cases[] = {
        {"quit", 4}, {"version", 7}, {"setOptions", 10}, {"newXMLSystem3", 13},
        {"getTransitions", 14}, {"modelCheck", 15}, {"newXMLSystem2", 17},
        {"getSystemInfo", 18}, {"getOptionsInfo", 19}, {"concreteGetSuccessor", 20},
        {"concreteModelCheck", 23}, {"getInitialState", 25}, {"concreteGetInitial", 28},
    };
    for (const Case& c : cases) {
        std::string name(c.name);
        EXPECT_EQ(Services::hash(name.data(), static_cast<unsigned>(name.size())), c.slot) << name;
    }
    const char* found[] = {"quit", "version", "setOptions", "getSystemInfo", "getOptionsInfo", "newXMLSystem2",
                           "newXMLSystem3", "getTransitions", "modelCheck", "concreteGetSuccessor",
                           "concreteModelCheck", "getInitialState", "concreteGetInitial"};
    for (const char* name : found) {
        const Services::Entry* entry = Services::lookup(name, static_cast<unsigned>(std::string(name).size()));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_STREQ(entry->name, name);
    }
    // Same slot, other name; too short; too long; slot beyond the table.
    const char* missing[] = {"quiz", "qui", "getOptionsInfoXXXXXXX", "abcdefghijklmnopqrs9", "Quit", "quit "};
    for (const char* name : missing) {
        EXPECT_EQ(Services::lookup(name, static_cast<unsigned>(std::string(name).size())), nullptr) << name;
    }
    // The table holds quit with no handler.
    EXPECT_EQ(Services::lookup("quit", 4)->handler, nullptr);
}

TEST(ServerTest, RefusalsAreAnsweredAndTheLoopGoesOn)
{
    // raise throws one exception kind; answer is the exact output, or null when it is too long to
    // list, and dropsModelChecker tells whether the slot should be reset. Dots in a message are
    // doubled ("a.b" becomes "a..b") before the closing ".". The InputError text of 300 characters
    // is cut to 255. The first three kinds keep the checker; the rest reset it once.
    struct Case
    {
        void (*raise)();
        const char* answer;
        bool dropsModelChecker;
    } cases[] = {
        {[] { throw ProtocolError("%s: Unknown command", "a.b"); }, "error\na..b: Unknown command.\n", false},
        {[] { throw InputError(std::string(300, 'x')); }, nullptr, false},
        {[] { throw std::bad_alloc(); }, "error\n$memory_exhausted\n.\n", false},
        {[] { throw SystemException("$Property_cannot_be_checked_on_this_system"); },
         "error\n$Property_cannot_be_checked_on_this_system.\n", true},
        {[] { throw CompileError("$Initial_value_out_of_range", 1, 2); },
         "error\n$Initial_value_out_of_range.\n", true},
        {[] { throw CannotEvaluateExpression("Division by zero", 1, 2); }, "error\nDivision by zero.\n", true},
        {[] { throw RuntimeError("Cannot handle it"); }, "error\nCannot handle it.\n", true},
        {[] { throw InitialStateUndefinedException(); }, "error\nThe initial state is undefined.\n", true},
        {[] { throw std::runtime_error("other"); }, "error\nother.\n", true},
    };
    for (const Case& c : cases) {
        ServerSession session("");
        try {
            c.raise();
        } catch (...) {
            // A true result from answerFailure means the loop may read the next command.
            EXPECT_TRUE(session.server.answerFailure());
        }
        if (c.answer != nullptr) {
            EXPECT_EQ(session.out.str(), c.answer);
        } else {
            // The 300-character InputError message comes out cut to 255 characters.
            EXPECT_EQ(session.out.str(), "error\n" + std::string(255, 'x') + ".\n");
        }
        EXPECT_EQ(session.server.getModelCheckerSlot().getResetCount(), c.dropsModelChecker ? 1u : 0u);
    }
}

TEST(ServerTest, InternalInconsistenciesEndTheProcess)
{
    struct Case
    {
        void (*raise)();
        const char* answer;
    } cases[] = {
        {[] { throw Bug("Internal error"); }, "error\nInternal error.\n"},
        {[] { throw std::logic_error("broken"); }, "error\nbroken.\n"},
        {[] { throw 42; }, "error\nInternal error.\n"},
    };
    for (const Case& c : cases) {
        ServerSession session("");
        try {
            c.raise();
        } catch (...) {
            // A false result tells the caller to end the process after the answer; an exception of
            // no known kind is reported as "Internal error".
            EXPECT_FALSE(session.server.answerFailure());
        }
        EXPECT_EQ(session.out.str(), c.answer);
    }
}

TEST(ServerTest, ProtocolErrorIsBounded)
{
    std::string longText(400, 'y');
    // The formatted message is bounded to 255 characters whether the text is long before or after
    // formatting.
    ProtocolError e("%s: Unknown command", longText.c_str());
    EXPECT_EQ(std::string(e.what()), std::string(255, 'y'));
}

TEST(ServerTest, CommandsNeedingAModelAreRefusedWithoutOne)
{
    // Each model command is refused on its own, and the refusals must not create a model checker.
    ServerSession session("getInitialState\nconcreteGetInitial\n");
    EXPECT_EQ(session.server.run(), 0);
    EXPECT_EQ(session.out.str(), "error\nNo system received.\nerror\nNo system received.\n");
    EXPECT_FALSE(session.server.getModelCheckerSlot());
}

TEST(ServerTest, RefusedStatePayloadIsConsumed)
{
    // Locations, two constraint records (one spread over lines), the end
    // line, the variables; none of it may be read as a command.
    ServerSession session("getTransitions\n0 1\n.\n1\n0\n-1\n.\n2 quit\n0 5\n.\n.\n3 4\n.\nconcreteModelCheck\n");
    EXPECT_EQ(session.server.run(), 0);
    // Only the trailing concreteModelCheck gets an answer of its own; the "2 quit" inside the
    // state payload is never run as a command.
    EXPECT_EQ(session.out.str(), "error\nNo system received.\nok\n.\n");
}

TEST(ServerTest, QuitEndsAtOnce)
{
    // Quit ends the loop before the next line is read, and nothing is written.
    ServerSession session("quit\nconcreteModelCheck\n");
    EXPECT_EQ(session.server.run(), 0);
    EXPECT_EQ(session.out.str(), "");
}
