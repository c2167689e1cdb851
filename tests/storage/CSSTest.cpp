/*
 * Tests the CSS store, which files symbolic states under a key made from their discrete part and
 * keeps one colour-tagged entry per stored zone. The fixture adds a state's first zone through
 * allocateEntry and add, and reads entries back by walking find and findNext over a key and a
 * colour set. The tests cover colour numbering, lookup by discrete state, meta-variable retrieval,
 * zone inclusion weighed by a measure, erasure by colour, how holds delay freeing, whole-store
 * walks and table growth. States made through the base's make are recycled at the end of each test
 * that makes them.
 */
#include "storage/CSS.h"

#include "StoreNetwork.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    class CSSTest : public StoreNetworkTest
    {
    protected:
        CSSTest() : store(new CSS(system.get(), false)) {}

        /** Adds the state's first zone under the colour; the entry stays held. */
        CSS::Entry* addState(SymbolicState* state, uint32_t colour)
        {
            CSS::Entry* entry = store->allocateEntry();
            // Only the first zone of the state's federation is stored, so a state with several
            // zones needs one entry per zone.
            store->add(store->makeKey(state), *state->zone.begin(), colour, entry);
            return entry;
        }

        std::vector<CSS::Entry*> entriesOf(SymbolicState* state, const CSS::ColourSet& colours)
        {
            std::vector<CSS::Entry*> found;
            // find starts at the newest entry of the key whose colour is in the set; findNext
            // moves the iterator in place and leaves entry null once no such entry remains.
            for (CSS::Iterator it = store->find(store->makeKey(state), colours); it.entry != nullptr;
                 store->findNext(it)) {
                found.push_back(it.entry);
            }
            return found;
        }

        base::Pointer<CSS> store;
        // Default-constructed; the walks below expect it to match entries of every colour.
        CSS::ColourSet all;
    };
}

TEST_F(CSSTest, ColoursCountFromOneAndStartEmpty)
{
    // Colour 0 marks erased entries (see setColour with 0 below), so new colours start at 1 and a
    // fresh colour has no entries.
    EXPECT_EQ(store->newColour(), 1u);
    EXPECT_EQ(store->newColour(), 2u);
    EXPECT_EQ(store->getColourCount(1), 0u);
    EXPECT_EQ(store->getColourCount(2), 0u);
}

TEST_F(CSSTest, ZonesOfOneDiscreteStateAreEntriesFoundLatestFirst)
{
    const uint32_t c = store->newColour();
    // make takes the location index, the value of v, the value of m and the zones; s and t differ
    // only in their zone, so they share one discrete state.
    SymbolicState* s = make(0, 3, 0, {box({0, 2}, {0, 2})});
    SymbolicState* t = make(0, 3, 0, {box({5, 7}, {0, 2})});
    CSS::Entry* first = addState(s, c);
    CSS::Entry* second = addState(t, c);
    EXPECT_EQ(store->getColourCount(c), 2u);
    // Both entries sit under the same key, and the later one comes first.
    EXPECT_EQ(entriesOf(s, all), (std::vector<CSS::Entry*>{second, first}));

    // Another variable value or location is another discrete state.
    SymbolicState* other = make(0, 4, 0, {box({0, 2}, {0, 2})});
    SymbolicState* elsewhere = make(1, 3, 0, {box({0, 2}, {0, 2})});
    EXPECT_TRUE(entriesOf(other, all).empty());
    EXPECT_TRUE(entriesOf(elsewhere, all).empty());

    // A colour outside the set is not found.
    EXPECT_TRUE(entriesOf(s, CSS::ColourSet{c + 1}).empty());
    for (SymbolicState* state : {s, t, other, elsewhere}) {
        state->recycle();
    }
}

