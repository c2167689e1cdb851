/*
 * Tests the combined passed/waiting lists that share one colour state store. put offers a state as
 * a successor; the list stores and queues the zones not already covered and passes them to the
 * sink. tryGet hands out a reference to the next waiting entry, and the caller must release it,
 * either keeping the entry as passed or erasing it. Each list is built the same way: sink, order
 * code, store and system are set as properties, then prepare is called. The recording sink ends
 * every passed-on state's life, so each test only recycles the states it allocates itself.
 */
#include "storage/CSSPassedWaitingList.h"
#include "storage/PassedWaitingListFactory.h"

#include "StoreNetwork.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace
{
    /** Takes the successors that a list passes on, remembering their zones, and recycles their states. */
    class RecordingSink : public pipeline::Sink<Successor>
    {
    public:
        // Records how many zones were passed on, then recycles the state. The sink always accepts,
        // so nothing stalls the list upstream.
        bool tryPut(Successor* successor) override
        {
            zoneCounts.push_back(successor->state->zone.size());
            successor->state->recycle();
            return true;
        }

        std::vector<uint32_t> zoneCounts;
    };

    /** The cost of a state: its variable v. */
    int32_t costOfV(PublicState* state)
    {
        // v is the first variable. This function is the cost handed to the list as its pruning
        // function.
        return state->readVariables()[0];
    }

    class PassedWaitingListTest : public StoreNetworkTest
    {
    protected:
        // Each list in a test is built on this one store. The false argument makes it the plain,
        // non-compact store, as the search loop test shows by passing its compact flag in this
        // place.
        PassedWaitingListTest() : store(new CSS(system.get(), false)) {}

        /** A list of the kind on the shared store, in queue order, with the system and the recording sink. */
        template <class List = CSSPassedWaitingList>
        std::unique_ptr<List> newList(int32_t orderCode = 0)
        {
            std::unique_ptr<List> list(new List);
            list->setSink(&sink);
            list->setProperty(&base::keys::STATE_ORDER, &orderCode);
            list->setProperty(&base::keys::COLOR_STATE_SET, store.get());
            list->setProperty(&base::keys::SYSTEM, system.get());
            // prepare comes after all properties are set. The last test shows that a list that is
            // never prepared throws Bug on put, even once its order and store are set.
            list->prepare();
            return list;
        }

        static bool put(PassedWaitingList& list, SymbolicState* state)
        {
            // The successor has no edges. The list takes over the state: on refusal it recycles
            // it, and on acceptance the sink recycles it.
            Successor successor(state, ConstEdgeArray());
            return list.tryPut(&successor);
        }

        /** The next waiting state of the list, read into a pooled state (null when none); the reference stays open. */
        SymbolicState* get(PassedWaitingList& list, SymbolicStateReference*& reference)
        {
            // Returns false when nothing waits; the reference is then not valid.
            if (!list.tryGet(reference)) {
                return nullptr;
            }
            // The copy comes from the pool, so the caller must recycle it as well as release the
            // reference.
            SymbolicState* state = system->allocateState();
            reference->getState(state);
            return state;
        }

        base::Pointer<CSS> store;
        RecordingSink sink;
    };
}

TEST_F(PassedWaitingListTest, ASuccessorWhoseOnlyZoneIsStoredIsRefusedAndRecycled)
{
    auto list = newList();
    EXPECT_TRUE(put(*list, make(0, 1, 0, {box({0, 4}, {0, 4})})));
    // The zone is identical to the stored one, so the state is covered even though its third
    // argument differs.
    SymbolicState* again = make(0, 1, 3, {box({0, 4}, {0, 4})});
    EXPECT_FALSE(put(*list, again));
    // The next allocation returns the refused state, which shows the list put it back into the
    // pool. It is recycled again right after.
    EXPECT_EQ(system->allocateState(), again) << "the refused state went back to the pool";
    again->recycle();
    EXPECT_EQ(list->getStoredCount(), 1);
    EXPECT_EQ(list->size(), 1);
    // Only the first put reached the sink, with one zone.
    EXPECT_EQ(sink.zoneCounts, std::vector<uint32_t>{1});
}

