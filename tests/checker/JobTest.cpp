/*
 * These tests check the base job and the filter that reports its progress. They cover a new job's
 * fields and defaults, and which property types count as reachability. They cover the ordered list
 * of formula and compiled-expression pairs, with the different answers past its end, and the
 * reference counting of the two traces. They also check that copies of simulation data share the
 * expression but not the runs. Finally, JobProgressFilter is shown to forward every state to its
 * sink and to tick the job attached under the JOB key once per state.
 */
#include "../filters/FilterNetwork.h"

#include "base/Exceptions.h"
#include "checker/AbstractJob.h"
#include "checker/JobProgressFilter.h"
#include "runtime/ExpressionVisitor.h"
#include "runtime/PropertyType.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** A job that counts its progress ticks. */
    class CountingJob : public AbstractJob
    {
    public:
        using AbstractJob::AbstractJob;
        // Progress ticks are counted so that the filter tests can check one tick per state. error
        // throws, so a reported error surfaces in the test.
        void progress() override { ++ticks; }
        void error(const char* message) override { throw std::runtime_error(message); }
        int ticks = 0;
    };

    PropertyBuilder::entry_t entry(int32_t type, int32_t value = 0)
    {
        return {7, 2, type, ZALT::expression_t::createConstant(value)};
    }

    TEST(JobTest, NewJob)
    {
        CountingJob job(entry(PT_EF, 42));
        EXPECT_EQ(job.getStatus(), JOB_NOT_RUN);
        EXPECT_EQ(job.getLine(), 7);
        EXPECT_EQ(job.getNumber(), 2);
        EXPECT_EQ(job.getType(), PT_EF);
        EXPECT_EQ(job.getFormula().getValue(), 42);
        EXPECT_EQ(job.histogram.title, "values");
        EXPECT_EQ(job.histogram.counts, nullptr);
        EXPECT_EQ(job.comparison.title, "values");
        EXPECT_TRUE(job.comparison.values.empty());
        // A new job starts with a DefaultStatisticsCollector, no traces and no compiled
        // expressions.
        EXPECT_NE(dynamic_cast<DefaultStatisticsCollector*>(job.getCollector().get()), nullptr);
        EXPECT_FALSE(job.getTrace());
        EXPECT_FALSE(job.getLoopTrace());
        EXPECT_EQ(job.getExpressionCount(), 0u);
        job.setStatus(JOB_TRUE);
        EXPECT_EQ(job.getStatus(), JOB_TRUE);
    }

    TEST(JobTest, ReachabilityTypes)
    {
        const int32_t reachability[] = {PT_AG, PT_EF, PT_AG_ROBUST, PT_EF_ROBUST};
        const int32_t others[] = {PT_EG, PT_AF, PT_LEADSTO, PT_PROB_TEST_BOX, PT_SIMULATE, PT_SUP, PT_INF, PT_MITL};
        for (int32_t type : reachability) {
            // A fresh temporary job is built for each type, so no state carries over between
            // checks.
            EXPECT_TRUE(CountingJob(entry(type)).isReachability()) << type;
        }
        for (int32_t type : others) {
            EXPECT_FALSE(CountingJob(entry(type)).isReachability()) << type;
        }
    }

    /** Collects the constants a visitor is shown. */
    class ConstantVisitor : public ExpressionVisitor
    {
    public:
        void visitConstant(Constant* constant) override { seen.push_back(constant->getValue()); }
        std::vector<int32_t> seen;
    };

    TEST(JobTest, CompiledPairsInOrder)
    {
        CountingJob job(entry(PT_SUP));
        // Each addExpression appends one formula and its compiled expression at the same index.
        // Index 0 holds formula 1 with compiled constant 10, and index 1 holds 2 with 20.
        job.addExpression(ZALT::expression_t::createConstant(1), new Constant(10));
        job.addExpression(ZALT::expression_t::createConstant(2), new Constant(20));
        ASSERT_EQ(job.getExpressionCount(), 2u);
        EXPECT_EQ(job.getExpression(0)->evaluate(nullptr), 10);
        EXPECT_EQ(job.getExpression(1)->evaluate(nullptr), 20);
        EXPECT_EQ(job.getLastExpression()->evaluate(nullptr), 20);
        EXPECT_EQ(job.getSubformula(0).getValue(), 1);
        EXPECT_EQ(job.getLastSubformula().getValue(), 2);
        ConstantVisitor visitor;
        // acceptAll visits the compiled expressions in the order they were added.
        job.acceptAll(visitor);
        EXPECT_EQ(visitor.seen, (std::vector<int32_t>{10, 20}));

        // Beyond the last pair: a constant true, not an error.
        for (unsigned i : {2u, 3u, 1000u}) {
            base::Pointer<Expression> beyond = job.getExpression(i);
            ASSERT_TRUE(beyond);
            EXPECT_TRUE(beyond->isConstant());
            EXPECT_EQ(beyond->evaluate(nullptr), 1);
        }
        EXPECT_THROW(job.getSubformula(2), Bug);

        job.simulationData.push_back({"x", true, new Constant(0), {}});
        // clearExpressions also empties simulationData. Afterwards every index is past the end, so
        // index 0 gives the constant true again.
        job.clearExpressions();
        EXPECT_EQ(job.getExpressionCount(), 0u);
        EXPECT_TRUE(job.simulationData.empty());
        EXPECT_THROW(job.getLastExpression(), Bug);
        EXPECT_THROW(job.getLastSubformula(), Bug);
        EXPECT_EQ(job.getExpression(0)->evaluate(nullptr), 1);
    }

    TEST(JobTest, TracesAreCounted)
    {
        base::Pointer<Trace> trace(new NullTrace);
        base::Pointer<Trace> loop(new NullTrace);
        {
            base::Pointer<CountingJob> job(new CountingJob(entry(PT_EG)));
            job->setTraces(trace, loop);
            EXPECT_EQ(job->getTrace(), trace);
            EXPECT_EQ(job->getLoopTrace(), loop);
            // The test and the job each hold one reference. Replacing the traces releases the old
            // trace and counts the new one.
            EXPECT_EQ(trace->getReferenceCount(), 2);
            job->setTraces(loop, nullptr);
            EXPECT_EQ(trace->getReferenceCount(), 1);
            EXPECT_EQ(loop->getReferenceCount(), 2);
        }
        // The job's pointer going out of scope releases its reference, leaving only the test's.
        EXPECT_EQ(loop->getReferenceCount(), 1);
    }

    TEST(JobTest, SimulationDataCopiesRunsAndSharesTheExpression)
    {
        SimulationData original{"x + 1", false, new Constant(3), {{{0.0, 1.0}, {1.5, 2.0}}, {{0.0, 4.0}}}};
        // The copy gets its own run vectors, so the changes below leave the original's two runs
        // and their values untouched. The expression pointer is shared, which raises its count to
        // 2.
        SimulationData copy = original;
        copy.runs[0][1].value = 99.0;
        copy.runs[1].push_back({2.0, 5.0});
        copy.runs.push_back({});
        EXPECT_EQ(original.runs.size(), 2u);
        EXPECT_EQ(original.runs[0][1].value, 2.0);
        EXPECT_EQ(original.runs[1].size(), 1u);
        EXPECT_EQ(copy.expression.get(), original.expression.get());
        EXPECT_EQ(original.expression->getReferenceCount(), 2);
        EXPECT_EQ(copy.name, "x + 1");
    }

    /** Records the states it receives; answers as told. */
    class StateCollector : public pipeline::Sink<SymbolicState>
    {
    public:
        // Keeps every state pointer it is given and returns answer, so the filter's own result can
        // be seen following the sink's.
        bool tryPut(SymbolicState* state) override
        {
            states.push_back(state);
            return answer;
        }
        std::vector<SymbolicState*> states;
        bool answer = true;
    };

    class JobProgressFilterTest : public FilterNetworkTest
    {
    protected:
        JobProgressFilterTest()
        {
            addProcess("P", {"A"}, {});
            finish();
            // The sink is set after finish builds the network. The filter comes from newInstance
            // and is deleted in the destructor.
            filter->setSink(&next);
        }
        ~JobProgressFilterTest() override { delete filter; }

        JobProgressFilter<SymbolicState>* filter = JobProgressFilter<SymbolicState>::newInstance();
        StateCollector next;
        CountingJob job{entry(PT_EF)};
    };

    TEST_F(JobProgressFilterTest, TicksOncePerStateAndPassesItOn)
    {
        SymbolicState* first = initial();
        SymbolicState* second = initial();
        // Without a job the states only pass.
        EXPECT_TRUE(filter->tryPut(first));
        // A job given under STOP is not attached, so no tick follows.
        filter->setProperty(&base::keys::STOP, &job); // not its key
        EXPECT_TRUE(filter->tryPut(first));
        EXPECT_EQ(job.ticks, 0);

        filter->setProperty(&base::keys::JOB, &job);
        EXPECT_TRUE(filter->tryPut(first));
        next.answer = false;
        // Once the job is attached, each put ticks it once, even when the sink refuses. The
        // refusal is passed back as false.
        EXPECT_FALSE(filter->tryPut(second));
        EXPECT_EQ(job.ticks, 2);
        // The filter forwards each state in every case, whether or not a job is attached and
        // whatever the sink answers.
        EXPECT_EQ(next.states, (std::vector<SymbolicState*>{first, first, first, second}));
        // The test took both states from the system, so it returns them to the pool.
        first->recycle();
        second->recycle();
    }
}
