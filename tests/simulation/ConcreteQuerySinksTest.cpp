/*
 * Tests the concrete query and value sinks against one state of a one-process model whose clocks x
 * and y hold 1.25 and 3.75. A ConcreteQuery evaluates its EXPRESSION property on the state and
 * sets the stop and satisfied flags it points to only when the expression holds. A ConcreteValue
 * writes into its target either the expression's value or, in clock mode, the clock at the index
 * the expression yields. Each test wires the sink's output pointers before setting EXPRESSION and
 * then calls tryPut.
 */
#include "SimulationModel.h"

#include "base/Exceptions.h"
#include "base/PropertyKeys.h"
#include "simulation/ConcreteQuerySinks.h"

namespace
{
    using namespace simtest;

    class ConcreteQuerySinksTest : public ::testing::Test
    {
    protected:
        ConcreteQuerySinksTest()
        {
            state = model.initial({{"x", 1.25}, {"y", 3.75}});
        }

        // One template P with a single location A and no edges, so the state only carries the
        // clocks set in the constructor.
        CompiledModel model{document("clock x, y;", automaton("P", "", {{"A"}}, "A", {}), "P")};
        std::unique_ptr<ConcreteState> state;
    };

    TEST_F(ConcreteQuerySinksTest, QueryRecordsOnlyAPredicateThatHolds)
    {
        ConcreteQuery query;
        bool stop = false;
        bool satisfied = false;
        query.stopFlag = &stop;
        query.satisfiedFlag = &satisfied;
        base::Pointer<Expression> no(new Constant(0));
        base::Pointer<Expression> yes(new Constant(1));

        query.setProperty(&base::keys::EXPRESSION, no.get());
        EXPECT_FALSE(query.tryPut(state.get()));
        EXPECT_FALSE(stop);
        EXPECT_FALSE(satisfied);

        // The second expression replaces the first, which is released.
        query.setProperty(&base::keys::EXPRESSION, yes.get());
        // A count of 1 means the query gave up its hold on the old expression and only the local
        // pointer keeps it.
        EXPECT_EQ(no->getReferenceCount(), 1);
        EXPECT_TRUE(query.tryPut(state.get()));
        EXPECT_TRUE(stop);
        EXPECT_TRUE(satisfied);
    }

    TEST_F(ConcreteQuerySinksTest, ValueSamplesAnExpressionOrTheClockItNames)
    {
        struct Case
        {
            bool clockMode;
            int32_t value;
            double sample;
        };
        const int32_t y = model.clock("y");
        // The cases below use index 2 to reach y, so they are only valid while y sits at that
        // index.
        ASSERT_EQ(y, 2);
        // In clock mode, index 2 reads y's 3.75; outside it the constant is the sample, so 2 gives
        // 2.0 and -3 gives -3.0 instead of being read as a clock.
        for (const Case& c : {Case{true, y, 3.75}, Case{false, y, 2.0}, Case{false, -3, -3.0}}) {
            SCOPED_TRACE(c.value);
            ConcreteValue value;
            double sample = 0;
            value.target = &sample;
            value.clockMode = c.clockMode;
            base::Pointer<Expression> expression(new Constant(c.value));
            value.setProperty(&base::keys::EXPRESSION, expression.get());
            EXPECT_TRUE(value.tryPut(state.get()));
            EXPECT_EQ(sample, c.sample);
        }
    }

    TEST_F(ConcreteQuerySinksTest, ClockIndexOutsideTheStateIsAnEvaluationError)
    {
        ConcreteValue value;
        double sample = 0;
        value.target = &sample;
        value.clockMode = true;
        // Index 3 lies past y, the last clock the fixture's state has at index 2, so tryPut throws
        // instead of returning a sample.
        base::Pointer<Expression> expression(new Constant(3));
        value.setProperty(&base::keys::EXPRESSION, expression.get());
        EXPECT_THROW(value.tryPut(state.get()), CannotEvaluateExpression);
    }
}