TEST_F(CSSTest, MetaVariablesAreNotPartOfTheDiscreteState)
{
    const uint32_t c = store->newColour();
    SymbolicState* s = make(2, 7, 1, {box({0, 2}, {0, 2})});
    SymbolicState* t = make(2, 7, 9, {box({0, 2}, {0, 2})});
    // s and t differ only in m, yet t's key finds s's entry.
    CSS::Entry* entry = addState(s, c);
    EXPECT_EQ(entriesOf(t, all), std::vector<CSS::Entry*>{entry});

    // Read back: the meta variable of the stored state, until it is released.
    store->retrieve(entry, t);
    EXPECT_EQ(m->getValue(t), 1);
    // After releaseMeta, retrieve leaves t's own meta value 5 but still restores v to 7, location
    // 2 and the stored zone over the values set just before it.
    store->releaseMeta(entry);
    m->setValue(t, 5);
    v->setValue(t, 0);
    t->setLocation(0, process->locations[0]);
    t->zone.setEmpty();
    store->retrieve(entry, t);
    EXPECT_EQ(m->getValue(t), 5);
    EXPECT_EQ(v->getValue(t), 7);
    EXPECT_EQ(t->getLocationOf(0), process->locations[2]);
    ASSERT_EQ(t->zone.size(), 1u);
    EXPECT_TRUE(sameZone(*t->zone.begin(), box({0, 2}, {0, 2})));
    s->recycle();
    t->recycle();
}

TEST_F(CSSTest, RelateAndEliminateWeighsZonesByMeasure)
{
    // The cases treat the stored entry as having measure 5, the meta value s is made with.
    MeasureInstalled measure(measureByMeta);
    const dbm::zone_t stored = box({0, 4}, {0, 4});
    struct Case
    {
        const char* name;
        dbm::zone_t zone;
        int32_t newMeasure;
        int32_t answer;
        bool zoneStays;
    };
    // Answer 2 drops the new zone: the stored zone includes it and the new measure is not below 5.
    // Answer 1 keeps it: the new zone includes the stored one at a measure not above 5. Equal
    // zones at equal measure meet both and give 2. Otherwise 0: "inside, smaller measure" has 4 <
    // 5, so the stored zone does not cover it, and "around, larger measure" has 6 > 5, so it does
    // not beat the stored one.
    const Case cases[] = {
        {"equal zone, equal measure", box({0, 4}, {0, 4}), 5, 2, false},
        {"equal zone, smaller measure", box({0, 4}, {0, 4}), 4, 1, true},
        {"equal zone, larger measure", box({0, 4}, {0, 4}), 6, 2, false},
        {"inside, smaller measure", box({1, 2}, {1, 2}), 4, 0, true},
        {"inside, equal measure", box({1, 2}, {1, 2}), 5, 2, false},
        {"inside, larger measure", box({1, 2}, {1, 2}), 6, 2, false},
        {"around, equal measure", box({0, 9}, {0, 9}), 5, 1, true},
        {"around, larger measure", box({0, 9}, {0, 9}), 6, 0, true},
        {"overlapping", box({3, 9}, {0, 4}), 5, 0, true},
    };
    const uint32_t c = store->newColour();
    SymbolicState* s = make(0, 0, 5, {stored});
    CSS::Entry* entry = addState(s, c);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets a fresh federation holding only its zone, so a removal in one case cannot
        // affect the next.
        dbm::fed_t federation(3);
        federation.addListNode(newListNode(k.zone));
        EXPECT_EQ(store->relateAndEliminate(federation, k.newMeasure, entry), k.answer);
        EXPECT_EQ(federation.size(), k.zoneStays ? 1u : 0u);
    }
    s->recycle();
}

TEST_F(CSSTest, RelateAndEliminateKeepsOnlyTheUncoveredZones)
{
    const uint32_t c = store->newColour();
    SymbolicState* s = make(0, 0, 0, {box({0, 4}, {0, 4})});
    CSS::Entry* entry = addState(s, c);
    // Only the middle zone lies inside the stored box; the other two start beyond 4 in the first
    // range.
    SymbolicState* t = make(0, 0, 0, {box({6, 8}, {0, 1}), box({1, 2}, {1, 2}), box({9, 9}, {0, 0})});
    dbm::fed_t shared = t->zone;   // a shared list is copied, not changed
    // Answer 0 because only part of the federation is covered; just the covered zone is taken out
    // of t->zone.
    EXPECT_EQ(store->relateAndEliminate(t->zone, 0, entry), 0);
    const std::vector<dbm::zone_t> left = zonesOf(t->zone);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(shared.size(), 3u);
    // The order of the two kept zones is not fixed, so each is looked for in either place.
    EXPECT_TRUE(sameZone(left[0], box({6, 8}, {0, 1})) || sameZone(left[1], box({6, 8}, {0, 1})));
    EXPECT_TRUE(sameZone(left[0], box({9, 9}, {0, 0})) || sameZone(left[1], box({9, 9}, {0, 0})));
    s->recycle();
    t->recycle();
}

