/*
 * Renders a zone as a conjunction of clock constraints, using clock names from a ClockAccessor.
 * toString marks the entries to be written in a bit matrix, either every finite entry off the
 * diagonal or the set the minimal-graph kernels pick, and then walks the marked entries in
 * row-major order. Each entry becomes a lower bound, an upper bound, a clock comparison or a
 * difference. When an entry and its mirror fix a difference exactly, the mirror's mark is cleared
 * so the pair is written once as an equality.
 */
#include "dbm/ClockAccessor.h"
#include "dbm/PackedZone.h"
#include "dbm/RawKernels.h"
#include "dbm/Zone.h"

#include <cstdio>
#include <memory>
#include <string>

// The constraint text of a zone with clock names, as in (1<=x && x-y<3).
// Equalities (x == 2, x == y) are written once for both of their entries.

namespace dbm {

namespace {

/** Bit matrices up to this many words live on the stack. */
constexpr uint32_t stackBitWords = 1024;

void appendNumber(std::string& out, int32_t value)
{
    // 32 bytes hold the decimal form of any int32_t with its sign.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    out += buffer;
}

inline bool testBit(const uint32_t* bits, size_t p)
{
    // Bit p sits in word p >> 5 at position p & 31; e.g. p = 37 is bit 5 of word 1.
    return (bits[p >> 5] >> (p & 31)) & 1u;
}

inline void clearBit(uint32_t* bits, size_t p)
{
    bits[p >> 5] &= ~(1u << (p & 31));
}

/** Writes the constraint of entry (i, j) = w, or the equality when (j, i) = u fixes x_i - x_j. */
void appendConstraint(std::string& out, const ClockAccessor& clocks, uint32_t i, uint32_t j, bound_t w,
                      bool equality)
{
    if (equality) {
        // Row 0 holds x_0 - x_j, a negated lower bound, so the constant's sign flips; an entry ≤
        // -2 gives x==2.
        if (i == 0) {
            out += clocks.getClockName(j);
            out += "==";
            appendNumber(out, -boundConstant(w));
        } else if (j == 0) {
            out += clocks.getClockName(i);
            out += "==";
            appendNumber(out, boundConstant(w));
        } else if (w == leZero) {
            out += clocks.getClockName(i);
            out += "==";
            out += clocks.getClockName(j);
        } else {
            out += clocks.getClockName(i);
            out += '-';
            out += clocks.getClockName(j);
            out += "==";
            appendNumber(out, boundConstant(w));
        }
        return;
    }
    const char* op = isStrict(w) ? "<" : "<=";
    if (i == 0) {
        // A row-0 entry ≤ -1 is printed as 1<=x.
        appendNumber(out, -boundConstant(w));
        out += op;
        out += clocks.getClockName(j);
    } else if (j == 0) {
        out += clocks.getClockName(i);
        out += op;
        appendNumber(out, boundConstant(w));
    } else if (w == lsZero || w == leZero) {
        out += clocks.getClockName(i);
        out += op;
        out += clocks.getClockName(j);
    } else {
        out += clocks.getClockName(i);
        out += '-';
        out += clocks.getClockName(j);
        out += op;
        appendNumber(out, boundConstant(w));
    }
}

} // namespace

std::string zone_t::toString(const ClockAccessor& clocks, bool full) const
{
    if (isEmpty()) {
        return "false";
    }
    const uint32_t dim = getDimension();
    const bound_t* m = getMatrix();
    // Up to 1024 words (32768 bits, enough for dimension 181) live on the stack; larger matrices
    // go on the heap. Both are cleared before marking.
    const uint32_t words = dbm_bitMatrixWords(dim);
    std::unique_ptr<uint32_t[]> heap;
    uint32_t* bits;
    if (words <= stackBitWords) {
        bits = DBM_STACK_WORDS(words);
    } else {
        heap.reset(new uint32_t[words]);
        bits = heap.get();
    }
    kernel::clearWords(bits, words);

    uint32_t count;
    if (full) {
        for (uint32_t i = 0; i < dim; ++i) {
            for (uint32_t j = 0; j < dim; ++j) {
                const size_t p = static_cast<size_t>(i) * dim + j;
                if (i != j && isFinite(m[p])) {
                    bits[p >> 5] |= 1u << (p & 31);
                }
            }
        }
        // Here count is the number of off-diagonal entries, not of set bits, so the walk below
        // runs to the end of the matrix; only dimension 1 gives "true".
        count = dim * (dim - 1);
    } else {
        // In the short form count is whatever the two kernels leave marked, and the walk stops as
        // soon as that many have been written.
        count = dbm_markMinimalGraph(m, dim, bits);
        count = dbm_unmarkZeroLowerBounds(m, dim, bits, count);
    }
    if (count == 0) {
        return "true";
    }

    std::string out = "(";
    bool first = true;
    for (uint32_t i = 0; i < dim && count > 0; ++i) {
        for (uint32_t j = 0; j < dim && count > 0; ++j) {
            const size_t p = static_cast<size_t>(i) * dim + j;
            if (!testBit(bits, p)) {
                continue;
            }
            const bound_t w = m[p];
            const size_t mirror = static_cast<size_t>(j) * dim + i;
            const bound_t u = m[mirror];
            // Both non-strict with opposite constants: x_i - x_j is fixed.
            const bool equality = isFinite(u) && addFinite(u, w) == leZero;
            // The equality is written at the first of the pair in row-major order; clearing the
            // mirror stops it from being written again and counts it as done.
            if (equality && testBit(bits, mirror)) {
                clearBit(bits, mirror);
                --count;
            }
            if (!first) {
                out += " && ";
            }
            first = false;
            appendConstraint(out, clocks, i, j, w, equality);
            --count;
        }
    }
    out += ')';
    return out;
}

} // namespace dbm
