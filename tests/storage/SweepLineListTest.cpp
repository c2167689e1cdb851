/*
 * Tests the sweep-line passed/waiting list, which sorts stored states into frontiers by the values
 * of the system's progress measures and keeps the entries of each frontier in a shared colour
 * store, under an ordinary and a persistent colour. Each test sets the measures, builds a list
 * through newList, feeds it states with put and drains it with next or tryGet. It then checks the
 * frontiers, the colour counts and the statistics. Further tests compare the list's exploration
 * with the exact CSS list, cover the convex-hull variant and check which list type the factory
 * chooses.
 */
#include "storage/CSSBitStateHashingPassedWaitingList.h"
#include "storage/CSSPassedWaitingList.h"
#include "storage/CSSSweepLinePassedWaitingList.h"
#include "storage/PassedWaitingListFactory.h"
#include "storage/ProgressExpression.h"

#include "StoreNetwork.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <typeinfo>
#include <vector>

namespace
{
    /** A digit of the state's variable v: the tens or the units. */
    class Digit : public TrivialExpression
    {
    public:
        explicit Digit(int32_t divisor) : divisor(divisor) {}
        void accept(ExpressionVisitor&) override {}
        // Divisor 10 gives the tens and 1 the units: for v = 12 the two measures read 12 / 10 % 10
        // = 1 and 12 / 1 % 10 = 2, so the progress is (1, 2).
        int32_t evaluate(PublicState* state) override { return state->readVariables()[0] / divisor % 10; }

    private:
        int32_t divisor;
    };

    typedef CSSSweepLinePassedWaitingList::Progress Progress;
    // The progress of the first frontier: the tests expect it for states that no measure applies
    // to, and it is the one frontier left after a full run.
    constexpr int32_t NONE = ProgressExpression::NO_PROGRESS;

    class SweepLineListTest : public StoreNetworkTest
    {
    protected:
        // One colour store per test, shared by every list the test builds, so its counts and size
        // show everything the lists keep.
        SweepLineListTest() : store(new CSS(system.get(), false)) {}

        /** Progress measures (guard, measure) of the system; a null guard means none. */
        void measures(std::initializer_list<System::ProgressMeasure> list) { system->progressMeasures = list; }

        // The sink, order code, system and colour store are all set before prepare; the template
        // lets the convex-hull variant reuse the same setup.
        template <class List = CSSSweepLinePassedWaitingList>
        std::unique_ptr<List> newList(int32_t orderCode = 0)
        {
            std::unique_ptr<List> list(new List);
            list->setSink(&sink);
            list->setProperty(&base::keys::STATE_ORDER, &orderCode);
            list->setProperty(&base::keys::SYSTEM, system.get());
            list->setProperty(&base::keys::COLOR_STATE_SET, store.get());
            list->prepare();
            return list;
        }

        // The state travels alone, with an empty edge array; the answer is false when the list
        // refuses it, as a covered or pruned state.
        static bool put(PassedWaitingList& list, SymbolicState* state)
        {
            Successor successor(state, ConstEdgeArray());
            return list.tryPut(&successor);
        }

        /** The value of v of the next waiting state, which is released as passed; -1 when none. */
        int32_t next(PassedWaitingList& list)
        {
            // The referenced state is copied into a fresh pool state, its reference is released
            // with false, and the copy is recycled once v is read; no test stores v = -1, so -1
            // cannot be mistaken for a state.
            SymbolicStateReference* reference;
            if (!list.tryGet(reference)) {
                return -1;
            }
            SymbolicState* state = system->allocateState();
            reference->getState(state);
            reference->release(false);
            const int32_t value = v->getValue(state);
            state->recycle();
            return value;
        }

        // Every state gets meta 0 and the same box with x and y in [0, 4], so two states with
        // equal v and location are identical and the second is refused; location is an index into
        // A, B, C.
        SymbolicState* at(int32_t value, int32_t location = 0) { return make(location, value, 0, {box({0, 4}, {0, 4})}); }

