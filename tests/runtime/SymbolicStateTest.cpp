/*
 * Checks SymbolicState on systems built by hand. It covers allocation from and recycling into the
 * system's state pool, clones and assignments that share DBM nodes, and clock resets and
 * tightening. It also covers conversion of real clock values, the relation of two states with and
 * without an installed state measure, and the resizing of states when variables are registered. A
 * second fixture checks clock rates: delay evaluates rate expressions only when usesClockRates is
 * set, a rate of 0 keeps a clock still, and getStoppedClocks reports conflicting or out-of-range
 * rates as RuntimeException messages. Each test recycles the states it takes, since the pool hands
 * them out again with their contents.
 */
#include "runtime/SymbolicState.h"

#include "base/Exceptions.h"
#include "dbm/Bound.h"
#include "StateNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
    class SymbolicStateTest : public StateNetworkTest
    {
    protected:
        // Clocks are t(0) and x, so zones have dimension 2; v and m each occupy index 0 of their
        // arrays.
        SymbolicStateTest()
        {
            system->addClock("x");
            v = system->addStateVariable("v", 0, 100, 0);
            m = system->addMetaVariable("m", 0, 100, 0);
            process = buildProcess(*system, "P", {"A", "B"}, {});
        }

        /** A state at A, v = value, 0 <= x <= upper. */
        SymbolicState* make(int32_t value, int32_t upper)
        {
            // A pooled state comes back with its old contents, so location, both variables and the
            // zone are all set here.
            SymbolicState* state = system->allocateState();
            state->setLocation(0, process->locations[0]);
            v->setValue(state, value);
            m->setValue(state, 0);
            state->zone.setUnconstrained();
            const constraint_t bound{1, 0, dbm::boundLE(upper)};
            // Tightening an unconstrained zone by x <= upper leaves 0 <= x <= upper.
            state->tighten(&bound, 1);
            return state;
        }

        StateVariable* v = nullptr;
        MetaVariable* m = nullptr;
        Process* process = nullptr;
    };

    int32_t measureByMeta(PublicState* state)
    {
        // A state's measure is the value of its first meta variable, m.
        return state->getMetaVariables()[0];
    }

    /** Installs a measure for one test and clears it afterwards. */
    struct MeasureInstalled
    {
        explicit MeasureInstalled(StateMeasure measure) { setStateMeasure(measure); }
        // Resetting the measure to nullptr at the end of the scope keeps it away from later cases
        // and tests.
        ~MeasureInstalled() { setStateMeasure(nullptr); }
    };
}

TEST_F(SymbolicStateTest, FreshStateFromThePool)
{
    SymbolicState* state = system->allocateState();
    // A fresh state has store 0, trace index -1, an empty zone and dimension 2 for t and x.
    EXPECT_EQ(state->store, 0);
    EXPECT_EQ(state->traceIndex, -1);
    EXPECT_TRUE(state->zone.isEmpty());
    EXPECT_EQ(state->zone.getDimension(), 2u);
    EXPECT_EQ(state->getSymbolicState(), state);
    EXPECT_EQ(state->getConcreteState(), nullptr);
    state->recycle();
}

TEST_F(SymbolicStateTest, PoolIsLastInFirstOutAndKeepsContents)
{
    SymbolicState* first = make(1, 3);
    SymbolicState* second = make(2, 4);
    second->traceIndex = 17;
    second->store = 1;
    m->setValue(second, 9);
    const dbm::fednode_t* zoneNode = second->zone.getNode();
    // Recycling pushes onto statePool without clearing anything, and allocation takes the state
    // pushed last.
    first->recycle();
    second->recycle();
    EXPECT_EQ(system->statePool.size(), 2u);

    SymbolicState* again = system->allocateState();
    ASSERT_EQ(again, second);
    EXPECT_EQ(again->getLocation(0), process->locations[0]);
    EXPECT_EQ(again->getVariables()[0], 2);
    EXPECT_EQ(again->getMetaVariables()[0], 9);
    EXPECT_EQ(again->traceIndex, 17);
    EXPECT_EQ(again->store, 1);
    EXPECT_EQ(again->zone.getNode(), zoneNode);
    // After second comes first; only when the pool is empty is a new state made.
    EXPECT_EQ(system->allocateState(), first);
    SymbolicState* fresh = system->allocateState();
    EXPECT_NE(fresh, first);
    EXPECT_NE(fresh, second);
    for (SymbolicState* state : {first, second, fresh}) {
        state->recycle();
    }
}