TEST_F(PassedWaitingListTest, OfTwoZonesTheUncoveredOneIsStoredQueuedAndPassedOn)
{
    auto list = newList();
    EXPECT_TRUE(put(*list, make(0, 1, 0, {box({0, 4}, {0, 4})})));
    // The first zone lies inside the stored 0..4 box; only the second is new.
    SymbolicState* both = make(0, 1, 0, {box({1, 2}, {1, 2}), box({6, 8}, {0, 1})});
    both->traceIndex = 17;
    both->store = 0;
    EXPECT_TRUE(put(*list, both));
    // The sink sees one zone for the second put: the covered zone was dropped before the state was
    // passed on.
    EXPECT_EQ(sink.zoneCounts, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(list->getStoredCount(), 2);
    EXPECT_EQ(list->size(), 2);

    SymbolicStateReference* reference;
    SymbolicState* first = get(*list, reference);
    ASSERT_NE(first, nullptr);
    // false keeps the handed-out entry as passed rather than erasing it.
    reference->release(false);
    SymbolicState* second = get(*list, reference);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->zone.size(), 1u);
    EXPECT_TRUE(sameZone(*second->zone.begin(), box({6, 8}, {0, 1})));
    // The trace index and store fields survive storing and reading back, as does v.
    EXPECT_EQ(second->traceIndex, 17);
    EXPECT_EQ(second->store, 0);
    EXPECT_EQ(v->getValue(second), 1);
    reference->release(false);
    // Both entries have been handed out, so the queue is empty.
    EXPECT_EQ(get(*list, reference), nullptr);
    first->recycle();
    second->recycle();
}

TEST_F(PassedWaitingListTest, ACoveringZoneErasesAWaitingEntryThatTryGetFreesLater)
{
    auto list = newList();
    EXPECT_TRUE(put(*list, make(0, 1, 0, {box({1, 2}, {1, 2})})));
    EXPECT_TRUE(put(*list, make(1, 1, 0, {box({1, 2}, {1, 2})})));
    // The 0..5 box of location A covers the first entry's 1..2 box, so that entry is erased. The
    // stored count and the waiting size are both 2, even though three entries went into the queue.
    EXPECT_TRUE(put(*list, make(0, 1, 0, {box({0, 5}, {0, 5})})));
    EXPECT_EQ(list->getStoredCount(), 2);
    EXPECT_EQ(list->size(), 2);

    // The erased entry is still queued: its memory goes when tryGet meets it.
    const uint64_t before = store->getBytesInUse();
    SymbolicStateReference* reference;
    SymbolicState* next = get(*list, reference);
    ASSERT_NE(next, nullptr);
    // In queue order the first entry would come first; tryGet skips the erased one and returns the
    // location B entry.
    EXPECT_EQ(next->getLocationOf(0), process->locations[1]);
    // Reading past the erased entry frees exactly one entry, which is ENTRY_WORDS words of 4 bytes
    // each.
    EXPECT_EQ(store->getBytesInUse(), before - CSS::ENTRY_WORDS * 4);
    reference->release(false);
    next->recycle();
}

TEST_F(PassedWaitingListTest, ReleasingMakesPassedOrErases)
{
    for (bool discard : {false, true}) {
        SCOPED_TRACE(discard ? "discard" : "keep");
        auto list = newList();
        put(*list, make(0, 1, 4, {box({1, 2}, {1, 2})}));
        put(*list, make(1, 1, 4, {box({1, 2}, {1, 2})}));
        SymbolicStateReference* reference;
        SymbolicState* state = get(*list, reference);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(m->getValue(state), 4);
        // false keeps the entry as passed; true erases it. Either way the second entry still
        // waits, so size is 1.
        reference->release(discard);
        EXPECT_EQ(list->getStoredCount(), discard ? 1 : 2);
        EXPECT_EQ(list->size(), 1);
        // Statistic 1 is the stored count and statistic 2 the waiting size.
        EXPECT_EQ(list->getStatistic(1), list->getStoredCount());
        EXPECT_EQ(list->getStatistic(2), list->size());

        // A passed state still covers its zone; an erased one no longer does.
        EXPECT_EQ(put(*list, make(0, 1, 0, {box({1, 1}, {1, 1})})), discard);
        state->recycle();
    }
}

