/*
 * Supplies the default body of each operation AbstractBuilder declares. setPosition writes the
 * protected position, isType answers false and done returns at once. Each other operation throws
 * NotSupportedException whose text starts with the operation's own name. A concrete builder
 * therefore overrides only the operations its input reaches, and the first call to one left at its
 * default throws. The two variadic reporters share one formatting path: a file-local helper writes
 * into a fixed 256-byte buffer, and the result goes to the string-taking reporters inherited from
 * ParserBuilder.
 */
#include "parser/AbstractBuilder.h"

#include <cstdarg>
#include <cstdio>

namespace ZALT
{
    namespace
    {
        /** At most 255 characters, as every formatted report. The pattern and
            arguments are checked at the public entries that pass them on. */
        __attribute__((format(printf, 1, 0))) std::string format(const char* pattern, va_list arguments)
        {
            // 256 bytes hold at most 255 characters plus the terminating NUL, which vsnprintf
            // always writes when the size is nonzero.
            char buffer[256];
            // written is the length the full text would have had, not what fit: a 300-character
            // report gives 300 here while buffer keeps only its first 255 characters. The va_list
            // is read once here; the caller still owns va_end.
            const int written = std::vsnprintf(buffer, sizeof buffer, pattern, arguments);
            // A negative result means formatting failed and becomes an empty string; otherwise the
            // string is taken from buffer up to its NUL, so a cut-off text is reported as it
            // stands.
            return written < 0 ? std::string() : std::string(buffer);
        }
    }

    // Collects the arguments after pattern, formats them, and hands the text on to the inherited
    // handleError that takes the formatted string.
    void AbstractBuilder::handleError(const char* pattern, ...)
    {
        va_list arguments;
        // va_start must name the last fixed parameter, pattern, so the list begins at the first
        // argument matched against its conversions.
        va_start(arguments, pattern);
        std::string text = format(pattern, arguments);
        // The list is closed before the report is made, so va_end has already run if the reporter
        // leaves by an exception.
        va_end(arguments);
        // text is a std::string, which has no implicit conversion to const char*, so this resolves
        // to the inherited string reporter and cannot recurse into the variadic one.
        handleError(text);
    }

    // Same steps as handleError above, ending at the inherited warning reporter; a formatting
    // failure still yields an empty warning, not an error.
    void AbstractBuilder::handleWarning(const char* pattern, ...)
    {
        va_list arguments;
        va_start(arguments, pattern);
        std::string text = format(pattern, arguments);
        va_end(arguments);
        handleWarning(text);
    }

    // Both bounds are stored as given, with no check that start precedes end; each call replaces
    // the whole earlier range.
    void AbstractBuilder::setPosition(uint32_t start, uint32_t end)
    {
        // position_t takes signed values: a bound up to 2147483647 keeps its value, while a larger
        // one converts to a negative number on the usual two's-complement targets.
        position = position_t(static_cast<int32_t>(start), static_cast<int32_t>(end));
    }

    // name is never read, so any pointer, null included, gives false; a builder that knows type
    // names has to override this.
    bool AbstractBuilder::isType(const char* name)
    {
        return false;
    }

    // The type operations from here to typeStruct throw at once without touching position or any
    // other state, so catching the exception leaves this base exactly as it was.
    void AbstractBuilder::typeDuplicate()
    {
        throw NotSupportedException("typeDuplicate is not supported");
    }

    void AbstractBuilder::typePop()
    {
        throw NotSupportedException("typePop is not supported");
    }

    // prefix is ignored, and the message names only the operation, so it does not show which
    // prefix was requested.
    void AbstractBuilder::typeBool(int32_t prefix)
    {
        throw NotSupportedException("typeBool is not supported");
    }

    void AbstractBuilder::typeInt(int32_t prefix)
    {
        throw NotSupportedException("typeInt is not supported");
    }

    void AbstractBuilder::typeBoundedInt(int32_t prefix)
    {
        throw NotSupportedException("typeBoundedInt is not supported");
    }