        // A linear search by progress; nullptr both for a frontier that was removed and for one
        // that never existed.
        const CSSSweepLinePassedWaitingList::Frontier* frontierOf(const CSSSweepLinePassedWaitingList& list,
                                                                  const Progress& progress)
        {
            for (const auto& frontier : list.getFrontiers()) {
                if (frontier.progress == progress) {
                    return &frontier;
                }
            }
            return nullptr;
        }

        // Zero when the frontier is absent as well as when it holds no persistent entries.
        uint32_t persistentIn(const CSSSweepLinePassedWaitingList& list, const Progress& progress)
        {
            const auto* frontier = frontierOf(list, progress);
            return frontier != nullptr ? store->getColourCount(frontier->persistentColour) : 0;
        }

        // The state variable itself is the measure expression, so a state's progress is its v.
        base::Pointer<Expression> measureV() { return base::Pointer<Expression>(v); }

        base::Pointer<CSS> store;
        RecyclingSink sink;
    };
}

TEST_F(SweepLineListTest, AGrowingMeasureKeepsOrdinaryStatesOnlyInTheCurrentAndNextFrontier)
{
    // Two successors per state, both one step further: v + 1 at locations
    // A and B, up to v = 12. Breadth first, every state explored once.
    measures({{nullptr, measureV()}});
    auto list = newList();
    EXPECT_TRUE(put(*list, at(0)));
    std::multiset<std::pair<int32_t, int32_t>> explored;
    SymbolicState* state = system->allocateState();
    SymbolicStateReference* reference;
    size_t mostFrontiers = 0;
    // The state goes through a single buffer; it must always lie at the sweep's progress, and only
    // the frontiers at v and v + 1 may still hold ordinary entries, since progress never falls and
    // no state ends up persistent.
    while (list->tryGet(reference)) {
        reference->getState(state);
        reference->release(false);
        const int32_t value = v->getValue(state);
        explored.insert({value, state->getLocationOf(0)->id});

        const auto* sweep = list->getSweepFrontier();
        ASSERT_NE(sweep, nullptr);
        EXPECT_EQ(sweep->progress, Progress{value});
        for (const auto& frontier : list->getFrontiers()) {
            const uint32_t ordinary = store->getColourCount(frontier.ordinaryColour);
            if (frontier.progress != Progress{value} && frontier.progress != Progress{value + 1}) {
                EXPECT_EQ(ordinary, 0u) << "frontier " << frontier.progress[0] << " at " << value;
            }
            EXPECT_EQ(store->getColourCount(frontier.persistentColour), 0u);
        }
        mostFrontiers = std::max(mostFrontiers, list->getFrontiers().size());
        // Successors are put only after the checks; both states at one v put the same two
        // successors, so the second pair is refused and each pair (v, location) is explored once:
        // 1 + 2 * 12 = 25.
        if (value < 12) {
            put(*list, at(value + 1, 0));   // refused when the other state of v made it
            put(*list, at(value + 1, 1));
        }
    }
    state->recycle();
    EXPECT_LE(mostFrontiers, 3u) << "the first, the current and the next";
    EXPECT_EQ(explored.size(), 25u) << "the initial state and A and B at v = 1..12, each once";
    const std::set<std::pair<int32_t, int32_t>> distinct(explored.begin(), explored.end());
    EXPECT_EQ(distinct.size(), explored.size());
    // Statistic 1 counts the entries kept in the list: none once the sweep has passed every
    // frontier.
    EXPECT_EQ(list->getStatistic(1), 0) << "every ordinary state was deleted behind the sweep";
    ASSERT_EQ(list->getFrontiers().size(), 1u);
    EXPECT_EQ(list->getFrontiers().front().progress, Progress{NONE});
}

