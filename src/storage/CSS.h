#ifndef KORVAL_STORAGE_CSS_H
#define KORVAL_STORAGE_CSS_H

#include "base/DataAllocator.h"
#include "base/Object.h"
#include "dbm/Federation.h"
#include "storage/DiscreteStorage.h"
#include "storage/ZoneStorage.h"

#include <cstdint>
#include <vector>

class System;
class SymbolicState;

/**
 * The coloured state store: the symbolic states that the passed and
 * passed/waiting lists of one check keep, one entry per discrete state and
 * zone. The discrete parts and zones are hash-consed into a vector store and
 * a zone store, so an entry holds only their 32-bit handles. Every entry has
 * a colour; each list that shares the store takes colours of its own and
 * selects its entries by them, so that a waiting state becomes passed by a
 * recolouring and a list forgets its states by erasing its colours.
 *
 * Entries are records of ENTRY_WORDS 32-bit words cut from the store's word
 * allocator (allocateEntry) and linked by allocator positions, so an entry
 * costs 40 bytes whatever the width of a pointer: the header of eight words
 * and two payload words that belong to the list owning the entry.
 *
 * An entry is held while something outside the store (a search order, a
 * list handing it out) refers to it. Erasing a held entry takes it out of
 * the table and releases its handles but leaves it allocated with colour 0;
 * the holder frees it when it lets go (releaseHold).
 */
class CSS : public base::Object
{
public:
    /** The fixed header of an entry; the owner's payload words follow it. */
    struct Entry
    {
        uint32_t next;        // allocator position of the next entry of the chain, 0 at the end
        uint32_t hash;        // entry hash of the discrete part
        uint32_t locations;   // vector handle of the location ids
        uint32_t variables;   // vector handle of the integer variables
        uint32_t meta;        // vector handle of the meta variables, 0 once released
        uint32_t zone;        // zone handle
        int32_t measure;      // state measure when added
        uint32_t colour;      // bits 0-27 colour (0: erased), bit 28 held, bits 29-31 the owner's

        uint32_t getColour() const noexcept { return colour & COLOUR_MASK; }
        bool isHeld() const noexcept { return (colour & HELD) != 0; }
        /** The owner's payload words behind the header. */
        uint32_t* payload() noexcept { return reinterpret_cast<uint32_t*>(this + 1); }
    };

    static constexpr uint32_t PAYLOAD_WORDS = 2;
    static constexpr uint32_t ENTRY_WORDS = sizeof(Entry) / 4 + PAYLOAD_WORDS;
    static constexpr uint32_t COLOUR_MASK = 0x0FFFFFFF;
    static constexpr uint32_t HELD = 0x10000000;

    /** The entry whose payload starts at the address. */
    static Entry* entryOf(void* payload) noexcept
    {
        return reinterpret_cast<Entry*>(static_cast<uint32_t*>(payload)) - 1;
    }

    /**
     * A small set of colours. Sets hold a handful of colours (the two or
     * three of one list), so membership is a scan.
     */
    class ColourSet
    {
    public:
        ColourSet() = default;
        ColourSet(std::initializer_list<uint32_t> colours);
        void insert(uint32_t colour);
        bool contains(uint32_t colour) const noexcept
        {
            for (uint32_t c : colours) {
                if (c == colour) {
                    return true;
                }
            }
            return false;
        }
        bool empty() const noexcept { return colours.empty(); }
        const std::vector<uint32_t>& values() const noexcept { return colours; }

    private:
        std::vector<uint32_t> colours;
    };

    /**
     * The look-up key of a discrete state. The location ids live in the
     * store's scratch buffer: a key is valid until the next makeKey on the
     * same store.
     */
    struct Key
    {
        uint32_t locationsHash;
        uint32_t variablesHash;
        uint32_t hash;
        SymbolicState* state;
        const uint32_t* locationWords;
    };

    /**
     * Entries with a colour in the set (an empty set: every colour). The set
     * is referred to, not copied. Walks every entry (first/next) or the
     * entries of one discrete state (find/findNext).
     */
    struct Iterator
    {
        const ColourSet* colours;
        Entry* entry;
        uint32_t bucket;
    };

    /** A store for the states of the system: compact stores compress vectors and keep minimal-graph zones. */
    CSS(System* system, bool compact);
    CSS(const CSS&) = delete;
    CSS& operator=(const CSS&) = delete;
    ~CSS() override;

    /** The next colour, counted from 1; colours are never reused. */
    uint32_t newColour();
    /** Number of entries of the colour (not of colour 0). */
    uint32_t getColourCount(uint32_t colour) const noexcept { return colourCounts[colour]; }
    /** Number of entries in the table. */
    uint32_t size() const noexcept { return count; }

