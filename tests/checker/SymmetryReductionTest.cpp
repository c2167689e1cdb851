// Symmetry reduction in whole checks: the stage is in the registry only for
// models with scalar sets, without a trace and without the switch, and
// queries over all elements answer as without it while fewer states are
// stored.

#include "../../bench/models/CheckerWithoutSymmetry.h"
#include "CheckerFixture.h"

#include "storage/CSSPassedWaitingList.h"

#include <cstdlib>

using namespace checkertest;

namespace
{
    /**
     * Three workers over a scalar set; at most two work at once, each for 1
     * to 4 time units, and the last to start is remembered.
     */
    std::string workers()
    {
        return benchmodels::document(
            "typedef scalar[3] S;\nint[0,3] busy;\nS last;\nbool used[S];\n",
            benchmodels::templateXml("W", "const S i", "clock x;", {{"Idle", ""}, {"Work", "x <= 4"}}, "Idle",
                                     {{"Idle", "Work", "busy < 2", "", "busy++, x = 0, last = i, used[i] = true"},
                                      {"Work", "Idle", "x >= 1", "", "busy--"}}),
            "", "W");
    }

    struct Outcome
    {
        char letter;
        std::string text;
        int32_t stored;
    };

    class SymmetryReductionTest : public CheckerFixture
    {
    protected:
        /** Checks every query on a fresh checker, with or without the symmetry stage. */
        std::vector<Outcome> checkAll(const std::string& xml, const std::vector<std::string>& queries, bool symmetry)
        {
            load(xml);
            if (!symmetry) {
                checker.reset();
                checker = new benchmodels::CheckerWithoutSymmetry(model.get(), &options);
            }
            std::vector<Outcome> outcomes;
            for (const std::string& query : queries) {
                base::Pointer<TestJob> j = run(query);
                auto* list = dynamic_cast<CSSPassedWaitingList*>(
                    checker->getReachabilityPipeline()->getPassedWaitingList());
                outcomes.push_back({letter(j->getStatus()), checker->getResultText(),
                                    list != nullptr ? list->getStoredCount() : -1});
            }
            checker.reset();
            return outcomes;
        }

        /** Same answers with and without the stage; fewer states stored with it where all is explored. */
        void compare(const std::string& xml, const std::vector<std::string>& queries,
                     const std::vector<char>& letters, const std::vector<bool>& exhaustive)
        {
            const std::vector<Outcome> reduced = checkAll(xml, queries, true);
            const std::vector<Outcome> full = checkAll(xml, queries, false);
            for (size_t q = 0; q < queries.size(); ++q) {
                EXPECT_EQ(reduced[q].letter, letters[q]) << queries[q];
                EXPECT_EQ(full[q].letter, letters[q]) << queries[q];
                EXPECT_EQ(reduced[q].text, full[q].text) << queries[q];
                if (exhaustive[q]) {
                    EXPECT_LT(reduced[q].stored, full[q].stored) << queries[q];
                } else {
                    EXPECT_LE(reduced[q].stored, full[q].stored) << queries[q];
                }
            }
        }
    };

    TEST_F(SymmetryReductionTest, TheStageIsRegisteredOnlyForScalarSetsWithoutTraceOrSwitch)
    {
        // Run once as discovered and once with the switch set (see CMakeLists.txt).
        const bool switchSet = std::getenv("KORVAL_DISABLE_SYMMETRY") != nullptr;
        const struct
        {
            const char* name;
            std::string xml;
            int32_t traceKind;
            bool present;
        } cases[] = {
            {"scalar sets, no trace", workers(), 0, !switchSet},
            {"scalar sets, some trace", workers(), 1, false},
            {"no scalar set", benchmodels::fischer(2), 0, false},
        };
        for (const auto& c : cases) {
            options.traceKind = c.traceKind;
            load(c.xml);
            std::unique_ptr<pipeline::Connectable> stage(checker->getConfiguration()->create("symmetry-filter"));
            EXPECT_EQ(stage != nullptr, c.present) << c.name;
        }
    }

    TEST_F(SymmetryReductionTest, FischerOverAScalarSetAnswersAsWithoutReduction)
    {
        compare(benchmodels::fischerScalar(3),
                {benchmodels::fischerScalarMutualExclusion(), "E<> forall (i : pid_t) P(i).wait",
                 "sup{exists (i : pid_t) P(i).cs}: claimed"},
                {'T', 'T', 'T'}, {true, false, false});
    }

    TEST_F(SymmetryReductionTest, WorkersOverAScalarSetAnswerAsWithoutReduction)
    {
        compare(workers(),
                {"A[] forall (i : S) W(i).Work imply W(i).x <= 4",
                 "E<> exists (i : S) W(i).Work && W(i).x > 3 && last == i",
                 "E<> forall (i : S) W(i).Work",
                 "sup: busy"},
                {'T', 'T', 'F', 'T'}, {true, false, true, true});
    }
}
