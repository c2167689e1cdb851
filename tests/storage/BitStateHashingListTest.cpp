/*
 * Tests the bit-state hashing passed-waiting list. A state put into it is checked for inclusion
 * only against waiting states of its own colour in the shared CSS store. If not covered, it is
 * kept there as waiting and passed to the sink. When a taken state is released without discard, it
 * leaves the store and only its bit in a table of 2^k bits remains. tryGet skips waiting states
 * whose bit is already set, and they stay stored. The fixture sets the properties, then prepare
 * builds the table. explore takes, reads and releases one state as the search would.
 */
#include "storage/CSSBitStateHashingPassedWaitingList.h"

#include "StoreNetwork.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    /** Recycles what the list passes on, counting it. */
    class CountingSink : public pipeline::Sink<Successor>
    {
    public:
        // Each state is counted and recycled at once; the test keeps no successor.
        bool tryPut(Successor* successor) override
        {
            ++passed;
            successor->state->recycle();
            return true;
        }
        int passed = 0;
    };

    class BitStateHashingListTest : public StoreNetworkTest
    {
    protected:
        BitStateHashingListTest() : store(new CSS(system.get(), false)) {}

        // bits is k: the table has 2^k bits, so the default 16 gives 65536, and the properties
        // must be set before prepare.
        std::unique_ptr<CSSBitStateHashingPassedWaitingList> newList(int32_t bits = 16, int32_t orderCode = 0)
        {
            std::unique_ptr<CSSBitStateHashingPassedWaitingList> list(new CSSBitStateHashingPassedWaitingList);
            list->setSink(&sink);
            list->setProperty(&base::keys::STATE_ORDER, &orderCode);
            list->setProperty(&base::keys::COLOR_STATE_SET, store.get());
            list->setProperty(&base::keys::PASSEDSIZE, &bits);
            list->prepare();
            return list;
        }

        static bool put(PassedWaitingList& list, SymbolicState* state)
        {
            // An empty edge array: the list only looks at the state.
            Successor successor(state, ConstEdgeArray());
            return list.tryPut(&successor);
        }

        /** Takes the next waiting state, reads it into a pooled state and releases it; false when none. */
        bool explore(PassedWaitingList& list, bool discard, int32_t* traceIndex = nullptr)
        {
            SymbolicStateReference* reference;
            if (!list.tryGet(reference)) {
                return false;
            }
            SymbolicState* state = system->allocateState();
            // getState must overwrite this value; a test below checks that it does.
            state->traceIndex = -77;   // a pooled state's leftover
            reference->getState(state);
            if (traceIndex != nullptr) {
                *traceIndex = state->traceIndex;
            }
            // false sets the state's bit and drops it from the store; true sets no bit.
            reference->release(discard);
            state->recycle();
            return true;
        }

        // All samples share the zone [0,4] × [0,4], so only the value tells their discrete states
        // apart.
        SymbolicState* sample(int32_t value) { return make(0, value, 0, {box({0, 4}, {0, 4})}); }

        base::Pointer<CSS> store;
        CountingSink sink;
    };
}

TEST_F(BitStateHashingListTest, TableSizeIsClampedAndKeptWhenUnchanged)
{
    CSSBitStateHashingPassedWaitingList list;
    EXPECT_EQ(list.getBits(), 27);
    struct Case
    {
        int32_t value;
        int32_t bits;
    };
    // k is clamped to 5..32: 3, 0 and −9 become 5, and 40 becomes 32.
    for (const Case& c : {Case{3, 5}, Case{0, 5}, Case{-9, 5}, Case{40, 32}, Case{25, 25}, Case{32, 32}}) {
        int32_t value = c.value;
        list.setProperty(&base::keys::PASSEDSIZE, &value);
        EXPECT_EQ(list.getBits(), c.bits) << c.value;
    }
    // 2^32 bits are 512 MiB: the size must not wrap in 32 bits.
    EXPECT_EQ(list.getTableBytes(), uint64_t{1} << 29);

    auto small = newList(3);
    EXPECT_EQ(small->getBits(), 5);
    EXPECT_EQ(small->getTableBytes(), 4u) << "32 bits: one word";
    EXPECT_TRUE(put(*small, sample(1)));
    EXPECT_TRUE(explore(*small, false));
    // One explored state, so one bit.
    ASSERT_EQ(small->countSetBits(), 1u);
    int32_t five = 5;
    small->setProperty(&base::keys::PASSEDSIZE, &five);
    EXPECT_TRUE(small->hasTable()) << "the same k keeps the table";
    EXPECT_EQ(small->countSetBits(), 1u);
    int32_t six = 6;
    small->setProperty(&base::keys::PASSEDSIZE, &six);
    EXPECT_FALSE(small->hasTable()) << "a new k frees the table until the next prepare";
    // After a change of k the next prepare builds an empty table.
    small->prepare();
    EXPECT_EQ(small->countSetBits(), 0u);
}

