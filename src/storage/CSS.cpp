/*
 * Implements the coloured state store as a chained hash table whose entries, chain links and
 * bucket heads are all word positions in one allocator. A Key from makeKey hashes a state's
 * locations and variables, and add, find and addWithInclusion all take it. Because the key points
 * into the store's scratch buffer, it must be used before the next makeKey. Each entry interns its
 * location, variable and meta vectors and its zone into the two stores and keeps only handles.
 * Per-colour counts follow every add, recolouring and erase, and the held bit decides whether
 * erase or releaseHold returns the record.
 */
#include "storage/CSS.h"

#include "base/Exceptions.h"
#include "base/Hash.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <cassert>

namespace
{
    // The table starts with 2^12 = 4096 buckets and shift 20, so a hash's bucket is its top 12
    // bits.
    constexpr uint32_t INITIAL_BITS = 12;

    // An empty zone is hashed by its single word; any other zone is hashed over its whole matrix,
    // so dimension 3 hashes 9 words.
    uint32_t zoneHash(const dbm::zone_t& zone)
    {
        if (zone.isEmpty()) {
            return static_cast<uint32_t>(zone.getWord());
        }
        const uint32_t dim = zone.getDimension();
        return base_hashWords(reinterpret_cast<const uint32_t*>(zone.getMatrix()), static_cast<size_t>(dim) * dim, 0);
    }

    uint32_t wordsHash(const int32_t* words, int32_t n)
    {
        return base_hashWords(reinterpret_cast<const uint32_t*>(words), static_cast<size_t>(n), 0);
    }
}

// Duplicates in the list are dropped through insert, so {3, 3, 5} holds 3 and 5.
CSS::ColourSet::ColourSet(std::initializer_list<uint32_t> list)
{
    for (uint32_t c : list) {
        insert(c);
    }
}

void CSS::ColourSet::insert(uint32_t colour)
{
    if (!contains(colour)) {
        colours.push_back(colour);
    }
}

// colourCounts starts with one slot so that colour 0 is never handed out and newColour returns 1
// first. locationWords and retrieveWords get one word per process, so makeKey and retrieve never
// resize them.
CSS::CSS(System* system, bool compact)
    : variableCount(system->intCount),
      metaCount(system->metaCount),
      clockCount(static_cast<int32_t>(system->clocks.size())),
      allocator(new base::DataAllocator),
      buckets(size_t(1) << INITIAL_BITS, 0),
      shift(32 - INITIAL_BITS),
      colourCounts(1, 0xFFFFFFFFu),
      compact(compact)
{
    // Position 0 ends a chain, so the word there must never be an entry.
    allocator->allocate(base::DataAllocator::MIN_BLOCK);
    discreteStore = storage::createDiscreteStorage(allocator.get(), 0, compact ? 1 : 0);
    zoneStore = storage::createZoneStorage(allocator.get(), 0, compact ? 3 : 1);
    locationWords.resize(system->processes.size());
    retrieveWords.resize(system->processes.size());
}

// Every record, entries included, lives in the allocator, which goes with
// the stores.
CSS::~CSS() = default;

// A colour is the index of its counter. A colour above COLOUR_MASK would spill into the held bit,
// so reaching it throws.
uint32_t CSS::newColour()
{
    const uint32_t colour = static_cast<uint32_t>(colourCounts.size());
    if (colour > COLOUR_MASK) {
        throw Bug("No colour left in the state store");
    }
    colourCounts.push_back(0);
    return colour;
}

// The entry hash is the c word of base_mixWords over the two part hashes. The part hashes are kept
// so add can pass them to the vector store without hashing again.
CSS::Key CSS::makeKey(SymbolicState* state)
{
    const int32_t processes = state->getProcessCount();
    Location* const* locations = state->readLocations();
    for (int32_t p = 0; p < processes; ++p) {
        locationWords[static_cast<size_t>(p)] = static_cast<uint32_t>(locations[p]->id);
    }
    Key key;
    key.locationsHash = base_hashWords(locationWords.data(), locationWords.size(), 0);
    key.variablesHash = wordsHash(state->readVariableArray().data, variableCount);
    uint32_t a = key.locationsHash;
    uint32_t b = key.variablesHash;
    uint32_t c = 0;
    base_mixWords(a, b, c);
    key.hash = c;
    key.state = state;
    key.locationWords = locationWords.data();
    return key;
}

