/*
 * Checks how the server checks properties and answers them, using a one-process model whose
 * location B is reached after a delay. CheckSession feeds commands through the server's loop and
 * then rebuilds the model checker that the end of input dropped. parsedJob turns one property into
 * a Job that writes to the session output. The tests cover the following: statuses that are no
 * verdict, traces that cannot be rebuilt, a refused property, ticks per explored state, progress
 * records around each modelCheck, and hidden variables left out of the system listing.
 */
#include "server/Server.h"

#include "base/Exceptions.h"
#include "checker/ModelChecker.h"
#include "runtime/PropertyBuilder.h"
#include "runtime/System.h"
#include "server/Job.h"
#include "server/ProtocolError.h"
#include "typechecker/ModelEntries.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
    /** One process P of template T: A --(x >= 2)--> B, and a counter i that A raises to 5. */
    const char* const model =
        "<nta><declaration>clock x; int i;</declaration><template><name>T</name>"
        "<location id=\"la\"><name>A</name></location><location id=\"lb\"><name>B</name></location>"
        "<init ref=\"la\"/>"
        "<transition><source ref=\"la\"/><target ref=\"lb\"/><label kind=\"guard\">x &gt;= 2</label></transition>"
        "<transition><source ref=\"la\"/><target ref=\"la\"/><label kind=\"guard\">i &lt; 5</label>"
        "<label kind=\"assignment\">i++</label></transition>"
        "</template><instantiation>P = T();</instantiation><system>system P;</system></nta>";

    // A model upload is the newXMLSystem3 command line followed by the XML as a payload closed by
    // a "." line.
    std::string load(const std::string& model) { return "newXMLSystem3\n" + model + "\n.\n"; }

    // As in the other sessions, the streams come before the server so they exist when it takes
    // references to them.
    struct CheckSession
    {
        explicit CheckSession(const std::string& input) : in(input), server(in, out) {}

        /** Serves the input, then rebuilds the model checker the end of input dropped. */
        ModelChecker& loaded()
        {
            EXPECT_EQ(server.run(), 0);
            server.ensureModelChecker();
            // Clears the load's answers so later checks see only what the call under test writes.
            out.str("");
            return *server.getModelCheckerSlot().get();
        }

        std::istringstream in;
        std::ostringstream out;
        Server server;
    };

    // Each test property must parse to exactly one entry; the job reports to the stream given,
    // normally the session output.
    base::Pointer<Job> parsedJob(ModelChecker& checker, const char* property, std::ostream& out)
    {
        base::Pointer<PropertyBuilder> builder = checker.newPropertyBuilder();
        builder->parse(property);
        EXPECT_EQ(builder->getProperties().size(), 1u) << property;
        return base::Pointer<Job>(new Job(builder->getProperties().front(), out));
    }
}

TEST(PropertyCheckTest, StatusThatIsNoVerdictWritesNothing)
{
    CheckSession session(load(model));
    ModelChecker& checker = session.loaded();
    // Each status that is not a verdict must raise Bug before any part of an answer is written.
    for (int32_t status : {int32_t(JOB_NOT_RUN), int32_t(JOB_RUNNING), 7}) {
        base::Pointer<Job> job = parsedJob(checker, "E<> P.B", session.out);
        job->setStatus(status);
        EXPECT_THROW(session.server.writeCheckAnswer(checker, *job), Bug) << status;
        EXPECT_EQ(session.out.str(), "") << status;
    }
}

TEST(PropertyCheckTest, TraceThatCannotBeRebuiltIsRefusedAlone)
{
    CheckSession session(load(model));
    ModelChecker& checker = session.loaded();
    base::Pointer<Job> job = parsedJob(checker, "E<> P.B", session.out);
    // A true verdict whose trace, empty and aimed at a constant-0 goal, cannot be rebuilt; the
    // refusal must come before any output.
    job->setStatus(JOB_TRUE);
    // A trace of no steps whose goal no state satisfies.
    job->addExpression(job->getFormula(), base::Pointer<Expression>(new Constant(0)));
    job->setTraces(base::Pointer<Trace>(new MTSTrace), base::Pointer<Trace>());
    try {
        session.server.writeCheckAnswer(checker, *job);
        FAIL() << "no exception";
    } catch (const ProtocolError& e) {
        EXPECT_STREQ(e.what(), "$Cannot_generate_trace");
    }
    EXPECT_EQ(session.out.str(), "");
}

