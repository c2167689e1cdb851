/*
 * Exercises the server's option command from its input stream to the stored settings. The name
 * table is checked first: each option name must hash to a fixed slot and look up its code, and
 * near-miss names must find nothing. Each setting case then runs setOptions on a fresh Server over
 * string streams, and applies a Change to the baseline from startOptions. It compares the result
 * field by field, together with the zone format and how many times the model-checker slot was
 * reset. Refusal cases check that lines before the refused one stay applied and that the payload
 * is still read through its closing "." line.
 */
#include "server/Options.h"
#include "server/ProtocolError.h"
#include "server/Server.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <sstream>
#include <string>

namespace
{
    // The streams are declared before the server, so they are built first and the server is handed
    // live references; reordering these members would pass it unconstructed streams.
    struct Session
    {
        explicit Session(const std::string& input) : in(input), server(in, out) {}

        // Drains whatever setOptions left in the stream; the cases append "rest" to prove that
        // reading stopped right after the payload's "." line.
        std::string unreadInput()
        {
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // The reset count is how these tests tell which settings dropped the model checker; a
        // setting that changes nothing is expected to leave it at 0.
        unsigned resets() const { return server.getModelCheckerSlot().getResetCount(); }

        std::istringstream in;
        std::ostringstream out;
        Server server;
    };

    // Baseline for every expectation: the cases with no change compare a fresh server's options to
    // this, so it must match what a new Server holds.
    VerifierOptions startOptions()
    {
        VerifierOptions options;
        options.setStatisticalDefaults();
        return options;
    }

    // Compares the fields these cases can touch one by one, so a failure names the field;
    // SCOPED_TRACE tags each failure with the input that caused it.
    void expectSameOptions(const VerifierOptions& actual, const VerifierOptions& expected, const std::string& input)
    {
        SCOPED_TRACE("input: " + input);
        EXPECT_EQ(actual.representation, expected.representation);
        EXPECT_EQ(actual.searchOrder, expected.searchOrder);
        EXPECT_EQ(actual.traceKind, expected.traceKind);
        EXPECT_EQ(actual.traceCriterion, expected.traceCriterion);
        EXPECT_EQ(actual.reduction, expected.reduction);
        EXPECT_EQ(actual.hashSize, expected.hashSize);
        EXPECT_EQ(actual.reuse, expected.reuse);
        EXPECT_EQ(actual.progress, expected.progress);
        EXPECT_EQ(actual.smcParametric, expected.smcParametric);
        EXPECT_EQ(actual.modest, expected.modest);
        EXPECT_EQ(actual.extrapolation, expected.extrapolation);
        EXPECT_EQ(actual.deltaMinus, expected.deltaMinus);
        EXPECT_EQ(actual.deltaPlus, expected.deltaPlus);
        EXPECT_EQ(actual.deltaTime, expected.deltaTime);
        EXPECT_EQ(actual.alpha, expected.alpha);
        EXPECT_EQ(actual.beta, expected.beta);
        EXPECT_EQ(actual.epsilon, expected.epsilon);
        EXPECT_EQ(actual.u0, expected.u0);
        EXPECT_EQ(actual.u1, expected.u1);
        EXPECT_EQ(actual.bucketWidth, expected.bucketWidth);
        EXPECT_EQ(actual.bucketCount, expected.bucketCount);
        EXPECT_EQ(actual.resolution, expected.resolution);
    }