// The colour must come from newColour, because it indexes colourCounts unchecked. Only the meta
// vector is hashed here, since the key carries no hash for it. The new entry is held, so the
// caller must end that hold with releaseHold.
void CSS::add(const Key& key, const dbm::zone_t& zone, uint32_t colour, Entry* entry)
{
    SymbolicState* state = key.state;
    entry->locations = discreteStore->store(reinterpret_cast<const int32_t*>(key.locationWords),
                                            static_cast<uint32_t>(locationWords.size()), key.locationsHash);
    entry->variables = discreteStore->store(state->readVariableArray().data, static_cast<uint32_t>(variableCount),
                                            key.variablesHash);
    const int32_t* meta = state->readMetaArray().data;
    entry->meta = discreteStore->store(meta, static_cast<uint32_t>(metaCount), wordsHash(meta, metaCount));
    entry->zone = zoneStore->store(zone, zoneHash(zone));
    entry->measure = evaluateStateMeasure(state);
    entry->colour = (colour & COLOUR_MASK) | HELD;
    entry->hash = key.hash;
    link(entry);
    ++colourCounts[colour];
}

// Growth happens once the count reaches twice the bucket count, e.g. at the 8192nd link into 4096
// buckets. It stops when shift would drop below 1. New entries go to the chain head.
void CSS::link(Entry* entry)
{
    if (count >= 2 * buckets.size() && shift > 1) {
        grow();
    }
    uint32_t& head = buckets[bucketOf(entry->hash)];
    entry->next = head;
    head = allocator->positionOf(entry);
    ++count;
}

// With the shift one lower, bucketOf(hash) for an entry of old bucket i is 2i or 2i + 1. For
// example, with shift 20 → 19 and hash 0x00180000, old bucket 1 becomes new bucket 3.
void CSS::grow()
{
    // Bucket i splits into 2i and 2i + 1 by the next hash bit: nothing is
    // rehashed and chains keep their order.
    std::vector<uint32_t> larger(2 * buckets.size(), 0);
    --shift;
    for (uint32_t head : buckets) {
        // tails[0] and tails[1] hold the last next word of the even and the odd new chain, so each
        // entry is appended and order is kept.
        uint32_t* tails[2] = {nullptr, nullptr};
        for (uint32_t position = head; position != 0;) {
            Entry* e = at(position);
            const uint32_t following = e->next;
            const uint32_t index = bucketOf(e->hash);
            uint32_t*& tail = tails[index & 1];
            *(tail == nullptr ? &larger[index] : tail) = position;
            e->next = 0;
            tail = &e->next;
            position = following;
        }
    }
    buckets.swap(larger);
}

// Callers that walk a chain pass the word that points to the entry and save the rescan. A null
// link makes unlink search the entry's bucket from its head.
void CSS::unlink(Entry* entry, uint32_t* link) noexcept
{
    if (link == nullptr) {
        const uint32_t position = allocator->positionOf(entry);
        link = &buckets[bucketOf(entry->hash)];
        while (*link != position) {
            assert(*link != 0 && "the entry is not in the table");
            link = &at(*link)->next;
        }
    }
    *link = entry->next;
    entry->next = 0;
    --count;
}

// The stored hash is compared first, then the colour, then location and variable contents against
// the stored handles. Meta variables and zones do not take part, so every zone of the discrete
// state matches.
CSS::Iterator CSS::find(const Key& key, const ColourSet& colours)
{
    Iterator it{&colours, nullptr, bucketOf(key.hash)};
    SymbolicState* state = key.state;
    const uint32_t processes = static_cast<uint32_t>(locationWords.size());
    for (uint32_t position = buckets[it.bucket]; position != 0;) {
        Entry* e = at(position);
        if (e->hash == key.hash && (colours.empty() || colours.contains(e->getColour())) &&
            discreteStore->equals(reinterpret_cast<const int32_t*>(key.locationWords), processes, e->locations) &&
            discreteStore->equals(state->readVariableArray().data, static_cast<uint32_t>(variableCount),
                                  e->variables)) {
            it.entry = e;
            return it;
        }
        position = e->next;
    }
    return it;
}

