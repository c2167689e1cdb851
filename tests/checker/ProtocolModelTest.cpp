// Whole checks on the generated protocol models: the verdicts a user knows,
// and the same state space under both exact representations.

#include "CheckerFixture.h"

#include "storage/PassedWaitingList.h"

using namespace checkertest;

namespace
{
    class ProtocolModelTest : public CheckerFixture
    {
    protected:
        /** The mutual exclusion property of the Fischer model with n processes. */
        static std::string mutex(int n)
        {
            std::string query = "A[] not (";
            for (int i = 1; i <= n; ++i) {
                for (int j = i + 1; j <= n; ++j) {
                    query += std::string(query.back() == '(' ? "" : " or ") + "(P" + std::to_string(i) + ".cs and P" +
                             std::to_string(j) + ".cs)";
                }
            }
            return query + ")";
        }

        /** The states the last reachability run left stored. */
        int32_t storedStates()
        {
            // Reads the stored count of the reachability pipeline, so it is meaningful only after
            // a reachability query has run.
            return checker->getReachabilityPipeline()
                ->getPassedWaitingList()
                ->getStoredCount();
        }
    };

    TEST_F(ProtocolModelTest, FischerKeepsMutualExclusionAndEveryProcessCanEnter)
    {
        // Representations 0 and 1 must give the same verdicts on the Fischer model with four
        // processes.
        for (int32_t representation : {0, 1}) {
            options.representation = representation;
            load(benchmodels::fischer(4));
            EXPECT_EQ('T', verdict(mutex(4))) << representation;
            EXPECT_EQ('T', verdict("E<> P3.cs")) << representation;
            EXPECT_EQ('F', verdict("A[] not P2.cs")) << representation;
            // P1 cannot be in cs while its x is at most 2, but it can be there with x above 3.
            EXPECT_EQ('F', verdict("E<> P1.cs and P1.x <= 2")) << representation;
            EXPECT_EQ('T', verdict("E<> P1.cs and P1.x > 3")) << representation;
        }
    }

    TEST_F(ProtocolModelTest, ExactRepresentationsStoreTheSameStates)
    {
        struct Case
        {
            std::string model;
            std::string query;
        };
        const Case cases[] = {
            {benchmodels::fischer(4), mutex(4)},
            {benchmodels::csmacd(3), "A[] not deadlock"},
            {benchmodels::csmacd(3), "A[] Bus.Idle or Bus.Active or Bus.Collision or Bus.Signal"},
        };
        for (const Case& c : cases) {
            // Both arrays are indexed by the representation, which the inner loop takes as 0 and
            // 1.
            int32_t stored[2];
            char verdicts[2];
            for (int32_t representation : {0, 1}) {
                options.representation = representation;
                load(c.model);
                verdicts[representation] = verdict(c.query);
                stored[representation] = storedStates();
            }
            EXPECT_EQ(verdicts[0], verdicts[1]) << c.query;
            EXPECT_EQ('T', verdicts[0]) << c.query;
            EXPECT_EQ(stored[0], stored[1]) << c.query;
            // Requiring more than 10 stored states keeps the equality above from passing on a
            // trivially small search.
            EXPECT_GT(stored[0], 10) << c.query;
        }
    }
}