TEST_F(SymbolicStateTest, CloneSharesTheZoneUntilOneChanges)
{
    SymbolicState* original = make(5, 10);
    original->traceIndex = 3;
    original->store = 1;
    SymbolicState* clone = original->clone();
    // clone shares the zone node. The clone's first tighten gives it a node of its own and leaves
    // the original at 0 <= x <= 10.
    EXPECT_EQ(clone->zone.getNode(), original->zone.getNode());
    EXPECT_TRUE(clone->sameDiscretePart(*original));
    EXPECT_EQ(clone->traceIndex, 3);
    EXPECT_EQ(clone->store, 1);

    const constraint_t tighter{1, 0, dbm::boundLE(2)};
    EXPECT_TRUE(clone->tighten(&tighter, 1));
    EXPECT_NE(clone->zone.getNode(), original->zone.getNode());
    // relation(a, b) tells how a stands to b: the original's 0..10 is a superset of the clone's
    // 0..2.
    EXPECT_EQ(SymbolicState::relation(*original, *clone), dbm::Superset);
    EXPECT_TRUE(original->satisfies(1, 0, dbm::boundLT(10)));
    // satisfies asks whether some point meets the bound. x >= 10 is reachable in 0..10 but not in
    // the clone's 0..2.
    EXPECT_TRUE(original->satisfies(0, 1, dbm::boundLE(-10)));
    EXPECT_FALSE(clone->satisfies(0, 1, dbm::boundLE(-10)));

    SymbolicState* duplicate = clone->duplicate();
    EXPECT_EQ(SymbolicState::relation(*duplicate, *clone), dbm::Equal);

    SymbolicState* discrete = original->cloneDiscrete();
    EXPECT_TRUE(discrete->sameDiscretePart(*original));
    EXPECT_EQ(discrete->traceIndex, 3);
    for (SymbolicState* state : {original, clone, duplicate, discrete}) {
        state->recycle();
    }
}

TEST_F(SymbolicStateTest, AssignmentReleasesTheOldZone)
{
    SymbolicState* a = make(1, 3);
    SymbolicState* b = make(2, 4);
    const dbm::fednode_t* node = b->zone.getNode();
    // b's own node starts with one reference. After assign, b holds a's node, now counted twice,
    // and its old node has lost b's reference.
    EXPECT_EQ(node->refCount, 1u);
    b->assign(*a);
    EXPECT_EQ(b->zone.getNode(), a->zone.getNode());
    EXPECT_EQ(a->zone.getNode()->refCount, 2u);
    EXPECT_EQ(b->getVariables()[0], 1);
    a->recycle();
    b->recycle();
}

TEST_F(SymbolicStateTest, ClockOperationsWorkOnTheZone)
{
    SymbolicState* state = make(0, 10);
    const constraint_t above{0, 1, dbm::boundLT(-3)}; // x > 3
    EXPECT_TRUE(state->tighten(&above, 1));
    // reset(1, 7) sets x to exactly 7 whatever the zone allowed, so x <= 7 holds and x < 7 does
    // not.
    state->reset(1, 7);
    EXPECT_TRUE(state->satisfies(1, 0, dbm::boundLE(7)));
    EXPECT_FALSE(state->satisfies(1, 0, dbm::boundLT(7)));
    const constraint_t below{1, 0, dbm::boundLT(7)};
    // Tightening to nothing returns false and leaves the zone empty.
    EXPECT_FALSE(state->tighten(&below, 1));
    EXPECT_TRUE(state->zone.isEmpty());
    state->recycle();
}

TEST_F(SymbolicStateTest, ClockValuesAreIntegerResetsOrRefused)
{
    // A zone has integer bounds: an integral value is a reset, any other
    // value is refused as a failure of the model, not of the program.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        bool accepted;
    } cases[] = {
        {2.0, true},          {0.0, true},         {-0.0, true},  {1073741822.0, true},
        {1.5, false},         {0.25, false},       {-1.0, false}, {1073741823.0, false},
        {nan, false},         {infinity, false},   {-infinity, false},
    };
    for (const Case& c : cases) {
        SymbolicState* state = make(0, 10);
        const constraint_t above{0, 1, dbm::boundLT(-3)}; // x > 3
        ASSERT_TRUE(state->tighten(&above, 1));
        // The copy shares the zone, so the catch branch can show that a refused value left it
        // unchanged.
        const dbm::fed_t before = state->zone;
        try {
            state->setClockValue(1, c.value);
            EXPECT_TRUE(c.accepted) << c.value;
            // -0.0 casts to 0 here, so it is checked as a reset to 0.
            const int32_t x = static_cast<int32_t>(c.value);
            // An accepted value v pins x to exactly v: x <= v holds and x < v does not.
            EXPECT_TRUE(state->satisfies(1, 0, dbm::boundLE(x))) << c.value;
            EXPECT_FALSE(state->satisfies(1, 0, dbm::boundLT(x))) << c.value;
        } catch (const UnrepresentableValue& e) {
            EXPECT_FALSE(c.accepted) << c.value;
            EXPECT_EQ(state->zone.relation(before), dbm::Equal) << "zone changed by a refused value " << c.value;
        }
        state->recycle();
    }
    // 0 <= x <= 1 does not fix x to one value, and getClockValue throws rather than choosing one.
    SymbolicState* state = make(0, 1);
    double value = 0;
    EXPECT_THROW(state->getClockValue(1, &value), UnrepresentableValue);
    state->recycle();
}

