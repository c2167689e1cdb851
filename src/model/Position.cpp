/*
 * Fills and searches the line table of Positions: add keeps the records in non-decreasing order of
 * position, which the binary search of find relies on, and dump prints them.
 */
#include "model/Position.h"

#include <iostream>
#include <stdexcept>

namespace ZALT
{
    void Positions::add(uint32_t position, uint32_t offset, uint32_t line, const std::string& path)
    {
        // An equal position is accepted, so two records may share one.
        if (!elements.empty() && position < elements.back().position) {
            throw std::logic_error("Positions must be monotonically increasing");
        }
        elements.emplace_back(position, offset, line, path);
    }

    const Positions::line_t& Positions::find(uint32_t position) const
    {
        return find(position, 0, elements.size());
    }

    const Positions::line_t& Positions::find(uint32_t position, size_t first, size_t last) const
    {
        if (elements.empty()) {
            throw std::logic_error("No positions have been added");
        }
        // Invariant: record lo starts at or before the position, or lo is
        // the first record searched; every record from hi on starts after it.
        size_t lo = first;
        size_t hi = last;
        // With records at 0, 10 and 25, position 12 goes: mid 1 (12 >= 10, lo = 1), mid 2 (12 <
        // 25, hi = 2), and the record at 10 is returned.
        while (lo + 1 < hi) {
            const size_t mid = (lo + hi) / 2;
            if (position >= elements[mid].position) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        return elements[lo];
    }

    void Positions::dump() const
    {
        for (const line_t& record : elements) {
            std::cout << record.position << ' ' << record.offset << ' '
                      << record.line << ' ' << record.path << '\n';
        }
        std::cout.flush();
    }
}
