/*
 * Test helper around one TimedAutomataSystem. read and parse push text through a new SystemBuilder
 * bound to that system, symbolOf and typeOf resolve names in its global declarations, check walks
 * it with a new TypeChecker, and errors and warnings return the recorded messages as strings.
 * Every builder writes into the same system, so declarations read earlier are visible to
 * expressions parsed later. Diagnostics accumulate across calls until clearDiagnostics or check
 * drops them.
 */
#include "CheckedModel.h"

#include "parser/SystemBuilder.h"
#include "typechecker/TypeChecker.h"

#include <gtest/gtest.h>

namespace typechecker_test
{
    namespace
    {
        // Keeps only the message text, in the order the records were stored.
        std::vector<std::string> messages(const std::vector<ZALT::error_t>& records)
        {
            std::vector<std::string> texts;
            for (const ZALT::error_t& record : records) {
                texts.push_back(record.message);
            }
            return texts;
        }
    }

    int32_t CheckedModel::read(const std::string& text, grammar_part_t part)
    {
        ZALT::SystemBuilder builder(&system);
        // The parser's status is returned unchecked; each caller decides whether a nonzero result
        // fails its test.
        return parseXTA(text.c_str(), &builder, true, part, "");
    }

    ZALT::expression_t CheckedModel::parse(const std::string& text)
    {
        ZALT::SystemBuilder builder(&system);
        EXPECT_EQ(0, parseXTA(text.c_str(), &builder, true, S_EXPRESSION, "")) << text;
        // If the builder produced no expression, a failure is recorded and a default expression is
        // returned instead of reading an empty stack.
        if (builder.getExpressions().empty()) {
            ADD_FAILURE() << "no expression read from " << text;
            return ZALT::expression_t();
        }
        // The top of the builder's stack is the last expression it built.
        return builder.getExpressions().top();
    }

    ZALT::symbol_t CheckedModel::symbolOf(const std::string& name) const
    {
        ZALT::symbol_t symbol;
        // resolve is not const, so the cast lets symbolOf stay const. An unknown name fails the
        // test but still returns the default symbol.
        EXPECT_TRUE(const_cast<ZALT::TimedAutomataSystem&>(system).getGlobalDeclarations().frame.resolve(name, symbol))
            << name;
        return symbol;
    }

    ZALT::type_t CheckedModel::typeOf(const std::string& name) const
    {
        return symbolOf(name).getType();
    }

    void CheckedModel::check(bool refinement)
    {
        clearDiagnostics();
        // The refinement flag is passed to the checker unchanged, and a new checker is built on
        // each call.
        ZALT::TypeChecker checker(&system, refinement);
        system.accept(checker);
    }

    std::vector<std::string> CheckedModel::errors() const { return messages(system.getErrors()); }

    std::vector<std::string> CheckedModel::warnings() const { return messages(system.getWarnings()); }

    void CheckedModel::clearDiagnostics()
    {
        system.clearErrors();
        system.clearWarnings();
    }
}
