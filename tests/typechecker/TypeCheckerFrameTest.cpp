// What a checker finds when it is made: compile-time values and the
// system-level updates.

#include "CheckedModel.h"

#include "typechecker/TypeChecker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZALT;
using namespace ZALT::Constants;
using typechecker_test::CheckedModel;
using Texts = std::vector<std::string>;

namespace
{
    // Looks the name up among the first template's parameters. If it is not found, the EXPECT
    // fails and a default symbol is returned.
    symbol_t parameterOf(TimedAutomataSystem& system, const std::string& name)
    {
        symbol_t symbol;
        EXPECT_TRUE(system.getTemplates().front().parameters.resolve(name, symbol)) << name;
        return symbol;
    }

    TEST(TypeCheckerFrameTest, CompileTimeValues)
    {
        CheckedModel model;
        ASSERT_EQ(0, model.read("const int N = 3; int v; int f(int a) { return a + 1; }"
                                "process P(const int k, const int &rk, int w) { state s; init s; }"
                                "system P;",
                                S_XTA));
        ASSERT_EQ(Texts{}, model.errors());
        TypeChecker checker(&model.system);

        const auto identifier = [](const symbol_t& symbol) { return expression_t::createIdentifier(symbol); };
        // The constant N, the const value parameter k, a call of f on constants and a literal
        // count as compile-time. The variable v, the const reference rk, the plain parameter w and
        // f(v) do not.
        EXPECT_TRUE(checker.isCompileTimeComputable(identifier(model.symbolOf("N"))));
        EXPECT_FALSE(checker.isCompileTimeComputable(identifier(model.symbolOf("v"))));
        EXPECT_TRUE(checker.isCompileTimeComputable(identifier(parameterOf(model.system, "k"))));
        EXPECT_FALSE(checker.isCompileTimeComputable(identifier(parameterOf(model.system, "rk"))));
        EXPECT_FALSE(checker.isCompileTimeComputable(identifier(parameterOf(model.system, "w"))));
        EXPECT_TRUE(checker.isCompileTimeComputable(model.parse("f(N) + 2")));
        EXPECT_FALSE(checker.isCompileTimeComputable(model.parse("f(v)")));
        EXPECT_TRUE(checker.isCompileTimeComputable(model.parse("7")));
    }

    TEST(TypeCheckerFrameTest, ConstructionTypesTheSystemLevelUpdates)
    {
        CheckedModel model;
        ASSERT_EQ(0, model.read("int i; typedef struct { int a; } Rec; Rec r;"));
        const expression_t before = model.parse("i = r");
        const expression_t after = model.parse("i = 2");
        // Both updates are set before the checker is made, because construction is what types
        // them.
        model.system.setBeforeUpdate(before);
        model.system.setAfterUpdate(after);

        TypeChecker checker(&model.system);
        // Only the faulty before-update is reported, at its own start, while the after-update gets
        // type INT. A checker made over an empty model reports nothing.
        EXPECT_EQ(Texts{"$Incompatible_types"}, model.errors());
        EXPECT_EQ(before.getPosition().start, model.system.getErrors()[0].start);
        EXPECT_TRUE(after.getType().is(INT));

        CheckedModel empty;
        TypeChecker quiet(&empty.system);
        EXPECT_EQ(Texts{}, empty.errors());
        EXPECT_EQ(Texts{}, empty.warnings());
    }

    TEST(TypeCheckerFrameTest, TheSameFaultReachedTwiceIsReportedTwice)
    {
        CheckedModel model;
        ASSERT_EQ(0, model.read("typedef struct { int a; } Rec; Rec r;"));
        TypeChecker checker(&model.system);
        const expression_t faulty = model.parse("r + 1");
        // The checker does not deduplicate: checking the same faulty expression twice returns
        // false twice and records the error twice.
        EXPECT_FALSE(checker.checkExpression(faulty));
        EXPECT_FALSE(checker.checkExpression(faulty));
        EXPECT_EQ((Texts{"$Type_error", "$Type_error"}), model.errors());
    }
}
