// Instances, processes, channel priorities, IO declarations and progress
// measures of whole models.

#include "CheckedModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZALT;
using typechecker_test::CheckedModel;
using Texts = std::vector<std::string>;

namespace
{
    // A model text and the errors expected after reading and checking it.
    struct ModelCase
    {
        const char* text;
        Texts errors;
    };

    // Each case gets a fresh model, so errors from other cases cannot mix in.
    void expectCheckerErrors(const ModelCase& c)
    {
        CheckedModel model;
        model.read(c.text, S_XTA);
        model.check();
        EXPECT_EQ(c.errors, model.errors()) << c.text;
    }

    TEST(InstanceCheckTest, ArgumentsOfInstances)
    {
        // T takes v by value and r by reference.
        const char* const declarations = "int g; int arr[3]; int k; const int N = 1;"
                                         "process T(int v, int &r) { state s; init s; }";
        // Passing the variable g as v, or N or arr[k] as r, is rejected as incompatible; arr[N],
        // with a constant index, is accepted.
        const ModelCase cases[] = {
                {"P = T(N, g); system P;", {}},
                {"P = T(g, g); system P;", {"$Incompatible_argument"}},
                {"P = T(1, arr[k]); system P;", {"$Incompatible_argument"}},
                {"P = T(1, arr[N]); system P;", {}},
                {"P = T(g++, g); system P;", {"$Argument_must_be_side-effect_free"}},
                {"P = T(1, N); system P;", {"$Incompatible_argument"}},
        };
        for (const ModelCase& c : cases) {
            // The temporary string lives until the end of the full expression, so the c_str
            // pointer stays valid for the whole call.
            expectCheckerErrors({(std::string(declarations) + c.text).c_str(), c.errors});
        }
    }

    TEST(InstanceCheckTest, FreeProcessParameters)
    {
        const char* const bounded = "$Free_process_parameters_must_be_a_bounded_integer_or_a_scalar";
        const char* const restricted = "$Free_process_parameters_must_not_be_used_directly_or_indirectly_in_an_"
                                       "array_declaration_or_select_expression";
        // F is listed in system without being instantiated, so its parameters are free. A bounded
        // int value passes. References, clocks and bounded references are rejected, and so is a
        // constant used as an array size.
        const ModelCase cases[] = {
                {"process F(int[0,3] n) { state s; init s; } system F;", {}},
                {"process F(int &r) { state s; init s; } system F;", {bounded}},
                {"process F(clock c) { state s; init s; } system F;", {bounded}},
                {"process F(int[0,3] &r) { state s; init s; } system F;", {bounded}},
                {"process F(const int[1,3] n) { int a[n]; state s; init s; } system F;", {restricted}},
        };
        for (const ModelCase& c : cases) {
            expectCheckerErrors(c);
        }
    }

    TEST(SystemLevelCheckTest, ChannelPrioritiesIODeclarationsAndProgress)
    {
        const char* const process = "process T() { state s; init s; trans s -> s { sync a!; }; } system T;";
        const std::string prelude = "int i; chan a, c; chan cs[2]; clock x;";
        // Priorities must name channels. A channel array index must be computable at compile time,
        // and "default" may stand in either position.
        const ModelCase cases[] = {
                {"chan priority a < c;", {}},
                {"chan priority a < i;", {"$Channel_expected"}},
                {"chan priority cs[i] < default;", {"$Must_be_computable_at_compile_time"}},
                {"chan priority cs[1], default < a;", {}},
        };
        for (const ModelCase& c : cases) {
            expectCheckerErrors({(prelude + c.text + process).c_str(), c.errors});
        }
        // Appended after the process. In the IO declarations, a bare channel mixed with the
        // process's "a!" is reported as a mix before any other fault of the same declaration. A
        // progress measure needs a value rather than a clock.
        const ModelCase tails[] = {
                {"IO T { a! }", {}},
                {"IO T { a!, i? }", {"$Channel_expected"}},
                {"IO T { cs[i] }", {"$CSP_and_IO_synchronisations_cannot_be_mixed", "$Must_be_computable_at_compile_time"}},
                {"IO T { a, i }", {"$CSP_and_IO_synchronisations_cannot_be_mixed", "$Channel_expected"}},
                {"progress { x; }", {"$Progress_measure_must_evaluate_to_a_value"}},
                {"progress { i > 0 : i; }", {}},
        };
        for (const ModelCase& c : tails) {
            expectCheckerErrors({(prelude + process + c.text).c_str(), c.errors});
        }
    }

    TEST(SystemLevelCheckTest, SynchronisationUsage)
    {
        const struct
        {
            const char* text;
            // Expected syncUsage after check. The cases show -1 for the mix, 2 and 1 for the other
            // mixtures, and 0 for a CSP sync with no IO declaration.
            int32_t usage;
            size_t errors;
        } cases[] = {
                {"process T() { state s; init s; trans s -> s { sync a!; }; } system T; IO T { c }", -1, 1},
                {"process T() { state s; init s; trans s -> s { sync a; }; } system T; IO T { c }", 2, 0},
                {"process T() { state s; init s; trans s -> s { sync a!; }; } system T; IO T { c? }", 1, 0},
                {"process T() { state s; init s; trans s -> s { sync a; }; } system T;", 0, 0},
        };
        for (const auto& c : cases) {
            CheckedModel model;
            model.read(std::string("chan a, c;") + c.text, S_XTA);
            // Reading must succeed cleanly, so that any error counted below comes from check.
            ASSERT_EQ(Texts{}, model.errors()) << c.text;
            model.check();
            EXPECT_EQ(c.usage, model.system.syncUsage) << c.text;
            ASSERT_EQ(c.errors, model.system.getErrors().size()) << c.text;
            if (c.errors > 0) {
                // The mix belongs to no element of the model.
                EXPECT_EQ(0, model.system.getErrors()[0].start);
                // The largest int32_t value. The error spans from 0 to it, the widest possible
                // range.
                EXPECT_EQ(2147483647, model.system.getErrors()[0].end);
            }
        }
    }
}
