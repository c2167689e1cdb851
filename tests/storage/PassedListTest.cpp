#include "storage/PassedList.h"

#include "StoreNetwork.h"

#include "base/PropertyKeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace
{
    /** Takes the successors a list passes on, remembering their zones, and recycles their states. */
    class ZoneSink : public pipeline::Sink<Successor>
    {
    public:
        bool tryPut(Successor* successor) override
        {
            zones.push_back(successor->state->zone);
            successor->state->recycle();
            return true;
        }

        std::vector<dbm::fed_t> zones;
    };

    class PassedListTest : public StoreNetworkTest
    {
    protected:
        PassedListTest() : store(new CSS(system.get(), false)) {}

        template <class List>
        std::unique_ptr<List> newList()
        {
            std::unique_ptr<List> list(new List);
            list->setSink(&sink);
            list->setProperty(&base::keys::COLOR_STATE_SET, store.get());
            list->prepare();
            return list;
        }

        /** Offers a state of location A, v = 1 with the zones; true when the list passed it on. */
        bool offer(PassedList& list, std::initializer_list<dbm::zone_t> zones)
        {
            Successor successor(make(0, 1, 0, zones), ConstEdgeArray());
            return list.tryPut(&successor);
        }

        /** Adds a state of location A, v = 1 with the zones and recycles it (the caller's part). */
        void add(PassedList& list, std::initializer_list<dbm::zone_t> zones)
        {
            SymbolicState* state = make(0, 1, 0, zones);
            list.add(state);
            state->recycle();
        }

        /** The pool never holds one state twice. */
        void expectPoolDistinct() const
        {
            const std::set<SymbolicState*> distinct(system->statePool.begin(), system->statePool.end());
            EXPECT_EQ(distinct.size(), system->statePool.size()) << "a state went back to the pool twice";
        }

        /** The small box the tests store and offer again. */
        static dbm::zone_t inner() { return box({1, 2}, {1, 2}); }

        base::Pointer<CSS> store;
        ZoneSink sink;
    };
}

TEST_F(PassedListTest, ACoveredSuccessorIsRefusedAndAnOverlappingOnePassesUnchanged)
{
    auto list = newList<CSSPassedList>();
    add(*list, {box({0, 4}, {0, 4})});

    const size_t pooled = system->statePool.size();
    EXPECT_FALSE(offer(*list, {box({1, 2}, {0, 3})}));
    EXPECT_TRUE(sink.zones.empty());
    EXPECT_EQ(pooled, system->statePool.size()) << "the refused state went back to the pool";

    EXPECT_TRUE(offer(*list, {box({3, 6}, {0, 4})}));
    ASSERT_EQ(1u, sink.zones.size());
    ASSERT_EQ(1u, sink.zones[0].size());
    EXPECT_TRUE(sink.zones[0].begin()->equals(box({3, 6}, {0, 4})));

    // Another discrete state is not covered.
    Successor elsewhere(make(1, 1, 0, {box({1, 2}, {1, 2})}), ConstEdgeArray());
    EXPECT_TRUE(list->tryPut(&elsewhere));
    expectPoolDistinct();
}

TEST_F(PassedListTest, AddingAZoneThatContainsAnEarlierOneLeavesOneEntry)
{
    auto list = newList<CSSPassedList>();
    add(*list, {inner()});
    add(*list, {box({0, 4}, {0, 4})});
    EXPECT_EQ(1u, list->getStoredCount());
    add(*list, {inner()});   // covered: nothing is stored
    EXPECT_EQ(1u, list->getStoredCount());
    EXPECT_FALSE(offer(*list, {inner()}));
}

TEST_F(PassedListTest, TwoListsOnOneStoreDoNotSeeEachOther)
{
    auto first = newList<CSSPassedList>();
    auto second = newList<CSSPassedList>();
    EXPECT_NE(first->getColour(), second->getColour());
    add(*first, {box({0, 4}, {0, 4})});

    EXPECT_TRUE(offer(*second, {inner()}));
    add(*second, {inner()});
    second->clear();
    EXPECT_EQ(0u, second->getStoredCount());
    EXPECT_EQ(1u, first->getStoredCount());
    EXPECT_FALSE(offer(*first, {inner()}));
}

