/*
 * Implements three passed lists for depth-first checks. CSSPassedList keeps entries of its own
 * colour in a coloured store that other lists may share: tryPut asks the store whether stored
 * entries cover the successor, and add stores the uncovered zones through storeZone. CHPassedList
 * keeps one convex hull per key, widening successors that overlap it and storing the merged hull.
 * BitStatePassedList maps each zone, hashed together with its discrete part, to one bit of a
 * 2^k-bit table; setProperty chooses k, prepare builds the table, and tryPut and add need it to
 * exist.
 */
#include "storage/PassedList.h"

#include "base/Exceptions.h"
#include "base/Hash.h"
#include "base/PropertyKeys.h"
#include "runtime/SymbolicState.h"
#include "storage/DiscreteHash.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------- exact list

CSSPassedList::~CSSPassedList()
{
    // Recolouring the list's entries to 0 is how the list drops them without touching entries of
    // other colours.
    clear();
}

void CSSPassedList::setProperty(const base::PropertyKey* key, void* value)
{
    if (key != &base::keys::COLOR_STATE_SET) {
        return;
    }
    // The old store's entries are dropped before the store is replaced, because clear only reaches
    // the current store.
    clear();
    store = static_cast<CSS*>(value);
    if (store) {
        // A fresh colour per store keeps this list apart from other lists sharing it; ownColours,
        // holding just that colour, is the set every lookup uses.
        colour = store->newColour();
        ownColours = CSS::ColourSet{colour};
    } else {
        colour = 0;
        ownColours = CSS::ColourSet();
    }
}

void CSSPassedList::requireStore() const
{
    if (!store) {
        throw Bug("Passed list used without a state store");
    }
}

void CSSPassedList::clear()
{
    if (store) {
        store->setColourAll(ownColours, 0);
    }
}

bool CSSPassedList::tryPut(Successor* successor)
{
    requireStore();
    SymbolicState* state = successor->state;
    bool covered;
    // tryPut owns the successor, so the state goes back to its pool whether key building or the
    // inclusion test fails.
    try {
        const CSS::Key key = store->makeKey(state);
        covered = store->addWithInclusion(key, state->zone, eraseColours, ownColours, ownColours);
    } catch (...) {
        state->recycle();
        throw;
    }
    // A true result means no zone of the successor is left to pass on.
    if (covered) {
        state->recycle();
        return false;
    }
    sink->tryPut(successor);
    return true;
}

void CSSPassedList::storeZone(const CSS::Key& key, const dbm::zone_t& zone)
{
    // The entry is allocated first so it can be freed if add throws.
    CSS::Entry* entry = store->allocateEntry();
    try {
        store->add(key, zone, colour, entry);
    } catch (...) {
        store->freeEntry(entry);
        throw;
    }
    // Nothing outside the store refers to a passed entry.
    store->releaseHold(entry);
}

void CSSPassedList::add(SymbolicState* state)
{
    requireStore();
    const CSS::Key key = store->makeKey(state);
    // ownColours is passed as the erase set, so stored entries covered by the state are erased; a
    // true result means the whole state is already covered.
    if (store->addWithInclusion(key, state->zone, ownColours, ownColours, ownColours)) {
        return;
    }
    for (const dbm::zone_t& zone : state->zone) {
        storeZone(key, zone);
    }
}

// ---------------------------------------------------------- convex hull list

bool CHPassedList::tryPut(Successor* successor)
{
    requireStore();
    SymbolicState* state = successor->state;
    try {
        const CSS::Key key = store->makeKey(state);
        CSS::Entry* stored = store->find(key, ownColours).entry;
        if (stored != nullptr) {
            // Result 0 means the successor overlaps the stored hull and is widened by convexUnion;
            // 2 means it lies inside and is refused; any other value passes it on unchanged.
            switch (store->relateAndEliminate(state->zone, evaluateStateMeasure(state), stored)) {
            case 0:
                store->convexUnion(state->zone, stored);
                break;
            case 2:
                state->recycle();
                return false;
            default:
                break;
            }
        }
        // The list will store the hull of what passes: all of it must be
        // explored, or the stored hull covers valuations no search has seen.
        state->zone.convexHull();
    } catch (...) {
        state->recycle();
        throw;
    }
    sink->tryPut(successor);
    return true;
}

