#ifndef KORVAL_PARSER_PARSERBUILDER_H
#define KORVAL_PARSER_PARSERBUILDER_H

#include "model/Constants.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZALT
{
    /**
     * What the readers of model and query text (scanner, grammar, XML
     * reader) call while they read: every construct ends in calls of these
     * operations, in postfix order, so the operands of a construct are
     * pushed before the operation that combines them. The readers build
     * nothing themselves.
     *
     * Before each operation the reader sets the source range of what it
     * just read (setPosition); every node, error and warning of the
     * operation is placed there. Names are NUL-terminated and valid only
     * during the call: a builder copies what it keeps.
     *
     * A reader guards each operation against TypeException: its text
     * becomes an error of the model at the current range and reading goes
     * on. Every other exception (NotSupportedException among them) ends the
     * reading.
     *
     * The operations keep this order: it is the order of the table of
     * virtual functions that the readers are written against.
     */
    class ParserBuilder
    {
    public:
        /** Prefix codes passed with the bool, int, bounded int, channel,
            scalar, named and record types; other values mean no prefix. */
        enum prefix_t : int32_t {
            PREFIX_NONE = 0,
            PREFIX_CONST = 1,
            PREFIX_URGENT = 2,
            PREFIX_BROADCAST = 4,
            PREFIX_URGENT_BROADCAST = 6,
            PREFIX_META = 8
        };

        /** What the bound of a statistical query counts. */
        enum bound_t : int32_t {
            BOUND_STEPS = 0,
            BOUND_TIME = 1,
            BOUND_CLOCK = 2  // a clock expression lies below the bound
        };

        /** Directions of a synchronisation (procSync, procMessage). */
        enum sync_t : int32_t { SYNC_QUE = 0, SYNC_BANG = 1, SYNC_CSP = 2 };

        /** Roles of a channel of an IO declaration (exprSync). */
        enum io_role_t : int32_t { IO_INPUT = 0, IO_OUTPUT = 1, IO_CSP = 2 };

        /** The names of the scenario-chart templates of the document being
            read; filled by the XML reader, read by the system builder. */
        std::vector<std::string> lscTemplateNames;

        virtual ~ParserBuilder() = default;

        // ---- source positions, reports and type names ------------------

        /** A new source line starts at the global character position. */
        virtual void addPosition(uint32_t position, uint32_t offset, uint32_t line, const std::string& path) = 0;
        virtual void setPosition(uint32_t start, uint32_t end) = 0;
        /** Reports the text, unchanged, at the current range. */
        virtual void handleError(const std::string& text) = 0;
        virtual void handleWarning(const std::string& text) = 0;
        /** Whether the name denotes a type definition in the open scopes. */
        virtual bool isType(const char* name) = 0;

        // ---- types -----------------------------------------------------

        virtual void typeDuplicate() = 0;
        virtual void typePop() = 0;
        virtual void typeBool(int32_t prefix) = 0;
        virtual void typeInt(int32_t prefix) = 0;
        /** Pops the upper, then the lower bound. */
        virtual void typeBoundedInt(int32_t prefix) = 0;
        virtual void typeChannel(int32_t prefix) = 0;
        virtual void typeClock() = 0;
        virtual void typeVoid() = 0;
        /** Pops n sizes; the pending element type becomes an array over
            0 .. size - 1 of each. */
        virtual void typeArrayOfSize(uint32_t n) = 0;
        /** Pops n index types; the pending element type becomes an array
            over each. */
        virtual void typeArrayOfType(uint32_t n) = 0;
        /** Pops the size. */
        virtual void typeScalar(int32_t prefix) = 0;
        virtual void typeName(int32_t prefix, const char* name) = 0;
        /** A record of the last n fields. */
        virtual void typeStruct(int32_t prefix, uint32_t n) = 0;
        /** Pops a type as a pending record field. */
        virtual void structField(const char* name) = 0;

        // ---- declarations ----------------------------------------------

        virtual void declTypeDef(const char* name) = 0;
        /** Declares a variable of the top type; pops the initialiser first
            when there is one. */
        virtual void declVar(const char* name, bool hasInit) = 0;
        /** Replaces the top n initialisers by one list. */
        virtual void declInitialieserList(uint32_t n) = 0;
        /** Names the field of the top initialiser (empty: unnamed). */
        virtual void declFieldInit(const char* name) = 0;
        virtual void declProgress(bool hasGuard) = 0;
        virtual void ganttDeclStart(const char* name) = 0;
        virtual void ganttDeclSelect(const char* name) = 0;
        virtual void ganttDeclEnd() = 0;
        virtual void ganttStart() = 0;
        virtual void ganttEntrySelect(const char* name) = 0;
        /** Pops the predicate and the mapping. */
        virtual void ganttEntryEnd() = 0;
        virtual void declParameter(const char* name, bool isReference) = 0;
        /** Pops the result type. */
        virtual void declFuncBegin(const char* name) = 0;
        virtual void declFuncEnd() = 0;

        // ---- templates, locations and edges ----------------------------

        /** Type and mode are empty for an automaton and name the kind of a
            scenario chart. */
        virtual void procBegin(const char* name, bool isTimedAutomaton, const std::string& type,
                               const std::string& mode) = 0;
        virtual void procEnd() = 0;
        /** Pops the rate, then the invariant, when present. */
        virtual void procState(const char* name, bool hasInvariant, bool hasRate) = 0;
        virtual void procStateCommit(const char* name) = 0;
        virtual void procStateUrgent(const char* name) = 0;
        virtual void procStateInit(const char* name) = 0;
        virtual void procEdgeBegin(const char* source, const char* target, bool controllable,
                                   const char* actionName) = 0;
        virtual void procEdgeEnd(const char* source, const char* target) = 0;
        /** Pops a type: a select variable of the edge. */
        virtual void procSelect(const char* name) = 0;
        virtual void procGuard() = 0;
        virtual void procSync(int32_t direction) = 0;
        virtual void procUpdate() = 0;
        virtual void procProb() = 0;
        virtual void procBranchpoint(const char* name) = 0;

        // ---- scenario charts -------------------------------------------

        virtual void procInstanceLine() = 0;
        virtual void instanceName(const char* name, bool isTemplateInstance) = 0;
        virtual void instanceNameBegin(const char* name) = 0;
        /** Pops n arguments. */
        virtual void instancNameEnd(const char* name, uint32_t n) = 0;
        virtual void procMessage(const char* source, const char* target, int32_t location, bool prechart) = 0;
        /** Pops the message's channel expression. */
        virtual void procMessage(int32_t direction) = 0;
        virtual void procCondition(std::vector<std::string> anchors, int32_t location, bool prechart,
                                   bool hot) = 0;
        /** Pops the condition's expression. */
        virtual void procCondition() = 0;
        virtual void procLscUpdate(const char* anchor, int32_t location, bool prechart) = 0;
        /** Pops the update's expression. */
        virtual void procLscUpdate() = 0;
        virtual void hasPrechart(bool flag) = 0;

        // ---- statements ------------------------------------------------

        virtual void blockBegin() = 0;
        virtual void blockEnd() = 0;
        virtual void emptyStatement() = 0;
        virtual void forBegin() = 0;
        /** Pops the three expressions of the head. */
        virtual void forEnd() = 0;
        /** Pops a type: the range of the loop variable. */
        virtual void iterationBegin(const char* name) = 0;
        virtual void iterationEnd(const char* name) = 0;
        virtual void whileBegin() = 0;
        virtual void whileEnd() = 0;
        virtual void doWhileBegin() = 0;
        virtual void doWhileEnd() = 0;
        virtual void ifBegin() = 0;
        virtual void ifElse() = 0;
        virtual void ifEnd(bool hasElse) = 0;
        virtual void breakStatement() = 0;
        virtual void continueStatement() = 0;
        virtual void switchStatement() = 0;
        virtual void switchEnd() = 0;
        virtual void caseBegin() = 0;
        virtual void caseEnd() = 0;
        virtual void defaultBegin() = 0;
        virtual void defaultEnd() = 0;
        virtual void exprStatement() = 0;
        virtual void returnStatement(bool hasValue) = 0;
        virtual void assertStatement() = 0;

        // ---- expressions -----------------------------------------------

        virtual void exprFalse() = 0;
        virtual void exprTrue() = 0;
        virtual void exprDouble(double value) = 0;
        virtual void exprId(const char* name) = 0;
        virtual void exprNar(int32_t value) = 0;
        /** The callee is on top; its arguments follow. */
        virtual void exprCallBegin() = 0;
        /** Pops the callee and n arguments. */
        virtual void exprCallEnd(uint32_t n) = 0;
        virtual void exprArray() = 0;
        virtual void exprPostIncrement() = 0;
        virtual void exprPreIncrement() = 0;
        virtual void exprPostDecrement() = 0;
        virtual void exprPreDecrement() = 0;
        virtual void exprAssignment(Constants::kind_t kind) = 0;
        virtual void exprUnary(Constants::kind_t kind) = 0;
        virtual void exprBinary(Constants::kind_t kind) = 0;
        virtual void exprNary(Constants::kind_t kind, uint32_t n) = 0;
        virtual void exprScenario(const char* name) = 0;
        virtual void exprTernary(Constants::kind_t kind, bool firstIsTrue) = 0;
        virtual void exprInlineIf() = 0;
        virtual void exprComma() = 0;
        virtual void exprDot(const char* name) = 0;
        virtual void exprDeadlock() = 0;
        /** Pops a type: the range of the bound variable. */
        virtual void exprForAllBegin(const char* name) = 0;
        virtual void exprForAllEnd(const char* name) = 0;
        virtual void exprExistsBegin(const char* name) = 0;
        virtual void exprExistsEnd(const char* name) = 0;
        virtual void exprSumBegin(const char* name) = 0;
        virtual void exprSumEnd(const char* name) = 0;
        /** Pops a channel of an IO declaration; role as io_role_t. */
        virtual void exprSync(int32_t role) = 0;
        virtual void declIO(const char* name, uint32_t parameterCount, uint32_t channelCount) = 0;

        // ---- query expressions -----------------------------------------

        virtual void exprProbaQualitative(int32_t boundKind, int32_t pathMarker, Constants::kind_t comparison,
                                          double threshold) = 0;
        virtual void exprProbaQuantitative(int32_t boundKind, int32_t pathMarker, bool untilForm) = 0;
        virtual void exprProbaCompare(int32_t boundKind1, int32_t pathMarker1, int32_t boundKind2,
                                      int32_t pathMarker2) = 0;
        /** aggregate: "min" or "max". */
        virtual void exprProbaExpected(int32_t boundKind, const char* aggregate) = 0;
        virtual void exprBuiltinFunction1(Constants::kind_t kind) = 0;
        /** Makes the top the root of an MITL formula. */
        virtual void exprMitlUntil() = 0;
        virtual void exprMitlUntil(int32_t lower, int32_t upper) = 0;
        virtual void exprMitlRelease(int32_t lower, int32_t upper) = 0;
        virtual void exprMitlDisj() = 0;
        virtual void exprMitlConj() = 0;
        virtual void exprMitlNext() = 0;
        virtual void exprMitlAtom() = 0;
        virtual void exprSimulate(int32_t runs, int32_t boundKind, int32_t count, int32_t withPredicate,
                                  int32_t filterCount) = 0;

        // ---- system, queries and priorities ----------------------------

        virtual void instantiationBegin(const char* name, uint32_t parameterCount, const char* templateName) = 0;
        /** Pops the arguments. */
        virtual void instantiationEnd(const char* name, uint32_t parameterCount, const char* templateName,
                                      uint32_t argumentCount) = 0;
        virtual void process(const char* name) = 0;
        /** The whole model has been read. */
        virtual void done() = 0;
        virtual void property() = 0;
        virtual void scenario(const char* name) = 0;
        /** Parses a query text with this builder: 0 on success, -1 otherwise. */
        virtual int32_t parse(const char* text) = 0;
        virtual void beforeUpdate() = 0;
        virtual void afterUpdate() = 0;
        virtual void beginChanPriority() = 0;
        /** separator: ',' or '<', what stood before the channel. */
        virtual void addChanPriority(char separator) = 0;
        /** Pushes the empty expression that stands for the word default. */
        virtual void defaultChanPriority() = 0;
        virtual void incProcPriority() = 0;
        virtual void procPriority(const char* name) = 0;
    };
}

#endif