// The walk goes on along the same chain only and compares vector handles instead of contents.
void CSS::findNext(Iterator& it)
{
    const Entry* current = it.entry;
    for (uint32_t position = current->next; position != 0;) {
        Entry* e = at(position);
        if (sameDiscreteState(e, current) && (it.colours->empty() || it.colours->contains(e->getColour()))) {
            it.entry = e;
            return;
        }
        position = e->next;
    }
    it.entry = nullptr;
}

CSS::Iterator CSS::first(const ColourSet& colours)
{
    Iterator it{&colours, nullptr, 0};
    skipToMatch(it, buckets[0] == 0 ? nullptr : at(buckets[0]));
    return it;
}

void CSS::next(Iterator& it)
{
    skipToMatch(it, it.entry->next == 0 ? nullptr : at(it.entry->next));
}

// Each call first finishes the chain that starts at from, then scans the following buckets in
// order. The bucket is left at the table size once nothing is found.
void CSS::skipToMatch(Iterator& it, Entry* from)
{
    const uint32_t bucketCount = static_cast<uint32_t>(buckets.size());
    for (;;) {
        for (Entry* e = from; e != nullptr; e = e->next == 0 ? nullptr : at(e->next)) {
            if (it.colours->empty() || it.colours->contains(e->getColour())) {
                it.entry = e;
                return;
            }
        }
        if (++it.bucket >= bucketCount) {
            it.entry = nullptr;
            return;
        }
        from = buckets[it.bucket] == 0 ? nullptr : at(buckets[it.bucket]);
    }
}

// The colour counter is decremented before the colour bits are cleared. A held entry keeps its
// record and its held and owner bits with colour 0, and releaseHold frees it later.
void CSS::erase(Entry* entry, uint32_t* link)
{
    --colourCounts[entry->getColour()];
    unlink(entry, link);
    discreteStore->release(entry->variables);
    discreteStore->release(entry->meta);
    discreteStore->release(entry->locations);
    zoneStore->release(entry->zone);
    if (entry->isHeld()) {
        entry->colour &= ~COLOUR_MASK;
    } else {
        freeEntry(entry);
    }
}

// Only the colour bits change, so the held bit and the owner's bits survive a recolouring.
void CSS::setColour(Entry* entry, uint32_t colour)
{
    const uint32_t old = entry->getColour();
    if (colour == old) {
        return;
    }
    if (colour == 0) {
        erase(entry);
        return;
    }
    --colourCounts[old];
    ++colourCounts[colour];
    entry->colour = (entry->colour & ~COLOUR_MASK) | (colour & COLOUR_MASK);
}

// The walk holds the word pointing to each entry, so erase can unlink without a search. After an
// erase that word already names the following entry, so link stays put.
void CSS::setColourAll(const ColourSet& colours, uint32_t colour)
{
    if (colours.empty()) {
        return;
    }
    for (uint32_t& head : buckets) {
        uint32_t* link = &head;
        while (*link != 0) {
            Entry* e = at(*link);
            if (!colours.contains(e->getColour()) || e->getColour() == colour) {
                link = &e->next;
            } else if (colour == 0) {
                erase(e, link);   // *link now names the next entry
            } else {
                setColour(e, colour);
                link = &e->next;
            }
        }
    }
}

// Colour 0 here means the entry was erased while held, so its record is freed now.
void CSS::releaseHold(Entry* entry)
{
    if (entry->getColour() == 0) {
        freeEntry(entry);
    } else {
        entry->colour &= ~HELD;
    }
}

// A meta handle of 0 marks the release, and retrieve then skips the meta array.
void CSS::releaseMeta(Entry* entry)
{
    discreteStore->release(entry->meta);
    entry->meta = 0;
}

