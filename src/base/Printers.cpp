/*
 * Debug printers for bit words, bit matrices, bit sets, integer and double arrays, and byte sizes.
 * Each writes to an std::ostream and returns it, and has a FILE* twin that runs the same printer
 * through io::printToFile. Bits are shown least significant first with ANSI colour escapes: the
 * upper nibble of each byte is blue and, in the diff printers, differing bits are red. Bit k of a
 * bit array is bit k & 31 of word k >> 5 throughout.
 */
#include "base/Printers.h"

#include "base/FileStreamBuffer.h"

#include <utility>

namespace
{
    const char RESET[] = "\33[0;0m";
    const char BLUE[] = "\33[0;34m";
    const char RED[] = "\33[0;31m";
    // The trailing space stands in for the space printed before an equal value, so marked and
    // unmarked entries stay aligned.
    const char BOLD_RED[] = "\33[1;31m ";

    /** The colour of bit j of a word: the upper half of every byte is blue. */
    const char* colourOf(unsigned j) { return (j & 4) != 0 ? BLUE : RESET; }

    bool bitOf(const uint32_t* words, size_t k) { return (words[k >> 5] >> (k & 31)) & 1; }

    // Prints a, with each entry that differs from b in bold red; b is only read for the
    // comparison.
    void printIntsAgainst(std::ostream& out, const int32_t* a, const int32_t* b, size_t n)
    {
        out << '[';
        for (size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) {
                out << BOLD_RED << a[i] << RESET;
            } else {
                out << ' ' << a[i];
            }
        }
        out << " ]";
    }
}

std::ostream& base_printBits(std::ostream& out, uint32_t word)
{
    for (unsigned j = 0; j < 32; ++j) {
        // The colour changes only at nibble starts: bits 0-3 plain, 4-7 blue, 8-11 plain and so
        // on.
        if (j % 4 == 0) {
            out << colourOf(j);
        }
        out << ((word >> j) & 1 ? '1' : '0');
    }
    return out << RESET;
}

std::ostream& base_printBitDiff(std::ostream& out, uint32_t a, uint32_t b)
{
    // The difference is read from one word (a ^ b): comparing the two bits as
    // booleans was mis-optimised at -O2 by the compiler of the build machine.
    const uint32_t differing = a ^ b;
    for (unsigned j = 0; j < 32; ++j) {
        const uint32_t mask = uint32_t(1) << j;
        // Each bit gets its own escape, red when it differs and otherwise its nibble colour; only
        // a's bit value is printed.
        out << ((differing & mask) != 0 ? RED : colourOf(j)) << ((a & mask) != 0 ? '1' : '0');
    }
    return out << RESET;
}

std::ostream& base_printBitWords(std::ostream& out, const uint32_t* words, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (i != 0) {
            out << ' ';
        }
        base_printBits(out, words[i]);
    }
    return out;
}

std::ostream& base_printBitWordsDiff(std::ostream& out, const uint32_t* a, const uint32_t* b,
                                     size_t n)
{
    // Two lines: a marked against b, then, after the swap, b marked against a, with red at the
    // same places on both.
    for (int line = 0; line < 2; ++line) {
        for (size_t i = 0; i < n; ++i) {
            if (i != 0) {
                out << ' ';
            }
            base_printBitDiff(out, a[i], b[i]);
        }
        out << '\n';
        std::swap(a, b);
    }
    return out;
}

// n is the side of the square: n*n bits, row by row, bit row*n+column, each followed by a space.
std::ostream& base_printBitMatrix(std::ostream& out, const uint32_t* bits, size_t n)
{
    for (size_t row = 0; row < n; ++row) {
        for (size_t column = 0; column < n; ++column) {
            out << (bitOf(bits, row * n + column) ? '1' : '0') << ' ';
        }
        out << '\n';
    }
    return out;
}

std::ostream& base_printBitSet(std::ostream& out, const uint32_t* words, size_t n)
{
    // The count shown is n, the number of words; after it comes the index of each set bit, in
    // ascending order.
    out << '(' << n << "){";
    for (size_t k = 0; k < 32 * n; ++k) {
        if (bitOf(words, k)) {
            out << ' ' << k;
        }
    }
    return out << " }";
}

std::ostream& base_printInts(std::ostream& out, const int32_t* values, size_t n)
{
    // With hex or oct set on the stream, values print as their unsigned 32-bit pattern, so -1
    // shows as ffffffff in hex.
    bool asUnsigned = (out.flags() & (std::ios::hex | std::ios::oct)) != 0;
    out << '(' << n << ")[";
    for (size_t i = 0; i < n; ++i) {
        out << ' ';
        if (asUnsigned) {
            out << static_cast<uint32_t>(values[i]);
        } else {
            out << values[i];
        }
    }
    return out << " ]";
}

