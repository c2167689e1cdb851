#include "filters/SymmetryFilter.h"

#include "base/PropertyKeys.h"
#include "dbm/Bound.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

#include <algorithm>
#include <utility>

namespace
{
    /** The element a scalar-typed value names after elements a and b exchange. */
    inline int32_t exchanged(int32_t value, int32_t a, int32_t b)
    {
        return value == a ? b : value == b ? a : value;
    }

    /**
     * The set can be permuted in the System: every element records the
     * same number of processes, variables, meta variables and clocks, and
     * what stands at one position is alike in every element (processes
     * with equally many locations, variables with one range, clocks of the
     * zone). A set recorded otherwise is left alone: exchanging unlike
     * parts would not map the state to a symmetric one.
     */
    bool permutable(const ScalarInfo::scalarset_t& set, const System& system)
    {
        if (set.size < 2 || set.elements.size() != set.size) {
            return false;
        }
        const ScalarInfo::element_t& first = set.elements[0];
        const auto sameRange = [](const Variable* a, const Variable* b) {
            return a->getLower() == b->getLower() && a->getUpper() == b->getUpper();
        };
        for (const ScalarInfo::element_t& element : set.elements) {
            if (element.locations.size() != first.locations.size() ||
                element.variables.size() != first.variables.size() ||
                element.metaVariables.size() != first.metaVariables.size() ||
                element.clocks.size() != first.clocks.size()) {
                return false;
            }
            for (size_t i = 0; i < element.locations.size(); ++i) {
                const int32_t p = element.locations[i];
                const int32_t q = first.locations[i];
                if (p < 0 || static_cast<size_t>(p) >= system.processes.size() ||
                    system.processes[static_cast<size_t>(p)]->locations.size() !=
                        system.processes[static_cast<size_t>(q)]->locations.size()) {
                    return false;
                }
            }
            for (size_t i = 0; i < element.variables.size(); ++i) {
                if (!sameRange(element.variables[i], first.variables[i])) {
                    return false;
                }
            }
            for (size_t i = 0; i < element.metaVariables.size(); ++i) {
                if (!sameRange(element.metaVariables[i], first.metaVariables[i])) {
                    return false;
                }
            }
            for (int32_t clock : element.clocks) {
                if (clock <= 0 || static_cast<size_t>(clock) >= system.clocks.size()) {
                    return false;
                }
            }
        }
        return true;
    }
}

SymmetryFilter::SymmetryFilter() = default;

SymmetryFilter::~SymmetryFilter() = default;

void SymmetryFilter::setProperty(const base::PropertyKey* key, void* value)
{
    if (key == &base::keys::SCALARSET_INFO) {
        scalarsets.clear();
        if (value != nullptr) {
            const auto* info = static_cast<const ScalarInfo*>(value);
            scalarsets.assign(info->getScalarsets().begin(), info->getScalarsets().end());
        }
        // The variables are compared in the order of the System's table.
        for (scalarset_t& set : scalarsets) {
            std::stable_sort(set.data.begin(), set.data.end(),
                             [](const Variable* a, const Variable* b) { return a->getIndex() < b->getIndex(); });
        }
        selectPermutable();
    } else if (key == &base::keys::SYSTEM) {
        system = static_cast<System*>(value);
        selectPermutable();
    }
}

void SymmetryFilter::selectPermutable()
{
    active.clear();
    if (!system) {
        return;
    }
    for (size_t s = 0; s < scalarsets.size(); ++s) {
        if (permutable(scalarsets[s], *system)) {
            active.push_back(s);
        }
    }
    prepare();
}

void SymmetryFilter::prepare()
{
    permutations.resize(scalarsets.size());
    inverses.resize(scalarsets.size());
    for (size_t s = 0; s < scalarsets.size(); ++s) {
        std::vector<uint32_t>& permutation = permutations[s];
        permutation.resize(scalarsets[s].size);
        for (uint32_t i = 0; i < scalarsets[s].size; ++i) {
            permutation[i] = i;
        }
        inverses[s] = permutation;
    }
}