    void AbstractBuilder::typeChannel(int32_t prefix)
    {
        throw NotSupportedException("typeChannel is not supported");
    }

    void AbstractBuilder::typeClock()
    {
        throw NotSupportedException("typeClock is not supported");
    }

    void AbstractBuilder::typeVoid()
    {
        throw NotSupportedException("typeVoid is not supported");
    }

    // The unsigned counts n of the two array operations are dropped unread; no range is checked.
    void AbstractBuilder::typeArrayOfSize(uint32_t n)
    {
        throw NotSupportedException("typeArrayOfSize is not supported");
    }

    void AbstractBuilder::typeArrayOfType(uint32_t n)
    {
        throw NotSupportedException("typeArrayOfType is not supported");
    }

    void AbstractBuilder::typeScalar(int32_t prefix)
    {
        throw NotSupportedException("typeScalar is not supported");
    }

    // typeName ignores name as well, so the exception text is the same for every type name.
    void AbstractBuilder::typeName(int32_t prefix, const char* name)
    {
        throw NotSupportedException("typeName is not supported");
    }

    void AbstractBuilder::typeStruct(int32_t prefix, uint32_t n)
    {
        throw NotSupportedException("typeStruct is not supported");
    }

    void AbstractBuilder::structField(const char* name)
    {
        throw NotSupportedException("structField is not supported");
    }

    // Declaration operations keep the same default; the declared name and flags such as hasInit or
    // hasGuard are never looked at.
    void AbstractBuilder::declTypeDef(const char* name)
    {
        throw NotSupportedException("declTypeDef is not supported");
    }

    void AbstractBuilder::declVar(const char* name, bool hasInit)
    {
        throw NotSupportedException("declVar is not supported");
    }

    void AbstractBuilder::declInitialieserList(uint32_t n)
    {
        throw NotSupportedException("declInitialieserList is not supported");
    }

    void AbstractBuilder::declFieldInit(const char* name)
    {
        throw NotSupportedException("declFieldInit is not supported");
    }

    void AbstractBuilder::declProgress(bool hasGuard)
    {
        throw NotSupportedException("declProgress is not supported");
    }

    // The six gantt operations throw independently, so a builder that overrides some of them still
    // throws on any it leaves.
    void AbstractBuilder::ganttDeclStart(const char* name)
    {
        throw NotSupportedException("ganttDeclStart is not supported");
    }

    void AbstractBuilder::ganttDeclSelect(const char* name)
    {
        throw NotSupportedException("ganttDeclSelect is not supported");
    }

    void AbstractBuilder::ganttDeclEnd()
    {
        throw NotSupportedException("ganttDeclEnd is not supported");
    }

    void AbstractBuilder::ganttStart()
    {
        throw NotSupportedException("ganttStart is not supported");
    }

    void AbstractBuilder::ganttEntrySelect(const char* name)
    {
        throw NotSupportedException("ganttEntrySelect is not supported");
    }

    void AbstractBuilder::ganttEntryEnd()
    {
        throw NotSupportedException("ganttEntryEnd is not supported");
    }

    // Parameter and function declarations throw too; isReference and name are not read.
    void AbstractBuilder::declParameter(const char* name, bool isReference)
    {
        throw NotSupportedException("declParameter is not supported");
    }

    void AbstractBuilder::declFuncBegin(const char* name)
    {
        throw NotSupportedException("declFuncBegin is not supported");
    }

    void AbstractBuilder::declFuncEnd()
    {
        throw NotSupportedException("declFuncEnd is not supported");
    }

    // procBegin alone receives type and mode as std::string references, while the other text
    // arguments are C strings; nothing is read before the throw.
    void AbstractBuilder::procBegin(const char* name, bool isTimedAutomaton, const std::string& type, const std::string& mode)
    {
        throw NotSupportedException("procBegin is not supported");
    }

    void AbstractBuilder::procEnd()
    {
        throw NotSupportedException("procEnd is not supported");
    }

