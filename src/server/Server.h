#ifndef KORVAL_SERVER_SERVER_H
#define KORVAL_SERVER_SERVER_H

#include "server/ModelCheckerSlot.h"
#include "checker/VerifierOptions.h"

#include "model/System.h"

class Job;
class System;
class SymbolicState;
class PublicState;
struct ClientStateText;

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

/**
 * The server process: reads commands from one client on a line protocol
 * and keeps, between commands, the options, the loaded model and the
 * cached model checker.
 *
 * Every answer starts with "ok" or "error". No client input ends the
 * process: refusals and failures a model or query can provoke are
 * answered as errors and the loop goes on; only internal inconsistencies
 * end it with status 1.
 */
class AbstractJob;

/** " (path, line L, column C)": where a position lies within its text. */
std::string sourcePlace(const ZALT::Positions::line_t& line, int32_t position);

class Server
{
public:
    /** Longest command line; longer lines are cut and the rest discarded. */
    static constexpr size_t MAX_COMMAND_LENGTH = 99;

    Server(std::istream& in, std::ostream& out);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    /** Writes the greeting, the lines "ok" and ".". */
    void greet();
    /** Serves commands until end of input or quit; returns the exit status. */
    int run();

    /**
     * Copies one payload, up to a line "." that follows a line feed of the
     * payload, to the destination. Carriage returns are dropped. False at
     * end of input before the end marker.
     */
    bool readPayload(std::ostream& destination);
    /** Writes the text with every "." doubled, then "." and a line feed. */
    void writeEscaped(const std::string& text);
    /**
     * Writes one diagnostic per record: the kind word, the escaped path of
     * its start line, "startLine startColumn endLine endColumn" (columns
     * from 1) and the escaped message.
     */
    void writeDiagnostics(const char* kind, const std::vector<ZALT::error_t>& diagnostics);
    /** Writes each name followed by a blank on one line, then the line ".". */
    void writeNames(const std::vector<std::string>& names);
    /** Writes an error answer: the line "error" and the escaped message. */
    void writeError(const std::string& message);

    /**
     * Answers the failure that is being handled (call only from a catch
     * block). False when it is an internal inconsistency after which the
     * process must end with status 1.
     */
    bool answerFailure();

    /**
     * The answer of a finished check: "ok", the verdict letter, the result
     * block and the trace block, written only once all of it is built.
     * Throws Bug "Internal error" for a status that is no verdict.
     */
    void writeCheckAnswer(ModelChecker& checker, Job& job);

    /** Drops the cached model checker. */
    void resetModelChecker();
    /** Makes sure a model checker exists; "No system received" without a model. */
    void ensureModelChecker();

    /**
     * Writes the state text of a symbolic state: the zone as its minimal
     * constraint graph with zoneFormat 1, as every finite constraint with 0.
     */
    void writeSymbolicState(PublicState& state);

    VerifierOptions& getOptions() noexcept { return options; }
    std::ostream& getOutput() noexcept { return out; }
    int32_t getZoneFormat() const noexcept { return zoneFormat; }
    const ModelCheckerSlot& getModelCheckerSlot() const noexcept { return cachedModelChecker; }
    bool usesOldSyntax() const noexcept { return useOldSyntax; }

    // Command handlers, looked up through the command table.
    void version();
    void setOptions();
    void getSystemInfo();
    void getOptionsInfo();
    void newXMLSystem2();
    void newXMLSystem3();
    void getInitialState();
    void getTransitions();
    void concreteGetInitial();
    void concreteGetSuccessor();
    void concreteModelCheck();
    void modelCheck();

private:
    /** How the payload of a command ends, so it can be skipped when refused. */
    enum class Payload
    {
        None,
        Lines,            // up to a line "."
        SymbolicState     // locations, constraint records, variables
    };

    /** Longest option line of setOptions; longer lines are cut and the rest discarded. */
    static constexpr size_t MAX_OPTION_LINE_LENGTH = 98;

    bool readCommandLine(std::string& line);
    bool readOptionLine(std::string& line);
    void skipOptionLines();
    void applyOptionLine(const std::string& line);
    void applyOption(int32_t code, const char* value);
    void setStatisticalOptions(const char* value);
    int nextPayloadChar();
    /**
     * The text up to and including the first "." that stands alone at the
     * end of a line: a line "." or a blank-separated "." before the line
     * feed, never the point of a number such as "1." (carriage returns
     * dropped); false when the input ends first.
     */
    bool readDotTerminated(std::string& text);
    void skipSymbolicState();
    /** The client's state text, split by its structure; false when the input ends inside it. */
    bool readStateText(ClientStateText& text);
    /**
     * A pooled state holding the state the client sent. Refused, once all
     * of its text is read, with "$State_inconsistent_with_current_system"
     * when it does not fit the model or a bound is out of range, with "Bad
     * integer value" for a missing or malformed number, and with
     * "$Protocol_violation_when_receiving_state" at end of input.
     */
    SymbolicState* readSymbolicState(System& system);
    void skipPayload(Payload payload);
    /** ensureModelChecker; when it refuses, the command's payload is consumed first. */
    void ensureModelCheckerFor(Payload payload);
    /** Both loading commands; the version only shapes the success answer. */
    void loadSystem(int version);
    /** Loading steps from parsing the document to the answer. */
    void loadDocument(const std::string& document, int version);
    /** "ok", the errors and warnings of a model that cannot be used, "." and "0". */
    void writeModelDiagnostics(const ZALT::TimedAutomataSystem& model);
    /** The success answer of loading: warnings, names of variables and clocks, one block per process. */
    void writeSystemDescription(const ZALT::TimedAutomataSystem& model, const System& system, int version);
    /** Drops the model checker and the loaded model. */
    void dropModel();
    /** The result block of a check: the checker's result text, ended by the line ".". */
    void writeResultBlock(ModelChecker& checker, const AbstractJob& job);
    /** The trace block: "-1 0 " without a trace, else its length and the rebuilt states and steps. */
    void writeTraceBlock(ModelChecker& checker, Job& job);

    std::istream& in;
    std::ostream& out;
    VerifierOptions options;
    int32_t zoneFormat = 1;
    std::unique_ptr<ZALT::TimedAutomataSystem> currentSystem;
    ModelCheckerSlot cachedModelChecker;
    bool useOldSyntax;
};

#endif
