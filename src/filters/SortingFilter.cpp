#include "filters/SortingFilter.h"

#include "runtime/SymbolicState.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

// Both filters draw from the process-wide 48-bit generator, which the
// server seeds once at start; they never seed it themselves.

CostSortingFilter::~CostSortingFilter()
{
    for (State& record : buffer) {
        record.successor.state->recycle();
    }
}

void CostSortingFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::PRUNING) {
        costFunction = reinterpret_cast<CostFunction>(value);
    }
}

bool CostSortingFilter::tryPut(Successor* successor)
{
    // The tie key is drawn before the cost is computed.
    const auto tieKey = static_cast<int32_t>(lrand48());
    const int32_t cost = costFunction == nullptr ? 0 : costFunction(successor->state);
    buffer.push_back({cost, tieKey, *successor});
    return true;
}

bool CostSortingFilter::notifyAfter(bool passed)
{
    std::sort(buffer.begin(), buffer.end(), [](const State& a, const State& b) {
        return a.cost != b.cost ? a.cost < b.cost : a.tieKey < b.tieKey;
    });
    // Emptied before the sink sees anything, so a throwing stage further
    // down cannot make the buffer hand a state out twice.
    std::vector<State> released;
    released.swap(buffer);
    try {
        while (!released.empty()) {
            sink->tryPut(&released.back().successor);
            released.pop_back();
        }
    } catch (...) {
        released.pop_back(); // the sink had it
        for (State& record : released) {
            record.successor.state->recycle();
        }
        released.clear();
        buffer.swap(released);
        throw;
    }
    released.swap(buffer); // keeps the capacity for the next expansion
    return passed;
}

RandomSortingFilter::~RandomSortingFilter()
{
    for (Successor& successor : buffer) {
        successor.state->recycle();
    }
}

bool RandomSortingFilter::tryPut(Successor* successor)
{
    buffer.push_back(*successor);
    return true;
}

bool RandomSortingFilter::notifyAfter(bool)
{
    const size_t n = buffer.size();
    for (size_t i = 1; i < n; ++i) {
        const size_t r = static_cast<size_t>(lrand48()) % (i + 1);
        if (r != i) {
            std::swap(buffer[i], buffer[r]);
        }
    }
    std::vector<Successor> released;
    released.swap(buffer);
    size_t next = 0;
    try {
        for (; next < released.size(); ++next) {
            sink->tryPut(&released[next]);
        }
    } catch (...) {
        for (size_t k = next + 1; k < released.size(); ++k) {
            released[k].state->recycle();
        }
        released.clear();
        buffer.swap(released);
        throw;
    }
    released.clear();
    released.swap(buffer);
    return true;
}