    using Change = std::function<void(VerifierOptions&)>;
    // Change for cases whose input must leave the options equal to the baseline.
    const Change unchanged = [](VerifierOptions&) {};
}

// Slot numbers and codes are fixed expectations of the option table; renaming an option or
// changing the hash moves them.
TEST(OptionsTest, TableSlotsAndLookup)
{
    struct Case
    {
        const char* name;
        unsigned slot;
        int32_t code;
    } cases[] = {
        {"reuse", 5, Options::REUSE}, {"modest", 6, Options::MODEST}, {"hashsize", 8, Options::HASH_SIZE},
        {"reduction", 9, Options::REDUCTION}, {"zoneFormat", 10, Options::ZONE_FORMAT},
        {"statistical", 11, Options::STATISTICAL}, {"smcparametric", 13, Options::SMC_PARAMETRIC},
        {"representation", 14, Options::REPRESENTATION}, {"trace", 15, Options::TRACE},
        {"extrapolation", 18, Options::EXTRAPOLATION}, {"order", 20, Options::ORDER},
    };
    for (const Case& c : cases) {
        std::string name(c.name);
        unsigned length = static_cast<unsigned>(name.size());
        // Checks the hash on its own, so a wrong slot is reported apart from a failed lookup.
        EXPECT_EQ(Options::hash(name.data(), length), c.slot) << name;
        const Options::Entry* entry = Options::lookup(name.data(), length);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->code, c.code) << name;
    }
    // Same slot, other name; too short; too long; slot beyond the table.
    const char* missing[] = {"reusE", "Order", "orde", "representations", "orders", "", "xxxxx"};
    // Each name here must miss, whether it shares a slot, differs only in case or has the wrong
    // length.
    for (const char* name : missing) {
        EXPECT_EQ(Options::lookup(name, static_cast<unsigned>(std::string(name).size())), nullptr) << name;
    }
}

// Each case gives the payload, the resets it should cause, the change to the baseline and the zone
// format afterwards. The cases show rules of the handler: a value equal to the current one ("order
// 0", "representation 1") causes no reset, while every hashsize line resets even when it repeats
// 27 or 5. Only the first number on a line counts ("order 2 3" sets 2), and a value the handler
// ignores ("hashsize 4", "extrapolation -1") leaves both options and resets alone.
TEST(OptionsTest, SettingsAndWhenTheyDropTheModelChecker)
{
    struct Case
    {
        const char* input;
        unsigned resets;
        Change change;
        int32_t zoneFormat;
    } cases[] = {
        {".\n", 0, unchanged, 1},
        {"order 0\n.\n", 0, unchanged, 1},
        {"order 1\n.\n", 1, [](VerifierOptions& o) { o.searchOrder = 1; }, 1},
        {"order 2 3\n.\n", 1, [](VerifierOptions& o) { o.searchOrder = 2; }, 1},
        {"order    1\n.\n", 1, [](VerifierOptions& o) { o.searchOrder = 1; }, 1},
        {"order 1\norder 7\n.\n", 2, unchanged, 1},
        {"order -2147483648\n.\n", 0, unchanged, 1},
        {"reduction 3\nreduction 3\n.\n", 1, [](VerifierOptions& o) { o.reduction = 3; }, 1},
        {"representation 1\n.\n", 0, unchanged, 1},
        {"representation 0\n.\n", 1, [](VerifierOptions& o) { o.representation = 0; }, 1},
        {"representation 3\n.\n", 1, [](VerifierOptions& o) { o.representation = 3; }, 1},
        {"reuse T\nreuse 1\n.\n", 1, [](VerifierOptions& o) { o.reuse = true; }, 1},
        {"reuse Fine\n.\n", 0, unchanged, 1},
        {"trace 2\n.\n", 1, [](VerifierOptions& o) { o.traceKind = 2; o.traceCriterion = 3; }, 1},
        {"trace 3\n.\n", 1, [](VerifierOptions& o) { o.traceKind = 2; o.traceCriterion = 1; }, 1},
        {"trace 1\n.\n", 1, [](VerifierOptions& o) { o.traceKind = 1; }, 1},
        {"trace 2\ntrace 2\n.\n", 1, [](VerifierOptions& o) { o.traceKind = 2; o.traceCriterion = 3; }, 1},
        {"trace 0\n.\n", 0, unchanged, 1},
        {"extrapolation 4\n.\n", 1, [](VerifierOptions& o) { o.extrapolation = 4; }, 1},
        {"extrapolation 7\nextrapolation -1\n.\n", 0, unchanged, 1},
        {"zoneFormat 0\n.\n", 1, unchanged, 0},
        {"zoneFormat 1\n.\n", 0, unchanged, 1},
        {"hashsize 27\n.\n", 1, unchanged, 1},
        {"hashsize 5\nhashsize 5\n.\n", 2, [](VerifierOptions& o) { o.hashSize = 5; }, 1},
        {"hashsize 4\nhashsize 33\n.\n", 0, unchanged, 1},
        {"smcparametric 0\nmodest T\n.\n", 0, [](VerifierOptions& o) { o.smcParametric = false; o.modest = true; }, 1},
        {"noSuchOption 5\nOrder 1\nhashsizes 5\n.\n", 0, unchanged, 1},
        {"statistical 0.1 0.2 0.01 0.02 0.03 0.5 2 1.5 3.7 256.9 0.25\n.\n", 1,
         [](VerifierOptions& o) {
             // The fractional counts are cut toward zero: 3.7 gives bucketCount 3 and 256.9 gives
             // resolution 256.
             o.deltaMinus = 0.1; o.deltaPlus = 0.2; o.alpha = 0.01; o.beta = 0.02; o.epsilon = 0.03;
             o.u0 = 0.5; o.u1 = 2; o.bucketWidth = 1.5; o.bucketCount = 3; o.resolution = 256; o.deltaTime = 0.25;
         },
         1},
        // Ten numbers, or an eleventh that is not above 0 or not a number, keep the time step.
        {"statistical 0.01 0.01 0.05 0.05 0.05 0.9 1.1 0 0 20000\n.\n", 1,
         [](VerifierOptions& o) { o.resolution = 20000; }, 1},
        {"statistical 0.01 0.01 0.05 0.05 0.05 0.9 1.1 0 0 4000 0\n.\n", 1, unchanged, 1},
        {"statistical 0.01 0.01 0.05 0.05 0.05 0.9 1.1 0 0 4000 x 7\n.\n", 1, unchanged, 1},
        {"statistical 0.01 0.01 0.05 0.05 0.05 0.9 1.1 0 4294967295.5 4000\n.\n", 1,
         [](VerifierOptions& o) { o.bucketCount = 4294967295u; }, 1},
        // Option lines are payload: carriage returns do not reach them.
        {"order 1\r\n.\r\n", 1, [](VerifierOptions& o) { o.searchOrder = 1; }, 1},
    };
    // "rest" follows every payload, so a handler that read past the "." line would fail the
    // unread-input check.
    for (const Case& c : cases) {
        Session session(std::string(c.input) + "rest");
        session.server.setOptions();
        // Every accepted payload, even one with unknown or ignored names, is answered with the
        // same "ok" line and "." terminator.
        EXPECT_EQ(session.out.str(), "ok\n.\n") << c.input;
        EXPECT_EQ(session.unreadInput(), "rest") << c.input;
        EXPECT_EQ(session.resets(), c.resets) << c.input;
        EXPECT_EQ(session.server.getZoneFormat(), c.zoneFormat) << c.input;
        // The expected options are the baseline plus this case's change, so each case lists only
        // what it alters.
        VerifierOptions expected = startOptions();
        c.change(expected);
        expectSameOptions(session.server.getOptions(), expected, c.input);
    }
}