// The location vector is decoded into retrieveWords, and its returned length gives the number of
// locations to set. The zone is built empty with the store's clock count before it is filled.
void CSS::retrieve(const Entry* entry, SymbolicState* state)
{
    System* system = state->getSystem();
    const uint32_t processes = discreteStore->retrieve(reinterpret_cast<int32_t*>(retrieveWords.data()),
                                                      entry->locations);
    for (uint32_t p = 0; p < processes; ++p) {
        state->setLocation(static_cast<int32_t>(p), system->getLocationAt(retrieveWords[p]));
    }
    discreteStore->retrieve(state->getVariableArray().data, entry->variables);
    if (entry->meta != 0) {
        discreteStore->retrieve(state->getMetaArray().data, entry->meta);
    }
    dbm::zone_t zone = dbm::zone_t::empty(static_cast<uint32_t>(clockCount));
    zoneStore->retrieve(zone, entry->zone);
    state->zone.assignZone(zone);
}

// The federation's zones are walked through the word pointing to each, so removal needs no back
// pointer. With a = 5 and m = 3, a new zone inside the entry's zone is removed, while with a = 2
// it stays. Returning 1 keeps the removals made so far.
int32_t CSS::relateAndEliminate(dbm::fed_t& federation, int32_t a, const Entry* entry)
{
    federation.setMutable();
    dbm::fednode_t* node = federation.getMutableNode();
    const int32_t m = entry->measure;
    dbm::fdbm_t** link = &node->head;
    while (*link != dbm::fdbm_t::listEnd) {
        dbm::fdbm_t* z = *link;
        bool remove = false;
        switch (zoneStore->relation(z->zone, entry->zone)) {
        case dbm::Superset:
            if (m >= a) {
                return 1;
            }
            break;
        case dbm::Subset:
            remove = a >= m;
            break;
        case dbm::Equal:
            if (a < m) {
                return 1;
            }
            remove = true;
            break;
        case dbm::Different:
            break;
        default:
            throw Bug("Invalid relation in CSS::relateAndEliminate");
        }
        if (remove) {
            *link = z->next;
            dbm::fdbm_t::release(z);
            --node->count;
        } else {
            link = &z->next;
        }
    }
    // 2 means every new zone was covered.
    return node->count == 0 ? 2 : 0;
}

// Returns true when the entry's measure is not above a and some federation zone lies inside or
// equals the entry's zone.
bool CSS::relationWithNode(const dbm::fed_t& federation, int32_t a, const Entry* entry)
{
    if (entry->measure > a) {
        return false;
    }
    for (const dbm::zone_t& z : federation) {
        switch (zoneStore->relation(z, entry->zone)) {
        case dbm::Subset:
        case dbm::Equal:
            return true;
        case dbm::Different:
        case dbm::Superset:
            break;
        default:
            throw Bug("Invalid relation in CSS::relationWithNode");
        }
    }
    return false;
}

// The visit set chooses which entries are met and the relate set which are compared. The erase set
// limits erasure to entries that a new zone covers.
bool CSS::addWithInclusion(const Key& key, dbm::fed_t& federation, const ColourSet& eraseSet,
                           const ColourSet& relateSet, const ColourSet& visitSet)
{
    const int32_t a = evaluateStateMeasure(key.state);
    Iterator it = find(key, visitSet);
    while (it.entry != nullptr) {
        Entry* e = it.entry;
        // erase clears e->next, so advancing after it would end the walk.
        findNext(it);   // before e may be erased
        if (relateSet.contains(e->getColour())) {
            switch (relateAndEliminate(federation, a, e)) {
            case 1:
                if (eraseSet.contains(e->getColour())) {
                    erase(e);
                }
                break;
            case 2:
                return true;
            default:
                break;
            }
        } else {
            // No list visits entries that it does not relate: such an entry
            // would be erased when it merely covers a new zone.
            assert(!relationWithNode(federation, a, e) && "an entry outside the relate set covers a new zone");
        }
    }
    return false;
}

// The hull is taken first so the node holds at most one zone. Only that head zone is widened, and
// an empty federation stays empty.
void CSS::convexUnion(dbm::fed_t& federation, const Entry* entry)
{
    federation.convexHull();
    federation.setMutable();
    dbm::fednode_t* node = federation.getMutableNode();
    if (node->head != dbm::fdbm_t::listEnd) {
        zoneStore->convexUnion(node->head->zone, entry->zone);
    }
}