TEST_F(BitStateHashingListTest, AnExploredStateOfferedAgainIsStoredButDroppedByItsBit)
{
    auto list = newList();
    EXPECT_TRUE(put(*list, sample(1)));
    EXPECT_TRUE(explore(*list, false));
    EXPECT_EQ(list->size(), 0);
    // The store holds only waiting states, and the explored one has left it.
    EXPECT_EQ(store->size(), 0u) << "a passed state is only its bit";

    // Put compares only against waiting states, so the passed state is stored and handed on again.
    EXPECT_TRUE(put(*list, sample(1))) << "the inclusion check does not see passed states";
    EXPECT_EQ(sink.passed, 2);
    EXPECT_EQ(list->size(), 1);
    // tryGet finds its bit set and skips it, yet size and store still count it.
    EXPECT_FALSE(explore(*list, false)) << "its bit is set";
    EXPECT_EQ(list->size(), 1) << "the dropped state stays stored as waiting";
    EXPECT_EQ(store->size(), 1u);
    EXPECT_EQ(list->countSetBits(), 1u);

    // Without this the search walks the same zones again whenever they come
    // back: on some networks seventy times the states of the exact search.
    EXPECT_FALSE(put(*list, sample(1))) << "the dropped state covers an equal zone";
    // The zone [1,2] × [1,2] lies inside [0,4] × [0,4] of the dropped state.
    EXPECT_FALSE(put(*list, make(0, 1, 0, {box({1, 2}, {1, 2})}))) << "and a smaller one";
    EXPECT_TRUE(put(*list, sample(2))) << "but not another discrete state";
    EXPECT_EQ(sink.passed, 3);
}

TEST_F(BitStateHashingListTest, AStateReleasedWithDiscardSetsNoBit)
{
    auto list = newList();
    EXPECT_TRUE(put(*list, sample(1)));
    EXPECT_TRUE(explore(*list, true));
    EXPECT_EQ(list->countSetBits(), 0u);
    EXPECT_EQ(store->size(), 0u);
    EXPECT_TRUE(put(*list, sample(1)));
    EXPECT_TRUE(explore(*list, false)) << "explored again";
    EXPECT_EQ(list->countSetBits(), 1u);
}

TEST_F(BitStateHashingListTest, WaitingStatesCoverEqualSuccessorsAndGiveBackTheirTraceIndex)
{
    auto list = newList();
    SymbolicState* first = sample(1);
    first->traceIndex = 17;
    first->store = 0;
    EXPECT_TRUE(put(*list, first));
    // The smaller zone is covered by the waiting first state and is not handed on.
    EXPECT_FALSE(put(*list, make(0, 1, 0, {box({1, 2}, {1, 2})}))) << "inside a waiting zone";
    EXPECT_EQ(list->size(), 1);
    EXPECT_EQ(list->getStatistic(1), 1);

    SymbolicStateReference* reference;
    ASSERT_TRUE(list->tryGet(reference));
    SymbolicState* state = system->allocateState();
    state->traceIndex = -77;
    state->store = 1;
    reference->getState(state);
    EXPECT_EQ(state->traceIndex, 17) << "not the pooled state's leftover";
    EXPECT_EQ(state->store, 0);
    EXPECT_EQ(v->getValue(state), 1);
    ASSERT_EQ(state->zone.size(), 1u);
    EXPECT_TRUE(sameZone(*state->zone.begin(), box({0, 4}, {0, 4})));
    reference->release(false);
    state->recycle();
    EXPECT_THROW(list->getStatistic(2), Bug);
}