TEST_F(CSSTest, InclusionCheckErasesCoveredEntriesOfTheEraseSetOnly)
{
    const uint32_t c = store->newColour();
    const uint32_t kept = store->newColour();
    // Runs once with c in the erase set and once with only the unused colour there; the relate and
    // visit sets hold c both times.
    for (bool inEraseSet : {true, false}) {
        SCOPED_TRACE(inEraseSet ? "covered entry in the erase set" : "covered entry outside the erase set");
        SymbolicState* covering = make(1, 2, 0, {box({0, 4}, {0, 4})});
        SymbolicState* covered = make(1, 2, 0, {box({10, 11}, {10, 11})});
        CSS::Entry* big = addState(covering, c);
        CSS::Entry* small = addState(covered, c);
        const uint32_t before = store->size();

        // The zone spanning 1 to 2 lies inside big, so it is cut from fresh; the zone spanning 9
        // to 12 contains small's zone, so small is erased when its colour is in the erase set.
        SymbolicState* fresh = make(1, 2, 0, {box({1, 2}, {1, 2}), box({9, 12}, {9, 12})});
        const CSS::ColourSet relate{c};
        const CSS::ColourSet erase = inEraseSet ? CSS::ColourSet{c} : CSS::ColourSet{kept};
        // false because part of fresh stays uncovered; the size never grows, so the remaining zone
        // is not added.
        EXPECT_FALSE(store->addWithInclusion(store->makeKey(fresh), fresh->zone, erase, relate, relate));
        ASSERT_EQ(fresh->zone.size(), 1u);
        EXPECT_TRUE(sameZone(*fresh->zone.begin(), box({9, 12}, {9, 12})));
        EXPECT_EQ(store->size(), inEraseSet ? before - 1 : before);
        EXPECT_EQ(big->getColour(), c);
        // An erased entry's colour becomes 0 while small is still held.
        EXPECT_EQ(small->getColour(), inEraseSet ? 0u : c);

        // A new zone covered by an entry: the whole federation is covered.
        SymbolicState* inside = make(1, 2, 0, {box({1, 1}, {1, 1})});
        EXPECT_TRUE(store->addWithInclusion(store->makeKey(inside), inside->zone, erase, relate, relate));
        EXPECT_TRUE(inside->zone.isEmpty());

        // Releasing small frees it if it was erased; otherwise setColourAll erases it along with
        // big, whose hold is released last so the store ends empty.
        store->releaseHold(small);
        store->setColourAll(CSS::ColourSet{c}, 0);
        store->releaseHold(big);
        EXPECT_EQ(store->size(), 0u);
        for (SymbolicState* state : {covering, covered, fresh, inside}) {
            state->recycle();
        }
    }
}

TEST_F(CSSTest, EntriesOutsideTheRelateSetAreNeverErasedForCoveringANewZone)
{
    const uint32_t c = store->newColour();
    const uint32_t other = store->newColour();
    SymbolicState* covering = make(0, 0, 0, {box({0, 4}, {0, 4})});
    CSS::Entry* entry = addState(covering, other);
    SymbolicState* fresh = make(0, 0, 0, {box({1, 2}, {1, 2})});
    const CSS::ColourSet relate{c};
    const CSS::ColourSet visit{c, other};
    // No list visits entries it does not relate; debug builds stop there.
    EXPECT_DEBUG_DEATH(store->addWithInclusion(store->makeKey(fresh), fresh->zone, relate, relate, visit),
                       "outside the relate set");
    // Where the debug check does not stop the run, the entry keeps its colour and the store its
    // size.
    EXPECT_EQ(entry->getColour(), other);
    EXPECT_EQ(store->size(), 1u);
    covering->recycle();
    fresh->recycle();
}

