/*
 * Declares AbstractBuilder so that a concrete parser builder can derive from it and override only
 * the ParserBuilder operations its input needs. Each operation carries override, so the compiler
 * rejects any declaration whose signature drifts from ParserBuilder's. The protected position is
 * the class's only state: setPosition writes it and derived builders can read it. The include
 * guard keeps repeated inclusion to one definition.
 */
#ifndef KORVAL_PARSER_ABSTRACTBUILDER_H
#define KORVAL_PARSER_ABSTRACTBUILDER_H

#include "model/Position.h"
#include "parser/NotSupportedException.h"
#include "parser/ParserBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZALT
{
    /**
     * The base of every builder: keeps the current source range and gives
     * each operation a default. setPosition stores the range, isType
     * answers false, done does nothing; every other operation throws
     * NotSupportedException with its name ("typeBool is not supported", or
     * the bare name for the system-level operations). Reporting itself
     * (addPosition, handleError, handleWarning) and two query operations
     * stay for the concrete builders.
     */
    class AbstractBuilder : public ParserBuilder
    {
    public:
        AbstractBuilder() = default;

        using ParserBuilder::handleError;
        using ParserBuilder::handleWarning;

        /**
         * Formats like printf into 256 bytes (the result is cut to 255
         * characters) and reports it with handleError. The format is always
         * a fixed text of the caller: text from elsewhere (an exception's
         * message, a syntax error) goes in as data, handleError("%s", text).
         */
        void handleError(const char* format, ...) __attribute__((format(printf, 2, 3)));
        /** As handleError(format, ...), reported with handleWarning. */
        void handleWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));

        /* Converts both bounds to int32_t before storing, so bounds above 2147483647 do not keep
           their value; the range stays until the next call. */
        void setPosition(uint32_t start, uint32_t end) override;
        /* The default never reads name, so callers may pass any pointer, null included, and still
           get false. */
        bool isType(const char* name) override;
        /* From here to procPriority, a derived override must repeat the parameter list exactly; a
           mismatch declares a new function instead, and adding override turns that into a compile
           error. */
        void typeDuplicate() override;
        void typePop() override;
        /* The int32_t prefix arguments here and below pass through the defaults unread. */
        void typeBool(int32_t prefix) override;
        void typeInt(int32_t prefix) override;
        void typeBoundedInt(int32_t prefix) override;
        void typeChannel(int32_t prefix) override;
        void typeClock() override;
        void typeVoid() override;
        /* Both array operations take an unsigned count n that the defaults never check. */
        void typeArrayOfSize(uint32_t n) override;
        void typeArrayOfType(uint32_t n) override;
        void typeScalar(int32_t prefix) override;
        void typeName(int32_t prefix, const char* name) override;
        void typeStruct(int32_t prefix, uint32_t n) override;
        void structField(const char* name) override;
        void declTypeDef(const char* name) override;
        void declVar(const char* name, bool hasInit) override;
        void declInitialieserList(uint32_t n) override;
        void declFieldInit(const char* name) override;
        void declProgress(bool hasGuard) override;
        /* The six gantt operations are separate overrides: a builder implementing some of them
           still throws on the others. */
        void ganttDeclStart(const char* name) override;
        void ganttDeclSelect(const char* name) override;
        void ganttDeclEnd() override;
        void ganttStart() override;
        void ganttEntrySelect(const char* name) override;
        void ganttEntryEnd() override;
        void declParameter(const char* name, bool isReference) override;
        void declFuncBegin(const char* name) override;
        void declFuncEnd() override;
        /* procBegin alone takes std::string references for type and mode; the other text arguments
           are C strings. */
        void procBegin(const char* name, bool isTimedAutomaton, const std::string& type, const std::string& mode) override;
        void procEnd() override;
        void procState(const char* name, bool hasInvariant, bool hasRate) override;
        void procStateCommit(const char* name) override;
        void procStateUrgent(const char* name) override;
        void procStateInit(const char* name) override;
        void procEdgeBegin(const char* source, const char* target, bool controllable, const char* actionName) override;
        void procEdgeEnd(const char* source, const char* target) override;
        void procSelect(const char* name) override;
        void procGuard() override;
        void procSync(int32_t direction) override;
        void procUpdate() override;
        void procProb() override;
        void procBranchpoint(const char* name) override;
        void procInstanceLine() override;
        void instanceName(const char* name, bool isTemplateInstance) override;
        void instanceNameBegin(const char* name) override;
        void instancNameEnd(const char* name, uint32_t n) override;
        /* procMessage, procCondition and procLscUpdate each have two overloads, overridden
           separately; overriding one in a derived class hides the other for calls made through the
           derived type unless a using declaration brings it back. */
        void procMessage(const char* source, const char* target, int32_t location, bool prechart) override;
        void procMessage(int32_t direction) override;
        /* anchors is taken by value, so each call copies or moves the whole vector into the
           parameter. */
        void procCondition(std::vector<std::string> anchors, int32_t location, bool prechart, bool hot) override;
        void procCondition() override;
        void procLscUpdate(const char* anchor, int32_t location, bool prechart) override;
        void procLscUpdate() override;
        void hasPrechart(bool flag) override;
        /* Statement operations; the defaults keep no nesting, so begin and end calls are not
           matched against each other. */
        void blockBegin() override;
        void blockEnd() override;
        void emptyStatement() override;
        void forBegin() override;
        void forEnd() override;
        void iterationBegin(const char* name) override;
        void iterationEnd(const char* name) override;
        void whileBegin() override;
        void whileEnd() override;
        void doWhileBegin() override;
        void doWhileEnd() override;
        void ifBegin() override;
        void ifElse() override;
        void ifEnd(bool hasElse) override;
        void breakStatement() override;
        void continueStatement() override;
        void switchStatement() override;
        void switchEnd() override;
        void caseBegin() override;
        void caseEnd() override;
        void defaultBegin() override;
        void defaultEnd() override;
        void exprStatement() override;
        void returnStatement(bool hasValue) override;
        void assertStatement() override;
        /* Expression operations, one call per construct; the defaults ignore every kind, value and
           count passed in. */
        void exprFalse() override;
        void exprTrue() override;
        void exprDouble(double value) override;
        void exprId(const char* name) override;
        void exprNar(int32_t value) override;
        void exprCallBegin() override;
        void exprCallEnd(uint32_t n) override;
        void exprArray() override;
        void exprPostIncrement() override;
        void exprPreIncrement() override;
        void exprPostDecrement() override;
        void exprPreDecrement() override;
        void exprAssignment(Constants::kind_t kind) override;
        void exprUnary(Constants::kind_t kind) override;
        void exprBinary(Constants::kind_t kind) override;
        void exprNary(Constants::kind_t kind, uint32_t n) override;
        void exprScenario(const char* name) override;
        void exprTernary(Constants::kind_t kind, bool firstIsTrue) override;
        void exprInlineIf() override;
        void exprComma() override;
        void exprDot(const char* name) override;
        void exprDeadlock() override;
        void exprForAllBegin(const char* name) override;
        void exprForAllEnd(const char* name) override;
        void exprExistsBegin(const char* name) override;
        void exprExistsEnd(const char* name) override;
        void exprSumBegin(const char* name) override;
        void exprSumEnd(const char* name) override;
        /* exprSync and declIO give only their bare names when they throw, unlike their neighbours. */
        void exprSync(int32_t role) override;
        void declIO(const char* name, uint32_t parameterCount, uint32_t channelCount) override;
        void exprProbaQualitative(int32_t boundKind, int32_t pathMarker, Constants::kind_t comparison, double threshold) override;
        void exprProbaCompare(int32_t boundKind1, int32_t pathMarker1, int32_t boundKind2, int32_t pathMarker2) override;
        void exprProbaExpected(int32_t boundKind, const char* aggregate) override;
        void exprBuiltinFunction1(Constants::kind_t kind) override;
        /* The second exprMitlUntil overload adds lower and upper bounds; both defaults throw the
           same text. */
        void exprMitlUntil() override;
        void exprMitlUntil(int32_t lower, int32_t upper) override;
        void exprMitlRelease(int32_t lower, int32_t upper) override;
        void exprMitlDisj() override;
        void exprMitlConj() override;
        void exprMitlNext() override;
        void exprMitlAtom() override;
        void instantiationBegin(const char* name, uint32_t parameterCount, const char* templateName) override;
        void instantiationEnd(const char* name, uint32_t parameterCount, const char* templateName, uint32_t argumentCount) override;
        void process(const char* name) override;
        void done() override;
        void property() override;
        void scenario(const char* name) override;
        /* parse is declared with an int32_t result, yet its default only throws, so a caller gets
           a value only from an override. */
        int32_t parse(const char* text) override;
        /* These seven hooks, like property, throw with their bare names. */
        void beforeUpdate() override;
        void afterUpdate() override;
        void beginChanPriority() override;
        void addChanPriority(char separator) override;
        void defaultChanPriority() override;
        void incProcPriority() override;
        void procPriority(const char* name) override;

    protected:
        /** The current source range; no source position until set. */
        position_t position;
    };
}

#endif