    // The flags hasInvariant and hasRate are ignored, and the message does not show which of them
    // was set.
    void AbstractBuilder::procState(const char* name, bool hasInvariant, bool hasRate)
    {
        throw NotSupportedException("procState is not supported");
    }

    void AbstractBuilder::procStateCommit(const char* name)
    {
        throw NotSupportedException("procStateCommit is not supported");
    }

    void AbstractBuilder::procStateUrgent(const char* name)
    {
        throw NotSupportedException("procStateUrgent is not supported");
    }

    void AbstractBuilder::procStateInit(const char* name)
    {
        throw NotSupportedException("procStateInit is not supported");
    }

    // Overriding only one of procEdgeBegin and procEdgeEnd leaves the other throwing; source,
    // target, controllable and actionName are all unused here.
    void AbstractBuilder::procEdgeBegin(const char* source, const char* target, bool controllable, const char* actionName)
    {
        throw NotSupportedException("procEdgeBegin is not supported");
    }

    void AbstractBuilder::procEdgeEnd(const char* source, const char* target)
    {
        throw NotSupportedException("procEdgeEnd is not supported");
    }

    void AbstractBuilder::procSelect(const char* name)
    {
        throw NotSupportedException("procSelect is not supported");
    }

    void AbstractBuilder::procGuard()
    {
        throw NotSupportedException("procGuard is not supported");
    }

    void AbstractBuilder::procSync(int32_t direction)
    {
        throw NotSupportedException("procSync is not supported");
    }

    void AbstractBuilder::procUpdate()
    {
        throw NotSupportedException("procUpdate is not supported");
    }

    void AbstractBuilder::procProb()
    {
        throw NotSupportedException("procProb is not supported");
    }

    // Branchpoints and instance lines share the default; the branchpoint name is not kept.
    void AbstractBuilder::procBranchpoint(const char* name)
    {
        throw NotSupportedException("procBranchpoint is not supported");
    }

    void AbstractBuilder::procInstanceLine()
    {
        throw NotSupportedException("procInstanceLine is not supported");
    }

    // The three instance-name operations each throw with their own method name as written, so the
    // message points to the exact override to add.
    void AbstractBuilder::instanceName(const char* name, bool isTemplateInstance)
    {
        throw NotSupportedException("instanceName is not supported");
    }

    void AbstractBuilder::instanceNameBegin(const char* name)
    {
        throw NotSupportedException("instanceNameBegin is not supported");
    }

    void AbstractBuilder::instancNameEnd(const char* name, uint32_t n)
    {
        throw NotSupportedException("instancNameEnd is not supported");
    }

    // The two procMessage overloads throw the same text, so the message alone does not tell which
    // one was reached; the same holds for procCondition and procLscUpdate below.
    void AbstractBuilder::procMessage(const char* source, const char* target, int32_t location, bool prechart)
    {
        throw NotSupportedException("procMessage is not supported");
    }

    void AbstractBuilder::procMessage(int32_t direction)
    {
        throw NotSupportedException("procMessage is not supported");
    }

    // anchors arrives by value, so the caller's vector is copied or moved into the parameter
    // before the throw discards it.
    void AbstractBuilder::procCondition(std::vector<std::string> anchors, int32_t location, bool prechart, bool hot)
    {
        throw NotSupportedException("procCondition is not supported");
    }

    void AbstractBuilder::procCondition()
    {
        throw NotSupportedException("procCondition is not supported");
    }

    void AbstractBuilder::procLscUpdate(const char* anchor, int32_t location, bool prechart)
    {
        throw NotSupportedException("procLscUpdate is not supported");
    }

    void AbstractBuilder::procLscUpdate()
    {
        throw NotSupportedException("procLscUpdate is not supported");
    }

    void AbstractBuilder::hasPrechart(bool flag)
    {
        throw NotSupportedException("hasPrechart is not supported");
    }

    // Statement operations from blockBegin to assertStatement all throw; the defaults keep no
    // nesting, so begin and end calls are never matched against each other.
    void AbstractBuilder::blockBegin()
    {
        throw NotSupportedException("blockBegin is not supported");
    }

