#include "storage/CSSPassedWaitingList.h"

#include "StoreNetwork.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace
{
    /** A stored state as plain values: location id, v, the zone's matrix. */
    typedef std::vector<int32_t> Snapshot;

    class SearchLoopTest : public StoreNetworkTest
    {
    protected:
        /**
         * Two successors per state: the process moves on by d, v changes,
         * time passes under a bound that depends on v, and the first
         * successor resets y. Zones of one discrete state then overlap,
         * include and cover one another.
         */
        void expand(PassedWaitingList& list, const SymbolicState& source)
        {
            const int32_t l = source.getLocationOf(0)->id - process->locations[0]->id;
            const int32_t value = source.readVariableArray().data[0];
            for (int32_t d = 1; d <= 2; ++d) {
                SymbolicState* next = source.clone();
                next->setLocation(0, process->locations[static_cast<size_t>((l + d) % 3)]);
                const int32_t w = (value * 2 + d) % 11;
                v->setValue(next, w);
                if (d == 1) {
                    next->reset(2, 0);
                }
                next->delay();
                const constraint_t bound{1, 0, dbm::boundLE(w + 2)};
                if (!next->tighten(&bound, 1)) {
                    next->recycle();
                    continue;
                }
                Successor successor(next, ConstEdgeArray());
                list.tryPut(&successor);
            }
        }

        /** Breadth-first search from x = y = 0 at A, v = 0, exploring at most cap states. */
        std::multiset<Snapshot> search(bool compact, int cap, int* explored)
        {
            base::Pointer<CSS> store(new CSS(system.get(), compact));
            CSSPassedWaitingList list;
            RecyclingSink sink;
            int32_t queue = 0;
            list.setSink(&sink);
            list.setProperty(&base::keys::STATE_ORDER, &queue);
            list.setProperty(&base::keys::COLOR_STATE_SET, store.get());
            list.prepare();

            SymbolicState* initial = make(0, 0, 0, {box({0, 0}, {0, 0})});
            Successor first(initial, ConstEdgeArray());
            list.tryPut(&first);
            SymbolicState* current = system->allocateState();
            SymbolicStateReference* reference;
            *explored = 0;
            while (*explored < cap && list.tryGet(reference)) {
                reference->getState(current);
                reference->release(false);
                ++*explored;
                expand(list, *current);
            }
            current->recycle();

            std::multiset<Snapshot> stored;
            std::unique_ptr<pipeline::Source<SymbolicStateReference*>> all(list.enumerate());
            SymbolicState* state = system->allocateState();
            while (all->tryGet(reference)) {
                reference->getState(state);
                Snapshot snapshot{state->getLocationOf(0)->id, v->getValue(state)};
                const dbm::zone_t& zone = *state->zone.begin();
                const dbm::bound_t* matrix = zone.getMatrix();
                snapshot.insert(snapshot.end(), matrix, matrix + zone.getDimension() * zone.getDimension());
                stored.insert(snapshot);
            }
            state->recycle();
            list.unprepare();
            return stored;
        }
    };
}

TEST_F(SearchLoopTest, PlainAndCompactStoresKeepTheSameStates)
{
    for (int cap : {7, 40, 100000}) {
        SCOPED_TRACE(cap);
        int exploredPlain = 0;
        int exploredCompact = 0;
        const std::multiset<Snapshot> plain = search(false, cap, &exploredPlain);
        const std::multiset<Snapshot> compact = search(true, cap, &exploredCompact);
        EXPECT_EQ(exploredPlain, exploredCompact);
        EXPECT_EQ(plain, compact);
        EXPECT_GT(plain.size(), std::min<size_t>(static_cast<size_t>(cap), 30));
        // No stored zone lies inside another of the same discrete state.
        EXPECT_EQ(std::set<Snapshot>(plain.begin(), plain.end()).size(), plain.size());
    }
}