std::ostream& base_printDoubles(std::ostream& out, const double* values, size_t n)
{
    out << '(' << n << ")[";
    for (size_t i = 0; i < n; ++i) {
        out << ' ' << values[i];
    }
    return out << " ]";
}

std::ostream& base_printIntDiff(std::ostream& out, const int32_t* a, const int32_t* b, size_t n)
{
    // Two lines, each marking its own values where they differ from the other array.
    printIntsAgainst(out, a, b, n);
    out << '\n';
    printIntsAgainst(out, b, a, n);
    return out << '\n';
}

std::ostream& base_printSize(std::ostream& out, uint64_t bytes)
{
    static const char* const UNITS[] = {"kB", "MB", "GB", "TB"};
    // Up to 999 bytes print exactly, e.g. 999B.
    if (bytes <= 999) {
        return out << bytes << 'B';
    }
    uint64_t quotient = bytes;
    uint64_t unit = 1;   // 1024^(divisions - 1)
    unsigned divisions = 0;
    // Divides by 1024 until the quotient has at most three digits or TB is reached; unit ends as
    // 1024^(divisions - 1), so quotient * unit * 1024 is the whole-unit part. At TB the quotient
    // may exceed 999.
    do {
        if (divisions != 0) {
            unit *= 1024;
        }
        quotient /= 1024;
        ++divisions;
    } while (quotient > 999 && divisions < 4);
    // Example: 1500 bytes give quotient 1, remainder 476 and digit 5, so 1.5kB. 2,000,000 bytes
    // give quotient 1, remainder 929 and digit 9, so 1.9MB.
    uint64_t remainder = (bytes - quotient * unit * 1024) / unit;   // 0 to 1023
    uint64_t digit = (remainder + 50) / 100;
    // Rounding can reach 10: 1000 bytes give quotient 0, remainder 1000 and digit 10, which is
    // clamped, so 0.9kB.
    if (digit > 9) {
        digit = 9;
    }
    return out << quotient << '.' << digit << UNITS[divisions - 1];
}

std::ostream& base_printSizeLine(std::ostream& out, const char* label, uint64_t bytes)
{
    out << label << ": " << bytes << 'B';
    // The readable form is added only above 1024 bytes; e.g. 2048 prints "2048B\t= 2.0kB".
    if (bytes > 1024) {
        out << "\t= ";
        base_printSize(out, bytes);
    }
    return out << '\n';
}

void base_printBits(FILE* file, uint32_t word)
{
    // Each FILE* twin wraps the handle in a stream buffer for the one call; the handle is flushed,
    // not closed, when the call ends.
    io::printToFile(file, [&](std::ostream& out) { base_printBits(out, word); });
}

void base_printBitDiff(FILE* file, uint32_t a, uint32_t b)
{
    io::printToFile(file, [&](std::ostream& out) { base_printBitDiff(out, a, b); });
}

void base_printBitWords(FILE* file, const uint32_t* words, size_t n)
{
    io::printToFile(file, [&](std::ostream& out) { base_printBitWords(out, words, n); });
}

void base_printBitWordsDiff(FILE* file, const uint32_t* a, const uint32_t* b, size_t n)
{
    io::printToFile(file, [&](std::ostream& out) { base_printBitWordsDiff(out, a, b, n); });
}

void base_printBitMatrix(FILE* file, const uint32_t* bits, size_t n)
{
    io::printToFile(file, [&](std::ostream& out) { base_printBitMatrix(out, bits, n); });
}

void base_printBitSet(FILE* file, const uint32_t* words, size_t n)
{
    io::printToFile(file, [&](std::ostream& out) { base_printBitSet(out, words, n); });
}

void base_printInts(FILE* file, const int32_t* values, size_t n)
{
    io::printToFile(file, [&](std::ostream& out) { base_printInts(out, values, n); });
}

void base_printDoubles(FILE* file, const double* values, size_t n)
{
    io::printToFile(file, [&](std::ostream& out) { base_printDoubles(out, values, n); });
}

void base_printIntDiff(FILE* file, const int32_t* a, const int32_t* b, size_t n)
{
    io::printToFile(file, [&](std::ostream& out) { base_printIntDiff(out, a, b, n); });
}

void base_printSize(FILE* file, uint64_t bytes)
{
    io::printToFile(file, [&](std::ostream& out) { base_printSize(out, bytes); });
}