bool SymmetryFilter::tryPut(Successor* successor)
{
    if (successor == nullptr || successor->state == nullptr) {
        return sink->tryPut(successor);
    }
    SymbolicState* state = successor->state;
    bool taken = false;
    try {
        if (state->zone.size() > 1) {
            // Each further zone becomes a state of its own: it may need
            // another permutation than the first.
            auto zone = state->zone.begin();
            const dbm::zone_t first = *zone;
            for (++zone; zone != state->zone.end(); ++zone) {
                SymbolicState* copy = state->cloneDiscrete();
                try {
                    copy->zone.assignZone(*zone);
                    canonize(copy);
                } catch (...) {
                    copy->recycle();
                    throw;
                }
                Successor split(copy, successor->edges);
                taken = sink->tryPut(&split) || taken;
            }
            state->zone.assignZone(first);
        }
        canonize(state);
    } catch (...) {
        state->recycle();
        throw;
    }
    return sink->tryPut(successor) || taken;
}

void SymmetryFilter::canonize(SymbolicState* state)
{
    for (size_t s : active) {
        canonizeSet(scalarsets[s], permutations[s], inverses[s], *state);
    }
}

void SymmetryFilter::canonizeSet(const scalarset_t& set, std::vector<uint32_t>& permutation,
                                 std::vector<uint32_t>& inverse, SymbolicState& state) const
{
    const std::vector<element_t>& elements = set.elements;
    uint32_t* p = permutation.data();
    const auto order = [&](size_t m) {
        if (greater(set, elements[p[m - 1]], elements[p[m]], state)) {
            std::swap(p[m - 1], p[m]);
            return true;
        }
        return false;
    };

    // Cocktail shaker sort on the unchanged state: few comparisons when the
    // elements are nearly in order, which successors of a canonical state are.
    size_t lo = 1;
    size_t hi = set.size;
    bool sorted = true;
    while (lo < hi) {
        bool swapped = false;
        for (size_t m = lo; m < hi; ++m) {
            swapped = order(m) || swapped;
        }
        if (!swapped) {
            break;
        }
        sorted = false;
        --hi;
        for (size_t j = hi - 1; j >= lo; --j) {
            order(j);
        }
        ++lo;
    }
    if (sorted) {
        return;
    }

    // Element i must come to hold what element p[i] holds. The values that
    // name elements follow in one pass: element k's parts go to inverse[k].
    uint32_t* q = inverse.data();
    for (uint32_t i = 0; i < set.size; ++i) {
        q[p[i]] = i;
    }
    renameElements(set, q, state);
    // Then a chain of exchanges, after which both are the identity again.
    for (uint32_t i = 0; i < set.size; ++i) {
        if (p[i] == i) {
            continue;
        }
        const uint32_t at = q[i];
        swapElements(elements[p[i]], elements[i], state);
        p[at] = p[i];
        q[p[i]] = at;
        p[i] = i;
        q[i] = i;
    }
}

bool SymmetryFilter::greater(const scalarset_t& set, const element_t& a, const element_t& b,
                             SymbolicState& state) const
{
    for (size_t i = 0; i < a.locations.size(); ++i) {
        const int32_t la = state.getLocationOf(a.locations[i])->number;
        const int32_t lb = state.getLocationOf(b.locations[i])->number;
        if (lb < la) {
            return true;
        }
        if (la < lb) {
            return false;
        }
    }
    const int byVariables = compareVariables(set, a, b, state);
    if (byVariables != 0) {
        return byVariables < 0;
    }
    return compareClocks(a, b, state) < 0;
}

