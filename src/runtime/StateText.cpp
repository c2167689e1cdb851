// The two text forms of a symbolic state: the state text that the client
// reads (byte for byte) and the readable zone text of debug and error
// messages.

#include "base/ScratchArray.h"
#include "dbm/PackedZone.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace
{
    /** No clock is skipped. */
    constexpr uint32_t noClock = UINT32_MAX;

    /** The decimal digits of the value at the position; returns the position after them. */
    char* appendDecimal(char* at, int64_t value)
    {
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        if (value < 0) {
            *at++ = '-';
        }
        char digits[20];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (n > 0) {
            *at++ = digits[--n];
        }
        return at;
    }

    // One constraint line per entry, hundreds per state: formatted into a
    // local buffer (room for three numbers of at most 11 characters and the
    // separators) and written at once, not through the stream's formatting.
    void writeEntry(std::ostream& out, uint32_t i, uint32_t j, dbm::bound_t b)
    {
        char line[48];
        char* at = appendDecimal(line, i);
        *at++ = ' ';
        at = appendDecimal(at, j);
        *at++ = ' ';
        at = appendDecimal(at, b ^ 1);
        *at++ = '\n';
        *at++ = '.';
        *at++ = '\n';
        out.write(line, at - line);
    }

    /** Every finite entry of the zone, diagonal included. */
    void writeAllConstraints(std::ostream& out, const dbm::zone_t& zone, uint32_t skip)
    {
        const uint32_t dim = zone.getDimension();
        const dbm::bound_t* m = zone.getMatrix();
        for (uint32_t i = 0; i < dim; ++i) {
            if (i == skip) {
                continue;
            }
            for (uint32_t j = 0; j < dim; ++j) {
                const dbm::bound_t b = m[static_cast<size_t>(i) * dim + j];
                if (j != skip && b < dbm::infinity) {
                    writeEntry(out, i, j, b);
                }
            }
        }
    }

    /** The constraints of a minimal graph of the zone, computed without the skipped clock. */
    void writeMinimalConstraints(std::ostream& out, const dbm::zone_t& zone, uint32_t skip)
    {
        // A private handle: the state's own block stays as it is.
        dbm::zone_t reduced = zone;
        if (skip != noClock) {
            reduced.unconstrainClock(skip);
        }
        const uint32_t dim = reduced.getDimension();
        const uint32_t words = dbm_bitMatrixWords(dim);
        base::ScratchArray<uint32_t, 64> bits(words);
        for (uint32_t k = 0; k < words; ++k) {
            bits[k] = 0;
        }
        const dbm::bound_t* m = reduced.getMatrix();
        dbm_markMinimalGraph(m, dim, bits.data());
        for (uint32_t i = 0; i < dim; ++i) {
            if (i == skip) {
                continue;
            }
            for (uint32_t j = 0; j < dim; ++j) {
                const size_t p = static_cast<size_t>(i) * dim + j;
                if (j != skip && ((bits[p >> 5] >> (p & 31)) & 1u) != 0) {
                    writeEntry(out, i, j, m[p]);
                }
            }
        }
    }

    /** The name of the variable behind clock k; empty for a clock the system does not have. */
    std::string clockName(const System& system, uint32_t k)
    {
        if (k >= system.clocks.size()) {
            return std::string();
        }
        return system.variables[static_cast<size_t>(system.clocks[k])]->getName();
    }

    void writeZoneText(std::ostream& out, const System& system, const dbm::zone_t& zone)
    {
        const uint32_t dim = zone.getDimension();
        const dbm::bound_t* m = zone.getMatrix();
        bool first = true;
        for (uint32_t i = 0; i < dim; ++i) {
            for (uint32_t j = 0; j < dim; ++j) {
                const dbm::bound_t b = m[static_cast<size_t>(i) * dim + j];
                if (i == j || b >= dbm::infinity) {
                    continue;
                }
                const int32_t c = b >> 1;
                const bool strict = (b & 1) == 0;
                if (i == 0 && c == 0 && !strict) {
                    continue; // x >= 0 holds for every clock
                }
                if (!first) {
                    out << ", ";
                }
                first = false;
                if (i == 0) {
                    out << clockName(system, j) << (strict ? ">" : ">=") << -c;
                } else if (j == 0) {
                    out << clockName(system, i) << (strict ? "<" : "<=") << c;
                } else {
                    out << clockName(system, i) << '-' << clockName(system, j) << (strict ? "<" : "<=") << c;
                }
            }
        }
    }
}

void SymbolicState::writeState(std::ostream& out, bool minimal)
{
    for (int32_t p = 0; p < processCount; ++p) {
        out << static_cast<uint32_t>(locations[p]->number) << ' ';
    }
    out << "\n.\n";
    // Only the first zone is written; a state without any has no constraints to tell.
    if (!zone.isEmpty()) {
        const dbm::zone_t& first = *zone.begin();
        const int32_t tau = system->tauClockIndex;
        const uint32_t skip =
            tau >= 0 && static_cast<uint32_t>(tau) < first.getDimension() ? static_cast<uint32_t>(tau) : noClock;
        if (minimal) {
            writeMinimalConstraints(out, first, skip);
        } else {
            writeAllConstraints(out, first, skip);
        }
    }
    out << ".\n";
    for (int32_t index : system->stateVariables) {
        out << system->variables[static_cast<size_t>(index)]->getValue(this) << ' ';
    }
    for (int32_t index : system->metaVariables) {
        Variable* variable = system->variables[static_cast<size_t>(index)].get();
        const std::string name = variable->getName();
        if (name.empty() || name[0] != '#') {
            out << variable->getValue(this) << ' ';
        }
    }
    out << "\n.\n";
}

void SymbolicState::printZone(std::ostream& out)
{
    const bool several = zone.size() > 1;
    bool first = true;
    for (const dbm::zone_t& z : zone) {
        if (!first) {
            out << " or ";
        }
        first = false;
        if (several) {
            out << '(';
        }
        writeZoneText(out, *system, z);
        if (several) {
            out << ')';
        }
    }
}

void SymbolicState::print(std::ostream& out, const uint8_t* mask)
{
    out << '\n';
    system->printLocations(*this, out, mask);
    out << '\n';
    printZone(out);
    out << ' ';
    system->printValuation(*this, out);
    out << '\n';
}