TEST_F(SweepLineListTest, AMeasureWhoseGuardNeverHoldsPutsEveryStateIntoTheFirstFrontier)
{
    // The guard Constant(0) never holds, so no state gets a progress of its own.
    measures({{base::Pointer<Expression>(new Constant(0)), measureV()}});
    auto list = newList();
    for (int32_t value = 0; value < 4; ++value) {
        EXPECT_TRUE(put(*list, at(value)));
    }
    ASSERT_EQ(list->getFrontiers().size(), 1u);
    EXPECT_EQ(list->getFrontiers().front().progress, Progress{NONE});
    EXPECT_EQ(list->getStatistic(1), 4);
    // With order code 0 the states come back in the order they were put: 0, 1, 2, 3.
    for (int32_t value = 0; value < 4; ++value) {
        EXPECT_EQ(next(*list), value);
    }
    EXPECT_EQ(next(*list), -1);
    EXPECT_EQ(list->getFrontiers().size(), 1u) << "the first frontier is never removed";
}

TEST_F(SweepLineListTest, AStateBehindTheSweepIsPersistentAndExploredAfterTheRestart)
{
    measures({{nullptr, measureV()}});
    // Trace: the sweep reaches 0, then 5, and frontier 0 is dropped; 2 then lies behind the sweep
    // and is stored persistent, while 6 lies ahead and is ordinary.
    auto list = newList();
    EXPECT_TRUE(put(*list, at(0)));
    EXPECT_EQ(next(*list), 0);
    EXPECT_TRUE(put(*list, at(5)));
    EXPECT_EQ(next(*list), 5);
    EXPECT_EQ(frontierOf(*list, {0}), nullptr) << "left behind without persistent states: removed";

    EXPECT_TRUE(put(*list, at(2)));   // behind the sweep
    EXPECT_TRUE(put(*list, at(6)));
    EXPECT_EQ(persistentIn(*list, {2}), 1u);
    EXPECT_EQ(persistentIn(*list, {6}), 0u);
    // Statistic 1 here counts the entries kept, while size and statistic 2 both show the two
    // waiting states 6 and 2.
    EXPECT_EQ(list->getStatistic(1), 3) << "5 (passed), 6 and the persistent 2";
    EXPECT_EQ(list->getStatistic(2), 2);
    EXPECT_EQ(list->size(), 2);

    EXPECT_EQ(next(*list), 6) << "the sweep goes on before it restarts";
    EXPECT_EQ(next(*list), 2);
    EXPECT_EQ(next(*list), -1) << "one full restart finds nothing";
    // After the restart the list has no sweep frontier until it hands out a state again.
    EXPECT_EQ(list->getSweepFrontier(), nullptr);
    EXPECT_EQ(next(*list), -1);
    EXPECT_EQ(persistentIn(*list, {2}), 1u) << "a persistent state stays until clear";
    EXPECT_FALSE(put(*list, at(2))) << "and covers the same state later";
    EXPECT_EQ(list->getStatistic(1), 1);

    // Clearing the list drops the persistent entry too, which leaves the shared store empty.
    list->clear();
    EXPECT_EQ(list->getStatistic(1), 0);
    EXPECT_EQ(store->size(), 0u);
}

TEST_F(SweepLineListTest, IncomparableProgressCountsAsBehind)
{
    // Two measures: the tens and the units of v.
    measures({{nullptr, base::Pointer<Expression>(new Digit(10))}, {nullptr, base::Pointer<Expression>(new Digit(1))}});
    auto list = newList();
    EXPECT_TRUE(put(*list, at(11)));
    EXPECT_EQ(next(*list), 11);
    // 20 is ahead in the tens and behind in the units, so it is incomparable with (1, 1) and is
    // stored persistent.
    EXPECT_TRUE(put(*list, at(20)));   // (2, 0) against (1, 1)
    EXPECT_TRUE(put(*list, at(12)));   // (1, 2): ahead
    EXPECT_EQ(persistentIn(*list, {2, 0}), 1u);
    EXPECT_EQ(persistentIn(*list, {1, 2}), 0u);
    // The ordinary 12 comes first; 20 is found only by the restart.
    EXPECT_EQ(next(*list), 12);
    EXPECT_EQ(next(*list), 20);
    EXPECT_EQ(next(*list), -1);
}