TEST_F(PassedWaitingListTest, EnumerationYieldsEveryStoredEntryOnce)
{
    auto list = newList();
    auto other = newList();
    // The other list's entry, with v = 9, shares the store but must not appear in this list's
    // enumeration.
    put(*other, make(2, 9, 0, {box({0, 1}, {0, 1})}));
    for (int32_t k = 0; k < 5; ++k) {
        put(*list, make(k % 3, k, 0, {box({0, k}, {0, 1})}));
    }
    SymbolicStateReference* reference;
    // Two entries become passed and three still wait. Enumeration must cover both kinds.
    for (int k = 0; k < 2; ++k) {
        SymbolicState* s = get(*list, reference);
        reference->release(false);
        s->recycle();
    }
    // The caller owns the source that enumerate returns.
    std::unique_ptr<pipeline::Source<SymbolicStateReference*>> all(list->enumerate());
    std::multiset<int32_t> values;
    SymbolicState* state = system->allocateState();
    while (all->tryGet(reference)) {
        reference->getState(state);
        values.insert(v->getValue(state));
        // Releasing enumerated references with true leaves the entries in place: the stored count
        // is still 5 afterwards.
        reference->release(true);
    }
    state->recycle();
    EXPECT_EQ(values, (std::multiset<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(list->getStoredCount(), 5);
    EXPECT_EQ(list->size(), 3);
}

TEST_F(PassedWaitingListTest, TheLoadFigureIsTheWaitingCount)
{
    base::Pointer<DefaultStatisticsCollector> collector(new DefaultStatisticsCollector);
    auto list = newList();
    // Setting the collector registers the list's figures under the names Size and Load.
    list->setProperty(&base::keys::STATISTICS, collector.get());
    put(*list, make(0, 1, 0, {box({1, 2}, {1, 2})}));
    put(*list, make(1, 1, 0, {box({1, 2}, {1, 2})}));
    SymbolicStateReference* reference;
    SymbolicState* s = get(*list, reference);
    reference->release(false);
    s->recycle();

    const StatisticsCollector::Statistic* load = collector->findByName("Load");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->id, 2u);
    // Two states were put and one handed out, so Load, which is id 2, is 1, while Size stays 2.
    EXPECT_EQ(load->provider->getStatistic(load->id), 1);
    const StatisticsCollector::Statistic* size = collector->findByName("Size");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->provider->getStatistic(size->id), 2);
    try {
        list->getStatistic(3);
        FAIL() << "an unknown id was answered";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Unknown statistics ID");
    }
    // Destroying the list removes its records from the collector.
    list.reset();
    EXPECT_EQ(collector->findByName("Load"), nullptr);
}

