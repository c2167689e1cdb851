#include "../base/FailingAllocation.h"
#include "SimulationHarness.h"

#include "../../bench/models/ModelGenerator.h"
#include "../../bench/simulation/RatedModels.h"

#include "simulation/ConcreteQuerySinks.h"

namespace
{
    using namespace simtest;

    /**
     * Runs of the protocol models: thousands of steps without a fault, and
     * once the stages have warmed up, not one allocation per step.
     */
    TEST(ProtocolRunTest, StepsRunWithoutFaultsAndAllocateNothing)
    {
        struct Case
        {
            const char* name;
            std::string xml;
        };
        for (const Case& c : {Case{"fischer", benchmodels::fischer(6)}, Case{"csmacd", benchmodels::csmacd(6)}}) {
            SCOPED_TRACE(c.name);
            CompiledModel model(benchmodels::withRates(c.xml));
            Simulation simulation(model.system.get());
            // The end of the chain as a checker has it (the recording sinks allocate).
            ConcreteQuery query;
            base::Pointer<Expression> never(new Constant(0));
            query.setProperty(&base::keys::EXPRESSION, never.get());
            simulation.trans.setSink(&query);
            std::unique_ptr<ConcreteState> initial = model.initial();
            ConcreteState state(*initial);
            const auto run = [&](int steps) {
                for (int k = 0; k < steps; ++k) {
                    simulation.delay.tryPut(&state); // false: the predicate does not hold
                    ASSERT_FALSE(simulation.error) << simulation.feedback;
                    if (simulation.infinite) {
                        simulation.infinite = false;
                        state.assign(*initial);
                        simulation.delay.clearCache();
                    }
                }
            };
            run(2000);
            const int before = simulation.fired;
            long allocations;
            {
                AllocationCounter counter;
                run(2000);
                allocations = counter.count();
            }
            EXPECT_EQ(allocations, 0);
            EXPECT_FALSE(simulation.error);
            EXPECT_GT(simulation.fired - before, 1000);
        }
    }
}