    /** Room for one entry with its payload; it belongs to the caller until add. */
    Entry* allocateEntry() { return reinterpret_cast<Entry*>(allocator->allocate(ENTRY_WORDS)); }
    /** Gives back an entry that is not in the table. */
    void freeEntry(Entry* entry) noexcept { allocator->deallocate(entry, ENTRY_WORDS); }

    Key makeKey(SymbolicState* state);

    /** Stores the key's state with the zone (not empty) into the entry, held, under the colour. */
    void add(const Key& key, const dbm::zone_t& zone, uint32_t colour, Entry* entry);

    /** The first entry of the key's discrete state with a colour in the set. */
    Iterator find(const Key& key, const ColourSet& colours);
    /** The next entry of the same discrete state after the iterator's, or none. */
    void findNext(Iterator& it);
    /** The first entry of the table with a colour in the set, in bucket and chain order. */
    Iterator first(const ColourSet& colours);
    /** Moves on along the table; survives recolouring, not the erasing of the current entry. */
    void next(Iterator& it);

    /** Removes the entry from the table; link is the word that points to it, or null. */
    void erase(Entry* entry, uint32_t* link = nullptr);
    /** Colour 0 erases; any other colour moves the entry to it. */
    void setColour(Entry* entry, uint32_t colour);
    /** Every entry with a colour in the set gets the colour; an empty set matches nothing. */
    void setColourAll(const ColourSet& colours, uint32_t colour);
    /** The end of an outside reference: frees an erased entry, else clears its held bit. */
    void releaseHold(Entry* entry);
    /** Drops the meta variables of the entry: passed states need none. */
    void releaseMeta(Entry* entry);

    /** Writes the entry's discrete part and zone into the state (released meta variables are left as they are). */
    void retrieve(const Entry* entry, SymbolicState* state);

    /**
     * Compares the zones of a new state of measure a with the entry of the
     * same discrete state: 1 when a new zone covers the entry, 2 when the
     * entry covers every new zone, else 0; covered zones leave the
     * federation.
     */
    int32_t relateAndEliminate(dbm::fed_t& federation, int32_t measure, const Entry* entry);
    /** Whether the entry, of measure not above a, lies inside some zone of the federation. */
    bool relationWithNode(const dbm::fed_t& federation, int32_t measure, const Entry* entry);
    /**
     * The inclusion check before storing: removes from the federation the
     * zones that visited entries cover and erases the entries covered by it
     * (relate entries only when their colour is in the erase set). True when
     * no zone is left.
     */
    bool addWithInclusion(const Key& key, dbm::fed_t& federation, const ColourSet& eraseSet,
                          const ColourSet& relateSet, const ColourSet& visitSet);
    /** The federation becomes one zone: its convex hull widened by the entry's zone. */
    void convexUnion(dbm::fed_t& federation, const Entry* entry);

    /** Bytes of the store's records: entries, vectors and zones. */
    uint64_t getBytesInUse() const noexcept { return allocator->getBytesInUse(); }
    /** Whether the store compresses vectors and keeps minimal-graph zones. */
    bool isCompact() const noexcept { return compact; }
    /** Bytes of the chain arrays: the entry table's and the two stores'. */
    uint64_t getTableBytes() const noexcept
    {
        return (buckets.size() + discreteStore->getChainCount() + zoneStore->getChainCount()) * sizeof(uint32_t);
    }

private:
    Entry* at(uint32_t position) const noexcept
    {
        return reinterpret_cast<Entry*>(allocator->atPosition(position));
    }
    uint32_t bucketOf(uint32_t hash) const noexcept { return hash >> shift; }
    bool sameDiscreteState(const Entry* a, const Entry* b) const noexcept
    {
        return a->locations == b->locations && a->variables == b->variables;
    }
    void link(Entry* entry);
    void unlink(Entry* entry, uint32_t* link) noexcept;
    void grow();
    void skipToMatch(Iterator& it, Entry* from);

    int32_t variableCount;
    int32_t metaCount;
    int32_t clockCount;

    base::Pointer<base::DataAllocator> allocator;
    std::vector<uint32_t> buckets;   // allocator positions of the chain heads, 0 for none
    uint32_t shift;                  // a hash's bucket is its top bits: hash >> shift
    uint32_t count = 0;
    std::vector<uint32_t> colourCounts;

    bool compact;
    base::Pointer<storage::DiscreteStorage> discreteStore;
    base::Pointer<storage::ZoneStorage> zoneStore;

    std::vector<uint32_t> locationWords;   // the key's location ids
    std::vector<uint32_t> retrieveWords;   // locations read back
};

#endif