TEST_F(PassedWaitingListTest, ACostBoundRefusesAndOncePrunesOnlyTheListsOwnEntries)
{
    auto list = newList();
    auto inner = newList();   // another list on the same store, as the expansion stage's
    // The function pointer travels through the untyped property as a void pointer.
    list->setProperty(&base::keys::PRUNING, reinterpret_cast<void*>(&costOfV));
    put(*list, make(0, 12, 0, {box({0, 1}, {0, 1})}));
    put(*list, make(1, 15, 0, {box({0, 1}, {0, 1})}));
    put(*inner, make(2, 20, 0, {box({0, 1}, {0, 1})}));

    int32_t bound = 10;
    // The bound is set only after 12 and 15 are stored, so those two entries stay.
    list->setProperty(&base::keys::MINCOST, &bound);
    SymbolicState* refused = make(2, 10, 0, {box({0, 1}, {0, 1})});
    // A cost equal to the bound (10) is refused and recycled; a cost of 9 is accepted.
    EXPECT_FALSE(put(*list, refused));
    EXPECT_EQ(system->allocateState(), refused);
    refused->recycle();
    EXPECT_TRUE(put(*list, make(2, 9, 0, {box({0, 1}, {0, 1})})));
    EXPECT_EQ(list->getStoredCount(), 3);

    SymbolicStateReference* reference;
    // The three waiting entries come out in the first three calls, and every later call returns
    // null.
    for (int call = 0; call < 1000; ++call) {
        if (SymbolicState* s = get(*list, reference)) {
            reference->release(false);
            s->recycle();
        }
    }
    EXPECT_EQ(list->getStoredCount(), 3) << "no prune before the 1001st call";
    // On the 1001st call the list prunes: the entries costing 12 and 15 go, and only the one
    // costing 9 remains. The inner list's entry costing 20 is untouched.
    EXPECT_EQ(get(*list, reference), nullptr);
    EXPECT_EQ(list->getStoredCount(), 1);
    EXPECT_EQ(inner->getStoredCount(), 1);

    // One more look confirms the survivor is the cheap state.
    std::unique_ptr<pipeline::Source<SymbolicStateReference*>> all(list->enumerate());
    SymbolicState* s = system->allocateState();
    ASSERT_TRUE(all->tryGet(reference));
    reference->getState(s);
    EXPECT_EQ(v->getValue(s), 9);
    s->recycle();

    list->clear();
    EXPECT_EQ(list->getStoredCount(), 0);
    EXPECT_EQ(inner->getStoredCount(), 1);
    // After clear, a cost of 10 is accepted where it was refused before, so clear also lifts the
    // bound.
    EXPECT_TRUE(put(*list, make(2, 10, 0, {box({0, 1}, {0, 1})})));
}

TEST_F(PassedWaitingListTest, ConvexHullListKeepsOneHullPerDiscreteState)
{
    auto list = newList<CHPassedWaitingList>();
    EXPECT_TRUE(put(*list, make(0, 1, 0, {box({0, 1}, {0, 1})})));
    EXPECT_TRUE(put(*list, make(0, 1, 0, {box({4, 5}, {4, 5})})));
    // Two disjoint boxes of one discrete state merge into a single entry, their hull.
    EXPECT_EQ(list->size(), 1);
    EXPECT_EQ(list->getStoredCount(), 1);
    // The 2..3 box lies outside both boxes but inside their hull, so it is refused.
    EXPECT_FALSE(put(*list, make(0, 1, 0, {box({2, 3}, {2, 3})}))) << "inside the hull";

    SymbolicStateReference* reference;
    SymbolicState* hull = get(*list, reference);
    ASSERT_NE(hull, nullptr);
    ASSERT_EQ(hull->zone.size(), 1u);
    // Dimension 3 is the reference clock plus the two clocks of each box.
    dbm::fed_t expected(3);
    expected.addListNode(newListNode(box({0, 1}, {0, 1})));
    expected.addListNode(newListNode(box({4, 5}, {4, 5})));
    expected.convexHull();
    EXPECT_TRUE(sameZone(*hull->zone.begin(), *expected.begin()));
    reference->release(false);
    EXPECT_EQ(get(*list, reference), nullptr);
    hull->recycle();
}

TEST_F(PassedWaitingListTest, PutBackQueuesEveryZoneOfTheState)
{
    auto list = newList<CHPassedWaitingList>();
    put(*list, make(1, 2, 0, {box({0, 5}, {0, 5})}));
    put(*list, make(2, 2, 0, {box({0, 5}, {0, 5})}));
    SymbolicState* refined = make(1, 2, 0, {box({0, 1}, {0, 1}), box({4, 5}, {4, 5})});
    // putBack replaces location B's stored 0..5 hull with one entry per refined zone. The count
    // goes from 2 to 3 instead of the zones merging again.
    list->putBack(refined);
    EXPECT_EQ(list->getStoredCount(), 3);
    EXPECT_EQ(list->size(), 3);

    std::vector<std::pair<int32_t, dbm::zone_t>> handedOut;
    SymbolicStateReference* reference;
    while (SymbolicState* s = get(*list, reference)) {
        // The location is taken relative to the first location, so 1 is location B.
        handedOut.emplace_back(s->getLocationOf(0)->id - process->locations[0]->id, *s->zone.begin());
        // In this list, every handed-out entry carries store 1.
        EXPECT_EQ(s->store, 1);
        reference->release(false);
        s->recycle();
    }
    ASSERT_EQ(handedOut.size(), 3u);
    int refinedZones = 0;
    for (const auto& [location, zone] : handedOut) {
        if (location == 1) {
            ++refinedZones;
            EXPECT_TRUE(sameZone(zone, box({0, 1}, {0, 1})) || sameZone(zone, box({4, 5}, {4, 5})));
        }
    }
    EXPECT_EQ(refinedZones, 2);

    // No zone left: the stored hull stays as it is.
    refined->zone.setEmpty();
    list->putBack(refined);
    EXPECT_EQ(list->getStoredCount(), 3);
    SymbolicState* other = make(2, 2, 0, {});
    // removeState matches by discrete state alone: a state with no zones still removes location
    // C's entry.
    list->removeState(other);
    EXPECT_EQ(list->getStoredCount(), 2);
    other->recycle();
    refined->recycle();
}

