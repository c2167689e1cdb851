/*
 * Implements every ParserBuilder callback by writing it down instead of building anything, so a
 * test can compare the exact order of operations a parser makes against a list of expected
 * strings. Each override formats its arguments through the `arg` overloads into one line and hands
 * it to the private `record`, which appends it to the public `calls` vector. `callsOf` and
 * `callsWithoutPositions` read that vector back, filtered by operation name or with position
 * updates removed. `isType` is the one callback whose answer steers the parser, and it reads
 * `typeNames`, so a test fills that set before parsing. Nothing here clears `calls`; lines
 * accumulate until a test empties the vector itself.
 */
#ifndef KORVAL_TESTS_PARSER_RECORDINGBUILDER_H
#define KORVAL_TESTS_PARSER_RECORDINGBUILDER_H

#include "parser/ParserBuilder.h"

#include <charconv>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace parser_test
{
    /**
     * A builder that builds nothing: every operation appends one line to
     * `calls`, its name and its arguments, as in setPosition(3, 5),
     * exprId("x"), declVar("v", true). Texts are quoted, flags are true or
     * false, kinds and codes are numbers. isType answers true for the
     * names in `typeNames`; parse answers 0.
     */
    class RecordingBuilder : public ZALT::ParserBuilder
    {
    public:
        // One line per callback in call order, e.g. exprNar(10) then exprProbaExpected(1, "max");
        // tests read and may clear it directly.
        std::vector<std::string> calls;
        // Names for which isType answers true; empty by default, so every name is then treated as
        // not a type.
        std::set<std::string> typeNames;

        /** The recorded lines that begin with the operation's name and "(". */
        std::vector<std::string> callsOf(const std::string& operation) const
        {
            // Matching on the name plus "(" lets overloads share one query: callsOf("procMessage")
            // returns both procMessage("a", "b", 2, true) and procMessage(1). A recorded line
            // shorter than the prefix is compared whole and cannot match.
            std::vector<std::string> found;
            for (const std::string& call : calls) {
                if (call.compare(0, operation.size() + 1, operation + "(") == 0) {
                    found.push_back(call);
                }
            }
            return found;
        }

        /** The recorded lines without the setPosition calls. */
        std::vector<std::string> callsWithoutPositions() const
        {
            std::vector<std::string> found;
            for (const std::string& call : calls) {
                // Twelve is the length of "setPosition("; addPosition lines are kept.
                if (call.compare(0, 12, "setPosition(") != 0) {
                    found.push_back(call);
                }
            }
            return found;
        }

        // A null text records as the bare word null, unquoted, so it cannot be confused with a
        // quoted "null" text; a procEdgeBegin without an action name therefore ends in ", null)".
        static std::string arg(const char* text) { return text == nullptr ? "null" : quoted(text); }
        static std::string arg(const std::string& text) { return quoted(text); }
        // Flags print as words, so declVar("v", true) reads as recorded.
        static std::string arg(bool flag) { return flag ? "true" : "false"; }
        // A single character is quoted like a text: addChanPriority(',') records
        // addChanPriority(",").
        static std::string arg(char c) { return quoted(std::string(1, c)); }
        static std::string arg(int32_t number) { return std::to_string(number); }
        static std::string arg(uint32_t number) { return std::to_string(number); }
        // Kinds are cast to int and recorded as numbers, e.g. exprUnary(50) or exprNary(94, 2).
        static std::string arg(ZALT::Constants::kind_t kind) { return std::to_string(static_cast<int>(kind)); }
        static std::string arg(double value)
        {
            // std::to_chars without a format writes the shortest text that reads back to the same
            // double, so 0.5 records as 0.5 and 0.25 as 0.25; it writes no terminator, so the
            // string ends at result.ptr. 32 characters is more than that shortest form needs.
            char text[32];
            const auto result = std::to_chars(text, text + sizeof(text), value);
            return std::string(text, result.ptr);
        }
        static std::string arg(const std::vector<std::string>& texts)
        {
            // Renders as ["a", "b"]; an empty vector gives "[]".
            std::string list = "[";
            for (size_t i = 0; i < texts.size(); ++i) {
                list += (i == 0 ? "" : ", ") + quoted(texts[i]);
            }
            return list + "]";
        }

        void addPosition(uint32_t position, uint32_t offset, uint32_t line, const std::string& path) override
        {
            // All four numbers and the path are recorded; callsWithoutPositions keeps these lines.
            record(std::string("addPosition(") + arg(position) + ", " + arg(offset) + ", " + arg(line) + ", " +
                   arg(path) + ")");
        }

        void setPosition(uint32_t start, uint32_t end) override
        {
            // Recorded like any other call, which is why tests that compare whole sequences filter
            // these lines out.
            record(std::string("setPosition(") + arg(start) + ", " + arg(end) + ")");
        }

        // The message is recorded quoted; tests such as the query grammar test look for a line
        // starting with handleError( at the end of the sequence.
        void handleError(const std::string& text) override { record(std::string("handleError(") + arg(text) + ")"); }

        void handleWarning(const std::string& text) override
        {
            record(std::string("handleWarning(") + arg(text) + ")");
        }

        bool isType(const char* name) override
        {
            // The question is recorded before it is answered, so the line appears whether the
            // answer is true or false.
            record(std::string("isType(") + arg(name) + ")");
            return typeNames.count(name) != 0;
        }

        // Operations without arguments record their name with empty parentheses.
        void typeDuplicate() override { record("typeDuplicate()"); }

        void typePop() override { record("typePop()"); }

        // The prefix is recorded as a plain number, e.g. typeBool(0).
        void typeBool(int32_t prefix) override { record(std::string("typeBool(") + arg(prefix) + ")"); }

        void typeInt(int32_t prefix) override { record(std::string("typeInt(") + arg(prefix) + ")"); }

        void typeBoundedInt(int32_t prefix) override { record(std::string("typeBoundedInt(") + arg(prefix) + ")"); }

        void typeChannel(int32_t prefix) override { record(std::string("typeChannel(") + arg(prefix) + ")"); }

        void typeClock() override { record("typeClock()"); }

        void typeVoid() override { record("typeVoid()"); }

        void typeArrayOfSize(uint32_t n) override { record(std::string("typeArrayOfSize(") + arg(n) + ")"); }

        void typeArrayOfType(uint32_t n) override { record(std::string("typeArrayOfType(") + arg(n) + ")"); }

        void typeScalar(int32_t prefix) override { record(std::string("typeScalar(") + arg(prefix) + ")"); }

        // Records typeName(prefix, "name").
        void typeName(int32_t prefix, const char* name) override
        {
            record(std::string("typeName(") + arg(prefix) + ", " + arg(name) + ")");
        }

        void typeStruct(int32_t prefix, uint32_t n) override
        {
            record(std::string("typeStruct(") + arg(prefix) + ", " + arg(n) + ")");
        }

        void structField(const char* name) override { record(std::string("structField(") + arg(name) + ")"); }

        void declTypeDef(const char* name) override { record(std::string("declTypeDef(") + arg(name) + ")"); }

        // Records declVar("v", true) when the declaration has an initialiser.
        void declVar(const char* name, bool hasInit) override
        {
            record(std::string("declVar(") + arg(name) + ", " + arg(hasInit) + ")");
        }

        void declInitialieserList(uint32_t n) override { record(std::string("declInitialieserList(") + arg(n) + ")"); }

        void declFieldInit(const char* name) override { record(std::string("declFieldInit(") + arg(name) + ")"); }

        void declProgress(bool hasGuard) override { record(std::string("declProgress(") + arg(hasGuard) + ")"); }

        void ganttDeclStart(const char* name) override { record(std::string("ganttDeclStart(") + arg(name) + ")"); }

        void ganttDeclSelect(const char* name) override { record(std::string("ganttDeclSelect(") + arg(name) + ")"); }

        void ganttDeclEnd() override { record("ganttDeclEnd()"); }

        void ganttStart() override { record("ganttStart()"); }

        void ganttEntrySelect(const char* name) override { record(std::string("ganttEntrySelect(") + arg(name) + ")"); }

        void ganttEntryEnd() override { record("ganttEntryEnd()"); }

        void declParameter(const char* name, bool isReference) override
        {
            record(std::string("declParameter(") + arg(name) + ", " + arg(isReference) + ")");
        }

        void declFuncBegin(const char* name) override { record(std::string("declFuncBegin(") + arg(name) + ")"); }

        void declFuncEnd() override { record("declFuncEnd()"); }

        // The type and mode strings are quoted like names.
        void procBegin(const char* name, bool isTimedAutomaton, const std::string& type,
                       const std::string& mode) override
        {
            record(std::string("procBegin(") + arg(name) + ", " + arg(isTimedAutomaton) + ", " + arg(type) + ", " +
                   arg(mode) + ")");
        }

        void procEnd() override { record("procEnd()"); }

        // Two flags follow the name: procState("s", true, false).
        void procState(const char* name, bool hasInvariant, bool hasRate) override
        {
            record(std::string("procState(") + arg(name) + ", " + arg(hasInvariant) + ", " + arg(hasRate) + ")");
        }

        void procStateCommit(const char* name) override { record(std::string("procStateCommit(") + arg(name) + ")"); }

        void procStateUrgent(const char* name) override { record(std::string("procStateUrgent(") + arg(name) + ")"); }

        void procStateInit(const char* name) override { record(std::string("procStateInit(") + arg(name) + ")"); }

        // Source, target and action name go through the const char* overload, so a missing action
        // prints as null.
        void procEdgeBegin(const char* source, const char* target, bool controllable, const char* actionName) override
        {
            record(std::string("procEdgeBegin(") + arg(source) + ", " + arg(target) + ", " + arg(controllable) + ", " +
                   arg(actionName) + ")");
        }

        void procEdgeEnd(const char* source, const char* target) override
        {
            record(std::string("procEdgeEnd(") + arg(source) + ", " + arg(target) + ")");
        }

        void procSelect(const char* name) override { record(std::string("procSelect(") + arg(name) + ")"); }

        void procGuard() override { record("procGuard()"); }

        void procSync(int32_t direction) override { record(std::string("procSync(") + arg(direction) + ")"); }

        void procUpdate() override { record("procUpdate()"); }

        void procProb() override { record("procProb()"); }

        void procBranchpoint(const char* name) override { record(std::string("procBranchpoint(") + arg(name) + ")"); }

        void procInstanceLine() override { record("procInstanceLine()"); }

        void instanceName(const char* name, bool isTemplateInstance) override
        {
            record(std::string("instanceName(") + arg(name) + ", " + arg(isTemplateInstance) + ")");
        }

        void instanceNameBegin(const char* name) override
        {
            record(std::string("instanceNameBegin(") + arg(name) + ")");
        }

        void instancNameEnd(const char* name, uint32_t n) override
        {
            record(std::string("instancNameEnd(") + arg(name) + ", " + arg(n) + ")");
        }

        // Shares its name with the one-argument overload below; the argument count tells the lines
        // apart.
        void procMessage(const char* source, const char* target, int32_t location, bool prechart) override
        {
            record(std::string("procMessage(") + arg(source) + ", " + arg(target) + ", " + arg(location) + ", " +
                   arg(prechart) + ")");
        }

        // Records procMessage(direction) only.
        void procMessage(int32_t direction) override { record(std::string("procMessage(") + arg(direction) + ")"); }

        // The anchors are recorded as a bracketed quoted list, e.g. procCondition(["a", "b"], 2,
        // false, true).
        void procCondition(std::vector<std::string> anchors, int32_t location, bool prechart, bool hot) override
        {
            record(std::string("procCondition(") + arg(anchors) + ", " + arg(location) + ", " + arg(prechart) + ", " +
                   arg(hot) + ")");
        }

        // The argument-less overload records procCondition().
        void procCondition() override { record("procCondition()"); }

        // Like procMessage, the two procLscUpdate overloads differ only in their arguments.
        void procLscUpdate(const char* anchor, int32_t location, bool prechart) override
        {
            record(std::string("procLscUpdate(") + arg(anchor) + ", " + arg(location) + ", " + arg(prechart) + ")");
        }

        void procLscUpdate() override { record("procLscUpdate()"); }

        void hasPrechart(bool flag) override { record(std::string("hasPrechart(") + arg(flag) + ")"); }

        void blockBegin() override { record("blockBegin()"); }

        void blockEnd() override { record("blockEnd()"); }

        void emptyStatement() override { record("emptyStatement()"); }

        void forBegin() override { record("forBegin()"); }

        void forEnd() override { record("forEnd()"); }

        void iterationBegin(const char* name) override { record(std::string("iterationBegin(") + arg(name) + ")"); }

        void iterationEnd(const char* name) override { record(std::string("iterationEnd(") + arg(name) + ")"); }

        void whileBegin() override { record("whileBegin()"); }

        void whileEnd() override { record("whileEnd()"); }

        void doWhileBegin() override { record("doWhileBegin()"); }

        void doWhileEnd() override { record("doWhileEnd()"); }

        void ifBegin() override { record("ifBegin()"); }

        void ifElse() override { record("ifElse()"); }

        void ifEnd(bool hasElse) override { record(std::string("ifEnd(") + arg(hasElse) + ")"); }

        void breakStatement() override { record("breakStatement()"); }

        void continueStatement() override { record("continueStatement()"); }

        void switchStatement() override { record("switchStatement()"); }

        void switchEnd() override { record("switchEnd()"); }

        void caseBegin() override { record("caseBegin()"); }

        void caseEnd() override { record("caseEnd()"); }

        void defaultBegin() override { record("defaultBegin()"); }

        void defaultEnd() override { record("defaultEnd()"); }

        void exprStatement() override { record("exprStatement()"); }

        void returnStatement(bool hasValue) override { record(std::string("returnStatement(") + arg(hasValue) + ")"); }

        void assertStatement() override { record("assertStatement()"); }

        void exprFalse() override { record("exprFalse()"); }

        void exprTrue() override { record("exprTrue()"); }

        // Goes through the shortest round-trip formatting of arg(double).
        void exprDouble(double value) override { record(std::string("exprDouble(") + arg(value) + ")"); }

        void exprId(const char* name) override { record(std::string("exprId(") + arg(name) + ")"); }

        // Records the integer as decimal: exprNar(100).
        void exprNar(int32_t value) override { record(std::string("exprNar(") + arg(value) + ")"); }

        void exprCallBegin() override { record("exprCallBegin()"); }

        void exprCallEnd(uint32_t n) override { record(std::string("exprCallEnd(") + arg(n) + ")"); }

        void exprArray() override { record("exprArray()"); }

        void exprPostIncrement() override { record("exprPostIncrement()"); }

        void exprPreIncrement() override { record("exprPreIncrement()"); }

        void exprPostDecrement() override { record("exprPostDecrement()"); }

        void exprPreDecrement() override { record("exprPreDecrement()"); }

        void exprAssignment(ZALT::Constants::kind_t kind) override
        {
            record(std::string("exprAssignment(") + arg(kind) + ")");
        }

        void exprUnary(ZALT::Constants::kind_t kind) override { record(std::string("exprUnary(") + arg(kind) + ")"); }

        void exprBinary(ZALT::Constants::kind_t kind) override { record(std::string("exprBinary(") + arg(kind) + ")"); }

        // Records the kind and the operand count: exprNary(94, 2).
        void exprNary(ZALT::Constants::kind_t kind, uint32_t n) override
        {
            record(std::string("exprNary(") + arg(kind) + ", " + arg(n) + ")");
        }

        void exprScenario(const char* name) override { record(std::string("exprScenario(") + arg(name) + ")"); }

        void exprTernary(ZALT::Constants::kind_t kind, bool firstIsTrue) override
        {
            record(std::string("exprTernary(") + arg(kind) + ", " + arg(firstIsTrue) + ")");
        }

        void exprInlineIf() override { record("exprInlineIf()"); }

        void exprComma() override { record("exprComma()"); }

        void exprDot(const char* name) override { record(std::string("exprDot(") + arg(name) + ")"); }

        void exprDeadlock() override { record("exprDeadlock()"); }

        void exprForAllBegin(const char* name) override { record(std::string("exprForAllBegin(") + arg(name) + ")"); }

        void exprForAllEnd(const char* name) override { record(std::string("exprForAllEnd(") + arg(name) + ")"); }

        void exprExistsBegin(const char* name) override { record(std::string("exprExistsBegin(") + arg(name) + ")"); }

        void exprExistsEnd(const char* name) override { record(std::string("exprExistsEnd(") + arg(name) + ")"); }

        void exprSumBegin(const char* name) override { record(std::string("exprSumBegin(") + arg(name) + ")"); }

        void exprSumEnd(const char* name) override { record(std::string("exprSumEnd(") + arg(name) + ")"); }

        void exprSync(int32_t role) override { record(std::string("exprSync(") + arg(role) + ")"); }

        void declIO(const char* name, uint32_t parameterCount, uint32_t channelCount) override
        {
            record(std::string("declIO(") + arg(name) + ", " + arg(parameterCount) + ", " + arg(channelCount) + ")");
        }

        // The comparison is a kind and so a number, the threshold a double:
        // exprProbaQualitative(1, 70, 17, 0.25).
        void exprProbaQualitative(int32_t boundKind, int32_t pathMarker, ZALT::Constants::kind_t comparison,
                                  double threshold) override
        {
            record(std::string("exprProbaQualitative(") + arg(boundKind) + ", " + arg(pathMarker) + ", " +
                   arg(comparison) + ", " + arg(threshold) + ")");
        }

        // The until flag records as true or false: exprProbaQuantitative(2, 70, true).
        void exprProbaQuantitative(int32_t boundKind, int32_t pathMarker, bool untilForm) override
        {
            record(std::string("exprProbaQuantitative(") + arg(boundKind) + ", " + arg(pathMarker) + ", " +
                   arg(untilForm) + ")");
        }

        // Four numbers, bound kind and path marker for each side in turn: exprProbaCompare(1, 69,
        // 2, 70).
        void exprProbaCompare(int32_t boundKind1, int32_t pathMarker1, int32_t boundKind2, int32_t pathMarker2) override
        {
            record(std::string("exprProbaCompare(") + arg(boundKind1) + ", " + arg(pathMarker1) + ", " +
                   arg(boundKind2) + ", " + arg(pathMarker2) + ")");
        }

        // The aggregate name is quoted: exprProbaExpected(1, "max").
        void exprProbaExpected(int32_t boundKind, const char* aggregate) override
        {
            record(std::string("exprProbaExpected(") + arg(boundKind) + ", " + arg(aggregate) + ")");
        }

        void exprBuiltinFunction1(ZALT::Constants::kind_t kind) override
        {
            record(std::string("exprBuiltinFunction1(") + arg(kind) + ")");
        }

        // Both exprMitlUntil overloads record under one name; a grammar run for "p U[2;5] q"
        // yields exprMitlUntil(2, 5) followed by exprMitlUntil().
        void exprMitlUntil() override { record("exprMitlUntil()"); }

        void exprMitlUntil(int32_t lower, int32_t upper) override
        {
            record(std::string("exprMitlUntil(") + arg(lower) + ", " + arg(upper) + ")");
        }

        void exprMitlRelease(int32_t lower, int32_t upper) override
        {
            record(std::string("exprMitlRelease(") + arg(lower) + ", " + arg(upper) + ")");
        }

        void exprMitlDisj() override { record("exprMitlDisj()"); }

        void exprMitlConj() override { record("exprMitlConj()"); }

        void exprMitlNext() override { record("exprMitlNext()"); }

        void exprMitlAtom() override { record("exprMitlAtom()"); }

        // Five numbers in parameter order, e.g. exprSimulate(10, 1, 2, 1, 3).
        void exprSimulate(int32_t runs, int32_t boundKind, int32_t count, int32_t withPredicate,
                          int32_t filterCount) override
        {
            record(std::string("exprSimulate(") + arg(runs) + ", " + arg(boundKind) + ", " + arg(count) + ", " +
                   arg(withPredicate) + ", " + arg(filterCount) + ")");
        }

        void instantiationBegin(const char* name, uint32_t parameterCount, const char* templateName) override
        {
            record(std::string("instantiationBegin(") + arg(name) + ", " + arg(parameterCount) + ", " +
                   arg(templateName) + ")");
        }

        // The template name may be null and then records as null.
        void instantiationEnd(const char* name, uint32_t parameterCount, const char* templateName,
                              uint32_t argumentCount) override
        {
            record(std::string("instantiationEnd(") + arg(name) + ", " + arg(parameterCount) + ", " +
                   arg(templateName) + ", " + arg(argumentCount) + ")");
        }

        void process(const char* name) override { record(std::string("process(") + arg(name) + ")"); }

        void done() override { record("done()"); }

        // One property() line per completed query.
        void property() override { record("property()"); }

        void scenario(const char* name) override { record(std::string("scenario(") + arg(name) + ")"); }

        // Records the text and reports success with 0; nothing is parsed.
        int32_t parse(const char* text) override
        {
            record(std::string("parse(") + arg(text) + ")");
            return 0;
        }

        void beforeUpdate() override { record("beforeUpdate()"); }

        void afterUpdate() override { record("afterUpdate()"); }

        void beginChanPriority() override { record("beginChanPriority()"); }

        void addChanPriority(char separator) override
        {
            record(std::string("addChanPriority(") + arg(separator) + ")");
        }

        void defaultChanPriority() override { record("defaultChanPriority()"); }

        void incProcPriority() override { record("incProcPriority()"); }

        void procPriority(const char* name) override { record(std::string("procPriority(") + arg(name) + ")"); }

    private:
        // Wraps the text in double quotes, inserting it verbatim.
        static std::string quoted(const std::string& text) { return "\"" + text + "\""; }

        // Takes the line by value and moves it into calls, so each callback builds its string
        // once.
        void record(std::string call) { calls.push_back(std::move(call)); }
    };
} // namespace parser_test

#endif
