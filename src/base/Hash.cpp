/*
 * Three hashes that share one mixing step, base_mixWords: one over 32-bit words, one over 16-bit
 * half-words and one over bytes. Each starts with a equal to the golden-ratio constant, b equal to
 * that constant plus the length, and c equal to initial. It adds the input into a, b and c three
 * words at a time, mixes after each block and returns c. Half-words and bytes are packed into
 * words little-endian by shifts, so the result does not depend on the host's byte order.
 */
#include "base/Hash.h"

#include <cstring>

namespace
{
    inline void mix(uint32_t& a, uint32_t& b, uint32_t& c) { base_mixWords(a, b, c); }

    constexpr uint32_t GOLDEN_RATIO = 0x9e3779b9u;

    // Little-endian by construction: bytes 01 02 03 04 give 0x04030201 on any host.
    inline uint32_t load32(const unsigned char* p)
    {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    inline uint32_t load16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

    inline uint32_t pair(const uint16_t* h) { return uint32_t(h[0]) | uint32_t(h[1]) << 16; }
}

uint32_t base_hashWords(const uint32_t* k, size_t n, uint32_t initial)
{
    uint32_t a = GOLDEN_RATIO;
    uint32_t b = GOLDEN_RATIO + static_cast<uint32_t>(n);
    uint32_t c = initial;

    size_t left = n;
    // Nine words per pass: three rounds, each adding three words into a, b and c and mixing them.
    while (left >= 9) {
        for (int round = 0; round < 3; ++round) {
            a += k[0];
            b += k[1];
            c += k[2];
            mix(a, b, c);
            k += 3;
        }
        left -= 9;
    }
    // Reached when n is 0, which returns initial unchanged, or a positive multiple of 9, which
    // returns c straight after the last block's mix.
    if (left == 0) {
        return c;
    }
    // The tail is cut into groups of three from its first word and the
    // groups are consumed from the last one backwards.
    size_t group = (left - 1) / 3 * 3;   // start of the last group
    // Trace for 7 tail words: group 6 (one word, into a only), then group 3, then group 0 (three
    // words each), with a mix after each group. A short group fills a first, then b.
    for (;;) {
        size_t size = left - group;
        a += k[group];
        if (size > 1) {
            b += k[group + 1];
        }
        if (size > 2) {
            c += k[group + 2];
        }
        mix(a, b, c);
        if (group == 0) {
            break;
        }
        left = group;
        group -= 3;
    }
    return c;
}

uint32_t base_hashHalfWords(const uint16_t* h, size_t n, uint32_t initial)
{
    uint32_t a = GOLDEN_RATIO;
    uint32_t b = GOLDEN_RATIO + static_cast<uint32_t>(n);
    uint32_t c = initial;

    size_t left = n;
    // Six half-words make three words, packed by pair with the lower-indexed half-word in the low
    // 16 bits.
    while (left >= 6) {
        a += pair(h);
        b += pair(h + 2);
        c += pair(h + 4);
        mix(a, b, c);
        h += 6;
        left -= 6;
    }
    // The 1 to 5 half-words left are packed the same way, an odd last one alone in the low half.
    // Default is the case of one.
    switch (left) {
    case 0:
        return c;
    case 5:
        c += h[4];
        a += pair(h);
        b += pair(h + 2);
        break;
    case 4:
        a += pair(h);
        b += pair(h + 2);
        break;
    case 3:
        b += h[2];
        a += pair(h);
        break;
    case 2:
        a += pair(h);
        break;
    default:
        a += h[0];
        break;
    }
    mix(a, b, c);
    return c;
}

uint32_t base_hashBytes(const void* bytes, size_t n, uint32_t initial)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    uint32_t a = GOLDEN_RATIO;
    uint32_t b = GOLDEN_RATIO + static_cast<uint32_t>(n);
    uint32_t c = initial;

    size_t left = n;
    while (left >= 12) {
        a += load32(p);
        b += load32(p + 4);
        c += load32(p + 8);
        mix(a, b, c);
        p += 12;
        left -= 12;
    }
    // Up to ten bytes left are added at the same little-endian places a full block would give
    // them, then mixed once. Default is the case of one byte.
    switch (left) {
    case 0:
        return c;
    case 11:
        a += p[10];
        mix(a, b, c);
        c += load16(p + 8);
        b += load32(p + 4);
        a += load32(p);
        break;
    case 10:
        c += load16(p + 8);
        b += load32(p + 4);
        a += load32(p);
        break;
    case 9:
        c += p[8];
        a += load32(p);
        b += load32(p + 4);
        break;
    case 8:
        a += load32(p);
        b += load32(p + 4);
        break;
    case 7:
        c += p[6];
        a += load32(p);
        b += load16(p + 4);
        break;
    case 6:
        a += load32(p);
        b += load16(p + 4);
        break;
    case 5:
        b += p[4];
        a += load32(p);
        break;
    case 4:
        a += load32(p);
        break;
    case 3:
        b += p[2];
        a += load16(p);
        break;
    case 2:
        a += load16(p);
        break;
    default:
        a += p[0];
        break;
    }
    mix(a, b, c);
    return c;
}