TEST_F(BitStateHashingListTest, CollidingStatesCountAsOne)
{
    // 40 different states and 32 bits: some share a bit, and only the first
    // of them is explored.
    auto list = newList(5);
    // 40 states cannot have 40 distinct bits among 32, so at least 8 are skipped when their turn
    // comes.
    for (int32_t value = 0; value < 40; ++value) {
        EXPECT_TRUE(put(*list, sample(value)));
    }
    int explored = 0;
    while (explore(*list, false)) {
        ++explored;
    }
    EXPECT_LE(explored, 32);
    EXPECT_GT(explored, 0);
    // A state is explored only while its bit is clear, so each one adds exactly one bit.
    EXPECT_EQ(list->countSetBits(), static_cast<uint64_t>(explored)) << "every explored state set a bit of its own";
    EXPECT_EQ(list->size(), 40 - explored) << "the dropped states stay stored as waiting";
    EXPECT_EQ(store->size(), static_cast<size_t>(40 - explored));
}

TEST_F(BitStateHashingListTest, NoEnumerationAndNoStoredCount)
{
    auto list = newList();
    EXPECT_TRUE(put(*list, sample(1)));
    EXPECT_TRUE(put(*list, sample(2)));
    // Passed states are only bits, so the list has nothing to enumerate or count as stored, while
    // both waiting states show in size.
    EXPECT_EQ(list->enumerate(), nullptr);
    EXPECT_EQ(list->getStoredCount(), 0);
    EXPECT_EQ(list->size(), 2);
}

TEST_F(BitStateHashingListTest, ClearForgetsBitsAndWaitingStates)
{
    auto list = newList(8);
    for (int32_t value = 0; value < 6; ++value) {
        EXPECT_TRUE(put(*list, sample(value)));
    }
    EXPECT_TRUE(explore(*list, false));
    EXPECT_TRUE(explore(*list, false));
    SymbolicStateReference* handedOut;
    // One state stays taken but not released when clear runs.
    ASSERT_TRUE(list->tryGet(handedOut));
    EXPECT_GT(list->countSetBits(), 0u);

    list->clear();
    EXPECT_EQ(list->countSetBits(), 0u);
    EXPECT_EQ(list->size(), 0);
    // clear also empties the store of this list's waiting states, and a later put is explored as
    // new.
    EXPECT_EQ(store->size(), 0u);
    EXPECT_FALSE(explore(*list, false));
    EXPECT_TRUE(put(*list, sample(0)));
    EXPECT_TRUE(explore(*list, false)) << "explored again after clear";
}

TEST_F(BitStateHashingListTest, CostBoundRefusesAtTheBound)
{
    auto list = newList();
    int32_t bound = 5;
    // PRUNING takes a plain function pointer; unary + turns the captureless lambda into one. It
    // gives the first variable, the sample's value, as the cost.
    list->setProperty(&base::keys::PRUNING, reinterpret_cast<void*>(+[](PublicState* s) {
                          return s->readVariables()[0];
                      }));
    list->setProperty(&base::keys::MINCOST, &bound);
    // A cost equal to the bound is refused and never stored, while 4 passes.
    EXPECT_FALSE(put(*list, sample(5)));
    EXPECT_EQ(store->size(), 0u);
    EXPECT_TRUE(put(*list, sample(4)));
    list->clear();
    EXPECT_TRUE(put(*list, sample(5))) << "clear lifts the bound";
}

TEST_F(BitStateHashingListTest, OtherListsOnTheStoreKeepTheirEntries)
{
    auto first = newList();
    auto second = newList();
    EXPECT_TRUE(put(*first, sample(1)));
    // The same state in a second list on the same store is not covered, since each list has its
    // own colour.
    EXPECT_TRUE(put(*second, sample(1))) << "a list sees only its own colour";
    // Clearing the first list leaves the second list's entry stored and explorable.
    first->clear();
    EXPECT_EQ(second->size(), 1);
    EXPECT_TRUE(explore(*second, false));
}