    void AbstractBuilder::blockEnd()
    {
        throw NotSupportedException("blockEnd is not supported");
    }

    void AbstractBuilder::emptyStatement()
    {
        throw NotSupportedException("emptyStatement is not supported");
    }

    void AbstractBuilder::forBegin()
    {
        throw NotSupportedException("forBegin is not supported");
    }

    void AbstractBuilder::forEnd()
    {
        throw NotSupportedException("forEnd is not supported");
    }

    void AbstractBuilder::iterationBegin(const char* name)
    {
        throw NotSupportedException("iterationBegin is not supported");
    }

    void AbstractBuilder::iterationEnd(const char* name)
    {
        throw NotSupportedException("iterationEnd is not supported");
    }

    void AbstractBuilder::whileBegin()
    {
        throw NotSupportedException("whileBegin is not supported");
    }

    void AbstractBuilder::whileEnd()
    {
        throw NotSupportedException("whileEnd is not supported");
    }

    void AbstractBuilder::doWhileBegin()
    {
        throw NotSupportedException("doWhileBegin is not supported");
    }

    void AbstractBuilder::doWhileEnd()
    {
        throw NotSupportedException("doWhileEnd is not supported");
    }

    // The if operations throw in any order; ifEnd does not check whether ifElse came before.
    void AbstractBuilder::ifBegin()
    {
        throw NotSupportedException("ifBegin is not supported");
    }

    void AbstractBuilder::ifElse()
    {
        throw NotSupportedException("ifElse is not supported");
    }

    void AbstractBuilder::ifEnd(bool hasElse)
    {
        throw NotSupportedException("ifEnd is not supported");
    }

    void AbstractBuilder::breakStatement()
    {
        throw NotSupportedException("breakStatement is not supported");
    }

    void AbstractBuilder::continueStatement()
    {
        throw NotSupportedException("continueStatement is not supported");
    }

    void AbstractBuilder::switchStatement()
    {
        throw NotSupportedException("switchStatement is not supported");
    }

    void AbstractBuilder::switchEnd()
    {
        throw NotSupportedException("switchEnd is not supported");
    }

    // Case and default blocks behave like the switch operations around them, each throwing on its
    // first call.
    void AbstractBuilder::caseBegin()
    {
        throw NotSupportedException("caseBegin is not supported");
    }

    void AbstractBuilder::caseEnd()
    {
        throw NotSupportedException("caseEnd is not supported");
    }

    void AbstractBuilder::defaultBegin()
    {
        throw NotSupportedException("defaultBegin is not supported");
    }

    void AbstractBuilder::defaultEnd()
    {
        throw NotSupportedException("defaultEnd is not supported");
    }

    void AbstractBuilder::exprStatement()
    {
        throw NotSupportedException("exprStatement is not supported");
    }

    void AbstractBuilder::returnStatement(bool hasValue)
    {
        throw NotSupportedException("returnStatement is not supported");
    }

    void AbstractBuilder::assertStatement()
    {
        throw NotSupportedException("assertStatement is not supported");
    }

    // Expression operations from exprFalse onward throw too; literal values such as the double of
    // exprDouble or the int32_t of exprNar are dropped unread.
    void AbstractBuilder::exprFalse()
    {
        throw NotSupportedException("exprFalse is not supported");
    }

    void AbstractBuilder::exprTrue()
    {
        throw NotSupportedException("exprTrue is not supported");
    }

    void AbstractBuilder::exprDouble(double value)
    {
        throw NotSupportedException("exprDouble is not supported");
    }

    void AbstractBuilder::exprId(const char* name)
    {
        throw NotSupportedException("exprId is not supported");
    }

    void AbstractBuilder::exprNar(int32_t value)
    {
        throw NotSupportedException("exprNar is not supported");
    }

    void AbstractBuilder::exprCallBegin()
    {
        throw NotSupportedException("exprCallBegin is not supported");
    }