int SymmetryFilter::compareVariables(const scalarset_t& set, const element_t& a, const element_t& b,
                                     SymbolicState& state) const
{
    // Walks the variables of the set's type and the pairs of the two
    // elements' variables together, in the order of the variable table.
    const int32_t ai = static_cast<int32_t>(a.index);
    const int32_t bi = static_cast<int32_t>(b.index);
    const std::vector<Variable*>& data = set.data;
    const size_t dataCount = data.size();
    const size_t pairCount = a.variables.size();
    size_t d = 0;
    size_t i = 0;
    while (d < dataCount || i < pairCount) {
        const bool dataFirst =
            i == pairCount || (d < dataCount && data[d]->getIndex() < a.variables[i]->getIndex());
        if (dataFirst) {
            // A variable of the set's type: the element it names comes first.
            const int32_t v = data[d]->getValue(&state);
            if (v == ai) {
                return 1;
            }
            if (v == bi) {
                return -1;
            }
            ++d;
            continue;
        }
        const int32_t va = a.variables[i]->getValue(&state);
        const int32_t vb = b.variables[i]->getValue(&state);
        if (d == dataCount || a.variables[i]->getIndex() < data[d]->getIndex()) {
            if (va != vb) {
                return va < vb ? 1 : -1;
            }
            ++i;
            continue;
        }
        // A's own variable of the set's type: compare it with B's as it
        // would read after the exchange.
        const int32_t vbExchanged = exchanged(vb, ai, bi);
        if (vbExchanged != va) {
            return vbExchanged > va ? 1 : -1;
        }
        ++d;
        ++i;
    }
    return 0;
}

int SymmetryFilter::compareClocks(const element_t& a, const element_t& b, const SymbolicState& state)
{
    if (a.clocks.empty() || state.zone.isEmpty()) {
        return 0;
    }
    const dbm::zone_t& zone = *state.zone.begin();
    for (size_t i = 0; i < a.clocks.size(); ++i) {
        const uint32_t x = static_cast<uint32_t>(a.clocks[i]);
        const uint32_t y = static_cast<uint32_t>(b.clocks[i]);
        const dbm::bound_t ab = zone(x, y); // x_a - x_b
        const dbm::bound_t ba = zone(y, x); // x_b - x_a
        if (ab < dbm::leZero) {
            return 1; // x_a < x_b
        }
        if (ab == dbm::leZero) {
            if (ba == dbm::leZero) {
                continue; // equal clocks
            }
            return 1; // x_a <= x_b
        }
        if (ba <= dbm::leZero) {
            return -1; // x_b <= x_a
        }
    }
    return 0;
}

void SymmetryFilter::renameElements(const scalarset_t& set, const uint32_t* renamed, SymbolicState& state)
{
    const auto size = static_cast<int32_t>(set.size);
    for (const std::vector<Variable*>* named : {&set.data, &set.metadata}) {
        for (Variable* variable : *named) {
            const int32_t v = variable->getValue(&state);
            if (v >= 0 && v < size && renamed[v] != static_cast<uint32_t>(v)) {
                variable->setValue(&state, static_cast<int32_t>(renamed[v]));
            }
        }
    }
}

void SymmetryFilter::swapElements(const element_t& a, const element_t& b, SymbolicState& state) const
{
    for (size_t i = 0; i < a.locations.size(); ++i) {
        const int32_t pa = a.locations[i];
        const int32_t pb = b.locations[i];
        const int32_t na = state.getLocationOf(pa)->number;
        const int32_t nb = state.getLocationOf(pb)->number;
        state.setLocation(pa, system->processes[static_cast<size_t>(pa)]->locations[static_cast<size_t>(nb)]);
        state.setLocation(pb, system->processes[static_cast<size_t>(pb)]->locations[static_cast<size_t>(na)]);
    }
    const auto exchangeValues = [&state](Variable* x, Variable* y) {
        const int32_t vx = x->getValue(&state);
        const int32_t vy = y->getValue(&state);
        if (vx != vy) {
            x->setValue(&state, vy);
            y->setValue(&state, vx);
        }
    };
    for (size_t i = 0; i < a.variables.size(); ++i) {
        exchangeValues(a.variables[i], b.variables[i]);
    }
    for (size_t i = 0; i < a.metaVariables.size(); ++i) {
        exchangeValues(a.metaVariables[i], b.metaVariables[i]);
    }
    for (size_t i = 0; i < a.clocks.size(); ++i) {
        state.zone.exchangeClocks(static_cast<uint32_t>(a.clocks[i]), static_cast<uint32_t>(b.clocks[i]));
    }
}
