/*
 * Pins down what AbstractBuilder does when a subclass supplies only the required hooks.
 * Unimplemented parser operations throw NotSupportedException, whose text names the operation. A
 * few operations answer false or do nothing, and the position starts out at a default span. The
 * formatted report overloads cut their text to 255 characters. Through ExpressionBuilder and a
 * TimedAutomataSystem, the tests also check that texts passed as strings are reported verbatim,
 * and that positions are attached only after setPosition.
 */
#include "parser/AbstractBuilder.h"
#include "parser/ExpressionBuilder.h"

#include "BuilderProbe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    /** Only the defaults, with reports kept for the test. */
    class DefaultsOnly : public AbstractBuilder
    {
    public:
        using AbstractBuilder::handleError;
        using AbstractBuilder::handleWarning;

        // Empty bodies for the hooks the tests never inspect.
        void addPosition(uint32_t, uint32_t, uint32_t, const std::string&) override {}
        // Errors and warnings are kept in call order. The using declarations above keep the base's
        // formatted handleError and handleWarning overloads visible next to these overrides.
        void handleError(const std::string& text) override { errors.push_back(text); }
        void handleWarning(const std::string& text) override { warnings.push_back(text); }
        void exprProbaQuantitative(int32_t, int32_t, bool) override {}
        void exprSimulate(int32_t, int32_t, int32_t, int32_t, int32_t) override {}

        // Exposes the base's protected position, so tests can read its default and what
        // setPosition stores.
        position_t range() const { return position; }

        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    };

    // One refusal case: the text the exception must carry and the call expected to throw it.
    struct DefaultCase
    {
        std::string expected;
        std::function<void(ParserBuilder&)> call;
    };

    TEST(AbstractBuilderTest, DefaultsRefuseWithTheOperationsName)
    {
        const std::vector<DefaultCase> cases = {
            {"procBegin is not supported", [](ParserBuilder& b) { b.procBegin("P", true, "", ""); }},
            {"typeBool is not supported", [](ParserBuilder& b) { b.typeBool(0); }},
            {"instancNameEnd is not supported", [](ParserBuilder& b) { b.instancNameEnd("i", 0); }},
            {"declInitialieserList is not supported", [](ParserBuilder& b) { b.declInitialieserList(2); }},
            {"exprId is not supported", [](ParserBuilder& b) { b.exprId("x"); }},
            {"parse is not supported", [](ParserBuilder& b) { b.parse("E<> true"); }},
            {"breakStatement is not supported", [](ParserBuilder& b) { b.breakStatement(); }},
            // Overloads share one text.
            {"procMessage is not supported", [](ParserBuilder& b) { b.procMessage("a", "b", 1, false); }},
            {"procMessage is not supported", [](ParserBuilder& b) { b.procMessage(1); }},
            {"procCondition is not supported", [](ParserBuilder& b) { b.procCondition({"a"}, 1, false, true); }},
            {"procCondition is not supported", [](ParserBuilder& b) { b.procCondition(); }},
            {"procLscUpdate is not supported", [](ParserBuilder& b) { b.procLscUpdate("a", 1, false); }},
            {"procLscUpdate is not supported", [](ParserBuilder& b) { b.procLscUpdate(); }},
            {"exprMitlUntil is not supported", [](ParserBuilder& b) { b.exprMitlUntil(); }},
            {"exprMitlUntil is not supported", [](ParserBuilder& b) { b.exprMitlUntil(1, 2); }},
            // The system-level operations carry their bare names.
            {"exprSync", [](ParserBuilder& b) { b.exprSync(0); }},
            {"declIO", [](ParserBuilder& b) { b.declIO("P", 0, 0); }},
            {"property", [](ParserBuilder& b) { b.property(); }},
            {"beforeUpdate", [](ParserBuilder& b) { b.beforeUpdate(); }},
            {"afterUpdate", [](ParserBuilder& b) { b.afterUpdate(); }},
            {"beginChanPriority", [](ParserBuilder& b) { b.beginChanPriority(); }},
            {"addChanPriority", [](ParserBuilder& b) { b.addChanPriority('<'); }},
            {"defaultChanPriority", [](ParserBuilder& b) { b.defaultChanPriority(); }},
            {"incProcPriority", [](ParserBuilder& b) { b.incProcPriority(); }},
            {"procPriority", [](ParserBuilder& b) { b.procPriority("P"); }},
        };
        // Each case gets a fresh builder, so no call sees state left by another. A call that
        // returns without throwing fails the case.
        for (const DefaultCase& c : cases) {
            DefaultsOnly builder;
            try {
                c.call(builder);
                ADD_FAILURE() << "nothing thrown for " << c.expected;
            } catch (const NotSupportedException& e) {
                // Only the exception's bare text is compared.
                EXPECT_EQ(c.expected, e.what());
            }
        }
    }

    TEST(AbstractBuilderTest, DefaultsThatAnswerOrDoNothing)
    {
        DefaultsOnly builder;
        // isType answers false for every name, built-in words and the empty string included.
        for (const char* name : {"int", "x", "", "T"}) {
            EXPECT_FALSE(builder.isType(name)) << name;
        }
        // done() reports nothing and adds no chart names.
        builder.done();
        EXPECT_TRUE(builder.lscTemplateNames.empty());
        EXPECT_TRUE(builder.errors.empty());

        // Until setPosition is called, the position spans 0 to the int32 maximum.
        EXPECT_EQ(0, builder.range().start);
        EXPECT_EQ(std::numeric_limits<int32_t>::max(), builder.range().end);
        builder.setPosition(12, 30);
        EXPECT_EQ(12, builder.range().start);
        EXPECT_EQ(30, builder.range().end);
    }

    TEST(AbstractBuilderTest, FormattedReportsAreCutTo255Characters)
    {
        DefaultsOnly builder;
        // With a 400-character argument the formatted text runs past the limit. It is cut to its
        // first 255 characters, and the start stays intact.
        const std::string name(400, 'n');
        builder.handleError("%s $has_no_member_named %s", "s", name.c_str());
        builder.handleWarning("%s", name.c_str());
        ASSERT_EQ(1u, builder.errors.size());
        EXPECT_EQ(255u, builder.errors[0].size());
        EXPECT_EQ(0u, builder.errors[0].find("s $has_no_member_named nnn"));
        ASSERT_EQ(1u, builder.warnings.size());
        EXPECT_EQ(std::string(255, 'n'), builder.warnings[0]);
    }

    TEST(AbstractBuilderTest, TextsFromElsewhereAreReportedAsData)
    {
        // The text of an exception about "a % b" keeps its percent signs.
        TimedAutomataSystem system;
        ExpressionBuilder builder(&system);
        // guarded passes the exception text to handleError as the argument of a "%s" format. The
        // std::string overload reports its text without formatting, so the percent signs survive
        // both paths.
        parser_test::guarded(builder, [] { throw TypeException(std::string("x %s %d a % b")); });
        builder.handleError(std::string("100%"));
        EXPECT_EQ((std::vector<std::string>{"x %s %d a % b", "100%"}), parser_test::messages(system.getErrors()));
    }

    TEST(AbstractBuilderTest, AReportBeforeAnyPositionHasNoSourcePosition)
    {
        TimedAutomataSystem system;
        ExpressionBuilder builder(&system);
        // Errors and warnings made before setPosition get the default span 0 to the int32 maximum.
        // After setPosition(5, 9), reports carry that span.
        builder.handleError(std::string("$e"));
        builder.handleWarning(std::string("$w"));
        builder.setPosition(5, 9);
        builder.handleError(std::string("$f"));
        ASSERT_EQ(2u, system.getErrors().size());
        EXPECT_EQ(0, system.getErrors()[0].start);
        EXPECT_EQ(std::numeric_limits<int32_t>::max(), system.getErrors()[0].end);
        EXPECT_EQ(std::numeric_limits<int32_t>::max(), system.getWarnings()[0].end);
        EXPECT_EQ(5, system.getErrors()[1].start);
        EXPECT_EQ(9, system.getErrors()[1].end);
    }
}