TEST_F(SweepLineListTest, AStateThatDominatesAPersistentOneBecomesPersistent)
{
    measures({{nullptr, measureV()}});
    auto list = newList();
    EXPECT_TRUE(put(*list, at(0)));
    EXPECT_EQ(next(*list), 0);
    EXPECT_TRUE(put(*list, at(5)));
    EXPECT_EQ(next(*list), 5);
    // Trace: the sweep stands at 5, so this state at v = 2 with x, y in [1, 2] is behind it and is
    // stored persistent, then handed out by the restart, which puts the sweep at 2.
    EXPECT_TRUE(put(*list, make(0, 2, 0, {box({1, 2}, {1, 2})})));   // persistent, behind
    EXPECT_EQ(next(*list), 2) << "after the restart";
    const auto* sweep = list->getSweepFrontier();
    ASSERT_NE(sweep, nullptr);
    EXPECT_EQ(sweep->progress, Progress{2});

    // At the sweep's own progress a state is ordinary, unless it replaces a persistent one.
    EXPECT_TRUE(put(*list, make(1, 2, 0, {box({0, 1}, {0, 1})})));
    // Location A at v = 2 with the wider box [0, 4] contains the persistent entry [1, 2], replaces
    // it and takes over its persistent colour; the state at location B stays ordinary.
    EXPECT_TRUE(put(*list, make(0, 2, 0, {box({0, 4}, {0, 4})})));
    EXPECT_EQ(store->getColourCount(sweep->persistentColour), 1u) << "the dominated entry is gone, its heir kept";
    EXPECT_EQ(store->getColourCount(sweep->ordinaryColour), 1u);
    EXPECT_EQ(next(*list), 2);
    EXPECT_EQ(next(*list), 2);
    EXPECT_EQ(next(*list), -1);
    EXPECT_EQ(persistentIn(*list, {2}), 1u);
}

TEST_F(SweepLineListTest, APruningCostEqualToTheBoundIsRefused)
{
    measures({{nullptr, measureV()}});
    auto list = newList();
    int32_t bound = 5;
    // The pruning cost of a state is its v, passed as a plain function pointer (the unary plus
    // turns the lambda into one).
    list->setProperty(&base::keys::PRUNING, reinterpret_cast<void*>(+[](PublicState* s) {
                          return s->readVariables()[0];
                      }));
    list->setProperty(&base::keys::MINCOST, &bound);
    // Cost 5 equals the bound: refused before anything is stored, so no frontier at 5 appears
    // either; cost 4 is below it and accepted.
    EXPECT_FALSE(put(*list, at(5)));
    EXPECT_EQ(store->size(), 0u);
    EXPECT_EQ(frontierOf(*list, {5}), nullptr);
    EXPECT_TRUE(put(*list, at(4)));
    EXPECT_EQ(list->getStatistic(1), 1);
    // Asking for statistic 3 throws Bug.
    EXPECT_THROW(list->getStatistic(3), Bug);
}

TEST_F(SweepLineListTest, SweepLineFindsTheStatesOfTheExactListInAStepSearch)
{
    // v grows by one or two per step while the location goes round
    // A -> B -> C: frontiers are skipped and several states share one. Both lists explore the same
    // discrete states.
    measures({{nullptr, measureV()}});
    // Each state (v, location) puts v + 1 and v + 2, capped at 15, at the next location of A, B,
    // C; the location is taken relative to the first location's id so the pairs compare across
    // lists.
    auto search = [this](PassedWaitingList& list) {
        std::set<std::pair<int32_t, int32_t>> seen;
        EXPECT_TRUE(put(list, at(0)));
        SymbolicState* state = system->allocateState();
        SymbolicStateReference* reference;
        while (list.tryGet(reference)) {
            reference->getState(state);
            reference->release(false);
            const int32_t value = v->getValue(state);
            const int32_t location = state->getLocationOf(0)->id - process->locations[0]->id;
            seen.insert({value, location});
            for (int32_t step = 1; step <= 2 && value + step <= 15; ++step) {
                put(list, at(value + step, (location + 1) % 3));
            }
        }
        state->recycle();
        return seen;
    };
    // The exact list, in queue order 0, gives the reference set; the sweep-line list must reach
    // the same discrete states in both orders 0 and 1.
    auto exact = std::unique_ptr<CSSPassedWaitingList>(new CSSPassedWaitingList);
    int32_t queue = 0;
    exact->setSink(&sink);
    exact->setProperty(&base::keys::STATE_ORDER, &queue);
    exact->setProperty(&base::keys::COLOR_STATE_SET, store.get());
    exact->prepare();
    const auto expected = search(*exact);
    for (int32_t order : {0, 1}) {
        auto sweep = newList(order);
        EXPECT_EQ(search(*sweep), expected) << "order " << order;
    }
    // More than 20 states, so frontiers were skipped and shared across the run.
    EXPECT_GT(expected.size(), 20u);
}

