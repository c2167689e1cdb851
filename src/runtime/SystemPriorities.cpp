/*
 * Builds and checks the channel priority relation kept in the square bit matrix priorities.
 * setChannelPriority sets pairs, expandDefaultPriority copies the default level's relations to
 * unnamed channels, and checkChannelPriorities closes the relation transitively, rejects pairs
 * ordered both ways and decides whether the levels are totally ordered. sideOf recovers the side
 * from the bit count and throws Bug when it is not square.
 */
#include "runtime/System.h"

#include "base/Exceptions.h"

#include <boost/format.hpp>

#include <cmath>

namespace
{
    /** The number of indices N + 1 of a square matrix of bits. */
    size_t sideOf(const std::vector<bool>& matrix)
    {
        // For example, 16 bits give a side of 4, for three channels and the default; 15 bits also
        // round to 4 and fail the check.
        const size_t n = static_cast<size_t>(std::llround(std::sqrt(static_cast<double>(matrix.size()))));
        if (n * n != matrix.size()) {
            throw Bug("Priority matrix is not square");
        }
        return n;
    }
}

void System::setChannelPriority(const std::vector<int32_t>& higher, const std::vector<int32_t>& lower)
{
    const size_t n = sideOf(priorities);
    for (int32_t a : higher) {
        for (int32_t b : lower) {
            if (a < 0 || b < 0 || size_t(a) >= n || size_t(b) >= n) {
                throw Bug("Channel priority beyond the channel table");
            }
            priorities[size_t(a) * n + size_t(b)] = true;
        }
    }
}

void System::expandDefaultPriority(const std::vector<bool>& named)
{
    const size_t n = sideOf(priorities);
    for (size_t i = 1; i < n; ++i) {
        if (i >= named.size() || !named[i]) {
            continue;
        }
        for (size_t j = 1; j < n; ++j) {
            if (j < named.size() && named[j]) {
                continue;
            }
            // Unnamed j takes the default's relations to named i: i over j copies i over 0, and j
            // over i copies 0 over i.
            priorities[i * n + j] = priorities[i * n];
            priorities[j * n + i] = priorities[i];
        }
    }
}

bool System::checkChannelPriorities(std::string& error)
{
    const size_t n = sideOf(priorities);
    std::vector<bool>& m = priorities;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            // Closure with i as the intermediate: whenever j is over i and i is over k, j is set
            // over k.
            if (!m[j * n + i]) {
                continue;
            }
            for (size_t k = 0; k < n; ++k) {
                if (m[i * n + k]) {
                    m[j * n + k] = true;
                }
            }
        }
    }
    for (size_t k = 0; k < n; ++k) {
        for (size_t l = 0; l < n; ++l) {
            if (m[k * n + l] && m[l * n + k]) {
                error = (boost::format("$Inconsistent_priorities_for_channels %1% $and %2%") % k % l).str();
                return false;
            }
        }
    }
    std::vector<size_t> level(n, 0);
    for (size_t i = 0; i + 1 < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            // A channel related to an earlier one on the same level moves to a level past that
            // one.
            if (level[i] == level[j] && (m[i * n + j] || m[j * n + i])) {
                level[j] = i + 1;
            }
        }
    }
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = 0; b < n; ++b) {
            // Two related levels with an unrelated pair between them mean the order is not total,
            // so totalPriorityOrder stays unset.
            if (level[a] != level[b] && !m[a * n + b] && !m[b * n + a]) {
                return true;
            }
        }
    }
    totalPriorityOrder = true;
    return true;
}