void CHPassedList::add(SymbolicState* state)
{
    requireStore();
    const CSS::Key key = store->makeKey(state);
    CSS::Entry* stored = store->find(key, ownColours).entry;
    // Taken before relating, so the stored hull is compared with one zone; an empty hull stores
    // nothing.
    state->zone.convexHull();
    if (state->zone.isEmpty()) {
        return;
    }
    if (stored != nullptr) {
        switch (store->relateAndEliminate(state->zone, evaluateStateMeasure(state), stored)) {
        case 0:
            store->convexUnion(state->zone, stored);
            // The old entry is dropped because the hull stored below replaces it; case 1 drops it
            // the same way without widening.
            store->setColour(stored, 0);
            break;
        case 1:
            store->setColour(stored, 0);
            break;
        case 2:
            // Already covered. The state stays the caller's: returning it to
            // the pool here as well would hand one object out twice.
            return;
        default:
            break;
        }
    }
    // After convexHull the federation holds a single zone, and begin() yields it.
    storeZone(key, *state->zone.begin());
}

// ------------------------------------------------------------ bit-state list

void BitStatePassedList::setProperty(const base::PropertyKey* key, void* value)
{
    if (key != &base::keys::PASSEDSIZE) {
        return;
    }
    // Below 5 the table would be less than a word; above 32 the bit index
    // (the top k bits of a 32-bit hash) has no more bits to give.
    const int32_t bits = std::min(std::max(*static_cast<int32_t*>(value), MIN_BITS), MAX_BITS);
    // An unchanged k keeps the table and its set bits.
    if (bits == k) {
        return;
    }
    // The old table is freed; prepare makes one of the new size.
    table.reset();
    k = bits;
}

void BitStatePassedList::prepare()
{
    if (!table) {
        // One word per 32 bits: k = 27 gives 2^27 / 32 = 4,194,304 words, or 16 MiB.
        const uint64_t words = getBitCount() / 32;
        table.reset(base::zeroedWords(static_cast<size_t>(words)));
    }
}

void BitStatePassedList::requireTable() const
{
    if (!table) {
        throw Bug("Bit-state passed list used before prepare");
    }
}

void BitStatePassedList::clear()
{
    if (table) {
        std::memset(table.get(), 0, static_cast<size_t>(getTableBytes()));
    }
}

// The bit is the top k bits of the 32-bit hash: with k = 27 the hash is shifted right by 5, giving
// a bit from 0 to 2^27 - 1.
uint32_t BitStatePassedList::bitOf(const SymbolicState& state, const dbm::zone_t& zone)
{
    // k is at least 5, so the shift is at most 27.
    return zoneHash(zone, discreteHash(state, locationIds)) >> (32 - k);
}

bool BitStatePassedList::tryPut(Successor* successor)
{
    SymbolicState* state = successor->state;
    try {
        requireTable();
        dbm::fed_t& zones = state->zone;
        // The zones are unlinked directly from the federation's mutable list; link points at the
        // pointer to patch, and count is kept equal to the number of zones left.
        zones.setMutable();
        dbm::fednode_t* node = zones.getMutableNode();
        dbm::fdbm_t** link = &node->head;
        while (*link != dbm::fdbm_t::listEnd) {
            dbm::fdbm_t* z = *link;
            // A set bit may come from another state with the same top bits; that zone is still
            // dropped.
            if (test(bitOf(*state, z->zone))) {
                *link = z->next;
                dbm::fdbm_t::release(z);
                --node->count;
            } else {
                link = &z->next;
            }
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    // Every zone had its bit set, so nothing is left to explore.
    if (state->zone.isEmpty()) {
        state->recycle();
        return false;
    }
    sink->tryPut(successor);
    return true;
}

void BitStatePassedList::add(SymbolicState* state)
{
    requireTable();
    for (const dbm::zone_t& zone : state->zone) {
        const uint32_t bit = bitOf(*state, zone);
        // The word is bit / 32 and the position is bit mod 32: bit 70 sets bit 6 of word 2.
        table[bit >> 5] |= 1u << (bit & 31);
    }
}