    // n, the argument count given to exprCallEnd, is not compared with anything.
    void AbstractBuilder::exprCallEnd(uint32_t n)
    {
        throw NotSupportedException("exprCallEnd is not supported");
    }

    void AbstractBuilder::exprArray()
    {
        throw NotSupportedException("exprArray is not supported");
    }

    void AbstractBuilder::exprPostIncrement()
    {
        throw NotSupportedException("exprPostIncrement is not supported");
    }

    void AbstractBuilder::exprPreIncrement()
    {
        throw NotSupportedException("exprPreIncrement is not supported");
    }

    void AbstractBuilder::exprPostDecrement()
    {
        throw NotSupportedException("exprPostDecrement is not supported");
    }

    void AbstractBuilder::exprPreDecrement()
    {
        throw NotSupportedException("exprPreDecrement is not supported");
    }

    // The kind_t argument of the assignment, unary, binary, n-ary and ternary operations is not
    // inspected, so every kind gets the same message.
    void AbstractBuilder::exprAssignment(Constants::kind_t kind)
    {
        throw NotSupportedException("exprAssignment is not supported");
    }

    void AbstractBuilder::exprUnary(Constants::kind_t kind)
    {
        throw NotSupportedException("exprUnary is not supported");
    }

    void AbstractBuilder::exprBinary(Constants::kind_t kind)
    {
        throw NotSupportedException("exprBinary is not supported");
    }

    void AbstractBuilder::exprNary(Constants::kind_t kind, uint32_t n)
    {
        throw NotSupportedException("exprNary is not supported");
    }

    void AbstractBuilder::exprScenario(const char* name)
    {
        throw NotSupportedException("exprScenario is not supported");
    }

    void AbstractBuilder::exprTernary(Constants::kind_t kind, bool firstIsTrue)
    {
        throw NotSupportedException("exprTernary is not supported");
    }

    void AbstractBuilder::exprInlineIf()
    {
        throw NotSupportedException("exprInlineIf is not supported");
    }

    void AbstractBuilder::exprComma()
    {
        throw NotSupportedException("exprComma is not supported");
    }

    void AbstractBuilder::exprDot(const char* name)
    {
        throw NotSupportedException("exprDot is not supported");
    }

    void AbstractBuilder::exprDeadlock()
    {
        throw NotSupportedException("exprDeadlock is not supported");
    }

    // Quantifier and sum operations throw at both begin and end; the bound name passed to each is
    // unused.
    void AbstractBuilder::exprForAllBegin(const char* name)
    {
        throw NotSupportedException("exprForAllBegin is not supported");
    }

    void AbstractBuilder::exprForAllEnd(const char* name)
    {
        throw NotSupportedException("exprForAllEnd is not supported");
    }

    void AbstractBuilder::exprExistsBegin(const char* name)
    {
        throw NotSupportedException("exprExistsBegin is not supported");
    }

    void AbstractBuilder::exprExistsEnd(const char* name)
    {
        throw NotSupportedException("exprExistsEnd is not supported");
    }

    void AbstractBuilder::exprSumBegin(const char* name)
    {
        throw NotSupportedException("exprSumBegin is not supported");
    }

    void AbstractBuilder::exprSumEnd(const char* name)
    {
        throw NotSupportedException("exprSumEnd is not supported");
    }

    // exprSync and declIO throw with their bare names, without the " is not supported" ending the
    // expression operations around them use.
    void AbstractBuilder::exprSync(int32_t role)
    {
        throw NotSupportedException("exprSync");
    }

    void AbstractBuilder::declIO(const char* name, uint32_t parameterCount, uint32_t channelCount)
    {
        throw NotSupportedException("declIO");
    }

    // The three probability operations throw; threshold, the bound kinds and the path markers are
    // never read.
    void AbstractBuilder::exprProbaQualitative(int32_t boundKind, int32_t pathMarker, Constants::kind_t comparison, double threshold)
    {
        throw NotSupportedException("exprProbaQualitative is not supported");
    }