TEST(PropertyCheckTest, ApproximateVerdictWithoutRebuildableTraceKeepsItsLetter)
{
    // For both approximate statuses the answer still carries the verdict letter and the "-1 0 "
    // line, instead of the refusal a true verdict gets.
    for (int32_t status : {JOB_MAYBE_TRUE, JOB_MAYBE_FALSE}) {
        CheckSession session(load(model));
        ModelChecker& checker = session.loaded();
        base::Pointer<Job> job = parsedJob(checker, "E<> P.B", session.out);
        job->setStatus(status);
        job->addExpression(job->getFormula(), base::Pointer<Expression>(new Constant(0)));
        job->setTraces(base::Pointer<Trace>(new MTSTrace), base::Pointer<Trace>());
        session.server.writeCheckAnswer(checker, *job);
        const std::string answer = session.out.str();
        EXPECT_NE(std::string::npos, answer.find(status == JOB_MAYBE_TRUE ? "M\n" : "N\n")) << answer;
        EXPECT_NE(std::string::npos, answer.find("-1 0 \n")) << answer;
    }
}

TEST(PropertyCheckTest, RefusedPropertyLeavesNoErrorsInTheModel)
{
    // P.C names a location template T does not have, so this modelCheck is refused; the model
    // loaded before it must not gain errors or warnings from it.
    CheckSession session(load(model) + "modelCheck\nE<> P.C\n.\n");
    ModelChecker& checker = session.loaded();
    EXPECT_FALSE(checker.getTimedAutomataSystem()->hasErrors());
    EXPECT_TRUE(checker.getTimedAutomataSystem()->getWarnings().empty());
}

TEST(PropertyCheckTest, ProgressTicksOncePerExploredState)
{
    // A holds i = 0..5, B i = 0..5 after the delay: twelve states.
    for (bool progress : {true, false}) {
        // Builds the system and checker directly rather than through the server, so the progress
        // option can be set on the options object the checker is given.
        ZALT::TimedAutomataSystem system;
        parseXMLBuffer(model, &system, true);
        ASSERT_FALSE(system.hasErrors());
        VerifierOptions options;
        options.progress = progress;
        base::Pointer<ModelChecker> checker(new ModelChecker(&system, &options));
        std::ostringstream out;
        base::Pointer<Job> job = parsedJob(*checker, "A[] true", out);
        checker->check(job.get());
        EXPECT_EQ(job->getStatus(), JOB_TRUE);
        // One tick per explored state gives 12 with progress on; with it off no ticks are counted
        // at all.
        EXPECT_EQ(job->getTotalTicks(), progress ? 12 : 0);
    }
}

TEST(PropertyCheckTest, ReportsBeforeAndAfterEveryCheck)
{
    CheckSession session("getSystemInfo\n" + load(model) + "modelCheck\nE<> P.B\n.\nmodelCheck\nA[] true\n.\n");
    ASSERT_EQ(session.server.run(), 0);
    const std::string text = session.out.str();
    // The system-info answer ends with the process and template names and three "." lines; the 11
    // characters of that match are skipped so that reading starts with the first check's output.
    const size_t loaded = text.find("\nP\nT\n.\n.\n.\n");
    ASSERT_NE(loaded, std::string::npos);
    std::istringstream lines(text.substr(loaded + 11));
    for (const char* answer : {"T", "T"}) {
        int records = 0;
        std::string line;
        // Reads progress records until another line appears; each check must start with a record
        // whose load figure is 0 and send at least two records before its "ok".
        while (std::getline(lines, line) && line == "progress") {
            std::string figures;
            std::getline(lines, figures);
            std::istringstream numbers(figures);
            long long load = -1;
            numbers >> load;
            if (records == 0) {
                EXPECT_EQ(load, 0);
            }
            ++records;
        }
        EXPECT_GE(records, 2);
        EXPECT_EQ(line, "ok");
        std::getline(lines, line);
        EXPECT_EQ(line, answer);
        std::getline(lines, line);
        EXPECT_EQ(line, ".");
        std::getline(lines, line);
        EXPECT_EQ(line, "-1 0 ");
    }
}

TEST(PropertyCheckTest, HiddenVariablesAreNotListed)
{
    // The shortest trace counts steps in "#depth", the fastest measures
    // time on "#tau"; neither is the model's.
    struct Case
    {
        const char* trace;
        const char* hidden;
        const char* variables;
        const char* clocks;
    } cases[] = {
        {"2", "#depth", "i \n.\n", "t(0) x \n.\n"},
        {"3", "#tau", "i \n.\n", "t(0) x \n.\n"},
    };
    for (const Case& c : cases) {
        // The trace option is set before the model is loaded so the checker is built with the
        // hidden variable.
        CheckSession session("setOptions\ntrace " + std::string(c.trace) + "\n.\n" + load(model));
        ModelChecker& checker = session.loaded();
        EXPECT_NE(checker.getSystem()->findVariable(c.hidden), nullptr) << c.hidden;
        // Drops that checker and uploads the model again with the option still set, so the output
        // holds only the answer whose listing is compared.
        session.server.resetModelChecker();
        session.in.clear();
        session.in.str(load(model));
        ASSERT_EQ(session.server.run(), 0);
        EXPECT_EQ(session.out.str(),
                  std::string("ok\n.\n1\n") + c.variables + c.clocks + "P\nT\n.\n.\n.\n")
            << c.hidden;
    }
}
