#ifndef KORVAL_SERVER_NAMETABLE_H
#define KORVAL_SERVER_NAMETABLE_H

#include <cstddef>
#include <cstring>

/**
 * The last step of a lookup in a perfect-hash table of names (commands,
 * options): the entry in the slot, when its name is exactly the text. A
 * slot beyond the table or a free slot finds nothing.
 */
template <typename Entry, size_t SLOTS>
const Entry* findInNameTable(const Entry (&table)[SLOTS], unsigned slot, const char* text, unsigned length)
{
    if (slot >= SLOTS) {
        return nullptr;
    }
    const Entry& entry = table[slot];
    if (std::strlen(entry.name) == length && std::memcmp(entry.name, text, length) == 0) {
        return &entry;
    }
    return nullptr;
}

#endif
