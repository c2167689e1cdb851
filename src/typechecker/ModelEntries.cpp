/*
 * Holds the entry points that fill a caller's model from XML, from text or from a single
 * expression. Each one first moves the process-wide character position past any text the model
 * already holds. It then builds through a builder bound to the model and runs the type checker
 * only when no error was recorded. The XML readers pass back their reader's result, while the text
 * readers answer from the model's error state.
 */
#include "typechecker/ModelEntries.h"

#include "parser/ExpressionBuilder.h"
#include "parser/ParseEntries.h"
#include "parser/ScannerState.h"
#include "parser/SystemBuilder.h"
#include "parser/XMLReader.h"
#include "typechecker/TypeChecker.h"

#include <limits>

using ZALT::TimedAutomataSystem;

namespace
{
    // One process-wide position numbers all text; left to grow over every
    // model a long-running server reads, it would run out.
    void startPositions(const TimedAutomataSystem& system)
    {
        const ZALT::Positions& table = system.getPositions();
        if (table.size() == 0) {
            ZALT::setCharacterPosition(0);
            return;
        }
        constexpr uint32_t limit = std::numeric_limits<int32_t>::max();
        const uint32_t last = table.back().position;
        // For example, a last recorded position of 4000 gives 4001, and the counter is only ever
        // raised. The cap at the int32_t maximum keeps last + 1 from overflowing the signed
        // counter.
        const int32_t above = static_cast<int32_t>(last < limit ? last + 1 : limit);
        if (ZALT::characterPosition() < above) {
            ZALT::setCharacterPosition(above);
        }
    }

    void checkModel(TimedAutomataSystem* system)
    {
        // Checking is skipped once reading has recorded an error, so each fault is reported only
        // by the stage that found it.
        if (!system->hasErrors()) {
            ZALT::TypeChecker checker(system, false);
            system->accept(checker);
        }
    }
}

namespace
{
    /** Reads a document with the reader and checks what it read. */
    template <typename Source>
    int32_t readDocument(Source source, TimedAutomataSystem* system, bool newSyntax,
                         int32_t (*reader)(Source, ZALT::ParserBuilder*, bool))
    {
        startPositions(*system);
        ZALT::SystemBuilder builder(system);
        const int32_t result = reader(source, &builder, newSyntax);
        // Only a reader result of 0 leads to type checking. Any other result is passed back
        // unchanged.
        if (result == 0) {
            checkModel(system);
        }
        return result;
    }

    /** Reads a textual model with the parser, whose own verdict is not used. */
    template <typename Source>
    bool readModelText(Source source, TimedAutomataSystem* system, bool newSyntax,
                       int32_t (*parser)(Source, ZALT::ParserBuilder*, bool))
    {
        startPositions(*system);
        ZALT::SystemBuilder builder(system);
        // The model is checked whatever the parser returned; the model's error state alone decides
        // both the check and the answer.
        parser(source, &builder, newSyntax);
        checkModel(system);
        return !system->hasErrors();
    }
}

int32_t parseXMLBuffer(const char* buffer, TimedAutomataSystem* system, bool newSyntax)
{
    // The function pointer's type selects the reader overload that takes a ParserBuilder, not this
    // function.
    return readDocument<const char*>(buffer, system, newSyntax, &parseXMLBuffer);
}

int32_t parseXMLFile(const char* path, TimedAutomataSystem* system, bool newSyntax)
{
    return readDocument<const char*>(path, system, newSyntax, &parseXMLFile);
}

bool parseXTA(const char* text, TimedAutomataSystem* system, bool newSyntax)
{
    return readModelText<const char*>(text, system, newSyntax, &parseXTA);
}

bool parseXTA(FILE* file, TimedAutomataSystem* system, bool newSyntax)
{
    return readModelText<FILE*>(file, system, newSyntax, &parseXTA);
}

ZALT::expression_t parseExpression(const char* text, TimedAutomataSystem* system, bool newSyntax)
{
    startPositions(*system);
    ZALT::ExpressionBuilder builder(system);
    parseXTA(text, &builder, newSyntax, S_EXPRESSION, "");
    const ZALT::ExpressionStack& stack = builder.getExpressions();
    // The builder may leave several expressions on its stack, and the last one is taken. An empty
    // stack yields the empty expression. checkExpression's verdict is dropped, because faults are
    // recorded in the model.
    const ZALT::expression_t result = stack.empty() ? ZALT::expression_t() : stack[stack.size() - 1];
    if (!system->hasErrors()) {
        ZALT::TypeChecker checker(system, false);
        checker.checkExpression(result);
    }
    return result;
}