    void AbstractBuilder::exprProbaCompare(int32_t boundKind1, int32_t pathMarker1, int32_t boundKind2, int32_t pathMarker2)
    {
        throw NotSupportedException("exprProbaCompare is not supported");
    }

    void AbstractBuilder::exprProbaExpected(int32_t boundKind, const char* aggregate)
    {
        throw NotSupportedException("exprProbaExpected is not supported");
    }

    // The builtin-function default ignores its kind just as exprUnary does.
    void AbstractBuilder::exprBuiltinFunction1(Constants::kind_t kind)
    {
        throw NotSupportedException("exprBuiltinFunction1 is not supported");
    }

    // Both exprMitlUntil overloads carry the same message; lower and upper, here and in
    // exprMitlRelease, are not checked for order.
    void AbstractBuilder::exprMitlUntil()
    {
        throw NotSupportedException("exprMitlUntil is not supported");
    }

    void AbstractBuilder::exprMitlUntil(int32_t lower, int32_t upper)
    {
        throw NotSupportedException("exprMitlUntil is not supported");
    }

    void AbstractBuilder::exprMitlRelease(int32_t lower, int32_t upper)
    {
        throw NotSupportedException("exprMitlRelease is not supported");
    }

    void AbstractBuilder::exprMitlDisj()
    {
        throw NotSupportedException("exprMitlDisj is not supported");
    }

    void AbstractBuilder::exprMitlConj()
    {
        throw NotSupportedException("exprMitlConj is not supported");
    }

    void AbstractBuilder::exprMitlNext()
    {
        throw NotSupportedException("exprMitlNext is not supported");
    }

    void AbstractBuilder::exprMitlAtom()
    {
        throw NotSupportedException("exprMitlAtom is not supported");
    }

    // The instantiation pair and process throw with the full " is not supported" text.
    void AbstractBuilder::instantiationBegin(const char* name, uint32_t parameterCount, const char* templateName)
    {
        throw NotSupportedException("instantiationBegin is not supported");
    }

    void AbstractBuilder::instantiationEnd(const char* name, uint32_t parameterCount, const char* templateName, uint32_t argumentCount)
    {
        throw NotSupportedException("instantiationEnd is not supported");
    }

    void AbstractBuilder::process(const char* name)
    {
        throw NotSupportedException("process is not supported");
    }

    // Besides setPosition and isType, this is the only override whose default returns normally, so
    // a builder needing no final step can leave it alone.
    void AbstractBuilder::done()
    {
        // Nothing to finish by default.
    }

    // property throws with its bare name, like exprSync; scenario below uses the longer form.
    void AbstractBuilder::property()
    {
        throw NotSupportedException("property");
    }

    void AbstractBuilder::scenario(const char* name)
    {
        throw NotSupportedException("scenario is not supported");
    }

    // parse is declared to return int32_t, but this default leaves only by the exception, so it
    // never yields a count or status.
    int32_t AbstractBuilder::parse(const char* text)
    {
        throw NotSupportedException("parse is not supported");
    }

    // The update hooks and every priority operation from here to the end throw with their bare
    // names.
    void AbstractBuilder::beforeUpdate()
    {
        throw NotSupportedException("beforeUpdate");
    }

    void AbstractBuilder::afterUpdate()
    {
        throw NotSupportedException("afterUpdate");
    }

    void AbstractBuilder::beginChanPriority()
    {
        throw NotSupportedException("beginChanPriority");
    }

    // separator is ignored; the default keeps no priority list for addChanPriority to extend.
    void AbstractBuilder::addChanPriority(char separator)
    {
        throw NotSupportedException("addChanPriority");
    }

    void AbstractBuilder::defaultChanPriority()
    {
        throw NotSupportedException("defaultChanPriority");
    }

    void AbstractBuilder::incProcPriority()
    {
        throw NotSupportedException("incProcPriority");
    }

    // name is unread and the throw leaves position untouched, as in every throwing default.
    void AbstractBuilder::procPriority(const char* name)
    {
        throw NotSupportedException("procPriority");
    }
}