TEST_F(SymbolicStateTest, Relation)
{
    struct Case
    {
        int32_t valueA, upperA, metaA;
        int32_t valueB, upperB, metaB;
        bool measured;
        dbm::relcode_t expected;
    };
    // Without a measure, only locations, integers and zones count. With one, zone inclusion stands
    // only if the including state's measure is no larger. A zone of 0..6 with measure 4 includes
    // 0..5 with measure 4, but against measure 3 the result is Different. Equal zones are ordered
    // by measure alone, so 7 against 4 makes a the Subset.
    const Case cases[] = {
        {1, 5, 0, 1, 5, 8, false, dbm::Equal},     // meta variables do not count
        {1, 5, 0, 2, 5, 0, false, dbm::Different}, // integers differ
        {1, 6, 0, 1, 5, 0, false, dbm::Superset},
        {1, 4, 0, 1, 5, 0, false, dbm::Subset},
        {1, 5, 7, 1, 5, 4, true, dbm::Subset},     // a smaller measure covers an equal zone
        {1, 5, 4, 1, 5, 7, true, dbm::Superset},
        {1, 5, 4, 1, 5, 4, true, dbm::Equal},
        {1, 6, 4, 1, 5, 4, true, dbm::Superset},
        {1, 6, 4, 1, 5, 3, true, dbm::Different},  // the included state measures less
        {1, 4, 4, 1, 5, 4, true, dbm::Subset},
        {1, 4, 4, 1, 5, 5, true, dbm::Different},
        {1, 5, 4, 2, 5, 4, true, dbm::Different},
    };
    for (const Case& c : cases) {
        SymbolicState* a = make(c.valueA, c.upperA);
        SymbolicState* b = make(c.valueB, c.upperB);
        m->setValue(a, c.metaA);
        m->setValue(b, c.metaB);
        {
            MeasureInstalled measure(c.measured ? measureByMeta : nullptr);
            // &c - cases is the case's index, printed on failure.
            EXPECT_EQ(SymbolicState::relation(*a, *b), c.expected) << &c - cases;
        }
        a->recycle();
        b->recycle();
    }
    // With no measure installed, a null state measures 0.
    EXPECT_EQ(evaluateStateMeasure(nullptr), 0);
}

