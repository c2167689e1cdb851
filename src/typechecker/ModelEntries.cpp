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
        const int32_t above = static_cast<int32_t>(last < limit ? last + 1 : limit);
        if (ZALT::characterPosition() < above) {
            ZALT::setCharacterPosition(above);
        }
    }

    void checkModel(TimedAutomataSystem* system)
    {
        if (!system->hasErrors()) {
            ZALT::TypeChecker checker(system, false);
            system->accept(checker);
        }
    }
}

int32_t parseXMLBuffer(const char* buffer, TimedAutomataSystem* system, bool newSyntax)
{
    startPositions(*system);
    ZALT::SystemBuilder builder(system);
    const int32_t result = parseXMLBuffer(buffer, &builder, newSyntax);
    if (result == 0) {
        checkModel(system);
    }
    return result;
}

int32_t parseXMLFile(const char* path, TimedAutomataSystem* system, bool newSyntax)
{
    startPositions(*system);
    ZALT::SystemBuilder builder(system);
    const int32_t result = parseXMLFile(path, &builder, newSyntax);
    if (result == 0) {
        checkModel(system);
    }
    return result;
}

bool parseXTA(const char* text, TimedAutomataSystem* system, bool newSyntax)
{
    startPositions(*system);
    ZALT::SystemBuilder builder(system);
    parseXTA(text, &builder, newSyntax);
    checkModel(system);
    return !system->hasErrors();
}

bool parseXTA(FILE* file, TimedAutomataSystem* system, bool newSyntax)
{
    startPositions(*system);
    ZALT::SystemBuilder builder(system);
    parseXTA(file, &builder, newSyntax);
    checkModel(system);
    return !system->hasErrors();
}

ZALT::expression_t parseExpression(const char* text, TimedAutomataSystem* system, bool newSyntax)
{
    startPositions(*system);
    ZALT::ExpressionBuilder builder(system);
    parseXTA(text, &builder, newSyntax, S_EXPRESSION, "");
    const ZALT::ExpressionStack& stack = builder.getExpressions();
    const ZALT::expression_t result = stack.empty() ? ZALT::expression_t() : stack[stack.size() - 1];
    if (!system->hasErrors()) {
        ZALT::TypeChecker checker(system, false);
        checker.checkExpression(result);
    }
    return result;
}
