/*
 * Developer helpers: a one-character progress spinner for terminals, random bit vectors with a
 * chosen number of set bits, a compaction of set bits below a bit position, and a trimmer for
 * source paths. Bit vectors are arrays of 32-bit words where bit k is bit k & 31 of word k >> 5.
 * The spinner keeps its wheel position in file-local state between calls. The random helpers draw
 * from random(), so seeding it with srandom() makes their output repeatable.
 */
#include "base/DebugUtilities.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
    bool isDumbTerminal()
    {
        const char* term = std::getenv("TERM");
        return term != nullptr && std::strcmp(term, "dumb") == 0;
    }

    // Shared by every call of base_spin, whatever the stream; the wrap from UINT_MAX to 0 keeps
    // the wheel in step because 2^32 is a multiple of 4.
    unsigned spinPosition = 0;

    unsigned bitCount(uint32_t word) { return static_cast<unsigned>(__builtin_popcount(word)); }
}

// Evaluated once during static initialisation, so a later change of TERM is not seen.
bool base_dumbTerminal = isDumbTerminal();

void base_spin(FILE* out)
{
    static const char WHEEL[] = {'|', '/', '-', '\\'};
    // A pipe or a file is not a terminal and is skipped, so redirected output gets no stray
    // characters.
    if (base_dumbTerminal || !isatty(fileno(out))) {
        return;
    }
    std::fputc(WHEEL[spinPosition++ % 4], out);
    // The backspace moves the cursor back onto the wheel character, so the next call draws over
    // it.
    std::fputc('\b', out);
    std::fflush(out);
}

void base_randomWords(uint32_t* words, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        words[i] = static_cast<uint32_t>(random());
    }
}

void base_randomBits(uint32_t* words, size_t n, size_t k, uint32_t mask)
{
    if (k == 0) {
        for (size_t i = 0; i < n; ++i) {
            words[i] = 0;
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        uint32_t word = static_cast<uint32_t>(random()) | mask;
        unsigned set = bitCount(word);
        // Too many bits in this word: the highest set bit is cleared, one at a time, until k
        // remain; mask bits may be cleared too. After this k is 0, so every later word is cleared
        // down to zero bits.
        if (k < set) {
            while (k < bitCount(word)) {
                word &= ~(uint32_t(0x80000000) >> __builtin_clz(word));
            }
            k = 0;
        } else {
            k -= set;
        }
        words[i] = word;
    }
    // The random words held fewer than k bits, so the rest are set at the lowest clear positions;
    // once every bit is set, whatever is left of k is dropped.
    for (size_t i = 0; i < n && k != 0; ++i) {
        for (unsigned j = 0; j < 32 && k != 0; ++j) {
            uint32_t bit = uint32_t(1) << j;
            if ((words[i] & bit) == 0) {
                words[i] |= bit;
                --k;
            }
        }
    }
}

void base_moveBitsBelow(uint32_t* words, size_t n, size_t position)
{
    size_t word = position >> 5;
    if (n == 0 || word >= n) {
        return;
    }
    // Clear everything from the position on and count what was cleared.
    uint32_t below = (uint32_t(1) << (position & 31)) - 1;
    size_t moved = bitCount(words[word] & ~below);
    words[word] &= below;
    for (size_t i = word + 1; i < n; ++i) {
        moved += bitCount(words[i]);
        words[i] = 0;
    }
    // Example: position 5 with bits 1, 5 and 7 set gives moved 2, so bits 4 and 3 are set and the
    // result is bits 1, 3 and 4. Position 0 clears everything.
    for (size_t k = position; k > 0 && moved > 0; --k) {
        size_t b = k - 1;
        uint32_t bit = uint32_t(1) << (b & 31);
        if ((words[b >> 5] & bit) == 0) {
            words[b >> 5] |= bit;
            --moved;
        }
    }
}

const char* base_shortPath(const char* path, const char* prefix)
{
    const char* file = std::strrchr(path, '/');
    if (file == nullptr) {
        return path;   // also the empty path
    }
    // The start of the last directory name: after the slash before it.
    const char* directory = file;
    while (directory > path && directory[-1] != '/') {
        --directory;
    }
    size_t prefixLength = std::strlen(prefix);
    // Example: "src/base/Hash.cpp" with prefix "ba" has directory "base", which starts with the
    // prefix, so the result is the whole path; with prefix "x" it is "base/Hash.cpp".
    bool prefixed = static_cast<size_t>(file - directory) >= prefixLength &&
                    std::strncmp(directory, prefix, prefixLength) == 0;
    if (directory == path || !prefixed) {
        return directory;
    }
    // One component earlier: the parent directory, or the whole path.
    const char* parent = directory - 1;   // the slash before the directory
    while (parent > path && parent[-1] != '/') {
        --parent;
    }
    return parent;
}