TEST_F(SweepLineListTest, ConvexHullVariantKeepsOneHullPerDiscreteStateAndFrontier)
{
    measures({{nullptr, measureV()}});
    auto list = newList<CHSweepLinePassedWaitingList>();
    // Two disjoint boxes at one discrete state merge into one hull, which spans [0, 4] for both
    // clocks.
    EXPECT_TRUE(put(*list, make(0, 1, 0, {box({0, 1}, {0, 1})})));
    EXPECT_TRUE(put(*list, make(0, 1, 0, {box({3, 4}, {3, 4})})));
    EXPECT_EQ(list->getStatistic(1), 1) << "one hull";
    // The box at 2 lies in neither stored zone but inside the hull, so the list refuses it.
    EXPECT_FALSE(put(*list, make(0, 1, 0, {box({2, 2}, {2, 2})}))) << "inside the hull, outside both zones";
    EXPECT_EQ(next(*list), 1);
    EXPECT_EQ(next(*list), -1) << "the first entry was replaced by the hull";
}

TEST_F(SweepLineListTest, FactoryChoosesTheSweepLineForModelsWithProgressMeasures)
{
    struct Case
    {
        bool measures;
        bool sweepLine;
        int32_t representation;
        const std::type_info& list;
    };
    // Per the cases: with measures and the sweep-line flag, representations 0 and 1 give the CSS
    // sweep line, 3 the hull sweep line, and 2 bit-state hashing in every case; without the flag
    // or without measures the plain list is chosen.
    const Case cases[] = {
        {true, true, 0, typeid(CSSSweepLinePassedWaitingList)},
        {true, true, 1, typeid(CSSSweepLinePassedWaitingList)},
        {true, true, 2, typeid(CSSBitStateHashingPassedWaitingList)},
        {true, true, 3, typeid(CHSweepLinePassedWaitingList)},
        {true, false, 1, typeid(CSSPassedWaitingList)},
        {true, false, 3, typeid(CHPassedWaitingList)},
        {false, true, 1, typeid(CSSPassedWaitingList)},
        {false, true, 2, typeid(CSSBitStateHashingPassedWaitingList)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.measures << c.sweepLine << c.representation);
        // The system is shared by all cases, so each case starts without measures.
        system->progressMeasures.clear();
        if (c.measures) {
            measures({{nullptr, measureV()}});
        }
        // The first argument is the same 3 for every case; only the representation, the system's
        // measures and the flag vary.
        std::unique_ptr<PassedWaitingList> list(newPassedWaitingList(3, c.representation, system.get(), c.sweepLine));
        EXPECT_EQ(typeid(*list), c.list);
    }
    // The order reaches every frontier: a priority order needs its function.
    measures({{nullptr, measureV()}});
    std::unique_ptr<PassedWaitingList> list(newPassedWaitingList(3, 1, system.get(), true));
    list->setSink(&sink);
    list->setProperty(&base::keys::SYSTEM, system.get());
    list->setProperty(&base::keys::COLOR_STATE_SET, store.get());
    // The priority function is set before prepare, like the other properties.
    list->setProperty(&base::keys::PRIORITYFUNCTION, reinterpret_cast<void*>(+[](PublicState* s) {
                          return -s->readVariables()[0];
                      }));
    list->prepare();
    EXPECT_TRUE(put(*list, at(3)));
    // The two states differ only in location, so neither covers the other and both are kept.
    EXPECT_TRUE(put(*list, at(3, 1)));
    EXPECT_EQ(list->size(), 2);
}