TEST_F(PassedListTest, AddNeverReturnsItsArgumentToThePool)
{
    // Both kinds once with a state that is already covered: the caller
    // recycles it, and the pool must not hold it twice.
    auto exact = newList<CSSPassedList>();
    auto hull = newList<CHPassedList>();
    for (PassedList* list : {static_cast<PassedList*>(exact.get()), static_cast<PassedList*>(hull.get())}) {
        add(*list, {box({0, 4}, {0, 4})});
        SymbolicState* covered = make(0, 1, 0, {inner()});
        const size_t pooled = system->statePool.size();
        list->add(covered);
        EXPECT_EQ(pooled, system->statePool.size()) << "add took the state over";
        covered->recycle();
        expectPoolDistinct();
    }
}

TEST_F(PassedListTest, AHullListKeepsOneEntryAndRefusesWhatLiesInsideTheHull)
{
    auto list = newList<CHPassedList>();
    add(*list, {box({0, 1}, {0, 1})});
    add(*list, {box({3, 4}, {3, 4})});
    EXPECT_EQ(1u, list->getStoredCount());

    // Inside the hull of the two, outside both.
    EXPECT_FALSE(offer(*list, {box({2, 2}, {2, 2})}));
    EXPECT_TRUE(sink.zones.empty());

    // Overlapping the hull: passed on widened to the hull of both.
    EXPECT_TRUE(offer(*list, {box({3, 6}, {3, 4})}));
    ASSERT_EQ(1u, sink.zones.size());
    ASSERT_EQ(1u, sink.zones[0].size());
    const dbm::zone_t& widened = *sink.zones[0].begin();
    EXPECT_TRUE(widened.relation(box({0, 1}, {0, 1})) & dbm::Superset);
    EXPECT_TRUE(widened.relation(box({3, 6}, {3, 4})) & dbm::Superset);
    expectPoolDistinct();
}

TEST_F(PassedListTest, BitStateSizeIsClampedAndComputedInSixtyFourBits)
{
    struct Case
    {
        int32_t given;
        int32_t bits;
    };
    const Case cases[] = {{2, 5}, {0, 5}, {-7, 5}, {5, 5}, {20, 20}, {32, 32}, {40, 32}};
    for (const Case& c : cases) {
        BitStatePassedList list;
        int32_t value = c.given;
        list.setProperty(&base::keys::PASSEDSIZE, &value);
        EXPECT_EQ(c.bits, list.getBits()) << c.given;
        EXPECT_EQ(uint64_t{1} << c.bits, list.getBitCount()) << c.given;
    }
    BitStatePassedList widest;
    int32_t value = 32;
    widest.setProperty(&base::keys::PASSEDSIZE, &value);
    EXPECT_EQ(uint64_t{1} << 29, widest.getTableBytes());
}

TEST_F(PassedListTest, ABitStateListOfThirtyTwoBitsRefusesEqualAndCollidingZones)
{
    BitStatePassedList list;
    list.setSink(&sink);
    int32_t value = 2;
    list.setProperty(&base::keys::PASSEDSIZE, &value);
    SymbolicState* early = make(0, 1, 0, {inner()});
    EXPECT_THROW(list.add(early), Bug) << "no table before prepare";
    early->recycle();
    list.prepare();
    ASSERT_EQ(5, list.getBits());

    SymbolicState* probe = make(0, 1, 0, {inner()});
    const uint32_t bit = list.bitOf(*probe, inner());
    EXPECT_LT(bit, 32u);
    // Boxes until one shares the bit of the stored zone and one does not.
    dbm::zone_t colliding;
    dbm::zone_t apart;
    bool haveColliding = false;
    bool haveApart = false;
    for (int32_t hi = 3; hi < 400 && !(haveColliding && haveApart); ++hi) {
        const dbm::zone_t z = box({0, hi}, {1, 2});
        const bool same = list.bitOf(*probe, z) == bit;
        if (same && !haveColliding) {
            colliding = z;
            haveColliding = true;
        } else if (!same && !haveApart) {
            apart = z;
            haveApart = true;
        }
    }
    probe->recycle();
    ASSERT_TRUE(haveColliding && haveApart);

    add(list, {inner()});
    EXPECT_FALSE(offer(list, {inner()}));
    EXPECT_FALSE(offer(list, {colliding})) << "an under-approximation: a collision counts as passed";
    EXPECT_TRUE(offer(list, {apart}));
    // Of two zones only the one whose bit is clear is passed on.
    EXPECT_TRUE(offer(list, {inner(), apart}));
    ASSERT_EQ(2u, sink.zones.size());
    EXPECT_EQ(1u, sink.zones[1].size());

    list.clear();
    EXPECT_TRUE(offer(list, {inner()}));
    expectPoolDistinct();
}