TEST_F(CSSTest, AnErasedHeldEntryStaysAllocatedUntilItsHoldEnds)
{
    const uint32_t c = store->newColour();
    const uint32_t d = store->newColour();
    SymbolicState* s = make(0, 1, 0, {box({0, 4}, {0, 4})});
    // A second entry with the same vectors and zone keeps every record alive,
    // so that only entries come and go below.
    CSS::Entry* twin = addState(s, d);
    store->releaseHold(twin);
    CSS::Entry* held = addState(s, c);
    // Bytes in use while held's entry is allocated; every record it shares with twin stays in use
    // throughout.
    const uint64_t withEntry = store->getBytesInUse();

    // Erasing a held entry sets its colour to 0 and drops it from the colour count and the size,
    // but frees nothing yet.
    store->setColour(held, 0);
    EXPECT_EQ(held->getColour(), 0u);
    EXPECT_TRUE(held->isHeld());
    EXPECT_EQ(store->getColourCount(c), 0u);
    EXPECT_EQ(store->size(), 1u);
    EXPECT_EQ(store->getBytesInUse(), withEntry);
    store->releaseHold(held);
    // Ending the hold frees exactly one entry: ENTRY_WORDS words of 4 bytes, 40 bytes, so
    // ENTRY_WORDS is 10.
    EXPECT_EQ(store->getBytesInUse(), withEntry - CSS::ENTRY_WORDS * 4);
    EXPECT_EQ(CSS::ENTRY_WORDS * 4, 40u);

    // An entry that is not held goes at once.
    CSS::Entry* loose = addState(s, c);
    store->releaseHold(loose);
    EXPECT_FALSE(loose->isHeld());
    store->setColour(loose, 0);
    // loose added 40 bytes and erasing it freed them at once, so the total is back to withEntry
    // minus 40.
    EXPECT_EQ(store->getBytesInUse(), withEntry - CSS::ENTRY_WORDS * 4);
    s->recycle();
}

TEST_F(CSSTest, WalkingAndRecolouringByColourSets)
{
    const uint32_t a = store->newColour();
    const uint32_t b = store->newColour();
    std::vector<SymbolicState*> states;
    for (int32_t k = 0; k < 6; ++k) {
        // v = k makes six discrete states; k = 0 to 3 get colour a and 4 and 5 colour b, and each
        // hold ends at once so that recolouring to 0 can free the entries.
        states.push_back(make(k % 3, k, 0, {box({0, k}, {0, 1})}));
        store->releaseHold(addState(states.back(), k < 4 ? a : b));
    }
    auto visited = [this](const CSS::ColourSet& colours) {
        size_t n = 0;
        for (CSS::Iterator it = store->first(colours); it.entry != nullptr; store->next(it)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(visited(all), 6u);
    EXPECT_EQ(visited(CSS::ColourSet{a}), 4u);
    EXPECT_EQ(visited(CSS::ColourSet{b}), 2u);

    // An empty colour set recolours nothing: all six entries remain.
    store->setColourAll(CSS::ColourSet{}, 0);
    EXPECT_EQ(store->size(), 6u);
    // Moving a's four entries to b leaves b with all six; recolouring b to 0 then erases every
    // entry.
    store->setColourAll(CSS::ColourSet{a}, b);
    EXPECT_EQ(store->getColourCount(a), 0u);
    EXPECT_EQ(store->getColourCount(b), 6u);
    store->setColourAll(CSS::ColourSet{b}, 0);
    EXPECT_EQ(store->size(), 0u);
    EXPECT_EQ(visited(all), 0u);
    for (SymbolicState* s : states) {
        s->recycle();
    }
}

TEST_F(CSSTest, TheTableGrowsWithoutLosingEntries)
{
    const uint32_t c = store->newColour();
    SymbolicState* s = make(0, 0, 0, {box({0, 1}, {0, 1})});
    const uint32_t n = 20000;   // past twice the initial 4096 buckets, twice over
    for (uint32_t k = 0; k < n; ++k) {
        // k % 600 picks the discrete state, 200 values of v times 3 locations; each visit to a
        // state adds a zone whose upper bound k / 600 is new for it.
        v->setValue(s, static_cast<int32_t>(k % 200) - 100);
        s->setLocation(0, process->locations[k / 200 % 3]);
        s->zone.setEmpty();
        s->zone.addListNode(newListNode(box({0, static_cast<int32_t>(k / 600)}, {0, 1})));
        store->releaseHold(addState(s, c));
    }
    EXPECT_EQ(store->size(), n);
    size_t walked = 0;
    for (CSS::Iterator it = store->first(all); it.entry != nullptr; store->next(it)) {
        ++walked;
    }
    EXPECT_EQ(walked, n);
    // Every discrete state is found with all its zones.
    v->setValue(s, 7 - 100);
    s->setLocation(0, process->locations[0]);
    // v = -93 at location 0 is the state with k % 600 == 7, filled at k = 7, 607, ..., 19807: 34
    // entries, which is 20000 / 600 + 1.
    EXPECT_EQ(entriesOf(s, all).size(), n / 600 + 1);
    s->recycle();
}