TEST(OptionsTest, LongLineIsCutAndItsTailDiscarded)
{
    // Were the tail read as a line of its own it would be refused as a name
    // without a value.
    Session session("order 1" + std::string(150, 'x') + "\n.\nrest");
    // The cut line still yields order 1, and the discarded tail neither becomes a line of its own
    // nor raises an error.
    session.server.setOptions();
    EXPECT_EQ(session.out.str(), "ok\n.\n");
    EXPECT_EQ(session.unreadInput(), "rest");
    EXPECT_EQ(session.server.getOptions().searchOrder, 1);
}

// The message column is the ProtocolError text. The resets and change columns record what happened
// before the refused line. In the first case "order 1" is applied with one reset, "zoneFormat 2"
// is refused, and "order 2" and "quit" are consumed but never applied. The statistical cases set
// their parameters in order and stop at the first bad one: "statistical 0.2" keeps deltaMinus and
// fails on the missing deltaPlus. "statistical 0 0.2" still counts one reset with no change, so
// the checker is dropped before the first value is checked.
TEST(OptionsTest, RefusalKeepsEarlierSettingsAndConsumesThePayload)
{
    struct Case
    {
        const char* input;
        const char* message;
        unsigned resets;
        Change change;
    } cases[] = {
        {"order 1\nzoneFormat 2\norder 2\nquit\n.\n", "Invalid zone format", 1,
         [](VerifierOptions& o) { o.searchOrder = 1; }},
        {"reuse t\n.\n", "Protocol violation: T, F, 0 or 1 expected", 0, unchanged},
        {"order\n.\n", "$syntax_error", 0, unchanged},
        {"\n.\n", "$syntax_error", 0, unchanged},
        {"noSuchOption\n.\n", "$syntax_error", 0, unchanged},
        {"order x\n.\n", "Bad integer value", 0, unchanged},
        {"order 2147483648\n.\n", "Bad integer value", 0, unchanged},
        {"hashsize -99999999999\n.\n", "Bad integer value", 0, unchanged},
        {"reduction -1\n.\n", "Invalid reduction", 0, unchanged},
        {"trace 4\n.\n", "Invalid setting for trace option", 0, unchanged},
        {"representation 4\n.\n", "Invalid representation", 0, unchanged},
        {"statistical 0.2 0.3 1 0.05 0.05 0.9 1.1 0 0 4000\nstatistical 0.5\n.\n",
         "Bad value for statistical parameter alpha", 1,
         [](VerifierOptions& o) { o.deltaMinus = 0.2; o.deltaPlus = 0.3; }},
        {"statistical 0.2\n.\n", "Bad value for statistical parameter deltaPlus", 1,
         [](VerifierOptions& o) { o.deltaMinus = 0.2; }},
        {"statistical 0 0.2\n.\n", "Bad value for statistical parameter deltaMinus", 1, unchanged},
        {"statistical 0.01 0.01 0.05 0.05 0.05 0.9 0 0 0 4000\n.\n", "Bad value for statistical parameter u1", 1,
         unchanged},
        {"statistical 0.01 0.01 0.05 0.05 0.05 0.9 1.1 -0.5 0 4000\n.\n",
         "Bad value for statistical parameter histogram bucket width", 1, unchanged},
        {"statistical 0.01 0.01 0.05 0.05 0.05 0.9 1.1 2 4294967296 4000\n.\n",
         "Bad value for statistical parameter histogram bucket count", 1,
         [](VerifierOptions& o) { o.bucketWidth = 2; }},
        {"statistical 0.01 0.01 0.05 0.05 0.05 0.9 1.1 0 -1 4000\n.\n",
         "Bad value for statistical parameter histogram bucket count", 1, unchanged},
        {"statistical 0.01 0.01 0.05 0.05 0.05 0.9 1.1 0 7 255.9\n.\n", "Resolution should be between 256 and 20000",
         1, [](VerifierOptions& o) { o.bucketCount = 7; }},
        {"statistical 0.01 0.01 0.05 0.05 0.05 0.9 1.1 0 0 20000.5\n.\n",
         "Resolution should be between 256 and 20000", 1, unchanged},
    };
    // A refusal writes nothing, so the command loop can send its own error answer, yet the payload
    // is still consumed up to "rest".
    for (const Case& c : cases) {
        Session session(std::string(c.input) + "rest");
        try {
            session.server.setOptions();
            ADD_FAILURE() << "not refused: " << c.input;
        } catch (const ProtocolError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.input;
        }
        EXPECT_EQ(session.out.str(), "") << c.input;
        EXPECT_EQ(session.unreadInput(), "rest") << c.input;
        EXPECT_EQ(session.resets(), c.resets) << c.input;
        VerifierOptions expected = startOptions();
        c.change(expected);
        expectSameOptions(session.server.getOptions(), expected, c.input);
    }
}

// The input ends without a "." line; the missing line is treated as an empty one and refused.
TEST(OptionsTest, EndOfInputIsRefusedAsAnEmptyLine)
{
    Session session("order 1");
    EXPECT_THROW(session.server.setOptions(), ProtocolError);
    // The line read before the refusal stays applied.
    EXPECT_EQ(session.server.getOptions().searchOrder, 1);
    // With the input used up, the command loop ends normally and returns 0.
    EXPECT_EQ(session.server.run(), 0);   // nothing left to read
}