TEST_F(SymbolicStateTest, RegisteringVariablesEmptiesThePool)
{
    struct Case
    {
        const char* what;
        void (*registerOne)(System&);
        int clocks, ints, metas;
    };
    // Each case registers one more variable on top of the previous cases. 33 state bits add two
    // state integers, and 3 meta bits add one meta integer.
    const Case cases[] = {
        {"clock", [](System& s) { s.addClock("y"); }, 1, 0, 0},
        {"state variable", [](System& s) { s.addStateVariable("w", 0, 1, 0); }, 0, 1, 0},
        {"meta variable", [](System& s) { s.addMetaVariable("n", 0, 1, 0); }, 0, 0, 1},
        {"#depth", [](System& s) { s.addDepthVariable(); }, 0, 0, 1},
        {"#dist", [](System& s) { s.addDistanceVariable(); }, 0, 0, 1},
        {"bits", [](System& s) { s.addStateBitVariables("b", 0, std::vector<bool>(33)); }, 0, 2, 0},
        {"meta bits", [](System& s) { s.addMetaBitVariables("c", 0, std::vector<bool>(3)); }, 0, 0, 1},
        {"time clock" /* last: it must stay the last variable */, [](System& s) { s.addTimeClock(); }, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SymbolicState* state = system->allocateState();
        const uint32_t dim = state->zone.getDimension();
        const int32_t ints = state->readVariableArray().count;
        const int32_t metas = state->readMetaArray().count;
        // The probe state goes back to the pool first, so the check below shows that registration
        // emptied a pool holding one state.
        state->recycle();
        c.registerOne(*system);
        EXPECT_TRUE(system->statePool.empty());
        state = system->allocateState();
        EXPECT_EQ(state->zone.getDimension(), dim + static_cast<uint32_t>(c.clocks));
        EXPECT_EQ(state->readVariableArray().count, ints + c.ints);
        EXPECT_EQ(state->readMetaArray().count, metas + c.metas);
        state->recycle();
    }
    // Dropping "#time" shrinks the states too.
    system->allocateState()->recycle();
    // After the cases the clocks are t, x, y and #time, so removing #time leaves dimension 3.
    system->removeTimeClock();
    EXPECT_TRUE(system->statePool.empty());
    SymbolicState* state = system->allocateState();
    EXPECT_EQ(state->zone.getDimension(), 3u);
    state->recycle();
}

#ifndef NDEBUG
TEST_F(SymbolicStateTest, DebugBuildsRefuseStatesOfDifferentSizes)
{
    SymbolicState* before = system->allocateState();
    system->addStateVariable("w", 0, 1, 0);
    SymbolicState* after = system->allocateState();
    // The two states were allocated before and after a variable was added, so their counts differ.
    EXPECT_DEATH(after->assign(*before), "same counts");
    EXPECT_DEATH(static_cast<void>(after->sameDiscretePart(*before)), "same counts");
    delete before;
    after->recycle();
}
#endif

namespace
{
    /** Counts its evaluations and yields a fixed real result (a clock rate). */
    class CountedRate : public TrivialExpression
    {
    public:
        explicit CountedRate(double rate) : rate(rate) {}
        void accept(::ExpressionVisitor&) override {}
        // Each call counts itself and hands its rate back through realResult; the int result 0 is
        // not the rate.
        int32_t evaluate(PublicState* state) override
        {
            ++evaluations;
            state->realResult = rate;
            return 0;
        }
        double rate;
        int evaluations = 0;
    };

    /** P and Q, each at a location L; clocks x (1) and y (2). */
    class StoppedClocksTest : public StateNetworkTest
    {
    protected:
        StoppedClocksTest()
        {
            system->addClock("x");
            system->addClock("y");
            p = buildProcess(*system, "P", {"L"}, {});
            q = buildProcess(*system, "Q", {"L"}, {});
            state = system->allocateState();
            state->setLocation(0, p->locations[0]);
            state->setLocation(1, q->locations[0]);
            // A zero zone puts x and y at 0, so a stopped clock can still be seen at 0 after
            // delay.
            state->zone.setToZero();
        }
        ~StoppedClocksTest() override { state->recycle(); }

        CountedRate* rate(Process* process, int32_t clock, double value)
        {
            CountedRate* expression = new CountedRate(value);
            // The Constant gives the clock index the rate applies to; the pointer is returned so
            // tests can read evaluations.
            process->locations[0]->addClockRate(new Constant(clock), expression, false);
            return expression;
        }

        Process* p = nullptr;
        Process* q = nullptr;
        SymbolicState* state = nullptr;
    };
}

TEST_F(StoppedClocksTest, WithoutStopwatchesDelayNeverAsksForRates)
{
    CountedRate* zero = rate(p, 1, 0.0);
    // usesClockRates is not set, so delay does not evaluate even a rate of 0.
    state->delay();
    EXPECT_EQ(zero->evaluations, 0);
    EXPECT_FALSE(system->stoppedClocksUsed);
    // 0 - x < -5 can be met only if x can pass 5 after the delay.
    EXPECT_TRUE(state->satisfies(0, 1, dbm::boundLT(-5))); // x can exceed 5
}

TEST_F(StoppedClocksTest, RateZeroKeepsTheClockStill)
{
    system->usesClockRates = true;
    rate(p, 1, 0.0);
    rate(q, 2, 1.0);
    state->delay();
    EXPECT_TRUE(system->stoppedClocksUsed);
    // x > 0 cannot be met, so x is still 0, while y, at rate 1, can pass 5.
    EXPECT_FALSE(state->satisfies(0, 1, dbm::boundLT(0)));  // x stays 0
    EXPECT_TRUE(state->satisfies(0, 2, dbm::boundLT(-5)));  // y runs
}

TEST_F(StoppedClocksTest, RunningRatesDelayEveryClock)
{
    system->usesClockRates = true;
    rate(p, 1, 1.0);
    state->delay();
    // A rate of 1 stops nothing, so stoppedClocksUsed stays false.
    EXPECT_FALSE(system->stoppedClocksUsed);
    EXPECT_TRUE(state->satisfies(0, 1, dbm::boundLT(-5)));
}

TEST_F(StoppedClocksTest, RateErrors)
{
    struct Case
    {
        double rateP; // NAN: no rate in P
        double rateQ; // NAN: no rate in Q
        const char* message; // null: no error
        bool stopped;
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    // A second process giving the same clock a different rate is reported at that process, with
    // its value. Other bad rates are shown as integers: -1.5 truncates to -1, exp(1000) is
    // infinite and shows as 2147483647, and -1e300 shows as -2147483648.
    const Case cases[] = {
        {1.0, 0.0, "[Q.L] Conflicting x'==0", true},
        {0.0, 1.0, "[Q.L] Conflicting x'==1", true},
        {2.0, none, "[P.L:x] Clock rate(2) must be 0 or 1.", false},
        {none, -1.5, "[Q.L:x] Clock rate(-1) must be 0 or 1.", false},
        {std::exp(1000.0), none, "[P.L:x] Clock rate(2147483647) must be 0 or 1.", false},
        {-1e300, none, "[P.L:x] Clock rate(-2147483648) must be 0 or 1.", false},
        {0.0, 0.0, nullptr, true},
        {1.0, 1.0, nullptr, false},
        {none, none, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        for (Process* process : {p, q}) {
            // Rates from the previous case are dropped, so each case sees only its own.
            process->locations[0]->clockRates.clear();
        }
        if (!std::isnan(c.rateP)) {
            rate(p, 1, c.rateP);
        }
        if (!std::isnan(c.rateQ)) {
            rate(q, 1, c.rateQ);
        }
        // Both words start with the same marker, so a case with no rates can show they were left
        // unwritten.
        uint32_t words[2] = {0xdeadbeef, 0xdeadbeef};
        if (c.message != nullptr) {
            try {
                system->getStoppedClocks(*state, words);
                ADD_FAILURE() << "no exception";
            } catch (const RuntimeException& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        } else {
            EXPECT_EQ(system->getStoppedClocks(*state, words), c.stopped);
            if (std::isnan(c.rateP) && std::isnan(c.rateQ)) {
                EXPECT_EQ(words[0], 0xdeadbeef) << "written without any rate";
            } else {
                // With only clock x stopped, words[0] holds bit 1, that is 2; with none stopped it
                // holds 0.
                EXPECT_EQ(words[0], c.stopped ? 2u : 0u);
            }
        }
    }
}

TEST_F(StoppedClocksTest, NotANumberIsNoRate)
{
    // A NaN rate for y is reported as rate 0 and still refused.
    rate(p, 2, std::numeric_limits<double>::quiet_NaN());
    uint32_t words[2];
    try {
        system->getStoppedClocks(*state, words);
        FAIL() << "no exception";
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "[P.L:y] Clock rate(0) must be 0 or 1.");
    }
}

TEST_F(StoppedClocksTest, ManyClocksNeedNoStackArray)
{
    // Adding clocks empties the pool, so the fixture's state is recycled before the system grows.
    state->recycle();
    for (int k = 0; k < 700; ++k) {
        system->addClock("z" + std::to_string(k));
    }
    system->usesClockRates = true;
    // With t, x and y the system now has 703 clocks, and P's rate stops only clock 690.
    rate(p, 690, 0.0);
    state = system->allocateState(); // the old state went with the pool
    state->setLocation(0, p->locations[0]);
    state->setLocation(1, q->locations[0]);
    state->zone.setToZero();
    state->delay();
    EXPECT_TRUE(system->stoppedClocksUsed);
    EXPECT_FALSE(state->satisfies(0, 690, dbm::boundLT(0)));
    // Its neighbour 689 has no rate and runs freely.
    EXPECT_TRUE(state->satisfies(0, 689, dbm::boundLT(-5)));
}

TEST_F(StoppedClocksTest, CheckInvariantsOfSelectedProcesses)
{
    // ClockGuard(0, 1, boundLT(0)) is 0 - x < 0, that is x > 0, which the zero zone cannot meet.
    p->locations[0]->setInvariant(new ClockGuard(0, 1, dbm::boundLT(0)), "x > 0");
    const uint8_t onlyQ[] = {0, 1};
    const uint8_t onlyP[] = {1, 0};
    EXPECT_FALSE(system->checkInvariants(*state, nullptr));
    EXPECT_FALSE(system->checkInvariants(*state, onlyP));
    // The mask {0, 1} skips P, so only Q is checked, and Q has no invariant set here.
    EXPECT_TRUE(system->checkInvariants(*state, onlyQ));
}
