// Checking one property: the query is parsed against the loaded model, run
// as a job by the model checker, and answered with the verdict, the result
// text and the diagnostic trace rebuilt as a sequence of symbolic states.

#include "server/Server.h"
#include "server/StatisticalAnswer.h"

#include "base/Exceptions.h"
#include "checker/ModelChecker.h"
#include "filters/Path.h"
#include "model/TypeException.h"
#include "runtime/PropertyBuilder.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "server/AnswerBuffer.h"
#include "server/Job.h"
#include "server/ProtocolError.h"

#include <limits>
#include <sstream>
#include <vector>

namespace
{
    /**
     * Empties the model's error and warning lists when the command ends,
     * whichever way: errors of a refused property must not be reported
     * again by every later check.
     */
    class DiagnosticsReset
    {
    public:
        explicit DiagnosticsReset(ZALT::TimedAutomataSystem& model) : model(model) {}
        DiagnosticsReset(const DiagnosticsReset&) = delete;
        DiagnosticsReset& operator=(const DiagnosticsReset&) = delete;
        ~DiagnosticsReset()
        {
            model.clearErrors();
            model.clearWarnings();
        }

    private:
        ZALT::TimedAutomataSystem& model;
    };

    char verdictLetter(int32_t status)
    {
        switch (status) {
        case JOB_TRUE:
            return 'T';
        case JOB_FALSE:
            return 'F';
        case JOB_MAYBE_TRUE:
            return 'M';
        case JOB_MAYBE_FALSE:
            return 'N';
        case JOB_ERROR:
            return 'E';
        default:
            throw Bug("Internal error");
        }
    }

    /** The property types whose trace ends in a state of the job's first expression. */
    bool hasTraceGoal(int32_t type)
    {
        return type == PT_AG || type == PT_EF || type == PT_EG || type == PT_AF || type == PT_AG_ROBUST ||
               type == PT_EF_ROBUST;
    }

    /** Gives a state back to its pool when the scope ends. */
    struct PooledState
    {
        SymbolicState* state;
        ~PooledState() { state->recycle(); }
    };
}

void Server::modelCheck()
{
    ensureModelCheckerFor(Payload::Lines);
    std::ostringstream text;
    if (!readPayload(text)) {
        throw ProtocolError("Protocol violation when receiving property");
    }
    // Held for the command, even if a failure drops the cached one.
    base::Pointer<ModelChecker> checker(cachedModelChecker.get());
    ZALT::TimedAutomataSystem& model = *checker->getTimedAutomataSystem();
    DiagnosticsReset reset(model);

    base::Pointer<PropertyBuilder> builder = checker->newPropertyBuilder();
    try {
        builder->parse(text.str().c_str());
    } catch (const ZALT::TypeException& e) {
        // A query the parser refuses as a whole (too long a text).
        throw InputError(e.what());
    }
    if (model.hasErrors()) {
        throw InputError(model.getErrors().front().message);
    }
    const std::list<PropertyBuilder::entry_t>& properties = builder->getProperties();
    if (properties.size() != 1) {
        throw ProtocolError("$Can_only_handle_one_property_at_a_time");
    }

    base::Pointer<Job> job(new Job(properties.front(), out));
    // Ticks also come without the option when the process bounds them.
    job->setReporting(options.progress);
    if (options.progress) {
        job->refreshFigures();
        job->sendProgress();
    }
    checker->check(job.get());
    if (options.progress) {
        job->refreshFigures();
        job->sendProgress();
    }

    writeCheckAnswer(*checker, *job);
}

void Server::writeCheckAnswer(ModelChecker& checker, Job& job)
{
    // The whole answer is built before any of it is written: a failure on
    // the way leaves the error answer alone.
    AnswerBuffer answer(out);
    const char letter = verdictLetter(job.getStatus());
    out << "ok\n" << letter << '\n';
    writeResultBlock(checker, job);
    writeTraceBlock(checker, job);
    answer.commit();
}

namespace
{
    // The errors that ended a check with E, one per line: without them the
    // client would see the letter and nothing of why. A position is given
    // where the error has one (a run-time fault of a whole run has none).
    std::string errorText(const std::vector<ZALT::error_t>& errors)
    {
        std::ostringstream text;
        for (const ZALT::error_t& error : errors) {
            if (text.tellp() > 0) {
                text << '\n';
            }
            text << error.message;
            if (error.end != std::numeric_limits<int32_t>::max() && !error.startLine.path.empty()) {
                text << sourcePlace(error.startLine, error.start);
            }
        }
        return text.str();
    }
}

void Server::writeResultBlock(ModelChecker& checker, const AbstractJob& job)
{
    std::string result = checker.getResultText();
    if (result.empty() && job.getStatus() == JOB_ERROR) {
        result = errorText(checker.getTimedAutomataSystem()->getErrors());
    }
    if (!result.empty()) {
        out << "M ";
        for (char c : result) {
            if (c == '.') {
                out.put('.');
            }
            out.put(c);
        }
        out << "\\\n";
    }
    writeEscaped(statisticalResultText(job, options));
}

void Server::writeTraceBlock(ModelChecker& checker, Job& job)
{
    const base::Pointer<Trace>& resultTrace = job.getTrace();
    if (!resultTrace) {
        out << "-1 0 \n";
        return;
    }
    const base::Pointer<Trace>& loopTrace = job.getLoopTrace();
    base::Pointer<Trace> trace = concatTraces(resultTrace, loopTrace ? loopTrace : base::Pointer<Trace>(new NullTrace));
    base::Pointer<System> system = checker.getSystem();
    PooledState initial{system->getInitialState(nullptr)};
    base::Pointer<Expression> goal;
    if (hasTraceGoal(job.getType())) {
        goal = job.getExpression(0);
    }
    base::Pointer<Path> last = checker.getSymbolicTrace(initial.state, trace, goal);
    if (!last) {
        if (job.getType() == PT_AG_ROBUST || job.getType() == PT_EF_ROBUST || job.getStatus() == JOB_MAYBE_TRUE ||
            job.getStatus() == JOB_MAYBE_FALSE) {
            // Drift, or an over-approximation, reached the goal where no
            // exact run may: the verdict stands (it says as much), but there
            // is no exact trace to show.
            out << "-1 0 \n";
            return;
        }
        throw ProtocolError("$Cannot_generate_trace");
    }
    out << trace->length() << ' ' << (loopTrace ? loopTrace->length() : 0) << '\n';
    Path* node = Path::linkForward(last.get());
    node->getState()->writeState(out, true);
    while (node != last.get()) {
        node = node->getNext();
        const ConstEdgeArray edges = node->getEdges();
        out << edges.storageSize() - 1 << ' ';
        for (Edge* const* edge = edges.get(); *edge != nullptr; ++edge) {
            (*edge)->printNumbers(out);
        }
        out << "\n.\n";
        node->getState()->writeState(out, true);
    }
    out << "\n.\n";
}