TEST_F(PassedWaitingListTest, FactoryChoosesListAndOrder)
{
    struct Case
    {
        int32_t searchOrder;
        int32_t representation;
        bool convexHull;
        const std::type_info& order;
    };
    // Orders in a passed/waiting list hold pointers to the list's keys.
    typedef CSSPassedWaitingList::key_t* Key;
    const Case cases[] = {
        {0, 0, false, typeid(QueueOrder<Key>)},    {1, 1, false, typeid(StackOrder<Key>)},
        {2, 0, false, typeid(StackOrder<Key>)},    {3, 1, false, typeid(PriorityOrder<Key>)},
        {4, 3, true, typeid(StackOrder<Key>)},     {5, 3, true, typeid(PriorityOrder<Key>)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "order " << k.searchOrder << ", representation " << k.representation);
        std::unique_ptr<PassedWaitingList> list(newPassedWaitingList(k.searchOrder, k.representation, system.get()));
        // Every list the factory makes is a CSSPassedWaitingList, including the convex hull ones.
        auto* css = dynamic_cast<CSSPassedWaitingList*>(list.get());
        ASSERT_NE(css, nullptr);
        EXPECT_EQ(dynamic_cast<CHPassedWaitingList*>(list.get()) != nullptr, k.convexHull);
        ASSERT_NE(css->getOrder(), nullptr);
        EXPECT_EQ(typeid(*css->getOrder()), k.order);
    }

    // Turns the outcome into text so the exception type and message are compared together. A list
    // that was made is deleted at once.
    auto message = [this](int32_t order, int32_t representation) -> std::string {
        try {
            delete newPassedWaitingList(order, representation, system.get());
        } catch (const Bug& e) {
            return std::string("Bug: ") + e.what();
        } catch (const SystemException& e) {
            return std::string("SystemException: ") + e.what();
        }
        return "made";
    };
    // The order is checked first: even representation 9 reports the unsupported order.
    for (int32_t representation : {0, 1, 2, 3, 9}) {
        EXPECT_EQ(message(6, representation), "Bug: Order not supported");
        EXPECT_EQ(message(-1, representation), "Bug: Order not supported");
    }
    EXPECT_EQ(message(0, 2), "made");
    EXPECT_EQ(message(0, 4), "Bug: Representation not supported");
    EXPECT_EQ(message(0, -1), "Bug: Representation not supported");
}

TEST_F(PassedWaitingListTest, AListWithoutStoreOrOrderRefusesToStore)
{
    std::unique_ptr<CSSPassedWaitingList> list(new CSSPassedWaitingList);
    SymbolicState* s = make(0, 0, 0, {box({0, 1}, {0, 1})});
    // The throw leaves the state with the test, which recycles it at the end.
    EXPECT_THROW(put(*list, s), Bug);
    int32_t none = 7;
    list->setProperty(&base::keys::STATE_ORDER, &none);
    list->setProperty(&base::keys::COLOR_STATE_SET, store.get());
    EXPECT_THROW(put(*list, s), Bug);
    SymbolicStateReference* reference;
    // Without prepare, nothing is queued, so tryGet returns false.
    EXPECT_FALSE(list->tryGet(reference));
    s->recycle();
}
