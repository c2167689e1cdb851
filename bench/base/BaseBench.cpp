// Hot-path primitives of the state stores: word hashing, the intrusive hash
// table and the word allocator.

#include "base/DataAllocator.h"
#include "base/Hash.h"
#include "base/HashTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
    // Test node: the inherited hash field holds the hash of the four key words, and the table
    // links entries through the node base.
    struct Entry : base::HashTable::node
    {
        uint32_t key[4];
    };

    // Entry i gets the words 4i to 4i+3 (entry 2 holds {8, 9, 10, 11}), so every key is distinct;
    // the seed 0 matches the one the lookups pass to base_hashWords.
    std::vector<Entry> makeEntries(size_t count)
    {
        std::vector<Entry> entries(count);
        for (size_t i = 0; i < count; ++i) {
            for (uint32_t j = 0; j < 4; ++j) {
                entries[i].key[j] = static_cast<uint32_t>(i * 4 + j);
            }
            entries[i].hash = base_hashWords(entries[i].key, 4, 0);
        }
        return entries;
    }

    /** A default table holding `count` entries. */
    struct FilledTable
    {
        // The entries vector is built before the body inserts its elements and is never resized
        // afterwards, so the node addresses the table keeps stay valid.
        explicit FilledTable(size_t count) : entries(makeEntries(count))
        {
            for (Entry& e : entries) {
                table.insert(&e);
            }
        }
        std::vector<Entry> entries;
        base::HashTable table;
    };

    // The caller's lookup: walk the bucket, compare hashes, then payloads.
    const Entry* find(const base::HashTable& table, const uint32_t* key, uint32_t hash)
    {
        // Only the bucket chosen by the hash is walked; the stored hash is compared first, so most
        // non-matching nodes are rejected without reading the key.
        for (base::HashTable::node* n = table.getBucket(hash); n != nullptr; n = n->next) {
            const Entry* e = static_cast<const Entry*>(n);
            if (e->hash == hash && e->key[0] == key[0] && e->key[1] == key[1] &&
                e->key[2] == key[2] && e->key[3] == key[3]) {
                return e;
            }
        }
        return nullptr;
    }
}

static void BM_HashWords(benchmark::State& state)
{
    std::vector<uint32_t> words(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < words.size(); ++i) {
        // Any spread of word values will do; only the word count, the argument, changes between
        // cases.
        words[i] = static_cast<uint32_t>(i * 2654435761u);
    }
    uint32_t h = 0;
    for (auto _ : state) {
        // The previous hash is passed back as the seed, so each call depends on the one before and
        // cannot be hoisted out of the loop.
        h = base_hashWords(words.data(), words.size(), h);
        benchmark::DoNotOptimize(h);
    }
    // Each word is 4 bytes, so an argument of 16 counts 64 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(words.size() * 4));
}
BENCHMARK(BM_HashWords)->Arg(3)->Arg(9)->Arg(16)->Arg(64)->Arg(256);

// Fills a fresh default table, growths included.
static void BM_HashTableInsert(benchmark::State& state)
{
    std::vector<Entry> entries = makeEntries(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // A new table per iteration, so every round pays the growths from an empty table.
        base::HashTable table;
        for (Entry& e : entries) {
            table.insert(&e);
        }
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashTableInsert)->Arg(1000)->Arg(100000)->Arg(1000000);

// Hashes a key and finds its node; every key is present.
static void BM_HashTableLookupHit(benchmark::State& state)
{
    FilledTable filled(static_cast<size_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const uint32_t* key = filled.entries[i].key;
        benchmark::DoNotOptimize(find(filled.table, key, base_hashWords(key, 4, 0)));
        // 7919 is prime and divides none of the sizes, so the stride visits every index once per
        // size steps in a scattered order; with 1000 entries it goes 0, 919, 838, ...
        i = (i + 7919) % filled.entries.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashTableLookupHit)->Arg(1000)->Arg(100000)->Arg(1000000);

// Keys that are not in the table.
static void BM_HashTableLookupMiss(benchmark::State& state)
{
    FilledTable filled(static_cast<size_t>(state.range(0)));
    // Stored keys start with 4i truncated to 32 bits, which is always a multiple of 4, so a first
    // word of 0xFFFFFFFF matches no entry.
    uint32_t key[4] = {0xFFFFFFFFu, 0, 0, 0};
    for (auto _ : state) {
        // A different key each time, so the hash and bucket change with every lookup.
        ++key[1];
        benchmark::DoNotOptimize(find(filled.table, key, base_hashWords(key, 4, 0)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashTableLookupMiss)->Arg(100000)->Arg(1000000);

// Fresh blocks from the bump pointer (pools made as needed).
static void BM_AllocatorBump(benchmark::State& state)
{
    const uint32_t words = static_cast<uint32_t>(state.range(0));
    const int64_t perRound = 100000;
    for (auto _ : state) {
        base::DataAllocator allocator;
        for (int64_t i = 0; i < perRound; ++i) {
            benchmark::DoNotOptimize(allocator.allocate(words));
        }
    }
    state.SetItemsProcessed(state.iterations() * perRound);
}
BENCHMARK(BM_AllocatorBump)->Arg(4)->Arg(20)->Arg(100);

// Free and allocate again in mixed sizes: blocks come from the free lists.
static void BM_AllocatorReuse(benchmark::State& state)
{
    base::DataAllocator allocator;
    const size_t count = 4096;
    std::vector<uint32_t*> blocks(count);
    std::vector<uint32_t> sizes(count);
    for (size_t i = 0; i < count; ++i) {
        // Sizes cycle through 2 to 31 words.
        sizes[i] = 2 + static_cast<uint32_t>(i % 30);
        blocks[i] = allocator.allocate(sizes[i]);
    }
    allocator.allocate(1);   // keeps the last block off the bump pointer
    size_t i = 0;
    for (auto _ : state) {
        // Freeing and then allocating the same size lets the allocation take the block just freed.
        allocator.deallocate(blocks[i], sizes[i]);
        blocks[i] = allocator.allocate(sizes[i]);
        benchmark::DoNotOptimize(blocks[i]);
        i = (i + 1) % count;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AllocatorReuse);
